// Preset packs (ZIP archives from the store or dropped by the user) unpacked into collections, and the restore of a
// collection's factory presets. Every archive entry goes through CheckedZip: no entry name chooses where bytes land.

#include "presets/PresetDB.h"

#include "core/base/CheckedZip.h"
#include "core/base/FileLayer.h"
#include "core/base/OutsideText.h"
#include "core/base/ThreadStops.h"
#include "presets/PresetFileReader.h"
#include "presets/PresetPaths.h"

namespace
{
void Log (const juce::String& line)
{
    juce::Logger::writeToLog (line);
}

const char* TrueOrFalse (bool value)
{
    return value ? "true" : "false";
}

/** The entry name's parts as written ("/" only), empty parts dropped: what the pack's layout is read from. */
juce::StringArray RawParts (const juce::String& name)
{
    // The quote set is empty, so a quotation mark in a name is an ordinary character.
    // "Pack//Bass/Deep" gives three parts, because the empty one between the two slashes is
    // dropped.
    juce::StringArray parts;
    parts.addTokens (name, "/", "");
    parts.removeEmptyStrings();
    return parts;
}

/** The file name's extension from its last point on; empty without a point. */
juce::String ExtensionOf (const juce::String& entryName)
{
    // The folders are cut off first, so a point in a folder name does not count: "v1.2/readme"
    // gives an empty string, while "Bass/Lead.v2.abc" gives ".abc" with its point.
    const auto fileName = entryName.fromLastOccurrenceOf ("/", false, false);
    return fileName.containsChar ('.') ? fileName.fromLastOccurrenceOf (".", true, false) : juce::String();
}

/** A folder beside `target` that nothing else uses, for the swap of a factory folder. */
juce::File SiblingFolder (const juce::File& parent, const juce::String& purpose, const juce::String& folderName)
{
    // The Uuid makes each call's name new, so leftovers of an earlier swap are never reused.
    return parent.getChildFile ("." + purpose + "-" + folderName + "-" + juce::Uuid().toString());
}
} // namespace

//==============================================================================
bool PresetDB::HoldScanner (bool& wasRunning)
{
    {
        // The hold is counted and the busy flag read under one lock, so no other holder of
        // requestLock sees one without the other. The count goes up before the wait, so each call
        // needs its ReleaseScanner, even one that returns false.
        const juce::ScopedLock sl (requestLock);
        ++scannerHolds;
        wasRunning = scannerBusy;
    }
    if (! wasRunning)
        return true;

    // Only a running scan is asked to end and waited for, up to STOP_TIMEOUT_MS. False means it
    // was still running then.
    signalThreadShouldExit();
    const bool stopped = ThreadStops::WaitForExit ({ this }, STOP_TIMEOUT_MS);
    Log ("PresetDB::ImportCollection thread was running - stopping stopped result:" + juce::String (TrueOrFalse (stopped)));
    return stopped;
}

void PresetDB::ReleaseScanner (bool wasRunning)
{
    {
        const juce::ScopedLock sl (requestLock);
        --scannerHolds;
    }
    // A scan cut short by the hold is started again even when ready is not set. requestLock has
    // been let go by this point.
    if (ready || wasRunning)
        StartScanner();
}

//==============================================================================
bool PresetDB::ImportCollection (juce::ZipFile& zip, const juce::String& collectionName, bool factory)
{
    // The limits are checked before the lock is taken and the scanner stopped, so an oversized
    // archive disturbs neither. The result is that of the factory or the user unpacking; a scanner
    // that will not stop also gives false.
    Log ("PresetDB::ImportCollection - enter ( " + OutsideText::NameForLog (collectionName) + " ) ");
    if (! CheckedZip::WithinLimits (zip))
    {
        Log ("PresetDB::ImportCollection - the archive is over the entry or size limit; nothing imported");
        return false;
    }

    const juce::ScopedLock il (importLock);
    bool wasRunning = false;
    bool result = false;
    if (! HoldScanner (wasRunning))
        // The scan still runs: changing folders and trees under it would be overwritten or half seen.
        Log ("PresetDB::ImportCollection - the scanner did not stop; nothing imported");
    else
        result = factory ? ExtractFactoryPack (zip, collectionName) : ExtractUserPack (zip, collectionName);
    // Runs on the failed path too, because HoldScanner has counted its hold even when the wait ran
    // out.
    ReleaseScanner (wasRunning);
    return result;
}

// Replaces the collection's whole factory folder: the pack is unpacked into a staging folder
// first, and the present folder is touched only once that has succeeded. It relies on
// ImportCollection holding importLock and the scanner.
bool PresetDB::ExtractFactoryPack (juce::ZipFile& zip, const juce::String& collectionName)
{
    const auto folderName = PresetPaths::LegalPathComponent (collectionName);
    const juce::File factoryRoot (GetFactoryPresetFolder());
    const auto target = factoryRoot.getChildFile (folderName);
    // Beside the factory root, not inside it, so a scan never takes a half-written pack for a collection.
    const auto parent = factoryRoot.getParentDirectory();
    const auto staging = SiblingFolder (parent, "import", folderName);

    juce::StringArray skipped;
    const bool extracted = CheckedZip::ExtractAll (zip, staging, true, skipped);
    // Skipped entries are only logged; the flag returned by ExtractAll alone decides whether the
    // import goes on.
    for (const auto& name : skipped)
        Log ("PresetDB::ImportCollection [factory] - skipped unsafe entry " + name);
    if (! extracted)
    {
        Log ("PresetDB::ImportCollection [factory] - extraction failed; " + OutsideText::NameForLog (target) + " is unchanged");
        staging.deleteRecursively();
        return false;
    }
    if (zip.getNumEntries() == 0)
        Log ("PresetDB::ImportCollection [factory] - Collection is empty, not extracting to " + OutsideText::NameForLog (target));

    // Swap: the old folder steps aside, the new one takes its name, and only then does the old one go.
    const auto replaced = SiblingFolder (parent, "replaced", folderName);
    // Noted before the move, because afterwards target is gone either way. It decides whether
    // there is a folder to put back on failure or to delete on success; on a first import both
    // steps are left out.
    const bool hadOld = target.exists();
    if (! factoryRoot.createDirectory().wasOk() || (hadOld && ! target.moveFileTo (replaced)))
    {
        Log ("PresetDB::ImportCollection [factory] - cannot move " + OutsideText::NameForLog (target) + " aside");
        staging.deleteRecursively();
        return false;
    }
    if (! staging.moveFileTo (target))
    {
        // The old folder goes back to its name before the staging folder is deleted, so a failed
        // swap ends with the earlier presets in place if that move succeeds.
        Log ("PresetDB::ImportCollection [factory] - cannot move the pack to " + OutsideText::NameForLog (target));
        if (hadOld)
            replaced.moveFileTo (target);
        staging.deleteRecursively();
        return false;
    }
    if (hadOld)
        replaced.deleteRecursively();

    // The entries in memory still describe the files just replaced. They are dropped here, while
    // the scanner is held, and entries whose file is not a factory preset stay.
    RemoveFactoryEntries (GetCollectionFolderIndex (collectionName));
    Log ("PresetDB::ImportCollection [factory] - Extracted to folder " + OutsideText::NameForLog (target));
    return true;
}

// Drops the entries of one collection that resolve to a factory file, then the categories left
// without entries. An index out of range changes nothing.
void PresetDB::RemoveFactoryEntries (int collectionIndex)
{
    const juce::ScopedLock sl (mLock);
    if (! juce::isPositiveAndBelow (collectionIndex, collections.size()))
        return;
    auto& collection = collections.getReference (collectionIndex);
    // A ValueTree is a handle to shared data, so removing children through this copy changes the
    // collection's own tree.
    auto tree = collection.presetTree;
    // Both loops run from the end, because removing a child moves the later ones down by one. The
    // indices still to be visited stay right, which matters as GetCategoryFolder is asked by index
    // k.
    for (int k = tree.getNumChildren(); --k >= 0;)
    {
        auto category = tree.getChild (k);
        const juce::File categoryFolder (GetCategoryFolder (collectionIndex, k));
        for (int p = category.getNumChildren(); --p >= 0;)
        {
            const auto entry = category.getChild (p);
            auto file = entry.getProperty ("location").toString();
            // An entry without a location is found by its name: type "Deep" becomes "Deep" plus
            // presetExtension in the category folder. If no regular file is there, the factory
            // path for that candidate is tested instead.
            if (file.isEmpty())
            {
                const auto candidate = categoryFolder.getChildFile (
                    PresetPaths::LegalPathComponent (entry.getType().toString() + presetExtension)).getFullPathName();
                file = PresetPaths::IsRegularFile (candidate) ? candidate : GetFactoryPresetPath (candidate);
            }
            if (IsFactoryPreset (file))
                category.removeChild (p, nullptr);
        }
        // Also removes a category that had no entries to begin with.
        if (category.getNumChildren() == 0)
            tree.removeChild (k, nullptr);
    }
    collection.modified = true;
    ++generation;
}

bool PresetDB::ExtractUserPack (juce::ZipFile& zip, const juce::String& collectionName)
{
    // The first validly named entry containing presetExtension settles the layout for the whole
    // archive. Three parts, as in "Pack/Bass/Deep", mean a collection; any other count, or no such
    // entry, leaves the paths as they are.
    bool collectionLayout = false;
    for (int i = 0; i < zip.getNumEntries(); ++i)
        if (const auto* entry = zip.getEntry (i);
            entry != nullptr && CheckedZip::HasValidName (*entry) && entry->filename.contains (presetExtension))
        {
            collectionLayout = RawParts (entry->filename).size() == 3;
            break;
        }
    Log ("PresetDB::ImportCollection zip contains collection = " + juce::String (TrueOrFalse (collectionLayout)));

    const int index = GetCollectionFolderIndex (collectionName);
    const juce::File destination (juce::File (BaseFolder()).getChildFile (GetCollection (index).folderName));
    if (! destination.createDirectory().wasOk())
    {
        Log ("PresetDB::ImportCollection - cannot create " + OutsideText::NameForLog (destination));
        return false;
    }
    // Queued before the first write, so the folder is in the queue even if some entries then fail.
    AddToRescanQueue (destination.getFullPathName());

    // Turns false only when a preset could not be written. Entries skipped for their name or
    // extension do not count as failures, and the loop goes on after each one, so the presets that
    // can be written still arrive.
    bool allWritten = true;
    // One allowance for the whole pack, handed by pointer to each WriteEntry call rather than
    // started afresh for each entry.
    auto budget = CheckedZip::Limits().maxTotalBytes;
    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);
        if (entry == nullptr)
            continue;
        if (! CheckedZip::HasValidName (*entry))
        {
            Log ("PresetDB::ImportCollection - skipped unsafe entry " + CheckedZip::NameForLog (zip, i));
            continue;
        }
        // The comparison is exact, including the point and upper or lower case.
        if (ExtensionOf (entry->filename) != presetExtension)
            continue;
        auto parts = CheckedZip::SafeParts (*entry);
        if (parts.isEmpty())
        {
            Log ("PresetDB::ImportCollection - skipped unsafe entry " + CheckedZip::NameForLog (zip, i));
            continue;
        }
        if (collectionLayout)
        {
            // The top folder names the pack, not a category: only the file's own folder is kept.
            const auto folder = parts.size() > 1 ? parts[parts.size() - 2] : destination.getFileName();
            parts = juce::StringArray (folder, parts[parts.size() - 1]);
        }
        const auto target = CheckedZip::ChildOf (destination, parts);
        // An empty File means that no path could be built under the destination; it counts as a
        // failed write.
        if (target == juce::File())
        {
            Log ("PresetDB::ImportCollection - cannot write " + CheckedZip::NameForLog (zip, i));
            allWritten = false;
            continue;
        }
        PresetFileReader::LookBeforeWritingOver (target);
        FileLayer::WriteResult result;
        if (! CheckedZip::WriteEntry (zip, i, target, destination, &budget, &result))
        {
            Log ("PresetDB::ImportCollection - cannot write " + CheckedZip::NameForLog (zip, i) + " (" + result.cause
                 + ")");
            allWritten = false;
            // The musician's own preset of that name stays; they hear of it once.
            FileLayer::TellMusician (juce::translate ("A preset of the pack"), target, result);
        }
    }
    Log ("PresetDB::ImportCollection - Extracted to folder : " + OutsideText::NameForLog (destination));
    return allWritten;
}

//==============================================================================
void PresetDB::RestoreCollectionFromFactory (const juce::String& collectionName, bool stopScanner)
{
    // Points the collection's entries back at their factory files and deletes user copies that
    // have a factory twin. RestoreAllFromFactory passes false for stopScanner because it already
    // holds the scanner for all collections.
    Log ("PresetDB::RestoreCollectionFromFactory(" + OutsideText::NameForLog (collectionName) + ")");
    const juce::ScopedLock il (importLock);
    bool wasRunning = false;
    if (stopScanner)
        HoldScanner (wasRunning);   // a scanner slow to stop is logged; the restore goes on under the lock

    {
        const juce::ScopedLock sl (mLock);
        const int index = GetCollectionByName (collectionName);
        // An unknown name gives an invalid tree with no children, so the loops do nothing and
        // index -1 is never used.
        auto tree = index >= 0 ? collections.getReference (index).presetTree : juce::ValueTree();
        const auto factoryFolder = GetFactoryPresetFolder();
        for (int k = 0; k < tree.getNumChildren(); ++k)
        {
            auto category = tree.getChild (k);
            for (int p = category.getNumChildren(); --p >= 0;)
            {
                // The entry itself decides, not the first entry elsewhere that shares its id.
                TPresetStruct record;
                if (! GetPresetInfo (index, k, p, record, factoryFolder))
                    continue;
                // A factory preset still in use needs no work; one marked as deleted goes on, to
                // have its mark removed below.
                if (IsFactoryPreset (record.location) && ! record.bIsDeletedFactoryPreset)
                    continue;

                const auto twin = GetFactoryPresetPath (record.location, factoryFolder);
                // The file is deleted only if a factory twin exists to take its place. A preset
                // the user made without one keeps its file.
                if (twin.isNotEmpty() && ! record.bIsDeletedFactoryPreset && ! IsFactoryPreset (record.location)
                    && IsUserPreset (record.location))
                    juce::File (record.location).deleteFile();

                auto entry = category.getChild (p);
                entry.setProperty ("isfactorypreset", false, nullptr);
                entry.removeProperty ("bFakeDeleted", nullptr);
                entry.setProperty ("location", twin, nullptr);
                if (twin.isNotEmpty())
                {
                    // The scan keeps an entry as dated here, so it would go on showing the deleted copy's name.
                    juce::File factoryFile (twin);
                    entry.setProperty ("displayName", GetPresetNameFromInsideFile (factoryFile), nullptr);
                }
                entry.setProperty ("file_date", juce::Time (PresetPaths::ModificationTimeMs (twin)).toISO8601 (false),
                                   nullptr);
                collections.getReference (index).modified = true;
                ++generation;
            }
        }
    }

    // Matches the hold above. With false, the scan is started only if ready is set.
    if (stopScanner)
        ReleaseScanner (false);
}

void PresetDB::RestoreAllFromFactory()
{
    Log ("PresetDB::RestoreAllFromFactory()");
    // RestoreCollectionFromFactory takes importLock again on this thread, which works because a
    // juce::CriticalSection is re-entrant.
    const juce::ScopedLock il (importLock);
    bool wasRunning = false;
    // One hold spans all the collections, so the scanner is not stopped and started between them.
    HoldScanner (wasRunning);
    for (int i = NumCollections(); --i >= 0;)
        RestoreCollectionFromFactory (GetCollectionName (i), false);
    ReleaseScanner (false);
}
