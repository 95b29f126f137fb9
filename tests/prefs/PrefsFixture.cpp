/*
 * Runs preferences tests in a temporary home, with helpers that write and read the settings file
 * there. SetUp insists that no earlier object survives; StartPrefs() then plays a product's
 * start-up, and TearDown releases the object before the home goes.
 */
#include "PrefsFixture.h"

#include "online/KXInternet.h"

#include "prefs/KXApplicationProperties.h"

void PrefsFixture::SetUp()
{
    TempHome::SetUp();
    ASSERT_EQ (KXPrefs::getWithoutCreating(), nullptr) << "an earlier test left the preferences alive";
}

void PrefsFixture::TearDown()
{
    // Order matters: deleting the preferences can still write to the log, so the home has to be
    // there.
    ReleaseSingletons();
    TempHome::TearDown();
}

KXPrefs* PrefsFixture::StartPrefs()
{
    KXPrefs::SetStoreAccountLink (&KXInternet::AccountLink());
    KXPrefs::AddInstance();
    auto* prefs = KXPrefs::get();
    prefs->mProductName = "Plinkett 72Q";
    prefs->mProductFolderName = "Plinkett 72Q";
    prefs->mVersionString = "1.0.12";

    juce::PropertiesFile::Options options;
    options.applicationName = prefs->mProductName;
    options.filenameSuffix = ".settings";
    options.folderName = "BriselAudio/" + prefs->mProductFolderName + "/Settings";
    options.osxLibrarySubFolder = "Application Support";
    // Zero makes JUCE save at each change, so a test can read the file without waiting.
    options.millisecondsBeforeSaving = 0;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    prefs->mAppProperties->setStorageParameters (options);
    return prefs;
}

void PrefsFixture::ReleaseSingletons()
{
    ReleaseStoreClientAndPrefs();
}

juce::File PrefsFixture::SettingsPath() const
{
    return ProductFolder().getChildFile ("Settings").getChildFile ("Plinkett 72Q.settings");
}

juce::File PrefsFixture::LogFolder() const
{
    return ProductFolder().getChildFile ("Logs");
}

void PrefsFixture::WriteSettingsFile (const juce::StringArray& keysAndValues) const
{
    juce::XmlElement root ("PROPERTIES");
    // Entries come in pairs; a last key without a value is left out.
    for (int i = 0; i + 1 < keysAndValues.size(); i += 2)
    {
        auto* value = root.createNewChildElement ("VALUE");
        value->setAttribute ("name", keysAndValues[i]);
        value->setAttribute ("val", keysAndValues[i + 1]);
    }
    ASSERT_TRUE (SettingsPath().getParentDirectory().createDirectory());
    ASSERT_TRUE (root.writeTo (SettingsPath()));
}

juce::StringPairArray PrefsFixture::ReadSettingsFile() const
{
    juce::PropertiesFile::Options options;
    // A negative delay turns timed saving off, so this second reader does not write to the file
    // under test.
    options.millisecondsBeforeSaving = -1;
    juce::PropertiesFile file (SettingsPath(), options);
    return file.getAllProperties();
}
