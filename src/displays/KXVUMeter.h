#pragma once

#include "displays/KXMeter.h"
#include "gui/StateImage.h"

/** A level shown as a vertical bar: a skinned background with a lit image revealed from the bottom (or, reversed,
    from the top) up to the level. Rises show at the next tick, falls glide down over three ticks; only the rows
    between the old and the new bar end are repainted. */
class KXVUMeter : public KXMeter
{
public:
    static constexpr int RAMP_LENGTH = 3;

    explicit KXVUMeter (KXCore* core);
    ~KXVUMeter() override;

    //==============================================================================
    /** With `updateWidget`: a value above the last drawn one shows at the next tick, any other starts a three-tick
        fall. NaN, infinities and the current target are ignored; the other flags have no effect. */
    void SetComponentValue (double value, bool updateWidget, bool notifyModule, bool thirdFlag) override;

    /** Shows `value` at once, then takes it as a new value. */
    virtual void ForceComponentValue (double value);

    /** Reads "signalReversed" ("properties" item "properties") and the images "base" and "signal"; the level and
        the ramp stay as they are. */
    void OnLoadSkin (SkinObj& loadedSkin) override;
    juce::String WantsSkinType() override { return "vert-vumeter"; }

    void timerCallback() override;
    void resized() override {}
    void paint (juce::Graphics& g) override;

    bool IsSignalReversed() const { return signalReversed; }

private:
    /** trunc(fraction x height), kept within -1 .. height + 1 so that any level maps to a valid row count. */
    int BarLength (float fraction) const;

    StateImage baseImage { this, {} };
    StateImage signalImage { this, {} };
    /** Starts at the empty bar, so a first value above 0 shows at once. */
    float lastDrawnValue = 0.0f;
    bool signalReversed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXVUMeter)
};
