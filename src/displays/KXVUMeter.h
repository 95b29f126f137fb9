#pragma once

#include "displays/KXDisplayComponent.h"
#include "gui/StateImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A level shown as a vertical bar: a skinned background with a lit image revealed from the bottom (or, reversed,
    from the top) up to the level. Rises show at the next tick of the meter's 50 ms timer, falls glide down over
    three ticks; only the rows between the old and the new bar end are repainted. It saves nothing in presets.

    Message thread. Values from other threads (the module's audio thread among them) wait in a lock-free hand-over
    that the next tick takes, so sending one neither allocates nor blocks. */
class KXVUMeter : public KXDisplayComponent,
                  public juce::SettableTooltipClient,
                  public juce::Timer
{
public:
    static constexpr int TICK_MS = 50;
    static constexpr int RAMP_LENGTH = 3;
    /** Values beyond this magnitude are limited to it; the bar shows at most the whole meter anyway. */
    static constexpr double MAX_MAGNITUDE = 1000.0;

    explicit KXVUMeter (KXCore* core);
    ~KXVUMeter() override;

    //==============================================================================
    /** With `updateWidget`: a value above the last drawn one shows at the next tick, any other starts a three-tick
        fall. NaN, infinities and the current target are ignored; the other flags have no effect. */
    void SetComponentValue (double value, bool updateWidget, bool notifyModule, bool thirdFlag) override;

    /** Off the message thread the value waits for the next tick, without allocating. */
    void thread_safe_SetComponentValue (double value, bool updateWidget, bool notifyModule, bool ignoredFlag,
                                        bool thirdFlag) override;

    /** Shows `value` at once, then takes it as a new value. */
    virtual void ForceComponentValue (double value);

    /** Reads "signalReversed" ("properties" item "properties") and the images "base" and "signal"; the level and
        the ramp stay as they are. */
    void OnLoadSkin (SkinObj& loadedSkin) override;
    void Destroy() override;
    juce::String WantsSkinType() override { return "vert-vumeter"; }
    juce::String getTooltip() override { return GetTooltipText(); }

    void timerCallback() override;
    void resized() override {}
    void paint (juce::Graphics& g) override;

    //==============================================================================
    float GetDisplayedValue() const { return displayedValue; }
    bool IsSignalReversed() const { return signalReversed; }

private:
    /** trunc(fraction x height), kept within -1 .. height + 1 so that any level maps to a valid row count. */
    int BarLength (float fraction) const;

    StateImage baseImage { this, {} };
    StateImage signalImage { this, {} };
    float displayedValue = 0.0f;
    /** Starts at the empty bar, so a first value above 0 shows at once. */
    float lastDrawnValue = 0.0f;
    bool signalReversed = false;
    float rampValue = 0.0f;
    float rampTarget = 0.0f;
    int rampTicksLeft = 0;
    float rampStep = 0.0f;
    const int rampLength = RAMP_LENGTH;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXVUMeter)
};
