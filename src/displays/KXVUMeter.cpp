/*
 * Turns level values into a vertical bar whose length is a count of rows. A new value either jumps
 * or glides, depending on how it compares with the level of the last tick, and only sets up the
 * ramp. The timer tick then takes posted values, steps the ramp and repaints just the rows that
 * changed. Tick and painting share one rounding of level to rows, so the strip marked for repaint
 * matches what gets drawn.
 */
#include "displays/KXVUMeter.h"

#include <algorithm>
#include <cmath>

KXVUMeter::KXVUMeter (KXCore* c)
    : KXMeter (c, RAMP_LENGTH)
{
    baseImage.ownerComponent = this;
    signalImage.ownerComponent = this;
}

KXVUMeter::~KXVUMeter() = default;

//==============================================================================
void KXVUMeter::SetComponentValue (double value, bool updateWidget, bool, bool)
{
    float newValue = 0.0f;
    if (! updateWidget || ! TakesValue (value, newValue))
        return;

    if (newValue > lastDrawnValue)
    {
        rampTarget = rampValue = newValue;
        rampTicksLeft = 0;
    }
    else
    {
        StartRamp (newValue);
    }
}

void KXVUMeter::ForceComponentValue (double value)
{
    if (IsFiniteValue (value))
        displayedValue = (float) juce::jlimit (-MAX_MAGNITUDE, MAX_MAGNITUDE, value);
    SetComponentValue (value, true, true, true);
}

int KXVUMeter::BarLength (float fraction) const
{
    const auto height = (float) getHeight();
    // Limited before the cast, since converting an out-of-range float to int is undefined: at
    // height 100, 0.5 gives 50 and 7.0 gives 101.
    return (int) juce::jlimit (-1.0f, height + 1.0f, fraction * height);
}

void KXVUMeter::timerCallback()
{
    TakePosted();
    StepRamp();

    if (displayedValue != lastDrawnValue && isShowing())
    {
        const int height = getHeight();
        if (BarLength (displayedValue) != BarLength (lastDrawnValue))
        {
            const int lo = BarLength (std::min (displayedValue, lastDrawnValue));
            const int hi = BarLength (std::max (displayedValue, lastDrawnValue));
            // At height 100, a move between 40 and 60 repaints rows 39 to 59, or 40 to 60 when
            // reversed; one row is spare.
            const int firstRow = signalReversed ? lo : height - hi - 1;
            const auto strip = juce::Rectangle<int> (0, firstRow, getWidth(), hi - lo + 1)
                                   .getIntersection (getLocalBounds());
            if (! strip.isEmpty())
                repaint (strip);
        }
    }
    // Updated even while hidden, so later values compare with the newest level.
    lastDrawnValue = displayedValue;
}

//==============================================================================
void KXVUMeter::OnLoadSkin (SkinObj& loadedSkin)
{
    signalReversed = (bool) loadedSkin.GetItemProp ("properties", "properties", "signalReversed");
    baseImage.Load (loadedSkin, "base");
    signalImage.Load (loadedSkin, "signal");
    baseImage.cacheScaledCopies = true;
    signalImage.cacheScaledCopies = true;
}

void KXVUMeter::paint (juce::Graphics& g)
{
    baseImage.Paint (g, IMAGE_STATE_NORMAL, false, 0.0f, nullptr);

    const int height = getHeight();
    const int length = std::min (BarLength (displayedValue), height);
    if (length <= 0)
        return;

    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (0, signalReversed ? 0 : height - length, getWidth(), length);
    signalImage.Paint (g, IMAGE_STATE_NORMAL, false, 0.0f, nullptr);
}
