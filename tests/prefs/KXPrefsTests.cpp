/*
 * Checks the preferences singleton: its defaults, its lifetime by instance count, the last line of
 * its log, and its choice between the user's and the machine's folder. The tests take the object
 * either bare through KXPrefs::get(), which reads no settings file, or through StartPrefs(), which
 * counts an instance and sets the names and storage options that the folder tests rely on. The
 * fixture releases the singleton after each test, so that a changed setting cannot reach the next
 * one.
 */
#include "PrefsFixture.h"

#include "prefs/KXApplicationProperties.h"

namespace
{
using PrefsObject = PrefsFixture;

/** A numeric setting and its default, compared as doubles. */
struct Number
{
    // Each side may have its own arithmetic type, so ints, floats and unsigned colours fit one
    // table. A double holds every 32-bit integer exactly, so the widening loses nothing.
    template <typename Actual, typename Expected>
    Number (const char* n, Actual a, Expected e) : name (n), actual ((double) a), expected ((double) e)
    {
    }
    const char* name;
    double actual, expected;
};

// Hands the folder back so that it can be created within an initialiser; one that exists already
// is left as it is.
juce::File MakeFolder (const juce::File& folder)
{
    folder.createDirectory();
    return folder;
}
} // namespace

TEST_F (PrefsObject, FirstGetHoldsTheDefaults)
{
    // Taken bare, because StartPrefs() would already have filled in the product name and version
    // that are expected empty here.
    auto* prefs = KXPrefs::get();
    const auto& s = prefs->mSettings;
    const auto& c = s.CableSettings;

    struct Flag { const char* name; bool actual, expected; };
    // Both values travel with the name, so that one loop checks every row and a failure says which
    // setting is off.
    const Flag flags[] = {
        { "AddUndoForControls", s.AddUndoForControls, true },
        { "DoubleClickToEdit", s.DoubleClickToEdit, true },
        { "LoggingOn", s.LoggingOn, true },
        { "UseTestServer", s.UseTestServer, false },
        { "bShowTooltipsOnMouseDown", s.bShowTooltipsOnMouseDown, false },
        { "bShowTooltipsWhenAdjustingAControl", s.bShowTooltipsWhenAdjustingAControl, false },
        { "bMouseWheelingOverControlsAdjustsValue", s.bMouseWheelingOverControlsAdjustsValue, false },
        { "UseOpenGL", s.UseOpenGL, false },
        { "bProgramChangesChangePresets", s.bProgramChangesChangePresets, true },
        { "bAllowDraggingOfModulesFromAnySpot", s.bAllowDraggingOfModulesFromAnySpot, false },
        { "bShowingTab", s.bShowingTab.load(), false },
        { "bLastStandaloneShowTab", s.bLastStandaloneShowTab, false },
        { "LoadLastPresetStandalone", s.LoadLastPresetStandalone, true },
        { "bPinPresetDrop", s.bPinPresetDrop, false },
        { "bDoOpenGLCheck", s.bDoOpenGLCheck, true },
        { "bRememberLastPluginControllerInfo", s.bRememberLastPluginControllerInfo, true },
        { "bLocalWantsNotifications", s.bLocalWantsNotifications, true },
        { "bAwaitingMessageFromServer", s.bAwaitingMessageFromServer, false },
        { "bShouldShowUpdatesOnToolbar", s.bShouldShowUpdatesOnToolbar, true },
        { "bAskToSave", s.bAskToSave, false },
        { "bMPEMode", s.bMPEMode, false },
        { "bShowMPEHighlitedControls", s.bShowMPEHighlitedControls, true },
        { "bDisplayMPEWarning", s.bDisplayMPEWarning, true },
        { "bNewMappingsAreGlobal", s.bNewMappingsAreGlobal, true },
        { "TransButCurJack", c.TransButCurJack, true },
        { "bSignalAnimationOn", c.bSignalAnimationOn, true },
        { "CablesMoveAway", c.CablesMoveAway, false },
        { "b3DCables", c.b3DCables, true },
        { "CableShadows", c.CableShadows, true },
        { "AnimateCables", c.AnimateCables, true },
        { "RandomCableColor", c.RandomCableColor, true },
        { "bDoJackPlatterAnimations", c.bDoJackPlatterAnimations, true },
        { "ShowingCables", c.ShowingCables, true },
        { "mHasCables", prefs->mHasCables, false },
        { "mSupportsMPE", prefs->mSupportsMPE, false },
        { "mIsInstrument", prefs->mIsInstrument, true },
        { "mSupportsOpenGL", prefs->mSupportsOpenGL, false },
        { "mHasQWERTYKeyboard", prefs->mHasQWERTYKeyboard, true },
        { "mHasPresetItems", prefs->mHasPresetItems, true },
        { "mHasUndoItems", prefs->mHasUndoItems, true },
        { "mHasZoomItem", prefs->mHasZoomItem, true },
        { "mHasMIDILearnItem", prefs->mHasMIDILearnItem, true },
        { "mHasOversamplingItem", prefs->mHasOversamplingItem, true },
        { "mForceMachineLevelArea", prefs->mForceMachineLevelArea, false },
    };
    for (auto& flag : flags)
        EXPECT_EQ (flag.actual, flag.expected) << flag.name;

    // The expected side must have the setting's own precision: 0.3f widens to about 0.30000001,
    // which is not equal to the double 0.3. The colour is written unsigned because the same bits
    // in a signed int would widen to a negative number.
    const Number numbers[] = {
        { "KnobStyle", s.KnobStyle, 6 },
        { "tooltipDelayMils", s.tooltipDelayMils, 700 },
        { "lastTabShowing", s.lastTabShowing.load(), 0 },
        { "LastStandaloneTempo", s.LastStandaloneTempo, 120 },
        { "LastStandaloneQuality", s.LastStandaloneQuality, 1 },
        { "lastPluginZoom", s.lastPluginZoom, 1.0 },
        { "UpdateMode", s.UpdateMode, 0 },
        { "lastPluginBuildNumWeAskedAbout", s.lastPluginBuildNumWeAskedAbout, -1 },
        { "lastInstallerBuildWeAskedAbout", s.lastInstallerBuildWeAskedAbout, -1 },
        { "Antensity", c.Antensity, 0.5 },
        { "SignalDotSpeed", c.SignalDotSpeed, 200 },
        { "SignalSpawnInterval", c.SignalSpawnInterval, 500 },
        { "CableThickness", c.CableThickness, 1.0 },
        { "TransparencyLevel", c.TransparencyLevel, 0.3f },
        { "CableColor", c.CableColor, 0xFFF0EB26u },
        { "presetType", s.lastStandalonePreset.presetType, 0 },
    };
    for (auto& number : numbers)
        EXPECT_EQ (number.actual, number.expected) << number.name;

    const juce::String emptyTexts[] = { s.LastPresetLoadedForStandalone, s.lastPrefPage, s.activeTheme,
                                        s.lastStandalonePreset.collection, s.lastStandalonePreset.name,
                                        s.lastStandalonePreset.id, s.mWebVars.username, s.mWebVars.accessToken,
                                        prefs->mProductName, prefs->mVersionString, prefs->mModuleProductID };
    for (auto& text : emptyTexts)
        EXPECT_TRUE (text.isEmpty()) << text;
    EXPECT_FALSE (s.lastStandalonePreset.bIsEditedFactoryPreset || s.lastStandalonePreset.bIsDeletedFactoryPreset);
    // Zero milliseconds is what a default-constructed juce::Time holds.
    EXPECT_EQ (s.mWebVars.lastCatalogCheck.toMilliseconds(), 0);
    EXPECT_EQ (s.audioDeviceSettings, nullptr);
    EXPECT_EQ (prefs->mPresetExtension, "preset");

    // The credentials' defaults: a 40-character secret and the RFC Base64 of "53:" and that secret.
    EXPECT_EQ (prefs->mClientSecret.length(), 40);
    EXPECT_TRUE (prefs->mClientSecret.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"));
    EXPECT_EQ (prefs->mAuthCode, juce::Base64::toBase64 ("53:" + prefs->mClientSecret));
    // Base64 turns each started group of 3 bytes into 4 characters: 3 + 40 = 43 bytes make 15
    // groups, so 60 characters, the last two of them padding.
    EXPECT_EQ (prefs->mAuthCode.length(), 60);
    EXPECT_TRUE (prefs->mCipherPassPhrase.isNotEmpty());

    // The constructor reads no file: the settings stay closed until the start-up sets the options.
    EXPECT_EQ (prefs->mAppProperties->getUserSettings(), nullptr);
    EXPECT_FALSE (ProductFolder().exists());
}

// The count goes 1, 2, 1, 0, and the object must live until the last of these steps. StartPrefs()
// adds the first instance.
TEST_F (PrefsObject, LastReleaseDeletesAndNextGetStartsFresh)
{
    auto* prefs = StartPrefs();
    KXPrefs::AddInstance(); // a second instance
    // Differs from the default 6, so the last check can tell a fresh object from the old one.
    prefs->mSettings.KnobStyle = 4;

    KXPrefs::ReleaseInstance();
    ASSERT_EQ (KXPrefs::getWithoutCreating(), prefs) << "the object went while an instance still lives";
    EXPECT_EQ (KXPrefs::InstanceCount(), 1);

    KXPrefs::ReleaseInstance();
    // Asked through getWithoutCreating(), because get() would build a new object and hide the
    // deletion.
    EXPECT_EQ (KXPrefs::getWithoutCreating(), nullptr);
    EXPECT_EQ (KXPrefs::InstanceCount(), 0);

    // An unmatched release must not leave the next instance thinking it is not the first.
    KXPrefs::get();
    // No AddInstance() went before, so the count is already 0 and must stay there. At -1 the next
    // AddInstance() would bring it to 0 in place of 1.
    KXPrefs::ReleaseInstance();
    EXPECT_EQ (KXPrefs::InstanceCount(), 0);

    EXPECT_EQ (KXPrefs::get()->mSettings.KnobStyle, 6);
}

TEST_F (PrefsObject, DeletionEndsTheUsageLogWithTheFinalLine)
{
    StartPrefs()->EnableLogging (true, true);
    juce::Logger::writeToLog ("a line before the end");

    // Deleting the object writes the last line and has to take the logger out as well, or later
    // writeToLog() calls would reach a deleted one.
    ReleaseSingletons();
    EXPECT_EQ (juce::Logger::getCurrentLogger(), nullptr);

    const auto logs = LogFolder().findChildFiles (juce::File::findFiles, false, "*.txt");
    ASSERT_EQ (logs.size(), 1);
    juce::StringArray lines;
    logs[0].readLines (lines);
    // Blank lines are dropped so that the last index is the last written line. The match below is
    // on the line's end, leaving room for what the log puts before the text.
    lines.removeEmptyStrings();
    ASSERT_FALSE (lines.isEmpty());
    EXPECT_TRUE (lines[lines.size() - 1].endsWith (" ~KXPrefs() Final exit")) << lines[lines.size() - 1];
}

TEST_F (PrefsObject, ProductFolderInUserOrMachineArea)
{
    auto* prefs = StartPrefs();
    const auto userFolder = MakerFolder().getChildFile ("Plinkett 72Q").getFullPathName();
    // Has to exist before the calls below, since the machine area is used only when its folder is
    // there.
    const auto machineArea = MakeFolder (home.getChildFile ("machine"));
    const auto machineFolder = machineArea.getChildFile ("BriselAudio").getChildFile ("Plinkett 72Q").getFullPathName();
    prefs->mMachineLevelFolder = machineArea.getFullPathName();

    struct Case { const char* subFolder; bool machineLevel; juce::String expected; };
    // An empty subfolder gives the product folder itself, with no slash added. The flag only picks
    // the area; the path below it is built alike.
    const Case cases[] = {
        { "", false, userFolder },
        { "Settings", false, userFolder + "/Settings" },
        { "", true, machineFolder },
        { "Cache", true, machineFolder + "/Cache" },
    };
    for (auto& c : cases)
        EXPECT_EQ (prefs->GetUserApplicationFolder (c.subFolder, c.machineLevel), c.expected)
            << c.subFolder << " " << c.machineLevel;

    // A machine-level area that does not exist leaves the user's area in its place. Nothing is created.
    prefs->mMachineLevelFolder = home.getChildFile ("no-such-area").getFullPathName();
    EXPECT_EQ (prefs->GetUserApplicationFolder ("Cache", true), userFolder + "/Cache");
    EXPECT_FALSE (ProductFolder().exists());
}

TEST_F (PrefsObject, MachineAreaOnlyWithSharedSignInFile)
{
    auto* prefs = StartPrefs();
    const auto machineArea = MakeFolder (home.getChildFile ("machine"));
    // The file lies under "Shared" and not under a product's name, so its place does not depend on
    // which product asks.
    const auto signIn = machineArea.getChildFile ("BriselAudio").getChildFile ("Shared").getChildFile ("init.data");
    prefs->mMachineLevelFolder = machineArea.getFullPathName();

    EXPECT_FALSE (prefs->ShouldUseCommonMachineLevelArea()) << "no sign-in file";

    // A folder under the very name of the file tells a check for a file from a mere check for
    // existence.
    ASSERT_TRUE (signIn.createDirectory());
    EXPECT_FALSE (prefs->ShouldUseCommonMachineLevelArea()) << "a folder is no sign-in file";

    // The folder must go first: juce::File::create() reports success for a path that exists, even
    // a folder, and no file would be made.
    ASSERT_TRUE (signIn.deleteRecursively());
    ASSERT_TRUE (signIn.create()); // empty: any size counts
    EXPECT_TRUE (prefs->ShouldUseCommonMachineLevelArea());

    // With the file gone, only the flag can make the answer true.
    ASSERT_TRUE (signIn.deleteFile());
    prefs->mForceMachineLevelArea = true;
    EXPECT_TRUE (prefs->ShouldUseCommonMachineLevelArea()) << "forced";

    prefs->mMachineLevelFolder = home.getChildFile ("no-such-area").getFullPathName();
    EXPECT_FALSE (prefs->ShouldUseCommonMachineLevelArea()) << "forced, but the area does not exist";
}
