/*
 * Checks the preset database's lookups by name, index, id and path, and the file reader, against
 * folders on disk. The database tests call Open() first and then add collections, tree entries or
 * files by hand, so what they look up has not been through a further scan. Trees taken from
 * GetCollection share their nodes with the database, which is how entries appended in a test
 * become visible to GetPresetInfo and GetPresetByID. The reader test needs no open database and
 * calls static functions only.
 */
#include "PresetFixture.h"

#include "presets/PresetFileReader.h"

#include <sys/stat.h>

namespace
{
// A juce::String and not a char pointer, so that a literal such as "Keys/Bright/Tine" can be
// joined to it with a plain +.
const juce::String EXT (".qz731preset");
} // namespace

TEST_F (PresetFolders, CollectionAndCategoryLookupsCompareExactly)
{
    Open();
    // Open() may have made collections of its own. The count at this point is the index that the
    // next new collection gets, whatever their number.
    const int before = db->NumCollections();

    // Looking up a folder name that is not there yet makes the collection and its folder. The
    // colon is dropped for the folder, so "Pads:1" lives in "Pads1", and the next lookup by
    // "Pads1" ends at the same index.
    const int pads = db->GetCollectionFolderIndex ("Pads:1");
    EXPECT_EQ (pads, before);
    EXPECT_EQ (db->GetCollectionFolderIndex ("Pads1"), pads) << "same legal folder name, same collection";
    EXPECT_EQ (db->GetCollection (pads).name, "Pads:1");
    EXPECT_EQ (db->GetCollectionIndex ("Pads1"), -1) << "the name, not the folder, is compared";
    EXPECT_TRUE (UserFolder().getChildFile ("Pads1").isDirectory());
    EXPECT_EQ (db->GetCollectionFolderIndex ("pads1"), pads + 1) << "case matters";

    // The last argument says whether a missing category is to be made. With false the answer is -1
    // and the tree stays without children; with true the node is appended, so "Warm" becomes 0 and
    // "warm" becomes 1.
    EXPECT_EQ (db->GetCategoryIndex (pads, "Warm", false), -1);
    EXPECT_EQ (db->GetCollection (pads).presetTree.getNumChildren(), 0);
    EXPECT_EQ (db->GetCategoryIndex (pads, "Warm", true), 0);
    EXPECT_EQ (db->GetCategoryIndex (pads, "warm", true), 1);
    EXPECT_EQ (db->GetCategoryIndex (pads, "Warm", false), 0);
    EXPECT_FALSE (UserFolder().getChildFile ("Pads1/Warm").exists()) << "categories are made in memory only";

    struct Case { int collection, category; const char* folder; };
    // A category index past the end falls back to the collection's folder: 7 with only two
    // categories gives "Pads1". A collection index that names nothing, -1 or 999, gives an empty
    // path, written here as nullptr.
    const Case folders[] = {
        { pads, 0, "Pads1/Warm" },
        { pads, 7, "Pads1" },
        { -1, 0, nullptr },
        { 999, 0, nullptr },
    };
    for (const auto& c : folders)
    {
        SCOPED_TRACE (c.collection);
        EXPECT_EQ (db->GetCategoryFolder (c.collection, c.category),
                   c.folder == nullptr ? juce::String() : UserFolder().getChildFile (c.folder).getFullPathName());
    }

    // Names from outside become one folder inside the user preset folder.
    for (auto name : { "", ".", "..", "a/b", "../../up" })
    {
        SCOPED_TRACE (name);
        // The lookup makes a collection for whatever name it gets. Its folder has to be a direct
        // child of the user folder, so "../../up" must not climb out and "." must not stand for
        // the user folder itself.
        const auto record = db->GetCollection (db->GetCollectionFolderIndex (name));
        EXPECT_FALSE (record.folderName.containsChar ('/') || record.folderName == "." || record.folderName == "..");
        const auto folder = UserFolder().getChildFile (record.folderName);
        EXPECT_EQ (folder.getParentDirectory(), UserFolder());
        EXPECT_TRUE (folder.isDirectory());
        EXPECT_EQ (juce::File (record.cacheFile).getParentDirectory(), UserFolder());
    }
    // The handle shares its data with the database's tree, so the node appended here is seen by
    // the next lookup. It comes third, after "Warm" and "warm", and so has index 2.
    auto climbing = db->GetCollection (pads).presetTree;
    climbing.appendChild (juce::ValueTree (".."), nullptr);
    // A file is not a child of itself, so this fails both for "Pads1" and for the folder above it,
    // which is where ".." taken literally would lead.
    EXPECT_TRUE (juce::File (db->GetCategoryFolder (pads, 2)).isAChildOf (UserFolder().getChildFile ("Pads1")));

    // Lookups with indices that name nothing answer not-found and leave the record alone.
    TPresetStruct preset;
    // A marker that a failed lookup would destroy if it cleared or half filled the record before
    // giving up.
    preset.name = "untouched";
    EXPECT_FALSE (db->GetPresetInfo (pads, 0, 0, preset));
    EXPECT_FALSE (db->GetPresetInfo (-1, 0, 0, preset));
    EXPECT_FALSE (db->GetPresetByID ("no such id", preset));
    EXPECT_EQ (preset.name, "untouched");
    // Only three categories exist by now, so index 5 misses before any name is compared.
    EXPECT_EQ (db->GetPresetIndex (pads, 5, "X"), -1);
}

TEST_F (PresetFolders, PresetInfoFillsTheRecordFromAnEntry)
{
    Open();
    const int index = db->GetCollectionFolderIndex ("Bank");
    auto tree = db->GetCollection (index).presetTree;
    // ValueTree is a handle to shared data: entries added to `category` after it has been appended
    // still reach the database's tree.
    juce::ValueTree category ("Bass");
    tree.appendChild (category, nullptr);

    // The one preset file that exists in this test. Its file name equals the display name of the
    // "MovedFile" entry and not its node name, so the stale "/old/place" can only be mended by
    // searching under the display name.
    const auto moved = WritePreset (UserFolder().getChildFile ("Bank/Bass/Shown Name" + EXT), "Shown Name");
    struct Case { const char* node; const char* displayName; juce::var type; juce::String location;
                  const char* name; int presetType; juce::String expectedLocation; };
    // A missing presetType and a stored 0 both come out as 2, while 5 and 1 pass through
    // unchanged. A location whose file exists is kept; one that leads nowhere is replaced by the
    // file found in the collection's category folder, as for "MovedFile".
    const Case cases[] = {
        { "NoDisplay", "", juce::var(), "", "NoDisplay", 2, "" },
        { "TypeZero", "Shown", 0, "/nowhere/x" + EXT, "Shown", 2, "" },
        { "Typed", "Typed", 5, moved.getFullPathName(), "Typed", 5, moved.getFullPathName() },
        { "MovedFile", "Shown Name", 1, "/old/place" + EXT, "Shown Name", 1, moved.getFullPathName() },
    };
    for (const auto& c : cases)
    {
        juce::ValueTree entry { juce::Identifier (c.node) };
        entry.setProperty ("id", juce::String (c.node) + "-id", nullptr);
        entry.setProperty ("displayName", c.displayName, nullptr);
        // A void value leaves the property off altogether, which is a different case from a
        // property that is present and 0.
        if (! c.type.isVoid())
            entry.setProperty ("presetType", c.type, nullptr);
        entry.setProperty ("location", c.location, nullptr);
        category.appendChild (entry, nullptr);
    }

    for (int i = 0; i < (int) std::size (cases); ++i)
    {
        const auto& c = cases[i];
        SCOPED_TRACE (c.node);
        TPresetStruct preset;
        ASSERT_TRUE (db->GetPresetInfo (index, 0, i, preset));
        EXPECT_EQ (preset.name, c.name);
        EXPECT_EQ (preset.displayName, c.name);
        EXPECT_EQ (preset.presetType, c.presetType);
        EXPECT_EQ (preset.location, c.expectedLocation);
        EXPECT_EQ (preset.collection, "Bank");
        EXPECT_EQ (preset.category, "Bass");
        EXPECT_FALSE (preset.bIsDeletedFactoryPreset);

        TPresetStruct byId;
        ASSERT_TRUE (db->GetPresetByID (juce::String (c.node) + "-id", byId));
        EXPECT_EQ (byId.name, preset.name);
        // The index lookup compares node names and not display names: "TypeZero" is found at 1
        // although the record shows it as "Shown".
        EXPECT_EQ (db->GetPresetIndex (index, 0, c.node), i);
    }
}

TEST_F (PresetFolders, FactoryTwinsAreFoundByName)
{
    Open();
    const auto factory = FactoryFolder();
    WritePreset (factory.getChildFile ("Keys/Bright/Tine" + EXT), "Tine");
    // A folder that carries a preset's name, so the twin lookup has to ask for a file and not
    // merely for something that exists.
    factory.getChildFile ("Keys/Bright/Folder" + EXT).createDirectory();
    EXPECT_TRUE (PresetDB::GetFactoryPresetFolder().endsWith ("/Factory Presets/"));

    struct Case { juce::String path; bool factory; juce::String twin; };
    const auto user = UserFolder();
    // A twin shares collection, category and file name with the given path. The second, third and
    // fourth user paths each differ from the factory file in just one of these and so have none.
    // No user file is written: the paths are compared as text, and only the factory side has to
    // exist. A factory path is its own twin, but a folder called "Factory Presets" somewhere else
    // does not count.
    const Case cases[] = {
        { user.getChildFile ("Keys/Bright/Tine" + EXT).getFullPathName(), false,
          factory.getChildFile ("Keys/Bright/Tine" + EXT).getFullPathName() },
        { user.getChildFile ("Keys/Dark/Tine" + EXT).getFullPathName(), false, "" },
        { user.getChildFile ("Pads/Bright/Tine" + EXT).getFullPathName(), false, "" },
        { user.getChildFile ("Keys/Bright/Bell" + EXT).getFullPathName(), false, "" },
        { user.getChildFile ("Keys/Bright/Folder" + EXT).getFullPathName(), false, "" },
        { factory.getChildFile ("Keys/Bright/Tine" + EXT).getFullPathName(), true,
          factory.getChildFile ("Keys/Bright/Tine" + EXT).getFullPathName() },
        { "/no/such/Factory Presets/a/b/c" + EXT, false, "" },
        { "", false, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.path);
        EXPECT_EQ (PresetDB::IsFactoryPreset (c.path), c.factory);
        EXPECT_EQ (PresetDB::GetFactoryPresetPath (c.path), c.twin);
        EXPECT_EQ (PresetDB::HasFactoryPreset (c.path), c.twin.isNotEmpty());
    }
}

TEST_F (PresetFolders, PresetFileReaderRejectsWhatIsNoPreset)
{
    const auto folder = home.getChildFile ("files");
    const auto good = WritePreset (folder.getChildFile ("Good" + EXT), "Good One");
    const auto noName = folder.getChildFile ("Nameless" + EXT);
    {
        // The surrounding block ends the stream's life, which flushes the tree to disk before the
        // file is read. The tree has no properties, so the name has to come from the file name.
        juce::FileOutputStream out (noName);
        juce::ValueTree ("main").writeToStream (out);
    }
    juce::MemoryBlock truncated;
    good.loadFileAsData (truncated);
    // Half of a good file still begins correctly, so the reader has to notice the missing end.
    truncated.setSize (truncated.getSize() / 2);
    const auto cut = folder.getChildFile ("Cut" + EXT);
    cut.replaceWithData (truncated.getData(), truncated.getSize());
    const auto fifo = folder.getChildFile ("Pipe" + EXT);
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    struct Case { juce::File file; bool reads; const char* name; };
    // Even where reading fails, a name is still returned: the file name without its extension.
    const Case cases[] = {
        { good, true, "Good One" },
        { noName, true, "Nameless" },
        { cut, false, "Cut" },
        { fifo, false, "Pipe" },       // reading a pipe would block the scanner for ever
        { folder, false, "files" },
        { folder.getChildFile ("Missing" + EXT), false, "Missing" },
    };
    for (auto c : cases)
    {
        SCOPED_TRACE (c.file.getFileName());
        juce::ValueTree tree;
        juce::String error;
        EXPECT_EQ (PresetFileReader::Read (c.file, tree, error), c.reads);
        // The error text is set exactly when the read fails, so a caller may test either.
        EXPECT_EQ (error.isEmpty(), c.reads);
        EXPECT_EQ (PresetDB::GetPresetNameFromInsideFile (c.file), c.name);
    }
}
