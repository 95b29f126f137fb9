#include "gui/KXComponent.h"

#include "core/AutomationParam.h"
#include "core/base/MessageConstants.h"
#include "core/base/ThreadRules.h"
#include "core/interface/KXModule.h"
#include "core/interface/ModuleComponent.h"
#include "core/KXCore.h"
#include "core/ModuleText.h"
#include "core/PluginProcessor.h"
#include "gui/KXContainer.h"
#include "gui/ResourceManager.h"
#include "gui/ThreadSafeOperations.h"

#include <cmath>
#include <utility>

namespace
{
/** The MPE channels whose flags are raised when the assignment changes; the sixteenth is left alone. */
constexpr int MPE_FLAGGED_CHANNELS = 15;

bool IsMessageThread()
{
    return ThreadRules::IsMessageThread();
}

/** The instance's deferred queue, or null without core. */
ThreadSafeCorvaneComponentManager* DeferredQueueOf (KXCore* core)
{
    return core != nullptr ? core->GetDeferredQueue() : nullptr;
}

void RaiseChannelFlags (ModuleComponent& record)
{
    for (int channel = 0; channel < MPE_FLAGGED_CHANNELS; ++channel)
        record.mpeChannelFlags[channel] = 1;
}
} // namespace

//==============================================================================
KXComponent::KXComponent (KXCore* c, juce::Component* w)
    : core (c),
      id (idGenerator.fetch_add (1)),
      widget (w)
{
    // Make the weak-reference master now, on the creating thread: other threads then only copy it.
    juce::WeakReference<KXComponent> makeMaster (this);

    if (widget != nullptr)
    {
        ThreadRules::CheckComponentAccess ("KXComponent::KXComponent");
        widget->setWantsKeyboardFocus (false);
        widget->setComponentID (juce::String (id));
    }
}

KXComponent::~KXComponent()
{
    // The MPE reports reach the control through the assignments: it leaves them before its record goes.
    if (auto* mpe = core != nullptr ? core->GetMPEAssignments() : nullptr)
        mpe->ForgetControl (this);

    // A placeholder stays with the processor (and reads as unbound); the control's own parameter goes with it.
    autoParameter = nullptr;
    ownParameter.reset();
    moduleComponent = nullptr;
    hasMPEMapping = false;
    mpeMapping.reset();

    if (auto* container = GetContainer())
        container->RemoveKXComponent (this);

    for (auto& listener : listeners)
        if (auto* l = listener.get())
            l->ComponentBeingDestroyed (this);

    cancelPendingUpdate();
    masterReference.clear();
}

KXContainer* KXComponent::GetContainer() const
{
    return core != nullptr ? core->GetContainer() : nullptr;
}

//==============================================================================
void KXComponent::Destroy()
{
    skin.UnloadSkin();
}

void KXComponent::LoadFromPresetTree (const juce::ValueTree&) {}

bool KXComponent::HasPresetState (const juce::ValueTree& tree)
{
    return name.isNotEmpty() && tree.hasProperty (juce::Identifier (name));
}
void KXComponent::SaveToPresetTree (juce::ValueTree&) {}
void KXComponent::GetExtraResourcesUsed (juce::Array<CorvResource*>&) {}
void KXComponent::OnLoadSkin (SkinObj&) {}
void KXComponent::SetComponentValue (double, bool, bool, bool) {}
void KXComponent::SetDoublePropertyValue (double, const juce::String&, bool, bool) {}

double KXComponent::GetComponentNormalizedValue (double)
{
    return 0.0;
}

void KXComponent::GetResourcesUsed (juce::Array<CorvResource*>& list)
{
    skin.GetResourcesUsed (list);
    GetExtraResourcesUsed (list);

    for (juce::HashMap<juce::String, juce::String>::Iterator entry (themeMap); entry.next();)
    {
        const auto themeSkinId = GetSkinIDFromThemeMapValue (entry.getValue());
        auto* resource = ResourceManager::FindResource (themeSkinId, false);
        if (resource == nullptr)
            continue;

        SkinObj themeSkin;
        if (themeSkin.LoadSkin (resource->id))
            themeSkin.GetResourcesUsed (list);
        themeSkin.UnloadSkin();
    }
}

void KXComponent::SetName (const juce::String& newName)
{
    name = newName;
    if (widget != nullptr)
    {
        ThreadRules::CheckComponentAccess ("KXComponent::SetName");
        widget->setName (newName);
    }
}

void KXComponent::SetDisplayName (const juce::String& newDisplayName)
{
    displayName = newDisplayName;
}

juce::String KXComponent::GetTooltipText()
{
    if (moduleComponent == nullptr)
        return {};
    return FromModuleText (moduleComponent->GetTooltipText());
}

void KXComponent::SetComponentNormalized (double normalizedValue, bool updateWidget, bool notifyModule, bool)
{
    SetComponentValue (juce::jlimit (0.0, 1.0, normalizedValue), updateWidget, notifyModule, false);
}

void KXComponent::UserEditComponentValue (double value, const juce::String& typedText)
{
    auto* module = core != nullptr ? core->mModule.load() : nullptr;
    if (! std::isfinite (value) || moduleComponent == nullptr || module == nullptr)
        return;
    module->SetTypedValue (moduleComponent, typedText.toRawUTF8(), value);
}

//==============================================================================
void KXComponent::SetSize (int width, int height)
{
    ThreadRules::CheckComponentAccess ("KXComponent::SetSize");
    if (widget != nullptr)
        widget->setSize (width, height);
}

void KXComponent::SetPosition (int x, int y)
{
    if (! IsMessageThread())
    {
        QueueDeferred (std::make_unique<TSSetPosition> (this, x, y));
        return;
    }
    ThreadRules::CheckComponentAccess ("KXComponent::SetPosition");
    if (widget != nullptr)
        widget->setTopLeftPosition (x, y);
}

bool KXComponent::AddChildComponent (KXComponent* child)
{
    if (widget == nullptr || child == nullptr || child->widget == nullptr)
        return false;
    ThreadRules::CheckComponentAccess ("KXComponent::AddChildComponent");
    widget->addChildComponent (child->widget);
    return true;
}

bool KXComponent::RemoveChildComponent (KXComponent* child)
{
    if (widget == nullptr || child == nullptr || child->widget == nullptr)
        return false;
    ThreadRules::CheckComponentAccess ("KXComponent::RemoveChildComponent");
    widget->removeChildComponent (child->widget);
    return true;
}

//==============================================================================
void KXComponent::thread_safe_notifyhostofparameterchange()
{
    if (IsMessageThread())
        ReportValueToHost();
    else
        QueueDeferred (std::make_unique<TSNotifyHost> (this));
}

void KXComponent::thread_safe_repaint (juce::Rectangle<int> area, bool forceDeferred)
{
    const bool wholeWidget = area.getWidth() == 0 && area.getHeight() == 0;

    if (IsMessageThread() && ! forceDeferred)
    {
        ThreadRules::CheckComponentAccess ("KXComponent::thread_safe_repaint");
        if (widget != nullptr && widget->isShowing())
        {
            const auto local = widget->getLocalBounds();
            const auto clipped = wholeWidget ? local : area.getIntersection (local);
            if (! clipped.isEmpty())
                widget->repaint (clipped);
        }
        return;
    }

    // Off the message thread the widget's bounds may be read while it moves; a repaint rectangle is all that is at
    // stake, and the action clips it again on the message thread.
    if (wholeWidget && widget != nullptr)
        area = widget->getLocalBounds();
    QueueDeferred (std::make_unique<TSRepainter> (this, area));
}

void KXComponent::thread_safe_SetComponentNormalizedValue (double normalizedValue, bool updateWidget,
                                                           bool notifyModule, bool thirdFlag)
{
    if (IsMessageThread())
    {
        // A value posted earlier from another thread must not overwrite this newer one at the next tick.
        if (updateWidget)
        {
            ThreadRules::CheckComponentAccess ("KXComponent::thread_safe_SetComponentNormalizedValue");
            valueModel.Supersede();
        }
        SetComponentNormalized (normalizedValue, updateWidget, notifyModule, thirdFlag);
        return;
    }
    if (! TakesValuesFromOtherThreads())
        return;
    if (notifyModule)
        NotifyModuleOfValue (valueModel.ToValue (normalizedValue));
    if (updateWidget)
    {
        valueModel.Post (normalizedValue, thirdFlag);
        if (auto* queue = DeferredQueueOf (core))
            queue->MarkValuesPosted();
    }
}

void KXComponent::thread_safe_SetComponentValue (double value, bool updateWidget, bool notifyModule, bool,
                                                 bool thirdFlag)
{
    if (IsMessageThread())
    {
        if (updateWidget)
            ThreadRules::CheckComponentAccess ("KXComponent::thread_safe_SetComponentValue");
        SetComponentValue (value, updateWidget, notifyModule, thirdFlag);
        return;
    }
    if (notifyModule)
        SetComponentValue (value, false, true, thirdFlag);
    // The queued value is newer than any value posted before it, and it is the settled value from now on.
    valueModel.Supersede();
    if (updateWidget && valueModel.GetKind() != ControlValueModel::Kind::none
        && ! valueModel.IsSwitchedOffOnlyByOthers() && TakesValuesFromOtherThreads())
        valueModel.SetValue (valueModel.Constrain (value));
    QueueDeferred (std::make_unique<TSSetValue> (this, value, updateWidget));
}

void KXComponent::NotifyModuleOfValue (double value)
{
    // The base's model maps 0..1 to itself, so the value is still the normalised one.
    SetComponentNormalized (value, false, true, true);
}

void KXComponent::ApplyPostedValue (bool retellModule)
{
    double normalized = 0.0;
    bool notifyWidget = false;
    std::uint32_t taken = 0;
    if (valueModel.TakePosted (normalized, notifyWidget, taken))
    {
        ThreadRules::CheckComponentAccess ("KXComponent::ApplyPostedValue");
        if (KXCore::whileControlTakesPostedValueForTests)
            KXCore::whileControlTakesPostedValueForTests();
        SetComponentNormalized (normalized, true, retellModule, notifyWidget);
        SettleValueFromWidget();
        // A value the host or a learnt controller posted while the widget took this one is newer than what the
        // widget wrote back: it stays the settled value (saves on other threads read it), and the next tick shows it.
        if (double newest = 0.0; valueModel.SettleNewerPosted (taken, newest))
            normalized = newest;
        // The parameter holds the value taken, as the thread that posted it stored it there: a pass that made the
        // parameters follow the controls meanwhile (a restore's application) read this one before it took the
        // value. Left as that pass read it, the parameter would differ from what the host set and the control
        // holds, and the report of the control's next change would be judged needless and dropped.
        if (auto* parameter = autoParameter.load())
            parameter->StoreValue ((float) normalized);
    }
}

void KXComponent::thread_safe_SetDoublePropertyValue (double value, const juce::String& propertyName,
                                                      bool updateWidget, bool notifyModule, bool)
{
    if (IsMessageThread())
    {
        if (updateWidget)
            ThreadRules::CheckComponentAccess ("KXComponent::thread_safe_SetDoublePropertyValue");
        SetDoublePropertyValue (value, propertyName, updateWidget, notifyModule);
        return;
    }
    if (notifyModule)
        SetDoublePropertyValue (value, propertyName, false, true);
    QueueDeferred (std::make_unique<TSSetDoublePropertyValue> (this, value, updateWidget, propertyName));
}

juce::Uuid KXComponent::GetSkinIDFromThemeMapValue (const juce::String& skinName)
{
    if (auto* container = GetContainer())
        return container->GetRezID (skinName, WantsSkinType());
    return juce::Uuid::null();
}

int KXComponent::GetMidiLearnBounds (juce::Rectangle<int>* bounds, juce::Path*)
{
    if (bounds == nullptr || widget == nullptr)
        return 2;
    *bounds = widget->getLocalBounds();
    return 0;
}

//==============================================================================
void KXComponent::AdoptOwnParameter (std::unique_ptr<AutoParameter> parameter)
{
    if (parameter == nullptr)
        return;
    parameter->SetComponent (this);
    ownParameter.reset (parameter.release());
}

void KXComponent::ReserveHandle (juce::int64 handle)
{
    ReserveComponentHandle (handle);
}

void KXComponent::SetID (juce::int64 newId, bool setWidgetId, bool)
{
    // The registry is sorted by handle: the container re-sorts it in the same step.
    if (auto* container = GetContainer())
        container->ChangeHandle (*this, newId);
    else
        id = newId;
    if (widget != nullptr && setWidgetId)
    {
        ThreadRules::CheckComponentAccess ("KXComponent::SetID");
        widget->setComponentID (juce::String (newId));
    }
    ReserveComponentHandle (newId);
}

float KXComponent::GetZoom() const
{
    if (widget == nullptr || ! widget->isTransformed())
        return 1.0f;

    const auto t = widget->getTransform();
    return (std::abs (t.mat00) + std::abs (t.mat11)) * 0.5f;
}

void KXComponent::SetVisible (bool shouldBeVisible)
{
    if (! IsMessageThread())
    {
        QueueDeferred (std::make_unique<TSSetVisible> (this, shouldBeVisible));
        return;
    }
    ThreadRules::CheckComponentAccess ("KXComponent::SetVisible");
    if (widget != nullptr)
        widget->setVisible (shouldBeVisible);
}

void KXComponent::SetEnabled (bool shouldBeEnabled)
{
    if (! IsMessageThread())
    {
        QueueDeferred (std::make_unique<TSEnable> (this, shouldBeEnabled));
        return;
    }
    ThreadRules::CheckComponentAccess ("KXComponent::SetEnabled");
    if (widget != nullptr)
        widget->setEnabled (shouldBeEnabled);
    valueModel.SetAcceptsValues (shouldBeEnabled);
}

void KXComponent::SetSkin (const juce::String& skinName)
{
    if (skinName == currentSkinName)
        return;

    const auto skinId = GetSkinIDFromThemeMapValue (skinName);
    if (skinId.isNull())
        return;

    if (LoadSkin (skinId))
    {
        if (defaultSkinName.isEmpty())
            defaultSkinName = skinName;
        currentSkinName = skinName;
    }
}

bool KXComponent::LoadSkin (const juce::Uuid& skinId)
{
    if (! IsMessageThread())
    {
        QueueDeferred (std::make_unique<TSUpdateSkin> (this, skinId));
        return true;
    }
    ThreadRules::CheckComponentAccess ("KXComponent::LoadSkin");

    if (skinId == skin.GetSkinID())
        return true;
    if (! skin.LoadSkin (skinId))
        return false;

    OnLoadSkin (skin);
    if (widget != nullptr)
        widget->repaint();
    return true;
}

void KXComponent::SetTheme (const juce::String& themeName)
{
    const auto skinName = themeMap.contains (themeName) ? themeMap[themeName] : defaultSkinName;
    if (skinName.isNotEmpty() && skinName != currentSkinName)
        SetSkin (skinName);
}

void KXComponent::SetMPEInfo (const TMPEMapping* mapping)
{
    hasMPEMapping = false;
    mpeMapping.reset();

    if (mapping == nullptr)
    {
        if (moduleComponent != nullptr)
            moduleComponent->MPEAssigned (false);
        return;
    }

    mpeMapping = std::make_unique<TMPEMapping> (*mapping);
    hasMPEMapping = true;
    if (moduleComponent == nullptr)
        return;

    auto& record = *moduleComponent;
    record.MPEAssigned (true);
    record.mpeRelativeMode = mapping->relativeMode == MPE_ABSOLUTE ? 1 : 0;

    if (record.mpeResetChannelFlags != 0)
        RaiseChannelFlags (record);

    const auto mirror = [&record] (double& field, double value)
    {
        if (field != value)
        {
            field = value;
            RaiseChannelFlags (record);
        }
    };
    mirror (record.mpeMinimum, mapping->min);
    mirror (record.mpeMaximum, mapping->max);
    mirror (record.mpeAmount, mapping->amount);
}

void KXComponent::NotifyHostOfParameterChange (bool withGesture)
{
    auto* parameter = autoParameter.load();
    if (parameter == nullptr)
        return;
    ThreadRules::CheckComponentAccess ("KXComponent::NotifyHostOfParameterChange");

    const auto normalized = (float) GetComponentNormalizedValue();
    if (normalized == parameter->getValue())
        return;
    // The host's own thread may be inside a state call: while the message thread applies what other threads set,
    // it tells the host nothing itself.
    if (const auto reports = core != nullptr ? core->GetHostReports() : KXCore::HostReports::direct;
        reports != KXCore::HostReports::direct)
    {
        parameter->StoreValue (normalized);
        // A control that another one's value moved (a radio member switched off) is told at the next block; the
        // one taking its value holds the host's own, or a value a restore has since overtaken.
        auto* panel = core->GetPanel();
        auto* processor = core->GetProcessor();
        if (reports == KXCore::HostReports::atNextBlock && processor != nullptr
            && ! (panel != nullptr && panel->IsTakingPostedValue (*this)))
            processor->OweHostReport (*parameter);
        return;
    }

    // A wholesale change's own value that a value set since its capture has superseded is not told: it is given
    // over this one right after, and a host that took the older one as its own would keep it, or hand it back.
    const auto standsAt = core != nullptr ? core->GetReportsStandAt() : 0;
    if (standsAt != 0 && parameter->SupersededSince (standsAt, normalized))
    {
        parameter->StoreValue (normalized);
        return;
    }

    // A host state restore is not a user's gesture.
    const bool gesture = withGesture && ! (core != nullptr && core->IsRestoringState());
    if (gesture)
        parameter->beginChangeGesture();
    // Stored, not set: `setValue` is the host's word, and numbers the value as the host's.
    parameter->StoreValue (normalized);
    parameter->TellHost (normalized, standsAt != 0 ? standsAt : AutoParameter::MarkNow());
    if (gesture)
        parameter->endChangeGesture();
}

void KXComponent::ReportValueToHost()
{
    NotifyHostOfParameterChange (false);
}

void KXComponent::TakeMusiciansEdit (const std::function<void()>& apply)
{
    auto* panel = core != nullptr ? core->GetPanel() : nullptr;
    if (panel == nullptr)
    {
        if (apply)
            apply();
        return;
    }
    panel->TakeMusiciansValue (*this, apply);
}

void KXComponent::AddListener (KXComponentListener* listener)
{
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void KXComponent::RemoveListener (KXComponentListener* listener)
{
    listeners.removeAllInstancesOf (listener);
}

bool KXComponent::QueueDeferred (std::unique_ptr<TSUpdaterBase> action)
{
    auto* queue = DeferredQueueOf (core);
    if (queue == nullptr)
        return false;
    queue->AddThreadSafeAction (std::move (action));
    return true;
}
