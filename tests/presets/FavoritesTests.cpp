/*
 * Tests how a preset database keeps favourites and recently used presets in one XML file inside
 * the user folder. The fixture writes three presets, a test opens the database on them, changes or
 * replaces the XML file, and then compares the lists in memory with what stands on disk. Much of
 * the code turns on the difference between a file that is missing, one whose content is refused
 * and one that cannot be read, because each has another effect on the lists and on the next save.
 * Later tests run scans during changes, act as a user without permissions, fill the disk, and
 * start this same executable as a second process on the same home folder.
 */
#include "PresetFixture.h"

#include "core/base/FileLayer.h"
#include "core/base/MessageConstants.h"
#include "prefs/KXPrefs.h"
#include "support/CapturingLogger.h"
#include "support/FullDisk.h"
#include "support/OtherUser.h"

#include <functional>

#include <sys/stat.h>
#include <unistd.h>

#include <map>

namespace
{
const juce::String EXT (".qz731preset");

// Goes from names to an id through three lookups, each needing the index found by the one before.
// The result of GetPresetInfo is not checked, so this is for presets that "Bank/Pads" is known to
// list; IdIn further down does check it.
juce::String IdOf (PresetDB& db, const juce::String& name)
{
    const int collection = db.GetCollectionIndex ("Bank");
    const int category = db.GetCategoryIndex (collection, "Pads", false);
    TPresetStruct preset;
    db.GetPresetInfo (collection, category, db.GetPresetIndex (collection, category, name), preset);
    return preset.id;
}

// Keeps the order of the presets, so a comparison with a StringArray tests the sorting as well as
// the content.
juce::StringArray Names (const juce::Array<TPresetStruct>& presets)
{
    juce::StringArray names;
    for (const auto& preset : presets)
        names.add (preset.name);
    return names;
}

/** Every folder below `root`, as paths relative to it. */
juce::StringArray Folders (const juce::File& root)
{
    juce::StringArray folders;
    for (const auto& folder : root.findChildFiles (juce::File::findDirectories, true, "*"))
        folders.add (folder.getRelativePathFrom (root));
    // The order in which a file system returns folders is not fixed; sorting lets two results be
    // compared directly.
    folders.sort (false);
    return folders;
}
} // namespace

// The three names tell a natural sort from a plain one. By characters and ignoring case, "Pad 10"
// would come before "pad 2"; by number and ignoring case the order is Pad 1, pad 2, Pad 10, which
// the tests expect.
class Favorites : public PresetFolders
{
protected:
    void SetUp() override
    {
        PresetFolders::SetUp();
        for (auto name : { "Pad 10", "pad 2", "Pad 1" })
            WritePreset (UserFolder().getChildFile ("Bank/Pads").getChildFile (name + EXT), name);
    }

    juce::File File() const { return UserFolder().getChildFile ("Favorites-And-Recents.xml"); }

    juce::StringArray FoldersOutsideUserFolder() const
    {
        // The closing slash limits the match to what lies below the user folder. The user folder
        // itself, and a sibling whose name merely begins the same way, stay in the result.
        const auto inside = UserFolder().getRelativePathFrom (home) + "/";
        juce::StringArray folders;
        for (const auto& path : Folders (home))
            if (! path.startsWith (inside))
                folders.add (path);
        return folders;
    }

    /** Writes the favourites file, one element a line. */
    void WriteFile (const juce::String& favorites, const juce::String& recents)
    {
        // A failing ASSERT leaves only this helper, not the test that called it: the failure is
        // recorded and the test goes on. The text gets no zero byte at its end, unlike a file the
        // database saves, so tests using this also show that the byte is not required for reading.
        ASSERT_TRUE (File().replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Stuff><Favorites>"
                                             + favorites + "</Favorites><RecentPresets>" + recents
                                             + "</RecentPresets></Stuff>"));
    }
};

TEST_F (Favorites, AreSortedSavedWholeAndReadBack)
{
    Open();
    // Marked in the reverse of the expected order, so the sorted result cannot come from the order
    // of the calls.
    for (auto name : { "Pad 10", "pad 2", "Pad 1" })
        db->SetFavorite (IdOf (*db, name), true);
    EXPECT_EQ (Names (db->GetFavorites()), juce::StringArray ("Pad 1", "pad 2", "Pad 10"));
    EXPECT_TRUE (db->IsFavorite (IdOf (*db, "pad 2")));

    db->AddRecentPreset (IdOf (*db, "Pad 10"), true);
    db->AddRecentPreset (IdOf (*db, "pad 2"), false);
    // The announcement comes through the message loop, so it has to be pumped for and cannot be
    // checked right after the call.
    EXPECT_TRUE (PumpMessagesUntil ([&] { return listeners[0]->messages.indexOf (PDB_UPDATE_RECENT) >= 0; }));
    EXPECT_EQ (db->GetRecents()[0].presetID, IdOf (*db, "pad 2"));
    EXPECT_TRUE (db->GetRecents()[0].collection.isEmpty()) << "names are filled when the file is read";

    juce::MemoryBlock bytes;
    ASSERT_TRUE (File().loadFileAsData (bytes));
    ASSERT_GT (bytes.getSize(), 1u);
    EXPECT_EQ (bytes[bytes.getSize() - 1], 0) << "the text ends with a zero byte";
    // The size less one leaves the closing zero byte out of the text that is parsed.
    const auto text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) bytes.getSize() - 1);
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    EXPECT_TRUE (text.trimEnd().endsWith ("</Stuff>"));
    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    // Elements are numbered in sorted order: Pad 1 is f0, pad 2 is f1 and Pad 10 is f2. The gap
    // checked further down depends on this.
    const auto* f0 = xml->getChildByName ("Favorites")->getChildByName ("f0");
    ASSERT_NE (f0, nullptr);
    const juce::StringArray order { "id", "name", "category", "collection", "location" };
    // Comparing by index fixes the order of the attributes too, which a lookup by name would not
    // notice.
    for (int i = 0; i < order.size(); ++i)
        EXPECT_EQ (f0->getAttributeName (i), order[i]);
    EXPECT_EQ (f0->getStringAttribute ("name"), "Pad 1");
    const auto* r0 = xml->getChildByName ("RecentPresets")->getChildByName ("r0");
    ASSERT_NE (r0, nullptr);
    EXPECT_EQ (r0->getAttributeName (1), "timeUsed");
    EXPECT_EQ (r0->getStringAttribute ("collection"), "Bank");
    EXPECT_EQ (xml->getChildByName ("Favorites")->getNextElement()->getTagName(), "RecentPresets");

    // A favourite whose file went is left out of the next write, keeping the others' numbers.
    ASSERT_TRUE (UserFolder().getChildFile ("Bank/Pads/Pad 1" + EXT).deleteFile());
    db->Save (false, true);
    const auto again = juce::parseXML (File());
    ASSERT_NE (again, nullptr);
    const auto* list = again->getChildByName ("Favorites");
    // Pad 1 was f0. Without it two elements remain, and the first is still f1 because the numbers
    // do not close up.
    EXPECT_EQ (list->getNumChildElements(), 2);
    EXPECT_EQ (list->getFirstChildElement()->getTagName(), "f1");

    // Reading the file is what fills in the names, so the collection that was empty above is now
    // "Bank".
    db->LoadRecentsAndFavorites();
    EXPECT_EQ (db->GetRecents()[0].collection, "Bank");
    EXPECT_EQ (db->GetRecents()[0].name, "pad 2");
}

TEST_F (Favorites, StaleIdsResolveByNamesAndOrderFollowsNames)
{
    Open();
    // Each element is a case of its own. f0 has an unknown id but names that lead to pad 2; f1 has
    // only a valid id; f2 matches by neither and is dropped. r0 is found by its names, r1 lacks a
    // time and is skipped, and r2 is complete, which leaves two favourites and two recents.
    WriteFile ("<f0 id=\"stale\" name=\"pad 2\" category=\"Pads\" collection=\"Bank\" location=\"\"/>"
               "<f1 id=\"" + IdOf (*db, "Pad 10") + "\"/>"
               "<f2 id=\"gone\" name=\"Nope\" category=\"Pads\" collection=\"Bank\"/>",
               "<r0 presetID=\"old\" timeUsed=\"20260101T120000.000+0000\" name=\"Pad 1\" category=\"Pads\" "
               "collection=\"Bank\"/>"
               "<r1 presetID=\"" + IdOf (*db, "Pad 10") + "\"/>"
               "<r2 presetID=\"" + IdOf (*db, "Pad 10") + "\" timeUsed=\"20260102T120000.000+0000\"/>");
    db->LoadRecentsAndFavorites();

    EXPECT_EQ (Names (db->GetFavorites()), juce::StringArray ("pad 2", "Pad 10"));
    EXPECT_EQ (db->GetFavorites()[0].id, IdOf (*db, "pad 2"));
    const auto recents = db->GetRecents();
    ASSERT_EQ (recents.size(), 2) << "an item without a time is skipped";
    // The recents keep the order of the file and are not sorted by time: r0, used on the first of
    // January, stays ahead of r2, used on the second.
    EXPECT_EQ (recents[0].presetID, IdOf (*db, "Pad 1"));
    EXPECT_EQ (recents[0].timeUsed, juce::Time::fromISO8601 ("20260101T120000.000+0000"));
    EXPECT_EQ (recents[1].name, "Pad 10");

    db->Save (false, true);
    const auto xml = juce::parseXML (File());
    ASSERT_NE (xml, nullptr);
    // The id found through the names replaces "stale" in the file, so the next reading can match
    // by id again.
    EXPECT_EQ (xml->getChildByName ("Favorites")->getChildByName ("f0")->getStringAttribute ("id"), IdOf (*db, "pad 2"));

    // More than the limit is read whole; the next new preset trims the list.
    juce::String many;
    // All 25 items carry the same id, and reading does not merge them. Adding Pad 10 therefore
    // leaves 25, while Pad 1, which is not in the list, makes the limit apply.
    for (int i = 0; i < 25; ++i)
        many << "<r" << i << " presetID=\"" << IdOf (*db, "Pad 10") << "\" timeUsed=\"20260101T120000.000+0000\"/>";
    WriteFile ({}, many);
    db->LoadRecentsAndFavorites();
    EXPECT_EQ (db->GetRecents().size(), 25);
    db->AddRecentPreset (IdOf (*db, "Pad 10"), false);
    EXPECT_EQ (db->GetRecents().size(), 25) << "a known id only moves to the front";
    db->AddRecentPreset (IdOf (*db, "Pad 1"), false);
    EXPECT_EQ (db->GetRecents().size(), PresetDB::MAX_RECENTS);

    struct Case { const char* name; juce::String content; int favorites; };
    // The second text opens 100000 elements inside each other, enough to exhaust the stack of a
    // parser that calls itself for each level.
    const Case damaged[] = {
        { "not XML", "this is { not xml", 0 },
        { "too deep", "<Stuff>" + juce::String::repeatedString ("<a>", 100000) + "</Stuff>", 0 },
    };
    for (const auto& c : damaged)
    {
        SCOPED_TRACE (c.name);
        // Puts an entry in the list first. Without it, a count of zero would also be met by a load
        // that did nothing at all.
        db->SetFavorite (IdOf (*db, "Pad 1"), true);
        ASSERT_TRUE (File().replaceWithText (c.content));
        db->LoadRecentsAndFavorites();
        EXPECT_EQ (db->GetFavorites().size(), c.favorites);
        EXPECT_EQ (db->GetRecents().size(), 0);
    }

    // A missing file changes nothing.
    db->SetFavorite (IdOf (*db, "Pad 1"), true);
    ASSERT_TRUE (File().deleteFile());
    db->LoadRecentsAndFavorites();
    EXPECT_EQ (db->GetFavorites().size(), 1);
}

TEST_F (Favorites, OutsideNamesCreateNothingOutsideTheUserFolder)
{
    // The names cover an empty one, the two dot folders, paths with separators, and "Deleted",
    // which is a valid folder name but has no folder here.
    const juce::StringArray hostile { "", ".", "..", "a/b", "../../escape", "Deleted" };

    // Caches naming those collections, one with a category that tries to climb out.
    UserFolder().createDirectory();
    for (auto& name : hostile)
    {
        juce::ValueTree root ("Collection");
        root.setProperty ("Collection_ID", juce::Uuid().toString(), nullptr);
        root.setProperty ("Collection_Name", name, nullptr);
        juce::ValueTree tree ("Collection_PresetTree");
        juce::ValueTree category ("..");
        juce::ValueTree entry ("X");
        entry.setProperty ("id", "id-" + name, nullptr);
        category.appendChild (entry, nullptr);
        tree.appendChild (category, nullptr);
        root.appendChild (tree, nullptr);
        // The cache files are named by index, c0 to c5, because the collection names themselves
        // could not serve as file names: "a/b" would point into another folder.
        juce::FileOutputStream out (UserFolder().getChildFile ("c" + juce::String (hostile.indexOf (name)) + ".presetdb"));
        root.writeToStream (out);
    }
    juce::String items, recents;
    for (auto& name : hostile)
    {
        // The id matches nothing, which leaves only the names to go by. Preset and category do
        // exist under "Bank", so a lookup that ignored the collection would wrongly find Pad 1.
        items << "<f id=\"x\" name=\"Pad 1\" category=\"Pads\" collection=\"" << name << "\"/>";
        recents << "<r presetID=\"x\" timeUsed=\"20260101T120000.000+0000\" name=\"Pad 1\" category=\"Pads\" collection=\""
                << name << "\"/>";
    }
    WriteFile (items, recents);
    // Taken before the database first opens, so that any folder it makes outside the user folder
    // shows up as a difference.
    const auto outside = FoldersOutsideUserFolder();

    Open();
    EXPECT_TRUE (db->GetFavorites().isEmpty());
    EXPECT_TRUE (db->GetRecents().isEmpty());
    // Saving and starting a second time also covers folders that would be made only while writing,
    // or while reading back what the first start wrote.
    db->Save (true, true);
    Close();
    Open();

    EXPECT_EQ (FoldersOutsideUserFolder(), outside);
    EXPECT_EQ (Folders (UserFolder()), juce::StringArray ("Bank", "Bank/Pads", PD_USER_PRESET_FOLDER));
    EXPECT_EQ (db->GetCollectionIndex ("Deleted"), -1) << "a favourite never brings back a deleted collection";
}

TEST_F (Favorites, DamagedFilesAreRefusedWholeWithALogLine)
{
    Open();
    const auto pad1 = IdOf (*db, "Pad 1");
    const juce::String good ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Stuff><Favorites><f0 id=\"" + pad1
                             + "\"/></Favorites></Stuff>");
    const auto bytes = [] (const juce::String& text) { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); };
    // Adds raw bytes behind the text, since a juce::String is no place for sequences that are not
    // valid UTF-8.
    const auto withTail = [&bytes] (const juce::String& text, std::initializer_list<int> tail) {
        auto block = bytes (text);
        // One byte is copied from the start of each int. That is the value itself on a
        // little-endian machine, so 0xe2 becomes the single byte e2.
        for (auto b : tail)
            block.append (&b, 1);
        return block;
    };

    // The shapes of the kept crash inputs: text cut inside a character or not UTF-8 at all, deep or wide markup,
    // markup JUCE's parser would walk further than the file.
    struct Case { const char* name; juce::MemoryBlock content; };
    // In UTF-8, e2 82 are two bytes of a three-byte character and f0 9f two bytes of a four-byte
    // one; 80 may only follow a lead byte, and c0 af spells a slash in two bytes instead of one.
    // The 40 nested elements are closed properly, so only their depth is at issue. Several cases
    // contain a valid favourite ahead of the damage, and it must not be taken over either.
    const Case damaged[] = {
        { "cut inside a character at the end", withTail ("<Stuff><Favorites><f0 id=\"" + pad1 + "\"/></Favorites></Stuff>", { 0xe2, 0x82 }) },
        { "cut character in a value", withTail ("<Stuff><Favorites><f0 id=\"", { 0xf0, 0x9f, '"', '/', '>' }) },
        { "a lone continuation byte", withTail ("<Stuff><Favorites><f0 id=\"" + pad1 + "\" name=\"", { 0x80, '"', '/', '>' }) },
        { "an overlong form", withTail ("<Stuff><Favorites><f0 id=\"x\" name=\"", { 0xc0, 0xaf, '"', '/', '>' }) },
        { "nested deeper than the file is", bytes ("<Stuff>" + juce::String::repeatedString ("<a>", 40)
                                                   + juce::String::repeatedString ("</a>", 40) + "</Stuff>") },
        { "unclosed", bytes ("<Stuff><Favorites><f0 id=\"" + pad1 + "\"/>") },
        { "a declaration inside", bytes ("<!DOCTYPE x [<!ENTITY a \"aaaa\">]><Stuff/>") },
        { "another root", bytes ("<Other><Favorites><f0 id=\"" + pad1 + "\"/></Favorites></Other>") },
        { "an unfinished reference", bytes ("<Stuff><Favorites><f0 id=\"&#x") },
    };
    for (const auto& c : damaged)
    {
        SCOPED_TRACE (c.name);
        // Gives the list an entry, so that the zero below can only come from refusing the file.
        db->SetFavorite (pad1, true);
        ASSERT_TRUE (File().replaceWithData (c.content.getData(), c.content.getSize()));
        // Made after the change above, and hiding the fixture's log of the same name, so that the
        // line looked for belongs to this load.
        CapturingLogger log;
        db->LoadRecentsAndFavorites();
        EXPECT_EQ (db->GetFavorites().size(), 0);
        EXPECT_GE (log.IndexOfPrefix ("PresetDB: favourites and recents are not read from"), 0);
    }

    // Files that are no regular files, or too large, are not read at all; what was loaded stays.
    struct Unreadable { const char* name; std::function<void()> make; };
    // Reading /dev/zero never comes to an end, and opening a pipe for reading normally waits until
    // someone writes, so trying to read either would hang the test. The last file is well-formed
    // but holds 9 << 20 spaces, which is 9 MiB, so its size alone rules it out.
    const Unreadable unreadable[] = {
        { "a link to /dev/zero", [this] { File().deleteFile(); ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (File(), true)); } },
        { "a named pipe", [this] { File().deleteFile(); ASSERT_EQ (mkfifo (File().getFullPathName().toRawUTF8(), 0600), 0); } },
        { "too large", [this] { File().deleteFile(); ASSERT_TRUE (File().replaceWithText ("<Stuff>" + juce::String::repeatedString (" ", 9 << 20) + "</Stuff>")); } },
    };
    for (const auto& c : unreadable)
    {
        SCOPED_TRACE (c.name);
        db->SetFavorite (pad1, true);
        c.make();
        CapturingLogger log;
        db->LoadRecentsAndFavorites();
        // One and not zero: unlike refused content, a file that cannot be read leaves the loaded
        // favourites in place.
        EXPECT_EQ (db->GetFavorites().size(), 1);
        EXPECT_GE (log.IndexOfPrefix ("PresetDB: cannot read"), 0);
    }

    // The same file whole is read.
    File().deleteFile();
    ASSERT_TRUE (File().replaceWithText (good));
    db->LoadRecentsAndFavorites();
    EXPECT_EQ (Names (db->GetFavorites()), juce::StringArray ("Pad 1"));
}

TEST_F (Favorites, NoneAreLostWhileRescansReloadTheFile)
{
    // PRESETS is even, so a step and the index of its preset are both even or both odd. Even
    // presets are only ever marked or unmarked, and odd ones only used as recents.
    constexpr int PRESETS = 60, STEPS = 1000;
    for (int i = 0; i < PRESETS; ++i)
        WritePreset (UserFolder().getChildFile ("Bank/Keys").getChildFile ("Key " + juce::String (i) + EXT),
                     "Key " + juce::String (i));
    Open();
    juce::StringArray ids;
    {
        const int collection = db->GetCollectionIndex ("Bank");
        const int category = db->GetCategoryIndex (collection, "Keys", false);
        for (int i = 0; i < PRESETS; ++i)
        {
            TPresetStruct preset;
            ASSERT_TRUE (db->GetPresetInfo (collection, category,
                                            db->GetPresetIndex (collection, category, "Key " + juce::String (i)), preset));
            ids.add (preset.id);
        }
    }

    // Every step changes the favourites or brings a preset new to the recents, while scans keep running; each scan
    // run ends by reading the file again. The lists must end as the steps left them, in memory and in the file.
    std::map<juce::String, bool> favourite;
    juce::StringArray recents;
    for (int step = 0; step < STEPS; ++step)
    {
        db->RequestScan();
        const auto& id = ids[step % PRESETS];
        if (step % 2 == 0)
        {
            // The state flips with each round of 60 steps: steps 0 to 59 mark, 60 to 119 unmark,
            // and so on. The last round, 960 to 999, marks again but only reaches index 39, so the
            // 20 even presets from 0 to 38 end as favourites, while 40 to 58 stay unmarked from
            // the round before.
            const bool on = (step / PRESETS) % 2 == 0;
            db->SetFavorite (id, on);
            favourite[id] = on;
        }
        else
        {
            db->AddRecentPreset (id, false);
            // Repeats the expected rule on a plain list: a used id moves to the front, and what
            // lies beyond the limit falls off the end. removeRange clips its count, so passing the
            // whole size is fine, and a shorter list is left alone.
            recents.removeString (id);
            recents.insert (0, id);
            recents.removeRange (PresetDB::MAX_RECENTS, recents.size());
        }
        if (step % 50 == 0)
            PumpPendingMessages();
    }
    // A scan still running would read the file again during the comparison, so the lists are
    // compared only once it is done.
    ASSERT_TRUE (WaitForScan());

    juce::StringArray expectedFavourites;
    for (const auto& [id, on] : favourite)
        if (on)
            expectedFavourites.add (id);
    expectedFavourites.sort (false);
    // Favourites are sorted by id on both sides because their own order follows the names. Recents
    // are left as they come, since their order is part of what is tested.
    const auto state = [&] {
        juce::StringArray favourites, recentIds;
        for (const auto& preset : db->GetFavorites())
            favourites.add (preset.id);
        favourites.sort (false);
        for (const auto& item : db->GetRecents())
            recentIds.add (item.presetID);
        return std::pair { favourites, recentIds };
    };
    EXPECT_EQ (state().first, expectedFavourites);
    EXPECT_EQ (state().second, recents);
    // Reading once more replaces the lists in memory, so the same two comparisons now test the
    // file.
    db->LoadRecentsAndFavorites();
    EXPECT_EQ (state().first, expectedFavourites) << "the file holds every favourite";
    EXPECT_EQ (state().second, recents) << "the file holds every recent";
}

TEST_F (Favorites, SettingTheStateAlreadySetWritesAndSendsNothing)
{
    Open();
    const auto id = IdOf (*db, "Pad 1");
    db->SetFavorite (id, true);
    ASSERT_TRUE (File().existsAsFile());
    // With the file gone, its mere existence later tells whether anything was written.
    ASSERT_TRUE (File().deleteFile());
    // The announcement of the first change has to arrive before the list is cleared, or it would
    // be counted with those of the loop.
    ASSERT_TRUE (PumpPendingMessages());
    listeners.back()->messages.clear();

    for (const bool on : { true, false, false })
    {
        // Messages are pumped in each round, so an announcement too many would be seen by itself
        // and not merge with the next.
        db->SetFavorite (id, on);
        ASSERT_TRUE (PumpPendingMessages()) << "its announcement, when it makes one";
    }
    // Only the change (off) was written and announced; setting it on again and off twice changed nothing.
    EXPECT_TRUE (File().existsAsFile());
    // Compares the whole list, so a second announcement would fail here just as a missing one
    // would.
    EXPECT_EQ (listeners.back()->messages, juce::StringArray (PDB_UPDATE_EVERYTHING));
    ASSERT_TRUE (File().deleteFile());
    db->SetFavorite (IdOf (*db, "Pad 10"), false);
    EXPECT_FALSE (File().exists()) << "unfavouriting what is no favourite writes nothing";
}

TEST_F (Favorites, OneWhosePresetNoScanListsIsKeptWhileItsFileIsThere)
{
    // A second path to the user's "Bank" that the scan leaves out, and a favourite recorded under it: its file is
    // there, but no listed preset answers it.
    const auto alias = UserFolder().getChildFile ("Alias");
    UserFolder().createDirectory();
    // The relative target "Bank" is resolved from the folder that holds the link, so Alias leads
    // to the Bank folder beside it.
    ASSERT_EQ (::symlink ("Bank", alias.getFullPathName().toRawUTF8()), 0);
    const auto location = alias.getChildFile ("Pads/Pad 1" + EXT).getFullPathName();
    WriteFile ("<f0 id=\"gone\" name=\"Pad 1\" category=\"Pads\" collection=\"Alias\" location=\"" + location + "\"/>", {});

    Open();
    db->SetFavorite (IdOf (*db, "Pad 10"), true); // writes the file
    // The entry under Alias has no listed preset to show, so it is absent from the list and yet
    // still written to the file, as the next line checks.
    EXPECT_EQ (Names (db->GetFavorites()), juce::StringArray ("Pad 10"));
    EXPECT_TRUE (File().loadFileAsString().contains ("location=\"" + location + "\"")) << File().loadFileAsString();

    // Once its file is gone, so is the favourite.
    ASSERT_TRUE (alias.deleteFile());
    // Only the link was deleted. Pad 1 still exists under "Bank", but the recorded location no
    // longer leads to a file, and that decides whether the entry is kept.
    Rescan();
    db->SetFavorite (IdOf (*db, "pad 2"), true);
    EXPECT_FALSE (File().loadFileAsString().contains ("Alias")) << File().loadFileAsString();
    EXPECT_EQ (Names (db->GetFavorites()), juce::StringArray ("pad 2", "Pad 10"));
}

namespace
{
/** The id of the preset of that collection, category and file name; empty when none is listed. */
juce::String IdIn (PresetDB& db, const juce::String& collection, const juce::String& category, const juce::String& name)
{
    const int c = db.GetCollectionIndex (collection);
    const int k = db.GetCategoryIndex (c, category, false);
    TPresetStruct preset;
    return db.GetPresetInfo (c, k, db.GetPresetIndex (c, k, name), preset) ? preset.id : juce::String();
}

/** The entry's mode bits, or -1 when it cannot be looked at. */
int ModeOf (const juce::File& entry)
{
    struct stat info;
    // The mask removes the file type and keeps the permission bits with set-user-id, set-group-id
    // and sticky, so the result can be handed back to chmod as it is.
    return ::stat (entry.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 07777) : -1;
}
} // namespace

TEST_F (Favorites, WhatCannotBeReadForOneStartKeepsEveryFavouriteForTheNext)
{
    const auto factory = FactoryFolder();
    for (auto name : { "Key 1", "Key 2" })
        WritePreset (factory.getChildFile ("Fact/Keys").getChildFile (name + EXT), name);
    const juce::StringArray all { "Key 1", "Key 2", "Pad 1", "pad 2", "Pad 10" };

    Open();
    for (auto name : { "Pad 10", "pad 2", "Pad 1" })
        db->SetFavorite (IdIn (*db, "Bank", "Pads", name), true);
    for (auto name : { "Key 1", "Key 2" })
        db->SetFavorite (IdIn (*db, "Fact", "Keys", name), true);
    ASSERT_EQ (Names (db->GetFavorites()), all);
    Close();

    // Each place in turn, for one start as a user who may not read or search it: a folder at every level of both
    // trees without any permission, or readable but not searchable, and the favourites file itself.
    struct Case
    {
        juce::File place;
        int mode;
        bool ownedByRoot;
    };
    std::vector<Case> cases;
    // Six folders with two modes each make 12 cases. On a folder, mode 0 hides everything, while
    // 0644 lets its names be listed but gives no access to the entries, since the search bit is
    // missing.
    for (const auto& folder : { UserFolder(), UserFolder().getChildFile ("Bank"), UserFolder().getChildFile ("Bank/Pads"),
                                factory, factory.getChildFile ("Fact"), factory.getChildFile ("Fact/Keys") })
        for (const int mode : { 0, 0644 })
            cases.push_back ({ folder, mode, false });
    cases.push_back ({ File(), 0, false });
    // Only root can give a file to root, so this case exists only when the tests run as root.
    if (OtherUser::RunsAsRoot())
        cases.push_back ({ File(), 0600, true }); // as after one start under sudo

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.place.getRelativePathFrom (home) + " mode " + juce::String::formatted ("%o", c.mode)
                      + (c.ownedByRoot ? " owned by root" : ""));
        const auto fileBefore = File().loadFileAsString();
        const int modeBefore = ModeOf (c.place);
        // The home is handed over before ownership and mode are changed for the case; done
        // afterwards, it could undo the root ownership set below.
        ASSERT_TRUE (OtherUser::GiveHome (home));
        if (c.ownedByRoot)
        {
            ASSERT_EQ (::chown (c.place.getFullPathName().toRawUTF8(), 0, 0), 0);
        }
        ASSERT_EQ (::chmod (c.place.getFullPathName().toRawUTF8(), (mode_t) c.mode), 0);
        {
            // Root is not held back by permission bits, so the start under test has to act as
            // another user. Opening and closing both happen in this block, which puts a save on
            // quitting under the same restriction.
            OtherUser user;
            ASSERT_TRUE (user.IsActing());
            log.Clear();
            Open();
            if (c.place == File())
            {
                // A change meanwhile is not saved over the file, and the file's state is said once.
                db->SetFavorite (IdIn (*db, "Bank", "Pads", "Pad 1"), true);
                // The favourites in the file could not be read, so this start knows only the one
                // it marked itself.
                EXPECT_EQ (Names (db->GetFavorites()), juce::StringArray ("Pad 1"));
                EXPECT_EQ (log.Count ("PresetDB: cannot read \"" + File().getFullPathName() + "\" (Permission denied); "
                                      "it is kept as it is, and favourites and recents are not saved over it"), 1)
                    << log.Lines().joinIntoString ("\n");
            }
            Close();
        }
        if (c.ownedByRoot)
        {
            ASSERT_TRUE (OtherUser::GiveHome (home));
        }
        // The old mode has to be back before the comparison and the next start, both of which read
        // the place.
        ASSERT_EQ (::chmod (c.place.getFullPathName().toRawUTF8(), (mode_t) modeBefore), 0);
        if (c.place == File())
        {
            EXPECT_EQ (File().loadFileAsString(), fileBefore) << "never written over while it could not be read";
        }

        Open();
        // The cases share one favourites file, so an entry lost in one round would be missing in
        // this check and in those of later rounds.
        EXPECT_EQ (Names (db->GetFavorites()), all);
        Close();
    }
}

TEST_F (Favorites, ADamagedFileIsMovedAsideBeforeTheNextSave)
{
    Open();
    const auto pad1 = IdOf (*db, "Pad 1");
    const juce::String damaged ("<Stuff><Favorites><f0 id=\"" + pad1 + "\"/>");
    const auto kept = File().getSiblingFile ("Favorites-And-Recents.xml.damaged");
    // An older copy is already there, so the test covers replacing it and not just creating one.
    ASSERT_TRUE (kept.replaceWithText ("an older damaged file"));
    ASSERT_TRUE (File().replaceWithText (damaged));
    db->LoadRecentsAndFavorites();
    EXPECT_EQ (db->GetFavorites().size(), 0);
    EXPECT_EQ (File().loadFileAsString(), damaged) << "reading it changes nothing";

    log.Clear();
    // The save caused by this change is what moves the refused file aside; loading it left it
    // where it was.
    db->SetFavorite (pad1, true);
    EXPECT_EQ (kept.loadFileAsString(), damaged) << "the damaged file replaces the older copy, unchanged";
    EXPECT_EQ (log.Count ("FileLayer: damaged file kept as " + kept.getFullPathName()), 1);
    db->LoadRecentsAndFavorites();
    EXPECT_EQ (Names (db->GetFavorites()), juce::StringArray ("Pad 1")) << "the new file holds the change";
}

//==============================================================================
namespace
{
// The parent test passes its instructions to the second process in these environment variables:
// the home to open, and comma-separated preset names to mark, unmark and use.
const char* const OTHER_HOME = "PLINKETT_FAVORITES_OTHER_HOME";
const char* const OTHER_ADDS = "PLINKETT_FAVORITES_OTHER_ADDS";
const char* const OTHER_REMOVES = "PLINKETT_FAVORITES_OTHER_REMOVES";
const char* const OTHER_USES = "PLINKETT_FAVORITES_OTHER_USES";
} // namespace

/** The other process of a test: a start of the product on the parent test's home that marks and unmarks favourites
    and uses a preset, then quits. */
class FavoritesOtherProcess : public Favorites
{
protected:
    void SetUp() override
    {
        Favorites::SetUp();
        // The settings are made again on the parent's home, as a start there makes them.
        KXPrefs::ReleaseInstance();
        // Remembered so that TearDown can clean up the home made for this fixture, because `home`
        // is about to point to the parent's.
        ownHome = home;
        home = juce::File (juce::SystemStats::getEnvironmentVariable (OTHER_HOME, {}));
        // HOME has to change before KXPrefs::get() makes the settings again, and the two values
        // set on them replace those lost with the released instance.
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        auto* prefs = KXPrefs::get();
        prefs->mPresetExtension = "qz731preset";
        prefs->mProductFolderName = "Plinkett 72Q";
    }

    void TearDown() override
    {
        // The parent's home is the parent's to remove.
        home = ownHome;
        Favorites::TearDown();
    }

    juce::File ownHome;
};

// GoogleTest passes over tests with the DISABLED_ prefix in a normal run. This one runs when the
// parent test asks for it by filter and by flag.
TEST_F (FavoritesOtherProcess, DISABLED_Run)
{
    Open();
    const auto names = [] (const char* variable) {
        // A variable that is not set gives an empty list, so its loop does nothing.
        return juce::StringArray::fromTokens (juce::SystemStats::getEnvironmentVariable (variable, {}), ",", {});
    };
    for (const auto& name : names (OTHER_ADDS))
        db->SetFavorite (IdOf (*db, name), true);
    for (const auto& name : names (OTHER_REMOVES))
        db->SetFavorite (IdOf (*db, name), false);
    for (const auto& name : names (OTHER_USES))
        db->AddRecentPreset (IdOf (*db, name), false);
    Close();
}

TEST_F (Favorites, TwoProcessesOnOneHomeKeepEachOthersChanges)
{
    // This process marks Pad 1 and Pad 10; while it runs, another one unmarks Pad 1, marks pad 2 and uses Pad 10.
    Open();
    db->SetFavorite (IdOf (*db, "Pad 1"), true);
    db->SetFavorite (IdOf (*db, "Pad 10"), true);

    // The second process is this same test executable, and it inherits the variables set here,
    // which is why they are set before the start.
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    ::setenv (OTHER_HOME, home.getFullPathName().toRawUTF8(), 1);
    ::setenv (OTHER_ADDS, "pad 2", 1);
    ::setenv (OTHER_REMOVES, "Pad 1", 1);
    ::setenv (OTHER_USES, "Pad 10", 1);
    juce::ChildProcess other;
    // Stream flags of 0 mean the output is not captured, so the child cannot stall on a pipe that
    // nobody empties.
    ASSERT_TRUE (other.start (juce::StringArray { self, "--gtest_filter=FavoritesOtherProcess.DISABLED_Run",
                                                  "--gtest_also_run_disabled_tests" },
                              0));
    ASSERT_TRUE (other.waitForProcessToFinish (EVENT_DEADLINE_MS));
    EXPECT_EQ (other.getExitCode(), 0u);

    // This process's next change, and its quit, write what it holds merged into what the other left.
    db->AddRecentPreset (IdOf (*db, "pad 2"), false);
    // This process held Pad 1 and Pad 10, and the other left pad 2 and Pad 10. Writing only its
    // own list would bring Pad 1 back and lose pad 2; the merge respects both the addition and the
    // removal.
    EXPECT_EQ (Names (db->GetFavorites()), juce::StringArray ("pad 2", "Pad 10")) << "the other's changes show here";
    Close();

    Open();
    EXPECT_EQ (Names (db->GetFavorites()), juce::StringArray ("pad 2", "Pad 10"));
    juce::StringArray recent;
    for (const auto& item : db->GetRecents())
        recent.add (item.name);
    // pad 2 was used here after the other process had used Pad 10, so it comes first and the
    // other's entry follows.
    EXPECT_EQ (recent, juce::StringArray ("pad 2", "Pad 10"));
    Close();
}

// A favourite that cannot be saved (the file cannot be read, the disk is full) is said to the musician once, as a
// notice the editor shows; it stays in memory and goes into the file at the next save that can be made.
TEST_F (Favorites, AFavouriteThatCannotBeSavedIsSaidOnceAndSavedLater)
{
    Open();
    db->SetFavorite (IdOf (*db, "Pad 1"), true);
    juce::String title, text;
    // Notices are taken from FileLayer itself and not from this database, so any that are waiting
    // are removed first and cannot be mistaken for the one expected below.
    while (FileLayer::TakeNotice (title, text))
        ;

    {
        FullDisk disk (UserFolder());
        // Skipping ends the whole test, including the part about the unreadable file further down.
        if (! disk.IsFull())
            GTEST_SKIP() << "needs root to mount a small file system";
        db->SetFavorite (IdOf (*db, "pad 2"), true);
        db->SetFavorite (IdOf (*db, "Pad 10"), true);
        // Two changes failed to be saved, yet a single notice is waiting; the second call must
        // find none.
        ASSERT_TRUE (FileLayer::TakeNotice (title, text));
        EXPECT_TRUE (text.contains (File().getFullPathName()) && text.contains ("the disk is full")) << text;
        EXPECT_FALSE (FileLayer::TakeNotice (title, text)) << "said once: " << text;
        disk.MakeRoom();
        // Only a recent is added, but the save it causes writes both lists, and so brings pad 2
        // and Pad 10 into the file.
        db->AddRecentPreset (IdOf (*db, "Pad 1"), false);
    }
    Close();
    Open();
    EXPECT_EQ (Names (db->GetFavorites()), juce::StringArray ("Pad 1", "pad 2", "Pad 10"));
    Close();

    if (! OtherUser::RunsAsRoot())
        return;
    const auto before = File().loadFileAsString();
    ASSERT_TRUE (OtherUser::GiveHome (home));
    // The second reason for a failed save: the file now belongs to a home given to another user
    // and grants no access, which holds back that user though not root.
    ASSERT_EQ (::chmod (File().getFullPathName().toRawUTF8(), 0), 0);
    {
        OtherUser user;
        ASSERT_TRUE (user.IsActing());
        Open();
        // The file cannot be read, so these are new to this start.
        db->SetFavorite (IdOf (*db, "Pad 1"), true);
        db->SetFavorite (IdOf (*db, "pad 2"), true);
        ASSERT_TRUE (FileLayer::TakeNotice (title, text));
        EXPECT_TRUE (text.contains (File().getFullPathName()) && text.contains ("cannot be read")) << text;
        EXPECT_FALSE (FileLayer::TakeNotice (title, text)) << "said once: " << text;
        Close();
    }
    // The mode is opened up again before the text is compared with the copy taken earlier.
    ASSERT_EQ (::chmod (File().getFullPathName().toRawUTF8(), 0644), 0);
    EXPECT_EQ (File().loadFileAsString(), before) << "never written over while it could not be read";
}
