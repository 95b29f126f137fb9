#pragma once

#include "core/base/CountedSingleton.h"
#include "core/base/TPresetStruct.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cmath>
#include <memory>

class KXApplicationProperties;
class RealtimeLogDrain;
class StoreAccountLink;
class LogFolderRotation;
class TimeStampLogger;

//==============================================================================
/** Cable display settings. The cable manager reads them through the preferences and keeps a second record of the
    same type for its own use. */
struct CableSettings
{
    bool TransButCurJack = true;        // jacks under the mouse draw their cables opaque
    bool bSignalAnimationOn = true;     // derived from Antensity by the cable manager
    double Antensity = 0.5;             // density of the signal dots, 0 to 1
    float SignalDotSpeed = 200.0f;      // derived from Antensity by the cable manager
    int SignalSpawnInterval = 500;      // milliseconds; derived from Antensity by the cable manager
    bool CablesMoveAway = false;
    bool b3DCables = true;
    bool CableShadows = true;
    double CableThickness = 1.0;        // thickness factor
    float TransparencyLevel = 0.3f;     // opacity, 0 to 1
    bool AnimateCables = true;
    juce::uint32 CableColor = 0xFFF0EB26; // ARGB of new cables
    bool RandomCableColor = true;
    bool bDoJackPlatterAnimations = true;
    bool ShowingCables = true;
};

/** Account values exchanged between the preferences and the store client, which keeps the live copy. */
struct TCorvWebVars
{
    juce::String username;      // e-mail address of the account
    juce::String password;      // never written to the settings file
    juce::String accessToken;   // stored enciphered in the settings file
    juce::Time lastCatalogCheck;
    juce::Time lastProductCheck;
};

/** The zoom range the editor offers, 50 % to 150 %. */
constexpr double MIN_PLUGIN_ZOOM = 0.5, MAX_PLUGIN_ZOOM = 1.5;

/** A zoom read from a file or a host state, clamped to the offered range; `fallback` for zero, negative or
    non-number values, which would leave the editor unusable. */
inline double ClampPluginZoom (double zoom, double fallback)
{
    if (! (zoom > 0.0) || ! std::isfinite (zoom))
        return fallback;
    return juce::jlimit (MIN_PLUGIN_ZOOM, MAX_PLUGIN_ZOOM, zoom);
}

/** Every user setting; each persisted field bears the name of its settings key. Scalars are plain fields: they are
    written on the message thread (or while a processor is made or deleted) and read from any thread without a lock;
    texts, records and `audioDeviceSettings` belong to the message thread. */
struct PrefSettings
{
    bool AddUndoForControls = true;
    bool DoubleClickToEdit = true;
    int KnobStyle = 6;                  // JUCE slider style: 6 vertical drag, 5 horizontal drag, 4 circular
    bool LoggingOn = true;
    int tooltipDelayMils = 700;
    bool UseTestServer = false;
    bool bShowTooltipsOnMouseDown = false;
    bool bShowTooltipsWhenAdjustingAControl = false;
    bool bMouseWheelingOverControlsAdjustsValue = false;
    bool UseOpenGL = false;
    bool bProgramChangesChangePresets = true;
    bool bAllowDraggingOfModulesFromAnySpot = false;
    std::atomic<bool> bShowingTab { false }; // also read by a host's save on its own thread
    bool bLastStandaloneShowTab = false;
    std::atomic<int> lastTabShowing { 0 };   // also read by a host's save on its own thread
    float LastStandaloneTempo = 120.0f; // BPM
    int LastStandaloneQuality = 1;
    bool LoadLastPresetStandalone = true;
    juce::String LastPresetLoadedForStandalone;
    TPresetStruct lastStandalonePreset;
    juce::String lastPrefPage;
    bool bPinPresetDrop = false;
    bool bDoOpenGLCheck = true;
    ::CableSettings CableSettings;
    TCorvWebVars mWebVars;
    double lastPluginZoom = 1.0;
    bool bRememberLastPluginControllerInfo = true;
    std::atomic<bool> bLocalWantsNotifications { true };    // also written by the store client's worker thread
    std::atomic<bool> bAwaitingMessageFromServer { false }; // also written by the store client's worker thread
    int UpdateMode = 0;
    bool bShouldShowUpdatesOnToolbar = true;
    int lastPluginBuildNumWeAskedAbout = -1;
    int lastInstallerBuildWeAskedAbout = -1;
    bool bAskToSave = false;
    bool bMPEMode = false;
    bool bShowMPEHighlitedControls = true;
    bool bDisplayMPEWarning = true;
    juce::String activeTheme;
    bool bNewMappingsAreGlobal = true;
    std::unique_ptr<juce::XmlElement> audioDeviceSettings; // standalone audio device state, may be null
};

//==============================================================================
/** The process-wide preferences: user settings, the product's identity and feature flags, the settings file and
    the usage log. Made by the first `get()` (called first on the thread that initialises the first processor,
    before any other thread of ours exists). Each processor counts itself in with `AddInstance` and out with
    `ReleaseInstance` after its own save; the last one out deletes the object, so `InstanceCount()` is the number of
    live processors and 1 after counting marks the first one. Every subsystem reads the fields directly;
    "Prefs_Changed" is broadcast through this object. No lock guards the object. */
class KXPrefs : public juce::ActionBroadcaster,
                public CountedSingleton<KXPrefs>
{
public:
    //==============================================================================
    /** Reads every setting from the settings file. Leaves the fields as they are when the file is unavailable.
        Switches the usage log by `LoggingOn` and hands the account values to the store client. */
    void LoadAppProps();

    /** Writes every setting to the settings file; the account values come from the store client's live record. */
    void SaveAppProps();

    /** The store client's side of the account values; null (the default) leaves the loaded values alone and brings
        no client up. Set before the first `get()`. */
    static void SetStoreAccountLink (StoreAccountLink* link) { storeAccountLink = link; }

    /** Opens (when none is installed) or closes the usage log; with `remember`, afterwards stores `enable` in
        `LoggingOn`. Message thread. */
    void EnableLogging (bool enable, bool remember);

    /** The product's folder in the user's data area, or in the machine-level area when `machineLevel` is set and
        that area is usable, with `subFolder` appended when not empty. No trailing separator; nothing is created. */
    juce::String GetUserApplicationFolder (const juce::String& subFolder, bool machineLevel);

    /** True when shared product data (sign-in file, factory presets, catalog) comes from the machine-level area:
        the area is usable and holds the shared sign-in file, or `mForceMachineLevelArea` is set. */
    bool ShouldUseCommonMachineLevelArea();

    /** A text that identifies this computer, the same on every call: the cipher key of the shared sign-in file.
        Any thread. */
    static juce::String GetMachineKey();

    /** The machine-level area's copy of the shared sign-in file, whether or not it exists. */
    juce::File GetMachineLevelSignInFile() const;

    //==============================================================================
    std::unique_ptr<KXApplicationProperties> mAppProperties;
    std::unique_ptr<RealtimeLogDrain> mRealtimeLogDrain; // writes lines handed over by real-time threads
    PrefSettings mSettings;

    // Identity texts: assigned by every processor start-up, never stored in the settings file.
    juce::String mVersionString;
    juce::String mProductName;
    juce::String mProductFolderName;
    juce::String mClientID;
    juce::String mModuleProductID;
    juce::String mMacInstallerProductID;
    juce::String mWinInstallerProductID;
    juce::String mBundleProductID;
    /** The product's name as the store's page addresses use it. */
    juce::String mStoreProductName;
    juce::String mEcosystemID;
    juce::String mPresetExtension { "preset" };

    // Credentials: built-in defaults that the optional, never-written keys "ClientSecret", "AuthCode" and
    // "CipherPassPhrase" of the settings file override. Start-up does not assign them.
    juce::String mClientSecret;
    juce::String mAuthCode;         // RFC 4648 Base64 of client id, ":" and client secret
    juce::String mCipherPassPhrase; // key of the access token's cipher in the settings file

    /** Base addresses of the store server and its test server; the optional, never-written keys
        "StoreServerAddress" and "TestServerAddress" override them. */
    juce::String mStoreServerAddress;
    juce::String mTestServerAddress;

    /** Store product id of the software installer on systems other than macOS and Windows: the optional,
        never-written key "InstallerProductID"; empty by default, which offers no software update. */
    juce::String mOtherSystemInstallerProductID;

    /** The store product id of the software installer of the running system; empty when there is none. */
    juce::String InstallerProductID() const;

    /** Hex Ed25519 public key trusted for module packages: the build's key, compiled in. Nothing a user-writable
        file holds replaces it (whoever can replace the package could edit that file too); empty when the build has
        no key, which trusts no package. */
    static juce::String TrustedModuleKey();

    /** Root of the machine-level area: JUCE's common documents folder. A real setting of the object so that a
        test (or an installation) can point it elsewhere; it is not stored in the settings file. */
    juce::String mMachineLevelFolder;

    // Feature flags: assigned by every processor start-up from the product's configuration.
    bool mHasCables = false;
    bool mSupportsMPE = false;
    bool mIsInstrument = true;
    bool mSupportsOpenGL = false;
    bool mHasQWERTYKeyboard = true;
    bool mHasPresetItems = true;
    bool mHasUndoItems = true;
    bool mHasZoomItem = true;
    bool mHasMIDILearnItem = true;
    bool mHasOversamplingItem = true;
    bool mForceMachineLevelArea = false;

private:
    static inline StoreAccountLink* storeAccountLink = nullptr;

    friend class CountedSingleton<KXPrefs>;
    KXPrefs();
    ~KXPrefs() override;

    /** True when the machine-level area exists and this user may write to it. */
    bool MachineLevelAreaIsUsable() const;

    /** Retires the installed usage log, if it is ours; a logger installed by someone else is left alone. */
    void CloseUsageLog();

    /** Serialises switching the log on and off. */
    juce::CriticalSection loggingLock;

    /** Usage logs switched off while this object lives. Writers read JUCE's logger slot without a lock, so a writer
        may still be inside a logger just taken out of the slot; such a logger is kept (closed, writing only to its
        own file) until this object goes with the last instance, when no thread of ours writes any more. */
    juce::OwnedArray<TimeStampLogger> retiredLoggers;

    std::unique_ptr<LogFolderRotation> logRotation;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXPrefs)
};
