// The preset database's edits on the message thread: registering a saved preset, deleting one, and the lookups that
// classify preset paths.

#include "presets/PresetDB.h"

#include "core/base/MessageConstants.h"
#include "core/base/OutsideText.h"
#include "presets/PresetPaths.h"

namespace
{
// Changes the collection trees held in memory, where a collection holds categories and a category
// holds one entry for each preset, named after its file without the extension. Adding finds or
// makes each level on the way down to the entry. Deleting drops the entry, or keeps it flagged
// "bFakeDeleted" when a factory preset stands behind it. A completed edit runs under `mLock`,
// marks its collection modified and raises `generation`, by which the kept preset index sees that
// it is stale. The path helpers work on path text alone and take no lock themselves.
juce::String FileNameOf (const juce::String& location)
{
    return juce::File (location).getFileNameWithoutExtension();
}
} // namespace

// Registers the preset or updates the entry it already has, so saving the same file twice leaves
// one entry. Collection, category and location must all be set; otherwise it logs and changes
// nothing. The deleted and edited flags are written back into the caller's struct.
void PresetDB::AddPreset (TPresetStruct& preset)
{
    if (preset.collection.isEmpty() || preset.category.isEmpty() || preset.location.isEmpty())
    {
        juce::Logger::writeToLog ("PresetDB::AddPreset: no collection, category or file for '"
                                  + OutsideText::NameForLog (preset.name) + "'");
        return;
    }

    const juce::ScopedLock sl (mLock);
    int collectionIndex = GetCollectionIndex (preset.collection);
    if (collectionIndex < 0)
    {
        const juce::File base (BaseFolder());
        TCollectionStruct collection;
        // Lookups by name clean the collection name with the same function before they compare it
        // with `folderName`, so the two must be made alike.
        collection.folderName = PresetPaths::LegalPathComponent (preset.collection);
        collection.name = preset.collection;
        collection.cacheFile = base.getChildFile (PresetPaths::LegalPathComponent (collection.folderName + ".presetdb"))
                                   .getFullPathName();
        collection.presetTree = juce::ValueTree ("Collection_PresetTree");
        // The cache writer finds a collection again by this id after letting go of the lock, so it
        // has to be unique.
        collection.id = juce::Uuid().toString();
        collection.modified = true;
        base.getChildFile (collection.folderName).createDirectory();
        collections.add (collection);
        collectionIndex = collections.size() - 1;
    }

    const int categoryIndex = GetCategoryIndex (collectionIndex, preset.category, true);
    if (categoryIndex < 0)
        return;
    // A `juce::ValueTree` is a handle to shared data: what is set through this copy changes the
    // tree inside the collection.
    auto category = collections.getReference (collectionIndex).presetTree.getChild (categoryIndex);

    // The file name comes first because it is the entry's type name; the preset's own name is only
    // a fallback. For "/x/Pad 2.ext" with the name "Pad", an entry "Pad 2" is taken before an
    // entry "Pad".
    const auto fileName = FileNameOf (preset.location);
    auto entry = fileName.isNotEmpty() ? category.getChildWithName (fileName) : juce::ValueTree();
    if (! entry.isValid() && preset.name.isNotEmpty())
        entry = category.getChildWithName (preset.name);
    if (! entry.isValid())
    {
        // A new entry needs a type name, and only the file name supplies one. An entry already
        // found by the preset's name is still updated without it.
        if (fileName.isEmpty())
            return;
        entry = juce::ValueTree (fileName);
    }

    entry.setProperty ("presetType", preset.presetType, nullptr);
    entry.setProperty ("optionalKeywords", preset.keywords, nullptr);
    entry.setProperty ("id", preset.id, nullptr);
    entry.setProperty ("preset_File_Version", 1, nullptr);
    entry.setProperty ("displayName", preset.displayName.isNotEmpty() ? preset.displayName : preset.name, nullptr);
    entry.setProperty ("isfactorypreset", false, nullptr);
    // Saving over an entry that was marked as deleted brings it back.
    entry.removeProperty ("bFakeDeleted", nullptr);

    preset.bIsDeletedFactoryPreset = false;
    // A preset counts as edited when it is not itself a factory file but has a factory
    // counterpart.
    preset.bIsEditedFactoryPreset = IsFactoryPreset (preset.location) ? false : HasFactoryPreset (preset.location);

    entry.setProperty ("location", preset.location, nullptr);
    entry.setProperty ("file_date", juce::Time (PresetPaths::ModificationTimeMs (preset.location)).toISO8601 (false),
                       nullptr);
    // Only a new entry lacks a parent; one found above already sits in the category and must not
    // be added again.
    if (! entry.getParent().isValid())
        category.appendChild (entry, nullptr);
    collections.getReference (collectionIndex).modified = true;
    ++generation;
}

// Finds the entry by id within the named collection and category, so a preset with an empty id is
// never found and gives false. A preset of the user's own loses both file and entry. One with a
// factory counterpart keeps its entry, flagged as deleted, and the struct then carries the factory
// path.
bool PresetDB::DeletePreset (TPresetStruct& preset, bool broadcast)
{
    juce::Logger::writeToLog (" PresetDB::DeletePreset - enter for " + OutsideText::NameForLog (preset.location)
                              + " for collection " + OutsideText::NameForLog (preset.collection) + " category = "
                              + OutsideText::NameForLog (preset.category));
    {
        const juce::ScopedLock sl (mLock);
        const int collectionIndex = GetCollectionIndex (preset.collection);
        const int categoryIndex = collectionIndex >= 0 ? GetCategoryIndex (collectionIndex, preset.category, false) : -1;
        int entryIndex = -1;
        juce::ValueTree category;
        if (categoryIndex >= 0)
        {
            category = collections.getReference (collectionIndex).presetTree.getChild (categoryIndex);
            for (int i = 0; i < category.getNumChildren() && entryIndex < 0; ++i)
                if (preset.id.isNotEmpty() && category.getChild (i).getProperty ("id").toString() == preset.id)
                    entryIndex = i;
        }
        // Refills `preset` from the stored record, so the path tests and the file deletion below
        // go by the database's location and not by the one the caller passed in.
        if (entryIndex < 0 || ! GetPresetInfo (collectionIndex, categoryIndex, entryIndex, preset))
        {
            juce::Logger::writeToLog (" PresetDB::DeletePreset finished result=false");
            return false;
        }

        // Both answers are taken before `preset.location` may be switched to the factory path,
        // which would change them.
        const auto twin = GetFactoryPresetPath (preset.location);
        const bool factory = IsFactoryPreset (preset.location);
        // Only user files go: never a factory file, also when the record points at one.
        if (preset.location.isNotEmpty() && ! factory && (preset.bIsEditedFactoryPreset || twin.isEmpty())
            && IsUserPreset (preset.location))
            juce::File (preset.location).deleteFile();

        auto entry = category.getChild (entryIndex);
        if (factory || twin.isNotEmpty())
        {
            if (twin.isNotEmpty())
                preset.location = twin;
            entry.setProperty ("bFakeDeleted", true, nullptr);
            preset.bIsDeletedFactoryPreset = true;
        }
        else
        {
            category.removeChild (entry, nullptr);
        }
        collections.getReference (collectionIndex).modified = true;
        ++generation;
    }

    // Sent after the block above has released the lock, when the edit is complete.
    if (broadcast)
        sendActionMessage (PDB_UPDATE_EVERYTHING);
    juce::Logger::writeToLog (" PresetDB::DeletePreset finished result=true");
    return true;
}

// Deletes the category's user files and drops their entries. Entries with a factory file stay,
// flagged as deleted, and the category itself goes only when none is left. Returns false when the
// category is not found.
bool PresetDB::DeleteCategory (int collectionIndex, const juce::String& categoryName)
{
    const juce::ScopedLock sl (mLock);
    const int categoryIndex = GetCategoryIndex (collectionIndex, categoryName, false);
    if (categoryIndex < 0)
        return false;

    auto& collection = collections.getReference (collectionIndex);
    auto category = collection.presetTree.getChild (categoryIndex);
    const juce::File folder (GetCategoryFolder (collectionIndex, categoryIndex));
    // `p` moves on only past an entry that stays, since a removal shifts the next one into its
    // place. With A, B, C and a factory file for B alone: A goes at 0, B is now at 0 and stays, C
    // goes at 1, and the loop ends with one child.
    for (int p = 0; p < category.getNumChildren();)
    {
        auto entry = category.getChild (p);
        const auto file = folder.getChildFile (PresetPaths::LegalPathComponent (entry.getType().toString()
                                                                                + presetExtension))
                              .getFullPathName();
        // A file that is itself a factory preset serves as its own factory path and is not
        // deleted.
        juce::String factoryPath = file;
        if (! IsFactoryPreset (file))
        {
            factoryPath = GetFactoryPresetPath (file);
            juce::File (file).deleteFile();
        }

        // The factory file must really be there: without it the flagged entry would point at
        // nothing, so the entry is removed instead.
        if (PresetPaths::IsRegularFile (factoryPath))
        {
            entry.setProperty ("bFakeDeleted", true, nullptr);
            entry.setProperty ("location", factoryPath, nullptr);
            ++p;
        }
        else
        {
            category.removeChild (p, nullptr);
        }
    }
    if (category.getNumChildren() == 0)
        collection.presetTree.removeChild (category, nullptr);
    collection.modified = true;
    ++generation;
    return true;
}

// Counts entries flagged "bFakeDeleted" too, as they remain children of the category. An index out
// of range gives 0.
int PresetDB::NumPresets (int collectionIndex, int categoryIndex) const
{
    const juce::ScopedLock sl (mLock);
    if (! juce::isPositiveAndBelow (collectionIndex, collections.size()))
        return 0;
    const auto tree = collections.getReference (collectionIndex).presetTree;
    if (! tree.isValid() || ! juce::isPositiveAndBelow (categoryIndex, tree.getNumChildren()))
        return 0;
    return tree.getChild (categoryIndex).getNumChildren();
}

// Returns a copy made under the lock, or an empty string for an index out of range.
juce::String PresetDB::GetCollectionName (int index) const
{
    const juce::ScopedLock sl (mLock);
    return juce::isPositiveAndBelow (index, collections.size()) ? collections.getReference (index).name
                                                                  : juce::String();
}

bool PresetDB::IsUserPreset (const juce::String& path) const
{
    // Lexical test: a ".." step could lead back out, so such a path never counts as inside.
    if (path.isEmpty() || ! juce::File::isAbsolutePath (path) || path.contains ("/../") || path.endsWith ("/.."))
        return false;
    // True at any depth below the base folder, but not for the base folder itself.
    return juce::File (path).isAChildOf (juce::File (BaseFolder()));
}

// Keeps the last three parts of the path and puts them under the base folder:
// "/f/Keys/Soft/Pad.ext" becomes "Keys/Soft/Pad.ext" there, if those names are legal as they
// stand. Nothing is created, and the result need not exist.
juce::String PresetDB::GetUserPresetPathFromFactoryPreset (const juce::String& path) const
{
    const juce::File file (path);
    const auto categoryFolder = file.getParentDirectory();
    const auto collectionFolder = categoryFolder.getParentDirectory();
    return juce::File (BaseFolder())
        .getChildFile (PresetPaths::LegalPathComponent (collectionFolder.getFileName()))
        .getChildFile (PresetPaths::LegalPathComponent (categoryFolder.getFileName()))
        .getChildFile (PresetPaths::LegalPathComponent (file.getFileName()))
        .getFullPathName();
}
