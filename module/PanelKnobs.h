#pragma once

#include "KXHost.h"
#include "ModuleComponent.h"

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

    /** Moves the gain knob to a value the module restored, without it being reported back. */
    void ShowGain (float gain);

    float GetGain() const { return gain.load(); }
    KXHandle GetGainHandle() const { return gainHandle; }

private:
    /** A knob record that keeps the value the user sets. */
    class KnobRecord : public ModuleKnob
    {
    public:
        KnobRecord (const char* name, const char* displayName, std::atomic<float>& target);
        void ValueChanged (int, bool, bool, double value) override;

    private:
        std::atomic<float>& target;
    };

    KXHost& host;
    std::atomic<float> gain { (float) GAIN_DEFAULT };
    KnobRecord gainRecord { "gain", "Gain", gain };
    KXHandle gainHandle = 0;
};
