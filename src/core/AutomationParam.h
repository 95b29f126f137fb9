#pragma once

#include "core/ControlValueModel.h"
#include "core/HostReportCounts.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <cstdint>

class KXComponent;
class PanelModel;

/** One host automation parameter, bound to a control of the panel or blank. Host values move the bound control
    (the module hears them at once, the widget follows on the message thread); the control reports user changes
    back through it.

    The host calls the parameter operations from any thread; binding (`SetComponent`, `Unbind`, `Clear`, the name
    setters) runs on the message thread or on the thread that loads the module. Operations that reach the bound
    control find it by handle under the container lock, so a control that is being freed is never touched.

    Its id ("param" and the automation index) keeps it apart for hosts that name parameters by id (LV2, VST3): the
    stored names may be empty or repeat. */
class AutoParameter : public juce::AudioProcessorParameterWithID
{
public:
    /** `counts` are those of the instance that publishes the parameter; null for a control's own parameter, which no
        host sees. */
    explicit AutoParameter (int automationIndex, HostReportCounts* counts = nullptr);
    ~AutoParameter() override = default;

    //==============================================================================
    float getValue() const override { return mValue; }

    /** A host value: snapped to 0 or 1 for a button, stored, and handed to the bound control when it changed. */
    void setValue (float newValue) override;

    /** The default the module declared for the bound control, normalised; 0 when unbound. Any thread. */
    float getDefaultValue() const override;

    /** "name (display name)" when the two differ, else whichever is set, else "Parameter N" (N the automation index
        counted from 1: hosts refuse or cannot tell apart untitled parameters); cut to `maximumStringLength`. */
    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override { return {}; }

    /** The bound control's step count when it has one, else the framework's default count. */
    int getNumSteps() const override;
    bool isDiscrete() const override;
    float getValueForText (const juce::String&) const override { return 0.0f; }

    /** True while bound to a live control. */
    bool isMetaParameter() const override;

    //==============================================================================
    /** Back to blank: no names, unbound, not a button, value 0. */
    void Clear();

    void SetName (const juce::String& newName);
    void SetDisplayName (const juce::String& newDisplayName, bool notifyHost);
    juce::String GetName() const;
    juce::String GetDisplayName() const;

    /** Binds to `control`, or unbinds with null (the control's link is cleared). The control's own parameter, when
        this one takes its place or it is unbound, goes. */
    void SetComponent (KXComponent* control);

    /** Unbinds and empties the names, keeping the value the host set. */
    void Unbind();

    /** The bound live control, or null. Message thread. */
    KXComponent* GetComponent() const;

    /** Takes the bound control's settled value, normalised, from its value model without handing it back to the
        control: after a host restore on the host's thread. False when unbound. Any thread: the control is found
        under the container lock. */
    bool FollowControlModel();

    /** Stores a value without handing it to the control (the control's own reports, mapped MIDI). */
    void StoreValue (float newValue) { mValue = newValue; }
    /** Stores a value unless the parameter no longer holds `seen`, read before the value was: one set on another
        thread meanwhile is newer. */
    void StoreValueUnlessChangedFrom (float seen, float newValue) { mValue.compare_exchange_strong (seen, newValue); }

    /** A learnt controller moved the bound control to `value` (numbered `movedAt` by `MarkNow` as the move began) and
        the value was only stored: a radio member it switched on is told to the host once the control holds it. Any
        thread, the audio thread too. */
    void MarkMovedByController (float value, std::uint64_t movedAt)
    {
        mControllerValue.store (value, std::memory_order_relaxed);
        mMovedByControllerAt.store (movedAt, std::memory_order_release);
        mMovedByController.store (true, std::memory_order_release);
    }
    /** The controller's move numbered `movedAt` has reached the control (see `CaptureNow`). Any thread. */
    void ControllerMoveDelivered (std::uint64_t movedAt) noexcept { OrderAfterCaptures (mMovedByControllerAt, movedAt); }
    /** After a learnt controller's move reached the control, the module and the parameter: see `GiveLaterWordAfter`.
        Any thread, the audio thread too; allocates nothing. */
    void SettleAfterControllerMove() { GiveLaterWordAfter (mMovedByControllerAt); }
    /** Whether a controller moved the control since the last call. Message thread. */
    bool TakeMovedByController() { return mMovedByController.exchange (false, std::memory_order_acquire); }

    /** The musician moved the bound control to `value` in the editor (an edit, an undo or a redo of one), numbered
        `editedAt` by `MarkNow`: the value takes its place in the same order as the host's and the controllers'.
        Message thread. */
    void MarkEditedByMusician (float value, std::uint64_t editedAt) noexcept
    {
        mEditValue.store (value, std::memory_order_relaxed);
        mEditedAt.store (editedAt, std::memory_order_release);
    }

    /** Whether this parameter is bound, or was bound last, to the control named `name`. Any thread, the audio
        thread too: compares under the name lock, copies nothing. */
    bool IsForControlNamed (const juce::String& name) const;

    /** The host is owed this parameter's value; `DeliverOwedHostReport` tells it. Message thread. */
    void MarkHostReportOwed() { mHostReportOwed = true; }

    /** When a report is owed, takes the bound control's settled value and tells the host, without a gesture. A
        value posted to the control and not yet applied is the host's own newer one (or a controller's): the
        report is dropped for it. While the message thread moves values (`HostReportCounts::valuesMoving`) the
        report stays owed, and false is returned: a later block tells it. Audio thread; allocates nothing. */
    bool DeliverOwedHostReport();

    /** Tells the host `value`, which the instance holds, as the value that stands at `standsAt` in the one order
        (`MarkNow`): when the host hands it back in the blocks that follow (JUCE's VST3 hosting hands back every
        report made on the message thread as an input change of its next block), the value takes that place, not the
        place of its arrival, so a value set after the report stays the last word. Without a gesture. Any thread. */
    void TellHost (float value, std::uint64_t standsAt);

    /** The host is owed this parameter's value as the instance's own report from the message thread (VST3:
        `performEdit`), the channel every host reads, beside any report a block makes: its value was refused, or it
        handed back a report that a newer value had superseded. Any thread, the audio thread too: marks and counts
        only. */
    void OweReportFromMessageThread();

    /** When a report is owed to the message thread, tells the host the control's settled value, unless a value
        posted to the control waits (it is newer, and is told or owed in its turn). Message thread, outside any call
        of the host's. */
    void TellReportOwedToMessageThread();

    /** A point in the one order of the values hosts and learnt controllers set: a value set after the call is
        numbered later than the point, one set before it earlier. Every such value takes its number first, before
        any check. Process-wide, so any two points compare. Any thread; lock-free. */
    static std::uint64_t MarkNow() noexcept;

    /** A point at which a wholesale change captures the instance (a restore returned, a state kept for the module,
        published, captured for a reload, a preset load begun), as `MarkNow`. A value numbered before it that reaches
        its control only after it, and so may be missing from what was captured, is numbered again after it: every
        value the capture missed is one set since. Any thread; lock-free. */
    static std::uint64_t CaptureNow() noexcept;

    /** Writes the value set after `point` (see `ValueSetSince`) into a preset's panel tree ("pd") under the name of
        its control, in the control's units: the bound control's, else those of the control it was bound to last (a
        module exchange has it unbound). False when there was none, or no control to name it. Any thread. */
    bool WriteValueSetSince (std::uint64_t point, juce::ValueTree& panel) const;

    /** When the value set after `point` (see `ValueSetSince`) switches its control on, where it stands in the order
        of the values set (`MarkNow`); else 0. Any thread. */
    std::uint64_t SwitchedOnSince (std::uint64_t point) const noexcept;

    /** Whether `value`, standing at `point` in the one order, is no longer the last word: a value was set on the
        parameter since, or `value` switches a radio member on and another member of its group was switched on since.
        Any thread, the audio thread too. */
    bool SupersededSince (std::uint64_t point, float value) const;

    /** The radio group of the control bound now or last (0 for none), and that control's name. Any thread. */
    int RadioGroupOfControl() const noexcept { return mRadioGroup.load (std::memory_order_relaxed); }
    juce::String NameOfControl() const;

    /** Whether the host, a learnt controller or the musician set a value after `point` (from `MarkNow`); if so
        `value` is the latest of them, kept apart from what the parameter holds now (a module exchange or a restore may have
        moved it since). Any thread. */
    bool ValueSetSince (std::uint64_t point, float& value) const noexcept;

    /** Whether a processor holds the parameter, and so owns it. */
    bool IsPublished() const { return getParameterIndex() >= 0; }
    bool IsButton() const { return mIsButton; }

private:
    /** Whether the bound control is a radio group's member, which only switching another member on switches off.
        Any thread. */
    bool BoundToRadioMember() const;
    /** Whether a value posted to the bound control waits for it. Any thread. */
    bool ControlHasValueToTake() const;
    /** The bound control's value now (the parameter's without a control), for a report owed to the host; false when
        a value posted to the control overtakes it, whose own report follows. */
    bool ReadValueToTell (double& normalized) const;

    /** The number of a host's value `value` in the one order: where the instance's report of it stood when it is
        that report handed back (`handedBack` set), else `MarkNow`. */
    std::uint64_t NumberHostValue (float value, bool& handedBack) noexcept;
    /** The latest place any value set on the parameter, or a wholesale word of the bound control's instance, took. */
    std::uint64_t LatestWordAt() const;
    /** Two hands on one control: a value of one source (numbered in `given`) reached the control, the module and the
        parameter while another source, on another thread, set one numbered later; the later one's effects may have
        landed first and been overwritten by this one's. So the later value is given again from here, until what was
        given last is the latest by the order: the control, the module, the parameter and the saves end on the same
        word whichever thread comes last. Nothing when no later value was set. Any thread; allocates nothing. */
    void GiveLaterWordAfter (const std::atomic<std::uint64_t>& given);

    /** Numbers the value numbered `number` again, after the latest capture, when one came since (see `CaptureNow`)
        and no newer value of the same source has taken its place. */
    static void OrderAfterCaptures (std::atomic<std::uint64_t>& setAt, std::uint64_t number) noexcept;

    /** Keeps the name and units of the control being unbound, or bound, for `WriteValueSetSince`. */
    void KeepControlUnits (const KXComponent& control);
    /** A control's normalised value as the parameter holds it: 0 or 1 for a button. */
    float ForHost (double normalized) const;

    /** Runs `action` with the bound control while it cannot leave the registry; false when there is none. */
    bool WithControl (const std::function<void (KXComponent&)>& action) const;

    const int mAutomationIndex;
    /** The instance's counts (see `HostReportCounts`); other instances never look at them. */
    HostReportCounts* const mCounts;
    /** "Parameter " and the index from 1: the name of a parameter without one, made once (the host asks for every
        parameter's name at each start). */
    const juce::String mUnnamedName;
    std::atomic<float> mValue { 0.0f };
    std::atomic<bool> mIsButton { false };
    std::atomic<bool> mHostReportOwed { false };
    std::atomic<bool> mMovedByController { false };
    std::atomic<bool> mReportOwedToMessageThread { false };
    /** The last value told to the host, where it stood in the order and the block count then; whether the host
        may still hand it back. */
    std::atomic<float> mToldValue { 0.0f };
    std::atomic<std::uint64_t> mToldAt { 0 };
    std::atomic<std::uint64_t> mToldInBlock { 0 };
    std::atomic<bool> mToldMayComeBack { false };
    /** The blocks after a report in which the host's value equal to it is that report handed back. */
    static constexpr std::uint64_t BLOCKS_TO_HAND_BACK = 3;
    /** The last value the host set and when (`MarkNow`'s order; 0 for never): written before the mark. */
    std::atomic<float> mHostValue { 0.0f };
    std::atomic<std::uint64_t> mHostSetAt { 0 };
    /** The last value a learnt controller moved the control to and when, in the same order. */
    std::atomic<float> mControllerValue { 0.0f };
    std::atomic<std::uint64_t> mMovedByControllerAt { 0 };
    /** The last value the musician gave the control in the editor and when, in the same order. */
    std::atomic<float> mEditValue { 0.0f };
    std::atomic<std::uint64_t> mEditedAt { 0 };

    /** The latest of the three values above and its number; false when none is numbered after `point`. */
    bool LatestSetSince (std::uint64_t point, float& value, std::uint64_t& at) const noexcept;

    /** Guards the names, which the host reads from its own threads. */
    juce::SpinLock mNameLock;
    juce::String mName, mDisplayName;
    /** The name of the control bound last (under `mNameLock`) and a copy of its units. */
    juce::String mLastControlName;
    ControlValueModel mLastControlUnits;
    /** The radio group of the control bound now or last, 0 for none. */
    std::atomic<int> mRadioGroup { 0 };

    /** The bound control: its handle for other threads, its container for the locked lookup. */
    std::atomic<juce::int64> mControlHandle { 0 };
    std::atomic<PanelModel*> mContainer { nullptr };

    JUCE_DECLARE_WEAK_REFERENCEABLE (AutoParameter)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoParameter)
};
