/*
 * Moves the user's settings between mSettings and the settings file, runs the usage log, and works
 * out folder paths and a machine key. LoadAppProps reads the file over the built-in defaults,
 * switches logging to match and hands the account to the store client; SaveAppProps goes the other
 * way and asks the client for its live account first. The two share key names, the cipher pass
 * phrase and the knob style coding, so a change in one needs its counterpart in the other.
 * Starting the log also starts the store client, and closed loggers are kept until the destructor
 * runs.
 */
#include "prefs/KXPrefs.h"

#include "core/base/UtilityFunctions.h"
#include "prefs/KXApplicationProperties.h"
#include "prefs/RealtimeLog.h"
#include "prefs/StoreAccountLink.h"
#include "prefs/TimeStampLogger.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cmath>
#include <langinfo.h>
#include <locale.h>

#if __has_include("PlinkettTrustedKey.h")
 #include "PlinkettTrustedKey.h"
#endif
#ifndef PLINKETT_TRUSTED_MODULE_KEY
 // Applies when the optional header is absent or does not define the key, so the program builds
 // either way.
 #define PLINKETT_TRUSTED_MODULE_KEY ""
#endif

namespace
{
// Defaults of the credentials; the settings file may override each (see LoadAppProps).
const char* const CLIENT_SECRET = "Wc73wPg2y2ZIi7CgcPSS6Y1jGPYRRM1VxFPGDdlo";
const char* const AUTH_CODE = "NTM2Z7R5RObRlDQjTNrHlnQMzODEXZxeWDdeAkOHSPVMGOk3GfxmTBK0qB=="; // Base64 of "53:" + secret
const char* const STORE_SERVER_ADDRESS = "https://store.briselaudio.com";
const char* const TEST_SERVER_ADDRESS = "https://test-store.briselaudio.com";
// Saved access tokens are encrypted under this phrase. After a change of the default, tokens saved
// earlier no longer decrypt unless the settings file names the old phrase under
// "CipherPassPhrase".
const char* const CIPHER_PASS_PHRASE = "Plinkett 72Q/account:settings-token";

const char* const LAST_PRESET_PREFIX = "last-preset-";

constexpr float DEFAULT_TEMPO = 120.0f;
// The range accepted for a stored tempo. A value outside it is replaced by DEFAULT_TEMPO, not
// moved to the nearer limit.
constexpr float MIN_TEMPO = 1.0f;
constexpr float MAX_TEMPO = 450.0f;

// "KnobStyle" stores 0, 1, 2 for the slider styles 6, 5, 4 (vertical drag, horizontal drag, circular).
constexpr int KNOB_STYLE_BASE = 6;
constexpr int MAX_STORED_KNOB_STYLE = 2;

const char* const MACHINE_SIGN_IN_FOLDER = "Shared";
const char* const MACHINE_SIGN_IN_FILE = "init.data";

juce::String ReadText (const juce::PropertiesFile& settings, const juce::String& key, const juce::String& fallback = {})
{
    return settings.getValue (key, fallback);
}

// A missing or empty entry gives juce::Time(), the start of 1970, so a check that was never made
// counts as a very old one.
juce::Time ReadTime (const juce::PropertiesFile& settings, const juce::String& key)
{
    const auto text = settings.getValue (key);
    return text.isEmpty() ? juce::Time() : juce::Time::fromISO8601 (text);
}

// Turns "name" into "last-preset-name". Loading and saving both build their keys here, which keeps
// the two in step and the preset's fields apart from the other settings.
juce::String LastPresetKey (const char* field)
{
    return juce::String (LAST_PRESET_PREFIX) + field;
}

// The inverse of the mapping in LoadAppProps: style 5 is stored as 6 - 5 = 1 and loads as 6 - 1 =
// 5. A style outside 4 to 6 has no code; style 2 would give 4, so 0 is stored and it comes back as
// style 6.
int StoredKnobStyle (int style)
{
    const int stored = KNOB_STYLE_BASE - style;
    return stored >= 0 && stored <= MAX_STORED_KNOB_STYLE ? stored : 0;
}

/** The processor architecture this program was built for. */
juce::String BuildArchitecture()
{
   #if defined(__x86_64__)
    // The preprocessor decides, so a 32-bit x86 program logs "i386" even on a 64-bit system.
    return "x86_64";
   #elif defined(__aarch64__)
    return "aarch64";
   #elif defined(__i386__)
    return "i386";
   #elif defined(__arm__)
    return "arm";
   #else
    return "unknown";
   #endif
}

/** The computer's name as the desktop shows it: systemd's pretty host name when one is set, else the host name. */
juce::String UserVisibleComputerName()
{
    juce::StringArray lines;
    juce::File ("/etc/machine-info").readLines (lines);
    // The line PRETTY_HOSTNAME="Studio PC" gives Studio PC. An entry that is empty once unquoted
    // does not count, and a missing file has no lines to match, so both end at the plain host
    // name.
    for (auto& line : lines)
        if (line.startsWith ("PRETTY_HOSTNAME="))
            if (auto name = line.fromFirstOccurrenceOf ("=", false, false).unquoted().trim(); name.isNotEmpty())
                return name;
    return juce::SystemStats::getComputerName();
}

/** The fields of /proc/cpuinfo the log names, read in one pass (the value of the last line with each key, as JUCE's
    own lookups take it). */
struct CpuInfo
{
    juce::String model, vendor;
    // Rounded to whole megahertz; 0 when no "cpu MHz" line was found, as empty text parses as 0.
    int megahertz = 0;

    static CpuInfo Read()
    {
        juce::StringArray lines;
        juce::File ("/proc/cpuinfo").readLines (lines);
        juce::String model, vendor, speed;
        for (const auto& line : lines)
        {
            // The line "cpu MHz : 2893.202" is split at its first colon and trimmed on both sides,
            // which gives the key "cpu MHz" and a speed of 2893 after rounding.
            const auto key = line.upToFirstOccurrenceOf (":", false, false).trim();
            // A lambda, so the value is cut out only for the three keys that are wanted; the file
            // repeats its lines for each logical processor.
            const auto value = [&line] { return line.fromFirstOccurrenceOf (":", false, false).trim(); };
            if (key.equalsIgnoreCase ("model name"))
                model = value();
            else if (key.equalsIgnoreCase ("vendor_id"))
                vendor = value();
            else if (key.equalsIgnoreCase ("cpu MHz"))
                speed = value();
        }
        // Where the file has no vendor_id line, the model text stands in for the vendor.
        return { model, vendor.isNotEmpty() ? vendor : model, juce::roundToInt (speed.getFloatValue()) };
    }
};

/** The user's language and region from the locale the environment names ("en-US"), looked up without switching
    the process's own locale, which the host's other threads may be using. Only the identification category is
    loaded: the others' data, which the lookup does not read, would cost a millisecond of file reading and mapping. */
juce::String DisplayLanguage()
{
    const auto locale = newlocale (LC_IDENTIFICATION_MASK, "", (locale_t) 0);
    // newlocale fails when the environment names a locale that is not installed. The language is
    // then logged as empty text.
    if (locale == (locale_t) 0)
        return {};
    // The text nl_langinfo_l returns belongs to the locale object, so both values are copied into
    // strings before freelocale.
    auto result = juce::String::fromUTF8 (nl_langinfo_l (_NL_IDENTIFICATION_LANGUAGE, locale));
    const auto region = juce::String::fromUTF8 (nl_langinfo_l (_NL_IDENTIFICATION_TERRITORY, locale));
    freelocale (locale);
    if (region.isNotEmpty())
        result << "-" << region;
    return result;
}

juce::String TrueFalse (bool value)
{
    return value ? "true" : "false";
}

/** The system lines that follow the log's header, each time-stamped; brings the store client up when there is one. */
void WriteSystemInformation (const KXPrefs& prefs, StoreAccountLink* storeAccountLink)
{
    using juce::SystemStats;
    // These lines go to JUCE's current logger, so EnableLogging must install the new one before it
    // calls this function.
    auto log = [] (const juce::String& line) { juce::Logger::writeToLog (line); };

    log (prefs.mProductName + " version = " + prefs.mVersionString);

    // JUCE's name for the system does not include the kernel release, so that is read from /proc;
    // the trim removes the line end, which would split the log line.
    const auto kernel = juce::File ("/proc/sys/kernel/osrelease").loadFileAsString().trim();
    log ("O/S = " + SystemStats::getOperatingSystemName() + " " + kernel
         + (SystemStats::isOperatingSystem64Bit() ? " (64 bits)" : " (32 bits)"));

    const auto cpu = CpuInfo::Read();
    const auto& cpuModel = cpu.model;
    const auto hostName = SystemStats::getComputerName();
    auto actualName = UserVisibleComputerName();
    if (cpuModel.contains ("Apple") && cpuModel.contains ("Ultra"))
    {
        // The host name "Edit-Room-2.local" is cut at the first dot to "Edit-Room-2", loses its
        // trailing digits and hyphens, and becomes "Edit Room". It replaces the name found above
        // only when it is longer, so "Edit" gives way to it and "Edit Room Upstairs" does not.
        const auto candidate = hostName.upToFirstOccurrenceOf (".", false, true)
                                   .trimCharactersAtEnd ("1234567890-")
                                   .replaceCharacter ('-', ' ');
        if (candidate.length() > actualName.length())
            actualName = candidate;
    }
    log ("Actual Computer Name = " + actualName);

    if (storeAccountLink != nullptr)
        storeAccountLink->StartClient(); // the store client comes up here when it is not running yet
    log ("Clean Computer Name = " + CleanComputerName());

    // The suffix ".local" has six characters, so "studio.local" is logged as "studio".
    log ("Host Name = " + (hostName.endsWith (".local") ? hostName.dropLastCharacters (6) : hostName));
    log ("Display Language = " + DisplayLanguage());
    log ("Num CPUS = " + juce::String (SystemStats::getNumCpus()) + " # Physical CPUS = "
         + juce::String (SystemStats::getNumPhysicalCpus()));
    log ("CPU Speed = " + juce::String (cpu.megahertz) + " MegaHz");
    log ("RAM = " + juce::String (SystemStats::getMemorySizeInMegabytes()) + " MB");
    log ("CPU Model = " + cpuModel);
    log ("CPU Vendor = " + cpu.vendor);
    log ("SSE: " + TrueFalse (SystemStats::hasSSE()) + ", SSE2: " + TrueFalse (SystemStats::hasSSE2())
         + ", SSE3: " + TrueFalse (SystemStats::hasSSE3()) + ", SSE41: " + TrueFalse (SystemStats::hasSSE41())
         + ", SSE42: " + TrueFalse (SystemStats::hasSSE42()) + ", MMX: " + TrueFalse (SystemStats::hasMMX()));
    log ("Build = Linux " + BuildArchitecture());

    const auto& displays = juce::Desktop::getInstance().getDisplays().displays;
    for (int i = 0; i < displays.size(); ++i)
    {
        const auto& display = displays.getReference (i);
        // The whole display, including the strips that desktop panels take. A main display at the
        // origin logs as "Display 0  Size = 0 0 1920 1080 (MAIN)".
        const auto area = display.totalArea;
        log ("Display " + juce::String (i) + " DPI = " + juce::String (display.dpi) + " & scale = "
             + juce::String (display.scale));
        log ("Display " + juce::String (i) + "  Size = " + juce::String (area.getX()) + " " + juce::String (area.getY())
             + " " + juce::String (area.getWidth()) + " " + juce::String (area.getHeight())
             + (display.isMain ? " (MAIN)" : ""));
    }
}
} // namespace

//==============================================================================
juce::String KXPrefs::TrustedModuleKey()
{
    return PLINKETT_TRUSTED_MODULE_KEY;
}

// Members start with the built-in defaults and no settings file is opened here; the overrides come
// in with LoadAppProps.
KXPrefs::KXPrefs()
    : mAppProperties (std::make_unique<KXApplicationProperties>()),
      mClientSecret (CLIENT_SECRET),
      mAuthCode (AUTH_CODE),
      mCipherPassPhrase (CIPHER_PASS_PHRASE),
      mStoreServerAddress (STORE_SERVER_ADDRESS),
      mTestServerAddress (TEST_SERVER_ADDRESS),
      mMachineLevelFolder (juce::File::getSpecialLocation (juce::File::commonDocumentsDirectory).getFullPathName()),
      logRotation (std::make_unique<LogFolderRotation>())
{
    // Asks for the message manager without creating one, so a process that has none does not gain
    // one as a side effect. The drain is null in that case.
    if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
        mRealtimeLogDrain = std::make_unique<RealtimeLogDrain>();
}

KXPrefs::~KXPrefs()
{
    // The settings file and the drain go while the logger is still installed, so whatever they log
    // on the way out still reaches the usage log.
    mAppProperties.reset();

    mRealtimeLogDrain.reset();
    juce::Logger::writeToLog ("~KXPrefs() Final exit");

    // The last instance is going: the threads that log (store client, preset scanner) have been stopped, so the
    // usage log and the retired ones can go now. A logger someone else installed is theirs to remove.
    CloseUsageLog();
    // CloseUsageLog has just moved the current log into this list, so one clear ends it together
    // with those retired earlier.
    retiredLoggers.clear();
}

juce::String KXPrefs::InstallerProductID() const
{
   #if JUCE_MAC
    return mMacInstallerProductID;
   #elif JUCE_WINDOWS
    return mWinInstallerProductID;
   #else
    // No installer of this system is sold by default: the id is a setting.
    return mOtherSystemInstallerProductID;
   #endif
}

//==============================================================================
void KXPrefs::LoadAppProps()
{
    // The file is null while the options have no application name. Everything then stays as it
    // was, logging and the store client's account included.
    auto* settings = mAppProperties->getUserSettings();
    if (settings == nullptr)
        return;
    auto& s = *settings;
    auto& cables = mSettings.CableSettings;

    // Overrides of the built-in credentials and the server addresses; never written back. The trusted module key is
    // not among them: "TrustedModuleKey" is ignored.
    mClientSecret = ReadText (s, "ClientSecret", mClientSecret);
    // The member's present value is the fallback, so a missing key keeps the default, or the
    // override from an earlier load. A key that is present with empty text does replace it.
    mAuthCode = ReadText (s, "AuthCode", mAuthCode);
    mCipherPassPhrase = ReadText (s, "CipherPassPhrase", mCipherPassPhrase);
    mStoreServerAddress = ReadText (s, "StoreServerAddress", mStoreServerAddress);
    mTestServerAddress = ReadText (s, "TestServerAddress", mTestServerAddress);
    mOtherSystemInstallerProductID = ReadText (s, "InstallerProductID", mOtherSystemInstallerProductID);

    mSettings.bShowingTab = s.getBoolValue ("bShowingTab", mSettings.bShowingTab);
    mSettings.lastTabShowing = s.getIntValue ("lastTabShowing", mSettings.lastTabShowing);

    // NaN fails both tests and becomes 0.
    auto transparency = (float) s.getDoubleValue ("TransparencyLevel", cables.TransparencyLevel);
    // Holds the level to 0 to 1: 1.7 becomes 1, -0.2 becomes 0 and 0.4 stays.
    cables.TransparencyLevel = transparency > 1.0f ? 1.0f : (transparency >= 0.0f ? transparency : 0.0f);

    cables.Antensity = s.getDoubleValue ("Antensity", cables.Antensity);
    cables.b3DCables = s.getBoolValue ("3DCables", cables.b3DCables);
    cables.CableShadows = s.getBoolValue ("CableShadows", cables.CableShadows);
    cables.TransButCurJack = s.getBoolValue ("TransButCurJack", cables.TransButCurJack);
    cables.AnimateCables = s.getBoolValue ("AnimateCables", cables.AnimateCables);
    cables.CablesMoveAway = s.getBoolValue ("CablesMoveAway", cables.CablesMoveAway);
    // The color is stored as hexadecimal text. Without the test for the key, a missing entry would
    // parse as 0 and wipe out the default color.
    if (s.containsKey ("CableColor"))
        cables.CableColor = (juce::uint32) s.getValue ("CableColor").getHexValue32();
    cables.RandomCableColor = s.getBoolValue ("RandomCableColor", cables.RandomCableColor);
    cables.bDoJackPlatterAnimations = s.getBoolValue ("bDoJackPlatterAnimations", cables.bDoJackPlatterAnimations);
    cables.CableThickness = s.getDoubleValue ("CableThickness", cables.CableThickness);
    cables.ShowingCables = s.getBoolValue ("ShowingCables", cables.ShowingCables);

    // A stored 500 lies above 450 and becomes 120. Text that is not a number parses as 0, lies
    // below 1 and becomes 120 too.
    const auto tempo = (float) s.getValue ("LastStandaloneTempo", "120.0").getDoubleValue();
    mSettings.LastStandaloneTempo = (tempo >= MIN_TEMPO && tempo <= MAX_TEMPO) ? tempo : DEFAULT_TEMPO;
    mSettings.LastStandaloneQuality = s.getValue ("LastStandaloneQuality", "1").getIntValue();

    mSettings.AddUndoForControls = s.getBoolValue ("AddUndoForControls", mSettings.AddUndoForControls);
    mSettings.DoubleClickToEdit = s.getBoolValue ("DoubleClickToEdit", mSettings.DoubleClickToEdit);
    mSettings.LoggingOn = s.getBoolValue ("LoggingOn", mSettings.LoggingOn);
    // Without OpenGL support the entry is neither read here nor written by SaveAppProps, so a
    // choice already in the file survives. The MPE settings below are treated the same way.
    if (mSupportsOpenGL)
        mSettings.UseOpenGL = s.getBoolValue ("UseOpenGL", mSettings.UseOpenGL);
    mSettings.bShowTooltipsOnMouseDown = s.getBoolValue ("bShowTooltipsOnMouseDown", mSettings.bShowTooltipsOnMouseDown);
    mSettings.tooltipDelayMils = s.getIntValue ("tooltipDelayMils", mSettings.tooltipDelayMils);
    mSettings.bMouseWheelingOverControlsAdjustsValue =
        s.getBoolValue ("bMouseWheelingOverControlsAdjustsValue", mSettings.bMouseWheelingOverControlsAdjustsValue);
    // This and the next setting fall back to false rather than to their present value, so loading
    // a file without the keys switches them off.
    mSettings.UseTestServer = s.getBoolValue ("UseTestServer", false);
    mSettings.bPinPresetDrop = s.getBoolValue ("bPinPresetDrop", false);
    mSettings.bProgramChangesChangePresets =
        s.getBoolValue ("bProgramChangesChangePresets", mSettings.bProgramChangesChangePresets);
    mSettings.bShowTooltipsWhenAdjustingAControl =
        s.getBoolValue ("bShowTooltipsWhenAdjustingAControl", mSettings.bShowTooltipsWhenAdjustingAControl);
    mSettings.bAllowDraggingOfModulesFromAnySpot =
        s.getBoolValue ("bAllowDraggingOfModulesFromAnySpot", mSettings.bAllowDraggingOfModulesFromAnySpot);
    mSettings.LoadLastPresetStandalone = s.getBoolValue ("LoadLastPresetStandalone", true);
    mSettings.LastPresetLoadedForStandalone = ReadText (s, "LastPresetLoadedForStandalone");

    // A preset field missing from the file reads as empty text, false or 0. The present value is
    // not kept, so the fields do not mix two presets after a reload.
    auto& preset = mSettings.lastStandalonePreset;
    preset.collection = ReadText (s, LastPresetKey ("collection"));
    preset.category = ReadText (s, LastPresetKey ("category"));
    preset.name = ReadText (s, LastPresetKey ("name"));
    preset.displayName = ReadText (s, LastPresetKey ("displayName"));
    preset.location = ReadText (s, LastPresetKey ("location"));
    preset.keywords = ReadText (s, LastPresetKey ("keywords"));
    preset.id = ReadText (s, LastPresetKey ("presetID"));
    preset.bIsEditedFactoryPreset = s.getBoolValue (LastPresetKey ("bIsEditedFactoryPreset"), false);
    preset.bIsDeletedFactoryPreset = s.getBoolValue (LastPresetKey ("bIsDeletedFactoryPreset"), false);
    preset.presetType = s.getIntValue (LastPresetKey ("presetType"), 0);

    mSettings.UpdateMode = s.getIntValue ("UpdateMode", 0);
    mSettings.bShouldShowUpdatesOnToolbar =
        s.getBoolValue ("bShouldShowUpdatesOnToolbar", mSettings.bShouldShowUpdatesOnToolbar);
    mSettings.lastInstallerBuildWeAskedAbout =
        s.getIntValue ("lastInstallerBuildWeAskedAbout", mSettings.lastInstallerBuildWeAskedAbout);
    mSettings.lastPluginBuildNumWeAskedAbout =
        s.getIntValue ("lastPluginBuildNumWeAskedAbout", mSettings.lastPluginBuildNumWeAskedAbout);
    mSettings.bLastStandaloneShowTab = s.getBoolValue ("bLastStandaloneShowTab", mSettings.bLastStandaloneShowTab);
    if (mSupportsMPE)
    {
        mSettings.bMPEMode = s.getBoolValue ("bMPEMode", mSettings.bMPEMode);
        mSettings.bShowMPEHighlitedControls =
            s.getBoolValue ("bShowMPEHighlitedControls", mSettings.bShowMPEHighlitedControls);
        mSettings.bDisplayMPEWarning = s.getBoolValue ("bDisplayMPEWarning", mSettings.bDisplayMPEWarning);
    }
    mSettings.bAskToSave = s.getBoolValue ("bAskToSave", mSettings.bAskToSave);
    mSettings.bLocalWantsNotifications = s.getBoolValue ("bLocalWantsNotifications", mSettings.bLocalWantsNotifications);
    mSettings.bAwaitingMessageFromServer =
        s.getBoolValue ("bAwaitingMessageFromServer", mSettings.bAwaitingMessageFromServer);
    mSettings.lastPrefPage = ReadText (s, "lastPrefPage", mSettings.lastPrefPage);

    // The present zoom stands in for a missing entry, and the result goes through ClampPluginZoom
    // in either case, because the file can hold any number.
    mSettings.lastPluginZoom =
        ClampPluginZoom (s.getDoubleValue ("lastPluginZoom", mSettings.lastPluginZoom), mSettings.lastPluginZoom);

    mSettings.bRememberLastPluginControllerInfo =
        s.getBoolValue ("bRememberLastPluginControllerInfo", mSettings.bRememberLastPluginControllerInfo);
    mSettings.activeTheme = ReadText (s, "activeTheme", mSettings.activeTheme);

    // A missing entry reads as 0 and selects style 6, and a stored 2 selects 6 - 2 = 4. A number
    // outside 0 to 2 leaves the style unchanged.
    const int storedKnobStyle = s.getIntValue ("KnobStyle", 0);
    if (storedKnobStyle >= 0 && storedKnobStyle <= MAX_STORED_KNOB_STYLE)
        mSettings.KnobStyle = KNOB_STYLE_BASE - storedKnobStyle;

    mSettings.bDoOpenGLCheck = s.getBoolValue ("bDoOpenGLCheck", mSettings.bDoOpenGLCheck);
    // The device state is an XML document kept as text in one entry. Missing or malformed text
    // gives null.
    mSettings.audioDeviceSettings = juce::parseXML (s.getValue ("audioDeviceSettings"));

    // LoggingOn has just been read, so there is nothing to remember. Turning the log on can start
    // the store client, which is why the account is handed over only after this.
    EnableLogging (mSettings.LoggingOn, false);

    auto& account = mSettings.mWebVars;
    account.username = ReadText (s, "username");
    // Needs the pass phrase from the settings file, so the "CipherPassPhrase" override has to be
    // read before this line.
    account.accessToken = DecryptTextFromBase64String (s.getValue ("accessToken"), mCipherPassPhrase);
    account.lastCatalogCheck = ReadTime (s, "lastCatalogCheck");
    account.lastProductCheck = ReadTime (s, "lastProductCheck");

    // The usage log's header may have made the client before the settings' credentials were read.
    if (storeAccountLink != nullptr)
        storeAccountLink->GiveAccount (account, { mClientSecret, mAuthCode, mClientID });

    mSettings.bNewMappingsAreGlobal = s.getBoolValue ("bNewMappingsAreGlobal", mSettings.bNewMappingsAreGlobal);
}

void KXPrefs::SaveAppProps()
{
    auto* settings = mAppProperties->getUserSettings();
    if (settings == nullptr)
        return;
    auto& s = *settings;
    const auto& cables = mSettings.CableSettings;

    // One burst: the changed values are written together, in one whole write when the save ends.
    const KXApplicationProperties::WriteBurst burst (*mAppProperties);
    // The settings read with load() are atomics, and setValue needs a plain value taken from them.
    s.setValue ("bShowingTab", mSettings.bShowingTab.load());
    s.setValue ("lastTabShowing", mSettings.lastTabShowing.load());
    s.setValue ("LastStandaloneTempo", (double) mSettings.LastStandaloneTempo);
    s.setValue ("LastStandaloneQuality", mSettings.LastStandaloneQuality);
    s.setValue ("TransparencyLevel", (double) cables.TransparencyLevel);
    s.setValue ("Antensity", cables.Antensity);
    s.setValue ("3DCables", cables.b3DCables);
    s.setValue ("CableShadows", cables.CableShadows);
    s.setValue ("TransButCurJack", cables.TransButCurJack);
    s.setValue ("CablesMoveAway", cables.CablesMoveAway);
    // Must stay hexadecimal, because LoadAppProps parses it with getHexValue32: the decimal text
    // "10" would come back as 16.
    s.setValue ("CableColor", juce::String::toHexString (cables.CableColor));
    s.setValue ("AnimateCables", cables.AnimateCables);
    s.setValue ("RandomCableColor", cables.RandomCableColor);
    s.setValue ("CableThickness", cables.CableThickness);
    s.setValue ("bDoJackPlatterAnimations", cables.bDoJackPlatterAnimations);
    s.setValue ("ShowingCables", cables.ShowingCables);
    s.setValue ("AddUndoForControls", mSettings.AddUndoForControls);
    s.setValue ("DoubleClickToEdit", mSettings.DoubleClickToEdit);
    s.setValue ("LoggingOn", mSettings.LoggingOn);
    s.setValue ("tooltipDelayMils", mSettings.tooltipDelayMils);
    s.setValue ("bMouseWheelingOverControlsAdjustsValue", mSettings.bMouseWheelingOverControlsAdjustsValue);
    // Skipping the write leaves the entry that is already in the file, so running without OpenGL
    // support does not erase the user's choice.
    if (mSupportsOpenGL)
        s.setValue ("UseOpenGL", mSettings.UseOpenGL);
    s.setValue ("bProgramChangesChangePresets", mSettings.bProgramChangesChangePresets);
    s.setValue ("LoadLastPresetStandalone", mSettings.LoadLastPresetStandalone);
    s.setValue ("LastPresetLoadedForStandalone", mSettings.LastPresetLoadedForStandalone);

    const auto& preset = mSettings.lastStandalonePreset;
    s.setValue (LastPresetKey ("collection"), preset.collection);
    s.setValue (LastPresetKey ("category"), preset.category);
    s.setValue (LastPresetKey ("name"), preset.name);
    s.setValue (LastPresetKey ("displayName"), preset.displayName);
    s.setValue (LastPresetKey ("location"), preset.location);
    s.setValue (LastPresetKey ("keywords"), preset.keywords);
    s.setValue (LastPresetKey ("presetID"), preset.id);
    s.setValue (LastPresetKey ("bIsEditedFactoryPreset"), preset.bIsEditedFactoryPreset);
    s.setValue (LastPresetKey ("bIsDeletedFactoryPreset"), preset.bIsDeletedFactoryPreset);
    s.setValue (LastPresetKey ("presetType"), preset.presetType);

    s.setValue ("bLastStandaloneShowTab", mSettings.bLastStandaloneShowTab);
    s.setValue ("UpdateMode", mSettings.UpdateMode);
    s.setValue ("bShouldShowUpdatesOnToolbar", mSettings.bShouldShowUpdatesOnToolbar);
    s.setValue ("lastInstallerBuildWeAskedAbout", mSettings.lastInstallerBuildWeAskedAbout);
    s.setValue ("lastPluginBuildNumWeAskedAbout", mSettings.lastPluginBuildNumWeAskedAbout);
    s.setValue ("lastPrefPage", mSettings.lastPrefPage);
    s.setValue ("lastPluginZoom", mSettings.lastPluginZoom);
    s.setValue ("bRememberLastPluginControllerInfo", mSettings.bRememberLastPluginControllerInfo);
    s.setValue ("activeTheme", mSettings.activeTheme);
    if (mSupportsMPE)
    {
        s.setValue ("bMPEMode", mSettings.bMPEMode);
        s.setValue ("bShowMPEHighlitedControls", mSettings.bShowMPEHighlitedControls);
        s.setValue ("bDisplayMPEWarning", mSettings.bDisplayMPEWarning);
    }
    s.setValue ("bAskToSave", mSettings.bAskToSave);
    s.setValue ("bLocalWantsNotifications", mSettings.bLocalWantsNotifications.load());
    s.setValue ("bAwaitingMessageFromServer", mSettings.bAwaitingMessageFromServer.load());
    s.setValue ("bShowTooltipsWhenAdjustingAControl", mSettings.bShowTooltipsWhenAdjustingAControl);
    s.setValue ("bAllowDraggingOfModulesFromAnySpot", mSettings.bAllowDraggingOfModulesFromAnySpot);
    s.setValue ("bShowTooltipsOnMouseDown", mSettings.bShowTooltipsOnMouseDown);
    s.setValue ("bPinPresetDrop", mSettings.bPinPresetDrop);
    // Stored as a code from 0 to 2 and not as the slider style itself; LoadAppProps turns it back.
    s.setValue ("KnobStyle", StoredKnobStyle (mSettings.KnobStyle));
    s.setValue ("bDoOpenGLCheck", mSettings.bDoOpenGLCheck);
    // With no device state nothing is written, and an entry already in the file stays.
    if (mSettings.audioDeviceSettings != nullptr)
        s.setValue ("audioDeviceSettings", mSettings.audioDeviceSettings.get());

    // The account values are the store client's live ones; without a client (it goes with the last core) the
    // loaded ones stand.
    auto account = mSettings.mWebVars;
    // TakeAccount works on local copies. The client's account goes to the file but not back into
    // mWebVars, and UseTestServer changes only when the call reports success.
    bool useTestServer = mSettings.UseTestServer;
    if (storeAccountLink != nullptr && storeAccountLink->TakeAccount (account, useTestServer))
        mSettings.UseTestServer = useTestServer;

    s.setValue ("username", account.username);
    // Encrypted with the phrase that LoadAppProps decrypts with, then Base64, so the result can
    // sit in an XML file as text.
    s.setValue ("accessToken", EncryptTextToBase64String (account.accessToken, mCipherPassPhrase));
    // The argument false leaves out the dividers between the date and time parts; ReadTime parses
    // this compact form as well.
    s.setValue ("lastCatalogCheck", account.lastCatalogCheck.toISO8601 (false));
    s.setValue ("lastProductCheck", account.lastProductCheck.toISO8601 (false));
    // The burst ends after this line, when the function returns, and the file is written then. A
    // value set outside the burst would cause a whole write of its own.
    s.setValue ("bNewMappingsAreGlobal", mSettings.bNewMappingsAreGlobal);
}

//==============================================================================
void KXPrefs::EnableLogging (bool enable, bool remember)
{
    {
        // Makes the test for a current logger and the installation of a new one a single step, so
        // two threads cannot both open a log.
        const juce::ScopedLock sl (loggingLock);

        if (! enable)
        {
            CloseUsageLog();
        }
        else if (juce::Logger::getCurrentLogger() == nullptr)
        {
            // Reached only when no logger is installed: a usage log that is already open, or a
            // logger set by someone else, is left in place and no second file is started.
            auto folder = juce::File (GetUserFolder (false, true)).getChildFile (mProductFolderName).getChildFile ("Logs");
            if (! folder.createDirectory().wasOk())
            {
                // When the log folder cannot be made in the user's area, for example because the
                // disk is read-only there, the log goes to the same folder names under the
                // temporary directory.
                folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                             .getChildFile (mProductFolderName)
                             .getChildFile ("Logs");
                folder.createDirectory();
            }

            const auto file = TimeStampLogger::MakeLogFile (folder, juce::Time::getCurrentTime());
            // JUCE does not take ownership of the logger it is given. The object stays alive until
            // CloseUsageLog moves it to retiredLoggers and the destructor clears that list.
            juce::Logger::setCurrentLogger (
                new TimeStampLogger (file, mProductName + " " + mVersionString + " firing up - caution!"));
            // The older logs are thinned out beside the start instead of before it: the new one is left out.
            logRotation->Start (folder, file);

            // Runs with loggingLock held and may start the store client, so that start must not
            // wait for another thread that is itself calling EnableLogging.
            WriteSystemInformation (*this, storeAccountLink);
        }
    }

    // With remember false only the running log changes, and the preference that SaveAppProps
    // writes stays as it was.
    if (remember)
        mSettings.LoggingOn = enable;
}

void KXPrefs::CloseUsageLog()
{
    // The cast picks out this program's own logger, so one installed by someone else is left
    // alone. The log is detached first and then kept, not deleted, because another thread may have
    // fetched the pointer just before and still be writing through it.
    if (auto* usageLog = dynamic_cast<TimeStampLogger*> (juce::Logger::getCurrentLogger()))
    {
        juce::Logger::setCurrentLogger (nullptr);
        retiredLoggers.add (usageLog);
    }
}

//==============================================================================
bool KXPrefs::MachineLevelAreaIsUsable() const
{
    const juce::File area (mMachineLevelFolder);
    // An empty path, a missing folder and a folder without write access each rule the area out.
    return mMachineLevelFolder.isNotEmpty() && area.isDirectory() && area.hasWriteAccess();
}

juce::String KXPrefs::GetUserApplicationFolder (const juce::String& subFolder, bool machineLevel)
{
    // The machine-level area is used only when asked for and usable; otherwise the path quietly
    // falls back to the user's folder, so a caller cannot assume it got the shared one.
    auto path = machineLevel && MachineLevelAreaIsUsable()
                    ? juce::File (mMachineLevelFolder).getFullPathName() + "/" + MAKER_FOLDER_NAME
                    : GetUserFolder (false, true);

    path << "/" << mProductFolderName;
    // With the product folder "P", the sub-folder "Presets" makes the path end in "/P/Presets". An
    // empty sub-folder ends it at "/P", without a trailing slash.
    if (subFolder.isNotEmpty())
        path << "/" << subFolder;
    return path;
}

bool KXPrefs::ShouldUseCommonMachineLevelArea()
{
    // Comes first, so that even mForceMachineLevelArea cannot select an area that is missing or
    // cannot be written.
    if (! MachineLevelAreaIsUsable())
        return false;

    // Either a sign-in file that already exists for the machine or the force flag is enough.
    return GetMachineLevelSignInFile().existsAsFile() || mForceMachineLevelArea;
}

// Builds the path <machine-level folder>/<maker folder>/Shared/init.data and returns it whether or
// not the file exists; callers test for that themselves.
juce::File KXPrefs::GetMachineLevelSignInFile() const
{
    return juce::File (mMachineLevelFolder)
        .getChildFile (MAKER_FOLDER_NAME)
        .getChildFile (MACHINE_SIGN_IN_FOLDER)
        .getChildFile (MACHINE_SIGN_IN_FILE);
}

// Tries the two id files in order and takes the first with any text; a missing file reads as
// empty. The trim matters because the file ends with a line break, which would otherwise become
// part of the key.
juce::String KXPrefs::GetMachineKey()
{
    // systemd's machine id is fixed when the system is installed and readable by every user.
    for (const char* path : { "/etc/machine-id", "/var/lib/dbus/machine-id" })
        if (auto id = juce::File (path).loadFileAsString().trim(); id.isNotEmpty())
            return id;
    // Used only when neither file gives an id. This key depends on the computer's name, so unlike
    // the machine id it changes when the computer is renamed, and two machines with the same name
    // and processor vendor share it.
    return juce::SystemStats::getComputerName() + "/" + juce::SystemStats::getCpuVendor();
}
