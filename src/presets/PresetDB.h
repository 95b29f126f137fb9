#pragma once

#include "core/base/TPresetStruct.h"
#include "presets/PresetPaths.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>

class FolderVisits;
class PresetCacheWriter;
class PresetDB;

/** The process-wide preset database as the store client's worker reaches it; null while none exists. Other threads
    than the message thread reach it only through `PresetDB::ScopedAccess`, which keeps it alive while held. */
extern std::atomic<PresetDB*> zePresetDB;

/** The process-wide preset database: every factory and user collection with its categories and entries, the
    favourites and the recents. Its thread "Preset Scanner" keeps it in step with the preset folders; each collection
    is cached in a ".presetdb" file and favourites and recents persist in "Favorites-And-Recents.xml".

    Threads: the message thread (attach, detach, lookups, favourites), the start-up thread (`Load`), the scanner and
    the store client's worker. `mLock`, one recursive lock, guards the collections with their trees, the favourites,
    the recents, the rescan queue and the user preset folder. Every public operation takes it for its own duration;
    a caller that combines several lookups (indices from one used in the next) holds `GetLock()` around them. The
    lock is never held across a wait for the scanner thread. */
class PresetDB : public juce::Thread,
                 public juce::ActionBroadcaster
{
public:
    /** One collection. Copies share `presetTree`, so a change made through a copy's tree changes the stored one. */
    struct TCollectionStruct
    {
        juce::ValueTree presetTree;
        juce::String folderName;    // `name` made one legal path component
        juce::String name;
        juce::String cacheFile;     // full path of the collection's ".presetdb" file
        juce::String id;
        bool modified = true;       // made in memory, or changed by a scan pass
    };

    /** One recently used preset; the names are filled when the favourites file is read. */
    struct TRecentItem
    {
        juce::String presetID;
        juce::Time timeUsed;
        juce::String collection;
        juce::String category;
        juce::String name;          // the preset file's name without extension
    };

    /** Stop wait of an import or a factory restore. */
    static constexpr int STOP_TIMEOUT_MS = 10000;
    /** How long the destructor waits before it logs that the scanner is slow to stop; it then waits on. */
    static constexpr int DELETE_STOP_WAIT_MS = 150;
    /** Length the recents are trimmed to when a new preset enters them. */
    static constexpr int MAX_RECENTS = 20;

    ~PresetDB() override;

    //==============================================================================
    /** Attaches an editor instance's listener, making the database when none exists. When other instances are
        attached and the scanner is idle, "pdb_update_everything" is broadcast so every list is rebuilt.
        Message thread. */
    static PresetDB* Attach (juce::ActionListener* listener);

    /** Detaches a listener; the last one saves everything and deletes the database, which first waits for the
        scanner thread to end. Message thread. */
    static void Detach (juce::ActionListener* listener);

    /** Holds the database alive for a thread other than the message thread (the store client's worker). */
    class ScopedAccess
    {
    public:
        ScopedAccess();
        ~ScopedAccess();
        /** The database, or null when none exists. */
        PresetDB* get() const { return database; }

    private:
        PresetDB* database;
        JUCE_DECLARE_NON_COPYABLE (ScopedAccess)
    };

    /** The database lock, for a caller that combines several operations. */
    const juce::CriticalSection& GetLock() const { return mLock; }

    //==============================================================================
    /** Start-up load of the first processor instance: reads the collection caches, then favourites and recents,
        makes sure "User Presets" exists, starts the scanner and marks the database ready. */
    void Load();

    /** Writes every collection's cache and/or the favourites and recents file, each whole (temporary file, then
        rename; on failure the old file stays and the failure is logged). The caches are written on the cache
        writer's thread, in request order with the newest state last; the favourites file at once, under the lock. */
    void Save (bool saveCollections, bool saveRecentsAndFavs);
    /** Waits until the cache writes requested so far have ended. */
    void FlushCaches();

    /** Reads "Favorites-And-Recents.xml" again and resolves its items by id, then by names. Resolving by names
        finds only existing collections. A missing file changes nothing. */
    void LoadRecentsAndFavorites();

    /** Asks for a scan: sets the rescan flag while the scanner runs, else starts it once the database is ready. */
    void RequestScan();

    /** Queues a user collection folder for a partial scan pass (imports). */
    void AddToRescanQueue (const juce::String& folderPath);

    /** True once the scanner thread has been started. */
    bool ScannerWasStarted() const { return scannerStarted; }
    /** True while a scanner run is in progress (also while it is ending). */
    bool IsScanning() const { return scannerBusy; }

    //==============================================================================
    /** The user preset folder, or the default preset folder when that is empty; ends with "/". */
    juce::String GetUserPresetPath() const;

    /** Sets the user preset folder, writes "UserPresetFolder" and requests a scan. False (nothing changes) for an
        empty path, the factory folder or a path inside it. */
    bool SetUserPresetPath (const juce::String& path, bool);

    /** The product folder's "Presets" folder, with a trailing "/". Nothing is created. Any thread. */
    static juce::String GetDefaultPresetFolder();

    //==============================================================================
    /** Index of the first collection whose name equals `name` exactly; -1 when none. */
    int GetCollectionIndex (const juce::String& name) const;

    /** Index of the collection whose folder name is `name` made legal, creating the record and its folder in the
        user preset folder when missing. */
    int GetCollectionFolderIndex (const juce::String& name);

    /** Index of the category node, appending an empty one when `create` is set; -1 when none. */
    int GetCategoryIndex (int collectionIndex, const juce::String& category, bool create);

    /** Index of the entry whose node type (file name without extension) is `presetName`; -1 when none. */
    int GetPresetIndex (int collectionIndex, int categoryIndex, const juce::String& presetName) const;

    /** Fills `preset` from one entry; false (record unchanged) when an index names nothing. */
    bool GetPresetInfo (int collectionIndex, int categoryIndex, int presetIndex, TPresetStruct& preset) const;
    /** The same with the factory folder passed in, for callers that read many entries in a row. */
    bool GetPresetInfo (int collectionIndex, int categoryIndex, int presetIndex, TPresetStruct& preset,
                        const juce::String& factoryFolder, PresetPaths::FolderListings* files = nullptr) const;

    /** Goes up whenever a collection, category or entry may have changed (load, scan passes, edits), so a reader
        can tell whether what it copied out is still current. Any thread. */
    juce::uint64 GetGeneration() const { return generation.load(); }

    /** Fills `preset` from the first entry with that id; false (record unchanged) when none has it. */
    bool GetPresetByID (const juce::String& id, TPresetStruct& preset) const;
    /** The records of the first entries with these ids, in the ids' order; an id that no entry has is left out.
        One pass over the database for all of them, where GetPresetByID walks it for each. */
    juce::Array<TPresetStruct> GetPresetsByIDs (const juce::StringArray& ids) const;

    /** Full path of the category's folder in the user preset folder, without trailing "/"; empty text for an
        invalid collection. */
    juce::String GetCategoryFolder (int collectionIndex, int categoryIndex) const;

    /** The file's "presetName", or its name without extension when it has none or does not decode. Any thread. */
    static juce::String GetPresetNameFromInsideFile (juce::File& file);

    int NumCollections() const;
    /** A copy of the record (sharing its tree); a record made without values for an invalid index. */
    TCollectionStruct GetCollection (int index) const;

    //==============================================================================
    /** The factory folder, ending with "/"; in the machine-level area when that replaces the user area. */
    static juce::String GetFactoryPresetFolder();
    /** True when the path's third parent is an existing folder named "Factory Presets". */
    static bool IsFactoryPreset (const juce::String& path, PresetPaths::FolderListings* files = nullptr);
    /** The factory twin of a preset path when it exists as a file, else the empty text. */
    static juce::String GetFactoryPresetPath (const juce::String& path);
    /** The factory twin of `path` below `factoryFolder` when it exists as a file, else the empty text. */
    static juce::String GetFactoryPresetPath (const juce::String& path, const juce::String& factoryFolder,
                                              PresetPaths::FolderListings* files = nullptr);
    static bool HasFactoryPreset (const juce::String& path);

    //==============================================================================
    // Edits (PresetDBEdits.cpp). Message thread; each takes the lock for its own duration and broadcasts after it.

    /** Registers a preset file just written at the record's `location` under its collection and category (made when
        missing): the entry named after the file, else the one named after the record, else a new last entry. The
        record's flags are updated. Writes nothing to disk; a record without collection or category is refused. */
    void AddPreset (TPresetStruct& preset);
    /** Deletes the entry with the record's id from its collection and category: a user file goes (the factory file
        never does); an entry with a factory preset behind it stays hidden ("bFakeDeleted"). The record is refilled
        from the entry. False (nothing touched) when no such entry exists. */
    bool DeletePreset (TPresetStruct& preset, bool broadcast);
    /** Empties the category of the collection: user files go (a factory file never does); an entry with a factory
        preset behind it stays hidden ("bFakeDeleted", pointing at the factory file), the others leave, and a category
        left without entries leaves the tree. False when the collection has no such category. Broadcasts nothing. */
    bool DeleteCategory (int collectionIndex, const juce::String& categoryName);
    /** Entries of the category, hidden ones included; 0 for an index out of range. */
    int NumPresets (int collectionIndex, int categoryIndex) const;
    /** Same as `GetCollectionIndex`. */
    int GetCollectionByName (const juce::String& name) const { return GetCollectionIndex (name); }
    /** The collection's name; empty for an index out of range. */
    juce::String GetCollectionName (int index) const;
    /** True when the path lies inside the user preset folder, at any depth. */
    bool IsUserPreset (const juce::String& path) const;
    /** The user copy's path of a factory preset: user folder, collection, category and file name of the factory file. */
    juce::String GetUserPresetPathFromFactoryPreset (const juce::String& path) const;

    //==============================================================================
    // Preset packs and factory restore (PresetDBImport.cpp). The store client's worker or the message thread; the
    // scanner is held stopped while they change folders and trees, and one import or restore runs at a time.

    /** Unpacks a preset pack into the collection named `collectionName` (made when missing): with `factory` into the
        collection's factory folder, whole or not at all (the pack is extracted beside it and swapped in only when
        every entry was written; the collection's factory entries then leave the tree); otherwise its preset files
        into the user folder, in the category or collection layout. Entries with absolute names, ".." parts or that
        are links are skipped; nothing is written outside the destination. The scanner picks the files up afterwards.
        False, with a log line, when the pack is over the size caps, the scanner does not stop, or an entry cannot be
        written (a factory collection then stays as it was). */
    bool ImportCollection (juce::ZipFile& zip, const juce::String& collectionName, bool factory);

    /** Undoes the user's changes to the factory presets of the collection named exactly `collectionName`: edited
        copies are deleted and hidden factory presets shown again. With `stopScanner` the scanner is stopped around
        the work and run again afterwards; callers without it have stopped it. An unknown name changes nothing. */
    void RestoreCollectionFromFactory (const juce::String& collectionName, bool stopScanner);

    /** Restores every collection from the last to the first, with the scanner stopped around the whole. */
    void RestoreAllFromFactory();

    //==============================================================================
    /** Puts the id first in the recents; a new id trims them to MAX_RECENTS and saves. Message thread. */
    void AddRecentPreset (const juce::String& id, bool announce);
    bool IsFavorite (const juce::String& id) const;
    /** Adds or removes a favourite, keeps them sorted, saves them and broadcasts "pdb_update_everything". */
    void SetFavorite (const juce::String& id, bool on);

    juce::Array<TPresetStruct> GetFavorites() const;
    juce::Array<TRecentItem> GetRecents() const;

    /** "." followed by the preferences' preset extension word. */
    const juce::String presetExtension;
    const juce::String extensionWord;

private:
    PresetDB();

    void run() override;
    void StartScanner();
    bool FinishRun();

    /** One scan pass: partial when folders are queued, else full. Scanner thread. */
    void ScanPresets();
    /** Scans the collection folders in `base` (entered in `visits`, the pass's walk, as is each folder below it).
        Scanner thread. */
    void ScanCollectionFolders (const juce::File& base, bool factory, juce::StringArray& seen, FolderVisits& visits);
    /** Scans one collection folder into `tree`, its category folders entered in `visits`; true when the tree
        changed. Scanner thread. */
    bool ScanPresetFromFolder (juce::File& folder, juce::ValueTree& tree, bool factory, FolderVisits& visits);
    bool ScanCategoryFolder (const juce::File& categoryFolder, juce::ValueTree& tree, bool factory,
                             bool clearLeftovers);
    bool PruneTree (juce::ValueTree& tree);
    void StoreModified (const juce::String& collectionId, bool changed);

    /** Where each preset of the collections lies, by id and by collection folder, category and name, as the
        one-at-a-time look-ups find it (the first of equals): made once for a pass over all favourites and recents,
        so the pass is linear in their number. Valid while mLock is held and the trees do not change. */
    struct PresetIndex
    {
        struct Place
        {
            int collection, category, preset;
        };
        std::unordered_map<std::string, Place> byId;
        std::unordered_map<std::string, Place> byNames;
        std::unordered_map<std::string, int> collectionByFolder;
        /** Read once for the pass: finding it reads the preferences. */
        juce::String factoryFolder;
        /** The files the pass looks for, answered from a listing of each folder (see FolderListings). */
        std::unique_ptr<PresetPaths::FolderListings> files;
    };
    /** The index of the collections as they are now. Caller holds mLock. */
    PresetIndex MakePresetIndex() const;
    /** The kept index, made again only when the generation has moved since it was made (the records resolved
        through it go with it). Caller holds mLock. */
    const PresetIndex& CurrentPresetIndex() const;
    /** The record of the first entry with that id, through the kept index and the records it resolved. Caller holds
        mLock. */
    bool ResolveID (const juce::String& id, TPresetStruct& preset) const;
    bool GetPresetByID (const juce::String& id, TPresetStruct& preset, const PresetIndex& index) const;

    int FindCollectionByFolder (const juce::String& name) const;
    juce::String BaseFolder() const;
    bool ResolveByNames (const juce::String& collection, const juce::String& category, const juce::String& name,
                         TPresetStruct& preset, const PresetIndex& index) const;
    /** True when the database holds an entry of these names (a deleted factory preset too). */
    bool ListsByNames (const juce::String& collection, const juce::String& category, const juce::String& name,
                       const PresetIndex& index) const;
    bool ResolveForWriting (const juce::String& id, const juce::String& collection, const juce::String& category,
                            const juce::String& name, TPresetStruct& preset, juce::String& writtenId,
                            const PresetIndex& index, PresetPaths::FolderListings& files) const;
    juce::File FavoritesFile() const;
    void SortFavorites();
    /** Writes "Favorites-And-Recents.xml" from the lists; the caller holds `mLock`, so no read of the file and no
        edit of the lists falls between the lists and the file. The file is read again under a lock between
        processes and this process's changes merged into it (FileLayer::WriteMerged): one that cannot be read stays
        as it is and nothing is written, a damaged one is moved aside first. A change that could not be saved stays
        in memory for the next write and is told to the musician once. While another process holds the lock the
        change waits in memory too, and `busyRetry` writes it once the lock is free; `last` (the last write before
        the database goes) waits for the lock a bounded time, then writes without it. */
    void WriteFavoritesAndRecents (bool last = false);
    /** Writes the favourites file again every FileLayer::BUSY_RETRY_MS while another process held its lock at the
        last write (WriteFavoritesAndRecents never waits for it but at the last write, and then for a bounded time).
        Message thread. */
    class BusyRetry : public juce::Timer
    {
    public:
        explicit BusyRetry (PresetDB& ownerToUse) : owner (ownerToUse) {}
        void timerCallback() override;

    private:
        PresetDB& owner;
    };
    std::unique_ptr<BusyRetry> busyRetry;
    /** Parses the favourites file's bytes into `stuff` (null for an empty file); false, with a log line, when they
        are not a favourites file. */
    bool ParseFavorites (const juce::MemoryBlock& bytes, const juce::File& file,
                         std::unique_ptr<juce::XmlElement>& stuff) const;
    /** Replaces the lists by the items of `stuff` (emptied when it is null). Caller holds mLock. */
    void ApplyRecentsAndFavorites (const juce::XmlElement* stuff);
    /** Writes every collection's cache. The cache writer's thread. */
    void WriteCollectionCaches();
    /** Deletes a cache file, never while a write of the caches is under way. Not with `mLock` held. */
    void DeleteCacheFile (const juce::String& path);

    /** Stops a running scanner and keeps it from starting until `ReleaseScanner`; `wasRunning` tells whether it
        ran. False when it did not end within STOP_TIMEOUT_MS. Logs the stop for the import's and restore's log. */
    bool HoldScanner (bool& wasRunning);
    /** Ends a hold: starts the scanner (or re-arms a running one) when the database is ready or it ran before. */
    void ReleaseScanner (bool wasRunning);
    bool ExtractFactoryPack (juce::ZipFile& zip, const juce::String& collectionName);
    bool ExtractUserPack (juce::ZipFile& zip, const juce::String& collectionName);
    /** Removes the entries of the collection whose files are factory presets, and categories left empty. */
    void RemoveFactoryEntries (int collectionIndex);

    // Serializes imports and restores; taken before the scanner is held, never while `mLock` is held.
    juce::CriticalSection importLock;
    // Held by a cache write from its reading of the collections to its last file, and by a cache deletion: a cache
    // of a collection just removed is never written back after its deletion. Taken before `mLock`, never inside it.
    juce::CriticalSection cacheFileLock;
    // Under cacheFileLock: the cache files this process read as caches or wrote. Only these are written over or
    // deleted; anything else at a collection's cache path (a user's file of that name) is left as it is, and that
    // collection goes without a cache. `refusedCacheFiles` holds those already logged.
    juce::StringArray ownCacheFiles, refusedCacheFiles;

    juce::CriticalSection mLock;
    // Guarded by mLock:
    juce::Array<TRecentItem> recents;
    juce::Array<TPresetStruct> favorites;
    /** Favourites of the file that no listed preset answers while their files are still there (a folder a scan
        left out): written back as they were read, so a favourite goes only with its preset's file. Under mLock. */
    juce::OwnedArray<juce::XmlElement> heldFavorites;
    /** The favourites and recents the file held when this process last read or wrote it (FavoritesMerge::KeyOf):
        the base against which a write tells what this process and another one each changed since. Under mLock. */
    std::set<juce::String> syncedFavorites, syncedRecents;
    /** The favourites file last read (under mLock). */
    juce::String favoritesFilePath;
    /** The reason (and the file) last logged for an unreadable favourites file, so that each is said once. */
    juce::String favoritesFileProblem;
    juce::StringArray excludedFolders;
    juce::Array<TCollectionStruct> collections;
    juce::String userPresetFolder;
    juce::StringArray rescanQueue;
    // The index of the last look-ups by id and the records they found (empty for an id without entry), kept for the
    // generation they were made in: every rebuild of a manager's lists (each search keystroke) looks up all
    // favourites and recents, which then reads neither the trees nor the disk.
    mutable std::unique_ptr<PresetIndex> keptIndex;
    mutable juce::uint64 keptIndexGeneration = 0;
    mutable std::unordered_map<std::string, std::unique_ptr<TPresetStruct>> resolvedByID;

    // Scan requests: `scannerBusy` is true from a start until the run has decided to end, so a request either
    // reaches the running loop through `rescanRequested` or starts a new run. `requestLock` orders the two.
    juce::CriticalSection requestLock;
    std::atomic<bool> rescanRequested { false };
    std::atomic<bool> ready { false };
    std::atomic<bool> scannerBusy { false };
    std::atomic<bool> scannerStarted { false };
    int scannerHolds = 0;               // guarded by requestLock: no run starts while above 0

    std::atomic<int> userCount { 0 };   // attached preset managers
    std::atomic<juce::uint64> generation { 0 };

    // Last member: made after, and deleted before, everything its writes read.
    std::unique_ptr<PresetCacheWriter> cacheWriter;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetDB)
};

/** Natural order of the favourites' names, ignoring case; negative when `a` goes before `b`. */
int FavoriteSorterAtoZ (const TPresetStruct& a, const TPresetStruct& b);
