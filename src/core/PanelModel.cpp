#include "core/PanelModel.h"

#include "core/AutomationParam.h"
#include "core/base/MessageConstants.h"
#include "core/base/ThreadRules.h"
#include "core/interface/KXModule.h"
#include "core/KXCore.h"
#include "core/ModuleText.h"
#include "core/PluginProcessor.h"
#include "gui/KXComponent.h"
#include "presets/PresetManager.h"

#include <map>
#include <optional>
#include <thread>
#include <unordered_map>

namespace
{
const juce::Identifier MODULE_STATE_DATA ("ModuleStateData");

/** The panels this thread is calling out with, innermost last: a component this thread removes while calling out
    must not wait for its own calls. */
constexpr int MAX_NESTED_CALLS_OUT = 16;
thread_local const PanelModel* callsOutOfThisThread[MAX_NESTED_CALLS_OUT] {};
thread_local int numCallsOutOfThisThread = 0;
} // namespace

PanelModel::CallOut::CallOut (const PanelModel& m) : model (m)
{
    model.mCallsOut.fetch_add (1);
    if (numCallsOutOfThisThread < MAX_NESTED_CALLS_OUT)
        callsOutOfThisThread[numCallsOutOfThisThread] = &model;
    ++numCallsOutOfThisThread;
}

PanelModel::CallOut::~CallOut()
{
    --numCallsOutOfThisThread;
    if (numCallsOutOfThisThread < MAX_NESTED_CALLS_OUT)
        callsOutOfThisThread[numCallsOutOfThisThread] = nullptr;
    model.mCallsOut.fetch_sub (1);
}

void PanelModel::WaitForCallsOut() const
{
    int own = 0;
    for (int i = 0; i < juce::jmin (numCallsOutOfThisThread, MAX_NESTED_CALLS_OUT); ++i)
        if (callsOutOfThisThread[i] == this)
            ++own;
    // Calls out are short (a module's value call, a read of a value model): a yield is enough, but such a module call
    // may wait for the message thread, which then runs what it waits for.
    while (mCallsOut.load() > own)
        if (mCore == nullptr || ! mCore->RunWaitingModuleFunctions())
            std::this_thread::yield();
}

void PanelModel::PublishRegistry()
{
    auto next = std::make_unique<PublishedRegistry>();
    next->reserve ((size_t) mComponents.size());
    for (auto* component : mComponents)
        next->push_back ({ component->id, component });
    mPublishedRegistry.store (next.get());
    NoteBindingChanged();
    if (mOwnedRegistry != nullptr)
        mRetiredRegistries.push_back (std::move (mOwnedRegistry));
    mOwnedRegistry = std::move (next);
    ReclaimRetiredRegistries();
}

void PanelModel::ReclaimRetiredRegistries()
{
    // A look-up counts its call out before it reads the published pointer: once none runs, every later one reads
    // the copy published last.
    if (! mRetiredRegistries.empty() && mCallsOut.load() == 0)
        mRetiredRegistries.clear();
}

std::vector<KXComponent*> PanelModel::CollectComponents() const
{
    std::vector<KXComponent*> found;
    const juce::ScopedLock sl (mLock);
    found.assign (mComponents.begin(), mComponents.end());
    return found;
}

PanelModel::PanelModel (KXCore* core)
    : mCore (core)
{
}

PanelModel::~PanelModel()
{
    mPublishedRegistry.store (nullptr);
    // The processor keeps its parameters beyond the panel; none may still reach it.
    for (auto* parameter : mPlaceholderParameters)
        parameter->Unbind();
}

//==============================================================================
void PanelModel::AddKXComponent (KXComponent* component)
{
    if (component == nullptr)
        return;

    {
        const juce::ScopedLock sl (mLock);
        // After every equal handle, as a sorted insertion does.
        const auto place = std::upper_bound (mComponents.begin(), mComponents.end(), component->id,
                                             [] (juce::int64 handle, const KXComponent* c) { return handle < c->id; });
        mComponents.insert ((int) (place - mComponents.begin()), component);
        PublishRegistry();
    }

    OnComponentAdded (*component);
}

void PanelModel::RemoveKXComponent (KXComponent* component)
{
    if (component == nullptr)
        return;

    {
        const juce::ScopedLock sl (mLock);
        mComponents.removeFirstMatchingValue (component);
        PublishRegistry();
    }
    // Another thread may still be calling out with it, found before it left.
    WaitForCallsOut();

    OnComponentRemoved (*component);
}

void PanelModel::ChangeHandle (KXComponent& component, juce::int64 newHandle)
{
    const juce::ScopedLock sl (mLock);
    const int index = mComponents.indexOf (&component);
    if (index >= 0)
        mComponents.remove (index);
    component.id = newHandle;
    if (index < 0)
        return;
    const auto place = std::upper_bound (mComponents.begin(), mComponents.end(), newHandle,
                                         [] (juce::int64 handle, const KXComponent* c) { return handle < c->id; });
    mComponents.insert ((int) (place - mComponents.begin()), &component);
    PublishRegistry();
}

juce::WeakReference<KXComponent> PanelModel::GetKXComponent (juce::int64 handle)
{
    juce::WeakReference<KXComponent> found;
    WithKXComponent (handle, [&found] (KXComponent& component) { found = &component; });
    return found;
}

bool PanelModel::WithKXComponent (juce::int64 handle, const std::function<void (KXComponent&)>& action)
{
    // A handle asked for is never issued later, as if a component had taken it.
    ReserveComponentHandle (handle);
    // Counted before the registry is read, so a removal that follows waits for the call and the copy read stays.
    const CallOut callOut (*this);
    const auto* registry = mPublishedRegistry.load();
    if (registry == nullptr)
        return false;
    const auto place = std::lower_bound (registry->begin(), registry->end(), handle,
                                         [] (const Registered& entry, juce::int64 h) { return entry.handle < h; });
    if (place == registry->end() || place->handle != handle)
        return false;
    action (*place->component);
    return true;
}

juce::int64 PanelModel::HandleOfName (const juce::String& componentName) const
{
    const CallOut callOut (*this);
    if (const auto* registry = mPublishedRegistry.load())
        for (const auto& entry : *registry)
            if (entry.component->name == componentName)
                return entry.handle;
    return 0;
}

juce::WeakReference<KXComponent> PanelModel::GetKXComponentByName (const juce::String& componentName)
{
    const juce::ScopedLock sl (mLock);
    for (auto* component : mComponents)
        if (component->name == componentName)
            return component;
    return {};
}

int PanelModel::GetNumKXComponents() const
{
    const juce::ScopedLock sl (mLock);
    return mComponents.size();
}

juce::WeakReference<KXComponent> PanelModel::GetKXComponentAt (int index) const
{
    const juce::ScopedLock sl (mLock);
    return mComponents[index];
}

void PanelModel::ApplyPostedValues (bool retellModule)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    // A host's restore on its own thread may run meanwhile: a value taken before it and written to its widget (and so
    // to its value model, a radio member's to its group's) after it must not stay the settled value.
    const auto generation = mRestoreGeneration.load();
    mPostedValueTargets.clear();
    {
        const juce::ScopedLock sl (mLock);
        ReclaimRetiredRegistries();
        for (auto* component : mComponents)
            if (component->valueModel.HasPosted())
                mPostedValueTargets.emplace_back (component);
    }
    // Applying one value may run module code that frees other components; the weak references notice. The values
    // came from the host or a controller: the widgets follow them without reporting from this thread, and the host
    // hears of the controls they moved besides at the audio thread's next block, and of a radio member a controller
    // switched on.
    ServeValuesFromElsewhere ([this, retellModule] {
        auto* processor = mCore != nullptr && mCore->GetHostReports() == KXCore::HostReports::atNextBlock
                              ? mCore->GetProcessor()
                              : nullptr;
        for (auto& target : mPostedValueTargets)
            if (auto* component = target.get())
            {
                mTakingPostedValue = component;
                component->ApplyPostedValue (retellModule);
                // A controller's value goes to the parameter untold: a host that hands a block's reports back to the
                // instance would set a knob the controller keeps moving back to an older value. A radio member it
                // switched on is told, though, now that it holds it: the host hears of the members it switched off.
                auto* taken = target.get();
                auto* parameter = taken != nullptr ? taken->autoParameter.load() : nullptr;
                if (parameter != nullptr && parameter->TakeMovedByController() && processor != nullptr
                    && taken->ChangingControlCanAdjustOtherControls())
                    processor->OweHostReport (*parameter);
            }
    });
    mPostedValueTargets.clear();

    if (mRestoreGeneration.load() != generation)
        for (int i = 0; i < GetNumKXComponents(); ++i)
            if (auto component = GetKXComponentAt (i))
                component->valueModel.KeepRestoredSince (generation);
}

void PanelModel::ApplyHostValue (KXComponent& component, double normalized)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    const juce::WeakReference<KXComponent> target (&component);
    ServeValuesFromElsewhere ([&target, normalized, this] {
        if (auto* control = target.get())
        {
            mTakingPostedValue = control;
            control->thread_safe_SetComponentNormalizedValue (normalized, true, true, false);
        }
    });
}

void PanelModel::ServeValuesFromElsewhere (const std::function<void()>& serve)
{
    using HostReports = KXCore::HostReports;
    const auto reportsBefore = mCore != nullptr ? mCore->GetHostReports() : HostReports::direct;
    const auto* takingBefore = mTakingPostedValue;
    if (mCore != nullptr && reportsBefore == HostReports::direct)
        mCore->SetHostReports (HostReports::atNextBlock);
    serve();
    mTakingPostedValue = takingBefore;
    if (mCore == nullptr)
        return;
    mCore->SetHostReports (reportsBefore);
    // Only now, and only by the outermost one: a block in between would report a radio group half switched.
    if (reportsBefore == HostReports::direct)
        if (auto* processor = mCore->GetProcessor())
            processor->PublishOwedHostReports();
}

void PanelModel::SupersedePostedValues()
{
    const juce::ScopedLock sl (mLock);
    for (auto* component : mComponents)
        component->valueModel.Supersede();
}

std::vector<KXComponent*> PanelModel::CollectForCallOut (std::optional<CallOut>& callOut) const
{
    std::vector<KXComponent*> components;
    components.reserve ((size_t) GetNumKXComponents() + 16);
    const juce::ScopedLock sl (mLock);
    components.assign (mComponents.begin(), mComponents.end());
    callOut.emplace (*this);
    return components;
}

namespace
{
void WriteSettledValue (const KXComponent& component, juce::ValueTree& panel)
{
    const auto& model = component.valueModel;
    const auto kind = model.GetKind();
    if (kind == ControlValueModel::Kind::none || component.name.isEmpty())
        return;
    const juce::Identifier property (component.name);
    if (kind == ControlValueModel::Kind::flag)
        panel.setProperty (property, model.Value() >= 0.5, nullptr);
    else
        panel.setProperty (property, model.Value(), nullptr);
}
} // namespace

void PanelModel::WriteSettledValues (juce::ValueTree& panel) const
{
    std::optional<CallOut> callOut;
    const auto components = CollectForCallOut (callOut);
    // A radio member the host or a learnt controller switched on, whose widget has yet to take it, is on in the state
    // and the other members of its group off, as the group will be once it has (of two, the later): a host that
    // saves right after its switch, and makes a new instance of the save, keeps it.
    std::map<int, std::pair<std::uint64_t, const KXComponent*>> switchedOn;
    for (auto* component : components)
    {
        WriteSettledValue (*component, panel);
        const auto* parameter = component->autoParameter.load();
        if (parameter == nullptr || ! component->valueModel.IsSwitchedOffOnlyByOthers()
            || ! component->valueModel.HasPosted())
            continue;
        if (const auto at = parameter->SwitchedOnSince (0); at > 0)
            if (auto& latest = switchedOn[parameter->RadioGroupOfControl()]; at > latest.first)
                latest = { at, component };
    }
    for (const auto& [group, latest] : switchedOn)
        for (auto* component : components)
            if (const auto* parameter = component->autoParameter.load();
                parameter != nullptr && parameter->RadioGroupOfControl() == group && component->name.isNotEmpty()
                && component->valueModel.GetKind() == ControlValueModel::Kind::flag)
                panel.setProperty (juce::Identifier (component->name), component == latest.second, nullptr);
}

void PanelModel::WriteSavedStateOfAnyThread (juce::ValueTree& panel) const
{
    std::optional<CallOut> callOut;
    const auto components = CollectForCallOut (callOut);
    for (auto* component : components)
        component->WriteSavedStateOfAnyThread (panel);
}

void PanelModel::ReadSettledValues (const juce::ValueTree& panel)
{
    // Numbered before any value is written: the message thread's tick compares the number around its work.
    const auto generation = mRestoreGeneration.fetch_add (1) + 1;
    std::optional<CallOut> callOut;
    const auto components = CollectForCallOut (callOut);
    for (auto* component : components)
    {
        auto& model = component->valueModel;
        model.Supersede();
        if (component->IsReleasedByRestore())
        {
            model.Restore (0.0, generation);
            component->NotifyModuleOfValue (0.0);
            continue;
        }
        if (model.GetKind() == ControlValueModel::Kind::none || component->name.isEmpty())
            continue;
        if (const auto* value = panel.getPropertyPointer (juce::Identifier (component->name)))
        {
            model.Restore (model.Constrain ((double) *value), generation);
            component->NotifyModuleOfValue (model.Value());
        }
    }
}

void PanelModel::ReleaseHeldControls()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    // Components are only made and deleted on this thread: the registry is walked as the preset load walks it.
    for (int i = 0; i < GetNumKXComponents(); ++i)
        if (auto component = GetKXComponentAt (i); component != nullptr && component->IsReleasedByRestore())
        {
            component->valueModel.SetValue (0.0);
            component->SetComponentValue (0.0, true, true, false);
        }
}

void PanelModel::SyncParametersToControls()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    // A control with a value waiting for it leaves its parameter alone: the parameter holds that newer value (the
    // host's, a controller's), and takes it again when the control does.
    // The parameter's value is read first: a host's thread posts its value before storing it, so one posted after
    // the look below stores itself after the control's older value is read, and the store gives way to it.
    for (auto* parameter : mPlaceholderParameters)
        if (auto* control = parameter != nullptr ? parameter->GetComponent() : nullptr; control != nullptr)
            if (const float seen = parameter->getValue(); ! control->valueModel.HasPosted())
                parameter->StoreValueUnlessChangedFrom (seen, (float) control->GetComponentNormalizedValue());
}

bool PanelModel::ApplyValuesSetSince (std::uint64_t point)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    bool any = false;
    if (point == 0)
        return any;
    for (auto* parameter : mPlaceholderParameters)
        if (float value = 0.0f; parameter != nullptr && parameter->ValueSetSince (point, value))
            if (auto* control = parameter->GetComponent())
            {
                const juce::WeakReference<KXComponent> target (control);
                ApplyHostValue (*control, value);
                // A value the control refuses (a radio member's "off") is told back as the control holds it.
                if (auto* given = target.get(); given != nullptr && value < 0.5f
                                                && given->valueModel.IsSwitchedOffOnlyByOthers()
                                                && given->GetComponentNormalizedValue() >= 0.5)
                    parameter->OweReportFromMessageThread();
                any = true;
            }
    return any;
}

void PanelModel::TakeMusiciansValue (KXComponent& control, const std::function<void()>& apply)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    const auto editedAt = AutoParameter::MarkNow();
    // A value the host or a controller posted before the edit and not yet shown would otherwise reach the widget
    // at the next tick, over the edit the module has heard.
    control.valueModel.Supersede();
    const juce::WeakReference<KXComponent> target (&control);
    if (apply)
        apply();
    auto* edited = target.get();
    if (edited == nullptr)
        return;
    auto* parameter = edited->autoParameter.load();
    if (parameter == nullptr)
        return;
    parameter->MarkEditedByMusician ((float) edited->GetComponentNormalizedValue(), editedAt);
    // One posted after the edit's number and dropped with the older one is newer than the edit: it is given again.
    if (float value = 0.0f; parameter->ValueSetSince (editedAt, value))
        ApplyHostValue (*edited, value);
}

AutoParameter* PanelModel::ParameterOfControlNamed (const juce::String& name) const
{
    if (name.isEmpty())
        return nullptr;
    for (auto* parameter : mPlaceholderParameters)
        if (parameter != nullptr && parameter->IsForControlNamed (name))
            return parameter;
    return nullptr;
}

void PanelModel::ResolveNames (const std::vector<juce::String>& names,
                               const std::function<void (size_t, juce::int64, AutoParameter*)>& resolve) const
{
    std::unordered_map<juce::String, std::pair<juce::int64, AutoParameter*>> found;
    found.reserve (names.size());
    for (const auto& name : names)
        found.emplace (name, std::pair<juce::int64, AutoParameter*> { 0, nullptr });
    {
        // The first registered control of a name, as HandleOfName finds it.
        const CallOut callOut (*this);
        if (const auto* registry = mPublishedRegistry.load())
            for (const auto& entry : *registry)
                if (auto place = found.find (entry.component->name); place != found.end() && place->second.first == 0)
                    place->second.first = entry.handle;
    }
    for (auto* parameter : mPlaceholderParameters)
        if (parameter != nullptr)
            if (const auto name = parameter->NameOfControl(); name.isNotEmpty())
                if (auto place = found.find (name); place != found.end() && place->second.second == nullptr)
                    place->second.second = parameter;
    for (size_t i = 0; i < names.size(); ++i)
    {
        const auto& answer = found[names[i]];
        resolve (i, answer.first, answer.second);
    }
}

//==============================================================================
void PanelModel::LoadFromPresetTree (const juce::ValueTree& tree)
{
    if (auto* module = mCore != nullptr ? mCore->mModule.load() : nullptr)
    {
        auto* presets = mCore->GetPresetManager();
        const int applyingHostState = presets != nullptr && presets->mLoadingHostState ? 1 : 0;
        module->Notify (nullptr, NOTIFY_BEFORE_PRESET_STATE, 0, applyingHostState, 0, 0.0, nullptr);
    }

    const bool isDefaultState = tree == mDefaultState;
    // The same tree as the caller's: a control's settled value written into it is what the control loads.
    juce::ValueTree loaded (tree);

    // Counted again after every component: loading one may make or free others.
    for (int i = 0; i < GetNumKXComponents(); ++i)
    {
        auto component = GetKXComponentAt (i);
        if (component == nullptr || ! component->ShouldSaveToPresetTree())
            continue;

        // Read just before it loads: a value the host set a moment ago is not taken back, not even for a moment.
        if (mLoadsTakeSettledValues && ! isDefaultState)
            WriteSettledValue (*component, loaded);
        component->LoadFromPresetTree (tree);

        if (component != nullptr && ! isDefaultState && component->name.isNotEmpty()
            && ! component->HasPresetState (tree))
        {
            juce::Logger::writeToLog ("Loading default state for control '" + component->name
                                      + "' missing in preset.");
            component->LoadFromPresetTree (mDefaultState);
        }
    }

    // A value posted before the load and superseded by it never reached its widget: the widgets hold the state.
    // Elsewhere (a thread that holds the message manager's lock) the widgets follow later through the queue.
    if (ThreadRules::IsMessageThread())
        for (int i = 0; i < GetNumKXComponents(); ++i)
            if (auto component = GetKXComponentAt (i))
                component->SettleValueFromWidget();

    if (auto* module = mCore != nullptr ? mCore->mModule.load() : nullptr)
    {
        HandModuleItsState (tree);
        module->Notify (nullptr, NOTIFY_AFTER_PRESET_STATE, 0, 0, 0, 0.0, nullptr);
    }
}

void PanelModel::HandModuleItsState (const juce::ValueTree& panel)
{
    if (auto* module = mCore != nullptr ? mCore->mModule.load() : nullptr)
        HandModuleItsState (panel, *module);
}

std::unique_lock<std::recursive_mutex> PanelModel::LockModuleState() const
{
    // A host's thread may hold it while the module's state call waits for the message thread.
    std::unique_lock<std::recursive_mutex> lock (mModuleStateLock, std::defer_lock);
    if (mCore != nullptr)
        mCore->LockServingModuleCalls (lock);
    else
        lock.lock();
    return lock;
}

void PanelModel::HandModuleItsState (const juce::ValueTree& panel, KXModule& module)
{
    if (const auto* state = panel.getProperty (MODULE_STATE_DATA).getBinaryData())
    {
        const auto lock = LockModuleState();
        module.SetState (state->getData(), (int) state->getSize());
    }
}

void PanelModel::SaveToPresetTree (juce::ValueTree& tree)
{
    for (int i = 0; i < GetNumKXComponents(); ++i)
        if (auto component = GetKXComponentAt (i))
            if (component->ShouldSaveToPresetTree())
                component->SaveToPresetTree (tree);

    WriteModuleState (tree);
}

void PanelModel::WriteModuleState (juce::ValueTree& panel) const
{
    if (auto* module = mCore != nullptr ? mCore->mModule.load() : nullptr)
        WriteModuleState (panel, *module);
}

void PanelModel::WriteModuleState (juce::ValueTree& panel, KXModule& module) const
{
    const auto lock = LockModuleState();
    int size = 0;
    const void* bytes = module.GetState (size);
    if (size > 0 && bytes != nullptr)
        panel.setProperty (MODULE_STATE_DATA, juce::var (juce::MemoryBlock (bytes, (size_t) size)), nullptr);
}

//==============================================================================
void PanelModel::EngageAutomationParameters (KxpluginAudioProcessor* processor)
{
    if (processor == nullptr)
        return;

    // The host always sees the same list of parameters: publish it here when the module loads before the
    // processor has published it.
    if (mPlaceholderParameters.isEmpty())
    {
        if (! processor->getParameters().isEmpty())
            return;
        for (int i = 0; i < KxpluginAudioProcessor::NUM_PLACEHOLDER_PARAMETERS; ++i)
        {
            auto* parameter = new AutoParameter (i, &processor->ReportCounts());
            mPlaceholderParameters.add (parameter);
            processor->addParameter (parameter);
        }
    }

    // A reload binds the parameters the host already knows again by control name; none by index meanwhile.
    if (mParametersRebindByName)
        return;

    // Controls by automation index; an equal index keeps registry order.
    juce::Array<juce::WeakReference<KXComponent>> bound;
    for (int i = 0; i < GetNumKXComponents(); ++i)
    {
        auto component = GetKXComponentAt (i);
        if (component == nullptr || component->controllerID < 0)
            continue;
        int place = bound.size();
        while (place > 0 && bound.getReference (place - 1)->controllerID > component->controllerID)
            --place;
        bound.insert (place, component);
    }

    // Every load binds afresh: nothing stays bound to a control of an earlier module.
    for (auto* parameter : mPlaceholderParameters)
        parameter->Unbind();

    int previousIndex = -1;
    int position = 0;
    for (auto& component : bound)
    {
        const int index = component->controllerID;
        position += juce::jmax (0, index - previousIndex - 1);

        if (position < mPlaceholderParameters.size())
        {
            auto* placeholder = mPlaceholderParameters.getUnchecked (position);
            if (auto* own = component->autoParameter.load())
            {
                placeholder->SetName (own->GetName());
                placeholder->SetDisplayName (own->GetDisplayName(), false);
            }
            else
            {
                placeholder->SetName (component->displayName);
                placeholder->SetDisplayName (component->displayName, false);
            }
            placeholder->SetComponent (component.get());
        }
        ++position;
        previousIndex = index;
    }
    NoteBindingChanged();

    processor->updateHostDisplay();
}

void PanelModel::ScanDefaultValues()
{
    auto* module = mCore != nullptr ? mCore->mModule.load() : nullptr;
    if (module == nullptr)
        return;

    const int count = GetNumKXComponents();
    for (int i = 0; i < count; ++i)
    {
        auto component = GetKXComponentAt (i);
        if (component == nullptr || ! component->hasDefault)
            continue;
        component->defaultValueText = FromModuleText (module->GetValueText (component->moduleComponent));
    }
}
