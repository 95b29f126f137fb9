#include "core/PluginProcessor.h"

#include "core/AutomationParam.h"
#include "core/base/FileLayer.h"
#include "core/base/OutsideText.h"
#include "core/base/BoundedValueTreeReader.h"
#include "core/base/HeapTrimmer.h"
#include "core/base/PackedChildren.h"
#include "core/base/ThreadRules.h"
#include "core/DeferredQueue.h"
#include "core/interface/KXHost.h"
#include "core/interface/KXModule.h"
#include "core/KXCore.h"
#include "core/MappingSources.h"
#include "gui/KXContainer.h"
#include "online/KXInternet.h"
#include "prefs/KXApplicationProperties.h"
#include "prefs/KXPrefs.h"
#include "prefs/RealtimeLog.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"
#include "presets/PresetPaths.h"
#include "store/Catalog.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
const char* const PRODUCT_NAME = "Plinkett 72Q";

/** A play head that moves by more than this many samples between blocks while playing has jumped. */
constexpr double MAX_TRANSPORT_DRIFT = 30.0;
/** Output ports whose filters follow the module's own oversampling factor. */
constexpr int MODULE_FILTER_PORTS = 8;
/** How long a host thread waits for the message thread to take work before it does the work itself. */
constexpr int STATE_THREAD_WAIT_MS = 5000;
/** How long a render that is not real time waits for the message thread to take up a program change. */
constexpr int RENDER_PROGRAM_CHANGE_WAIT_MS = 2000;

/** A program change was handed over on this thread since its last block: the host's, just before the block, or one
    in the block's MIDI. The message thread may have taken it up at its tick already, its load still under way. */
thread_local bool programChangeHandedOver = false;

/** A render that is not real time (an export) has no deadline to miss: a waiting program change is served on the
    message thread, by the instance's update as its next tick would serve it, before the block plays on. Waits at most
    `timeoutMs` for the message thread to take it up, and as long again for the load (the message thread may itself
    be waiting for this thread, or for a lock the host holds around the block): a change it does not take up in time
    is served at its next tick, as in real time, and so it is when the render runs on the message thread or under its
    lock (a preset load is no part of an audio block). True when the change was served. The render thread; the caller
    holds none of the instance's locks. */
bool ServeProgramChangeForRender (KXCore& core, int timeoutMs)
{
    if (core.GetView() == nullptr)
        return false;
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || ThreadRules::IsMessageThread()
        || messageManager->currentThreadHasLockedMessageManager())
        return false;

    // Whoever claims the job first decides: the message thread serves it, or this thread gives up on it, after
    // which the job touches nothing of the instance (which may be gone by then). The message thread runs it after
    // what it is doing: a load its tick took up before is done by then.
    struct Job
    {
        std::atomic<bool> claimed { false };
        juce::WaitableEvent done;
    };
    auto job = std::make_shared<Job>();
    const bool posted = juce::MessageManager::callAsync ([job, &core] {
        if (job->claimed.exchange (true))
            return;
        if (auto* view = core.GetView())
            view->HandleStateUpdate();
        job->done.signal();
    });
    if (posted && job->done.wait (timeoutMs))
        return true;
    if (! job->claimed.exchange (true))
    {
        juce::Logger::writeToLog ("A program change in a render was left to the message thread's next tick.");
        return false;
    }
    // Taken up meanwhile: the load is under way on the message thread, and may go on after the block if it waits.
    return job->done.wait (timeoutMs);
}

/** MIDI bytes reserved for a block's buffers, so that a block's MIDI does not allocate on the audio thread: a dense
    block of a few thousand short events (nine bytes each with their header). */
constexpr int MIDI_BYTES_RESERVED = 32768;
/** JUCE 7's MidiBuffer keeps each event as its sample position, its size, then its bytes. */
constexpr int MIDI_EVENT_HEADER_BYTES = (int) (sizeof (juce::int32) + sizeof (juce::uint16));

/** Whether this JUCE's MidiBuffer stores an event as MIDI_EVENT_HEADER_BYTES says: addEvent's result is compared
    with that layout. Allocates; call outside the audio thread. */
bool MidiBufferKeepsKnownLayout()
{
    const juce::uint8 bytes[] = { 0x90, 60, 100 };
    constexpr juce::int32 position = 7;
    juce::MidiBuffer probe;
    probe.addEvent (bytes, (int) sizeof (bytes), position);

    juce::uint8 expected[MIDI_EVENT_HEADER_BYTES + sizeof (bytes)];
    const auto size = (juce::uint16) sizeof (bytes);
    std::memcpy (expected, &position, sizeof (position));
    std::memcpy (expected + sizeof (position), &size, sizeof (size));
    std::memcpy (expected + MIDI_EVENT_HEADER_BYTES, bytes, sizeof (bytes));
    return probe.data.size() == (int) sizeof (expected)
           && std::memcmp (probe.data.begin(), expected, sizeof (expected)) == 0;
}

juce::PropertiesFile::Options SettingsFileOptions (const KXPrefs& prefs)
{
    juce::PropertiesFile::Options options;
    options.applicationName = prefs.mProductName;
    options.filenameSuffix = ".settings";
    options.folderName = "BriselAudio/" + prefs.mProductFolderName + "/Settings";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 0;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;
    return options;
}
} // namespace

//==============================================================================
KxpluginAudioProcessor::KxpluginAudioProcessor()
    : juce::AudioProcessor (BusesProperties().withOutput ("Output 1", juce::AudioChannelSet::stereo(), true)),
      mValuesChanged ([this] { return mCore != nullptr && mCore->IsRestoringState(); })
{
    HeapTrimmer::Postpone();
}

KxpluginAudioProcessor::~KxpluginAudioProcessor()
{
    // The teardown takes the editor side down: on the message thread, like the start-up.
    RunOnMessageThread ([this] { Shutdown(); });
    // The pages the instance used are given back to the system once starts and stops have been quiet a moment, on a
    // thread of their own: giving them back here would keep the host's thread waiting for tens of milliseconds.
    HeapTrimmer::Schedule();
}

void KxpluginAudioProcessor::Shutdown()
{
    juce::Logger::writeToLog ("~KxpluginAudioProcessor Enter");
    mValuesChanged.Stop();
    KXPrefs::get()->SaveAppProps();

    if (mCore != nullptr)
    {
        if (auto* module = mCore->mModule.load())
            module->Stop();

        mCore->LogLifecycle ("SHUTTING DOWN");
        mCore->ShutDownEditor();

        mCore.reset();
    }

    juce::Logger::writeToLog ("~KxpluginAudioProcessor EXIT");
    KXPrefs::ReleaseInstance();
}

//==============================================================================
void KxpluginAudioProcessor::Initialize()
{
    KXPrefs::SetStoreAccountLink (&KXInternet::AccountLink());
    KXPrefs::AddInstance();
    auto* prefs = KXPrefs::get();
    const bool isFirstInstance = KXPrefs::InstanceCount() == 1;

    WriteIdentity();
    // The package is read and checked apart while the instance is built.
    StartPrefetch();

    if (isFirstInstance)
    {
        prefs->mAppProperties->setStorageParameters (SettingsFileOptions (*prefs));
        if (auto* settings = prefs->mAppProperties->getUserSettings())
            prefs->mSettings.LoggingOn = settings->getBoolValue ("LoggingOn", prefs->mSettings.LoggingOn);
        prefs->EnableLogging (prefs->mSettings.LoggingOn, true);
    }

    juce::Logger::writeToLog ("Instance type = " + juce::String (getWrapperTypeDescription (wrapperType)));
    juce::Logger::writeToLog ("Host = " + juce::String (juce::PluginHostType().getHostDescription()));
    juce::Logger::writeToLog ("Host Path ="
                              + juce::File::getSpecialLocation (juce::File::hostApplicationPath).getFullPathName());
    juce::Logger::writeToLog ("Executable Path = "
                              + juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName());

    mCore = std::make_unique<KXCore> (this);

    if (isFirstInstance)
        StartFirstInstance();
    StartStoreClient();

    HidePresetTypeControls();
    LoadModuleAtStartUp();
    AddPlaceholderParameters();

    mCore->mShowTab = false;
    mCore->mLastTab = 0;
    mCore->mZoom = prefs->mSettings.lastPluginZoom;

    mCore->SetOutputFilters (mLeftFilters.data(), mRightFilters.data());
}

void KxpluginAudioProcessor::WriteIdentity()
{
    auto* prefs = KXPrefs::get();

    // Later instances write the same values; skipping equal texts keeps the store client's readers undisturbed.
    auto assign = [] (juce::String& field, const char* value) {
        if (field != value)
            field = value;
    };
    assign (prefs->mProductName, PRODUCT_NAME);
    assign (prefs->mProductFolderName, PRODUCT_NAME);
    assign (prefs->mVersionString, "1.0.12");
    assign (prefs->mClientID, "53");
    assign (prefs->mModuleProductID, "7426");
    assign (prefs->mMacInstallerProductID, "7428");
    assign (prefs->mWinInstallerProductID, "7427");
    assign (prefs->mEcosystemID, "49");
    assign (prefs->mBundleProductID, "7430");
    assign (prefs->mStoreProductName, PRODUCT_NAME);
    assign (prefs->mPresetExtension, "qz731preset");

    const auto& product = Configuration();
    prefs->mHasCables = product.hasCables;
    prefs->mSupportsMPE = product.supportsMPE;
    prefs->mIsInstrument = product.isInstrument;
    prefs->mSupportsOpenGL = product.supportsOpenGL;
    prefs->mHasQWERTYKeyboard = product.hasQWERTYKeyboard;
    prefs->mHasPresetItems = product.hasPresetItems;
    prefs->mHasUndoItems = product.hasUndoItems;
    prefs->mHasZoomItem = product.hasZoomItem;
    prefs->mHasMIDILearnItem = product.hasMIDILearnItem;
    prefs->mHasOversamplingItem = product.hasOversamplingItem;
}

KxpluginAudioProcessor::ProductConfiguration& KxpluginAudioProcessor::Configuration()
{
    // Trivially destructible: nothing runs at unload.
    static ProductConfiguration configuration;
    return configuration;
}

void KxpluginAudioProcessor::StartFirstInstance()
{
    auto* prefs = KXPrefs::get();
    prefs->LoadAppProps();

    auto* internet = KXInternet::get();
    internet->bUseTestServer = prefs->mSettings.UseTestServer;
    juce::Logger::writeToLog ("Brisel Audio Server -> " + internet->GetServerBaseAddress());

    juce::Logger::writeToLog ("KxpluginAudioProcessor::HandleCommandLineIfStandalone() - enter");
    juce::Logger::writeToLog ("KxpluginAudioProcessor::HandleCommandLineIfStandalone() - exit");

    juce::String userPresetFolder;
    if (auto* settings = prefs->mAppProperties->getUserSettings())
        userPresetFolder = settings->getValue ("UserPresetFolder");

    auto* presetDB = PresetManager::presetDB;
    presetDB->SetUserPresetPath (userPresetFolder, false);
    presetDB->Load();
    // The settings and preset folders are cleared as they are opened; the store's folders and the shared sign-in
    // file's here.
    Catalog::ClearLeftoversOfSaves();
    KXInternet::ClearLeftoversOfSharedLoginSaves();

    // Downloaded preset packs go through the database's checked import, while a database exists.
    internet->mCatalog.importPresetPack = [] (juce::ZipFile& pack, const juce::String& collection, bool factory) {
        const PresetDB::ScopedAccess access;
        return access.get() != nullptr && access.get()->ImportCollection (pack, collection, factory);
    };
}

void KxpluginAudioProcessor::StartStoreClient()
{
    auto* prefs = KXPrefs::get();
    auto* internet = KXInternet::get();
    internet->bUseTestServer = prefs->mSettings.UseTestServer;
    auto& catalog = internet->mCatalog;
    catalog.PrepareFolders();
    // A refused update is deleted; a good one is fetched again.
    if (catalog.ReadyUpdatedPluginForLoadingIfAvailable() == Catalog::PluginUpdateRefused)
        catalog.DownloadProduct (prefs->mModuleProductID, false);

    {
        const juce::ScopedLock sl (catalog.mLock);
        // Set by the first instance and kept by later ones: the catalog they share is written back when the last
        // instance goes, whichever instance that is.
        catalog.bWriteCatalogOnDestroy = catalog.bWriteCatalogOnDestroy || KXInternet::InstanceCount() == 1;
        catalog.ReadCatalog();
    }

    internet = KXInternet::get();
    internet->bUseTestServer = prefs->mSettings.UseTestServer;
    internet->Start (mCore->GetEditorComponent(), true, true, true);
}

void KxpluginAudioProcessor::HidePresetTypeControls()
{
    if (auto* presets = mCore->GetPresetManager())
        presets->HidePresetTypeControls();
}

namespace
{
/** After a start that did not load the module: true, with a log line and a notice naming the file and the reason,
    when `package` could not be read, so that it is kept rather than deleted and fetched again. */
bool KeepUnreadPackage (const juce::File& package)
{
    // Only a package read whole and found wrong is deleted and fetched again: one that could not be opened (its
    // permissions, a host out of file handles) may be whole, and offline it is the only copy. The earlier copy kept
    // beside it stays too.
    FileLayer::ReadState state;
    juce::String cause;
    // What is no regular file at all (a pipe, a device) is the user's, and left as it is below.
    if ((package.exists() && ! PresetPaths::IsRegularFile (package.getFullPathName()))
        || ! FileLayer::LastRead (package, state, cause)
        || (state != FileLayer::ReadState::unreadable && state != FileLayer::ReadState::damaged))
        return false;
    juce::Logger::writeToLog ("Failed to load module. " + OutsideText::NameForLog (package.getFullPathName())
                              + " is kept: it cannot be read (" + cause + ").");
    FileLayer::QueueNoticeOnce ("module package " + package.getFullPathName() + "\n" + cause,
                                juce::translate ("Module not loaded"),
                                juce::translate ("The instrument's module file could not be read, so it is kept as it "
                                                 "is and the instrument stays silent:")
                                    + " " + package.getFullPathName() + " (" + cause + ").");
    return true;
}
} // namespace

void KxpluginAudioProcessor::LoadModuleAtStartUp()
{
    auto& catalog = KXInternet::get()->mCatalog;
    // Taken first, so that a package the start does not load is not kept.
    const auto preRead = mPrefetch.Take (juce::File (catalog.GetPluginFilePath()));
    auto* container = mCore->GetPanel();
    const juce::File package (catalog.GetPluginFilePath());
    if (container == nullptr)
        return;
    if (! container->CodeRezFileExists())
    {
        // A folder on the way that cannot be searched hides a package that may well be there.
        if (package != juce::File() && FileLayer::Probe (package).state == FileLayer::ReadState::unreadable)
            KeepUnreadPackage (package);
        return;
    }
    bool loaded = container->LoadExistingCodeRezFile (preRead.get());
    if (! loaded && KeepUnreadPackage (package))
        return;
    // An update that does not load gives way to the module data file it replaced.
    if (! loaded && catalog.GetPreviousPluginFile().existsAsFile() && catalog.RestorePreviousPlugin())
        loaded = container->LoadExistingCodeRezFile();
    catalog.DiscardPreviousPlugin();
    if (loaded)
    {
        mCore->OnModuleLoaded();
        return;
    }

    // Only a package the product could have written is replaced: a pipe, socket or device at its path is the user's
    // and stays, and no download is written over it.
    if (package.exists() && ! PresetPaths::IsRegularFile (package.getFullPathName()))
    {
        juce::Logger::writeToLog ("Failed to load module. " + OutsideText::NameForLog (package.getFullPathName())
                                  + " is left in place: it is not a regular file.");
        return;
    }
    juce::Logger::writeToLog ("Failed to load module. Deleting and attempting redownload.");
    package.deleteFile();
    catalog.DownloadProduct (KXPrefs::get()->mModuleProductID, false);
}

void KxpluginAudioProcessor::StartPrefetch()
{
    // The file the catalog will name; should the settings name another by then, the start reads that one itself.
    mPrefetch.Start (Catalog::CurrentPluginFile(), KXPrefs::TrustedModuleKey());
}

void KxpluginAudioProcessor::AddPlaceholderParameters()
{
    // The host sees the same 512 parameters with or without a module, so formats whose parameter list is fixed at
    // build time (LV2's manifest) always agree with the running instance; controls are bound to them by index.
    auto* container = mCore->GetPanel();
    if (container == nullptr || ! container->mPlaceholderParameters.isEmpty())
        return;

    for (int i = 0; i < NUM_PLACEHOLDER_PARAMETERS; ++i)
    {
        auto* parameter = new AutoParameter (i, &mHostReportCounts);
        container->mPlaceholderParameters.add (parameter);
        addParameter (parameter);
    }
}

//==============================================================================
const juce::String KxpluginAudioProcessor::getName() const { return PRODUCT_NAME; }

void KxpluginAudioProcessor::prepareToPlay (double sampleRate, int samplesPerBlock)
{
    juce::Logger::writeToLog ("Reset: Sample rate = " + juce::String (sampleRate));
    juce::Logger::writeToLog ("Reset: Samples per block = " + juce::String (samplesPerBlock));
    ApplyRequestedOversampling();

    {
        const juce::ScopedLock sl (mProcessorLock);
        auto* core = mCore.get();
        auto* host = core != nullptr ? core->GetHost() : nullptr;
        auto* module = core != nullptr ? core->mModule.load() : nullptr;

        const bool changed = sampleRate != mSampleRate || mPreparedFactor != mOversampling
                             || samplesPerBlock != mBlockSize;
        if (changed && module != nullptr)
        {
            if (host != nullptr)
                WriteHostSampleRate (*host, mOversampling * sampleRate);
            if (core->mInterfaceVersion > 0)
                module->Prepare ((int) (samplesPerBlock * mOversampling), mOversampling * sampleRate);
        }

        if (core != nullptr)
        {
            core->mHostSampleRate = sampleRate;
            if (host != nullptr)
            {
                host->preparedValue = 0;
                host->preparedFlag = 1;
                // Room for the module's MIDI of a block, so that sending it does not allocate on the audio thread.
                if (host->midiOut != nullptr)
                    host->midiOut->ensureSize (MIDI_BYTES_RESERVED);
            }
            core->mRunningBeatPosition = 0.0;
        }
        mSampleRate = sampleRate;
        mPreparedFactor = (int) mOversampling;
        mBlockSize = samplesPerBlock;
        mKeptMidi.ensureSize (MIDI_BYTES_RESERVED);
        mBlockMidi.ensureSize (MIDI_BYTES_RESERVED);
        mMidiAppendsInPlace = MidiBufferKeepsKnownLayout();

        if (module != nullptr)
            module->Notify (nullptr, NOTIFY_RESET, 0, 0, 0, 0.0, nullptr);

        for (auto* filters : { mLeftFilters.data(), mRightFilters.data() })
            for (int port = 0; port < NUM_OUTPUT_PORTS; ++port)
                filters[port].Reset();
    }

    juce::Logger::writeToLog ("Reset: Number of input channels = " + juce::String (getTotalNumInputChannels()));
    juce::Logger::writeToLog ("Reset: Number of output channels = " + juce::String (getTotalNumOutputChannels()));
    RebuildPortTables();
}

void KxpluginAudioProcessor::releaseResources() {}

void KxpluginAudioProcessor::RebuildPortTables()
{
    const juce::ScopedLock sl (mProcessorLock);
    auto* core = mCore.get();
    if (core == nullptr)
        return;

    auto fill = [this] (bool input, std::array<int, KXCore::MAX_PORTS>& channels,
                        std::array<int, KXCore::MAX_PORTS>& firstChannels) {
        int first = 0;
        for (int port = 0; port < KXCore::MAX_PORTS; ++port)
        {
            const int count = port < getBusCount (input) ? getChannelCountOfBus (input, port) : 0;
            channels[(size_t) port] = count;
            firstChannels[(size_t) port] = first;
            first += count;
        }
    };
    fill (true, core->mInputPortChannels, core->mInputPortFirstChannel);
    fill (false, core->mOutputPortChannels, core->mOutputPortFirstChannel);
}

void KxpluginAudioProcessor::UpdateTransport (KXCore& core, KXHost& host, int numSamples)
{
    if (auto* playHead = getPlayHead())
    {
        double tempo = 120.0, seconds = 0.0, quarterNotes = 0.0;
        int numerator = 4, denominator = 4;
        juce::int64 samplePosition = 0;
        bool playing = false;

        if (const auto position = playHead->getPosition())
        {
            tempo = position->getBpm().orFallback (tempo);
            if (const auto signature = position->getTimeSignature())
            {
                numerator = signature->numerator;
                denominator = signature->denominator;
            }
            samplePosition = position->getTimeInSamples().orFallback (samplePosition);
            seconds = position->getTimeInSeconds().orFallback (seconds);
            quarterNotes = position->getPpqPosition().orFallback (quarterNotes);
            playing = position->getIsPlaying();
        }

        if (tempo != host.tempo)
        {
            host.tempo = tempo;
            core.mStandaloneTempo.store (tempo);
        }
        if (numerator != host.timeSignatureNumerator || denominator != host.timeSignatureDenominator)
        {
            host.timeSignatureNumerator = numerator;
            host.timeSignatureDenominator = denominator;
        }
        host.positionSeconds = seconds;
        host.positionQuarterNotes = quarterNotes;

        if (host.isPlaying != 0 && playing)
        {
            const double expected = host.previousBlockStart + host.previousBlockLength;
            if (std::abs (expected - (double) samplePosition) > MAX_TRANSPORT_DRIFT)
                if (auto* module = core.mModule.load())
                    module->Notify (nullptr, NOTIFY_TRANSPORT_JUMPED, 0, 0, 0, 0.0, nullptr);
        }
        host.isPlaying = playing ? 1 : 0;
        host.previousBlockStart = (double) samplePosition;
        host.previousBlockLength = numSamples;
        return;
    }

    host.tempo = core.mStandaloneTempo.load();
    host.isPlaying = 1;
    host.positionSeconds = core.mRunningTimeMs * 0.001;
    host.positionQuarterNotes = core.mRunningBeatPosition;
    const double blockMs = numSamples * 1000.0 / mSampleRate;
    core.mRunningTimeMs += blockMs;
    core.mRunningBeatPosition += blockMs / (60000.0 / host.tempo);
}

void KxpluginAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const ThreadRules::ScopedAudioBlock audioBlock;
    mHostReportCounts.blocks.fetch_add (1, std::memory_order_acq_rel);
    // Before the host lock: a report takes JUCE's parameter listener locks, which the message thread holds while
    // it calls the host, and the host may call back into the instance from there.
    DeliverOwedHostReports();
    auto* core = mCore.get();
    auto* host = core != nullptr ? core->GetHost() : nullptr;
    if (host == nullptr)
    {
        buffer.clear();
        return;
    }

    const juce::ScopedLock hostLock (host->lock);
    if (host->isLoading != 0 || core->mModule == nullptr)
    {
        // The module is away (being exchanged, or not loaded yet), but a learnt controller moved meanwhile still
        // takes its place in the order: its value is kept on its control's parameter and given to the control the
        // exchange brings. Nothing reaches the module; the rest of the block's MIDI has no one to play it.
        mBlockMidi.clear();
        AppendInOrder (mBlockMidi, midi);
        HandleLearnedControls (mBlockMidi);
        programChangeHandedOver = false;
        // The host's buffer of an instrument holds no input to pass on.
        buffer.clear();
        return;
    }

    const bool hostSentMidi = ! midi.isEmpty();
    const juce::ScopedNoDenormals noDenormals;
    ApplyRequestedOversampling();

    const int totalIn = getTotalNumInputChannels();
    const int totalOut = getTotalNumOutputChannels();
    if (totalOut == 0)
        return;

    host->numInputChannels = totalIn;
    host->numOutputChannels = totalOut;
    core->mTotalInputChannels = totalIn;
    core->mTotalOutputChannels = totalOut;
    core->mCurrentBuffer = &buffer;

    // Output channels without an input counterpart come from the host unspecified; the module writes into them.
    for (int channel = totalIn; channel < buffer.getNumChannels(); ++channel)
        buffer.clear (channel, 0, buffer.getNumSamples());

    UpdateTransport (*core, *host, buffer.getNumSamples());

    // The module is handed a buffer of ours: the keyboard's MIDI at the block's start, then the host's. Writing into
    // the host's buffer could outgrow the storage the host gave it.
    mBlockMidi.clear();
    mPendingMidi.DrainInto (mBlockMidi, 0);
    AppendInOrder (mBlockMidi, midi);
    HandleLearnedControls (mBlockMidi);

    // A render that is not real time plays the preset of a program change from the change's own block on, in every
    // render however fast the host runs it: the message thread serves the change first. The host lock is let go
    // meanwhile, as the message thread may need it; the module may have gone by the time it is taken again.
    if (std::exchange (programChangeHandedOver, false) && isNonRealtime())
    {
        {
            const juce::ScopedUnlock unlocked (host->lock);
            ServeProgramChangeForRender (*core, RENDER_PROGRAM_CHANGE_WAIT_MS);
        }
        if (host->isLoading != 0 || core->mModule == nullptr)
        {
            core->mCurrentBuffer = nullptr;
            buffer.clear();
            return;
        }
    }

    {
        const juce::ScopedLock processorLock (mProcessorLock);
        core->mChannelCount = juce::jmax (totalIn, totalOut);

        if (auto* module = core->mModule.load())
        {
            const int factor = mOversampling <= 1.0 ? 1 : (int) mOversampling;
            module->Process (buffer.getNumSamples(), &mBlockMidi, factor);

            // The module's MIDI replaces the block's. It is copied, not swapped: a swap would hand the host's
            // storage to the module's buffer, which the next busy block would then grow.
            midi.clear();
            if (auto* out = host->midiOut; out != nullptr && ! out->isEmpty())
            {
                AppendInOrder (midi, *out);
                out->clear();
            }
        }

        // The host's buffer is only lent for the block: audio calls outside it find none.
        core->mCurrentBuffer = nullptr;
    }

    if (hostSentMidi)
        core->OnHostMidi();
}

void KxpluginAudioProcessor::processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&)
{
    // Double precision is not offered, so hosts never call this.
    buffer.clear();
}

bool KxpluginAudioProcessor::TakeLearnedEvent (KXCore& core, const juce::MidiMessageMetadata& event)
{
    const auto* bytes = event.data;
    // Only kinds a mapping can take become a message, in a form that lives inside the message object.
    juce::MidiMessage source;
    if (auto* mapping = core.GetControlMappings();
        mapping != nullptr
        && MappingSources::MakeSourceMessage (bytes, event.numBytes, event.samplePosition, false, source)
        && mapping->OnMIDIMessage (source))
        return true;

    if (event.numBytes > 1 && (bytes[0] & 0xf0) == 0xc0)
    {
        core.OnProgramChange (bytes[1]);
        programChangeHandedOver = true;
    }
    return false;
}

void KxpluginAudioProcessor::HandleLearnedControls (juce::MidiBuffer& midi)
{
    const ThreadRules::ScopedAudioBlock audioBlock;
    auto* core = mCore.get();
    if (core == nullptr || midi.isEmpty())
        return;

    mKeptMidi.clear();
    bool anyTaken = false;
    for (const auto event : midi)
    {
        if (TakeLearnedEvent (*core, event))
            anyTaken = true;
        else
            AppendInOrder (mKeptMidi, event);
    }
    if (! anyTaken)
        return;

    // Copied back rather than swapped, so that each buffer keeps its own storage; the kept events are a part of
    // what `midi` held, so its storage suffices.
    midi.clear();
    AppendInOrder (midi, mKeptMidi);
}

void KxpluginAudioProcessor::AppendInOrder (juce::MidiBuffer& destination, const juce::MidiBuffer& source) const
{
    // A whole buffer's events follow one another in its storage: one copy takes them all.
    if (mMidiAppendsInPlace)
    {
        destination.data.addArray (source.data);
        return;
    }
    for (const auto event : source)
        AppendInOrder (destination, event);
}

void KxpluginAudioProcessor::AppendInOrder (juce::MidiBuffer& destination,
                                            const juce::MidiMessageMetadata& event) const
{
    // addEvent finds an event's place by walking the buffer from its start, so appending a busy block's n events one
    // by one costs n * n / 2 steps: for a thousand events, more than the block's time. An event iterated from a
    // MidiBuffer sits in its storage behind its header, so it is appended whole when the layout is the known one.
    if (mMidiAppendsInPlace)
        destination.data.addArray (event.data - MIDI_EVENT_HEADER_BYTES, MIDI_EVENT_HEADER_BYTES + event.numBytes);
    else
        destination.addEvent (event.data, event.numBytes, event.samplePosition);
}

//==============================================================================
void KxpluginAudioProcessor::SetUserOversampling (int factor)
{
    if (! IsOfferedOversampling (factor))
    {
        juce::Logger::writeToLog ("Oversampling factor " + juce::String (factor) + " is not offered; ignored.");
        return;
    }

    const juce::ScopedLock sl (mProcessorLock);
    // A choice made here is newer than a restored one still waiting for the audio thread.
    mRequestedOversampling.store (0);
    mUserOversampling = factor;
    if (mCore != nullptr)
        mCore->mQuality = factor;
    const double effective = factor * mModuleOversampling;
    if (effective != mOversampling)
        ApplyOversampling (effective, NUM_OUTPUT_PORTS);
}

void KxpluginAudioProcessor::RequestUserOversampling (int factor)
{
    if (! IsOfferedOversampling (factor))
    {
        juce::Logger::writeToLog ("Oversampling factor " + juce::String (factor) + " is not offered; ignored.");
        return;
    }
    // The saved quality is the requested one from now on.
    if (mCore != nullptr)
        mCore->mQuality = factor;
    mRequestedOversampling.store (factor);
}

void KxpluginAudioProcessor::ApplyRequestedOversampling()
{
    if (mRequestedOversampling.load (std::memory_order_relaxed) == 0)
        return;
    if (const int factor = mRequestedOversampling.exchange (0); factor != 0 && factor != (int) mUserOversampling)
        SetUserOversampling (factor);
}

void KxpluginAudioProcessor::SetModuleOversampling (int factor)
{
    if (! IsOfferedOversampling (factor))
    {
        // The module may call from the audio thread: no allocation for the line.
        char line[96];
        std::snprintf (line, sizeof (line), "Module oversampling factor %d is not offered; ignored.", factor);
        RealtimeLog::Write (line);
        return;
    }

    const juce::ScopedLock sl (mProcessorLock);
    mModuleOversampling = factor;
    const double effective = factor * mUserOversampling;
    if (effective != mOversampling)
        ApplyOversampling (effective, MODULE_FILTER_PORTS);
}

void KxpluginAudioProcessor::ApplyOversampling (double effective, int ports)
{
    mOversampling = effective;
    if (auto* core = mCore.get())
    {
        if (auto* module = core->mModule.load())
        {
            if (auto* host = core->GetHost())
                WriteHostSampleRate (*host, mSampleRate * effective);
            if (core->mInterfaceVersion > 0)
                module->Prepare ((int) (mBlockSize * effective), mSampleRate * effective);
            mPreparedFactor = (int) effective;
        }
        core->mIntegerFactor = (int) effective;
    }

    for (int port = 0; port < ports; ++port)
    {
        mLeftFilters[(size_t) port].Design (effective);
        mRightFilters[(size_t) port].Design (effective);
    }
}

//==============================================================================
double KxpluginAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool KxpluginAudioProcessor::acceptsMidi() const { return true; }
bool KxpluginAudioProcessor::producesMidi() const { return false; }
bool KxpluginAudioProcessor::isMidiEffect() const { return false; }

bool KxpluginAudioProcessor::hasEditor() const { return true; }

// The host's thread: the programs come from the preset manager's published copy, never from its lists, which the
// message thread rebuilds meanwhile.
int KxpluginAudioProcessor::getNumPrograms()
{
    auto* presets = GetPresetManager();
    return juce::jmax (1, presets != nullptr ? presets->GetPrograms()->names.size() : 0);
}

int KxpluginAudioProcessor::getCurrentProgram()
{
    auto* presets = GetPresetManager();
    return presets != nullptr ? juce::jmax (0, presets->mCurrentPreset.load()) : 0;
}

// A host's program change (VST3's program-change parameter, which Ardour drives from MIDI program changes; an LV2
// host's program preset) is a program change like one in the block's MIDI: stored for the message thread, which
// loads the preset at that position of the current category. Any thread: lock-free, allocates nothing.
void KxpluginAudioProcessor::setCurrentProgram (int index)
{
    if (index < 0)
        return;
    if (auto* core = mCore.get())
    {
        core->OnProgramChange (index);
        programChangeHandedOver = true;
    }
}

const juce::String KxpluginAudioProcessor::getProgramName (int index)
{
    // Hosts refuse or cannot tell apart unnamed programs: one with no preset behind it is "Default".
    auto* presets = GetPresetManager();
    juce::String name;
    if (presets != nullptr)
        name = presets->GetPrograms()->names[index];
    return name.isNotEmpty() ? name : juce::String ("Default");
}

void KxpluginAudioProcessor::changeProgramName (int, const juce::String&) {}

PresetManager* KxpluginAudioProcessor::GetPresetManager() const
{
    return mCore != nullptr ? mCore->GetPresetManager() : nullptr;
}

//==============================================================================
void KxpluginAudioProcessor::RunOnMessageThread (const std::function<void()>& work)
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    if (messageManager == nullptr || ThreadRules::IsMessageThread()
        || messageManager->currentThreadHasLockedMessageManager())
    {
        work();
        return;
    }

    // Whoever claims the job runs it: normally the message thread. If that thread does not come round in time (it
    // may itself be waiting for this one), the calling thread takes the job back and runs it itself.
    struct Job
    {
        std::atomic<bool> claimed { false };
        juce::WaitableEvent done;
        const std::function<void()>* work = nullptr;
    };
    auto job = std::make_shared<Job>();
    job->work = &work;

    const bool posted = juce::MessageManager::callAsync ([job] {
        if (! job->claimed.exchange (true))
        {
            (*job->work)();
            job->done.signal();
        }
    });

    if (posted && job->done.wait (STATE_THREAD_WAIT_MS))
        return;

    if (! job->claimed.exchange (true))
    {
        juce::Logger::writeToLog ("The message thread did not take the work in time; done on the calling thread.");
        work();
        return;
    }
    job->done.wait (-1);
}

namespace
{
/** True on the message thread, or on a thread that holds the message manager's lock (the message thread waits).
    The VST3 wrapper moves the message thread to the host's as an editor attaches, while a host's thread saves: both
    checks read the message thread's id from its atomic copy (the patched events module). */
bool CanTouchTheInstance()
{
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager == nullptr || ThreadRules::IsMessageThread()
           || messageManager->currentThreadHasLockedMessageManager();
}
} // namespace

void KxpluginAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    juce::ValueTree tree ("savedState");
    if (auto* core = mCore.get())
    {
        if (CanTouchTheInstance())
        {
            const auto ordered = core->LockStateCalls();
            // A restore another thread left comes first; values the host posted since the last tick are part of
            // the state it asks for.
            core->ApplyPendingRestore();
            if (auto* container = core->GetPanel())
                container->ApplyPostedValues();
            core->SavePluginState (tree);
        }
        else
        {
            // Never waits for the message thread, which may itself be waiting for this one.
            tree = core->SaveOnCallingThread();
        }
    }

    // Room to spare: a stream that fills its block exactly still grows it, copying the whole state once more.
    const auto expected = lastStateBytes.load();
    destData.ensureSize (expected + expected / 16 + 4096);
    {
        juce::MemoryOutputStream out (destData, false);
        PackedChildren::WriteTree (tree, out);
    }
    lastStateBytes.store (destData.getSize());
}

void KxpluginAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    juce::ValueTree tree;
    juce::String error;
    if (data == nullptr || sizeInBytes <= 0
        || ! BoundedValueTreeReader::Read (data, (size_t) sizeInBytes, tree, error, BoundedValueTreeReader::MAX_NODES,
                                           "mappings"))
    {
        // Applying nothing keeps the instance as it is; a broken chunk must not reset it to defaults.
        juce::Logger::writeToLog ("Plug-in state not readable: " + (error.isEmpty() ? juce::String ("no data") : error));
        return;
    }

    auto* core = mCore.get();
    if (core == nullptr)
        return;
    // The next save writes about as much as this state holds.
    lastStateBytes.store ((size_t) sizeInBytes);

    if (CanTouchTheInstance())
    {
        const auto ordered = core->LockStateCalls();
        core->DiscardPendingRestore();
        // The restore takes its place in the order of values as it is asked for: a value given while it is applied
        // (from a host's thread, a block) is newer and stays.
        const auto restoredAt = AutoParameter::CaptureNow();
        // The host's word from here: a program change captured before it and not served yet gives way to it.
        core->NoteWholesaleWord (restoredAt);
        ApplyRestoredState (tree, true, false, restoredAt);
        return;
    }

    // On another thread the values and the module's own state are restored at once, and the parameters follow
    // them; the widgets and the rest of the state follow on the message thread. The host hears of every
    // parameter that moved.
    const auto before = ParameterValues();
    core->NoteWholesaleWord (AutoParameter::MarkNow());
    core->RestoreOnCallingThread (tree);
    for (auto* parameter : getParameters())
        if (auto* bound = dynamic_cast<AutoParameter*> (parameter))
            bound->FollowControlModel();
    TellHostOfMovedParameters (before);

    // Every radio member is told at the next block, as the instance then holds it, also one that kept its value:
    // the host may never have heard that its group switched it off (a host that saves right after its switch and
    // restores the save into a new instance, as JUCE's LV2 hosting does to prepare again, when the old instance's
    // report was still owed to a block that never came).
    for (auto* parameter : getParameters())
        if (auto* bound = dynamic_cast<AutoParameter*> (parameter); bound != nullptr && bound->RadioGroupOfControl() > 0)
            bound->MarkHostReportOwed();
    // After the marks: a block that sees the new count finds every one of them.
    mHostReportsPublished.fetch_add (1, std::memory_order_release);
}

void KxpluginAudioProcessor::OweHostReport (AutoParameter& parameter)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    // A parameter no processor holds is one no host sees.
    if (parameter.IsPublished())
        mReportsToOwe.push_back (&parameter);
}

void KxpluginAudioProcessor::PublishOwedHostReports()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (mReportsToOwe.empty())
        return;
    for (auto* parameter : mReportsToOwe)
        parameter->MarkHostReportOwed();
    mReportsToOwe.clear();
    // After the marks: a block that sees the new count finds every one of them.
    mHostReportsPublished.fetch_add (1, std::memory_order_release);
    ArmNoticeOfPublishedReports();
}

void KxpluginAudioProcessor::ArmNoticeOfPublishedReports()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    const auto published = mHostReportsPublished.load (std::memory_order_acquire);
    if (published == mHostReportsArmed)
        return;
    mHostReportsArmed = published;
    mValuesChanged.Arm (published);
}

void KxpluginAudioProcessor::DeliverOwedHostReports()
{
    const auto published = mHostReportsPublished.load (std::memory_order_acquire);
    const auto owedElsewhere = mHostReportCounts.owedToBlocks.load (std::memory_order_acquire);
    if (published == mHostReportsDelivered && owedElsewhere == mReportsOwedElsewhereDelivered)
        return;
    // Published parameters stay with the processor for its life; the list itself changes only at start-up.
    bool all = true;
    for (auto* parameter : getParameters())
        if (auto* bound = dynamic_cast<AutoParameter*> (parameter))
            all = bound->DeliverOwedHostReport() && all;
    // Some wait for the message thread to end its moves: the next block delivers them, and only then are the
    // reports sent.
    if (! all)
        return;
    mReportsOwedElsewhereDelivered = owedElsewhere;
    if (published == mHostReportsDelivered)
        return;
    mHostReportsDelivered = published;
    mValuesChanged.Sent (published);
}

void KxpluginAudioProcessor::TellReportsOwedToMessageThread()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    const auto owed = mHostReportCounts.owedToMessageThread.load (std::memory_order_acquire);
    if (owed == mReportsOwedToMessageThreadTold)
        return;
    if (auto* core = mCore.get(); core != nullptr && core->GetHostReports() != KXCore::HostReports::direct)
        return;
    mReportsOwedToMessageThreadTold = owed;
    for (auto* parameter : getParameters())
        if (auto* bound = dynamic_cast<AutoParameter*> (parameter))
            bound->TellReportOwedToMessageThread();
}

std::vector<float> KxpluginAudioProcessor::ParameterValues() const
{
    const auto& parameters = getParameters();
    std::vector<float> values;
    values.reserve ((size_t) parameters.size());
    for (auto* parameter : parameters)
        values.push_back (parameter->getValue());
    return values;
}

void KxpluginAudioProcessor::TellHostOfMovedParameters (const std::vector<float>& before)
{
    const auto& parameters = getParameters();
    for (int i = 0; i < parameters.size() && i < (int) before.size(); ++i)
        if (const auto value = parameters[i]->getValue(); value != before[(size_t) i])
        {
            if (auto* bound = dynamic_cast<AutoParameter*> (parameters[i]))
                bound->TellHost (value, AutoParameter::MarkNow());
            else
                parameters[i]->sendValueChangedMessageToListeners (value);
        }
}

void KxpluginAudioProcessor::ApplyRestoredState (juce::ValueTree& tree, bool tellHost, bool keepValuesSetSince,
                                                 std::uint64_t hostValuesSince, bool hostRestoring)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    auto* core = mCore.get();
    if (core == nullptr)
        return;
    // Saves on other threads meanwhile read the state published before; it is published again at the end.
    const KXCore::ScopedWholesaleChange wholesale (*core);

    // Controls take restored values without reporting them; the host hears of every parameter that moved.
    const auto before = ParameterValues();

    // The restore supersedes every value queued or posted before it, and it is no user's gesture.
    if (auto* container = core->GetPanel())
    {
        if (! keepValuesSetSince)
            container->SupersedePostedValues();
        container->ReleaseHeldControls();
    }
    if (auto* queue = core->GetDeferredQueue(); queue != nullptr && ! keepValuesSetSince)
        queue->DiscardValueActions();
    // With values set since, the tree's older ones are not told as they load: the host hears the values the
    // controls end with, once those are applied again below.
    const auto& published = getParameters();
    const bool hostSetSince = hostValuesSince != 0
                              && std::any_of (published.begin(), published.end(), [hostValuesSince] (auto* parameter) {
                                     float value = 0.0f;
                                     auto* bound = dynamic_cast<AutoParameter*> (parameter);
                                     return bound != nullptr && bound->ValueSetSince (hostValuesSince, value);
                                 });
    core->SetRestoringState (true);
    const auto reportsBefore = core->GetHostReports();
    core->SetHostReports (tellHost && ! hostSetSince ? KXCore::HostReports::direct : KXCore::HostReports::withheld);

    auto* presets = core->GetPresetManager();
    if (presets != nullptr)
        presets->mLoadingHostState = hostRestoring;
    // The tree's values stand where the restore took its place: one a value set since has superseded is not told.
    const auto reportsStoodAt = core->GetReportsStandAt();
    if (reportsStoodAt == 0)
        core->SetReportsStandAt (hostValuesSince);
    core->LoadPluginState (tree, hostValuesSince);
    core->SetReportsStandAt (reportsStoodAt);
    // The sources learnt since, which the mappings just loaded took out, are learnt again, as the values set since
    // are given again below.
    if (auto* mappings = core->GetControlMappings(); mappings != nullptr && hostValuesSince != 0)
        mappings->GiveLearntSince (hostValuesSince);
    if (presets != nullptr)
        presets->mLoadingHostState = false;
    core->SetRestoringState (false);
    core->SetHostReports (reportsBefore);
    if (auto* container = core->GetPanel())
    {
        // A value posted after the live values were read would otherwise give way to the older one just loaded.
        // Taken as the deferred queue takes it, so that the host hears of the controls it moves besides. The module
        // heard it as it was posted, and then a load may have told it the older value the widget still showed (a
        // radio member's, which follows its widget): it is told again.
        if (keepValuesSetSince)
            container->ApplyPostedValues (true);
        KXCore::AtChangePhase (KXCore::ChangePhase::applied);
        // The values the host or a learnt controller set since the restore returned (the later of the two), which a
        // module exchange or the tree just loaded has overwritten, given as the host's own are; the controls they
        // move besides follow.
        container->ApplyValuesSetSince (hostValuesSince);
        if (KXCore::beforeParametersFollowControlsForTests)
            KXCore::beforeParametersFollowControlsForTests();
        container->SyncParametersToControls();
    }
    if (tellHost)
    {
        TellHostOfMovedParameters (before);
    }
    else
    {
        // The host heard of the restore's values from its own thread; what this application moved besides (the
        // values set since, a radio group settling) it hears at the next block, or it would keep an older value.
        const auto& parameters = getParameters();
        for (int i = 0; i < parameters.size() && i < (int) before.size(); ++i)
            if (auto* bound = dynamic_cast<AutoParameter*> (parameters[i]);
                bound != nullptr && bound->getValue() != before[(size_t) i])
                OweHostReport (*bound);
        PublishOwedHostReports();
    }
}

void KxpluginAudioProcessor::numChannelsChanged() { RebuildPortTables(); }
void KxpluginAudioProcessor::numBusesChanged() { RebuildPortTables(); }

bool KxpluginAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto output = layouts.getMainOutputChannelSet();
    return output == juce::AudioChannelSet::mono() || output == juce::AudioChannelSet::stereo() || output.size() == 0;
}

void KxpluginAudioProcessor::OnMidiMessage (juce::MidiMessage& message)
{
    if (! mPendingMidi.Push (message.getRawData(), message.getRawDataSize()))
        juce::Logger::writeToLog ("Keyboard MIDI message dropped (" + juce::String (message.getRawDataSize())
                                  + " bytes).");
}

//==============================================================================
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    auto* processor = new KxpluginAudioProcessor();
    // The start-up builds the editor side and the module's panel. In a plug-in on Linux, JUCE runs its message
    // thread apart from the host's thread that creates the instance, so the start-up is taken there.
    KxpluginAudioProcessor::RunOnMessageThread ([processor] { processor->Initialize(); });
    return processor;
}
