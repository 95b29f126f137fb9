#include "PresetFixture.h"

#include "prefs/KXApplicationProperties.h"
#include "prefs/KXPrefs.h"
#include "presets/PresetManager.h"

namespace
{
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
    options.millisecondsBeforeSaving = 0;
    KXPrefs::get()->mAppProperties->setStorageParameters (options);
    Open();
    const auto factory = FactoryFolder().getFullPathName();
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
        log.Clear();
        EXPECT_FALSE (db->SetUserPresetPath (item.path, false));
        EXPECT_EQ (db->GetUserPresetPath(), before);
        if (item.logLine.isNotEmpty())
        {
            EXPECT_GE (log.IndexOf (item.logLine), 0);
        }
    }

    EXPECT_TRUE (db->SetUserPresetPath (chosen.getFullPathName(), false));
    EXPECT_EQ (db->GetUserPresetPath(), chosen.getFullPathName() + "/");
    EXPECT_EQ (StoredFolder(), chosen.getFullPathName() + "/");
    WaitForScan();

    EXPECT_TRUE (db->SetUserPresetPath (home.getChildFile ("missing").getFullPathName(), false));
    EXPECT_EQ (db->GetUserPresetPath(), PresetDB::GetDefaultPresetFolder());
    EXPECT_EQ (StoredFolder(), PresetDB::GetDefaultPresetFolder());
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
    EXPECT_TRUE (db->SetUserPresetPath (UserFolder().getFullPathName(), false));
    EXPECT_TRUE (WaitForScan());
    EXPECT_TRUE (Entry ("Other", "Keys", "Grand").isValid());
}
