#include "core/AutomationParam.h"

#include "core/base/ThreadRules.h"
#include "core/KXCore.h"
#include "core/PanelModel.h"
#include "gui/KXComponent.h"

#include <algorithm>

namespace
{
/** The one order of the values hosts and learnt controllers set, and of the points at which wholesale changes
    capture the instance; only ever counts up. */
std::atomic<std::uint64_t> valueOrder { 0 };
/** The latest of those capture points. */
std::atomic<std::uint64_t> latestCapture { 0 };
/** How often a value is given again for later ones arriving meanwhile before the last is left to its own thread. */
constexpr int MAX_LATER_WORDS = 8;
} // namespace

AutoParameter::AutoParameter (int automationIndex, HostReportCounts* counts)
    : juce::AudioProcessorParameterWithID (juce::ParameterID ("param" + juce::String (automationIndex), 1), {}),
      mAutomationIndex (automationIndex),
      mCounts (counts),
      mUnnamedName ("Parameter " + juce::String (automationIndex + 1))
{
}

//==============================================================================
bool AutoParameter::WithControl (const std::function<void (KXComponent&)>& action) const
{
    const auto handle = mControlHandle.load();
    auto* container = mContainer.load();
    if (handle == 0 || container == nullptr)
        return false;
    return container->WithKXComponent (handle, action);
}

void AutoParameter::setValue (float newValue)
{
    if (mIsButton)
        newValue = newValue >= 0.5f ? 1.0f : 0.0f;   // not-a-number compares false and gives 0
    // Numbered before anything else: a value equal to what the parameter holds is the host's word all the same, and
    // a wholesale change that captured the instance before it (a restore applied later, a reload) must give way to it.
    bool handedBack = false;
    const auto setAt = NumberHostValue (newValue, handedBack);

    // The host hands back a report of the instance's that a newer value has superseded since (a host that takes the
    // instance's reports as its own values, as JUCE's VST3 hosting does): not the host's word. A host that took the
    // older value as its own is told the newer one, as every host reads it.
    if (handedBack && (setAt < LatestWordAt() || SupersededSince (setAt, newValue)))
    {
        if (newValue != mValue.load())
            OweReportFromMessageThread();
        return;
    }

    // A radio member is switched off only by switching another one on: the host's "off" changes nothing, and the
    // host is told the member's value again: at the next block, and from the message thread, so that its view does
    // not keep the refused value whichever of the two it reads.
    if (newValue < 0.5f && BoundToRadioMember())
    {
        MarkHostReportOwed();
        if (mCounts != nullptr)
            mCounts->owedToBlocks.fetch_add (1, std::memory_order_release);
        // A member that is off already is nothing new to the host.
        if (newValue != mValue.load())
            OweReportFromMessageThread();
        return;
    }
    mHostValue.store (newValue, std::memory_order_relaxed);
    mHostSetAt.store (setAt, std::memory_order_release);

    // The value the parameter holds is nothing new, unless another thread's value waits for the control: the
    // message thread stores each value the control takes in the parameter, and it may have stored the one taken
    // before that just now. The message thread itself takes waiting values only in its own turn.
    if (newValue == mValue && (ThreadRules::IsMessageThread() || ! ControlHasValueToTake()))
    {
        OrderAfterCaptures (mHostSetAt, setAt);
        return;
    }

    // On the message thread the control is found under the container lock and served after it is released: the
    // widget reports to the host, which takes JUCE's parameter locks, and those come before the container lock.
    // There the value is the host's own, set inside its parameter call (a VST3 host whose thread serves the open
    // editor), where the wrapper drops reports: the controls it moves besides are told at the next block instead.
    // Elsewhere the value goes to the control's value model under the lock: atomics only, no allocation.
    if (ThreadRules::IsMessageThread())
    {
        mValue = newValue;
        auto* container = mContainer.load();
        const auto handle = mControlHandle.load();
        if (container == nullptr || handle == 0)
        {
            OrderAfterCaptures (mHostSetAt, setAt);
            return;
        }
        if (auto control = container->GetKXComponent (handle))
            container->ApplyHostValue (*control, newValue);
        OrderAfterCaptures (mHostSetAt, setAt);
        GiveLaterWordAfter (mHostSetAt);
        return;
    }
    WithControl ([newValue] (KXComponent& control) {
        control.thread_safe_SetComponentNormalizedValue (newValue, true, true, false);
    });
    // Stored once posted: a pass of the message thread's that makes the parameters follow their controls either
    // sees the post and leaves the parameter alone, or stores what the control held before this store, which then
    // comes after it (`StoreValueUnlessChangedFrom`).
    mValue = newValue;
    OrderAfterCaptures (mHostSetAt, setAt);
    GiveLaterWordAfter (mHostSetAt);
}

void AutoParameter::GiveLaterWordAfter (const std::atomic<std::uint64_t>& given)
{
    // Each source registers its number and value before it touches the control or the module, so a later one that
    // this check misses touches them after this value did: its own effects then come last.
    auto told = given.load (std::memory_order_acquire);
    for (int round = 0; round < MAX_LATER_WORDS; ++round)
    {
        float value = 0.0f;
        std::uint64_t at = 0;
        if (! LatestSetSince (told, value, at))
            return;
        told = at;
        mValue = ForHost (value);
        if (ThreadRules::IsMessageThread())
        {
            auto* container = mContainer.load();
            const auto handle = mControlHandle.load();
            if (container == nullptr || handle == 0)
                return;
            if (auto control = container->GetKXComponent (handle))
                container->ApplyHostValue (*control, value);
        }
        else if (! WithControl ([value] (KXComponent& control) {
                     control.thread_safe_SetComponentNormalizedValue (value, true, true, false);
                 }))
        {
            return;
        }
    }
}

bool AutoParameter::BoundToRadioMember() const
{
    bool radio = false;
    WithControl ([&radio] (KXComponent& control) { radio = control.valueModel.IsSwitchedOffOnlyByOthers(); });
    return radio;
}

bool AutoParameter::ControlHasValueToTake() const
{
    bool waiting = false;
    WithControl ([&waiting] (KXComponent& control) { waiting = control.valueModel.HasPosted(); });
    return waiting;
}

std::uint64_t AutoParameter::NumberHostValue (float value, bool& handedBack) noexcept
{
    // Only the value that comes first after the report can be the report handed back: another one is the host's own
    // word, which ends the wait.
    if (mToldMayComeBack.exchange (false, std::memory_order_acq_rel) && value == mToldValue.load()
        && (mCounts == nullptr
            || mCounts->blocks.load (std::memory_order_acquire) <= mToldInBlock.load() + BLOCKS_TO_HAND_BACK))
    {
        handedBack = true;
        return mToldAt.load();
    }
    return MarkNow();
}

std::uint64_t AutoParameter::LatestWordAt() const
{
    std::uint64_t word = 0;
    WithControl ([&word] (KXComponent& control) {
        if (control.core != nullptr)
            word = control.core->LatestWholesaleWord();
    });
    return std::max ({ word, mHostSetAt.load (std::memory_order_acquire),
                       mMovedByControllerAt.load (std::memory_order_acquire), mEditedAt.load (std::memory_order_acquire) });
}

bool AutoParameter::SupersededSince (std::uint64_t point, float value) const
{
    if (float newer = 0.0f; ValueSetSince (point, newer))
        return true;
    const int group = RadioGroupOfControl();
    auto* container = mContainer.load();
    if (value < 0.5f || group <= 0 || container == nullptr)
        return false;
    // The panel's parameters are made once and never change.
    for (auto* member : container->mPlaceholderParameters)
        if (member != nullptr && member != this && member->RadioGroupOfControl() == group
            && member->mContainer.load() == container && member->SwitchedOnSince (point) > 0)
            return true;
    return false;
}

void AutoParameter::TellHost (float value, std::uint64_t standsAt)
{
    // Recorded before the host can hand it back.
    mToldMayComeBack.store (false, std::memory_order_release);
    mToldValue.store (value);
    mToldAt.store (standsAt);
    mToldInBlock.store (mCounts != nullptr ? mCounts->blocks.load (std::memory_order_acquire) : 0);
    mToldMayComeBack.store (true, std::memory_order_release);
    sendValueChangedMessageToListeners (value);
}

void AutoParameter::OweReportFromMessageThread()
{
    mReportOwedToMessageThread.store (true, std::memory_order_release);
    if (mCounts != nullptr)
        mCounts->owedToMessageThread.fetch_add (1, std::memory_order_release);
}

bool AutoParameter::ReadValueToTell (double& normalized) const
{
    struct
    {
        bool overtaken = false;
        double normalized = 0.0;
    } read;
    read.normalized = mValue;
    WithControl ([&read] (KXComponent& control) {
        read.overtaken = control.valueModel.HasPosted();
        read.normalized = control.valueModel.Normalized();
    });
    normalized = read.normalized;
    return ! read.overtaken;
}

void AutoParameter::TellReportOwedToMessageThread()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    if (! mReportOwedToMessageThread.exchange (false, std::memory_order_acq_rel))
        return;
    double normalized = 0.0;
    if (! ReadValueToTell (normalized))
        return;
    const auto value = ForHost (normalized);
    mValue = value;
    TellHost (value, MarkNow());
}

std::uint64_t AutoParameter::MarkNow() noexcept
{
    return valueOrder.fetch_add (1) + 1;
}

std::uint64_t AutoParameter::CaptureNow() noexcept
{
    const auto point = MarkNow();
    auto latest = latestCapture.load();
    while (latest < point && ! latestCapture.compare_exchange_weak (latest, point))
    {
    }
    return point;
}

void AutoParameter::OrderAfterCaptures (std::atomic<std::uint64_t>& setAt, std::uint64_t number) noexcept
{
    // Either the capture read the control after the value reached it, or this sees the capture's point: all of it
    // in one total order, so no value falls between the two.
    if (latestCapture.load() <= number)
        return;
    auto expected = number;
    setAt.compare_exchange_strong (expected, MarkNow());
}

bool AutoParameter::WriteValueSetSince (std::uint64_t point, juce::ValueTree& panel) const
{
    float normalized = 0.0f;
    if (! ValueSetSince (point, normalized))
        return false;
    juce::String name;
    double value = 0.0;
    auto kind = ControlValueModel::Kind::none;
    const bool bound = WithControl ([&] (KXComponent& control) {
        name = control.name;
        kind = control.valueModel.GetKind();
        value = control.valueModel.ToValue (normalized);
    });
    if (! bound)
    {
        {
            const juce::SpinLock::ScopedLockType sl (mNameLock);
            name = mLastControlName;
        }
        kind = mLastControlUnits.GetKind();
        value = mLastControlUnits.ToValue (normalized);
    }
    if (name.isEmpty() || kind == ControlValueModel::Kind::none)
        return false;
    if (kind == ControlValueModel::Kind::flag)
        panel.setProperty (juce::Identifier (name), value >= 0.5, nullptr);
    else
        panel.setProperty (juce::Identifier (name), value, nullptr);
    return true;
}

void AutoParameter::KeepControlUnits (const KXComponent& control)
{
    mLastControlUnits.CopyUnitsFrom (control.valueModel);
    const auto* button = dynamic_cast<const juce::Button*> (control.widget);
    mRadioGroup.store (button != nullptr && control.valueModel.IsSwitchedOffOnlyByOthers() ? button->getRadioGroupId()
                                                                                             : 0);
    const juce::SpinLock::ScopedLockType sl (mNameLock);
    mLastControlName = control.name;
}

bool AutoParameter::LatestSetSince (std::uint64_t point, float& value, std::uint64_t& at) const noexcept
{
    const auto hostAt = mHostSetAt.load (std::memory_order_acquire);
    const auto controllerAt = mMovedByControllerAt.load (std::memory_order_acquire);
    const auto editedAt = mEditedAt.load (std::memory_order_acquire);
    at = std::max ({ hostAt, controllerAt, editedAt });
    if (at <= point)
        return false;
    if (at == hostAt)
        value = mHostValue.load (std::memory_order_relaxed);
    else if (at == controllerAt)
        value = mControllerValue.load (std::memory_order_relaxed);
    else
        value = mEditValue.load (std::memory_order_relaxed);
    return true;
}

bool AutoParameter::ValueSetSince (std::uint64_t point, float& value) const noexcept
{
    std::uint64_t at = 0;
    return LatestSetSince (point, value, at);
}

std::uint64_t AutoParameter::SwitchedOnSince (std::uint64_t point) const noexcept
{
    float value = 0.0f;
    std::uint64_t at = 0;
    if (! LatestSetSince (point, value, at) || value < 0.5f)
        return 0;
    return at;
}

bool AutoParameter::IsForControlNamed (const juce::String& name) const
{
    const juce::SpinLock::ScopedLockType sl (mNameLock);
    return mLastControlName.isNotEmpty() && mLastControlName == name;
}

juce::String AutoParameter::NameOfControl() const
{
    const juce::SpinLock::ScopedLockType sl (mNameLock);
    return mLastControlName;
}

bool AutoParameter::FollowControlModel()
{
    double normalized = 0.0;
    if (! WithControl ([&normalized] (KXComponent& control) { normalized = control.valueModel.Normalized(); }))
        return false;
    mValue = ForHost (normalized);
    return true;
}

float AutoParameter::ForHost (double normalized) const
{
    const auto value = (float) normalized;
    if (mIsButton)
        return value >= 0.5f ? 1.0f : 0.0f;
    return value;
}

bool AutoParameter::DeliverOwedHostReport()
{
    if (! mHostReportOwed.exchange (false))
        return true;
    // Read only between two looks at the message thread's moves: a radio group it is switching would be told half
    // switched (the member going off already off, the one coming on not yet on), and the parameter would hold
    // that value when the message thread's own report compares with it.
    const auto moving = mCounts != nullptr ? mCounts->valuesMoving.load() : 0u;
    const auto stillOwed = [this] {
        mHostReportOwed = true;
        return false;
    };
    if ((moving & 1) != 0)
        return stillOwed();
    // The instance's value now, not the one stored when the report was owed: a restore may have come between.
    double normalized = 0.0;
    const bool readable = ReadValueToTell (normalized);
    if (mCounts != nullptr && mCounts->valuesMoving.load() != moving)
        return stillOwed();
    if (! readable)
        return true;
    mValue = ForHost (normalized);
    // A value a learnt controller gave the control last is not told, as its own moves are not: a host that hands a
    // report back (JUCE's VST3 hosting does as it saves) would set the knob, later, to this older position over the
    // controller's newer ones. A radio member it switched is told all the same.
    if (mMovedByControllerAt.load (std::memory_order_acquire) > mHostSetAt.load (std::memory_order_acquire)
        && mValue == ForHost (mControllerValue.load (std::memory_order_relaxed)) && ! BoundToRadioMember())
        return true;
    TellHost (mValue, MarkNow());
    return true;
}

float AutoParameter::getDefaultValue() const
{
    float result = 0.0f;
    WithControl ([&result] (KXComponent& control) {
        result = (float) control.GetComponentNormalizedValue (control.GetDeclaredDefaultValue());
    });
    return result;
}

juce::String AutoParameter::getName (int maximumStringLength) const
{
    if (maximumStringLength <= 0)
        return {};

    juce::String result;
    {
        const juce::SpinLock::ScopedLockType sl (mNameLock);
        if (mDisplayName.isNotEmpty() && mDisplayName != mName)
            result = mName + " (" + mDisplayName + ")";
        else if (mDisplayName.isNotEmpty())
            result = mDisplayName;
        else
            result = mName;
    }
    if (result.isEmpty())
        result = mUnnamedName;
    return result.substring (0, maximumStringLength);
}

int AutoParameter::getNumSteps() const
{
    int steps = 0;
    WithControl ([&steps] (KXComponent& control) { steps = control.GetNumSteps(); });
    return steps > 0 ? steps : juce::AudioProcessor::getDefaultNumParameterSteps();
}

bool AutoParameter::isDiscrete() const
{
    bool discrete = false;
    WithControl ([&discrete] (KXComponent& control) { discrete = control.IsDiscrete(); });
    return discrete;
}

bool AutoParameter::isMetaParameter() const
{
    return WithControl ([] (KXComponent&) {});
}

//==============================================================================
void AutoParameter::Clear()
{
    Unbind();
    mIsButton = false;
    mValue = 0.0f;
}

void AutoParameter::SetName (const juce::String& newName)
{
    const juce::SpinLock::ScopedLockType sl (mNameLock);
    mName = newName;
}

void AutoParameter::SetDisplayName (const juce::String& newDisplayName, bool)
{
    const juce::SpinLock::ScopedLockType sl (mNameLock);
    mDisplayName = newDisplayName;
}

juce::String AutoParameter::GetName() const
{
    const juce::SpinLock::ScopedLockType sl (mNameLock);
    return mName;
}

juce::String AutoParameter::GetDisplayName() const
{
    const juce::SpinLock::ScopedLockType sl (mNameLock);
    return mDisplayName;
}

KXComponent* AutoParameter::GetComponent() const
{
    KXComponent* found = nullptr;
    WithControl ([&found] (KXComponent& control) { found = &control; });
    return found;
}

void AutoParameter::SetComponent (KXComponent* control)
{
    if (control == nullptr)
    {
        if (auto* current = GetComponent())
        {
            // Saves while it is bound to nothing (a module exchange) still name the control the host's values are for.
            KeepControlUnits (*current);
            auto* previous = current->autoParameter.load();
            current->autoParameter = nullptr;
            if (previous != this && previous != nullptr && previous == current->ownParameter.get())
                current->ownParameter.reset();
        }
        mControlHandle = 0;
        mContainer = nullptr;
        return;
    }

    mIsButton = dynamic_cast<juce::Button*> (control->widget) != nullptr;

    auto* previous = control->autoParameter.load();
    control->autoParameter = this;
    control->autoParameterCreated = true;
    // The control's own parameter gives way to the one taking its place.
    if (previous != this && previous != nullptr && previous == control->ownParameter.get())
        control->ownParameter.reset();

    // The host shows the control's value from now on, not what the parameter held before.
    mValue = (float) control->GetComponentNormalizedValue();

    mContainer = control->core != nullptr ? control->core->GetPanel() : nullptr;
    mControlHandle = control->id;
    KeepControlUnits (*control);
}

void AutoParameter::Unbind()
{
    SetComponent (nullptr);
    const juce::SpinLock::ScopedLockType sl (mNameLock);
    mName.clear();
    mDisplayName.clear();
    mLastControlName.clear();
}
