#pragma once

#include "KXHost.h"
#include "ModuleComponent.h"

#include <array>
#include <atomic>

/** The module's knobs: made on the host's panel when the module starts, freed when it goes. The host calls the
    records back on the message thread; the audio thread reads the values through atomics. */
class PanelKnobs
{
public:
    static constexpr double GAIN_MINIMUM = 0.0;
    static constexpr double GAIN_MAXIMUM = 4.0;
    static constexpr double GAIN_DEFAULT = 1.0;
    static constexpr int GAIN_AUTOMATION_INDEX = 0;

    explicit PanelKnobs (KXHost& host);
    ~PanelKnobs();

    /** Places the knobs on the panel. Message thread. */
    void Create();

    /** The value text of a knob of this panel ("1.00"), or null for another record. Message thread; the text
        stays valid until the next call. */
    const char* ValueText (const ModuleComponent* record);

    /** A value the user typed for a knob of this panel: limited to the knob's range, taken and shown, and reported
        to host automation. False for another record. Message thread. */
    bool TakeTypedValue (const ModuleComponent* record, double value);

    float GetGain() const { return gain.load(); }
    KXHandle GetGainHandle() const { return gainHandle; }

    /** The gain of a voice playing on an MPE channel (0..15). While the knob has an MPE assignment the channel's
        value moves it: relative, by the assignment's amount of the knob's range; absolute, within the assignment's
        part (min..max) of the range. Audio thread. */
    float GetGainForChannel (int channel) const;

    /** Clears the MPE arrival flags: the values are read as they stand. Audio thread, once per block. */
    void TakeMPEValues();

private:
    /** A knob record that keeps the value the user sets; MPE-capable, with its own per-channel MPE values. */
    class KnobRecord : public ModuleKnob
    {
    public:
        KnobRecord (const char* name, const char* displayName, std::atomic<float>& target);
        void ValueChanged (int, bool, bool, double value) override;
        void MPEAssigned (bool assigned) override { hasMPEAssignment = assigned; }
        /** The strongest channel's value as of the last block; message thread. */
        double GetMPELevel() override { return mpeLevel.load (std::memory_order_relaxed); }

        std::array<double, MPE_CHANNELS> channelValues {};
        std::atomic<bool> hasMPEAssignment { false };
        std::atomic<double> mpeLevel { 0.0 };

    private:
        std::atomic<float>& target;
    };

    KXHost& host;
    std::atomic<float> gain { (float) GAIN_DEFAULT };
    KnobRecord gainRecord { "gain", "Gain", gain };
    KXHandle gainHandle = 0;
    std::array<char, 32> valueText {};
};
