#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <cstdint>

/** A control's value. The settled value lives here, not in the widget: host automation, mapped MIDI, MPE and a
    host state restore write it from any thread, lock-free and without allocating, and the state, the mappings and
    the parameters read it here. The widget follows: it takes the latest posted value on the message thread at the
    deferred queue's next tick, and every change of the widget's own value is written back through
    `AttachedValueSource`. The control keeps a copy of its range here so that other threads can turn a normalised
    value into the control's own units without reading the widget.

    Every field is an atomic: a range change on the message thread may meet a conversion on another thread, which
    then sees the old or the new value of each field, never a torn one. */
class ControlValueModel
{
public:
    /** How a normalised value maps to the control's units. */
    enum class Mapping : std::uint8_t
    {
        continuous,   ///< minimum + span * n, or through the skew; snapped to the interval when there is one
        stepped,      ///< rounded to the nearest whole position
        binary        ///< 0 below one half, else 1
    };

    /** How the control's value goes into a preset tree: not at all, as a number, or as on/off. */
    enum class Kind : std::uint8_t
    {
        none,
        number,
        flag
    };

    //==============================================================================
    /** The settled value in the control's units: a value posted and not yet taken by the widget, else the value
        settled last. A posted value waiting is newer than what the widget writes back meanwhile (an older post it
        was taking as this one came), however briefly the widget's holds. Any thread. */
    double Value() const;

    /** Sets the settled value in the control's units. Any thread; lock-free. */
    void SetValue (double newValue) { value.store (newValue); }

    /** The settled value, normalised to 0..1. Any thread. */
    double Normalized() const { return ToNormalized (Value()); }

    /** Set once by the control that saves its value in presets. */
    void SetKind (Kind newKind) { kind.store (newKind); }
    Kind GetKind() const { return kind.load(); }

    /** A radio member is switched off only by switching another one on: its settled value follows its widget, which
        keeps the group to one member on, and values posted from other threads leave it alone. */
    void SetSwitchedOffOnlyByOthers (bool onlyByOthers) { offOnlyByOthers.store (onlyByOthers); }
    bool IsSwitchedOffOnlyByOthers() const { return offOnlyByOthers.load(); }

    //==============================================================================
    /** Message thread, whenever the widget's range changes. A skew of 1 is linear; `symmetricSkew` maps linearly. */
    void SetRange (double minimum, double maximum, double interval, double skew, bool symmetricSkew,
                   Mapping newMapping = Mapping::continuous);

    /** Takes `other`'s range, mapping and kind (not its value). Any thread. */
    void CopyUnitsFrom (const ControlValueModel& other);

    /** The control's value for normalised `n` (clamped to 0..1). Any thread. */
    double ToValue (double normalized) const;

    /** `value` held to the control's range and steps, as the widget would take it. Any thread. */
    double Constrain (double value) const;

    /** The normalised form of `value` in the control's units. Any thread. */
    double ToNormalized (double value) const;

    //==============================================================================
    /** Posts a normalised value for the widget and makes it the settled value; `notifyWidget` asks for the widget's
        change handling (reports to the host). Any thread; lock-free. */
    void Post (double normalized, bool notifyWidget);

    /** Takes the posted value once: true with it in `normalized` when one is waiting, and in `taken` which post it
        is. Message thread. */
    bool TakePosted (double& normalized, bool& notifyWidget, std::uint32_t& taken);
    bool TakePosted (double& normalized, bool& notifyWidget)
    {
        std::uint32_t taken = 0;
        return TakePosted (normalized, notifyWidget, taken);
    }

    /** After the widget took post `taken` and wrote its value back as the settled one: a value posted meanwhile is
        newer, so it is the settled value again (nothing older overtakes it), and true with it in `newest`. A radio
        member's settled value stays with its widget. Message thread. */
    bool SettleNewerPosted (std::uint32_t taken, double& newest);

    /** True while a posted value waits for the widget. Any thread. */
    bool HasPosted() const { return posted.load() != applied.load(); }

    /** Drops a waiting value: a newer one reached the widget another way (a host state restore, a module push). */
    void Supersede() { applied.store (posted.load()); }

    /** A host state restore's value: the settled value, kept apart as the restore's too, with the restore's number.
        Any thread; lock-free. */
    void Restore (double restored, std::uint32_t generation)
    {
        restoredValue.store (restored);
        restoredIn.store (generation);
        value.store (restored);
    }

    /** Whether a restore numbered above `generation` wrote this value; if so its value is made the settled value
        again, over whatever the widget wrote meanwhile. Message thread. */
    bool KeepRestoredSince (std::uint32_t generation)
    {
        if (restoredIn.load() <= generation)
            return false;
        value.store (restoredValue.load());
        return true;
    }

    /** Mirrors whether the control takes program values now (enabled, not held by the mouse). Message thread. */
    void SetAcceptsValues (bool accepts) { acceptsValues.store (accepts); }
    bool AcceptsValues() const { return acceptsValues.load(); }

private:
    std::atomic<double> minimum { 0.0 }, maximum { 1.0 }, interval { 0.0 }, skew { 1.0 };
    std::atomic<bool> symmetric { false };
    std::atomic<Mapping> mapping { Mapping::continuous };

    /** The latest posted value; `posted` counts posts and `applied` the last one the widget took. A writer stores the
        value before counting, so a reader that sees the new count reads that value or a later one. */
    std::atomic<double> postedValue { 0.0 };
    std::atomic<bool> postedNotifies { false };
    std::atomic<std::uint32_t> posted { 0 }, applied { 0 };
    std::atomic<bool> acceptsValues { true };

    std::atomic<double> value { 0.0 };
    std::atomic<double> restoredValue { 0.0 };
    std::atomic<std::uint32_t> restoredIn { 0 };
    std::atomic<Kind> kind { Kind::none };
    std::atomic<bool> offOnlyByOthers { false };
};

/** The value source a widget's `juce::Value` (a slider's value, a button's toggle state) refers to once it is
    attached to a control's model: the widget keeps its own copy, so it knows what it shows, and every change of it
    on the message thread is written to the model's settled value. */
class AttachedValueSource : public juce::Value::ValueSource
{
public:
    AttachedValueSource (ControlValueModel& model, const juce::var& initial);

    juce::var getValue() const override { return shown; }
    void setValue (const juce::var& newValue) override;

private:
    ControlValueModel& model;
    juce::var shown;
};
