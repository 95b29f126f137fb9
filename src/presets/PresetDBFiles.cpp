// The preset database's files: the ".presetdb" collection caches and "Favorites-And-Recents.xml".

#include "presets/PresetDB.h"

#include "core/base/BoundedFile.h"
#include "core/base/BoundedValueTreeReader.h"
#include "core/base/FileLayer.h"
#include "core/base/MessageConstants.h"
#include "core/base/OutsideText.h"
#include "core/base/TemporarySibling.h"
#include "prefs/SettingsXmlCheck.h"
#include "presets/FavoritesMerge.h"
#include "presets/PresetCacheWriter.h"
#include "presets/PresetPaths.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace
{
const char* const FAVORITES_FILE = "Favorites-And-Recents.xml";
/** Far above any real favourites file (a few hundred bytes per item). */
constexpr juce::int64 MAX_FAVORITES_FILE_BYTES = 8 * 1024 * 1024;
/** The file nests three levels; JUCE's XML parser recurses once per level. */
constexpr int MAX_XML_DEPTH = 16;
/** Far above the favourites and recents any user keeps (about 100 bytes of file each). */
constexpr int MAX_FAVORITES_ELEMENTS = 1 << 17;

/** Writes the bytes whole (a temporary sibling renamed over `target`; on failure the old file stays), or leaves
    `target` alone when it holds them already. The sibling's name does not end in ".presetdb", so a crash mid-write
    leaves nothing the start-up load would read. */
bool WriteWhole (const juce::File& target, const void* data, size_t numBytes)
{
    if (FileLayer::Write (target, data, numBytes).Saved())
        return true;
    juce::Logger::writeToLog ("PresetDB: cannot write " + OutsideText::NameForLog (target));
    return false;
}

/** The favourites file's caps: its own size, the three levels the writer nests and an element per item. */
SettingsXmlCheck::Limits FavoritesLimits()
{
    SettingsXmlCheck::Limits limits;
    limits.maxFileBytes = (size_t) MAX_FAVORITES_FILE_BYTES;
    limits.maxDepth = MAX_XML_DEPTH;
    limits.maxElements = MAX_FAVORITES_ELEMENTS;
    return limits;
}

/** True when no entry of that name is there at all (not even a link that leads nowhere), as far as can be told. */
bool NothingIsAt (const juce::String& path)
{
    struct stat info;
    return ::lstat (path.toRawUTF8(), &info) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

bool CanOpen (const juce::File& file)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close (fd);
    return true;
}

bool IsLink (const juce::File& file)
{
    struct stat info;
    return ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode);
}

/** True for the default preset folder in the product's folder, when neither it nor the product's folders above it
    are links: the one preset folder whose caches only the product writes. */
bool IsOwnPresetFolder (const juce::File& folder)
{
    if (folder != juce::File (PresetDB::GetDefaultPresetFolder()))
        return false;
    const auto makerFolder = folder.getParentDirectory().getParentDirectory();
    for (auto level = folder; level != makerFolder; level = level.getParentDirectory())
        if (IsLink (level))
            return false;
    return true;
}

juce::String NameOfLocation (const juce::String& location)
{
    return juce::File (location).getFileNameWithoutExtension();
}

/** One favourite or recent of the file: its leading attributes in order, then the resolved preset's names, as
    `juce::ValueTree::createXml` would make it from a tree of these properties. The element is made directly, so
    that its tag does not go into the process-wide name pool, whose every new name costs a shift of the whole pool. */
juce::XmlElement* ItemElement (const juce::String& tag,
                               std::initializer_list<std::pair<const char*, juce::String>> leading,
                               const TPresetStruct& preset)
{
    auto* element = new juce::XmlElement (tag);
    for (const auto& [name, value] : leading)
        element->setAttribute (name, value);
    element->setAttribute ("name", NameOfLocation (preset.location));
    element->setAttribute ("category", preset.category);
    element->setAttribute ("collection", preset.collection);
    element->setAttribute ("location", preset.location);
    return element;
}
} // namespace

//==============================================================================
juce::File PresetDB::FavoritesFile() const
{
    return juce::File (BaseFolder()).getChildFile (FAVORITES_FILE);
}

void PresetDB::Load()
{
    juce::Logger::writeToLog ("PresetDB::Load() enter");
    const juce::File folder (BaseFolder());
    // Cache and favourites writes killed before their rename left these.
    TemporarySibling::ClearLeftovers (folder, juce::String ("*.presetdb;") + FAVORITES_FILE);
    // An unusable cache is the product's own only in the product's own preset folder, reached without a link; in a
    // folder the user chose it may be anyone's file, and it is left there.
    const bool ownsCaches = IsOwnPresetFolder (folder);

    for (const auto& file : PresetPaths::ListChildren (folder, false, "*.presetdb"))
    {
        juce::ValueTree root;
        juce::String error;
        if (! BoundedValueTreeReader::ReadFile (file, root, error))
        {
            // Something that is no regular file (a pipe, a device) was never written here: it is only skipped. Nor
            // does a file go that this process may not open (left by another user): what cannot be read is not gone.
            const bool removable = ownsCaches && PresetPaths::IsRegularFile (file.getFullPathName()) && ! IsLink (file)
                                   && CanOpen (file);
            juce::Logger::writeToLog (juce::String ("PresetDB::Load: ") + (removable ? "deleting" : "leaving")
                                      + " unreadable cache " + OutsideText::NameForLog (file) + " (" + error + ")");
            if (removable)
                file.deleteFile();
            continue;
        }

        TCollectionStruct collection;
        collection.cacheFile = file.getFullPathName();
        collection.id = root.getProperty ("Collection_ID").toString();
        collection.name = root.getProperty ("Collection_Name").toString();
        collection.folderName = PresetPaths::LegalPathComponent (collection.name);
        collection.presetTree = root.getChildWithName ("Collection_PresetTree");
        collection.modified = false;

        if (collection.presetTree.isValid() && collection.name.isNotEmpty())
        {
            {
                const juce::ScopedLock fileLock (cacheFileLock);
                ownCacheFiles.addIfNotAlreadyThere (collection.cacheFile);
            }
            root.removeChild (collection.presetTree, nullptr);
            const juce::ScopedLock sl (mLock);
            collections.add (collection);
        }
        else
        {
            const bool removable = ownsCaches && ! IsLink (file);
            juce::Logger::writeToLog (juce::String ("PresetDB::Load: ") + (removable ? "deleting" : "leaving")
                                      + " incomplete cache " + OutsideText::NameForLog (file));
            if (removable)
                file.deleteFile();
        }
    }

    ++generation;
    LoadRecentsAndFavorites();
    GetCollectionFolderIndex (PD_USER_PRESET_FOLDER);

    juce::Logger::writeToLog ("PresetDB::Load() exit");

    ready = true;
    StartScanner();
}

void PresetDB::Save (bool saveCollections, bool saveRecentsAndFavs)
{
    juce::Logger::writeToLog (juce::String ("PresetDB::Save : saveCollections = ") + (saveCollections ? "true" : "false")
                              + " saveRecentsAndFavs = " + (saveRecentsAndFavs ? "true" : "false"));

    if (saveCollections)
        cacheWriter->Request();

    if (saveRecentsAndFavs)
    {
        const juce::ScopedLock sl (mLock);
        WriteFavoritesAndRecents();
    }

    juce::Logger::writeToLog ("PresetDB::Save() exit");
}

void PresetDB::FlushCaches()
{
    cacheWriter->Flush();
}

void PresetDB::DeleteCacheFile (const juce::String& path)
{
    const juce::ScopedLock sl (cacheFileLock);
    // Only a cache of ours goes with its collection; a link of that name goes itself, never what it leads to.
    if (ownCacheFiles.contains (path))
    {
        ::unlink (path.toRawUTF8());
        ownCacheFiles.removeString (path);
    }
}

void PresetDB::WriteCollectionCaches()
{
    const juce::ScopedLock fileLock (cacheFileLock);
    juce::StringArray ids;
    {
        const juce::ScopedLock sl (mLock);
        for (const auto& collection : collections)
            ids.add (collection.id);
    }
    // One collection at a time under the lock, written after it: an edit or a lookup on the message thread waits
    // for one collection's serialising at most, never for the disk.
    for (const auto& id : ids)
    {
        juce::File file;
        juce::String name;
        juce::MemoryOutputStream out;
        {
            const juce::ScopedLock sl (mLock);
            const auto* collection = std::find_if (collections.begin(), collections.end(),
                                                   [&id] (const TCollectionStruct& c) { return c.id == id; });
            if (collection == collections.end())
                continue;
            juce::ValueTree root ("Collection");
            root.setProperty ("Collection_ID", collection->id, nullptr);
            root.setProperty ("Collection_Name", collection->name, nullptr);
            auto tree = collection->presetTree;
            root.appendChild (tree, nullptr);
            root.writeToStream (out);
            root.removeChild (tree, nullptr);
            file = juce::File (collection->cacheFile);
            name = collection->name;
        }
        const auto path = file.getFullPathName();
        if (! ownCacheFiles.contains (path) && ! NothingIsAt (path))
        {
            // Not a cache this process read or wrote (a user's file that only has the name): it stays, and the
            // collection is scanned from its folder at each start instead.
            if (! refusedCacheFiles.contains (path))
                juce::Logger::writeToLog ("PresetDB: collection " + OutsideText::NameForLog (name)
                                          + " goes without a cache: " + OutsideText::NameForLog (file)
                                          + " is not one and is left in place");
            refusedCacheFiles.addIfNotAlreadyThere (path);
            continue;
        }
        if (WriteWhole (file, out.getData(), out.getDataSize()))
            ownCacheFiles.addIfNotAlreadyThere (path);
    }
}

//==============================================================================
namespace
{
std::string NamesKey (int collectionIndex, const juce::String& category, const juce::String& name)
{
    return std::to_string (collectionIndex) + '\0' + category.toStdString() + '\0' + name.toStdString();
}
} // namespace

PresetDB::PresetIndex PresetDB::MakePresetIndex() const
{
    // Made once: an identifier made from text looks the text up in the process-wide name pool, under its lock.
    static const juce::Identifier idName ("id");
    PresetIndex index;
    index.factoryFolder = GetFactoryPresetFolder();
    index.files = std::make_unique<PresetPaths::FolderListings>();
    size_t entries = 0;
    for (const auto& collection : collections)
        for (const auto& category : collection.presetTree)
            entries += (size_t) category.getNumChildren();
    index.byId.reserve (entries);
    index.byNames.reserve (entries);
    for (int c = 0; c < collections.size(); ++c)
    {
        const auto& collection = collections.getReference (c);
        index.collectionByFolder.emplace (collection.folderName.toStdString(), c);
        const auto tree = collection.presetTree;
        std::unordered_set<std::string> seenCategories;
        for (int k = 0; k < tree.getNumChildren(); ++k)
        {
            const auto category = tree.getChild (k);
            const auto categoryName = category.getType().toString();
            // By names only the first category of a name is searched, as getChildWithName finds it.
            const bool firstOfName = seenCategories.insert (categoryName.toStdString()).second;
            for (int p = 0; p < category.getNumChildren(); ++p)
            {
                const auto entry = category.getChild (p);
                if (const auto* id = entry.getPropertyPointer (idName))
                {
                    const auto text = id->toString();
                    if (text.isNotEmpty())
                        index.byId.emplace (text.toStdString(), PresetIndex::Place { c, k, p });
                }
                if (firstOfName)
                    index.byNames.emplace (NamesKey (c, categoryName, entry.getType().toString()),
                                           PresetIndex::Place { c, k, p });
            }
        }
    }
    return index;
}

bool PresetDB::GetPresetByID (const juce::String& id, TPresetStruct& preset, const PresetIndex& index) const
{
    if (id.isEmpty())
        return false;
    const auto found = index.byId.find (id.toStdString());
    return found != index.byId.end()
           && GetPresetInfo (found->second.collection, found->second.category, found->second.preset, preset,
                             index.factoryFolder, index.files.get());
}

const PresetDB::PresetIndex& PresetDB::CurrentPresetIndex() const
{
    const auto now = generation.load();
    if (keptIndex == nullptr || keptIndexGeneration != now)
    {
        // Made again in place: a caller may hold a reference to it across its look-ups.
        resolvedByID.clear();
        if (keptIndex == nullptr)
            keptIndex = std::make_unique<PresetIndex>();
        *keptIndex = MakePresetIndex();
        keptIndexGeneration = now;
    }
    return *keptIndex;
}

bool PresetDB::ResolveID (const juce::String& id, TPresetStruct& preset) const
{
    if (id.isEmpty())
        return false;
    const auto& index = CurrentPresetIndex();
    auto [place, added] = resolvedByID.try_emplace (id.toStdString());
    if (added)
        if (TPresetStruct found; GetPresetByID (id, found, index))
            place->second = std::make_unique<TPresetStruct> (std::move (found));
    // A scan pass may move entries before it moves the generation: a record that is not the one asked for comes
    // from a stale index, which is made again (a fresh one under the lock is never stale).
    if (place->second != nullptr && place->second->id != id)
    {
        resolvedByID.clear();
        *keptIndex = MakePresetIndex();
        return ResolveID (id, preset);
    }
    if (place->second == nullptr)
        return false;
    preset = *place->second;
    return true;
}

juce::Array<TPresetStruct> PresetDB::GetPresetsByIDs (const juce::StringArray& ids) const
{
    juce::Array<TPresetStruct> found;
    found.ensureStorageAllocated (ids.size());
    const juce::ScopedLock sl (mLock);
    for (const auto& id : ids)
        if (TPresetStruct preset; ResolveID (id, preset))
            found.add (std::move (preset));
    return found;
}

bool PresetDB::ResolveByNames (const juce::String& collection, const juce::String& category,
                               const juce::String& name, TPresetStruct& preset, const PresetIndex& index) const
{
    // Only collections that exist: a favourite never brings back a collection the user deleted.
    const auto folder = index.collectionByFolder.find (PresetPaths::LegalPathComponent (collection).toStdString());
    if (folder == index.collectionByFolder.end() || category.isEmpty() || name.isEmpty())
        return false;
    const auto place = index.byNames.find (NamesKey (folder->second, category, name));
    if (place == index.byNames.end())
        return false;

    TPresetStruct found;
    if (! GetPresetInfo (place->second.collection, place->second.category, place->second.preset, found,
                         index.factoryFolder, index.files.get())
        || found.bIsDeletedFactoryPreset)
        return false;
    preset = found;
    return true;
}

bool PresetDB::ListsByNames (const juce::String& collection, const juce::String& category, const juce::String& name,
                             const PresetIndex& index) const
{
    const auto folder = index.collectionByFolder.find (PresetPaths::LegalPathComponent (collection).toStdString());
    return folder != index.collectionByFolder.end()
           && index.byNames.count (NamesKey (folder->second, category, name)) != 0;
}

bool PresetDB::ResolveForWriting (const juce::String& id, const juce::String& collection,
                                  const juce::String& category, const juce::String& name, TPresetStruct& preset,
                                  juce::String& writtenId, const PresetIndex& index,
                                  PresetPaths::FolderListings& files) const
{
    TPresetStruct found;
    if (ResolveID (id, found))
    {
        // Left out only when its file is known to be gone: one that cannot be reached now is not.
        if (found.bIsDeletedFactoryPreset || ! files.MayExistAsFile (found.location))
            return false;
        preset = found;
        writtenId = id;
        return true;
    }
    if (collection.isEmpty() || ! ResolveByNames (collection, category, name, found, index))
        return false;
    preset = found;
    writtenId = found.id;
    return true;
}

void PresetDB::BusyRetry::timerCallback()
{
    stopTimer();
    {
        const juce::ScopedLock sl (owner.mLock);
        owner.WriteFavoritesAndRecents();
    }
    // What another process changed meanwhile shows in every list.
    if (! isTimerRunning())
        owner.sendActionMessage (PDB_UPDATE_EVERYTHING);
}

void PresetDB::WriteFavoritesAndRecents (bool last)
{
    // Under the lock to the end of the write, so no edit of the lists and no read of the file falls in between.
    const juce::ScopedLock sl (mLock);
    // The lists are walked from their ends and each element put first: appending would walk the element list each
    // time, at a cost that grows with the square of the number of items.
    juce::XmlElement root ("Stuff");
    {
        const auto& index = CurrentPresetIndex();
        // The files are looked at as they are now, not as the kept index saw them: a preset whose file went is
        // left out of the file.
        PresetPaths::FolderListings files;

        if (! recents.isEmpty())
        {
            auto* list = root.createNewChildElement ("RecentPresets");
            for (int i = recents.size(); --i >= 0;)
            {
                const auto& recent = recents.getReference (i);
                TPresetStruct preset;
                juce::String id;
                if (ResolveForWriting (recent.presetID, recent.collection, recent.category, recent.name, preset, id,
                                       index, files))
                    list->prependChildElement (ItemElement ("r" + juce::String (i),
                                                            { { "presetID", id },
                                                              { "timeUsed", recent.timeUsed.toISO8601 (false) } },
                                                            preset));
            }
        }

        if (! favorites.isEmpty() || ! heldFavorites.isEmpty())
        {
            auto* list = new juce::XmlElement ("Favorites");
            root.prependChildElement (list);
            std::unordered_set<juce::String> written;
            for (int i = favorites.size(); --i >= 0;)
            {
                const auto& favorite = favorites.getReference (i);
                TPresetStruct preset;
                juce::String id;
                if (ResolveForWriting (favorite.id, favorite.collection, favorite.category, favorite.name, preset, id,
                                       index, files))
                {
                    list->prependChildElement (ItemElement ("f" + juce::String (i), { { "id", id } }, preset));
                    written.insert (preset.location);
                }
            }
            // After the listed ones, numbered on: those whose presets no scan listed this time, while their files
            // are there or cannot be looked at.
            int number = favorites.size();
            for (const auto* held : heldFavorites)
            {
                const auto location = held->getStringAttribute ("location");
                if (written.count (location) != 0 || ! files.MayExistAsFile (location))
                    continue;
                auto* copy = new juce::XmlElement (*held);
                copy->setTagName ("f" + juce::String (number++));
                list->addChildElement (copy);
            }
        }
    }

    // Another process on this home may have changed the file since this one read it: it is read again under a lock
    // between processes and this process's changes are merged into it, so neither loses the other's favourites.
    const auto file = FavoritesFile();
    std::unique_ptr<juce::XmlElement> written;
    FileLayer::WriteOptions options;
    options.lockWaitMs = last ? FileLayer::LAST_WRITE_LOCK_WAIT_MS : 0;
    options.writeUnlockedAfterWait = last;
    const auto result = FileLayer::WriteMerged (
        file, MAX_FAVORITES_FILE_BYTES,
        [this, &root, &written, &file] (const FileLayer::ReadResult& current, juce::MemoryBlock& out) {
            std::unique_ptr<juce::XmlElement> theirs;
            if (current.IsRead() && ! ParseFavorites (current.bytes, file, theirs))
                return false;
            written = FavoritesMerge::Merge (root, theirs.get(), syncedFavorites, syncedRecents, MAX_RECENTS);
            // The file holds the text with its terminating zero byte, as an output stream's string form writes it.
            juce::MemoryOutputStream bytes;
            bytes.writeString (written->toString());
            out = bytes.getMemoryBlock();
            return true;
        },
        options);
    if (result.outcome == FileLayer::WriteOutcome::busy)
    {
        // The changes stay in memory (against `syncedFavorites`) and go into the file once the lock is free.
        if (busyRetry != nullptr)
            busyRetry->startTimer (FileLayer::BUSY_RETRY_MS);
        return;
    }
    if (! result.Saved())
    {
        juce::Logger::writeToLog ("PresetDB: favourites and recents are not saved to " + OutsideText::NameForLog (file)
                                  + " (" + result.cause + ")");
        // Kept in memory, with the changes, for the next write; the musician hears of it once.
        FileLayer::TellMusician (juce::translate ("Your favourites and recent presets"), file, result);
        return;
    }
    if (written == nullptr)
        return;
    // What another process changed shows here too; what this process wrote alone is what it holds already.
    if (! written->isEquivalentTo (&root, false))
        ApplyRecentsAndFavorites (written.get());
    syncedFavorites = FavoritesMerge::Keys (written.get(), "Favorites");
    syncedRecents = FavoritesMerge::Keys (written.get(), "RecentPresets");
}

bool PresetDB::ParseFavorites (const juce::MemoryBlock& bytes, const juce::File& file,
                               std::unique_ptr<juce::XmlElement>& stuff) const
{
    // The text ends at the zero byte the writer puts after it. It is checked whole (UTF-8, nesting, counts) before
    // it becomes a string and JUCE's parser sees it.
    const auto* start = static_cast<const char*> (bytes.getData());
    const auto* end = static_cast<const char*> (memchr (start, 0, bytes.getSize()));
    const auto length = (size_t) ((end != nullptr ? end : start + bytes.getSize()) - start);
    stuff.reset();
    if (length == 0)
        return true;
    juce::String problem;
    if (! SettingsXmlCheck::IsSafe (start, length, "Stuff", problem, FavoritesLimits()))
    {
        juce::Logger::writeToLog ("PresetDB: favourites and recents are not read from "
                                  + OutsideText::QuoteForLog (file.getFullPathName(), 256) + " (" + problem
                                  + "); it is moved aside before the next save");
        return false;
    }
    // The elements are read as JUCE's parser gives them: a value tree would take every item's tag into the
    // process-wide name pool, at a cost that grows with the square of their number.
    stuff = juce::parseXML (juce::String::fromUTF8 (start, (int) length));
    if (stuff == nullptr)
    {
        juce::Logger::writeToLog ("PresetDB: favourites and recents are not read from "
                                  + OutsideText::QuoteForLog (file.getFullPathName(), 256)
                                  + " (not XML); it is moved aside before the next save");
        return false;
    }
    return true;
}

void PresetDB::LoadRecentsAndFavorites()
{
    // Read and applied under the lock, as the file is written: an edit and its write never fall in between.
    const juce::ScopedLock sl (mLock);
    const auto file = FavoritesFile();
    const auto path = file.getFullPathName();
    if (favoritesFilePath != path)
    {
        favoritesFilePath = path;
        favoritesFileProblem.clear();
    }
    if (PresetPaths::IsKnownAbsent (path))
    {
        FileLayer::NoteRead (file, FileLayer::ReadState::absent);
        return;
    }
    const auto read = FileLayer::Read (file, MAX_FAVORITES_FILE_BYTES);
    if (read.state == FileLayer::ReadState::absent)
        return;
    if (! read.IsRead())
    {
        // Permissions (a file left owned by another user), a folder on its way that cannot be searched, or no
        // regular file: the lists stay as they are, and the file stays as it is until a read succeeds.
        // Said once for each file and reason: every start and every scan reads the file again.
        struct stat info;
        const auto seen = read.cause + (::stat (path.toRawUTF8(), &info) == 0
                                            ? " " + juce::String ((juce::int64) info.st_dev) + ":"
                                                  + juce::String ((juce::int64) info.st_ino)
                                            : juce::String());
        if (favoritesFileProblem != seen)
            juce::Logger::writeToLog ("PresetDB: cannot read " + OutsideText::QuoteForLog (path, 256) + " ("
                                      + read.cause + "); it is kept as it is, and favourites and recents are not "
                                        "saved over it");
        favoritesFileProblem = seen;
        return;
    }
    favoritesFileProblem.clear();

    std::unique_ptr<juce::XmlElement> stuff;
    if (! ParseFavorites (read.bytes, file, stuff))
        FileLayer::NoteDamaged (file, "not a favourites file");
    ApplyRecentsAndFavorites (stuff.get());
}

void PresetDB::ApplyRecentsAndFavorites (const juce::XmlElement* stuff)
{
    syncedFavorites = FavoritesMerge::Keys (stuff, "Favorites");
    syncedRecents = FavoritesMerge::Keys (stuff, "RecentPresets");
    recents.clear();
    favorites.clear();
    heldFavorites.clear();
    if (stuff == nullptr)
        return;
    const auto& index = CurrentPresetIndex();
    const auto children = [&stuff] (const char* listName) {
        std::vector<const juce::XmlElement*> elements;
        if (const auto* list = stuff->getChildByName (listName))
            for (const auto* element : list->getChildIterator())
                elements.push_back (element);
        return elements;
    };

    for (const auto* element : children ("RecentPresets"))
    {
        const auto presetID = element->getStringAttribute ("presetID");
        const auto timeUsed = element->getStringAttribute ("timeUsed");
        if (presetID.isEmpty() || timeUsed.isEmpty())
            continue;

        TRecentItem item;
        item.timeUsed = juce::Time::fromISO8601 (timeUsed);
        TPresetStruct preset;
        if (GetPresetByID (presetID, preset, index))
        {
            if (preset.bIsDeletedFactoryPreset)
                continue;
            item.presetID = presetID;
        }
        else if (! ResolveByNames (element->getStringAttribute ("collection"), element->getStringAttribute ("category"),
                                   element->getStringAttribute ("name"), preset, index))
        {
            continue;
        }
        else
        {
            item.presetID = preset.id;
        }
        item.collection = preset.collection;
        item.category = preset.category;
        item.name = NameOfLocation (preset.location);
        recents.add (item);
    }

    for (const auto* element : children ("Favorites"))
    {
        TPresetStruct preset;
        if (GetPresetByID (element->getStringAttribute ("id"), preset, index))
        {
            if (! preset.bIsDeletedFactoryPreset)
                favorites.add (preset);
        }
        else if (ResolveByNames (element->getStringAttribute ("collection"), element->getStringAttribute ("category"),
                                 element->getStringAttribute ("name"), preset, index))
        {
            favorites.add (preset);
        }
        else if (! ListsByNames (element->getStringAttribute ("collection"), element->getStringAttribute ("category"),
                                 element->getStringAttribute ("name"), index)
                 && PresetPaths::MayExistAsFile (element->getStringAttribute ("location")))
        {
            // Its preset is there but was not listed (a folder a scan left out or could not search): held, not
            // dropped.
            heldFavorites.add (new juce::XmlElement (*element));
        }
    }

    SortFavorites();
}
