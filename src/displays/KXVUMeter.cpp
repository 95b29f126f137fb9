#include "displays/KXVUMeter.h"

#include <algorithm>
#include <cmath>

KXVUMeter::KXVUMeter (KXCore* c)
    : KXDisplayComponent (c)
{
    baseImage.ownerComponent = this;
    signalImage.ownerComponent = this;
    startTimer (TICK_MS);
}

KXVUMeter::~KXVUMeter()
{
    stopTimer();
}

//==============================================================================
void KXVUMeter::SetComponentValue (double value, bool updateWidget, bool, bool)
{
    if (! updateWidget || ! IsFiniteValue (value))
        return;

    const auto newValue = (float) juce::jlimit (-MAX_MAGNITUDE, MAX_MAGNITUDE, value);
    if (newValue == rampTarget)
        return;

    rampTarget = newValue;
    if (newValue > lastDrawnValue)
    {
        rampValue = newValue;
        rampTicksLeft = 0;
    }
    else
    {
        rampTicksLeft = rampLength;
        rampStep = (newValue - rampValue) / (float) rampLength;
    }
}

void KXVUMeter::thread_safe_SetComponentValue (double value, bool updateWidget, bool notifyModule, bool ignoredFlag,
                                               bool thirdFlag)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        KXComponent::thread_safe_SetComponentValue (value, updateWidget, notifyModule, ignoredFlag, thirdFlag);
    else if (updateWidget)
        PostValue (value);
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
    return (int) juce::jlimit (-1.0f, height + 1.0f, fraction * height);
}

void KXVUMeter::timerCallback()
{
    double posted = 0.0;
    if (TakePostedValue (posted))
        SetComponentValue (posted, true, false, false);

    if (rampTicksLeft > 0)
    {
        --rampTicksLeft;
        if (rampTicksLeft == 0)
            rampValue = rampTarget;
        else
            rampValue += rampStep;
        displayedValue = rampValue;
    }
    else
    {
        displayedValue = rampTarget;
    }

    if (displayedValue != lastDrawnValue && isShowing())
    {
        const int height = getHeight();
        if (BarLength (displayedValue) != BarLength (lastDrawnValue))
        {
            const int lo = BarLength (std::min (displayedValue, lastDrawnValue));
            const int hi = BarLength (std::max (displayedValue, lastDrawnValue));
            const int firstRow = signalReversed ? lo : height - hi - 1;
            const auto strip = juce::Rectangle<int> (0, firstRow, getWidth(), hi - lo + 1).getIntersection (getLocalBounds());
            if (! strip.isEmpty())
                repaint (strip);
        }
    }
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

void KXVUMeter::Destroy()
{
    skin.UnloadSkin();
    delete this;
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
