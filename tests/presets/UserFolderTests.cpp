/*
 * Checks which folders the preset database accepts as the user preset folder, what path it then
 * holds and stores in the settings, and when a change leads to a scan. The first test opens the
 * database on real settings and walks through refused paths, a good folder, a missing one,
 * symbolic links and a plain file, waiting for the scan after each accepted path. The second
 * attaches the database by hand, so that it can set folders before the load and again without
 * waiting for the scan.
 */
#include "PresetFixture.h"

#include "prefs/KXApplicationProperties.h"
#include "prefs/KXPrefs.h"
#include "presets/PresetManager.h"

#include <unistd.h>

namespace
{
// Reads the path back from the settings rather than from the database. Without a settings file it
// returns a marker that matches no expected path, so the comparison fails with a readable reason.
juce::String StoredFolder()
{
    auto* settings = KXPrefs::get()->mAppProperties->getUserSettings();
    return settings != nullptr ? settings->getValue ("UserPresetFolder") : juce::String ("<no settings>");
}
} // namespace

TEST_F (PresetFolders, UserFolderRefusesTheFactoryFolderAndStoresWhatItTakes)
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Plinkett 72Q";
    options.filenameSuffix = ".settings";
    options.folderName = "BriselAudio/Plinkett 72Q/Settings";
    // Zero makes JUCE write the file at each change instead of after a delay.
    options.millisecondsBeforeSaving = 0;
    KXPrefs::get()->mAppProperties->setStorageParameters (options);
    Open();
    const auto factory = FactoryFolder().getFullPathName();
    // The nested case below needs a folder that exists, because a missing one is answered with the
    // default folder and true, not with a refusal.
    FactoryFolder().getChildFile ("A/B").createDirectory();
    const auto chosen = home.getChildFile ("My Presets");
    chosen.createDirectory();
    const auto before = db->GetUserPresetPath();

    struct Case
    {
        juce::String path;
        bool taken;
        juce::String logLine;
    };
    const Case refused[] = {
        { {}, false, {} },
        { factory, false, "Error: Cannot set user preset path to the factory preset folder!" },
        { factory.toUpperCase(), false, "Error: Cannot set user preset path to the factory preset folder!" },
        { factory + "/", false, "Error: Cannot set user preset path to the factory preset folder!" },
        { factory + "/A/B", false, "Error: Cannot set user preset folder to be inside of the factory preset folder!" },
    };
    for (const auto& item : refused)
    {
        SCOPED_TRACE (item.path);
        // Several cases expect the same line, so one left from the case before would satisfy the
        // next.
        log.Clear();
        EXPECT_FALSE (db->SetUserPresetPath (item.path, false));
        EXPECT_EQ (db->GetUserPresetPath(), before);
        if (item.logLine.isNotEmpty())
        {
            EXPECT_GE (log.IndexOf (item.logLine), 0);
        }
    }

    EXPECT_TRUE (db->SetUserPresetPath (chosen.getFullPathName(), false));
    // The path goes in without a trailing slash and is held and stored with one: ".../My Presets"
    // becomes ".../My Presets/".
    EXPECT_EQ (db->GetUserPresetPath(), chosen.getFullPathName() + "/");
    EXPECT_EQ (StoredFolder(), chosen.getFullPathName() + "/");
    WaitForScan();

    // A missing folder is no refusal: the call returns true, and the default replaces the missing
    // path in the settings too.
    EXPECT_TRUE (db->SetUserPresetPath (home.getChildFile ("missing").getFullPathName(), false));
    EXPECT_EQ (db->GetUserPresetPath(), PresetDB::GetDefaultPresetFolder());
    EXPECT_EQ (StoredFolder(), PresetDB::GetDefaultPresetFolder());
    WaitForScan();

    // Links: to a folder, one is taken as it is written; in place of one, the default stands in, as for a missing
    // folder, and the log names what was there.
    const auto notes = home.getChildFile ("notes.txt");
    ASSERT_TRUE (notes.replaceWithText ("not a folder"));
    struct Link
    {
        const char* name;
        juce::String target;
        bool taken;
        juce::String logged;
    };
    const Link links[] = {
        { "Linked", chosen.getFullPathName(), true, {} },
        { "Gone", home.getChildFile ("nowhere").getFullPathName(), false,
          "Skipping link " + home.getFullPathName() + "/Gone: it leads nowhere." },
        { "ToNotes", notes.getFullPathName(), false, "Skipping " + home.getFullPathName() + "/ToNotes: it is not a folder." },
    };
    for (const auto& link : links)
    {
        SCOPED_TRACE (link.name);
        const auto at = home.getChildFile (link.name);
        // A symbolic link can be made to a target that does not exist, which is how "Gone" comes
        // to lead nowhere.
        ASSERT_EQ (::symlink (link.target.toRawUTF8(), at.getFullPathName().toRawUTF8()), 0);
        log.Clear();
        EXPECT_TRUE (db->SetUserPresetPath (at.getFullPathName(), false));
        // "Linked" must read back as ".../Linked/", not as its target ".../My Presets/".
        EXPECT_EQ (db->GetUserPresetPath(), link.taken ? at.getFullPathName() + "/" : PresetDB::GetDefaultPresetFolder());
        if (link.logged.isNotEmpty())
        {
            EXPECT_EQ (log.Count (link.logged), 1) << log.Lines().joinIntoString ("\n");
        }
        WaitForScan();
    }
    log.Clear();
    EXPECT_TRUE (db->SetUserPresetPath (notes.getFullPathName(), false));
    EXPECT_EQ (log.Count ("Skipping " + notes.getFullPathName() + ": it is not a folder."), 1);
    WaitForScan();
}

TEST_F (PresetFolders, UserFolderBeforeTheLoadStartsNoScanAndAChangeMidScanIsScanned)
{
    const auto chosen = home.getChildFile ("Chosen");
    WritePreset (chosen.getChildFile ("Mine/Pads/Soft.qz731preset"), "Soft");
    listeners.push_back (std::make_unique<RecordingListener>());
    db = PresetDB::Attach (listeners.back().get());

    EXPECT_FALSE (db->SetUserPresetPath ({}, false)) << "an empty stored setting is refused";
    EXPECT_TRUE (db->SetUserPresetPath (chosen.getFullPathName(), false));
    EXPECT_FALSE (db->ScannerWasStarted()) << "no scan before the database is ready";

    // Back to the default folder while the first scan may run: the scan that follows sees the new folder.
    WritePreset (UserFolder().getChildFile ("Other/Keys/Grand.qz731preset"), "Grand");
    db->Load();
    EXPECT_TRUE (db->ScannerWasStarted());
    // There is deliberately no wait between the load and this call; waiting would remove the
    // overlap under test.
    EXPECT_TRUE (db->SetUserPresetPath (UserFolder().getFullPathName(), false));
    EXPECT_TRUE (WaitForScan());
    EXPECT_TRUE (Entry ("Other", "Keys", "Grand").isValid());
}
