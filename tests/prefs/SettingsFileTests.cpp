/*
 * Checks how KXPrefs carries its settings between fields in memory and a settings file on disk,
 * and what a save leaves behind when it fails or is cut short. A typical test puts field values or
 * file text in place, gets an object from StartPrefs, calls LoadAppProps or SaveAppProps, and then
 * compares the fields or the raw key texts from ReadSettingsFile. ReleaseSingletons separates a
 * save from a later load, so that the second object takes its values from the file and not from
 * memory. Account data takes a longer way, since the save reads it from the KXInternet singleton
 * and the load hands it back there. The last test runs this same executable as a child that saves
 * without end, kills it in mid-save again and again, and then starts the plug-in on what is left.
 */
#include "PrefsFixture.h"

#include "core/base/UtilityFunctions.h"
#include "online/KXInternet.h"
#include "prefs/KXApplicationProperties.h"
#include "store/Catalog.h"
#include "core/base/TemporarySibling.h"
#include "core/base/WholeFile.h"
#include "support/CapturingLogger.h"
#include "support/FolderEntries.h"
#include "support/KillOnExit.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <set>

// The factory function a JUCE plug-in defines. The last test calls it to get a full start of the
// plug-in, with its preset scan, where the other tests call LoadAppProps alone.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
using SettingsFile = PrefsFixture;

/** Every saved key, in the order of the save. */
const juce::StringArray SAVED_KEYS {
    "bShowingTab", "lastTabShowing", "LastStandaloneTempo", "LastStandaloneQuality", "TransparencyLevel",
    "Antensity", "3DCables", "CableShadows", "TransButCurJack", "CablesMoveAway", "CableColor", "AnimateCables",
    "RandomCableColor", "CableThickness", "bDoJackPlatterAnimations", "ShowingCables", "AddUndoForControls",
    "DoubleClickToEdit", "LoggingOn", "tooltipDelayMils", "bMouseWheelingOverControlsAdjustsValue", "UseOpenGL",
    "bProgramChangesChangePresets", "LoadLastPresetStandalone", "LastPresetLoadedForStandalone",
    "last-preset-collection", "last-preset-category", "last-preset-name", "last-preset-displayName",
    "last-preset-location", "last-preset-keywords", "last-preset-presetID", "last-preset-bIsEditedFactoryPreset",
    "last-preset-bIsDeletedFactoryPreset", "last-preset-presetType", "bLastStandaloneShowTab", "UpdateMode",
    "bShouldShowUpdatesOnToolbar", "lastInstallerBuildWeAskedAbout", "lastPluginBuildNumWeAskedAbout",
    "lastPrefPage", "lastPluginZoom", "bRememberLastPluginControllerInfo", "activeTheme", "bMPEMode",
    "bShowMPEHighlitedControls", "bDisplayMPEWarning", "bAskToSave", "bLocalWantsNotifications",
    "bAwaitingMessageFromServer", "bShowTooltipsWhenAdjustingAControl", "bAllowDraggingOfModulesFromAnySpot",
    "bShowTooltipsOnMouseDown", "bPinPresetDrop", "KnobStyle", "bDoOpenGLCheck", "audioDeviceSettings", "username",
    "accessToken", "lastCatalogCheck", "lastProductCheck", "bNewMappingsAreGlobal"
};

// Both times have a millisecond part (.123 and .456), so a store that rounded to whole seconds
// would fail the comparison. They differ from each other so that two swapped fields would show.
const juce::Time CATALOG_CHECK (1700000000123);
const juce::Time PRODUCT_CHECK (1710000000456);

/** Gives every setting a value other than its default. */
void SetEveryField (KXPrefs& prefs)
{
    auto& s = prefs.mSettings;
    auto& c = s.CableSettings;
    s.AddUndoForControls = false;
    s.DoubleClickToEdit = false;
    // The file holds a small index and not this number: style 5 is saved as "1" and has to come
    // back as 5.
    s.KnobStyle = 5;
    // This value also has an effect at load time: with LoggingOn stored off, the load leaves JUCE
    // without a current logger, which the round-trip test checks.
    s.LoggingOn = false;
    s.tooltipDelayMils = 1234;
    s.bShowTooltipsOnMouseDown = true;
    s.bShowTooltipsWhenAdjustingAControl = true;
    s.bMouseWheelingOverControlsAdjustsValue = true;
    s.UseOpenGL = true;
    s.bProgramChangesChangePresets = false;
    s.bAllowDraggingOfModulesFromAnySpot = true;
    s.bShowingTab = true;
    s.bLastStandaloneShowTab = true;
    s.lastTabShowing = 3;
    // 97.3 has no exact binary form, so the round trip succeeds only if the stored text has enough
    // digits to give back the identical float.
    s.LastStandaloneTempo = 97.3f;
    s.LastStandaloneQuality = 4;
    s.LoadLastPresetStandalone = false;
    // The literal is split after \xbc because a hex escape takes as many hex digits as follow it,
    // and the "c" of "ck" would be read as one more.
    s.LastPresetLoadedForStandalone = juce::String::fromUTF8 ("/presets/Gl\xc3\xbc" "ck.qz731preset");
    // Filled by position, so the values follow the order of the struct's members: the preset type
    // 2 stands before the two flags here, while the file has its key after them.
    s.lastStandalonePreset = { "Factory", "Keys", "Glass", "Glass Keys", "/p/Glass.qz731preset", "bright, soft",
                               "abc-123", 2, true, true };
    s.lastPrefPage = "Cables";
    s.bPinPresetDrop = true;
    s.bDoOpenGLCheck = false;
    // 1.5 is the largest zoom a load gives back (a stored 2 becomes 1.5), so a higher value here
    // would not survive the round trip.
    s.lastPluginZoom = 1.5;
    s.bRememberLastPluginControllerInfo = false;
    s.bLocalWantsNotifications = false;
    s.bAwaitingMessageFromServer = true;
    s.UpdateMode = 2;
    s.bShouldShowUpdatesOnToolbar = false;
    s.lastPluginBuildNumWeAskedAbout = 17;
    s.lastInstallerBuildWeAskedAbout = 23;
    s.bAskToSave = true;
    s.bMPEMode = true;
    s.bShowMPEHighlitedControls = false;
    s.bDisplayMPEWarning = false;
    s.activeTheme = "Dark";
    s.bNewMappingsAreGlobal = false;
    s.audioDeviceSettings = juce::parseXML ("<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"hw:0\"/>");
    c.TransButCurJack = false;
    c.Antensity = 0.25;
    c.CablesMoveAway = true;
    c.b3DCables = false;
    c.CableShadows = false;
    c.CableThickness = 1.75;
    // Has to lie between 0 and 1, because the load clamps to that range. Like the tempo, it has no
    // exact binary form and so tests the digits of the stored text.
    c.TransparencyLevel = 0.6f;
    c.AnimateCables = false;
    c.CableColor = 0x0012ABCD; // alpha 0: written without leading zeros
    c.RandomCableColor = false;
    c.bDoJackPlatterAnimations = false;
    c.ShowingCables = false;
}

// Puts the account into the live store client and not into the settings object, because that is
// where the save takes it from. The client's lock is held over all the assignments, so a thread
// that takes the same lock can't see a half-changed account.
void SetLiveAccount (const juce::String& user, const juce::String& token)
{
    auto* internet = KXInternet::get();
    const juce::ScopedLock sl (internet->mLock);
    internet->mWebVars.username = user;
    // Set just so that a test can search the saved file for this text and find that the password
    // did not get there.
    internet->mWebVars.password = "never-stored-password";
    internet->mWebVars.accessToken = token;
    internet->mWebVars.lastCatalogCheck = CATALOG_CHECK;
    internet->mWebVars.lastProductCheck = PRODUCT_CHECK;
}

// Returns the permission bits, or -1 if stat fails. Because stat follows links, the result for a
// link is the mode of its target; tests that care about the difference also ask isSymbolicLink.
int FileMode (const juce::File& file)
{
    struct stat info;
    // st_mode holds the file type as well; the mask cuts it off, so a regular file with mode
    // 0100600 gives 0600.
    return stat (file.getFullPathName().toRawUTF8(), &info) == 0 ? (int) (info.st_mode & 0777) : -1;
}
} // namespace

//==============================================================================
TEST_F (SettingsFile, EverySettingSurvivesSaveAndLoad)
{
    auto* prefs = StartPrefs();
    // The MPE and OpenGL keys take part in a save or load only if the object says it supports
    // them. Without these flags the key list below would lack them and the comparison with
    // SAVED_KEYS would fail.
    prefs->mSupportsMPE = prefs->mSupportsOpenGL = true;
    SetEveryField (*prefs);
    // The two-byte character shows that enciphering and deciphering work on the token's UTF-8
    // bytes without harm.
    const auto token = juce::String::fromUTF8 ("tok-\xc3\xbc-0123456789abcdef");
    SetLiveAccount ("player@example.com", token);
    KXInternet::get()->bUseTestServer = true;

    prefs->SaveAppProps();
    EXPECT_TRUE (prefs->mSettings.UseTestServer) << "the save copies the client's test-server flag";

    const auto saved = ReadSettingsFile();
    // Comparing the joined lists finds a lacking key, an extra key and a changed order in one
    // step. A setting newly added to the save therefore needs its key in SAVED_KEYS, at the right
    // place.
    EXPECT_EQ (saved.getAllKeys().joinIntoString (","), SAVED_KEYS.joinIntoString (","))
        << "every key, in save order, and nothing else";
    // 0x0012ABCD has alpha 0, so its hex text is six digits long and not eight.
    EXPECT_EQ (saved["CableColor"], "12abcd");
    EXPECT_EQ (saved["KnobStyle"], "1");
    EXPECT_EQ (saved["LoggingOn"], "0");
    // Searches the raw text of the file and not one key, so the password would be found under
    // whatever name it was written.
    EXPECT_FALSE (SettingsPath().loadFileAsString().contains ("never-stored-password"));

    // A fresh object reads the file back.
    ReleaseSingletons();
    prefs = StartPrefs();
    // The flags belong to the object and not to the file, so the new object needs them again, and
    // before the load.
    prefs->mSupportsMPE = prefs->mSupportsOpenGL = true;
    prefs->LoadAppProps();

    const auto& s = prefs->mSettings;
    // An exact comparison on purpose: the stored text must lead back to the same float, not to one
    // close by.
    EXPECT_EQ (s.LastStandaloneTempo, 97.3f);
    EXPECT_EQ (s.CableSettings.TransparencyLevel, 0.6f);
    EXPECT_EQ (s.CableSettings.CableColor, 0x0012ABCDu);
    EXPECT_EQ (s.KnobStyle, 5);
    EXPECT_EQ (s.LastPresetLoadedForStandalone, juce::String::fromUTF8 ("/presets/Gl\xc3\xbc" "ck.qz731preset"));
    EXPECT_EQ (s.lastStandalonePreset.id, "abc-123");
    EXPECT_TRUE (s.lastStandalonePreset.bIsDeletedFactoryPreset);
    ASSERT_NE (s.audioDeviceSettings, nullptr);
    EXPECT_EQ (s.audioDeviceSettings->getStringAttribute ("audioOutputDeviceName"), "hw:0");
    EXPECT_FALSE (s.UseTestServer) << "never written, so it reads as false";
    EXPECT_EQ (juce::Logger::getCurrentLogger(), nullptr) << "LoggingOn was stored off";

    EXPECT_EQ (s.mWebVars.username, "player@example.com");
    EXPECT_EQ (s.mWebVars.accessToken, token);
    EXPECT_EQ (s.mWebVars.lastCatalogCheck, CATALOG_CHECK);
    EXPECT_EQ (s.mWebVars.lastProductCheck, PRODUCT_CHECK);
    {
        // Asks without creating, so that the check can't itself bring the client into being: a
        // non-null result here is the work of the load.
        auto* internet = KXInternet::getWithoutCreating();
        ASSERT_NE (internet, nullptr) << "the load hands the account to the store client";
        const juce::ScopedLock sl (internet->mLock);
        EXPECT_EQ (internet->mWebVars.accessToken, token);
        EXPECT_EQ (internet->mWebVars.lastProductCheck, PRODUCT_CHECK);
        EXPECT_EQ (internet->mLastSignedInUser, "player@example.com");
    }

    // Saving what was loaded into a new file gives the same file: every key was read into its own field.
    prefs->mAppProperties->setStorageParameters (prefs->mAppProperties->getStorageParameters());
    // The old file goes first, so that the comparison below reads text written by the second save
    // and not the file of the first.
    ASSERT_TRUE (SettingsPath().deleteFile());
    prefs->SaveAppProps();
    // getDescription joins the keys with their values, so one comparison covers the whole file.
    // That includes the enciphered token, which means the same token and phrase must give the same
    // stored text again.
    EXPECT_EQ (ReadSettingsFile().getDescription(), saved.getDescription());
}

// Runs a table of small files through LoadAppProps. A key that is absent has one of two results,
// and the table fixes which: the field keeps its value (cable colour, bAskToSave, lastPrefPage),
// or it gets a default of its own (KnobStyle 6, tempo 120, quality 1). Bad text has rules of its
// own as well, so a change to the load should be checked against both groups.
TEST_F (SettingsFile, LoadRulesForMissingAndBadValues)
{
    using Check = std::function<void (KXPrefs&)>;
    // One load to try: the file's keys and texts in pairs, a step that prepares the fields, and a
    // step that checks them after the load.
    struct Case
    {
        const char* name;
        juce::StringArray file;          // key, text, key, text ...
        Check before;                    // field values before the load
        Check expect;
    };
    // For cases that start from the values the object has when it is new.
    auto none = [] (KXPrefs&) {};

    // Some rules with numbers: KnobStyle text n becomes style 6 - n for 0 to 2, so "2" gives 4,
    // while "7" is out of range and changes nothing. Tempo 450 is accepted but 451 and 0.5 fall
    // back to 120. Zoom is clamped to 0.5 and 1.5, yet "abc" is no positive number and keeps the
    // old 1.25. A bool is read as a number, so "2" is true and "yes" is false.
    const Case cases[] = {
        { "KnobStyle 7 keeps", { "KnobStyle", "7" }, [] (KXPrefs& p) { p.mSettings.KnobStyle = 4; },
          [] (KXPrefs& p) { EXPECT_EQ (p.mSettings.KnobStyle, 4); } },
        { "KnobStyle 2 is style 4", { "KnobStyle", "2" }, none,
          [] (KXPrefs& p) { EXPECT_EQ (p.mSettings.KnobStyle, 4); } },
        { "KnobStyle missing is style 6", {}, [] (KXPrefs& p) { p.mSettings.KnobStyle = 4; },
          [] (KXPrefs& p) { EXPECT_EQ (p.mSettings.KnobStyle, 6); } },
        { "tempo 0.5", { "LastStandaloneTempo", "0.5" }, none,
          [] (KXPrefs& p) { EXPECT_EQ (p.mSettings.LastStandaloneTempo, 120.0f); } },
        { "tempo 451", { "LastStandaloneTempo", "451" }, none,
          [] (KXPrefs& p) { EXPECT_EQ (p.mSettings.LastStandaloneTempo, 120.0f); } },
        { "tempo 450", { "LastStandaloneTempo", "450" }, none,
          [] (KXPrefs& p) { EXPECT_EQ (p.mSettings.LastStandaloneTempo, 450.0f); } },
        { "tempo not a number", { "LastStandaloneTempo", "fast" }, none,
          [] (KXPrefs& p) { EXPECT_EQ (p.mSettings.LastStandaloneTempo, 120.0f); } },
        { "tempo missing", {}, [] (KXPrefs& p) { p.mSettings.LastStandaloneTempo = 90.0f; },
          [] (KXPrefs& p) { EXPECT_EQ (p.mSettings.LastStandaloneTempo, 120.0f); } },
        { "quality like atoi", { "LastStandaloneQuality", "3x" }, none,
          [] (KXPrefs& p) { EXPECT_EQ (p.mSettings.LastStandaloneQuality, 3); } },
        { "quality without digits", { "LastStandaloneQuality", "x" }, none,
          [] (KXPrefs& p) { EXPECT_EQ (p.mSettings.LastStandaloneQuality, 0); } },
        { "quality missing", {}, [] (KXPrefs& p) { p.mSettings.LastStandaloneQuality = 5; },
          [] (KXPrefs& p) { EXPECT_EQ (p.mSettings.LastStandaloneQuality, 1); } },
        { "transparency above 1", { "TransparencyLevel", "1.7" }, none,
          [] (KXPrefs& p) { EXPECT_EQ (p.mSettings.CableSettings.TransparencyLevel, 1.0f); } },
        { "transparency below 0", { "TransparencyLevel", "-0.2" }, none,
          [] (KXPrefs& p) { EXPECT_EQ (p.mSettings.CableSettings.TransparencyLevel, 0.0f); } },
        { "colour half-transparent red", { "CableColor", "80ff0000" }, none,
          [] (KXPrefs& p) { EXPECT_EQ (p.mSettings.CableSettings.CableColor, 0x80FF0000u); } },
        { "colour skips non-hex characters", { "CableColor", "#80-ff-00-00" }, none,
          [] (KXPrefs& p) { EXPECT_EQ (p.mSettings.CableSettings.CableColor, 0x80FF0000u); } },
        { "colour missing keeps", {}, none,
          [] (KXPrefs& p) { EXPECT_EQ (p.mSettings.CableSettings.CableColor, 0xFFF0EB26u); } },
        { "bool from a non-zero number", { "bAskToSave", "2" }, none,
          [] (KXPrefs& p) { EXPECT_TRUE (p.mSettings.bAskToSave); } },
        { "bool from text is false", { "AddUndoForControls", "yes" }, none,
          [] (KXPrefs& p) { EXPECT_FALSE (p.mSettings.AddUndoForControls); } },
        { "bool missing keeps", {}, [] (KXPrefs& p) { p.mSettings.bAskToSave = true; },
          [] (KXPrefs& p) { EXPECT_TRUE (p.mSettings.bAskToSave); } },
        { "missing keys with their own default", {},
          [] (KXPrefs& p) {
              // These fields get values that differ from the defaults expected below. If the load
              // merely left them alone, the checks would fail.
              p.mSettings.LoadLastPresetStandalone = false;
              p.mSettings.bPinPresetDrop = p.mSettings.UseTestServer = true;
              p.mSettings.UpdateMode = 3;
              p.mSettings.mWebVars.username = "someone";
              p.mSettings.lastStandalonePreset.presetType = 2;
          },
          [] (KXPrefs& p) {
              EXPECT_TRUE (p.mSettings.LoadLastPresetStandalone);
              EXPECT_FALSE (p.mSettings.bPinPresetDrop || p.mSettings.UseTestServer);
              // UpdateMode goes back to 0 from the 3 set before, so an absent key resets it and
              // does not keep it.
              EXPECT_EQ (p.mSettings.UpdateMode, 0);
              EXPECT_TRUE (p.mSettings.mWebVars.username.isEmpty());
              EXPECT_EQ (p.mSettings.lastStandalonePreset.presetType, 0);
          } },
        { "texts missing keep", {}, [] (KXPrefs& p) { p.mSettings.lastPrefPage = p.mSettings.activeTheme = "X"; },
          [] (KXPrefs& p) { EXPECT_EQ (p.mSettings.lastPrefPage + p.mSettings.activeTheme, "XX"); } },
        { "device settings that are no XML", { "audioDeviceSettings", "not <xml" },
          [] (KXPrefs& p) { p.mSettings.audioDeviceSettings = std::make_unique<juce::XmlElement> ("OLD"); },
          [] (KXPrefs& p) { EXPECT_EQ (p.mSettings.audioDeviceSettings, nullptr); } },
        { "check time unreadable", { "lastCatalogCheck", "yesterday" }, none,
          [] (KXPrefs& p) { EXPECT_EQ (p.mSettings.mWebVars.lastCatalogCheck.toMilliseconds(), 0); } },
        { "zoom that is no positive number keeps", { "lastPluginZoom", "abc" },
          [] (KXPrefs& p) { p.mSettings.lastPluginZoom = 1.25; },
          [] (KXPrefs& p) { EXPECT_EQ (p.mSettings.lastPluginZoom, 1.25); } },
        { "zoom 2 is the largest offered", { "lastPluginZoom", "2" }, none,
          [] (KXPrefs& p) { EXPECT_EQ (p.mSettings.lastPluginZoom, 1.5); } },
        { "zoom 1e300", { "lastPluginZoom", "1e300" }, none,
          [] (KXPrefs& p) { EXPECT_EQ (p.mSettings.lastPluginZoom, 1.5); } },
        { "zoom 0.1 is the smallest offered", { "lastPluginZoom", "0.1" }, none,
          [] (KXPrefs& p) { EXPECT_EQ (p.mSettings.lastPluginZoom, 0.5); } },
        { "zoom 0.75", { "lastPluginZoom", "0.75" }, none,
          [] (KXPrefs& p) { EXPECT_EQ (p.mSettings.lastPluginZoom, 0.75); } },
        { "MPE keys ignored without MPE", { "bMPEMode", "1", "bDisplayMPEWarning", "0" }, none,
          [] (KXPrefs& p) { EXPECT_TRUE (! p.mSettings.bMPEMode && p.mSettings.bDisplayMPEWarning); } },
        { "MPE keys read with MPE", { "bMPEMode", "1" }, [] (KXPrefs& p) { p.mSupportsMPE = true; },
          [] (KXPrefs& p) { EXPECT_TRUE (p.mSettings.bMPEMode); } },
        { "OpenGL key ignored without OpenGL", { "UseOpenGL", "1" }, none,
          [] (KXPrefs& p) { EXPECT_FALSE (p.mSettings.UseOpenGL); } },
        { "credential and key overrides",
          { "ClientSecret", "s3cret", "AuthCode", "YXV0aA==", "CipherPassPhrase", "other phrase",
            "TrustedModuleKey", "00ff", "accessToken", EncryptTextToBase64String ("tok", "other phrase"),
            "StoreServerAddress", "https://127.0.0.1:8443/api/", "TestServerAddress", "http://127.0.0.1:8080/" },
          none,
          [] (KXPrefs& p) {
              EXPECT_EQ (p.mClientSecret, "s3cret");
              EXPECT_EQ (p.mAuthCode, "YXV0aA==");
              // The file offers a TrustedModuleKey as well, but the load must not take it, unlike
              // the client secret, the authorisation code and the server addresses around it.
              EXPECT_NE (KXPrefs::TrustedModuleKey(), "00ff") << "the trusted key is built in";
              EXPECT_EQ (p.mStoreServerAddress, "https://127.0.0.1:8443/api/");
              EXPECT_EQ (p.mTestServerAddress, "http://127.0.0.1:8080/");
              // The token in the file was enciphered with "other phrase", so it can be read only
              // if the load takes CipherPassPhrase from the file before it deciphers the token.
              EXPECT_EQ (p.mSettings.mWebVars.accessToken, "tok") << "deciphered with the overriding phrase";
          } },
    };

    for (auto& c : cases)
    {
        // The cases share the same check and loop lines, so the case name is needed to tell from a
        // failure which one it was.
        SCOPED_TRACE (c.name);
        WriteSettingsFile (c.file);
        CapturingLogger log; // keeps the usage log closed
        auto* prefs = StartPrefs();
        // Has to come between the start and the load: the start makes a new object, which would
        // lose earlier changes, and the load is what is being tested against these values.
        c.before (*prefs);
        prefs->LoadAppProps();
        c.expect (*prefs);
        // The object goes before its file does. A JUCE properties file with unsaved changes writes
        // them when it is destroyed, which could bring the deleted file back for the next case.
        ReleaseSingletons();
        SettingsPath().deleteFile();
    }
}

// Fixes the text form of the two settings whose stored form differs from the number in memory. The
// colour is also loaded again, since hex text without leading zeros must be read from its right
// end: "ff0000" is 0x00FF0000, not an opaque red.
TEST_F (SettingsFile, SaveWritesStoredForms)
{
    struct Case { int knobStyle; juce::uint32 colour; const char* storedStyle; const char* storedColour; };
    // Styles 6, 5 and 4 are stored as 0, 1 and 2. Style 3 has no index and is stored as "0", which
    // a load turns into style 6; that is why the second half compares the colour and not the
    // style.
    const Case cases[] = {
        { 6, 0xFFF0EB26, "0", "fff0eb26" },
        { 5, 0x00FF0000, "1", "ff0000" },
        { 4, 0x80FF0000, "2", "80ff0000" },
        { 3, 0x00000000, "0", "0" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.storedColour);
        auto* prefs = StartPrefs();
        prefs->mSettings.KnobStyle = c.knobStyle;
        prefs->mSettings.CableSettings.CableColor = c.colour;
        prefs->SaveAppProps();
        const auto saved = ReadSettingsFile();
        EXPECT_EQ (saved["KnobStyle"], c.storedStyle);
        EXPECT_EQ (saved["CableColor"], c.storedColour);

        // The first object has to go, or the load below would start from a colour that is already
        // in memory.
        ReleaseSingletons();
        CapturingLogger log; // keeps the usage log closed
        prefs = StartPrefs();
        prefs->LoadAppProps();
        EXPECT_EQ (prefs->mSettings.CableSettings.CableColor, c.colour) << "reads back the same";
        ReleaseSingletons();
        SettingsPath().deleteFile();
    }
}

// A save writes its own keys into the existing set and does not start from an empty one. Keys it
// passes over, such as overrides put into the file by hand, must therefore still be there
// afterwards with their text unchanged.
TEST_F (SettingsFile, SaveLeavesKeysItDoesNotWrite)
{
    // LoggingOn is 0 so that the load opens no usage log, the job a CapturingLogger does in other
    // tests.
    WriteSettingsFile ({ "UseTestServer", "1", "bMPEMode", "1", "UseOpenGL", "1", "audioDeviceSettings", "not <xml",
                         "ClientSecret", "s3cret", "CipherPassPhrase", "other phrase", "LoggingOn", "0" });
    // The support flags stay unset here, so the load ignores bMPEMode and UseOpenGL. The save must
    // then not put the object's own values over the stored "1".
    auto* prefs = StartPrefs();
    prefs->LoadAppProps();
    EXPECT_TRUE (prefs->mSettings.UseTestServer);
    prefs->SaveAppProps();

    const auto saved = ReadSettingsFile();
    EXPECT_EQ (saved["UseTestServer"], "1");
    EXPECT_EQ (saved["bMPEMode"], "1");
    EXPECT_EQ (saved["UseOpenGL"], "1");
    // This text is no XML, so the load leaves audioDeviceSettings null. A null pointer makes the
    // save leave the key alone, and the stored text stays as it was.
    EXPECT_EQ (saved["audioDeviceSettings"], "not <xml");
    EXPECT_EQ (saved["ClientSecret"], "s3cret");
    EXPECT_EQ (saved["CipherPassPhrase"], "other phrase");
    // Overrides that were not in the file must not appear in it through a save, or a built-in
    // value would end up on disk.
    EXPECT_FALSE (saved.containsKey ("AuthCode"));
    EXPECT_FALSE (saved.containsKey ("TrustedModuleKey"));
}

// Looks for the token in the whole file and not just under its key, then deciphers the stored text
// with the right phrase and with a wrong one.
TEST_F (SettingsFile, AccessTokenIsStoredEnciphered)
{
    auto* prefs = StartPrefs();
    const juce::String token ("eyJhbGciOi.secret-access-token.42");
    SetLiveAccount ("player@example.com", token);
    prefs->SaveAppProps();

    const auto stored = ReadSettingsFile()["accessToken"];
    const auto fileText = SettingsPath().loadFileAsString();
    EXPECT_FALSE (fileText.contains (token));
    // Also looks for a piece from the middle of the token, which would still be found if just its
    // ends had been altered.
    EXPECT_FALSE (fileText.contains ("secret-access-token"));
    EXPECT_TRUE (stored.isNotEmpty());
    EXPECT_EQ (DecryptTextFromBase64String (stored, prefs->mCipherPassPhrase), token);
    // Shows that the result depends on the phrase: a plain encoding such as Base64 alone would
    // pass the searches above but would not need the right key.
    EXPECT_NE (DecryptTextFromBase64String (stored, "another key"), token);
}

// Checks the permission bits after the first save and again after a second one, since the mode
// belongs to the file on disk and a replacing save makes a new file.
TEST_F (SettingsFile, FileAndFolderAreOwnerOnly)
{
    auto* prefs = StartPrefs();
    prefs->SaveAppProps();
    EXPECT_EQ (FileMode (SettingsPath()), 0600);
    EXPECT_EQ (FileMode (SettingsPath().getParentDirectory()), 0700);

    // Each save replaces the file with a new one: it must be made owner-only again.
    prefs->mSettings.KnobStyle = 4;
    // The changed style matters: a save that finds nothing changed writes nothing, and the mode
    // would then be checked on the first file once more.
    prefs->SaveAppProps();
    EXPECT_EQ (ReadSettingsFile()["KnobStyle"], "2");
    EXPECT_EQ (FileMode (SettingsPath()), 0600);
    EXPECT_TRUE (SettingsPath().getParentDirectory().findChildFiles (juce::File::findFiles, false, "*temp*").isEmpty())
        << "no temporary sibling stays behind";
}

// Feeds the load with files it must refuse. For each one it expects the default settings, exactly
// one log line from the load, a complete new file from the next save, and, where there was
// content, the refused file kept beside it byte for byte.
TEST_F (SettingsFile, MissingEmptyOrDamagedFileGivesDefaults)
{
    juce::MemoryBlock binaryForm;
    {
        // JUCE's binary properties form is readable by JUCE but is not ours: it counts as damaged.
        const auto binaryFile = home.getChildFile ("binary.settings");
        juce::PropertiesFile::Options options;
        options.storageFormat = juce::PropertiesFile::storeAsBinary;
        juce::PropertiesFile file (binaryFile, options);
        file.setValue ("KnobStyle", 2);
        ASSERT_TRUE (file.save());
        binaryFile.loadFileAsData (binaryForm);
    }

    // Inputs that crashed, hung or flooded JUCE's parsers; none may reach them.
    auto text = [] (const juce::String& s) { return juce::MemoryBlock (s.toRawUTF8(), s.getNumBytesAsUTF8()); };
    // A valid entry that goes into several of the damaged texts. If a load accepted part of such a
    // file, KnobStyle would become 4 and not stay at 6.
    const auto value = juce::String ("<VALUE name=\"KnobStyle\" val=\"2\"/>");
    juce::MemoryOutputStream compressed;
    // The marker by which JUCE knows its compressed properties form, so that the block looks
    // genuine up to its body.
    compressed.writeInt (juce::ByteOrder::littleEndianInt ("CROP"));
    {
        // The inner scope is needed because the compressor passes on its last bytes when it is
        // destroyed; the block is complete only after that.
        juce::GZIPCompressorOutputStream gzip (compressed);
        gzip.writeInt (1 << 30); // a count the file cannot hold
        for (int i = 0; i < 100000; ++i)
            gzip.writeString ("k");
    }
    juce::String manyKeys ("<PROPERTIES>");
    // The loop includes 4096, so the text holds 4097 keys, k0 to k4096.
    for (int i = 0; i <= 4096; ++i)
        manyKeys << "<VALUE name=\"k" << i << "\" val=\"1\"/>";
    manyKeys << "</PROPERTIES>";

    // Here exists says whether a file is written at all, and keptAside whether the save should
    // keep it as the damaged copy. An absent or empty file has nothing worth keeping, so both are
    // false or the second one is.
    struct Case { const char* name; bool exists; juce::MemoryBlock content; bool keptAside; };
    const Case cases[] = {
        { "missing", false, {}, false },
        { "empty", true, {}, false },
        { "not XML", true, juce::MemoryBlock ("KnobStyle=2\x01\x02", 13), true },
        { "wrong root", true, juce::MemoryBlock ("<SETTINGS><VALUE name=\"KnobStyle\" val=\"2\"/></SETTINGS>", 55), true },
        { "binary form", true, binaryForm, true },
        { "compressed binary form", true, compressed.getMemoryBlock(), true },
        { "deep nesting", true,
          text ("<PROPERTIES>" + value + juce::String::repeatedString ("<a>", 100000) + "</PROPERTIES>"), true },
        { "invalid UTF-8", true, juce::MemoryBlock ("<PROPERTIES><VALUE name=\"\xc0\xaf\" val=\"2\"/></PROPERTIES>", 51),
          true },
        { "cut off", true, text ("<PROPERTIES>" + value + "<VALUE name=\"x\" val=\"2"), true },
        { "document type", true,
          text ("<!DOCTYPE PROPERTIES [<!ENTITY a \"aaaa\">]><PROPERTIES>" + value + "</PROPERTIES>"), true },
        { "markup nested in a value", true,
          text ("<PROPERTIES>" + value + "<VALUE name=\"x\" val=\"" + juce::String::repeatedString ("&lt;a&gt;", 1000)
                + "\"/></PROPERTIES>"), true },
        { "too many keys", true, text (manyKeys), true },
        { "too large", true, text ("<PROPERTIES>" + value + juce::String::repeatedString (" ", 5 << 20) + "</PROPERTIES>"),
          true },
    };

    const auto damagedCopy = SettingsPath().getSiblingFile ("Plinkett 72Q.settings.damaged");
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The folder has to be made anew for each case, because the end of the loop deletes it
        // with all that is in it.
        ASSERT_TRUE (SettingsPath().getParentDirectory().createDirectory());
        // An older copy is put there so that both outcomes can be seen: either the new damaged
        // file takes its place, or its text is still the same at the end.
        ASSERT_TRUE (damagedCopy.replaceWithText ("an older damaged file"));
        if (c.exists)
        {
            ASSERT_TRUE (SettingsPath().create().wasOk()
                         && SettingsPath().appendData (c.content.getData(), c.content.getSize()));
        }

        CapturingLogger log; // also keeps the usage log closed
        auto* prefs = StartPrefs();
        prefs->LoadAppProps();
        // 6 is the default. A 4 would mean that the entry with "2" had been read out of a refused
        // file.
        EXPECT_EQ (prefs->mSettings.KnobStyle, 6);
        EXPECT_TRUE (prefs->mSettings.LoadLastPresetStandalone);
        // The load's message has to be the first line captured, and the search from index 1 on
        // finds no second one. The later message about the kept copy is not there yet, because it
        // comes with the save.
        EXPECT_EQ (log.IndexOfPrefix ("KXApplicationProperties:"), 0);
        EXPECT_EQ (log.IndexOfPrefix ("KXApplicationProperties:", 1), -1) << "one line";

        prefs->SaveAppProps();
        // Parsing the whole file with the expected root element shows that the save wrote a full
        // document and did not add to the damaged one.
        EXPECT_NE (juce::parseXMLIfTagMatches (SettingsPath(), "PROPERTIES"), nullptr) << "a complete new file";
        if (c.keptAside)
        {
            juce::MemoryBlock kept;
            damagedCopy.loadFileAsData (kept);
            EXPECT_EQ (kept, c.content) << "the damaged file replaces the older copy, unchanged";
            // An index of 1 or more places this line after the load's own message at index 0.
            EXPECT_GE (log.IndexOfPrefix ("KXApplicationProperties: damaged settings file kept as "), 1);
        }
        else
        {
            EXPECT_EQ (damagedCopy.loadFileAsString(), "an older damaged file");
        }

        ReleaseSingletons();
        // Removes the whole folder, so that neither the settings file nor the damaged copy reaches
        // the next case.
        SettingsPath().getParentDirectory().deleteRecursively();
    }
}

// A leftover is removed only if it is a regular file whose name is the settings name, "_temp", at
// least one lower-case hex digit and then ".settings". So "_temp7" goes, while "_template" stays
// because "l" is no hex digit, and "_temp" stays because no digit follows. The fifo and the link
// have fitting names and are spared for their kind.
TEST_F (SettingsFile, TheStaleSaveSweepTakesOnlyTheWritersOwnTemporaryFiles)
{
    const auto folder = SettingsPath().getParentDirectory();
    ASSERT_TRUE (folder.createDirectory());
    const auto elsewhere = home.getChildFile ("elsewhere.settings");
    ASSERT_TRUE (elsewhere.replaceWithText ("the user's"));
    // This file outside the folder is made old too, so its survival can't be put down to its age.
    ASSERT_TRUE (MakeOld (elsewhere));

    // Every entry is an hour old, so only its name and kind decide.
    const std::vector<SweptEntry> entries {
        { "Plinkett 72Q_temp1a2b3c4d.settings", EntryKind::file, true },
        { "Plinkett 72Q_temp7.settings", EntryKind::file, true },
        { "Plinkett 72Q_template.settings", EntryKind::file, false },
        { "Plinkett 72Q_temp backup.settings", EntryKind::file, false },
        { "Plinkett 72Q_temp.settings", EntryKind::file, false },
        { "Plinkett 72Q_temp1A2B.settings", EntryKind::file, false },      // the writer's digits are lower-case
        { "Plinkett 72Q_temp1a2b.settings.bak", EntryKind::file, false },
        { "Plinkett 72Q_temp5e6f.settings", EntryKind::fifo, false },
        { "Plinkett 72Q_temp9abc.settings", EntryKind::link, false },
    };
    ASSERT_TRUE (MakeOldEntries (folder, entries, elsewhere));

    CapturingLogger log;
    auto* prefs = StartPrefs();
    prefs->LoadAppProps();
    // A changed value gives the save something to write, so that the load and a real save have
    // both run before the folder is examined.
    prefs->mSettings.KnobStyle = 4;
    prefs->SaveAppProps();

    ExpectSwept (folder, entries, log, "Removed the leftover of an interrupted save: ");
    EXPECT_EQ (elsewhere.loadFileAsString(), "the user's");
    ReleaseSingletons();

    // A link in the folder's place: what it leads to is not swept.
    const auto linkedFolder = home.getChildFile ("linked settings");
    // The real folder moves away and a link takes its old path, so the settings path still works
    // but now leads through the link.
    ASSERT_TRUE (folder.moveFileTo (linkedFolder));
    ASSERT_TRUE (linkedFolder.createSymbolicLink (folder, true));
    const auto stale = linkedFolder.getChildFile ("Plinkett 72Q_temp1a2b3c4d.settings");
    ASSERT_TRUE (stale.replaceWithText ("partial"));
    // Name and age are now those of a file that was removed in the first half. That it stays can
    // therefore be due only to the link in the folder's place.
    ASSERT_TRUE (MakeOld (stale));
    prefs = StartPrefs();
    prefs->LoadAppProps();
    prefs->mSettings.KnobStyle = 5;
    prefs->SaveAppProps();
    EXPECT_TRUE (stale.existsAsFile());
}

// Covers a settings path that is a link, first to a file that is not settings and then to a valid
// settings file. In both cases the save must put a regular file in the link's place, and the
// target must keep its mode, which a chmod through the link would have changed.
TEST_F (SettingsFile, ModesAreSetOnTheFileItselfAndStaleTemporaryFilesGo)
{
    // A settings file that is a link: the save replaces the link, and the file it pointed to keeps its mode.
    const auto elsewhere = home.getChildFile ("elsewhere.txt");
    ASSERT_TRUE (elsewhere.replaceWithText ("not the settings"));
    chmod (elsewhere.getFullPathName().toRawUTF8(), 0644);
    ASSERT_TRUE (SettingsPath().getParentDirectory().createDirectory());
    ASSERT_TRUE (elsewhere.createSymbolicLink (SettingsPath(), true));

    // Left by saves that were killed before their rename; a young one may be another process's save under way.
    const auto stale = SettingsPath().getSiblingFile ("Plinkett 72Q_temp1a2b3c4d.settings");
    const auto young = SettingsPath().getSiblingFile ("Plinkett 72Q_temp99999999.settings");
    const auto unrelated = SettingsPath().getSiblingFile ("notes_temp1.txt");
    for (const auto& file : { stale, young, unrelated })
        ASSERT_TRUE (file.replaceWithText ("partial"));
    // Only this one is set back by an hour. The young file has the same kind of name and the
    // present time, so the two differ in age alone.
    ASSERT_TRUE (stale.setLastModificationTime (juce::Time::getCurrentTime() - juce::RelativeTime::hours (1)));

    CapturingLogger log;
    auto* prefs = StartPrefs();
    prefs->LoadAppProps();
    prefs->SaveAppProps();

    EXPECT_EQ (FileMode (elsewhere), 0644);
    EXPECT_EQ (elsewhere.loadFileAsString(), "not the settings");
    // Needed beside the mode check that follows, because FileMode looks through a link and would
    // report the target's mode.
    EXPECT_FALSE (SettingsPath().isSymbolicLink());
    EXPECT_EQ (FileMode (SettingsPath()), 0600);
    EXPECT_FALSE (stale.exists());
    EXPECT_TRUE (young.exists());
    EXPECT_TRUE (unrelated.exists());

    // The target's text is not a settings file, so the load counts it as damaged. What is kept
    // aside is the link itself and not a copy of the text behind it.
    EXPECT_TRUE (SettingsPath().getSiblingFile ("Plinkett 72Q.settings.damaged").isSymbolicLink())
        << "the damaged file, a link, was kept as it was";

    // A link to a readable settings file: read through it, then replaced by a file of its own.
    ReleaseSingletons();
    const auto shared = home.getChildFile ("shared.settings");
    // Moves the good file just saved out of the folder, so that the new link leads to settings
    // that can be read.
    ASSERT_TRUE (SettingsPath().moveFileTo (shared));
    chmod (shared.getFullPathName().toRawUTF8(), 0644);
    ASSERT_TRUE (shared.createSymbolicLink (SettingsPath(), true));
    prefs = StartPrefs();
    prefs->LoadAppProps();
    // Style 4 is a change from the stored value; without a change the save would have no reason to
    // write, and the link would stay.
    prefs->mSettings.KnobStyle = 4;
    prefs->SaveAppProps();
    EXPECT_EQ (FileMode (shared), 0644);
    EXPECT_FALSE (SettingsPath().isSymbolicLink());
    EXPECT_EQ (ReadSettingsFile()["KnobStyle"], "2");
}

// Makes a save fail and checks what is said about it: one log line that names the file and one
// message to the user. A second failed save must not repeat that message.
TEST_F (SettingsFile, FailedSaveLogsOneLineNamingTheFile)
{
    auto* prefs = StartPrefs();
    // Has the properties object made while the folder is still in order, so that the failure below
    // belongs to the save and not to the opening.
    ASSERT_NE (prefs->mAppProperties->getUserSettings(), nullptr);

    // A file where the folder should be: no save can succeed, whatever the user's rights.
    const auto folder = SettingsPath().getParentDirectory();
    ASSERT_TRUE (folder.deleteRecursively());
    ASSERT_TRUE (folder.replaceWithText ("in the way"));

    CapturingLogger log;
    prefs->SaveAppProps();
    // One line of its own, and the line of the musician being told, once.
    const auto failure = "KXApplicationProperties: could not save the settings file " + SettingsPath().getFullPathName();
    ASSERT_EQ (log.Lines().size(), 2) << log.Lines().joinIntoString ("\n");
    EXPECT_EQ (log.Lines()[0], failure);
    EXPECT_TRUE (log.Lines()[1].startsWith ("FileLayer: told the musician: ") && log.Lines()[1].contains ("Your settings"))
        << log.Lines()[1];
    log.Clear();
    // A new value makes the second call try to write again, and so fail again.
    prefs->mSettings.LastStandaloneTempo = 99.0f;
    prefs->SaveAppProps();
    // Looks just for the message to the user, so the second failure may still log its own line
    // about the file.
    for (const auto& line : log.Lines())
        EXPECT_FALSE (line.startsWith ("FileLayer: told the musician: ")) << "the musician heard of it already";
    EXPECT_EQ (prefs->mSettings.KnobStyle, 6) << "the settings stay in memory";
}

// Uses inotify to count how often the settings file is really replaced, which the contents alone
// can't show: ten writes in a row would leave the same text as one.
TEST_F (SettingsFile, SaveIsOneWholeWriteAndOnDiskWhenItReturns)
{
    auto* prefs = StartPrefs();
    auto* settings = prefs->mAppProperties->getUserSettings();
    ASSERT_NE (settings, nullptr);

    // Every write replaces the file by a rename into its folder: count those.
    const int watcher = inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE (watcher, 0);
    // The watch is on the folder and not on the file, because each replacement brings a new file
    // and a watch on the old one would see no more.
    ASSERT_GE (inotify_add_watch (watcher, SettingsPath().getParentDirectory().getFullPathName().toRawUTF8(),
                                  IN_MOVED_TO | IN_CLOSE_WRITE),
               0);
    // Reads the waiting events until there are none left and returns the count since the last
    // call. The watcher is non-blocking, so the final read gives -1 and ends the loop instead of
    // waiting.
    auto writesSoFar = [watcher, this] {
        int renames = 0;
        alignas (inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read (watcher, buffer, sizeof (buffer))) > 0;)
            for (ssize_t at = 0; at < n;)
            {
                const auto* event = reinterpret_cast<const inotify_event*> (buffer + at);
                // Renames of other files into the folder don't count, and neither do the
                // close-after-write events the watch also reports. The name is there only if len
                // is above 0.
                if ((event->mask & IN_MOVED_TO) != 0 && event->len > 0
                    && juce::String (event->name) == SettingsPath().getFileName())
                    ++renames;
                // Events vary in size, as a name of len bytes follows the fixed part. Stepping by
                // the fixed size alone would land inside a name.
                at += (ssize_t) (sizeof (inotify_event) + event->len);
            }
        return renames;
    };

    SetEveryField (*prefs);
    prefs->SaveAppProps();
    EXPECT_EQ (writesSoFar(), 1) << "a fresh file with every key changed is written once";
    // Written when the save returns: a process killed right after loses nothing.
    EXPECT_EQ (ReadSettingsFile()["tooltipDelayMils"], "1234");

    prefs->SaveAppProps();
    // This holds only because the previous call emptied the queue: the one write counted there is
    // not seen again.
    EXPECT_EQ (writesSoFar(), 0) << "nothing changed, nothing written";

    // Goes straight to the properties object without SaveAppProps, so the write has to come from
    // the change itself.
    settings->setValue ("UserPresetFolder", "/presets");
    EXPECT_EQ (writesSoFar(), 1) << "a change on its own is written at once";
    EXPECT_EQ (ReadSettingsFile()["UserPresetFolder"], "/presets");
    ::close (watcher);
}

namespace
{
/** Products in the catalog the child saves: about 2 MB of cache file, as a full store's catalog is. */
constexpr int CATALOG_ITEMS = 2000;

/** The child of KilledSavesLeaveNothingAStartDoesNotClear: in the home it was given (not a fresh one), it saves the
    settings, the catalog cache and a file through the whole-file writer of the preset caches, over and over until
    it is killed. */
class SavesUntilKilled : public PrefsFixture
{
protected:
    // Both are empty so that the fixture's own preparation and clean-up don't run in the child,
    // which has to work in the home its parent set up and will look at afterwards.
    void SetUp() override {}
    void TearDown() override {}
};

// Lists the temporary files of unfinished saves in one folder, without its subfolders. The names
// begin with a dot, and JUCE's findFiles includes hidden files unless told to ignore them.
juce::Array<juce::File> HiddenPartFiles (const juce::File& folder)
{
    juce::Array<juce::File> found;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, ".*.part"))
        found.add (file);
    return found;
}
} // namespace

// GoogleTest skips tests with this prefix in a normal run, which matters because the loop below
// has no end. The parent starts it with an explicit filter and the switch for disabled tests, and
// passes the preset's path in an environment variable.
TEST_F (SavesUntilKilled, DISABLED_Child)
{
    auto* prefs = StartPrefs();
    prefs->LoadAppProps();
    const auto preset = juce::File (juce::SystemStats::getEnvironmentVariable ("PLINKETT_KILLED_SAVE_PRESET", {}));
    // Large files, so that most of the time goes to writing them and a kill mostly lands mid-save.
    constexpr int DEVICE_ENTRIES = 20000;
    prefs->mSettings.audioDeviceSettings = std::make_unique<juce::XmlElement> ("DEVICESETUP");
    for (int i = 0; i < DEVICE_ENTRIES; ++i)
        prefs->mSettings.audioDeviceSettings->createNewChildElement ("CHANNEL")->setAttribute ("name", "input " + juce::String (i));
    juce::MemoryBlock presetBytes (8 * 1024 * 1024, true);
    Catalog catalog;
    for (int i = 0; i < CATALOG_ITEMS; ++i)
    {
        TCatItem item;
        item.productID = juce::String (1000 + i);
        item.name = "Product " + juce::String (i);
        // 160 times the six characters of "words " make 960 bytes, and 2000 products bring that to
        // about 1.9 MB of descriptions.
        item.description = juce::String::repeatedString ("words ", 160);
        catalog.UpdateItem (item, false);
    }
    TCatItem changing;
    changing.productID = "1000";
    // Product 1000 is the first one made above. Its stored data is fetched so that the item
    // updated in each round still has the name "Product 0", which the parent counts at the end.
    catalog.GetItemByID (changing.productID, changing);
    for (int round = 0;; ++round)
    {
        // Runs from 60 to 159 and then starts over, so the value differs from the round before.
        // That is needed, as a save with nothing changed writes nothing; it also stays within the
        // tempo range a load accepts.
        prefs->mSettings.LastStandaloneTempo = (float) (60 + round % 100);
        prefs->SaveAppProps();
        // One changed byte makes the content differ from round to round while the block keeps its
        // size of 8 MiB.
        static_cast<char*> (presetBytes.getData())[0] = (char) round;
        WholeFile::Write (preset, presetBytes);
        changing.shortDescription = "round " + juce::String (round);
        catalog.UpdateItem (changing, false);
        catalog.WriteCatalog();
    }
}

// Shows that killing a process in the middle of a save harms neither the old file nor the next
// start. It watches three folders, kills one child after another just as a temporary file appears,
// and then lets a real start read the files and clear the leftovers.
TEST_F (SettingsFile, KilledSavesLeaveNothingAStartDoesNotClear)
{
    // The preset lies where a start's scan reads it: a category folder of the user's collection.
    const auto preset = ProductFolder().getChildFile ("Presets/User Presets/Keys/Loop.qz731preset");
    ASSERT_TRUE (preset.getParentDirectory().createDirectory());
    ::setenv ("PLINKETT_KILLED_SAVE_PRESET", preset.getFullPathName().toRawUTF8(), 1);
    // The child is this same test program, run with a filter that picks the endless test.
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();

    // Kill -9 children the moment a save has made its temporary file, each kill after saves of another kind, until
    // every kind of save left one behind and the catalog's save was cut five times.
    const int watch = ::inotify_init1 (IN_CLOEXEC);
    ASSERT_GE (watch, 0);
    const auto settingsFolder = SettingsPath().getParentDirectory();
    const auto cacheFolder = ProductFolder().getChildFile ("Cache");
    // The order counts: the index is the kind of save that a kill aims at, and index 2 has to stay
    // the catalog's folder because the count of catalog kills relies on it.
    const juce::File folders[] = { settingsFolder, preset.getParentDirectory(), cacheFolder };
    int watched[3] {};
    for (int i = 0; i < 3; ++i)
    {
        // The folders must exist before the watch is added, since inotify can't watch a path that
        // isn't there. The child then finds them ready.
        ASSERT_TRUE (folders[i].createDirectory());
        watched[i] = ::inotify_add_watch (watch, folders[i].getFullPathName().toRawUTF8(), IN_CREATE);
        ASSERT_GE (watched[i], 0);
    }

    constexpr int MAX_KILLS = 40, CATALOG_KILLS = 5;
    std::set<juce::String> foldersWithLeftovers;
    int leftovers = 0, catalogKills = 0;
    // Goes on until three folders have had a leftover and five kills have cut the catalog's save,
    // with 40 kills as the limit. A kill can come too late to leave a file, so the number of
    // rounds isn't fixed.
    for (int kill = 0; kill < MAX_KILLS && (foldersWithLeftovers.size() < 3 || catalogKills < CATALOG_KILLS); ++kill)
    {
        juce::ChildProcess child;
        // The 0 asks for no output stream, so the child can't come to a halt on a pipe that nobody
        // reads.
        ASSERT_TRUE (child.start (juce::StringArray { self, "--gtest_filter=SavesUntilKilled.DISABLED_Child",
                                                      "--gtest_also_run_disabled_tests" },
                                  0));
        // A failed ASSERT below leaves the test at once, and the child would go on saving without
        // end if nothing stopped it on the way out.
        const KillOnExit killOnExit { child };
        // A few saves of the chosen kind run whole first, then the next temporary file it makes ends the child.
        const int chosen = kill % 3;
        // Waits for the second temporary file in even rounds and the third in odd ones, so one or
        // two saves of that kind come before the one that is cut. As the kind changes with kill %
        // 3, six rounds cover both counts for the three kinds.
        for (int made = 0; made < 2 + kill % 2;)
        {
            pollfd ready { watch, POLLIN, 0 };
            // poll gives 1 when events are waiting and 0 after 60 seconds without one, so a child
            // that doesn't save fails the test and does not hang it.
            ASSERT_EQ (::poll (&ready, 1, 60000), 1) << "the child saves nothing";
            alignas (inotify_event) char events[4096];
            const auto length = ::read (watch, events, sizeof (events));
            for (ssize_t at = 0; at < length;)
            {
                const auto* event = reinterpret_cast<const inotify_event*> (events + at);
                // The watch descriptor tells which folder an event came from. Temporary files in
                // the two other folders are passed over, so the kill is timed by the chosen kind
                // of save.
                if (event->wd == watched[chosen] && event->len > 0
                    && juce::String (event->name).endsWith (TemporarySibling::SUFFIX))
                    ++made;
                at += (ssize_t) (sizeof (inotify_event) + event->len);
            }
        }
        ASSERT_TRUE (child.kill());
        // The child has to be gone before the folders are read, or it could still rename or create
        // files during the checks.
        child.waitForProcessToFinish (10000);

        for (const auto& folder : folders)
            for (const auto& file : HiddenPartFiles (folder))
            {
                ++leftovers;
                foldersWithLeftovers.insert (folder.getFullPathName());
                // The temporary file is never readable by more users than the file it replaces
                // (".<name>.<random>.part").
                const auto replaced = folder.getChildFile (file.getFileName().substring (1).upToLastOccurrenceOf (".", false, false)
                                                               .upToLastOccurrenceOf (".", false, false));
                // The name is found by cutting: ".Loop.qz731preset.ab12.part" loses its first dot,
                // then ".part", then ".ab12", and "Loop.qz731preset" remains. A first save has no
                // file to replace yet, so the modes are compared only when there is one.
                if (replaced.existsAsFile())
                {
                    EXPECT_EQ (FileMode (file), FileMode (replaced)) << file.getFullPathName();
                }
            }
        // Counts a kill for the catalog only if it was aimed at that save and the cache folder
        // does hold a temporary file afterwards.
        if (chosen == 2 && ! HiddenPartFiles (cacheFolder).isEmpty())
            ++catalogKills;
    }
    ::close (watch);
    EXPECT_EQ (foldersWithLeftovers.size(), 3u) << leftovers << " leftovers: no kill came mid-save in one folder";
    EXPECT_GE (catalogKills, CATALOG_KILLS);

    // A later start reads whole files and clears what the killed saves left.
    ASSERT_TRUE (InstallBuiltPackage());
    // The complete plug-in is started here, because the leftovers lie in three folders that belong
    // to different parts of it: settings, presets and catalog cache.
    std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
    // The preset folder is read by this scan, so looking for leftovers before it has ended could
    // find files that are still to be cleared.
    WaitForPresetScan();
    EXPECT_GE (KXPrefs::get()->mSettings.LastStandaloneTempo, 60);
    // Every product the child saved comes back (the start adds the module's own product beside them).
    juce::Array<TCatItem> items;
    KXInternet::get()->mCatalog.GetItems (items, nullptr);
    int saved = 0;
    // Counts by the name prefix the child used, so the product the start itself adds doesn't
    // disturb the total of 2000.
    for (const auto& item : items)
        saved += item.name.startsWith ("Product ") ? 1 : 0;
    EXPECT_EQ (saved, CATALOG_ITEMS) << "the catalog is whole";
    for (const auto& folder : folders)
        EXPECT_TRUE (HiddenPartFiles (folder).isEmpty()) << folder.getFullPathName();
    // The settings file that came through the kills must still be readable and writable by its
    // owner alone.
    EXPECT_EQ (FileMode (SettingsPath()), 0600);
    processor.reset();
}
