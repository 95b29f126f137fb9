// The preset database's files: the ".presetdb" collection caches and "Favorites-And-Recents.xml".

#include "presets/PresetDB.h"

#include "presets/PresetCacheWriter.h"

#include "core/base/BoundedValueTreeReader.h"
#include "core/base/MessageConstants.h"
#include "core/base/WholeFile.h"
#include "presets/PresetPaths.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
const char* const FAVORITES_FILE = "Favorites-And-Recents.xml";
/** Far above any real favourites file (a few hundred bytes per item). */
constexpr juce::int64 MAX_FAVORITES_FILE_BYTES = 8 * 1024 * 1024;
/** The file nests three levels; JUCE's XML parser recurses once per level. */
constexpr int MAX_XML_DEPTH = 16;

/** Writes the bytes whole (a temporary sibling renamed over `target`; on failure the old file stays), or leaves
    `target` alone when it holds them already. The sibling's name does not end in ".presetdb", so a crash mid-write
    leaves nothing the start-up load would read. */
bool WriteWhole (const juce::File& target, const void* data, size_t numBytes)
{
    if (WholeFile::Write (target, data, numBytes) != WholeFile::Outcome::failed)
        return true;
    juce::Logger::writeToLog ("PresetDB: cannot write " + target.getFullPathName());
    return false;
}

/** Deepest element nesting of an XML text, counting only tags outside quotes, comments and declarations; enough to
    refuse a file that would make the recursive parser run out of stack. */
int XmlDepth (const juce::String& text)
{
    int depth = 0, deepest = 0;
    auto p = text.getCharPointer();
    while (! p.isEmpty())
    {
        if (*p != '<')
        {
            ++p;
            continue;
        }
        ++p;
        const bool closing = *p == '/';
        const bool special = *p == '?' || *p == '!';
        juce::juce_wchar quote = 0, previous = 0;
        while (! p.isEmpty() && (quote != 0 || *p != '>'))
        {
            if (quote == 0 && (*p == '"' || *p == '\''))
                quote = *p;
            else if (*p == quote)
                quote = 0;
            previous = *p;
            ++p;
        }
        if (special)
            continue;
        if (closing)
            --depth;
        else if (previous != '/')
            deepest = juce::jmax (deepest, ++depth);
    }
    return deepest;
}

juce::String NameOfLocation (const juce::String& location)
{
    return juce::File (location).getFileNameWithoutExtension();
}

/** One favourite or recent of the file: its leading attributes in order, then the resolved preset's names. */
juce::ValueTree ItemElement (const juce::String& tag,
                             std::initializer_list<std::pair<const char*, juce::String>> leading,
                             const TPresetStruct& preset)
{
    juce::ValueTree element { juce::Identifier (tag) };
    for (const auto& [name, value] : leading)
        element.setProperty (name, value, nullptr);
    element.setProperty ("name", NameOfLocation (preset.location), nullptr);
    element.setProperty ("category", preset.category, nullptr);
    element.setProperty ("collection", preset.collection, nullptr);
    element.setProperty ("location", preset.location, nullptr);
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

    for (const auto& file : juce::File (BaseFolder()).findChildFiles (juce::File::findFiles, false, "*.presetdb"))
    {
        juce::ValueTree root;
        juce::String error;
        if (! BoundedValueTreeReader::ReadFile (file, root, error))
        {
            juce::Logger::writeToLog ("PresetDB::Load: deleting unreadable cache " + file.getFullPathName() + " ("
                                      + error + ")");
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
            root.removeChild (collection.presetTree, nullptr);
            const juce::ScopedLock sl (mLock);
            collections.add (collection);
        }
        else
        {
            juce::Logger::writeToLog ("PresetDB::Load: deleting incomplete cache " + file.getFullPathName());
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
    juce::File (path).deleteFile();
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
        }
        WriteWhole (file, out.getData(), out.getDataSize());
    }
}

//==============================================================================
bool PresetDB::ResolveByNames (const juce::String& collection, const juce::String& category,
                               const juce::String& name, TPresetStruct& preset) const
{
    // Only collections that exist: a favourite never brings back a collection the user deleted.
    const int collectionIndex = FindCollectionByFolder (collection);
    if (collectionIndex < 0 || category.isEmpty() || name.isEmpty())
        return false;
    const auto tree = collections.getReference (collectionIndex).presetTree;
    const int categoryIndex = tree.isValid() ? tree.indexOf (tree.getChildWithName (category)) : -1;
    const int presetIndex = GetPresetIndex (collectionIndex, categoryIndex, name);
    if (presetIndex < 0)
        return false;

    TPresetStruct found;
    if (! GetPresetInfo (collectionIndex, categoryIndex, presetIndex, found) || found.bIsDeletedFactoryPreset)
        return false;
    preset = found;
    return true;
}

bool PresetDB::ResolveForWriting (const std::unordered_map<juce::String, TPresetStruct>& byId, const juce::String& id,
                                  const juce::String& collection, const juce::String& category,
                                  const juce::String& name, TPresetStruct& preset, juce::String& writtenId) const
{
    TPresetStruct found;
    if (const auto known = byId.find (id); known != byId.end())
    {
        found = known->second;
        if (found.bIsDeletedFactoryPreset || ! PresetPaths::ExistsAsFile (found.location))
            return false;
        preset = found;
        writtenId = id;
        return true;
    }
    if (collection.isEmpty() || ! ResolveByNames (collection, category, name, found))
        return false;
    preset = found;
    writtenId = found.id;
    return true;
}

void PresetDB::WriteFavoritesAndRecents()
{
    const juce::ScopedLock sl (mLock);
    juce::String text;
    {
        juce::ValueTree root ("Stuff");
        // Every id of both lists looked up in one pass over the entries.
        juce::StringArray ids;
        for (const auto& favorite : favorites)
            ids.add (favorite.id);
        for (const auto& recent : recents)
            ids.add (recent.presetID);
        std::unordered_map<juce::String, TPresetStruct> byId;
        GetPresetsByIDs (ids, byId);

        if (! favorites.isEmpty())
        {
            juce::ValueTree list ("Favorites");
            root.appendChild (list, nullptr);
            for (int i = 0; i < favorites.size(); ++i)
            {
                const auto& favorite = favorites.getReference (i);
                TPresetStruct preset;
                juce::String id;
                if (! ResolveForWriting (byId, favorite.id, favorite.collection, favorite.category, favorite.name,
                                         preset, id))
                    continue;
                list.appendChild (ItemElement ("f" + juce::String (i), { { "id", id } }, preset), nullptr);
            }
        }

        if (! recents.isEmpty())
        {
            juce::ValueTree list ("RecentPresets");
            root.appendChild (list, nullptr);
            for (int i = 0; i < recents.size(); ++i)
            {
                const auto& recent = recents.getReference (i);
                TPresetStruct preset;
                juce::String id;
                if (! ResolveForWriting (byId, recent.presetID, recent.collection, recent.category, recent.name,
                                         preset, id))
                    continue;
                list.appendChild (ItemElement ("r" + juce::String (i),
                                               { { "presetID", id }, { "timeUsed", recent.timeUsed.toISO8601 (false) } },
                                               preset),
                                  nullptr);
            }
        }

        if (auto xml = root.createXml())
            text = xml->toString();
    }

    // The file holds the text with its terminating zero byte, as an output stream's string form writes it.
    juce::MemoryOutputStream bytes;
    bytes.writeString (text);
    WriteWhole (FavoritesFile(), bytes.getData(), bytes.getDataSize());
}

void PresetDB::LoadRecentsAndFavorites()
{
    // Read and applied under the lock, as the file is written: an edit and its write never fall in between.
    const juce::ScopedLock sl (mLock);
    const auto file = FavoritesFile();
    juce::MemoryBlock bytes;
    if (! PresetPaths::IsRegularFile (file.getFullPathName()))
        return;
    if (file.getSize() > MAX_FAVORITES_FILE_BYTES || ! file.loadFileAsData (bytes))
    {
        juce::Logger::writeToLog ("PresetDB: cannot read " + file.getFullPathName());
        return;
    }

    // The text ends at the zero byte the writer puts after it.
    const auto* start = static_cast<const char*> (bytes.getData());
    const auto* end = static_cast<const char*> (memchr (start, 0, bytes.getSize()));
    const auto text = juce::String::fromUTF8 (start, (int) ((end != nullptr ? end : start + bytes.getSize()) - start));
    juce::ValueTree stuff;
    if (XmlDepth (text) <= MAX_XML_DEPTH)
        if (auto xml = juce::parseXML (text))
            stuff = juce::ValueTree::fromXml (*xml);

    recents.clear();
    favorites.clear();
    if (! stuff.isValid())
        return;

    const auto recentList = stuff.getChildWithName ("RecentPresets");
    for (int i = 0; i < recentList.getNumChildren(); ++i)
    {
        const auto element = recentList.getChild (i);
        const auto presetID = element.getProperty ("presetID").toString();
        const auto timeUsed = element.getProperty ("timeUsed").toString();
        if (presetID.isEmpty() || timeUsed.isEmpty())
            continue;

        TRecentItem item;
        item.timeUsed = juce::Time::fromISO8601 (timeUsed);
        TPresetStruct preset;
        if (GetPresetByID (presetID, preset))
        {
            if (preset.bIsDeletedFactoryPreset)
                continue;
            item.presetID = presetID;
        }
        else if (! ResolveByNames (element.getProperty ("collection").toString(),
                                   element.getProperty ("category").toString(),
                                   element.getProperty ("name").toString(), preset))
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

    const auto favoriteList = stuff.getChildWithName ("Favorites");
    for (int i = 0; i < favoriteList.getNumChildren(); ++i)
    {
        const auto element = favoriteList.getChild (i);
        TPresetStruct preset;
        if (GetPresetByID (element.getProperty ("id").toString(), preset))
        {
            if (! preset.bIsDeletedFactoryPreset)
                favorites.add (preset);
        }
        else if (ResolveByNames (element.getProperty ("collection").toString(),
                                 element.getProperty ("category").toString(),
                                 element.getProperty ("name").toString(), preset))
        {
            favorites.add (preset);
        }
    }

    SortFavorites();
}
