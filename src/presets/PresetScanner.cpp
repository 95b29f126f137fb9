// The "Preset Scanner" thread of the preset database: scan passes over the factory and user folders.

#include "presets/PresetDB.h"

#include "core/base/FolderVisits.h"
#include "core/base/MessageConstants.h"
#include "core/base/OutsideText.h"
#include "core/base/TemporarySibling.h"
#include "presets/PresetFileReader.h"
#include "presets/PresetPaths.h"

#include <cerrno>
#include <sys/stat.h>

namespace
{
/** A full pass claims each tree's own collections and their categories before it follows any link. */
constexpr int CLAIMED_LEVELS = 2;

bool IsLink (const juce::File& file)
{
    struct stat info;
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}

/** A folder by its own name (no link in its place), as the walks never leave one out on purpose, or a place that
    cannot be looked at now (a folder above it this process may not search): either may hold a collection. */
bool MayBeOwnFolder (const juce::File& file)
{
    struct stat info;
    if (::lstat (file.getFullPathName().toRawUTF8(), &info) == 0)
        return S_ISDIR (info.st_mode);
    return errno != ENOENT && errno != ENOTDIR;
}

/** One preset file whose entry must be (re)made, with what the scan found out about it. */
struct PendingFile
{
    juce::File file;
    juce::Identifier entryName;
    juce::String id;
    juce::int64 modifiedMs = 0;
    juce::ValueTree entry;      // the new entry once the file was read
};

/** An existing entry stays (its file is not opened) in the cases the folder's kind allows. */
bool EntryStays (const juce::ValueTree& entry, juce::int64 modifiedMs, bool factory)
{
    if (factory)
    {
        if ((bool) entry.getProperty ("bFakeDeleted", false))
            return true;
    }
    else if ((bool) entry.getProperty ("isfactorypreset", false))
    {
        // A user file of the same collection, category and name overrides the factory preset.
        return ! PresetDB::IsFactoryPreset (entry.getProperty ("location").toString());
    }

    const auto cached = juce::Time::fromISO8601 (entry.getProperty ("file_date").toString());
    return cached.toMilliseconds() >= modifiedMs;
}

juce::ValueTree MakeEntry (const PendingFile& pending, const juce::ValueTree& preset, bool factory)
{
    juce::ValueTree entry (pending.entryName);
    entry.setProperty ("id", pending.id, nullptr);
    entry.setProperty ("presetType", (int) preset.getProperty ("presetType", 0), nullptr);
    entry.setProperty ("optionalKeywords", preset.getProperty ("optionalKeywords").toString(), nullptr);
    entry.setProperty ("displayName", PresetFileReader::PresetNameOf (preset, pending.file), nullptr);
    entry.setProperty ("preset_File_Version", (int) preset.getProperty ("preset_File_Version", 0), nullptr);
    entry.setProperty ("location", pending.file.getFullPathName(), nullptr);
    entry.setProperty ("file_date", juce::Time (pending.modifiedMs).toISO8601 (false), nullptr);
    entry.setProperty ("isfactorypreset", factory, nullptr);
    return entry;
}
} // namespace

void PresetDB::run()
{
    juce::Logger::writeToLog ("Scanning presets from folder : " + OutsideText::NameForLog (BaseFolder()));
    do
    {
        ScanPresets();
        while (rescanRequested && ! threadShouldExit())
        {
            rescanRequested = false;
            ScanPresets();
        }
        // Also after a stop: the caches keep what was scanned, and favourites follow the fresh entries.
        Save (true, false);
        LoadRecentsAndFavorites();
    } while (! FinishRun());
}

void PresetDB::ScanPresets()
{
    juce::String queued;
    {
        const juce::ScopedLock sl (mLock);
        queued = rescanQueue.isEmpty() ? juce::String() : rescanQueue[rescanQueue.size() - 1];
    }

    if (queued.isNotEmpty())
    {
        while (queued.isNotEmpty() && ! threadShouldExit())
        {
            juce::File folder (queued);
            const int index = GetCollectionFolderIndex (folder.getFileName());
            auto tree = GetCollection (index).presetTree;
            FolderVisits visits;
            visits.Enter (folder);
            const bool changed = tree.isValid() && ScanPresetFromFolder (folder, tree, false, visits);
            StoreModified (GetCollection (index).id, changed);

            const juce::ScopedLock sl (mLock);
            if (threadShouldExit())
                break;
            rescanQueue.removeString (queued);
            queued = rescanQueue.isEmpty() ? juce::String() : rescanQueue[rescanQueue.size() - 1];
        }
    }
    else
    {
        juce::StringArray seen;
        // One walk over both folders: a folder that links lead to again (in the same place or in the other one)
        // is scanned once, so its presets are listed once and a link back to a folder above cannot loop. Each
        // tree's own folders are claimed first, by their own paths: a link from the factory tree into the user's
        // (or back) is what is left out, and the user's collections are listed under their own names.
        const juce::File factoryFolder (GetFactoryPresetFolder()), userFolder (BaseFolder());
        FolderVisits visits;
        for (const auto& root : { factoryFolder, userFolder })
            visits.Claim (root, CLAIMED_LEVELS);
        juce::Logger::writeToLog ("Scanning for FACTORY PRESETS");
        ScanCollectionFolders (factoryFolder, true, seen, visits);
        juce::Logger::writeToLog ("Scanning for USER PRESETS");
        ScanCollectionFolders (userFolder, false, seen, visits);

        if (threadShouldExit())
            return;

        juce::StringArray goneCaches;
        {
            const juce::ScopedLock sl (mLock);
            for (int i = collections.size(); --i >= 0;)
            {
                if (! juce::isPositiveAndBelow (i, collections.size())
                    || seen.contains (collections.getReference (i).name))
                    continue;
                // A folder of its own this pass could not read (for now) is not a folder gone: the collection and
                // its cache stay, and with them its ids and favourites. A link the walks left out is no such folder.
                const auto& folderName = collections.getReference (i).folderName;
                if (folderName.isNotEmpty()
                    && (MayBeOwnFolder (factoryFolder.getChildFile (folderName))
                        || MayBeOwnFolder (userFolder.getChildFile (folderName))))
                    continue;
                const int first = GetCollectionIndex (collections.getReference (i).name);
                if (first < 0)
                    continue;
                goneCaches.add (collections.getReference (first).cacheFile);
                collections.remove (first);
            }
        }
        // After the collections left: a cache write under way ends first, and a later one no longer sees them.
        for (const auto& path : goneCaches)
            DeleteCacheFile (path);
    }

    ++generation;
    if (! threadShouldExit())
        sendActionMessage (PDB_UPDATE_EVERYTHING);
}

void PresetDB::ScanCollectionFolders (const juce::File& base, bool factory, juce::StringArray& seen,
                                      FolderVisits& visits)
{
    if (! visits.Enter (base))
        return;
    for (const auto& listed : visits.EnterSubFolders (base))
    {
        if (threadShouldExit())
            return;
        if (excludedFolders.contains (listed.getFileName()))
            continue;

        juce::Logger::writeToLog ("Scanning for db file = " + OutsideText::NameForLog (listed));
        const int index = GetCollectionFolderIndex (listed.getFileName());
        const auto record = GetCollection (index);
        // A name that is no legal file name gives a record of the legal one, and only that folder is scanned.
        auto folder = base.getChildFile (record.folderName);
        if (folder != listed ? ! visits.Enter (folder) : ! folder.isDirectory())
            continue;

        seen.addIfNotAlreadyThere (record.name);
        auto tree = record.presetTree;
        StoreModified (record.id, ScanPresetFromFolder (folder, tree, factory, visits));
    }
}

void PresetDB::StoreModified (const juce::String& collectionId, bool changed)
{
    const juce::ScopedLock sl (mLock);
    for (auto& collection : collections)
        if (collection.id == collectionId)
            collection.modified = collection.modified || changed;
}

bool PresetDB::ScanPresetFromFolder (juce::File& folder, juce::ValueTree& tree, bool factory, FolderVisits& visits)
{
    bool changed = false;
    // Leftovers of interrupted saves are cleared only where the product's own saves went: not in a folder that a
    // link leads to, whatever it holds.
    const bool reachedThroughLink = IsLink (folder) || IsLink (folder.getParentDirectory());
    for (const auto& categoryFolder : visits.EnterSubFolders (folder))
    {
        if (threadShouldExit())
            break;
        changed = ScanCategoryFolder (categoryFolder, tree, factory, ! reachedThroughLink && ! IsLink (categoryFolder))
                  || changed;
    }

    const juce::ScopedLock sl (mLock);
    if (userPresetFolder.isEmpty())
        userPresetFolder = GetDefaultPresetFolder();
    return PruneTree (tree) || changed;
}

bool PresetDB::ScanCategoryFolder (const juce::File& categoryFolder, juce::ValueTree& tree, bool factory,
                                   bool clearLeftovers)
{
    // Saves killed before their rename left these; a save under way holds its own and keeps it.
    if (clearLeftovers)
        TemporarySibling::ClearLeftovers (categoryFolder, "*" + presetExtension);

    // The disk is read outside the database lock; the lock is held only to compare with and change the tree.
    const auto files = PresetPaths::ListChildren (categoryFolder, false, ("*" + presetExtension).toRawUTF8());
    const auto categoryName = categoryFolder.getFileName();
    juce::Logger::writeToLog ("Scan folder " + OutsideText::NameForLog (categoryName) + " " + juce::String (files.size())
                              + " preset(s) found");

    std::vector<PendingFile> pending;
    pending.reserve ((size_t) files.size());
    for (const auto& file : files)
    {
        const auto entryName = file.getFileNameWithoutExtension();
        if (entryName.isNotEmpty())
            pending.push_back ({ file, juce::Identifier (entryName), {},
                                 PresetPaths::ModificationTimeMs (file.getFullPathName()), {} });
    }

    const juce::Identifier categoryType (categoryName);
    size_t toRead = 0;
    {
        const juce::ScopedLock sl (mLock);
        auto category = tree.getChildWithName (categoryType);
        if (! category.isValid())
        {
            category = juce::ValueTree (categoryType);
            tree.appendChild (category, nullptr);
        }

        for (auto& item : pending)
        {
            if (threadShouldExit())
                break;
            const auto existing = category.getChildWithName (item.entryName);
            if (existing.isValid() && EntryStays (existing, item.modifiedMs, factory))
                continue;
            item.id = existing.isValid() ? existing.getProperty ("id").toString() : juce::Uuid().toString();
            pending[toRead++] = item;
        }
    }
    pending.resize (toRead);

    for (auto& item : pending)
    {
        if (threadShouldExit())
            break;
        juce::ValueTree preset;
        juce::String error;
        if (PresetFileReader::Read (item.file, preset, error))
            item.entry = MakeEntry (item, preset, factory);
        else
            // Never deleted: the file may be mid-write or come from a newer version. Any old entry stays, so its
            // id survives until the file reads again.
            juce::Logger::writeToLog ("Corrupted preset. Skipping Filename =  " + OutsideText::NameForLog (item.file));
    }

    bool changed = false;
    const juce::ScopedLock sl (mLock);
    auto category = tree.getChildWithName (categoryType);
    if (! category.isValid())
    {
        category = juce::ValueTree (categoryType);
        tree.appendChild (category, nullptr);
    }
    ++generation;
    for (const auto& item : pending)
    {
        if (! item.entry.isValid())
            continue;
        // A replaced entry keeps its id (already in the new entry) and moves to the end of its category.
        category.removeChild (category.getChildWithName (item.entryName), nullptr);
        category.appendChild (item.entry, nullptr);
        changed = true;
    }
    return changed;
}

bool PresetDB::PruneTree (juce::ValueTree& tree)
{
    const juce::File userFolder (BaseFolder());
    bool changed = false;
    for (int c = tree.getNumChildren(); --c >= 0;)
    {
        auto category = tree.getChild (c);
        for (int p = category.getNumChildren(); --p >= 0;)
        {
            const auto entry = category.getChild (p);
            const auto location = entry.getProperty ("location").toString();
            if ((bool) entry.getProperty ("isfactorypreset", false) || IsFactoryPreset (location))
                continue;
            // A file that cannot be looked at now (a folder on its way may not be searched) is not gone: its entry
            // keeps its id, and with it its favourites and recents.
            if (location.isNotEmpty() && juce::File (location).isAChildOf (userFolder)
                && ! PresetPaths::IsKnownAbsent (location))
                continue;
            category.removeChild (p, nullptr);
            changed = true;
        }
        if (category.getNumChildren() == 0)
            tree.removeChild (c, nullptr);
    }
    return changed;
}
