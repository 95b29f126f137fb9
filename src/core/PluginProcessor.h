#pragma once

#include "core/BrickwallFilter.h"
#include "core/HostReportCounts.h"
#include "core/KXMidiMessageListener.h"
#include "core/PendingMidiQueue.h"
#include "core/Vst3ValuesChanged.h"
#include "core/loading/PackagePrefetch.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class AutoParameter;
class KXCore;
class KXHost;
class PresetManager;

/** The plug-in as the host sees it: one per plug-in slot. The constructor only declares the buses; the whole
    start-up of an instance is `Initialize`, which `createPluginFilter` calls right after construction. */
class KxpluginAudioProcessor : public juce::AudioProcessor,
                               public KXMidiMessageListener,
                               public juce::VST3ClientExtensions // found by the VST3 wrapper's cast
{
public:
    static constexpr int NUM_OUTPUT_PORTS = 24;
    static constexpr int NUM_PLACEHOLDER_PARAMETERS = 512;

    KxpluginAudioProcessor();
    ~KxpluginAudioProcessor() override;

    /** Start-up, on the host's calling thread before the host uses the instance. Never reports to the host. */
    void Initialize();

    /** The product's feature switches, written into the preferences by every start-up. */
    struct ProductConfiguration
    {
        bool hasCables = false;
        bool supportsMPE = false;
        bool isInstrument = true;
        bool supportsOpenGL = false;
        bool hasQWERTYKeyboard = true;
        bool hasPresetItems = true;
        bool hasUndoItems = true;
        bool hasZoomItem = true;
        bool hasMIDILearnItem = true;
        bool hasOversamplingItem = true;
    };

    /** This product's configuration. Tests build product variants (one with cables) by changing it before a
        processor starts and restoring it after; nothing else writes it. Message thread. */
    static ProductConfiguration& Configuration();

    //==============================================================================
    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int samplesPerBlock) override;
    void releaseResources() override;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlock (juce::AudioBuffer<double>&, juce::MidiBuffer&) override;
    double getTailLengthSeconds() const override;
    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int index) override;
    const juce::String getProgramName (int index) override;
    void changeProgramName (int index, const juce::String& newName) override;
    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    void numChannelsChanged() override;
    void numBusesChanged() override;
    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    /** Appends a QWERTY-panel message to the MIDI waiting for the next block. Message thread. */
    void OnMidiMessage (juce::MidiMessage& message) override;

    //==============================================================================
    /** The user's oversampling factor (the quality choice, or a restored state). A factor the quality choice does
        not offer is ignored with a log line. */
    void SetUserOversampling (int factor);

    /** The module's oversampling factor; the module may call it from inside its process call. A factor the quality
        choice does not offer is ignored with a log line. */
    void SetModuleOversampling (int factor);

    /** The factors the quality choice offers: 1 to 4. */
    static bool IsOfferedOversampling (int factor) { return factor >= 1 && factor <= MAX_OVERSAMPLING; }

    int GetUserOversampling() const { return (int) mUserOversampling; }

    /** A restored quality from a thread other than the message thread: the audio thread applies it at the start of
        its next block (or the next `prepareToPlay` does), so no other thread prepares the module under the
        processor lock the block takes. A factor the quality choice does not offer is ignored with a log line. Any
        thread; lock-free. */
    void RequestUserOversampling (int factor);

    /** Applies a waiting restored quality: the audio thread at its next block, `prepareToPlay`, or the message
        thread when it follows a restore (so a host that plays nothing still gets it, as a choice from the toolbar
        would be applied). */
    void ApplyRequestedOversampling();

    /** Passes the block's MIDI to the learned controller mappings: consumed events leave the buffer, program
        changes go to the GUI manager. Audio thread; allocates nothing once prepared, the buffer keeping its storage
        (the kept events are a part of what it held). */
    void HandleLearnedControls (juce::MidiBuffer& midi);

    KXCore* GetCore() const { return mCore.get(); }

    /** Applies a restored "savedState" tree to the instance: the values queued or posted before it are dropped, the
        controls take the restored values without gestures, the parameters follow and, with `tellHost`, the host
        hears of each one that moved; then the state is published for other threads. Without `tellHost` (a restore
        the host made on its own thread, whose values it heard there) the host is told nothing directly: what the
        application moved besides (values set since, a radio group settling) is owed to it at the next block, which
        reports it as an output change. With `keepValuesSetSince` the tree holds
        the live values as they were read just before: values posted or queued from other threads since
        (automation, a controller) are newer, so they are kept and the controls take the posted ones at the end.
        With `hostValuesSince` (a point of `AutoParameter::MarkNow`, 0 for none) every value the host set after that
        point is newer than the tree: the controls take them over it, and the host is told nothing older. Without
        `hostRestoring` the tree is the instance's own state applied again (a reload, a state kept for the module's
        first load): the module is not told that a host restores. Message thread. */
    void ApplyRestoredState (juce::ValueTree& tree, bool tellHost = true, bool keepValuesSetSince = false,
                             std::uint64_t hostValuesSince = 0, bool hostRestoring = true);

    /** Runs `work` on the message thread and waits for it; at once when called there (or under the message manager's
        lock). When the message thread does not take the work within a few seconds, the calling thread runs it. */
    static void RunOnMessageThread (const std::function<void()>& work);

    /** The host is owed `parameter`'s value: values the host automated or a controller sent moved its control
        while the message thread applied them (a radio member switched off by the one the host switched on). Kept
        until `PublishOwedHostReports`; a parameter no processor holds is left out. Message thread. */
    void OweHostReport (AutoParameter& parameter);

    /** Hands the owed reports to the audio thread, which tells the host at its next block. Message thread, once all
        the values that moved the controls are applied. */
    void PublishOwedHostReports();

    /** A VST3 host is told that values changed once a block has sent the reports handed over so far, also those a
        restore on a host's thread handed over (it cannot start the notice there). Message thread: from the hand-over
        and from its tick. */
    void ArmNoticeOfPublishedReports();

    /** What this instance counts for its parameters' reports, which its blocks and its message thread watch (see
        `AutoParameter`). */
    HostReportCounts& ReportCounts() { return mHostReportCounts; }

    /** Tells the host, from the message thread, the values its parameters owe it there (a radio member's refused
        "off", a report handed back after a newer value): the channel of the instance's own reports, which every host
        reads. Message thread, from its tick, outside any call of the host's; while the message thread applies values
        that came from elsewhere, they wait for the next tick. */
    void TellReportsOwedToMessageThread();
    /** Whether reports owed to the message thread wait for its tick. Message thread. */
    bool OwesReportsToMessageThread() const
    {
        return mHostReportCounts.owedToMessageThread.load (std::memory_order_acquire) != mReportsOwedToMessageThreadTold;
    }

    static constexpr int MAX_OVERSAMPLING = 4;

    /** The processor lock: the inner lock of the audio path. */
    juce::CriticalSection mProcessorLock;
    double mSampleRate = 48000.0;
    int mPreparedFactor = 1;
    int mBlockSize = 0;
    PendingMidiQueue mPendingMidi;
    double mUserOversampling = 1.0;
    double mModuleOversampling = 1.0;
    double mOversampling = 1.0;
    std::array<BrickwallFilter, NUM_OUTPUT_PORTS> mLeftFilters {};
    std::array<BrickwallFilter, NUM_OUTPUT_PORTS> mRightFilters {};

private:
    /** Every parameter's value, in the processor's order. */
    std::vector<float> ParameterValues() const;
    /** Tells the host of every parameter whose value is no longer the one in `before`. */
    void TellHostOfMovedParameters (const std::vector<float>& before);

    /** Tells the host the settled value of every parameter owed a report, as a change made off the message thread:
        the VST3 wrapper passes it on as the block's output parameter changes and the LV2 wrapper as the block's
        output patch messages, neither as a gesture, and neither meets a host's state call on another thread. A
        VST3 host is then told that values changed (`mValuesChanged`). Audio thread, at the start of a block;
        allocates nothing. */
    void DeliverOwedHostReports();

    /** Owed reports collected while the message thread applies values (message thread only). */
    std::vector<AutoParameter*> mReportsToOwe;
    /** Counts the hand-overs of owed reports, each once they are marked on their parameters; the audio thread
        delivers at its next block when the count moved on from the last one it delivered (its own, audio thread
        only). */
    std::atomic<std::uint64_t> mHostReportsPublished { 0 };
    std::uint64_t mHostReportsDelivered = 0;
    /** The count the notice to a VST3 host last waited for (message thread only). */
    std::uint64_t mHostReportsArmed = 0;
    /** Counts the reports this instance's parameters owe themselves, and its blocks; the count of the reports owed
        to blocks that the last delivery saw (audio thread only), and of those owed to the message thread that it
        told last (message thread only). */
    HostReportCounts mHostReportCounts;
    std::uint32_t mReportsOwedElsewhereDelivered = 0;
    std::uint32_t mReportsOwedToMessageThreadTold = 0;
    /** A VST3 host is told that values changed once the owed reports have gone out. */
    Vst3ValuesChanged mValuesChanged;
    void setIComponentHandler (Steinberg::FUnknown* handler) override { mValuesChanged.SetHandler (handler); }

    /** A restored quality waiting for the audio thread, 0 for none. */
    std::atomic<int> mRequestedOversampling { 0 };

    /** The size of the state last written: the next is written into room for as much, not grown a step at a time. */
    std::atomic<size_t> lastStateBytes { 0 };
    /** The oversampling setters' shared steps; `ports` is the number of filter ports designed anew. */
    void ApplyOversampling (double effective, int ports);
    /** Maps the module's numbered ports onto the current buses. */
    void RebuildPortTables();
    void UpdateTransport (KXCore& core, KXHost& host, int numSamples);
    /** Runs one event through the learned mappings: true when a mapping took it. A program change that stays goes to
        the GUI manager. Audio thread. */
    bool TakeLearnedEvent (KXCore& core, const juce::MidiMessageMetadata& event);
    /** Appends `source`'s events to `destination`, whose events lie at or before the first of them. */
    void AppendInOrder (juce::MidiBuffer& destination, const juce::MidiBuffer& source) const;
    void AppendInOrder (juce::MidiBuffer& destination, const juce::MidiMessageMetadata& event) const;
    PresetManager* GetPresetManager() const;
    void Shutdown();

    void WriteIdentity();
    void StartFirstInstance();
    /** Every instance's start of the store client: the catalog's folders, a waiting module update, the catalog
        cache read again, and `KXInternet::Start` with this instance's editor as the requester. */
    void StartStoreClient();
    void HidePresetTypeControls();
    void LoadModuleAtStartUp();
    void AddPlaceholderParameters();
    /** Starts reading the module package the start will load, apart from the message thread. */
    void StartPrefetch();

    std::unique_ptr<KXCore> mCore;
    /** Message thread, during the start. */
    PackagePrefetch mPrefetch;
    /** The block's MIDI that the learned mappings leave, reused every block; sized in prepareToPlay. */
    juce::MidiBuffer mKeptMidi;
    /** The MIDI the module is handed: the keyboard's and the host's. Ours, sized in prepareToPlay, so that a busy
        block never grows the host's buffer; the host's buffer is handed no storage of ours either. */
    juce::MidiBuffer mBlockMidi;
    /** Whether MidiBuffer keeps its events as this JUCE's does, so that an event is appended at the end in constant
        time; set by prepareToPlay. */
    bool mMidiAppendsInPlace = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KxpluginAudioProcessor)
};
