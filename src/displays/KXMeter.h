#pragma once

#include "displays/KXDisplayComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** What the needle and the bar meter share: a 50 ms timer that runs for the meter's whole life, a ramp that eases
    a value in over a number of ticks, and values from other threads (the module's audio thread among them) that
    wait in a lock-free hand-over for the next tick, so sending one neither allocates nor blocks. They save nothing
    in presets. Message thread, except `thread_safe_SetComponentValue`. */
class KXMeter : public KXDisplayComponent,
                public juce::SettableTooltipClient,
                public juce::Timer
{
public:
    static constexpr int TICK_MS = 50;
    /** Values beyond this magnitude are limited to it, so that angles and bar lengths stay finite. */
    static constexpr double MAX_MAGNITUDE = 1000.0;

    KXMeter (KXCore* core, int rampLength);
    ~KXMeter() override;

    /** Off the message thread the value waits for the next tick, without allocating. */
    void thread_safe_SetComponentValue (double value, bool updateWidget, bool notifyModule, bool ignoredFlag,
                                        bool thirdFlag) override;
    void Destroy() override;
    juce::String getTooltip() override { return GetTooltipText(); }

    float GetDisplayedValue() const { return displayedValue; }

protected:
    /** `value` as the ramp takes it (limited, single precision); false for NaN, the infinities and the current
        target, which the meters ignore. */
    bool TakesValue (double value, float& taken) const;

    /** Starts a ramp from where it stands to `target`, over the ramp length. */
    void StartRamp (float target);

    /** Takes the value posted last from another thread, if any. */
    void TakePosted();

    /** Advances the ramp one tick and sets the displayed value: the ramp value while it runs, else the target. */
    void StepRamp();

    float displayedValue = 0.0f;
    float rampValue = 0.0f;
    float rampTarget = 0.0f;
    int rampTicksLeft = 0;
    float rampStep = 0.0f;
    const int rampLength;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXMeter)
};
