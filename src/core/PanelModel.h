#pragma once

#include "core/ModuleProperties.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class KXCore;
class KXComponent;
class AutoParameter;
class KXCableOverlay;
class KXModule;
class KxpluginAudioProcessor;
class ModulePackage;
struct TSubMenuStuff;

/** The instance's panel as a model: the registry of the module's components by handle, the values they hold and
    post, the preset trees carried between the panel and the module, and the binding of the host's automation
    parameters. It lives without a window; the panel container (`KXContainer`) is the component in front of it and
    answers the few questions the model cannot, declared at the end. Message thread unless noted. */
class PanelModel
{
public:
    explicit PanelModel (KXCore* core);
    /** Unbinds the automation parameters: the processor keeps them beyond the panel. */
    virtual ~PanelModel();

    //==============================================================================
    /** Registers a component under its handle, keeping the registry sorted; null is ignored. Message thread. */
    void AddKXComponent (KXComponent* component);

    /** Unregisters a component; null or an unregistered one changes nothing. Message thread. */
    void RemoveKXComponent (KXComponent* component);

    /** Gives `component` a new handle. A registered component moves to its place in the handle order in the same
        step, under the registry lock, so a lookup from another thread finds it under the old handle or the new
        one and never reads a half-sorted registry. Any thread. */
    void ChangeHandle (KXComponent& component, juce::int64 newHandle);

    /** The registered component with that handle, or a null reference. Any thread; takes no lock. A
        handle at or past the counter moves the counter past it, so no later component is given that handle. */
    juce::WeakReference<KXComponent> GetKXComponent (juce::int64 handle);

    /** The first registered component (lowest handle) named exactly `name`, or a null reference. Message thread. */
    juce::WeakReference<KXComponent> GetKXComponentByName (const juce::String& name);

    /** Runs `action` with the registered component of that handle; nothing for an unknown handle. The component is
        found in the published registry without a lock: a component that leaves the registry meanwhile is not
        deleted before `action` returns (`RemoveKXComponent` waits for it). Any thread, the audio thread too; allocates
        nothing. Returns whether the component was found. */
    bool WithKXComponent (juce::int64 handle, const std::function<void (KXComponent&)>& action);

    /** The handle of the first registered component (lowest handle) named exactly `name`, or 0. Any thread: reads
        the published registry; takes no lock and allocates nothing. */
    juce::int64 HandleOfName (const juce::String& name) const;

    int GetNumKXComponents() const;
    /** The registered component at `index` in handle order, or a null reference. Any thread. */
    juce::WeakReference<KXComponent> GetKXComponentAt (int index) const;

    //==============================================================================
    /** Gives every registered component the value posted to its value model since the last tick. The components
        are collected under the registry lock and served after it is released, so no widget or host call runs
        under it. `retellModule` tells the module the values again (see KXComponent::ApplyPostedValue). Message
        thread, from the deferred queue's tick. */
    void ApplyPostedValues (bool retellModule = false);

    /** Gives `component` a value the host set on the message thread, as a posted value is given: a VST3 host whose
        thread is the message thread (its run loop serves the open editor) has its values applied at once, inside
        its own parameter call, where the wrapper drops every report. The controls the value moves besides are told
        to the host at the audio thread's next block. Message thread. */
    void ApplyHostValue (KXComponent& component, double normalized);

    /** Whether `component` is taking its own posted value in `ApplyPostedValues` right now. Message thread. */
    bool IsTakingPostedValue (const KXComponent& component) const { return mTakingPostedValue == &component; }

    /** Drops the values posted to every registered component's value model and not yet shown: a host state restore
        supersedes them. Any thread; takes the registry lock, touches atomics only. */
    void SupersedePostedValues();

    /** Writes the settled value of every registered control that saves one into `panel` (a preset's "pd" tree),
        under the control's name. Any thread: the controls are collected under the registry lock and read after it
        is let go. */
    void WriteSettledValues (juce::ValueTree& panel) const;

    /** Writes what the controls save beside their values and keep readable from any thread (a label's text, a
        curve's points) into `panel`, as a preset save writes it. Any thread, as `WriteSettledValues`. */
    void WriteSavedStateOfAnyThread (juce::ValueTree& panel) const;

    /** Makes the values that `panel` names the settled values of those controls, which the module hears at once,
        and drops every value posted to any control before: a host state restore on the host's thread. A control the
        tree does not name keeps its value until the restore is applied on the message thread. Any thread: the
        controls are collected under the registry lock; their value models are written and the module records told
        after it is let go. The restore is numbered, so that a posted value the message thread's tick is applying
        meanwhile does not settle over it. */
    void ReadSettledValues (const juce::ValueTree& panel);

    /** Lets go of every control held on that a restore releases (`IsReleasedByRestore`): value 0 in its value model
        and its widget, which the module hears. Message thread, as a host state restore is applied. */
    void ReleaseHeldControls();

    /** Asks the loaded module for its state block (module operation 6) and writes it into `panel` as
        "ModuleStateData". The thread that loads and frees the module; takes the module state lock. */
    void WriteModuleState (juce::ValueTree& panel) const;
    /** The same with `module`, which the caller holds (`KXCore::ModuleUse`). Any thread. */
    void WriteModuleState (juce::ValueTree& panel, KXModule& module) const;

    /** Hands the loaded module the state block ("ModuleStateData") of `panel`, if it has one (module operation 7).
        The thread that loads and frees the module; takes the module state lock. */
    void HandModuleItsState (const juce::ValueTree& panel);
    /** The same with `module`, which the caller holds (`KXCore::ModuleUse`). Any thread. */
    void HandModuleItsState (const juce::ValueTree& panel, KXModule& module);

    /** Sets every bound automation parameter to its control's value without telling the host: after a restore the
        parameters hold what the controls show, whatever the host queued before. Message thread. */
    void SyncParametersToControls();

    /** After a wholesale application (a restore applied later, a kept state after the first load, the state captured
        for a reload, a preset load): gives every bound control the value that the host or a learnt controller set
        on its parameter after `point` (`AutoParameter::MarkNow`), the later of the two, as a host's value is given,
        so that nothing the application captured before overtakes it. True when any was given. The parameters are
        left to the caller's `SyncParametersToControls`. Message thread. */
    bool ApplyValuesSetSince (std::uint64_t point);

    /** A value the musician gives `control` in the editor (an edit, or an undo or redo of one): it takes its number in
        the one order first, a value posted to the control before it gives way, `apply` sets it (null when the widget
        holds it already), the control's parameter records it, and a value the host or a controller set after that
        number is given over it. Message thread. */
    void TakeMusiciansValue (KXComponent& control, const std::function<void()>& apply);

    /** The placeholder parameter bound, or bound last, to the control named `name`; null for none. The mapping of a
        learnt controller whose control is being exchanged numbers its move there. Any thread: the parameters are
        made once and never change; allocates nothing, but compares every parameter's name under its lock, so the
        audio thread asks only where a change of the panel left no answer made beforehand (see `Version`). */
    AutoParameter* ParameterOfControlNamed (const juce::String& name) const;

    /** Counts every change of what a name finds on the panel: a component entering or leaving the registry or taking
        another handle, and the parameters' binding to controls. An answer worked out by name (a learnt mapping's
        target) holds while this stays the same. Any thread; lock-free. */
    std::uint64_t Version() const noexcept { return mVersion.load (std::memory_order_acquire); }
    /** The parameters were bound to controls afresh (a load, an exchange): answers by name are worked out again. */
    void NoteBindingChanged() noexcept { mVersion.fetch_add (1, std::memory_order_acq_rel); }

    /** Where the controls named in `names` are, all at once: for each, the handle of the first registered control of
        that name (0 for none) and the parameter bound last to a control of that name (see ParameterOfControlNamed),
        as `resolve (index, handle, parameter)`. One pass over the registry and one over the parameters, whatever
        the number of names. Not the audio thread: it allocates. */
    void ResolveNames (const std::vector<juce::String>& names,
                       const std::function<void (size_t, juce::int64, AutoParameter*)>& resolve) const;

    //==============================================================================
    /** Restores every control that saves to presets from `tree`, a control the tree lacks from the default state
        tree, then hands the module its state block ("ModuleStateData", module operation 7), between notifications
        23 and 24. Runs on the caller's thread (message thread or the host's state thread); takes no lock. */
    void LoadFromPresetTree (const juce::ValueTree& tree);

    /** Writes every control that saves to presets into `tree`, then the module's state block (module operation 6)
        as "ModuleStateData" when the module gives one. Runs on the caller's thread; takes no lock. */
    void SaveToPresetTree (juce::ValueTree& tree);

    /** The state of every control right after the module built its panel. */
    juce::ValueTree& GetDefaultStateTree() { return mDefaultState; }

    /** Records the module's value text of every control that has a default value. */
    void ScanDefaultValues();

    /** Binds the host's automation parameters to the controls by automation index. Every load binds them again,
        so no parameter stays bound to a control of a freed module; during a reload (`mParametersRebindByName`) it
        binds none. Message thread or the host's start-up thread. */
    void EngageAutomationParameters (KxpluginAudioProcessor* processor);

    //==============================================================================
    /** Drop-down menu tree: finds or creates the chain of sub-menus that `path` names with leading "{{name}}" marks
        below `parent`, leaves the item's own text in `itemText` and returns the innermost sub-menu; with `ticked`
        every sub-menu on the way is marked ticked. */
    static TSubMenuStuff* FindOrCreateMenu (juce::String& path, TSubMenuStuff* parent, juce::String& itemText,
                                            bool ticked);
    /** Fills the popup menus of `node` and its sub-menus from the tree, deepest first. */
    static void AppendSubMenus (TSubMenuStuff* node);

    //==============================================================================
    // What the panel component in front of the model answers.

    /** True when the module data file named by the catalog exists. */
    virtual bool CodeRezFileExists() = 0;

    /** Loads the module data file named by the catalog; `preRead` is that file already read and checked, if any. */
    virtual bool LoadExistingCodeRezFile (ModulePackage* preRead = nullptr) = 0;

    /** The patching overlay; null in a product without cables. */
    virtual KXCableOverlay* GetCableOverlay() const = 0;

    /** Records the panel size the module asks for and sizes the container and the editor limits. Does nothing
        while sizing is disabled (during a module reload). */
    virtual void SetInitialSize (int width, int height, bool layoutChange) = 0;

    /** Loads the panel skin named `name` (category "module") and builds the background from it; an unknown name does
        nothing. The container's skin names are not changed. */
    virtual void SetPanelSkin (const juce::String& name) = 0;

    //==============================================================================
    KXCore* mCore;

    /** The host's automation parameters (owned by the processor), bound to controls by automation index. */
    juce::Array<AutoParameter*> mPlaceholderParameters;

    /** Set while a host's restore is applied beside the values the instance holds now: each control loads its
        settled value, read as the load comes to it, not the tree's. Message thread. */
    bool mLoadsTakeSettledValues = false;

    /** Set while a reload exchanges the module: the parameters keep the names of the controls they were bound to
        and the reload binds them again by name, so a load in between binds none by index. Message thread. */
    bool mParametersRebindByName = false;

    /** The module's "plugin_properties"; the container's timer 1001 runs its watch. */
    ModuleProperties mProperties { mCore };

protected:
    /** The panel component hears of every component entering or leaving the registry (message thread). */
    virtual void OnComponentAdded (KXComponent&) {}
    virtual void OnComponentRemoved (KXComponent&) {}

private:
    /** Keeps the components found under the registry lock from being deleted while a call out runs with them after
        the lock is let go: a component leaving the registry waits until no call out of another thread runs. */
    class CallOut
    {
    public:
        explicit CallOut (const PanelModel& model);
        ~CallOut();

    private:
        const PanelModel& model;
        JUCE_DECLARE_NON_COPYABLE (CallOut)
    };

    /** Waits until the calls out of other threads have returned. */
    void WaitForCallsOut() const;

    /** The registered components, copied under the registry lock, with `callOut` begun before the lock is let go so
        that none of them goes while the caller calls out with them. Any thread. */
    std::vector<KXComponent*> CollectForCallOut (std::optional<CallOut>& callOut) const;

    /** A registered component with the handle it had when the registry was published. */
    struct Registered
    {
        juce::int64 handle;
        KXComponent* component;
    };
    /** The registry as published for look-ups without the lock: sorted by handle, never changed once published. */
    using PublishedRegistry = std::vector<Registered>;

    /** Publishes a copy of `mComponents` for look-ups without the lock and retires the copy before. Under `mLock`. */
    void PublishRegistry();

    /** Frees the retired copies once no call out runs: a look-up counts its call out before it reads the published
        copy, so none still reads them. Under `mLock`. */
    void ReclaimRetiredRegistries();

    /** The registered components, copied under the registry lock. */
    std::vector<KXComponent*> CollectComponents() const;

    /** Calls out running with components found under the registry lock. */
    mutable std::atomic<int> mCallsOut { 0 };
    /** The registry for look-ups on any thread without the lock (the audio thread's among them), replaced whole by
        the message thread at every change. */
    std::atomic<const PublishedRegistry*> mPublishedRegistry { nullptr };
    /** The published copy and the copies published before it that a look-up may still read; under `mLock`. */
    std::unique_ptr<const PublishedRegistry> mOwnedRegistry;
    std::vector<std::unique_ptr<const PublishedRegistry>> mRetiredRegistries;

    /** See `Version`; starts above 0, which answers worked out never hold. */
    std::atomic<std::uint64_t> mVersion { 1 };

    /** Host state restores on other threads made so far (see `ReadSettledValues`). */
    std::atomic<std::uint32_t> mRestoreGeneration { 0 };

    /** Runs `serve`, which gives controls values that came from the host or a controller, with the controls' reports
        owed to the audio thread's next block and published when the outermost one ends. Message thread. */
    void ServeValuesFromElsewhere (const std::function<void()>& serve);

    /** Guards the registry against lookups from other threads.
        Lock order of the instance: JUCE's parameter listener lock -> the host lock (`KXHost::lock`, processBlock)
        -> the MIDI mapping lock (`ControlMappingManager::mLock`) -> this lock -> the deferred queue's lock; the
        parameter name lock is a leaf. It is held only to change, find or collect components: nothing is called out
        under it (no module, no widget, no host, no allocation of names). Look-ups by handle or name read the
        published registry instead and never wait on it, so the audio thread never takes it. */
    juce::CriticalSection mLock;

    /** The module's state calls one at a time: hosts save and restore from their own threads while the message
        thread loads or saves presets. Never taken under `mLock`; the audio thread never takes it. */
    mutable std::recursive_mutex mModuleStateLock;
    /** Takes `mModuleStateLock`, on the message thread without waiting behind a module call that waits for it. */
    std::unique_lock<std::recursive_mutex> LockModuleState() const;

    juce::ValueTree mDefaultState { "default" };
    /** Sorted by ascending handle; not owned. */
    juce::Array<KXComponent*> mComponents;
    /** Filled by `ApplyPostedValues` under the lock and served after; message thread only. */
    std::vector<juce::WeakReference<KXComponent>> mPostedValueTargets;
    /** The component `ApplyPostedValues` is serving; compared, never dereferenced. Message thread only. */
    const KXComponent* mTakingPostedValue = nullptr;

    JUCE_DECLARE_NON_COPYABLE (PanelModel)
};

class KXContainer;

/** An instance's panel as made: the model, owned by the instance, and the component in front of it (the same
    object, seen as the container). */
struct PanelContainer
{
    std::unique_ptr<PanelModel> model;
    KXContainer* component = nullptr;
};

/** Makes the panel of `core`. Defined with the container (gui/). */
PanelContainer MakePanelContainer (KXCore& core);
