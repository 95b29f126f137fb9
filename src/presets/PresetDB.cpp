#include "presets/PresetDB.h"

#include "presets/PresetCacheWriter.h"

#include "core/base/CheckedNumber.h"
#include "core/base/FolderVisits.h"
#include "core/base/MessageConstants.h"
#include "core/base/OutsideText.h"
#include "core/base/ThreadStops.h"
#include "prefs/KXApplicationProperties.h"
#include "prefs/KXPrefs.h"
#include "presets/PresetFileReader.h"
#include "presets/PresetManager.h"
#include "presets/PresetPaths.h"

#include <algorithm>
#include <string>

std::atomic<PresetDB*> zePresetDB { nullptr };

namespace
{
/** What a pass keeps for each folder it meets (FolderListings::Derived). */
enum DerivedFolder
{
    factoryTwinFolder,
    isFactoryCollectionFile,
    categoryFolderOf
};
} // namespace

namespace
{
const char* const FACTORY_PRESET_FOLDER = "Factory Presets";

/** Held while `zePresetDB` is read by another thread and while it is cleared before the database goes. */
juce::CriticalSection& AccessLock()
{
    // Never destroyed: a thread may still take it while the process's static objects go.
    static auto* lock = new juce::CriticalSection();
    return *lock;
}

juce::String PresetExtensionWord()
{
    return KXPrefs::get()->mPresetExtension;
}
} // namespace

//==============================================================================
PresetDB::PresetDB()
    : juce::Thread ("Preset Scanner"),
      presetExtension ("." + PresetExtensionWord()),
      extensionWord (PresetExtensionWord()),
      excludedFolders (PD_MODULE_PRESET_FOLDER_NAME),
      userPresetFolder (GetDefaultPresetFolder()),
      cacheWriter (std::make_unique<PresetCacheWriter> ([this] { WriteCollectionCaches(); }))
{
    busyRetry = std::make_unique<BusyRetry> (*this);
    // A process that ends with the database alive (a host that never deletes the plug-in) stops both threads as
    // the destructor would, before the static objects they use go.
    ThreadStops::StopAtExit (this, [this] {
        signalThreadShouldExit();
        notify();
        ThreadStops::WaitForExit ({ this }, -1);
        cacheWriter->Finish();
    });
}

PresetDB::~PresetDB()
{
    busyRetry.reset();
    ThreadStops::CancelAtExit (this);
    // The scanner uses this object until its last line, so it must have ended before any member goes. The cache
    // writer is asked to stop at the same time and ends while the scanner does.
    signalThreadShouldExit();
    cacheWriter->AskToStop();
    if (! ThreadStops::WaitForExit ({ this }, DELETE_STOP_WAIT_MS))
    {
        juce::Logger::writeToLog ("~PresetDB: waiting for the Preset Scanner to stop");
        ThreadStops::WaitForExit ({ this }, -1);
    }
    // The writer ends its requested write first, while everything it reads is still here.
    cacheWriter.reset();
}

PresetDB* PresetDB::Attach (juce::ActionListener* listener)
{
    auto* database = PresetManager::presetDB;
    if (database == nullptr)
    {
        database = new PresetDB();
        zePresetDB = database;
        PresetManager::presetDB = database;
    }

    database->addActionListener (listener);
    if (database->userCount != 0 && ! database->scannerBusy)
        database->sendActionMessage (PDB_UPDATE_EVERYTHING);
    ++database->userCount;
    return database;
}

void PresetDB::Detach (juce::ActionListener* listener)
{
    auto* database = PresetManager::presetDB;
    if (database == nullptr)
        return;

    database->removeActionListener (listener);
    if (--database->userCount > 0)
        return;

    database->Save (true, false);
    {
        // The last write waits a bounded time for another process's lock, then writes without it: nothing of the
        // musician's is left unsaved, and nothing waits for ever.
        const juce::ScopedLock sl (database->mLock);
        database->busyRetry->stopTimer();
        database->WriteFavoritesAndRecents (true);
    }
    if (database->userCount == 0)
    {
        {
            const juce::ScopedLock sl (AccessLock());
            zePresetDB = nullptr;
        }
        PresetManager::presetDB = nullptr;
        delete database;
    }
}

PresetDB::ScopedAccess::ScopedAccess()
{
    AccessLock().enter();
    database = zePresetDB;
}

PresetDB::ScopedAccess::~ScopedAccess()
{
    AccessLock().exit();
}

//==============================================================================
void PresetDB::RequestScan()
{
    {
        const juce::ScopedLock sl (requestLock);
        if (scannerBusy)
        {
            rescanRequested = true;
            return;
        }
        if (! ready)
            return;
    }
    StartScanner();
}

void PresetDB::StartScanner()
{
    // Started under the request lock, so a hold taken meanwhile sees the run and stops it. A run that has decided to
    // end no longer takes this lock, so waiting for it here cannot deadlock.
    const juce::ScopedLock sl (requestLock);
    if (scannerBusy || scannerHolds > 0)
    {
        // A held scanner is started when the hold ends; the request is served by that run.
        rescanRequested = true;
        return;
    }
    scannerBusy = true;
    // A run that has just decided to end may not have returned yet; JUCE starts no thread while one is alive.
    ThreadStops::WaitForExit ({ this }, -1);
    startThread();
    scannerStarted = true;
}

bool PresetDB::FinishRun()
{
    const juce::ScopedLock sl (requestLock);
    if (rescanRequested && ! threadShouldExit())
        return false;
    scannerBusy = false;
    return true;
}

void PresetDB::AddToRescanQueue (const juce::String& folderPath)
{
    const juce::ScopedLock sl (mLock);
    rescanQueue.add (folderPath);
}

//==============================================================================
juce::String PresetDB::GetDefaultPresetFolder()
{
    return KXPrefs::get()->GetUserApplicationFolder ({}, false) + "/Presets/";
}

juce::String PresetDB::BaseFolder() const
{
    const juce::ScopedLock sl (mLock);
    return userPresetFolder.isNotEmpty() ? userPresetFolder : GetDefaultPresetFolder();
}

juce::String PresetDB::GetUserPresetPath() const
{
    return BaseFolder();
}

bool PresetDB::SetUserPresetPath (const juce::String& path, bool)
{
    if (path.isEmpty())
        return false;

    const juce::File folder (path);
    const juce::File factory (GetFactoryPresetFolder());
    if (folder.getFullPathName().equalsIgnoreCase (factory.getFullPathName()))
    {
        juce::Logger::writeToLog ("Error: Cannot set user preset path to the factory preset folder!");
        return false;
    }
    if (folder.isAChildOf (factory))
    {
        juce::Logger::writeToLog ("Error: Cannot set user preset folder to be inside of the factory preset folder!");
        return false;
    }

    // The default folder stands in for one that is not there; a link that leads nowhere or to a file, which the
    // user may not see as missing, is named in the log.
    const bool isFolder = folder.isDirectory();
    if (! isFolder)
        FolderVisits().Enter (folder);

    juce::String newFolder;
    {
        const juce::ScopedLock sl (mLock);
        userPresetFolder = isFolder ? PresetPaths::WithTrailingSlash (path) : GetDefaultPresetFolder();
        newFolder = userPresetFolder;
    }

    if (auto* settings = KXPrefs::get()->mAppProperties->getUserSettings())
        settings->setValue ("UserPresetFolder", newFolder);

    RequestScan();
    return true;
}

//==============================================================================
int PresetDB::GetCollectionIndex (const juce::String& name) const
{
    const juce::ScopedLock sl (mLock);
    for (int i = 0; i < collections.size(); ++i)
        if (collections.getReference (i).name == name)
            return i;
    return -1;
}

int PresetDB::FindCollectionByFolder (const juce::String& name) const
{
    const auto folderName = PresetPaths::LegalPathComponent (name);
    const juce::ScopedLock sl (mLock);
    for (int i = 0; i < collections.size(); ++i)
        if (collections.getReference (i).folderName == folderName)
            return i;
    return -1;
}

int PresetDB::GetCollectionFolderIndex (const juce::String& name)
{
    const juce::ScopedLock sl (mLock);
    const int found = FindCollectionByFolder (name);
    if (found >= 0)
        return found;

    const juce::File base (BaseFolder());
    TCollectionStruct collection;
    collection.folderName = PresetPaths::LegalPathComponent (name);
    collection.name = name;
    collection.cacheFile = base.getChildFile (PresetPaths::LegalPathComponent (name + ".presetdb")).getFullPathName();
    collection.presetTree = juce::ValueTree ("Collection_PresetTree");
    collection.id = juce::Uuid().toString();
    collection.modified = true;

    const auto folder = base.getChildFile (collection.folderName);
    if (! folder.createDirectory().wasOk())
        juce::Logger::writeToLog ("Failed to create folder  = " + OutsideText::NameForLog (folder));

    collections.add (collection);
    ++generation;
    return collections.size() - 1;
}

int PresetDB::GetCategoryIndex (int collectionIndex, const juce::String& category, bool create)
{
    const juce::ScopedLock sl (mLock);
    if (! juce::isPositiveAndBelow (collectionIndex, collections.size()))
        return -1;
    auto tree = collections.getReference (collectionIndex).presetTree;
    if (! tree.isValid() || category.isEmpty())
        return -1;

    const juce::Identifier type (category);
    for (int i = 0; i < tree.getNumChildren(); ++i)
        if (tree.getChild (i).getType() == type)
            return i;

    if (! create)
        return -1;
    ++generation;
    tree.appendChild (juce::ValueTree (type), nullptr);
    return tree.getNumChildren() - 1;
}

int PresetDB::GetPresetIndex (int collectionIndex, int categoryIndex, const juce::String& presetName) const
{
    const juce::ScopedLock sl (mLock);
    if (! juce::isPositiveAndBelow (collectionIndex, collections.size()) || presetName.isEmpty())
        return -1;
    const auto tree = collections.getReference (collectionIndex).presetTree;
    if (! tree.isValid() || ! juce::isPositiveAndBelow (categoryIndex, tree.getNumChildren()))
        return -1;

    const auto category = tree.getChild (categoryIndex);
    const juce::Identifier type (presetName);
    for (int i = 0; i < category.getNumChildren(); ++i)
        if (category.getChild (i).getType() == type)
            return i;
    return -1;
}

bool PresetDB::GetPresetInfo (int collectionIndex, int categoryIndex, int presetIndex, TPresetStruct& preset) const
{
    return GetPresetInfo (collectionIndex, categoryIndex, presetIndex, preset, GetFactoryPresetFolder());
}

bool PresetDB::GetPresetInfo (int collectionIndex, int categoryIndex, int presetIndex, TPresetStruct& preset,
                              const juce::String& factoryFolder, PresetPaths::FolderListings* files) const
{
    const juce::ScopedLock sl (mLock);
    if (! juce::isPositiveAndBelow (collectionIndex, collections.size()))
        return false;
    const auto& collection = collections.getReference (collectionIndex);
    const auto tree = collection.presetTree;
    if (! tree.isValid() || ! juce::isPositiveAndBelow (categoryIndex, tree.getNumChildren()))
        return false;
    const auto category = tree.getChild (categoryIndex);
    if (! juce::isPositiveAndBelow (presetIndex, category.getNumChildren()))
        return false;
    const auto entry = category.getChild (presetIndex);

    // Each name made once: an identifier made from text looks the text up in the process-wide name pool.
    static const juce::Identifier keywordsName ("optionalKeywords"), displayName ("displayName"),
        locationName ("location"), idName ("id"), typeName ("presetType"), deletedName ("bFakeDeleted");
    preset.category = category.getType().toString();
    preset.collection = collection.name;
    preset.keywords = entry.getProperty (keywordsName).toString();
    preset.name = entry.getProperty (displayName).toString();
    if (preset.name.isEmpty())
        preset.name = entry.getType().toString();
    preset.displayName = preset.name;
    preset.location = entry.getProperty (locationName).toString();

    const auto existsAsFile = [files] (const juce::String& path) {
        return files != nullptr ? files->ExistsAsFile (path) : PresetPaths::ExistsAsFile (path);
    };
    const auto mayExistAsFile = [files] (const juce::String& path) {
        return files != nullptr ? files->MayExistAsFile (path) : PresetPaths::MayExistAsFile (path);
    };
    // Another place is looked for only when the recorded file is known to be gone: one behind a folder that cannot
    // be searched now keeps its place.
    if (! mayExistAsFile (preset.location))
    {
        // In a pass the category's folder is made once, as long as no edit changes the database.
        const auto key = std::to_string (generation.load()) + "/" + std::to_string (collectionIndex) + "/"
                         + std::to_string (categoryIndex);
        const auto folder = files != nullptr ? files->Derived (categoryFolderOf, key, [&] {
                                                   return GetCategoryFolder (collectionIndex, categoryIndex);
                                               })
                                             : GetCategoryFolder (collectionIndex, categoryIndex);
        // A legal name has no separator and is never "." or "..": it is joined to the folder as it is.
        const auto candidate = PresetPaths::WithTrailingSlash (folder)
                               + PresetPaths::LegalPathComponent (preset.name + presetExtension);
        preset.location = existsAsFile (candidate) ? candidate : GetFactoryPresetPath (candidate, factoryFolder, files);
    }

    preset.id = entry.getProperty (idName).toString();
    preset.presetType = CheckedNumber::FromVar (entry.getProperty (typeName, 0), 0);
    if (preset.presetType == 0)
        preset.presetType = 2;
    preset.bIsEditedFactoryPreset = IsFactoryPreset (preset.location, files)
                                        ? false
                                        : GetFactoryPresetPath (preset.location, factoryFolder, files).isNotEmpty();
    preset.bIsDeletedFactoryPreset = (bool) entry.getProperty (deletedName, false);
    return true;
}

bool PresetDB::GetPresetByID (const juce::String& id, TPresetStruct& preset) const
{
    if (id.isEmpty())
        return false;
    // Made once per search, not once per entry: making an identifier looks its text up in the global string pool.
    const juce::Identifier idKey ("id");
    const juce::ScopedLock sl (mLock);
    for (int c = 0; c < collections.size(); ++c)
    {
        const auto tree = collections.getReference (c).presetTree;
        for (int k = 0; k < tree.getNumChildren(); ++k)
        {
            const auto category = tree.getChild (k);
            for (int p = 0; p < category.getNumChildren(); ++p)
                if (const auto* value = category.getChild (p).getPropertyPointer (idKey);
                    value != nullptr && value->toString() == id)
                    return GetPresetInfo (c, k, p, preset);
        }
    }
    return false;
}

juce::String PresetDB::GetCategoryFolder (int collectionIndex, int categoryIndex) const
{
    const juce::ScopedLock sl (mLock);
    if (! juce::isPositiveAndBelow (collectionIndex, collections.size()))
        return {};
    const auto& collection = collections.getReference (collectionIndex);
    if (! collection.presetTree.isValid())
        return {};

    const auto folder = juce::File (BaseFolder()).getChildFile (collection.folderName);
    if (! juce::isPositiveAndBelow (categoryIndex, collection.presetTree.getNumChildren()))
        return folder.getFullPathName();
    // Category names come from caches and folders: keep them to one component inside the collection folder.
    const auto category = collection.presetTree.getChild (categoryIndex).getType().toString();
    return folder.getChildFile (PresetPaths::LegalPathComponent (category)).getFullPathName();
}

juce::String PresetDB::GetPresetNameFromInsideFile (juce::File& file)
{
    juce::ValueTree tree;
    juce::String error;
    PresetFileReader::Read (file, tree, error);
    return PresetFileReader::PresetNameOf (tree, file);
}

int PresetDB::NumCollections() const
{
    const juce::ScopedLock sl (mLock);
    return collections.size();
}

PresetDB::TCollectionStruct PresetDB::GetCollection (int index) const
{
    const juce::ScopedLock sl (mLock);
    if (! juce::isPositiveAndBelow (index, collections.size()))
        return {};
    return collections.getReference (index);
}

//==============================================================================
juce::String PresetDB::GetFactoryPresetFolder()
{
    auto* prefs = KXPrefs::get();
    return prefs->GetUserApplicationFolder (FACTORY_PRESET_FOLDER, prefs->ShouldUseCommonMachineLevelArea()) + "/";
}

bool PresetDB::IsFactoryPreset (const juce::String& path, PresetPaths::FolderListings* files)
{
    if (path.isEmpty())
        return false;
    // In a pass the answer is kept for each folder: it depends on the folder alone.
    std::string_view folder, name;
    if (files != nullptr && PresetPaths::FolderListings::SplitPlainPath (path, folder, name))
        return files->Derived (isFactoryCollectionFile, folder, [&path] {
                   return juce::String (IsFactoryPreset (path) ? "1" : "");
               }).isNotEmpty();
    const auto collectionsFolder = juce::File (path).getParentDirectory().getParentDirectory().getParentDirectory();
    return collectionsFolder.getFullPathName().isNotEmpty() && collectionsFolder.isDirectory()
           && collectionsFolder.getFileName() == FACTORY_PRESET_FOLDER;
}

juce::String PresetDB::GetFactoryPresetPath (const juce::String& path)
{
    return path.isEmpty() ? juce::String() : GetFactoryPresetPath (path, GetFactoryPresetFolder());
}

juce::String PresetDB::GetFactoryPresetPath (const juce::String& path, const juce::String& factoryFolder,
                                             PresetPaths::FolderListings* files)
{
    if (path.isEmpty())
        return {};
    const auto twinFolderOf = [&factoryFolder] (const juce::File& categoryFolder) {
        const auto collectionFolder = categoryFolder.getParentDirectory();
        return juce::File (factoryFolder)
            .getChildFile (collectionFolder.getFileName())
            .getChildFile (categoryFolder.getFileName());
    };
    // In a pass the twin's folder is made once for each folder, and the twin looked for in its listing.
    std::string_view folder, name;
    if (files != nullptr && PresetPaths::FolderListings::SplitPlainPath (path, folder, name))
    {
        const auto& twinFolder = files->Derived (factoryTwinFolder, folder, [&] {
            return twinFolderOf (juce::File (path).getParentDirectory()).getFullPathName();
        });
        const auto twin = twinFolder.endsWithChar ('/')
                              ? juce::File (twinFolder).getChildFile (juce::String::fromUTF8 (name.data(), (int) name.size()))
                                    .getFullPathName()
                              : twinFolder + "/" + juce::String::fromUTF8 (name.data(), (int) name.size());
        return files->ExistsAsFile (twin) ? twin : juce::String();
    }
    const juce::File file (path);
    const auto twin = twinFolderOf (file.getParentDirectory()).getChildFile (file.getFileName());
    return twin.existsAsFile() ? twin.getFullPathName() : juce::String();
}

bool PresetDB::HasFactoryPreset (const juce::String& path)
{
    return GetFactoryPresetPath (path).isNotEmpty();
}

//==============================================================================
void PresetDB::AddRecentPreset (const juce::String& id, bool announce)
{
    {
        const juce::ScopedLock sl (mLock);
        for (int i = 0; i < recents.size(); ++i)
        {
            if (recents.getReference (i).presetID == id)
            {
                auto item = recents.removeAndReturn (i);
                item.timeUsed = juce::Time::getCurrentTime();
                recents.insert (0, item);
                return;
            }
        }

        TRecentItem item;
        item.presetID = id;
        item.timeUsed = juce::Time::getCurrentTime();
        recents.insert (0, item);
        if (recents.size() > MAX_RECENTS)
            recents.removeRange (MAX_RECENTS, recents.size() - MAX_RECENTS);

        // Under the same lock as the edit, as for the favourites; the caches go to the writer's thread.
        Save (true, true);
    }
    if (announce)
        sendActionMessage (PDB_UPDATE_RECENT);
}

bool PresetDB::IsFavorite (const juce::String& id) const
{
    const juce::ScopedLock sl (mLock);
    for (const auto& favorite : favorites)
        if (favorite.id == id)
            return true;
    return false;
}

void PresetDB::SetFavorite (const juce::String& id, bool on)
{
    {
        // The edit and the file written from it are one step under the lock: a reload of the file (the scanner's,
        // at the end of a run) comes wholly before or wholly after it, so no favourite is lost between the two.
        const juce::ScopedLock sl (mLock);
        bool changed = false;
        if (on)
        {
            TPresetStruct preset;
            if (! IsFavorite (id) && GetPresetByID (id, preset))
            {
                favorites.add (preset);
                changed = true;
            }
        }
        else
        {
            for (int i = 0; i < favorites.size() && ! changed; ++i)
                if (favorites.getReference (i).id == id)
                {
                    favorites.remove (i);
                    changed = true;
                }
        }
        // Nothing to tell and nothing to write when the favourite already was as asked.
        if (! changed)
            return;
        SortFavorites();
        juce::Logger::writeToLog ("PresetDB::Save : saveCollections = false saveRecentsAndFavs = true");
        WriteFavoritesAndRecents();
        juce::Logger::writeToLog ("PresetDB::Save() exit");
    }
    sendActionMessage (PDB_UPDATE_EVERYTHING);
}

juce::Array<TPresetStruct> PresetDB::GetFavorites() const
{
    const juce::ScopedLock sl (mLock);
    return favorites;
}

juce::Array<PresetDB::TRecentItem> PresetDB::GetRecents() const
{
    const juce::ScopedLock sl (mLock);
    return recents;
}

void PresetDB::SortFavorites()
{
    struct Order
    {
        int compareElements (const TPresetStruct& a, const TPresetStruct& b) const { return FavoriteSorterAtoZ (a, b); }
    } order;
    const juce::ScopedLock sl (mLock);
    // The file keeps them in this order: a check in one pass spares the sort's many comparisons of names.
    if (! std::is_sorted (favorites.begin(), favorites.end(), [] (const TPresetStruct& a, const TPresetStruct& b) {
            return FavoriteSorterAtoZ (a, b) < 0;
        }))
        favorites.sort (order);
}

int FavoriteSorterAtoZ (const TPresetStruct& a, const TPresetStruct& b)
{
    return a.name.compareNatural (b.name, false);
}
