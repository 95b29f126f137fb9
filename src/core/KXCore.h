#pragma once

#include "core/InstancePresetModel.h"
#include "core/KXMidiModels.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

namespace juce
{
class Component;
}

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class KxpluginAudioProcessor;
class CorvaneGLManager;
class GuiManager;
class KXContainer;
class PanelModel;
class PresetManager;
class ThreadSafeCorvaneComponentManager;
class ControlMappingManager;
class MPEManager;
class KXSoundManager;
class KXHost;
class KXResources;
class KXModule;
class ModifiedTooltipWindow;
class KXComponent;
class KXToolTipManager;
struct BrickwallFilter;

/** Deletes the instance's sound manager, which the displays folder defines. */
struct KXSoundManagerDeleter
{
    void operator() (KXSoundManager* manager) const;
};

/** Makes the instance's sound manager with its thumbnail cache loaded; defined by the displays folder. */
std::unique_ptr<KXSoundManager, KXSoundManagerDeleter> MakeSoundManager (KXCore& core);

/** The instance's share of the widget kit: while it lives, the core is counted into the process-wide resource store
    and vector-drawable cache (the last one out deletes them); it makes the tooltip window and the texture manager.
    Defined by the gui folder. */
class KXGuiKit
{
public:
    virtual ~KXGuiKit() = default;

    virtual std::unique_ptr<ModifiedTooltipWindow> MakeTooltipWindow() = 0;
    virtual std::unique_ptr<CorvaneGLManager> MakeTextureManager() = 0;
};

/** Counts the instance into the widget kit's shared stores; defined by the gui folder. */
std::unique_ptr<KXGuiKit> MakeGuiKit();

/** What the instance's model asks of the editor side that shows it. Message thread. */
class KXInstanceView
{
public:
    virtual ~KXInstanceView() = default;

    /** Builds the view once the instance holds it. */
    virtual void Initialize() {}
    /** The view as a component, for owners that only need its lifetime. */
    virtual juce::Component* GetComponent() { return nullptr; }
    /** Brings the view up to date after a module package has loaded. */
    virtual void OnSuccessfulCodeRezLoad() {}
    /** Shuts the view down before the instance is deleted. */
    virtual void OnShutDown() {}

    /** The side tab panel's width and the toolbar's height beside and above the panel. */
    static constexpr int TAB_PANEL_WIDTH = 390;
    static constexpr int TOOLBAR_HEIGHT = 37;

    /** True while the side tab panel shows. */
    virtual bool HasTabPanel() const { return false; }
    /** True when the view has a toolbar. */
    virtual bool HasToolbar() const { return false; }
    /** The zoom the editor shows the panel at (1 = 100 %). */
    virtual double GetCurrentZoom() const = 0;
    /** Serves the pending flags of the instance's asynchronous update, in their fixed order. */
    virtual void HandleStateUpdate() = 0;
    /** MPE mode switched, by a restored state among others. */
    virtual void OnEnableMPEMode (bool) {}
    /** A restore changed the kept tab state and zoom; the view applies them when it is not showing but an editor
        window is open. */
    virtual void OnRestoredTabAndZoom() {}
    /** Starts or stops scrolling the view at its edges while a cable is dragged. */
    virtual void EnableAutoScroll (bool) {}
    /** The toolbar shows values that changed elsewhere (the cable colour). */
    virtual void UpdateToolbar() {}
    /** Opens or refreshes a control's value bubble when the bubble setting for `pressed` is on. */
    virtual void ShowPopupTip (KXComponent*, bool /*pressed*/, bool /*stayUntilMoved*/) {}
    /** Opens a control's value bubble for typing a value. */
    virtual void EditPopupTip (KXComponent*) {}
    /** True while a value bubble's text field is open. */
    virtual bool IsEditingValue() const { return false; }
    virtual void SetEditingValue (bool) {}
    /** True while a native file chooser is open. */
    virtual bool IsFileChooserOpen() const { return false; }
    /** The manager of the value bubbles, or null. */
    virtual KXToolTipManager* GetToolTipManager() const { return nullptr; }
    /** Marks the current preset modified or not and shows it. */
    virtual void SetPresetModified (bool) {}
    /** The side tab window's MPE page, when it shows, follows a change of the assignments. */
    virtual void UpdateMPETab() {}
    /** The view's broadcaster of editor actions, or null. */
    virtual juce::ActionBroadcaster* GetActionBroadcaster() { return nullptr; }
    /** Shows the view's message box under `id`: one "OK" button, or No/Yes when `question` is set. */
    virtual void DoMsgBox (juce::String /*id*/, juce::String /*title*/, juce::String /*message*/, int /*icon*/,
                           bool /*question*/, juce::String /*context*/, bool /*showToggle*/ = false,
                           bool /*toggleOn*/ = false, juce::String /*toggleText*/ = {})
    {
    }
};

/** The editor side of an instance: the view the instance owns, and the same object as the GUI manager. */
struct KXEditorSide
{
    std::unique_ptr<KXInstanceView> view;
    GuiManager* manager = nullptr;
};

/** Makes the editor side that shows `core`, not yet initialised; defined by the editor folder. */
KXEditorSide MakeEditorSide (KXCore& core);

/** The hub of one plug-in instance: owns its managers, its host interface, the module's timers and the instance's
    model (the panel container with the module's components and parameter bindings, the preset manager, the deferred
    queue and the plug-in state), and holds the instance's link to the module library. The GUI manager shows that
    model. Made by the processor's start-up, torn down by the processor's destructor (message thread or the host's
    calling thread). */
class KXCore
{
public:
    static constexpr int MAX_PORTS = 24;

    explicit KXCore (KxpluginAudioProcessor* processor);
    ~KXCore();

    //==============================================================================
    /** Makes the host interface for interface `level` (message thread, while the resource tree loads). */
    bool CreateHost (int level);

    KxpluginAudioProcessor* GetProcessor() const { return mProcessor; }
    GuiManager* GetGuiManager() const { return mEditor.manager; }
    /** The GUI manager as a component, for owners that only need its lifetime. */
    juce::Component* GetEditorComponent() const;
    /** Brings the editor side up to date after a module package has loaded (message thread). */
    void OnModuleLoaded();
    /** Shuts the editor side down before the core is deleted (message thread). */
    void ShutDownEditor();
    /** The MIDI mappings and MPE assignments as the instance and the panel's controls use them. */
    KXControlMappings* GetControlMappings() const { return mMidi.mappings.get(); }
    KXMPEAssignments* GetMPEAssignments() const { return mMidi.mpe.get(); }
    /** The same objects whole, for the MIDI pages and the editor. */
    ControlMappingManager* GetControlMappingManager() const { return mMidi.mappingManager; }
    MPEManager* GetMPEManager() const { return mMidi.mpeManager; }
    KXSoundManager* GetSoundManager() const { return mSoundManager.get(); }
    CorvaneGLManager* GetTextureManager() const { return mTextureManager.get(); }
    /** Makes the texture manager for hardware drawing (the "UseOpenGL" setting), once. */
    void CreateTextureManager();
    /** Hardware drawing failed: the core goes on without a texture manager. Detach the OpenGL context first. */
    void DeleteTextureManager();
    /** The host interface, or null before the first module package's resources load. Any thread, the audio thread
        too: it is published once made, and stays until the core goes. */
    KXHost* GetHost() const { return mPublishedHost.load (std::memory_order_acquire); }
    KXResources* GetResources() const { return mResources.get(); }
    /** True once the first instance's core has made the process's tooltip window (with the first message after its
        start-up). */
    bool HasTooltipWindow() const { return mTooltipWindow != nullptr; }

    /** The instance's name in log lines: wrapper type, " ID:" and the instance number; empty without a processor. */
    juce::String GetInstanceDescriptor() const;

    /** Writes "Instance ID = (n) <what> Plinkett 72Q: wrapper type = <type>" when the core has a processor. */
    void LogLifecycle (const juce::String& what) const;

    /** Keeps the processor's output filter arrays for the module's output operation. */
    void SetOutputFilters (BrickwallFilter* left, BrickwallFilter* right);

    //==============================================================================
    // The instance's model. Made and released by the GUI manager's start-up and shutdown (message thread).
    static constexpr int UNDO_MAX_UNITS = 30000;
    static constexpr int UNDO_MIN_TRANSACTIONS = 30;

    /** The instance's panel model; null before the GUI manager's start-up made the panel. */
    PanelModel* GetPanel() const { return mPanel.get(); }
    /** The panel container in front of the model (the same object); null with it. */
    KXContainer* GetContainer() const { return mContainer; }
    /** The instance's undo history (message thread). */
    juce::UndoManager& GetUndoManager() { return mUndoManager; }
    PresetManager* GetPresetManager() const { return mPresetManager.get(); }
    /** The instance's share of a preset, which preset loads and saves and host states read and write. */
    InstancePresetModel& GetPresetModel() { return mPresetModel; }
    /** Actions posted from any thread for the message thread; made with the core. */
    ThreadSafeCorvaneComponentManager* GetDeferredQueue() const { return mDeferredQueue.get(); }
    KXContainer& CreateContainer();
    void DeleteContainer();
    PresetManager& CreatePresetManager (const juce::String& presetExtension);
    void DeletePresetManager();
    /** The editor side that shows the model; null while none is attached. */
    void SetView (KXInstanceView* view) { mView = view; }
    KXInstanceView* GetView() const { return mView; }

    //==============================================================================
    // Plug-in state (KXCoreState.cpp). The host saves and restores from any thread. On the message thread the state
    // is built from the instance and applied to it at once. On any other thread it runs against the instance's
    // model without waiting for the message thread: the controls' settled values live in their value models, and
    // everything else is the state last published by the message thread, which publishes it again after every
    // save, restore and module load and a few times a second while a module is loaded.

    /** Fills a "savedState" tree for the host and clears the edit marks: editor settings, quality, current preset
        record and the whole current preset. With no module loaded, the tree takes the state kept from an earlier
        restore (or stays empty). Message thread. */
    void SavePluginState (juce::ValueTree& tree);

    /** Fills a "savedState" tree as `SavePluginState` does, without logging and without touching the edit marks.
        Message thread. */
    void BuildPluginState (juce::ValueTree& tree);

    /** Builds the state and makes it the one other threads read. Message thread. */
    void PublishPluginState();

    /** The state for a host save on a thread other than the message thread, with every edit made before the call:
        the published state with the parts that any thread reads as they are now written over it (every control's
        settled value, the labels' texts and curves' points, the module's own state, the MPE assignments, the
        mappings, the quality, the tempo, the modified mark and the side tab state); the preset record and the cables
        are published at each edit. When the message thread changes the instance wholesale while those parts are
        read (a preset load, a restore applied, a module exchanged), the save is the published state, from before the
        change or after it; while a restore waits for the message thread only the values, the module's state and the
        quality are the instance's, and those only while they are the restore's own (else the save is the restore's
        tree). When a restore on another thread overlaps every try, the answer is the state last published whole.
        Whenever the answer is a published state, the values the host and the learnt controllers set since it was
        captured are written over it: the save is always one whole state with every value set before it (the module's
        own state block stays the one captured, as the module cannot be asked in the middle of a change). The edit
        marks are cleared on the message thread afterwards. Any thread; answers at once, never waiting for the
        message thread nor for a restore on another thread. */
    juce::ValueTree SaveOnCallingThread();

    /** The message thread changes the instance wholesale (a preset load, a restore applied, a module exchanged or
        loaded) while this lives: the state is published as it is when it begins (unless the caller has just
        published it), saves on other threads meanwhile take that state, and the state is published again at its
        end. Message thread; nests. */
    class ScopedWholesaleChange
    {
    public:
        explicit ScopedWholesaleChange (KXCore& c, bool publishFirst = true) : core (c)
        {
            core.BeginWholesaleChange (publishFirst);
        }
        ~ScopedWholesaleChange() { core.EndWholesaleChange(); }

    private:
        KXCore& core;
        JUCE_DECLARE_NON_COPYABLE (ScopedWholesaleChange)
    };

    /** The two ends of a wholesale change, for owners that cannot hold the scope. Message thread. */
    void BeginWholesaleChange (bool publishFirst = true);
    void EndWholesaleChange();

    /** A part of the state that other threads cannot read as it is (the preset record, the cables) changed: the
        state is published again at once, or at the end of a wholesale change. Message thread; elsewhere nothing (the
        publisher's timer brings it). */
    void NoteStateEdited();

    /** A host restore on a thread other than the message thread: the controls' settled values, the module's
        state and the MIDI mappings are the tree's at once when the module can be called (not while it is
        exchanged), the tree is the published state, and the rest (widgets, preset record) is applied on the message
        thread at its next update. A later restore replaces one not yet applied. Any thread; never waits for the message thread. */
    void RestoreOnCallingThread (const juce::ValueTree& tree);

    /** Applies a restore that a thread other than the message thread left. The values and the module's state set
        since then are kept when the restore wrote its own into the instance and no wholesale change (a preset load,
        a module exchanged) has come since; otherwise the tree is applied whole, so the restore stays the host's last
        word, and then the values the host set after the restore returned are applied over it. True when one was
        waiting. Message thread. */
    bool ApplyPendingRestore();

    /** Test seam: called on the restoring thread when a restore has written its values, before it leaves its state
        for the message thread. */
    static std::function<void()> whileRestoreWritesForTests;
    /** Test seam: called when `ApplyPendingRestore` has read the live values it keeps, before it applies them. */
    static std::function<void()> afterLiveValuesReadForTests;
    /** Test seam: called when a restore's application has applied the values posted so far, just before the
        parameters take the values the controls hold. */
    static std::function<void()> beforeParametersFollowControlsForTests;
    /** Test seam: called on the message thread when a control has taken a posted value, before its widget shows it. */
    static std::function<void()> whileControlTakesPostedValueForTests;
    /** The phases of a wholesale change (a preset load, a reload or update, the first load after a download): its
        place in the order of values taken, the module away, its state applied and the values set since not yet. */
    enum class ChangePhase
    {
        captured,
        exchanging,
        applied
    };
    /** Test seam: called on the message thread as a wholesale change reaches a phase. */
    static std::function<void (ChangePhase)> atChangePhaseForTests;
    static void AtChangePhase (ChangePhase phase)
    {
        if (atChangePhaseForTests)
            atChangePhaseForTests (phase);
    }

    /** Forgets a restore not yet applied: a newer one is applied on the message thread now. Any thread. */
    void DiscardPendingRestore();

    /** Holds the host's state calls and the message thread's state work apart while the result lives. */
    std::unique_lock<std::recursive_mutex> LockStateCalls()
    {
        std::unique_lock<std::recursive_mutex> lock (mStateCallLock, std::defer_lock);
        LockServingModuleCalls (lock);
        return lock;
    }

    /** Takes `lock`'s mutex. On the message thread it never waits behind a thread whose call into the module waits
        for the message thread: it runs what that call waits for (`RunWaitingModuleFunctions`) until the mutex is
        free. Any thread. */
    template <typename Lock>
    void LockServingModuleCalls (Lock& lock)
    {
        if (lock.try_lock())
            return;
        auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
        if (messageManager == nullptr || ! messageManager->isThisTheMessageThread())
        {
            lock.lock();
            return;
        }
        while (! lock.try_lock())
            if (! RunWaitingModuleFunctions())
                std::this_thread::yield();
    }

    /** Applies a "savedState" tree, or keeps a copy of it until a module has loaded. A kept tree gives way, when it is
        applied, to the values set after `capturedAt` (`AutoParameter::MarkNow`; 0 for now). */
    void LoadPluginState (juce::ValueTree& tree, std::uint64_t capturedAt = 0);
    /** Applies a state kept while no module was loaded, and then the values the host or a learnt controller set
        since it was kept; called after a module load. */
    void ApplyKeptPluginState();
    /** After the first module load after a download with no state kept: the values the host or a learnt controller
        set on the placeholder parameters before or during the load are newer than the module's defaults, and the
        controls, the module and the parameters take them. Message thread. */
    void ApplyValuesSetBeforeFirstLoad();

    /** A program change from the host's MIDI: stores the number, then raises the flag. The message thread finds the
        flag on the deferred queue's next tick (the audio thread posts no message). Any thread; lock-free, allocates
        nothing. A newer change before that tick replaces the number. */
    void OnProgramChange (int program);
    /** Takes a waiting program change: the flag is exchanged before the number is read, so a change that arrives
        afterwards raises the flag again and is served next time. False when none waits. `capturedAt` is where the
        change took its place in the one order of values (`AutoParameter::CaptureNow`) as its block came: values
        set after it win over the preset it loads. Message thread. */
    bool TakeProgramChange (int& program, std::uint64_t& capturedAt);
    bool TakeProgramChange (int& program)
    {
        std::uint64_t capturedAt = 0;
        return TakeProgramChange (program, capturedAt);
    }
    /** Loads the global controller mappings when a module is loaded and the read is still pending. Message
        thread. */
    void LoadPendingGlobalMappings();
    /** Host MIDI arrived in a block: marks it for the editor; the deferred queue's timer finds the mark and brings
        it to the message thread. Audio thread; allocates nothing, posts no message. */
    void OnHostMidi();
    /** Brings the kept state and the MIDI mark to the message thread at its next update. Any thread. */
    void TriggerStateUpdate() { mStateUpdater.triggerAsyncUpdate(); }

    // Editor state kept for the plug-in state: side tab window showing, last tab, zoom (1 = 100 %). Written on the
    // message thread; the tab state is read by saves on any thread.
    std::atomic<bool> mShowTab { false };
    std::atomic<int> mLastTab { 0 };
    double mZoom = 1.0;
    /** A state restored while no module was loaded (message thread). */
    juce::ValueTree mKeptPluginState;
    /** Where the kept state stands in the order of the values set (`AutoParameter::MarkNow`): those numbered later
        win over it when it is applied. */
    std::uint64_t mKeptPluginStateSince = 0;
    /** Where the instance began in the order of values: every value set on its parameters is numbered later. */
    std::uint64_t mBeganAt = 0;
    // The current preset's edit marks: written on the message thread; the modified mark and the MPE flag are read by
    // saves on any thread.
    std::atomic<bool> mPresetModified { false };
    bool mSkipNextUndoChange = false;
    std::atomic<bool> mUsingMPEInPreset { false };
    /** The current preset's changes are kept through the next preset-manager change message once. */
    bool mKeepModifiedOnce = false;
    /** The last program change from the host's MIDI, -1 for none; written before `mProgramChangePending`. */
    std::atomic<int> mPendingProgram { -1 };
    std::atomic<bool> mProgramChangePending { false };
    /** Where the last program change took its place in the order of values; written before the flag. */
    std::atomic<std::uint64_t> mPendingProgramAt { 0 };
    /** The restored tab state and zoom (`mShowTab`, `mLastTab`, `mZoom`) wait for the next update. */
    std::atomic<bool> mDelayedZoomPending { false };
    /** Set on the audio thread when host MIDI arrived, polled by the deferred queue's timer, cleared on the message
        thread's update. */
    std::atomic<bool> mMidiActivityPending { false };
    /** Set by a module load: the update reads the global controller mappings while a module is loaded; a state
        restore before that drops the read. */
    std::atomic<bool> mGlobalMappingsPending { false };
    /** Whether an editor window shows this instance; read on the audio thread. */
    std::atomic<bool> mShownInEditor { false };

    //==============================================================================
    /** The module's timers (message thread). Ticks go to the module's timer operation while a module is held. */
    void StartModuleTimer (int timerId, int milliseconds);
    void StopModuleTimer (int timerId);
    bool IsModuleTimerRunning (int timerId) const;

    //==============================================================================
    /** True while the processor restores a host state; control reports then send no gesture. Any thread. */
    bool IsRestoringState() const { return mRestoringState.load(); }
    void SetRestoringState (bool restoring) { mRestoringState.store (restoring); }

    /** How a control's report reaches the host while the message thread works. The host's own thread may be
        inside a state call at any time, so while the message thread applies what other threads set, it tells the
        host nothing itself. */
    enum class HostReports
    {
        /** Told at once, from the message thread: a user's edit, a preset load, a restore made here. */
        direct,
        /** Values the host automated or a controller sent are being applied: the control taking its value stores
            it, and every other control they move (a radio member switched off by another one) is told to the host
            at the audio thread's next block, through the path the plug-in formats offer for changes made off the
            message thread. */
        atNextBlock,
        /** A restore that a host's thread made, and told the host of from there, is being applied: nothing is
            told. */
        withheld
    };

    /** Message thread. */
    HostReports GetHostReports() const { return mHostReports; }
    /** Leaving `direct` and coming back to it count as the message thread's moves begin and end
        (`HostReportCounts::valuesMoving`). */
    void SetHostReports (HostReports reports);

    /** Where the reports the message thread makes now stand in the one order of values (`AutoParameter::MarkNow`):
        while a wholesale change applies its own values, its capture point (a report of one that a value set since has
        superseded is not made); 0 otherwise, where a report stands as it is made. Message thread. */
    std::uint64_t GetReportsStandAt() const { return mReportsStandAt; }
    void SetReportsStandAt (std::uint64_t point) { mReportsStandAt = point; }

    /** A wholesale change that gives the instance its sound (a preset chosen in the browser or by a program change,
        New Preset, a host restore) took its place at `point` in the one order. Any thread; lock-free. */
    void NoteWholesaleWord (std::uint64_t point) noexcept
    {
        auto latest = mWholesaleWordAt.load();
        while (latest < point && ! mWholesaleWordAt.compare_exchange_weak (latest, point))
        {
        }
    }
    /** The latest place such a change took, 0 for none. Any thread. */
    std::uint64_t LatestWholesaleWord() const noexcept { return mWholesaleWordAt.load(); }

    //==============================================================================
    /** The loaded module: written on the message thread by the module's load and unload, read by every thread
        (the audio thread at each block, under the host lock for the module's calls). Threads other than the one
        that loads and frees it call it only through a `ModuleUse`. */
    std::atomic<KXModule*> mModule { nullptr };

    /** The module for a call from a thread other than the one that loads and frees it (a host's save or restore):
        while this lives the module is not stopped, freed or exchanged; null when there is none, or while it is being
        exchanged (such a caller does without it rather than wait). Any thread; lock-free, allocates nothing. */
    class ModuleUse
    {
    public:
        explicit ModuleUse (KXCore& c);
        ~ModuleUse();
        KXModule* get() const { return module; }

    private:
        KXCore& core;
        KXModule* module = nullptr;
        JUCE_DECLARE_NON_COPYABLE (ModuleUse)
    };

    /** While this lives the module may be stopped, freed, loaded and started: it begins once every `ModuleUse` has
        ended, and none gets the module until it ends. Meanwhile the waiting thread runs the functions that those
        uses' module calls ask the message thread to run (`RunOnMessageThreadForModule`), so a use that waits for the
        message thread cannot hold it up for good. The message thread (or the start-up's thread); nests. */
    class ScopedModuleExchange
    {
    public:
        explicit ScopedModuleExchange (KXCore& c);
        ~ScopedModuleExchange();

    private:
        KXCore& core;
        JUCE_DECLARE_NON_COPYABLE (ScopedModuleExchange)
    };

    /** Runs a module's function on the message thread and gives its result: at once on that thread (or on one that
        holds the message manager's lock), else posted, and run by whichever comes first, the message loop or the
        message thread waiting for module uses to end (`ScopedModuleExchange`, a component's removal). The calling
        thread waits for it. Any thread but the audio thread. */
    void* RunOnMessageThreadForModule (void* (*function) (void*), void* argument);

    /** Runs the module's functions that other threads wait to have run on the message thread; true when it ran any.
        For the message thread while it waits for a module call on another thread to end; elsewhere nothing. */
    bool RunWaitingModuleFunctions();

    // The block in flight and the transport: written by the audio thread inside processBlock under the host lock;
    // the module's host calls read them under the same lock.
    juce::AudioBuffer<float>* mCurrentBuffer = nullptr;
    juce::AudioBuffer<double>* mCurrentBufferDouble = nullptr;
    int mChannelCount = 0;
    juce::MidiBuffer* mMidiMessages = nullptr;
    double mRunningBeatPosition = 0.0;
    double mRunningTimeMs = 0.0;
    static constexpr double STANDALONE_DEFAULT_TEMPO = 120.0;
    /** The tempo without a play head, and the host's last tempo: written by the audio thread and the toolbar, read
        by the toolbar and the preset link. */
    std::atomic<double> mStandaloneTempo { STANDALONE_DEFAULT_TEMPO };
    /** Set once while the module's host interface is made (message thread), read-only afterwards. */
    int mInterfaceVersion = 0;

    // Set by prepareToPlay and the bus changes (the host's thread, audio stopped); read by the audio thread.
    double mHostSampleRate = 48000.0;
    std::atomic<int> mQuality { 1 };
    int mIntegerFactor = 1;
    BrickwallFilter* mLeftFilters = nullptr;
    BrickwallFilter* mRightFilters = nullptr;
    std::array<int, MAX_PORTS> mInputPortChannels {};
    std::array<int, MAX_PORTS> mInputPortFirstChannel {};
    std::array<int, MAX_PORTS> mOutputPortChannels {};
    std::array<int, MAX_PORTS> mOutputPortFirstChannel {};
    int mTotalInputChannels = 0;
    int mTotalOutputChannels = 0;

    /** Number of the instance: the live instance count when the core was made. */
    const int mInstanceNumber;

private:
    /** Delivers the module's timer ticks on the message thread. */
    class ModuleTimer : public juce::MultiTimer
    {
    public:
        explicit ModuleTimer (KXCore& c) : core (c) {}
        void timerCallback (int timerId) override;

    private:
        KXCore& core;
    };

    /** Runs the plug-in state's message-thread work after the audio thread or a module load asked for it. */
    class StateUpdater : public juce::AsyncUpdater
    {
    public:
        explicit StateUpdater (KXCore& c) : core (c) {}
        void handleAsyncUpdate() override;

    private:
        KXCore& core;
    };

    /** Makes the tooltip window on the message thread after start-up: the window asks the desktop for its mouse
        sources, which nothing before the first audio block needs. */
    class TooltipMaker : public juce::AsyncUpdater
    {
    public:
        explicit TooltipMaker (KXCore& c) : core (c) {}
        void handleAsyncUpdate() override;

    private:
        KXCore& core;
    };

    /** Sets the processor's oversampling to the state's "quality", where the product offers the choice. Any thread:
        off the message thread the audio thread takes it at its next block. */
    void RestoreQuality (const juce::ValueTree& tree);

    /** Appends the panel's "pd" to a preset tree. */
    void FillPanelTree (juce::ValueTree& preset);

    /** Clears the edit marks after a host save. Message thread. */
    void ClearMarksAfterHostSave();

    /** Publishes the state a few times a second while a module is loaded, so that a save from another thread
        carries the changes the value models do not (labels, curves, cables, mappings, the module's own state). */
    class StatePublisher : public juce::Timer
    {
    public:
        static constexpr int INTERVAL_MS = 250;
        static constexpr int MAX_INTERVAL_MS = 5000;
        explicit StatePublisher (KXCore& c) : core (c) {}
        void timerCallback() override;

    private:
        KXCore& core;
    };

    /** The state of a save on another thread (`SaveOnCallingThread`), once. */
    juce::ValueTree BuildStateOnCallingThread();
    /** The published state with the values the host and the learnt controllers set since it was captured written
        over it. Any thread. */
    juce::ValueTree PublishedStateWithValuesSince();
    /** Writes the values set after `point` over the panel ("pt"/"pd") of `tree`, a copy of a state captured then. */
    void WriteValuesSetSince (juce::ValueTree& tree, std::uint64_t point) const;

    /** Calls into the module from other threads under way (`ModuleUse`). */
    std::atomic<int> mModuleUsers { 0 };
    /** Set while the module is exchanged (`ScopedModuleExchange`); its nesting is kept by the exchanging thread. */
    std::atomic<bool> mModuleExchanging { false };
    int mModuleExchangeDepth = 0;

    /** Orders the host's restores and the message thread's application of a restore: a restore applied on the
        message thread must not overtake a newer one made on a host's thread. Taken before any other lock of the
        instance. A save on another thread never takes it; nor do the deferred queue's tick and the audio thread. */
    std::recursive_mutex mStateCallLock;

    /** Odd while the message thread changes the instance wholesale; counts those changes. */
    std::atomic<std::uint64_t> mChangeSequence { 0 };
    /** Nesting of `ScopedWholesaleChange` (message thread). */
    int mWholesaleDepth = 0;
    /** Odd while a restore on another thread writes the values; a save that overlaps one is made again. */
    std::atomic<std::uint64_t> mRestoreSequence { 0 };
    /** Tries of a save on another thread before it answers with the state last published whole. */
    static constexpr int MAX_SAVE_ATTEMPTS = 4;

    /** Guards the published state and the waiting restore. A leaf: nothing else is taken under it, and the audio
        thread never takes it. */
    std::mutex mStateLock;
    juce::ValueTree mPublishedState;
    /** The capture point of the published state (`AutoParameter::CaptureNow`): values set after it may be missing
        from it, and saves that answer with it write them over it. */
    std::uint64_t mPublishedAt = 0;
    juce::ValueTree mPendingRestore;
    /** Whether the waiting restore's values and module state went into the instance on the host's thread, and the
        change count they went in at: they are still the instance's only while no wholesale change has come since. */
    bool mPendingRestoreWritten = false;
    std::uint64_t mPendingRestoreChanges = 0;
    /** When the waiting restore returned, in the order of the host's values (`AutoParameter::MarkNow`). */
    std::uint64_t mPendingRestoreReturnedAt = 0;

    /** A module's function waiting to be run on the message thread (`RunOnMessageThreadForModule`). */
    struct ModuleFunctionCall;
    /** The calls waiting; guarded by `mModuleCallsLock`, a leaf. */
    std::mutex mModuleCallsLock;
    std::vector<std::shared_ptr<ModuleFunctionCall>> mWaitingModuleCalls;
    /** A host save on another thread asks the message thread to clear the edit marks. */
    std::atomic<bool> mHostSavedPending { false };
    StatePublisher mStatePublisher { *this };

    std::atomic<bool> mRestoringState { false };
    HostReports mHostReports = HostReports::direct;
    std::uint64_t mReportsStandAt = 0;
    std::atomic<std::uint64_t> mWholesaleWordAt { 0 };
    KxpluginAudioProcessor* mProcessor;
    StateUpdater mStateUpdater { *this };
    KXInstanceView* mView = nullptr;
    std::unique_ptr<ThreadSafeCorvaneComponentManager> mDeferredQueue;
    juce::UndoManager mUndoManager { UNDO_MAX_UNITS, UNDO_MIN_TRANSACTIONS };
    std::unique_ptr<PanelModel> mPanel;
    KXContainer* mContainer = nullptr;
    InstancePresetModel mPresetModel { *this };
    std::unique_ptr<PresetManager> mPresetManager;
    std::unique_ptr<CorvaneGLManager> mTextureManager;
    KXEditorSide mEditor;
    KXMidiModels mMidi;
    std::unique_ptr<KXSoundManager, KXSoundManagerDeleter> mSoundManager;
    std::unique_ptr<KXHost> mHost;
    /** `mHost` for other threads: the first load after a download makes it while the audio thread runs. */
    std::atomic<KXHost*> mPublishedHost { nullptr };
    std::unique_ptr<KXResources> mResources;
    std::unique_ptr<KXGuiKit> mGuiKit;
    std::unique_ptr<ModifiedTooltipWindow> mTooltipWindow;
    TooltipMaker mTooltipMaker { *this };
    std::unique_ptr<ModuleTimer> mModuleTimer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXCore)
};
