/*
 * Runs the preset scanner and its cache files against folder trees laid out on disk, and compares
 * the entries, the log and the files left behind. A typical test writes presets, links or pipes,
 * scans with Open(), changes something and then calls Rescan(), or Close() and Open() to act out a
 * restart. Entry ids have to survive all of this, because favourites are kept by id. Modification
 * times are set by hand, since a changed time is what makes the scanner read a known file again.
 * Log lines are counted and not just searched for, so that a repeated or lost line fails as well.
 */
#include "PresetFixture.h"

#include "core/base/MessageConstants.h"
#include "presets/PresetPaths.h"

#include <cstring>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A plain char pointer, unlike a juce::String, so one operand has to be wrapped in juce::String
// wherever this is joined to a literal: two pointers cannot be added.
const char* const EXT = ".qz731preset";

juce::String Id (const juce::ValueTree& entry) { return entry.getProperty ("id").toString(); }

/** Makes `link` lead to `target` as written (relative to the link's folder), as `ln -s` does. */
bool MakeLink (const char* target, const juce::File& link)
{
    // The system call neither resolves nor checks `target`, so links to nothing, or to themselves,
    // can be made with it too.
    return ::symlink (target, link.getFullPathName().toRawUTF8()) == 0;
}
} // namespace

TEST_F (PresetFolders, ScanFollowsTouchedReplacedDeletedAndCorruptFiles)
{
    const auto bank = UserFolder().getChildFile ("Bank");
    for (auto name : { "Alpha", "Beta", "Gamma", "Delta" })
        WritePreset (bank.getChildFile ("Bass").getChildFile (name + juce::String (EXT)), juce::String (name) + " Bass");
    // The two extra arguments end up as presetType and optionalKeywords, as the checks of the Saw
    // entry show.
    WritePreset (bank.getChildFile ("Lead/Saw" + juce::String (EXT)), "Saw Lead", 0, "bright");
    bank.getChildFile ("Empty").createDirectory();
    // Lies among the presets to show that only files with the preset extension count: the log has
    // to say 4 for this folder.
    bank.getChildFile ("Bass/notes.txt").replaceWithText ("not a preset");

    Open();

    EXPECT_GE (log.IndexOf ("Scanning presets from folder : " + UserFolder().getFullPathName() + "/"), 0) << log.Lines().joinIntoString ("\n");
    EXPECT_GE (log.IndexOf ("Scan folder Bass 4 preset(s) found"), 0);
    EXPECT_GE (log.IndexOf ("Scan folder Lead 1 preset(s) found"), 0);
    EXPECT_GE (log.IndexOf ("Scanning for FACTORY PRESETS"), 0);
    // IndexOf gives a line's position in the log, so this compares the order of the passes:
    // factory first, then user.
    EXPECT_GE (log.IndexOf ("Scanning for USER PRESETS"), log.IndexOf ("Scanning for FACTORY PRESETS"));
    EXPECT_TRUE (listeners[0]->messages.contains (PDB_UPDATE_EVERYTHING));

    const auto saw = Entry ("Bank", "Lead", "Saw");
    ASSERT_TRUE (saw.isValid());
    EXPECT_EQ (saw.getProperty ("displayName").toString(), "Saw Lead");
    EXPECT_EQ (saw.getProperty ("optionalKeywords").toString(), "bright");
    EXPECT_EQ ((int) saw.getProperty ("presetType"), 0);
    EXPECT_EQ ((int) saw.getProperty ("preset_File_Version"), 1);
    EXPECT_FALSE ((bool) saw.getProperty ("isfactorypreset"));
    const auto sawFile = bank.getChildFile ("Lead/Saw" + juce::String (EXT));
    EXPECT_EQ (saw.getProperty ("location").toString(), sawFile.getFullPathName());
    // The time is stored as ISO 8601 text and has to come back exact to the millisecond. The touch
    // of Alpha below moves the file by just 1 ms and would go unnoticed if the stored time were
    // rounded to seconds.
    EXPECT_EQ (juce::Time::fromISO8601 (saw.getProperty ("file_date").toString()).toMilliseconds(),
               PresetPaths::ModificationTimeMs (sawFile.getFullPathName()));
    // A category folder without presets leaves no node behind.
    EXPECT_FALSE (db->GetCollection (db->GetCollectionIndex ("Bank")).presetTree.getChildWithName ("Empty").isValid());
    EXPECT_TRUE (UserFolder().getChildFile ("Bank.presetdb").existsAsFile());
    EXPECT_TRUE (UserFolder().getChildFile ("User Presets.presetdb").existsAsFile());

    // The order in which a file system lists a folder is not fixed, so the order of the first scan
    // is recorded and the expected one is derived from it.
    juce::StringArray firstOrder = EntryNames ("Bank", "Bass");
    std::map<juce::String, juce::String> ids;
    for (auto& name : firstOrder)
        ids[name] = Id (Entry ("Bank", "Bass", name));

    const auto file = [&] (const char* name) { return bank.getChildFile ("Bass").getChildFile (name + juce::String (EXT)); };
    // Gives the time held in the database and not the file's present one, so the changes below are
    // exact distances from what the scanner compares with.
    const auto cachedMs = [&] (const char* name) {
        return juce::Time::fromISO8601 (Entry ("Bank", "Bass", name).getProperty ("file_date").toString()).toMilliseconds();
    };
    // Touched (same content, later time), replaced (new content, later time), rewritten without a time change
    // (must not be opened), corrupted (later time), deleted; and a new corrupt file.
    SetModifiedMs (file ("Alpha"), cachedMs ("Alpha") + 1);
    // Writing a file stamps it with the present time, so each rewrite is followed by
    // SetModifiedMs. Beta ends up 5000 ms after its cached time, Gamma exactly on it. Both cached
    // times are read before the file is touched.
    const auto betaMs = cachedMs ("Beta");
    WritePreset (file ("Beta"), "Beta Renamed", 3);
    SetModifiedMs (file ("Beta"), betaMs + 5000);
    const auto gammaMs = cachedMs ("Gamma");
    WritePreset (file ("Gamma"), "Gamma Sneaky");
    SetModifiedMs (file ("Gamma"), gammaMs);
    file ("Delta").replaceWithText ("garbage, not a value tree");
    SetModifiedMs (file ("Delta"), cachedMs ("Delta") + 1000);
    ASSERT_TRUE (sawFile.deleteFile());
    // A preset by name with no content at all and no earlier entry, in contrast to Delta, which
    // was listed before it was damaged.
    bank.getChildFile ("Bass/Broken" + juce::String (EXT)).replaceWithText ("");
    // From here on the log holds lines of the rescan only, which the counts below rely on.
    log.Clear();

    Rescan();

    // Re-read entries keep their ids and move to the end of their category, untouched ones keep their place.
    juce::StringArray expectedOrder;
    for (auto& name : firstOrder)
        if (name == "Gamma" || name == "Delta")
            expectedOrder.add (name);
    // For example, a first order of Delta, Alpha, Gamma, Beta has to become Delta, Gamma, Alpha,
    // Beta. Delta stays in front although its file has changed, because it could not be read and
    // its entry was left alone.
    for (auto& name : firstOrder)
        if (name == "Alpha" || name == "Beta")
            expectedOrder.add (name);
    EXPECT_EQ (EntryNames ("Bank", "Bass"), expectedOrder);
    for (auto& name : firstOrder)
        EXPECT_EQ (Id (Entry ("Bank", "Bass", name)), ids[name]) << name;
    EXPECT_EQ (Entry ("Bank", "Bass", "Beta").getProperty ("displayName").toString(), "Beta Renamed");
    EXPECT_EQ ((int) Entry ("Bank", "Bass", "Beta").getProperty ("presetType"), 3);
    EXPECT_EQ (cachedMs ("Beta"), betaMs + 5000);
    EXPECT_EQ (cachedMs ("Alpha"), PresetPaths::ModificationTimeMs (file ("Alpha").getFullPathName()));
    // The file now says "Gamma Sneaky". The old name shows that it was not opened, because its
    // time had not changed.
    EXPECT_EQ (Entry ("Bank", "Bass", "Gamma").getProperty ("displayName").toString(), "Gamma Bass");
    // The count goes by file names, before any file is read: Alpha, Beta, Gamma, Delta and the
    // unreadable Broken make five.
    EXPECT_EQ (log.Count ("Scan folder Bass 5 preset(s) found"), 1);

    // A corrupt file is skipped and logged but stays on disk; an entry it had keeps its id until it reads again.
    EXPECT_TRUE (file ("Delta").existsAsFile());
    EXPECT_TRUE (bank.getChildFile ("Bass/Broken" + juce::String (EXT)).existsAsFile());
    EXPECT_GE (log.IndexOf ("Corrupted preset. Skipping Filename =  " + file ("Delta").getFullPathName()), 0);
    EXPECT_FALSE (Entry ("Bank", "Bass", "Broken").isValid());
    EXPECT_EQ (Entry ("Bank", "Bass", "Delta").getProperty ("displayName").toString(), "Delta Bass");

    // The deleted file's entry and its now empty category are gone; the message follows the pass.
    EXPECT_FALSE (Entry ("Bank", "Lead", "Saw").isValid());
    EXPECT_FALSE (db->GetCollection (db->GetCollectionIndex ("Bank")).presetTree.getChildWithName ("Lead").isValid());
    EXPECT_TRUE (listeners[0]->messages.contains (PDB_UPDATE_EVERYTHING));

    // Once the file reads again, Delta comes back under its old id.
    WritePreset (file ("Delta"), "Delta Fixed");
    // The mended file needs a time other than the cached one, or the rescan would pass over it as
    // it did over Gamma.
    SetModifiedMs (file ("Delta"), cachedMs ("Delta") + 2000);
    Rescan();
    EXPECT_EQ (Entry ("Bank", "Bass", "Delta").getProperty ("displayName").toString(), "Delta Fixed");
    EXPECT_EQ (Id (Entry ("Bank", "Bass", "Delta")), ids["Delta"]);
}

TEST_F (PresetFolders, CachesKeepIdsAcrossRestartsAndSpareUnchangedFiles)
{
    const auto pads = UserFolder().getChildFile ("Keys/Pads");
    WritePreset (pads.getChildFile ("One" + juce::String (EXT)), "One");
    WritePreset (pads.getChildFile ("Two" + juce::String (EXT)), "Two");
    WritePreset (UserFolder().getChildFile ("Gone/Cat/X" + juce::String (EXT)), "X");
    Open();
    const auto oneId = Id (Entry ("Keys", "Pads", "One"));
    const auto twoId = Id (Entry ("Keys", "Pads", "Two"));
    // From here the ids exist only in the cache files, so a match after the next Open() shows that
    // they were written and read back.
    Close();

    // Content changed behind a kept time is not seen: the restart reads the cache, not the file.
    const auto two = pads.getChildFile ("Two" + juce::String (EXT));
    const auto twoMs = PresetPaths::ModificationTimeMs (two.getFullPathName());
    WritePreset (two, "Two Changed");
    SetModifiedMs (two, twoMs);
    // Damaged caches go at start-up; a renamed cache is read and written back under its new name.
    UserFolder().getChildFile ("Empty.presetdb").create();
    {
        // This one parses as a value tree, unlike Empty.presetdb, which has no bytes to parse.
        // Both have to go.
        juce::ValueTree unnamed ("Collection");
        unnamed.setProperty ("Collection_Name", "", nullptr);
        unnamed.appendChild (juce::ValueTree ("Collection_PresetTree"), nullptr);
        juce::FileOutputStream out (UserFolder().getChildFile ("Unnamed.presetdb"));
        unnamed.writeToStream (out);
    }
    // The content still says "Keys". The collection's name is taken from inside the cache and not
    // from the file name, so the ids survive the move, and the database goes on with
    // Moved.presetdb and makes no second file.
    ASSERT_TRUE (UserFolder().getChildFile ("Keys.presetdb").moveFileTo (UserFolder().getChildFile ("Moved.presetdb")));
    // Only the folder is deleted. Gone.presetdb is still there at the next start, so it has to be
    // the missing folder that makes the collection go.
    ASSERT_TRUE (UserFolder().getChildFile ("Gone").deleteRecursively());

    Open();

    EXPECT_EQ (Id (Entry ("Keys", "Pads", "One")), oneId);
    EXPECT_EQ (Id (Entry ("Keys", "Pads", "Two")), twoId);
    EXPECT_EQ (Entry ("Keys", "Pads", "Two").getProperty ("displayName").toString(), "Two");
    EXPECT_FALSE (UserFolder().getChildFile ("Empty.presetdb").exists());
    EXPECT_FALSE (UserFolder().getChildFile ("Unnamed.presetdb").exists());
    EXPECT_TRUE (UserFolder().getChildFile ("Moved.presetdb").existsAsFile());
    EXPECT_FALSE (UserFolder().getChildFile ("Keys.presetdb").exists());
    // A collection whose folder went is dropped with its cache.
    EXPECT_EQ (db->GetCollectionIndex ("Gone"), -1);
    EXPECT_FALSE (UserFolder().getChildFile ("Gone.presetdb").exists());
    // This collection stays although the test has put no preset into it; an empty collection is
    // dropped only when its folder has gone.
    EXPECT_GE (db->GetCollectionIndex (PD_USER_PRESET_FOLDER), 0);
    // No temporary file of the whole-file writes is left behind.
    for (const auto& file : UserFolder().findChildFiles (juce::File::findFiles, false, "*"))
        EXPECT_FALSE (file.getFileName().endsWith (".part")) << file.getFullPathName();
}

TEST_F (PresetFolders, FactoryPresetsAreKeptAndOverriddenByUserFiles)
{
    const auto factoryKeys = FactoryFolder().getChildFile ("Keys/Bright");
    WritePreset (factoryKeys.getChildFile ("Tine" + juce::String (EXT)), "Tine");
    WritePreset (factoryKeys.getChildFile ("Bell" + juce::String (EXT)), "Bell");
    const auto broken = factoryKeys.getChildFile ("Broken" + juce::String (EXT));
    broken.replaceWithText ("broken");
    // This folder name is left out of the collections in both trees, so neither the factory's M
    // nor the user's N may produce one.
    WritePreset (FactoryFolder().getChildFile (juce::String (PD_MODULE_PRESET_FOLDER_NAME) + "/Cat/M" + EXT), "M");
    WritePreset (UserFolder().getChildFile (juce::String (PD_MODULE_PRESET_FOLDER_NAME) + "/Cat/N" + EXT), "N");

    Open();

    EXPECT_EQ (db->GetCollectionIndex (PD_MODULE_PRESET_FOLDER_NAME), -1);
    const auto tine = Entry ("Keys", "Bright", "Tine");
    EXPECT_TRUE ((bool) tine.getProperty ("isfactorypreset"));
    // A collection known from the factory tree alone still gets a folder and a cache on the user's
    // side.
    EXPECT_TRUE (UserFolder().getChildFile ("Keys").isDirectory());
    EXPECT_TRUE (UserFolder().getChildFile ("Keys.presetdb").existsAsFile());
    EXPECT_TRUE (broken.existsAsFile());

    // Collection, category and file name equal those of the factory preset, and that makes it an
    // override. The name inside differs, so it can be seen below which of the two files was read.
    const auto userTine = WritePreset (UserFolder().getChildFile ("Keys/Bright/Tine" + juce::String (EXT)), "My Tine");
    ASSERT_TRUE (factoryKeys.getChildFile ("Bell" + juce::String (EXT)).deleteFile());
    Rescan();

    const auto overridden = Entry ("Keys", "Bright", "Tine");
    // The override takes over the existing entry and does not add a second one, so a favourite set
    // on the factory preset also holds for the user's version.
    EXPECT_EQ (Id (overridden), Id (tine));
    EXPECT_FALSE ((bool) overridden.getProperty ("isfactorypreset"));
    EXPECT_EQ (overridden.getProperty ("location").toString(), userTine.getFullPathName());
    // Contrast this with the user's Saw in the first test, whose entry goes with its file.
    EXPECT_TRUE (Entry ("Keys", "Bright", "Bell").isValid()) << "factory entries are never pruned";
    EXPECT_TRUE (broken.existsAsFile());

    TPresetStruct preset;
    ASSERT_TRUE (db->GetPresetByID (Id (overridden), preset));
    EXPECT_TRUE (preset.bIsEditedFactoryPreset);
    EXPECT_EQ (preset.collection, "Keys");
    // The record's name is the one stored inside the user's file; the entry itself is still found
    // under the file name, "Tine".
    EXPECT_EQ (preset.name, "My Tine");
}

TEST_F (PresetFolders, FoldersThatLinksLeadBackToAreScannedOnceAndWhatIsLeftOutIsLoggedOnce)
{
    const auto bank = UserFolder().getChildFile ("Bank");
    const auto other = UserFolder().getChildFile ("Other");
    for (auto name : { "Alpha", "Beta" })
        WritePreset (bank.getChildFile ("Bass").getChildFile (name + juce::String (EXT)), name);
    WritePreset (bank.getChildFile ("Lead/Saw" + juce::String (EXT)), "Saw");
    WritePreset (other.getChildFile ("Pads/Warm" + juce::String (EXT)), "Warm");

    // Ends the line for a folder that this pass has already met. Links that lead above both trees
    // get a different text, which a later test checks.
    const juce::String readAlready (": it was read already, under another path.");
    struct Link
    {
        juce::File link;
        const char* target;
        juce::String logged; // the one line it gives, at each pass
    };
    // Targets count from the folder that holds the link: ".." in Bank is the user folder,
    // "../Other" the collection beside it. The loops try each link for its own line, and those
    // without one are left out of the count.
    const Link links[] = {
        // Back to a folder scanned already: the user folder, a collection, a category's collection.
        { UserFolder().getChildFile ("Self"), ".", "Skipping folder " + UserFolder().getFullPathName() + "/Self" + readAlready },
        { bank.getChildFile ("Parent"), "..", "Skipping folder " + bank.getFullPathName() + "/Parent" + readAlready },
        { bank.getChildFile ("Bass/Up"), "..", {} }, // a category's folders are not looked into
        // Two collections linking to each other.
        { bank.getChildFile ("ToOther"), "../Other", "Skipping folder " + bank.getFullPathName() + "/ToOther" + readAlready },
        { other.getChildFile ("ToBank"), "../Bank", "Skipping folder " + other.getFullPathName() + "/ToBank" + readAlready },
        // Where a folder is expected: links that lead nowhere (or only round themselves), and to a file.
        { UserFolder().getChildFile ("Gone"), "Nowhere", "Skipping link " + UserFolder().getFullPathName() + "/Gone: it leads nowhere." },
        { UserFolder().getChildFile ("Round"), "Round", "Skipping link " + UserFolder().getFullPathName() + "/Round: it leads nowhere." },
        { bank.getChildFile ("Missing"), "../../Nowhere", "Skipping link " + bank.getFullPathName() + "/Missing: it leads nowhere." },
        { UserFolder().getChildFile ("NotAFolder"), "Bank/Bass/Alpha.qz731preset",
          "Skipping " + UserFolder().getFullPathName() + "/NotAFolder: it is not a folder." },
        // A second name for a category, whichever the file system lists first: the category keeps its own.
        { bank.getChildFile ("Alias"), "Bass", "Skipping folder " + bank.getFullPathName() + "/Alias" + readAlready },
    };
    for (const auto& link : links)
        ASSERT_TRUE (MakeLink (link.target, link.link)) << link.link.getFullPathName();

    // What counts as read already has to start afresh with each pass. If it were carried over, the
    // rescan would take the real folders for repeats; if it were not kept within a pass, Bank and
    // Other would lead to each other without end.
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE (pass == 0 ? "first scan" : "rescan");
        log.Clear();
        if (pass == 0)
            Open();
        else
            Rescan();

        for (const auto& link : links)
        {
            if (link.logged.isNotEmpty())
            {
                EXPECT_EQ (log.Count (link.logged), 1) << link.logged << "\n" << log.Lines().joinIntoString ("\n");
            }
        }

        for (auto name : { "Self", "Gone", "Round", "NotAFolder" })
            EXPECT_EQ (db->GetCollectionIndex (name), -1) << name;
        const auto tree = [&] (const char* collection) {
            return db->GetCollection (db->GetCollectionIndex (collection)).presetTree;
        };
        // Every preset once, by its own path; nothing under the links back.
        juce::StringArray listed;
        for (auto collection : { "Bank", "Other" })
            for (const auto& category : tree (collection))
            {
                // Any other name here would be a link that was taken for a category, such as Alias
                // or ToOther.
                EXPECT_TRUE (juce::StringArray ({ "Bass", "Lead", "Pads" }).contains (category.getType().toString()))
                    << category.getType().toString();
                // The path comes from the stored location, so a preset reached through a link
                // would show up as "Bank/Alias/Alpha" and not as "Bank/Bass/Alpha". The 12
                // characters of the extension are cut off.
                for (const auto& entry : category)
                    listed.add (juce::File (entry.getProperty ("location").toString())
                                    .getRelativePathFrom (UserFolder()).dropLastCharacters ((int) std::strlen (EXT)));
            }
        listed.sort (false);
        EXPECT_EQ (listed, juce::StringArray ({ "Bank/Bass/Alpha", "Bank/Bass/Beta", "Bank/Lead/Saw", "Other/Pads/Warm" }));
    }
}

namespace
{
/** Every listed preset as "collection/category/file name", sorted. */
juce::StringArray ListedPresets (PresetDB& db)
{
    // Collection and category come from the tree and the file name from the stored location, so a
    // preset filed under the wrong collection can be told apart. Duplicates are kept: a preset
    // that was scanned twice makes the list longer. Sorting takes the file system's order out of
    // the comparison.
    juce::StringArray listed;
    for (int c = 0; c < db.NumCollections(); ++c)
    {
        const auto collection = db.GetCollection (c);
        for (const auto& category : collection.presetTree)
            for (const auto& entry : category)
                listed.add (collection.name + "/" + category.getType().toString() + "/"
                            + juce::File (entry.getProperty ("location").toString()).getFileName());
    }
    listed.sort (false);
    return listed;
}
} // namespace

TEST_F (PresetFolders, LinksFromTheFactoryTreeIntoTheUsersLeaveEveryUserFolderListedAndKeepItsFavourites)
{
    for (auto name : { "X", "Y", "Z" })
        WritePreset (FactoryFolder().getChildFile ("Fact/Lead").getChildFile (name + juce::String (EXT)), name);
    for (auto path : { "Mine/Pads/A", "Mine/Pads/B", "Mine/Keys/C", "Other/Bass/D" })
        WritePreset (UserFolder().getChildFile (path + juce::String (EXT)), path);
    // Written in sorted order, because ListedPresets sorts its result and string arrays are
    // compared item by item.
    const juce::StringArray all ({ "Fact/Lead/X.qz731preset", "Fact/Lead/Y.qz731preset", "Fact/Lead/Z.qz731preset",
                                   "Mine/Keys/C.qz731preset", "Mine/Pads/A.qz731preset", "Mine/Pads/B.qz731preset",
                                   "Other/Bass/D.qz731preset" });

    Open();
    ASSERT_EQ (ListedPresets (*db), all);
    for (int c = 0; c < db->NumCollections(); ++c)
        for (const auto& category : db->GetCollection (c).presetTree)
            for (const auto& entry : category)
                db->SetFavorite (entry.getProperty ("id").toString(), true);
    // Seven in all, three factory presets and four of the user's. An entry that later lost its id
    // would lose its favourite with it.
    ASSERT_EQ (db->GetFavorites().size(), all.size());
    // The links are made while nothing is open, so the next start meets them with the caches and
    // favourites of a scan that knew no links.
    Close();

    // As found: the factory tree linking to the folder above it, to the user folder, and a factory category to a
    // user collection. Whichever the factory walk meets first, the user walk lists its own folders.
    const juce::String readAlready (": it was read already, under another path.");
    // The relative targets rest on the user folder being called "Presets" and lying beside the
    // factory folder. The first link leads above both trees and is logged with another text, so no
    // line is expected for it here.
    const struct
    {
        juce::File link;
        const char* target;
        juce::String logged;
    } links[] = {
        { FactoryFolder().getChildFile ("up"), "..", {} },
        { FactoryFolder().getChildFile ("l-user"), "../Presets",
          "Skipping folder " + FactoryFolder().getFullPathName() + "/l-user" + readAlready },
        { FactoryFolder().getChildFile ("Fact/Other"), "../../Presets/Other",
          "Skipping folder " + FactoryFolder().getFullPathName() + "/Fact/Other" + readAlready },
        { FactoryFolder().getChildFile ("Fact/Pads"), "../../Presets/Mine/Pads",
          "Skipping folder " + FactoryFolder().getFullPathName() + "/Fact/Pads" + readAlready },
    };
    for (const auto& link : links)
        ASSERT_TRUE (MakeLink (link.target, link.link)) << link.link.getFullPathName();

    // The links are deleted at the end of the first round. The second start then works with caches
    // written while the links were there, and shows that nothing taken from them has stayed
    // behind.
    for (int start = 0; start < 2; ++start)
    {
        SCOPED_TRACE (start == 0 ? "with the links" : "after the links went");
        log.Clear();
        Open();
        auto listed = ListedPresets (*db);
        // If the factory walk claimed the user's folders, Mine/Pads/A would be listed under Fact
        // or be missing here.
        EXPECT_EQ (listed, all) << "each preset once, under its own collection\n" << log.Lines().joinIntoString ("\n");
        EXPECT_EQ (db->GetFavorites().size(), all.size());
        for (const auto& link : links)
        {
            if (start == 0 && link.logged.isNotEmpty())
            {
                EXPECT_EQ (log.Count (link.logged), 1) << link.logged << "\n" << log.Lines().joinIntoString ("\n");
            }
        }
        // A missing cache would mean that its collection had been dropped, as happens to one whose
        // folder has gone.
        for (auto cache : { "Mine.presetdb", "Other.presetdb", "Fact.presetdb" })
            EXPECT_TRUE (UserFolder().getChildFile (cache).existsAsFile()) << cache;
        Close();
        // The link itself has to go and not the folder it leads to, since the second round still
        // expects the presets of Mine and Other.
        for (const auto& link : links)
            link.link.deleteFile();
    }
}

TEST_F (PresetFolders, NamesWithControlCharactersAreLoggedEscapedAndForgeNoLine)
{
    // Valid UTF-8, but with a line feed, a forged time stamp and a terminal's colour code: a category, a link that
    // leads nowhere, and the leftover of a killed save.
    const juce::String forged ("\n12:00:00.000 forged \x1b[31m");
    // The escaped form is a backslash, an x and two hex digits: the line feed, 0x0a, becomes \x0a
    // and the escape character, 0x1b, becomes \x1b. Printable characters stay as they are,
    // including the "[31m" that would have set a colour.
    const juce::String shown ("\\x0a12:00:00.000 forged \\x1b[31m");
    const auto category = UserFolder().getChildFile ("Mine/Pads" + forged);
    WritePreset (category.getChildFile ("A" + juce::String (EXT)), "A");
    // A name that begins with a dot and ends in ".part" is taken for the leftover of a save and
    // removed by the scan. It does not count as a preset, so the folder still reports 1.
    const auto leftover = category.getChildFile (".Lost" + forged + EXT + ".1a2b.part");
    ASSERT_TRUE (leftover.replaceWithText ("half a preset"));
    ASSERT_TRUE (MakeLink ("Nowhere", UserFolder().getChildFile ("Gone" + forged)));

    Open();

    const auto folder = UserFolder().getFullPathName();
    // One line for each place where a name from the disk reaches the log: a category's count, a
    // skipped link and a removed leftover.
    for (const auto& line : { "Scan folder Pads" + shown + " 1 preset(s) found",
                              "Skipping link " + folder + "/Gone" + shown + ": it leads nowhere.",
                              "Removed the leftover of an interrupted save: " + folder + "/Mine/Pads" + shown + "/.Lost"
                                  + shown + EXT + ".1a2b.part" })
        EXPECT_EQ (log.Count (line), 1) << line << "\n" << log.Lines().joinIntoString ("\n");
    EXPECT_FALSE (leftover.exists());
    // Goes through the whole log and not just the three lines above. Characters below 0x20 are
    // control characters, as is 0x7f; the pointer moves by whole characters, so other UTF-8 text
    // passes.
    for (const auto& line : log.Lines())
        for (auto p = line.getCharPointer(); ! p.isEmpty(); ++p)
            ASSERT_TRUE (*p >= 0x20 && *p != 0x7f) << "a control character in: " << line;
}

TEST_F (PresetFolders, PipesNamedLikePresetsAndCachesAreSkippedWithALineAndLeftAsTheyAre)
{
    WritePreset (UserFolder().getChildFile ("Mine/Pads/A" + juce::String (EXT)), "A");
    const auto pads = UserFolder().getChildFile ("Mine/Pads");
    const juce::File pipes[] = { pads.getChildFile ("Pipe" + juce::String (EXT)), UserFolder().getChildFile ("Pipe.presetdb") };
    // Opening a pipe for reading waits for a writer, and none ever comes here. A scanner that
    // opened one of them would never let Open() finish.
    for (const auto& pipe : pipes)
        ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0644), 0);
    // The link is no pipe itself, only its target is, so the file's kind has to be asked for
    // through the link.
    ASSERT_TRUE (MakeLink ("Pipe.qz731preset", pads.getChildFile ("Linked" + juce::String (EXT))));

    Open();

    EXPECT_EQ (EntryNames ("Mine", "Pads"), juce::StringArray ("A"));
    for (auto name : { "Pipe", "Linked" })
    {
        const auto line = "Corrupted preset. Skipping Filename =  " + pads.getChildFile (name + juce::String (EXT)).getFullPathName();
        EXPECT_EQ (log.Count (line), 1) << line << "\n" << log.Lines().joinIntoString ("\n");
    }
    // This is the pipe named like a cache. Unlike the damaged caches that are deleted at start-up,
    // something that is not a regular file is reported and stays.
    EXPECT_EQ (log.Count ("PresetDB::Load: leaving unreadable cache " + pipes[1].getFullPathName() + " (not a regular file)"), 1)
        << log.Lines().joinIntoString ("\n");
    for (const auto& pipe : pipes)
    {
        struct stat info;
        // The name has to exist still and still be a pipe: neither removed nor replaced by a newly
        // written file.
        ASSERT_EQ (::stat (pipe.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_TRUE (S_ISFIFO (info.st_mode)) << pipe.getFullPathName();
    }
}

TEST_F (PresetFolders, LinksBackToFoldersAboveBothTreesMakeNoCollectionFolderOrCache)
{
    WritePreset (UserFolder().getChildFile ("Bank/Pads/A" + juce::String (EXT)), "A");
    WritePreset (FactoryFolder().getChildFile ("Fact/Keys/K" + juce::String (EXT)), "K");
    // Also a preset where a link back up would find one, were it walked.
    WritePreset (ProductFolder().getChildFile ("Stray/Pads/S" + juce::String (EXT)), "S");

    // The target is a juce::String here, because two of the targets are full paths known only
    // while the test runs.
    struct Link
    {
        juce::File link;
        juce::String target;
    };
    // Each target lies above the user folder or the factory folder. From Bank, ".." would still be
    // the user folder, which is scanned anyway; "../.." goes one step further and leaves the tree.
    // The absolute targets show that the check does not depend on how a link is written.
    const Link links[] = {
        { UserFolder().getChildFile ("up"), ".." },
        { UserFolder().getChildFile ("Bank/up"), "../.." },
        { FactoryFolder().getChildFile ("up"), ".." },
        { FactoryFolder().getChildFile ("Fact/up"), "../../.." },
        { FactoryFolder().getChildFile ("home"), home.getFullPathName() },
        { FactoryFolder().getChildFile ("root"), "/" },
        { UserFolder().getChildFile ("userParent"), ProductFolder().getFullPathName() },
    };
    for (const auto& link : links)
        ASSERT_TRUE (MakeLink (link.target.toRawUTF8(), link.link)) << link.link.getFullPathName();

    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE (pass == 0 ? "first scan" : "rescan");
        log.Clear();
        if (pass == 0)
            Open();
        else
            Rescan();

        // Stray/Pads/S would appear here if one of the links to the product folder were followed.
        EXPECT_EQ (ListedPresets (*db), juce::StringArray ({ "Bank/Pads/A.qz731preset", "Fact/Keys/K.qz731preset" }));
        juce::StringArray collections;
        for (int c = 0; c < db->NumCollections(); ++c)
            collections.add (db->GetCollection (c).name);
        collections.sort (false);
        // "User Presets" is there without a preset of its own. A collection called "up", "home" or
        // "root" would mean that a link had been taken for a folder.
        EXPECT_EQ (collections, juce::StringArray ({ "Bank", "Fact", "User Presets" }));
        for (const auto& link : links)
            EXPECT_EQ (log.Count ("Skipping folder " + link.link.getFullPathName() + ": it leads back to a folder above it."), 1)
                << link.link.getFullPathName() << "\n" << log.Lines().joinIntoString ("\n");
    }
    // Closing first means that the listing below also takes in whatever is written on the way out.
    Close();

    // Nothing was made for them: no folder beside the user's own, no cache.
    juce::StringArray made;
    // The links were made by the test and are left out. The rest is compared as a complete list,
    // so an unexpected file fails just as a missing one does. Fact is expected although its preset
    // lies in the factory tree, because a factory collection gets a folder and a cache here too.
    for (const auto& entry : UserFolder().findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
        if (! entry.isSymbolicLink())
            made.add (entry.getFileName());
    made.sort (false);
    EXPECT_EQ (made, juce::StringArray ({ "Bank", "Bank.presetdb", "Fact", "Fact.presetdb", "Favorites-And-Recents.xml",
                                          "User Presets", "User Presets.presetdb" }));
}

TEST_F (PresetFolders, AFileNamedLikeACacheThatIsNoneIsLeftAndItsCollectionGoesWithoutOne)
{
    // In the product's own folder: a pipe and a link, each with a cache's name beside a collection's folder.
    WritePreset (UserFolder().getChildFile ("Piped/Pads/P" + juce::String (EXT)), "P");
    WritePreset (UserFolder().getChildFile ("Linked/Pads/L" + juce::String (EXT)), "L");
    const auto pipe = UserFolder().getChildFile ("Piped.presetdb");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0644), 0);
    // Lies outside the preset folders. A cache written through the link below would overwrite this
    // text, which check() compares.
    const auto elsewhere = home.getChildFile ("notes.txt");
    ASSERT_TRUE (elsewhere.replaceWithText ("the user's notes"));
    const auto link = UserFolder().getChildFile ("Linked.presetdb");
    ASSERT_TRUE (MakeLink (elsewhere.getFullPathName().toRawUTF8(), link));

    // In a folder the user chose: a file of the user's with the name of the cache of the collection beside it.
    const auto chosen = home.getChildFile ("Chosen");
    WritePreset (chosen.getChildFile ("Bank/Pads/A" + juce::String (EXT)), "A");
    // The very name that the cache of the collection Bank would get, on a regular file whose
    // content is no cache. Neither its kind nor its name gives it away, only what is in it.
    const auto users = chosen.getChildFile ("Bank.presetdb");
    ASSERT_TRUE (users.replaceWithText ("the user's own"));

    const auto leftLine = [] (const juce::String& collection, const juce::File& file) {
        return "PresetDB: collection " + collection + " goes without a cache: " + file.getFullPathName()
               + " is not one and is left in place";
    };
    // Run after scans as well as after Close(), since a cache might be written at either time.
    // lstat looks at the name itself, so a pipe replaced by a link to one would be noticed.
    const auto check = [&] {
        struct stat info;
        EXPECT_TRUE (::lstat (pipe.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode));
        EXPECT_TRUE (link.isSymbolicLink());
        EXPECT_EQ (elsewhere.loadFileAsString(), "the user's notes");
        EXPECT_EQ (users.loadFileAsString(), "the user's own");
    };

    // Without a cache nothing is carried over, so the second start has to find the presets in
    // their folders again and report the files once more.
    for (int start = 0; start < 2; ++start)
    {
        SCOPED_TRACE ("start " + juce::String (start));
        log.Clear();
        Open();
        EXPECT_TRUE (Entry ("Piped", "Pads", "P").isValid());
        EXPECT_TRUE (Entry ("Linked", "Pads", "L").isValid());
        Close();
        check();
        EXPECT_EQ (log.Count (leftLine ("Piped", pipe)), 1) << log.Lines().joinIntoString ("\n");
        EXPECT_EQ (log.Count (leftLine ("Linked", link)), 1) << log.Lines().joinIntoString ("\n");
    }

    for (int start = 0; start < 2; ++start)
    {
        SCOPED_TRACE ("chosen folder, start " + juce::String (start));
        log.Clear();
        // Attaching and loading are separate steps here because the user folder has to be set
        // between them; Load() then scans the chosen folder. The listener is owned by `listeners`
        // because Attach gets only a bare pointer to it.
        listeners.push_back (std::make_unique<RecordingListener>());
        db = PresetDB::Attach (listeners.back().get());
        ASSERT_TRUE (db->SetUserPresetPath (chosen.getFullPathName(), false));
        db->Load();
        ASSERT_TRUE (WaitForScan());
        EXPECT_TRUE (Entry ("Bank", "Pads", "A").isValid()) << "scanned from its folder";
        // A second scan within the same start. The line about Bank's cache is still expected only
        // once below, unlike the lines about skipped links, which come with each pass.
        Rescan();
        check();
        EXPECT_EQ (log.Count (leftLine ("Bank", users)), 1) << log.Lines().joinIntoString ("\n");

        // The collection's folder gone: the collection goes, and the file stays all the same.
        if (start == 1)
        {
            // Left to the last round, because both starts need the folder. Dropping a collection
            // normally deletes its cache as well, so this is where a file that merely has the
            // cache's name could be lost.
            ASSERT_TRUE (chosen.getChildFile ("Bank").deleteRecursively());
            Rescan();
            EXPECT_EQ (db->GetCollectionIndex ("Bank"), -1);
        }
        Close();
        check();
    }
}
