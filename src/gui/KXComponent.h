#pragma once

#include "core/ControlValueModel.h"
#include "gui/SkinObject.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>

class KXCore;
class KXContainer;
class ModuleComponent;
class AutoParameter;
class CorvResource;
struct TMPEMapping;
class TSUpdaterBase;

class KXComponent;

/** Told when a component it listens to is destroyed. */
class KXComponentListener
{
public:
    virtual ~KXComponentListener() = default;

    /** Called from the component's destructor, on the message thread. */
    virtual void ComponentBeingDestroyed (KXComponent* component) = 0;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (KXComponentListener)
};

/** The part every control and display of the module's panel shares: the link to the module-side record, the names,
    the handle by which the module addresses it, the skin and the theme skins, the default value, the automation
    parameter and the MPE assignment. Concrete classes derive from a JUCE widget class and from this one and hand
    their widget part to the constructor; classes without widget pass none and every widget operation then does
    nothing.

    Message thread, except the `thread_safe_` operations, `SetVisible`, `SetEnabled`, `SetPosition` and `LoadSkin`,
    which any thread may call: off the message thread they queue a deferred action on the instance's queue. */
class KXComponent : public juce::AsyncUpdater
{
public:
    static constexpr int THEME_MAP_BUCKETS = 101;

    /** Takes the next handle of the process-wide counter. `core` and `widget` may be null. */
    KXComponent (KXCore* core, juce::Component* widget);

    /** Drops the automation link and the module record, leaves the registry, tells the listeners and empties every
        weak reference, in that order. */
    ~KXComponent() override;

    //==============================================================================
    void handleAsyncUpdate() override {}

    /** Releases the skin. The component stays alive: whoever made it deletes it. */
    virtual void Destroy();

    virtual bool ShouldSaveToPresetTree() { return false; }
    /** Whether the preset holds this control's state; the container loads the default state when it does not. */
    virtual bool HasPresetState (const juce::ValueTree& tree);
    virtual void LoadFromPresetTree (const juce::ValueTree& tree);
    virtual void SaveToPresetTree (juce::ValueTree& tree);
    /** Writes into a preset tree what the control saves beside its value and keeps readable from any thread, as
        `SaveToPresetTree` writes it; nothing by default (values are read from the value model). Any thread. */
    virtual void WriteSavedStateOfAnyThread (juce::ValueTree&) const {}

    /** Appends the resources of the loaded skin, the extra resources and the skins of every theme. */
    virtual void GetResourcesUsed (juce::Array<CorvResource*>& list);
    virtual void GetExtraResourcesUsed (juce::Array<CorvResource*>& list);

    /** Subclasses take their art from the freshly loaded skin here. */
    virtual void OnLoadSkin (SkinObj& loadedSkin);

    /** The skin category of the control ("knob", "button" ...); empty for the base. */
    virtual juce::String WantsSkinType() { return {}; }

    /** Stores `name` and gives the widget the same component name. */
    virtual void SetName (const juce::String& newName);
    virtual void SetDisplayName (const juce::String& newDisplayName);

    /** The module record's tooltip text; empty without record or text. */
    virtual juce::String GetTooltipText();
    virtual bool WantsToShowToolTips() { return false; }

    //==============================================================================
    /** Value operations. `updateWidget`: the widget shows the value; `notifyModule`: the module record hears it. */
    virtual void SetComponentValue (double value, bool updateWidget, bool notifyModule, bool thirdFlag);

    /** Clamps to 0..1 and passes the value on to `SetComponentValue` with false as third flag. */
    virtual void SetComponentNormalized (double normalizedValue, bool updateWidget, bool notifyModule,
                                         bool thirdFlag);
    virtual void SetDoublePropertyValue (double value, const juce::String& propertyName, bool updateWidget,
                                         bool notifyModule);
    virtual double ConvertComponentNormalizedValue (double normalizedValue) { return normalizedValue; }

    /** The current value, normalised to 0..1. */
    virtual double GetComponentNormalizedValue() { return 0.0; }

    /** A value in the control's own units, normalised to 0..1. */
    virtual double GetComponentNormalizedValue (double value);

    /** The default the module declared for the control, in its own units: the value a host's reset to default
        sets. The component default unless the control keeps one that its creation declared. */
    virtual double GetDeclaredDefaultValue() { return defaultValue; }
    virtual double GetComponentValue() { return 0.0; }
    virtual bool CanRandomizeValue() { return false; }
    virtual bool CanEditValueDirectly() { return false; }
    virtual bool ChangingControlCanAdjustOtherControls() { return false; }
    virtual bool AllowKXComponentPopupMenuForThisControl() { return true; }
    /** The preferences changed: a component that follows a setting applies it (message thread). */
    virtual void FollowPreferences() {}

    /** The user typed a value: hands the finite value and the text to the module (module object position 11). */
    virtual void UserEditComponentValue (double value, const juce::String& typedText);

    //==============================================================================
    /** Takes the size at once, keeping the position. Message thread. */
    virtual void SetSize (int width, int height);

    /** Takes the position, keeping the size; deferred off the message thread. */
    virtual void SetPosition (int x, int y);

    /** Appends the child's widget on top of this widget's children; true when both widgets exist. */
    virtual bool AddChildComponent (KXComponent* child);
    virtual bool RemoveChildComponent (KXComponent* child);

    virtual bool IsDiscrete() { return false; }
    virtual int GetNumSteps() { return 0; }
    virtual bool GetWantsMouseNotifications() { return wantsMouseNotifications; }
    virtual bool NeedsMouseEvents() { return GetWantsMouseNotifications(); }

    //==============================================================================
    /** Thread-safe forms: on the message thread they act at once; elsewhere the module hears a value at once (when
        asked) and the widget follows through the deferred queue. */
    virtual void thread_safe_notifyhostofparameterchange();

    /** An empty rectangle (width and height 0) means the whole widget. */
    virtual void thread_safe_repaint (juce::Rectangle<int> area, bool forceDeferred);
    /** Off the message thread the value goes through the value model: the module hears it at once (when asked),
        the widget takes the latest posted value at the deferred queue's next tick. Allocates nothing and takes no
        lock, so host automation, mapped MIDI and MPE call it from the audio thread. */
    virtual void thread_safe_SetComponentNormalizedValue (double normalizedValue, bool updateWidget,
                                                          bool notifyModule, bool thirdFlag);
    virtual void thread_safe_SetComponentValue (double value, bool updateWidget, bool notifyModule,
                                                bool ignoredFlag, bool thirdFlag);
    virtual void thread_safe_SetDoublePropertyValue (double value, const juce::String& propertyName,
                                                     bool updateWidget, bool notifyModule, bool ignoredFlag);

    /** Hands a value in the control's units to the module record. Any thread. The base passes it on to
        `SetComponentNormalized` without widget update; the range controls override it to read nothing of the
        widget. */
    virtual void NotifyModuleOfValue (double value);

    /** Whether a value from another thread is taken now; a control the mouse holds ignores them. Any thread. */
    virtual bool TakesValuesFromOtherThreads() const { return valueModel.AcceptsValues(); }

    /** Whether the control is only held on, by a press or by the host's automation, with no value a saved state
        keeps: a host state restore lets it go (value 0), as it was when the state was saved. Any thread. */
    virtual bool IsReleasedByRestore() const { return false; }

    /** The identifier of the resource of that skin name in this control's skin category. */
    virtual juce::Uuid GetSkinIDFromThemeMapValue (const juce::String& skinName);

    /** Writes the area the MIDI-learn and MPE painters outline: 0 for a rectangle (the widget's local bounds),
        1 for a path, 2 for nothing (no rectangle asked for, or no widget). */
    virtual int GetMidiLearnBounds (juce::Rectangle<int>* bounds, juce::Path* path);

    //==============================================================================
    /** Keeps the process-wide handle counter past `handle`, so no later component is given it. Any thread. */
    static void ReserveHandle (juce::int64 handle);

    /** Sets the handle, keeping the container's registry sorted (under its lock); raises the process-wide counter
        past it so it is never issued again. */
    void SetID (juce::int64 newId, bool setWidgetId, bool unusedFlag = false);

    /** Mean absolute scale of the widget's own transform; 1.0 without one. */
    float GetZoom() const;

    /** Deferred off the message thread. */
    void SetVisible (bool shouldBeVisible);
    void SetEnabled (bool shouldBeEnabled);

    /** Applies the skin of that name in this control's category; nothing for the current or an unknown name. */
    void SetSkin (const juce::String& skinName);

    /** Loads a skin by identifier. Off the message thread the load is queued and the answer is true. */
    bool LoadSkin (const juce::Uuid& skinId);

    /** Applies the theme's skin, or the first skin the control ever had when the theme has no entry. */
    void SetTheme (const juce::String& themeName);

    /** Makes `parameter` the control's own and binds it to the control. Message thread. */
    void AdoptOwnParameter (std::unique_ptr<AutoParameter> parameter);

    /** Keeps a copy of the assignment (none clears it) and mirrors it into the module record. */
    void SetMPEInfo (const TMPEMapping* mapping);

    /** Gives the widget the latest value posted to the value model, if any. The module heard the value as it was
        posted; `retellModule` tells it again, after a restore handed the module an older state. Message thread. */
    virtual void ApplyPostedValue (bool retellModule);

    /** Makes what the widget shows the settled value again: after a posted value the widget did not take as it
        was (a dropped or superseded one, a value the widget snapped). Message thread. */
    virtual void SettleValueFromWidget() {}

    /** Reports the current normalised value to the automation parameter when it changed. Message thread. No
        gesture reaches the host while the instance restores a host state. */
    void NotifyHostOfParameterChange (bool withGesture);

    /** Applies the thread-safe queue's report: as `NotifyHostOfParameterChange` without gesture. */
    void ReportValueToHost();

    /** The musician's own change of this control (an edit in the editor, an undo or redo of one) takes its place in
        the one order of values (`PanelModel::TakeMusiciansValue`); `apply` makes it, or is null when the widget
        already holds it. Message thread. */
    void TakeMusiciansEdit (const std::function<void()>& apply = {});

    /** Opens the control context menu and returns at once; the choice is carried out when it arrives, and only
        while the control still exists. */
    void DoContextPopupMenu (bool learnOnly, juce::Component* attachTo);

    /** Mouse notifications to the module record, for the widgets' mouse handlers. */
    void ProcessMouseDownForNotifications (const juce::MouseEvent& e);
    void ProcessMouseUpForNotifications (const juce::MouseEvent& e);

    void AddListener (KXComponentListener* listener);
    void RemoveListener (KXComponentListener* listener);

    /** The instance's container, or null without core, GUI manager or container. */
    KXContainer* GetContainer() const;

    juce::int64 GetID() const { return id; }
    juce::Component* GetWidget() const { return widget; }
    KXCore* GetCore() const { return core; }
    const TMPEMapping* GetMPEMapping() const { return mpeMapping.get(); }
    /** Whether the control holds its own assignment copy; any thread (the MPE reports read it). */
    bool HasMPEMapping() const { return hasMPEMapping.load (std::memory_order_acquire); }

    //==============================================================================
    /** The value other threads read and post; the widget follows it on the message thread. */
    ControlValueModel valueModel;

    // Set while the module builds the control and changed on the message thread only, unless noted.
    ModuleComponent* moduleComponent = nullptr;
    juce::String name;
    juce::String displayName;
    bool wantsMouseNotifications = false;
    bool mouseNotificationsWhenDisabled = false;
    bool allowUndo = true;
    KXCore* core = nullptr;
    juce::int64 id = 0;
    juce::Component* widget = nullptr;
    SkinObj skin;
    bool isValueControl = false;
    bool hasDefault = false;
    double defaultValue = 0.0;
    juce::String defaultValueText;
    /** The bound automation parameter, borrowed: the processor's placeholder, or `ownParameter`. Bound and unbound
        on the message thread (a module exchange among them) while a host's save on its own thread reads it. */
    std::atomic<AutoParameter*> autoParameter { nullptr };
    /** A parameter (an `AutoParameter`) the control made for itself; it goes when a placeholder of the processor
        takes its place, or with the control. */
    std::unique_ptr<juce::AudioProcessorParameter> ownParameter;
    bool autoParameterCreated = false;
    bool gestureOpen = false;
    bool allowPopupMenu = true;
    /** Set by the module's value push, possibly off the message thread; cleared by the control's change handler. */
    std::atomic<bool> valueSetByModule { false };
    std::unique_ptr<TMPEMapping> mpeMapping;
    std::atomic<bool> hasMPEMapping { false };
    int controllerID = -1;
    juce::Array<juce::WeakReference<KXComponentListener>> listeners;
    juce::HashMap<juce::String, juce::String> themeMap { THEME_MAP_BUCKETS };
    juce::String defaultSkinName;
    juce::String currentSkinName;

private:
    /** Queues an action on the instance's deferred queue; false when there is no queue. */
    bool QueueDeferred (std::unique_ptr<TSUpdaterBase> action);

    JUCE_DECLARE_WEAK_REFERENCEABLE (KXComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXComponent)
};
