/*
 * Builds zip packs in memory, imports them into a loaded database and compares the files on disk,
 * the preset tree and the log with what is expected. Further tests cover restoring a collection
 * from its factory files, hiding factory presets and deleting categories. Files that the first
 * scan has to list are written before the database is opened. An import starts a scan of its own,
 * so newly imported entries are looked up only after waiting for it.
 */
#include "PresetFixture.h"

#include "support/ZipWriter.h"

#include <map>
#include <set>

/** Preset packs unpacked into real folders, and the factory restore, on a loaded database. */
class PresetImport : public PresetFolders
{
protected:
    /** The bytes of a preset file named `presetName`, as the preset writer makes them. */
    static juce::MemoryBlock PresetBytes (const juce::String& presetName)
    {
        // The temporary file has a random name, so the preset's name can come only from the
        // argument. The file is deleted once its bytes are read.
        const auto file = juce::File::createTempFile (".qz731preset");
        WritePreset (file, presetName);
        juce::MemoryBlock bytes;
        file.loadFileAsData (bytes);
        file.deleteFile();
        return bytes;
    }

    /** Every file below `root`, as paths relative to it. */
    static std::set<juce::String> FilesBelow (const juce::File& root)
    {
        std::set<juce::String> files;
        // Searches all subfolders but leaves out hidden files. A folder that does not exist gives
        // an empty set, so a test can compare without checking for it first.
        for (const auto& file : root.findChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, true))
            files.insert (file.getRelativePathFrom (root));
        return files;
    }

    /** Every file of the home, hidden ones included, so anything written anywhere shows. */
    std::set<juce::String> EverythingInHome() const
    {
        std::set<juce::String> files;
        for (const auto& file : home.findChildFiles (juce::File::findFiles, true))
            files.insert (file.getFullPathName());
        return files;
    }

    bool Import (const ZipWriter& pack, const juce::String& name, bool factory)
    {
        const auto bytes = pack.Bytes();
        // The stream keeps its own copy of the bytes and the zip file deletes the stream, so
        // nothing has to be released here.
        juce::ZipFile zip (new juce::MemoryInputStream (bytes, true), true);
        return db->ImportCollection (zip, name, factory);
    }

    // The log also holds lines from earlier calls, so a test that ties a line to one import clears
    // the log first.
    bool Logged (const juce::String& fragment) const { return log.Lines().joinIntoString ("\n").contains (fragment); }

    TPresetStruct Record (const juce::String& collection, const juce::String& category, const juce::String& name)
    {
        // Each index is looked up within the one before it: collection, then category, then
        // preset. A failed lookup fails the test, but the default record is still returned and the
        // caller goes on.
        const int c = db->GetCollectionIndex (collection);
        const int k = db->GetCategoryIndex (c, category, false);
        TPresetStruct record;
        EXPECT_TRUE (db->GetPresetInfo (c, k, db->GetPresetIndex (c, k, name), record)) << name;
        return record;
    }

    juce::File FactoryFile (const juce::String& relative) const
    {
        return FactoryFolder().getChildFile (relative);
    }
};

// Imports a user pack and a factory pack with the same check: entries with a destination in the
// table must appear there, and the others must appear nowhere in the home. "a/../../x.qz731preset"
// starts inside the collection but resolves to the folder above it, just as "../x.qz731preset"
// does.
TEST_F (PresetImport, CraftedEntriesWriteNothingOutsideTheCollection)
{
    Open();
    const auto outsideMarker = home.getChildFile ("x.qz731preset");
    const auto good = PresetBytes ("Good");

    struct Entry
    {
        const char* name;
        bool link;
        const char* writtenAs; // relative to the destination; null when skipped
    };
    // Both layouts' reader sees the same names; the factory pack also takes a backslash for a separator.
    const Entry userEntries[] = {
        { "Leads/Good.qz731preset", false, "Leads/Good.qz731preset" },
        { "../x.qz731preset", false, nullptr },
        { "a/../../x.qz731preset", false, nullptr },
        { "/tmp/abs.qz731preset", false, nullptr },
        { "Leads/link.qz731preset", true, nullptr },
        { "Leads/./dot.qz731preset", false, nullptr },
    };
    // Here the text file is expected on disk, while a user pack leaves its text file out, as the
    // layout test below shows.
    const Entry factoryEntries[] = {
        { "Pads/Good.qz731preset", false, "Pads/Good.qz731preset" },
        { "../x.qz731preset", false, nullptr },
        { "a/../../x.qz731preset", false, nullptr },
        { "..\\x.qz731preset", false, nullptr },
        { "/tmp/abs.qz731preset", false, nullptr },
        { "C:/x.qz731preset", false, nullptr },
        { "Pads/link.qz731preset", true, nullptr },
        { "Pads/readme.txt", false, "Pads/readme.txt" },
    };

    const auto run = [&] (const Entry* entries, size_t count, bool factory, const juce::File& destination) {
        ZipWriter pack;
        std::set<juce::String> expected;
        for (size_t i = 0; i < count; ++i)
        {
            // A link entry carries its target path as its content, where the other entries carry
            // preset bytes.
            if (entries[i].link)
                pack.Add (entries[i].name, "/etc/passwd", true);
            else
                pack.Add (entries[i].name, good);
            if (entries[i].writtenAs != nullptr)
                expected.insert (entries[i].writtenAs);
        }
        // Taken before the import, so that a stray file anywhere in the home shows up as a new
        // path, not only one at the marker's place.
        const auto before = EverythingInHome();
        // Skipped entries do not count as a failure: the import still reports success.
        EXPECT_TRUE (Import (pack, "Crafted", factory));
        EXPECT_EQ (FilesBelow (destination), expected);

        // Whatever else appeared lies inside the destination, or is a cache the database writes (seen, by chance,
        // as the temporary sibling it is written to before the rename).
        for (const auto& path : EverythingInHome())
        {
            if (before.count (path) == 0)
            {
                // A temporary sibling ".<name>.<random>.part" stands for <name>.
                const juce::File file (path);
                const auto name = file.getFileName();
                // For example ".user.presetdb.4f2a.part" loses its first dot, then ".part", then
                // ".4f2a", which leaves "user.presetdb" and passes the check on the ending. Other
                // paths are kept whole.
                const auto written = name.startsWithChar ('.') && name.endsWith (".part")
                                         ? name.substring (1).upToLastOccurrenceOf (".", false, false)
                                               .upToLastOccurrenceOf (".", false, false)
                                         : path;
                EXPECT_TRUE (juce::File (path).isAChildOf (destination) || written.endsWith (".presetdb")
                             || written.endsWith (".xml"))
                    << path;
            }
        }
        EXPECT_FALSE (outsideMarker.exists());
        EXPECT_FALSE (juce::File ("/tmp/abs.qz731preset").exists());
        // Lets the scan this import started end before the next pack takes its own picture of the
        // home.
        WaitForScan();
    };

    {
        SCOPED_TRACE ("user pack");
        run (userEntries, std::size (userEntries), false, UserFolder().getChildFile ("Crafted"));
    }
    {
        SCOPED_TRACE ("factory pack");
        run (factoryEntries, std::size (factoryEntries), true, FactoryFolder().getChildFile ("Crafted"));
    }
}

// Checks which folder layout is chosen for a user pack and where its presets end up. The layout is
// read from the log, the result from the files below the collection folder.
TEST_F (PresetImport, UserPacksLandInTheirLayout)
{
    Open();
    const auto saw = PresetBytes ("Saw");
    struct Case
    {
        const char* what;
        std::vector<const char*> entries;
        std::set<juce::String> written;
        const char* layoutLog;
    };
    // In the collection layout only the last folder of a path is kept: "My
    // Pack/x/Bass/Deep.qz731preset" ends as "Bass/Deep.qz731preset", with both "My Pack" and "x"
    // gone.
    const Case cases[] = {
        { "category layout: the text file beside the preset is not used",
          { "Leads/Saw.qz731preset", "Leads/notes.txt" }, { "Leads/Saw.qz731preset" }, "collection = false" },
        { "collection layout: the top folder is dropped", { "My Pack/Leads/Saw.qz731preset" },
          { "Leads/Saw.qz731preset" }, "collection = true" },
        { "collection layout: a deeper path keeps its last folder",
          { "My Pack/Leads/Saw.qz731preset", "My Pack/x/Bass/Deep.qz731preset" },
          { "Leads/Saw.qz731preset", "Bass/Deep.qz731preset" }, "collection = true" },
        { "a preset at the top level: category layout, written into the collection folder",
          { "Saw.qz731preset", "Leads/Other.qz731preset" }, { "Saw.qz731preset", "Leads/Other.qz731preset" },
          "collection = false" },
        { "an extension in other letter case is skipped", { "Leads/Saw.QZ731PRESET", "Leads/Keep.qz731preset" },
          { "Leads/Keep.qz731preset" }, "collection = false" },
    };

    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Counting up gives each case a destination of its own, so no files carry over from the
        // case before. The third case becomes "Pack 3", which the lookup at the end relies on.
        const auto name = "Pack " + juce::String (++n);
        ZipWriter pack;
        // Every preset in these packs has the same bytes, with the preset name "Saw", whatever its
        // file is called.
        for (const auto* entry : c.entries)
            pack.Add (entry, juce::String (entry).endsWith (".txt") ? juce::MemoryBlock ("text", 4) : saw);
        log.Clear();
        EXPECT_TRUE (Import (pack, name, false));
        const auto destination = UserFolder().getChildFile (name);
        EXPECT_EQ (FilesBelow (destination), c.written);
        EXPECT_TRUE (Logged ("PresetDB::ImportCollection zip contains " + juce::String (c.layoutLog)));
        EXPECT_TRUE (Logged ("PresetDB::ImportCollection - Extracted to folder : " + destination.getFullPathName()));
    }

    // The scan the import started lists the first pack under its name with the preset's own name.
    ASSERT_TRUE (WaitForScan());
    EXPECT_EQ (EntryNames ("Pack 1", "Leads"), juce::StringArray ("Saw"));
    EXPECT_EQ (Entry ("Pack 1", "Leads", "Saw")["displayName"].toString(), "Saw");
    // The entry is named after its file: the bytes hold the preset name "Saw", yet the node is
    // called "Deep".
    EXPECT_EQ (EntryNames ("Pack 3", "Bass"), juce::StringArray ("Deep"));
}

// Starts with one factory preset that has an edited user copy, one that gets hidden, and one
// preset of the user's own. A broken pack must leave all of it alone; a good pack must replace the
// factory files and keep the user's.
TEST_F (PresetImport, FactoryPackReplacesTheFactoryFolderWholeOrNotAtAll)
{
    WritePreset (FactoryFile ("Shared/Pads/Choir.qz731preset"), "Choir");
    WritePreset (FactoryFile ("Shared/Pads/Hidden.qz731preset"), "Hidden");
    const auto edited = WritePreset (UserFolder().getChildFile ("Shared/Pads/Choir.qz731preset"), "My Choir");
    const auto mine = WritePreset (UserFolder().getChildFile ("Shared/Leads/Mine.qz731preset"), "Mine");
    Open();
    {
        TPresetStruct hidden;
        ASSERT_TRUE (db->GetPresetByID (Entry ("Shared", "Pads", "Hidden")["id"].toString(), hidden));
        // The preset has no user copy, so deleting it only marks its entry as hidden. That gives
        // the import a hidden factory entry to remove later.
        ASSERT_TRUE (db->DeletePreset (hidden, false));
        ASSERT_TRUE ((bool) Entry ("Shared", "Pads", "Hidden")["bFakeDeleted"]);
    }

    // A pack with an entry that cannot be written (a file where its folder must go) changes nothing.
    ZipWriter broken;
    // The good preset comes first in the pack, so this also shows that an entry read before the
    // failing one does not reach the factory folder.
    broken.Add ("Pads/New.qz731preset", PresetBytes ("New")).Add ("Keys", "a file").Add ("Keys/Epiano.qz731preset",
                                                                                        PresetBytes ("Epiano"));
    const auto filesBefore = FilesBelow (FactoryFolder());
    EXPECT_FALSE (Import (broken, "Shared", true));
    EXPECT_EQ (FilesBelow (FactoryFolder()), filesBefore);
    EXPECT_TRUE (Entry ("Shared", "Pads", "Hidden").isValid()) << "the tree is left as it was";
    // Looks in the folder that holds the factory folder. The search does not ignore hidden
    // folders, so a name starting with a dot would be listed.
    for (const auto& child : FactoryFolder().getParentDirectory().findChildFiles (juce::File::findDirectories, false))
        EXPECT_FALSE (child.getFileName().startsWithChar ('.')) << "staging folder left behind: " << child.getFileName();

    ZipWriter pack;
    pack.Add ("Pads/New.qz731preset", PresetBytes ("New"));
    EXPECT_TRUE (Import (pack, "Shared", true));
    EXPECT_EQ (FilesBelow (FactoryFolder().getChildFile ("Shared")), std::set<juce::String> { "Pads/New.qz731preset" });
    // These entries are checked straight after the import, without waiting for its scan. The new
    // preset is looked up only after the wait.
    EXPECT_FALSE (Entry ("Shared", "Pads", "Hidden").isValid()) << "factory entries leave, hidden ones too";
    EXPECT_TRUE (Entry ("Shared", "Pads", "Choir").isValid()) << "the user's edited copy stays";
    EXPECT_TRUE (Entry ("Shared", "Leads", "Mine").isValid()) << "the user's own preset stays";
    EXPECT_TRUE (edited.existsAsFile());
    EXPECT_TRUE (mine.existsAsFile());
    ASSERT_TRUE (WaitForScan());
    EXPECT_TRUE (Entry ("Shared", "Pads", "New").isValid());

    log.Clear();
    // An empty pack still replaces the folder: the preset from the pack before goes, and the
    // collection folder stays behind empty.
    EXPECT_TRUE (Import (ZipWriter(), "Shared", true));
    EXPECT_TRUE (FilesBelow (FactoryFolder().getChildFile ("Shared")).empty());
    EXPECT_TRUE (FactoryFolder().getChildFile ("Shared").isDirectory());
    EXPECT_TRUE (Logged ("PresetDB::ImportCollection [factory] - Collection is empty, not extracting to "));
    WaitForScan();
}

// Sets up a factory preset with an edited copy, one that is hidden, a preset of the user's own and
// a preset in another collection. The restore must undo the first two and leave the files of the
// others alone.
TEST_F (PresetImport, RestoringACollectionBringsBackEditedAndHiddenFactoryPresets)
{
    const auto choir = WritePreset (FactoryFile ("Shared/Pads/Choir.qz731preset"), "Choir");
    const auto strings = WritePreset (FactoryFile ("Shared/Pads/Strings.qz731preset"), "Strings");
    const auto edited = WritePreset (UserFolder().getChildFile ("Shared/Pads/Choir.qz731preset"), "My Choir");
    const auto mine = WritePreset (UserFolder().getChildFile ("Shared/Leads/Mine.qz731preset"), "Mine");
    // The same id in another collection: the restore acts on this collection's own entry.
    const auto other = WritePreset (UserFolder().getChildFile ("Other/Pads/Choir.qz731preset"), "Other Choir");
    Open();
    {
        TPresetStruct hidden;
        ASSERT_TRUE (db->GetPresetByID (Entry ("Shared", "Pads", "Strings")["id"].toString(), hidden));
        ASSERT_TRUE (db->DeletePreset (hidden, false));
    }
    const auto choirId = Entry ("Shared", "Pads", "Choir")["id"].toString();
    // A ValueTree is a handle to a shared node, so setting the property on the returned handle
    // changes the entry itself. Both Choir entries now have the same id, and a restore that went
    // by id alone could pick the wrong one.
    Entry ("Other", "Pads", "Choir").setProperty ("id", choirId, nullptr);
    // The entry points at the user's copy before the restore, so the same check on the factory
    // path afterwards proves a change.
    EXPECT_EQ (Entry ("Shared", "Pads", "Choir")["location"].toString(), edited.getFullPathName());

    db->RestoreCollectionFromFactory ("Shared", true);

    EXPECT_FALSE (edited.exists()) << "the edited copy is deleted";
    EXPECT_TRUE (choir.existsAsFile());
    EXPECT_TRUE (strings.existsAsFile());
    EXPECT_TRUE (other.existsAsFile()) << "another collection's file with the same id stays";
    EXPECT_TRUE (mine.existsAsFile()) << "a plain user preset's file stays";
    // Checked before waiting for the scan, so the entry must already point at the factory file
    // when the restore returns.
    EXPECT_EQ (Entry ("Shared", "Pads", "Choir")["location"].toString(), choir.getFullPathName());
    EXPECT_FALSE (Entry ("Shared", "Pads", "Strings").hasProperty ("bFakeDeleted"));
    ASSERT_TRUE (WaitForScan());

    // Read again after the scan, which must keep the restored state. The name tells the files
    // apart: the factory file says "Choir", the edited copy said "My Choir".
    const auto restored = Record ("Shared", "Pads", "Choir");
    EXPECT_EQ (restored.location, choir.getFullPathName());
    EXPECT_EQ (restored.name, "Choir");
    EXPECT_FALSE (restored.bIsEditedFactoryPreset);
    EXPECT_FALSE (restored.bIsDeletedFactoryPreset);
    EXPECT_TRUE (Entry ("Shared", "Leads", "Mine").isValid());

    // An unknown name changes nothing but still runs the scanner.
    db->RestoreCollectionFromFactory ("No Such Collection", true);
    EXPECT_TRUE (WaitForScan());
}

// Deletes one category that holds a factory preset and one that holds only a user preset. The
// first survives with a hidden entry, the second disappears.
TEST_F (PresetImport, DeletingACategoryKeepsFactoryPresetsAsHiddenEntries)
{
    const auto choir = WritePreset (FactoryFile ("Shared/Pads/Choir.qz731preset"), "Choir");
    const auto edited = WritePreset (UserFolder().getChildFile ("Shared/Pads/Choir.qz731preset"), "My Choir");
    const auto pad = WritePreset (UserFolder().getChildFile ("Shared/Pads/Plain.qz731preset"), "Plain");
    const auto lead = WritePreset (UserFolder().getChildFile ("Shared/Leads/Saw.qz731preset"), "Saw");
    Open();
    // The index is used for all the deletes below, which remove categories while the collection
    // itself stays.
    const int shared = db->GetCollectionIndex ("Shared");

    EXPECT_TRUE (db->DeleteCategory (shared, "Pads"));
    EXPECT_FALSE (edited.exists());
    EXPECT_FALSE (pad.exists());
    EXPECT_TRUE (choir.existsAsFile());
    // Of the two entries in the category only Choir is left. Its edited copy is deleted, so it now
    // points at the factory file and is marked hidden.
    EXPECT_EQ (EntryNames ("Shared", "Pads"), juce::StringArray ("Choir"));
    EXPECT_TRUE ((bool) Entry ("Shared", "Pads", "Choir")["bFakeDeleted"]);
    EXPECT_EQ (Entry ("Shared", "Pads", "Choir")["location"].toString(), choir.getFullPathName());

    EXPECT_TRUE (db->DeleteCategory (shared, "Leads"));
    EXPECT_FALSE (lead.exists());
    EXPECT_LT (db->GetCategoryIndex (shared, "Leads", false), 0) << "a category left empty goes";
    // The category went with the call before, so a second delete finds nothing and reports false.
    EXPECT_FALSE (db->DeleteCategory (shared, "Leads"));
}

TEST_F (PresetImport, ImportStopsARunningScanAndScansAfterwards)
{
    // Enough presets that the scan asked for below is still running when the import begins: each has changed
    // since the start's scan, so the rescan reads every file again (a scan that finds nothing changed is quick).
    juce::Array<juce::File> files;
    for (int i = 0; i < 300; ++i)
        files.add (WritePreset (FactoryFile ("Big/Cat/Preset " + juce::String (i) + ".qz731preset"),
                                "Preset " + juce::String (i)));
    Open();
    ZipWriter pack;
    pack.Add ("Leads/Saw.qz731preset", PresetBytes ("Saw"));

    // On a loaded machine the scan can end before the import reaches it: the files change again and the scan and
    // import are repeated (into a collection of another name) until an import finds the scan running.
    juce::String collection;
    bool stopped = false;
    for (int attempt = 1; attempt <= 5 && ! stopped; ++attempt)
    {
        // Waits for the first scan or the one from the attempt before, so that no scan is reading
        // the files while their times change.
        ASSERT_TRUE (WaitForScan());
        // The attempt number moves the time further on, one minute ahead in the first attempt and
        // two in the second, so every attempt differs from the times the last scan saw.
        const auto later = juce::Time::getCurrentTime() + juce::RelativeTime::minutes (attempt);
        for (const auto& file : files)
            file.setLastModificationTime (later);
        // Cleared so that the line about a stopped scan can come only from the import of this
        // attempt.
        log.Clear();

        collection = "During " + juce::String (attempt);
        // Nothing is waited for between the request and the import, which gives the import the
        // best chance of meeting a running scan.
        db->RequestScan();
        EXPECT_TRUE (Import (pack, collection, false));
        stopped = Logged ("PresetDB::ImportCollection thread was running - stopping stopped result:true");
        if (stopped)
        {
            EXPECT_TRUE (db->IsScanning()) << "the scanner runs again";
        }
    }
    // Fails when none of the five attempts found the scan running, because the case under test
    // never happened.
    EXPECT_TRUE (stopped);
    ASSERT_TRUE (WaitForScan());
    EXPECT_TRUE (Entry (collection, "Leads", "Saw").isValid());
    // The scan that was stopped may have read only some of the files; the one after the import
    // must still end with all 300 listed.
    EXPECT_EQ (EntryNames ("Big", "Cat").size(), 300);
}

// Uses a collection name with a line break and an escape character. Written as they are, the break
// would start a log line of its own and the escape could change a terminal's colours.
TEST_F (PresetImport, ACollectionNameIsLoggedEscaped)
{
    Open();
    ZipWriter pack;
    // The name is given as raw bytes with its length: "Leads/Saw.qz731preset" has 21 of them.
    pack.AddRaw (juce::MemoryBlock ("Leads/Saw.qz731preset", 21), PresetBytes ("Saw"));
    log.Clear();
    Import (pack, "Pack\n12:00:00.000 forged \x1b[31m", false);

    EXPECT_TRUE (Logged ("PresetDB::ImportCollection - enter ( Pack\\x0a12:00:00.000 forged \\x1b[31m ) "));
    // Goes through every line, since the name can be logged in more places than the one checked
    // above.
    for (const auto& line : log.Lines())
        EXPECT_FALSE (line.containsAnyOf ("\n\x1b")) << line;
}

// Mixes one good preset with an entry of a false size and two with broken names. A user pack keeps
// the good preset although the import reports failure; a factory pack keeps nothing.
TEST_F (PresetImport, PacksWithBrokenNamesOrLyingSizesWriteOnlyTheirGoodEntries)
{
    Open();
    const auto saw = PresetBytes ("Saw");
    // The kept pack: its last entry's name ends inside a three-byte character, after the preset extension.
    const char cut[] = "Leads/Cut.qz731preset\xe2\x82";
    // The byte 0x80 can only continue a UTF-8 character. No lead byte comes before it here, so the
    // name is not valid UTF-8.
    const char lone[] = "Leads/\x80.qz731preset";
    // 4 << 20 gives 4194304 zero bytes, far more than the 100 passed along with this entry below.
    juce::MemoryBlock big (4 << 20, true);
    ZipWriter pack;
    // The raw names are arrays that end in a zero byte, so sizeof less 1 leaves that byte out of
    // the name.
    pack.AddRaw (juce::MemoryBlock ("Leads/Saw.qz731preset", 21), saw)
        .AddRaw (juce::MemoryBlock ("Leads/Big.qz731preset", 21), big, true, 100)
        .AddRaw (juce::MemoryBlock (lone, sizeof (lone) - 1), saw)
        .AddRaw (juce::MemoryBlock (cut, sizeof (cut) - 1), saw);
    log.Clear();
    EXPECT_FALSE (Import (pack, "Broken", false)) << "the entry whose header lies is a failed write";

    // The oversized entry must not leave a partly written file behind either.
    EXPECT_EQ (FilesBelow (UserFolder().getChildFile ("Broken")), std::set<juce::String> { "Leads/Saw.qz731preset" });
    // Entries are counted from 0: Saw is 0, Big is 1, and the two broken names are 2 and 3.
    EXPECT_TRUE (Logged ("PresetDB::ImportCollection - skipped unsafe entry entry 2 (name not UTF-8)"));
    EXPECT_TRUE (Logged ("PresetDB::ImportCollection - skipped unsafe entry entry 3 (name not UTF-8)"));
    EXPECT_TRUE (Logged ("PresetDB::ImportCollection - cannot write \"Leads/Big.qz731preset\""));

    // A factory pack with the same entries is refused whole.
    EXPECT_FALSE (Import (pack, "Factory Broken", true));
    // Not even the collection folder may be left, whereas the user pack above kept its good
    // preset.
    EXPECT_FALSE (FactoryFile ("Factory Broken").exists());
}
