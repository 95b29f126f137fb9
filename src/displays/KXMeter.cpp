/*
 * Eases a meter's shown value towards its target over a fixed number of timer ticks. TakesValue
 * limits and filters a new value, StartRamp derives the step and StepRamp advances it. Values from
 * other threads are posted and reach SetComponentValue through TakePosted.
 */
#include "displays/KXMeter.h"

#include "core/base/ThreadRules.h"

KXMeter::KXMeter (KXCore* c, int ticks)
    : KXDisplayComponent (c),
      rampLength (ticks)
{
    startTimer (TICK_MS);
}

KXMeter::~KXMeter()
{
    stopTimer();
}

void KXMeter::thread_safe_SetComponentValue (double value, bool updateWidget, bool notifyModule, bool ignoredFlag,
                                             bool thirdFlag)
{
    if (ThreadRules::IsMessageThread())
        KXComponent::thread_safe_SetComponentValue (value, updateWidget, notifyModule, ignoredFlag, thirdFlag);
    else if (updateWidget)
        PostValue (value);
}

void KXMeter::Destroy()
{
    skin.UnloadSkin();
    delete this;
}

bool KXMeter::TakesValue (double value, float& taken) const
{
    if (! IsFiniteValue (value))
        return false;
    // Limiting comes before the comparison, so 5000 counts as unchanged when the target is already
    // 1000.
    taken = (float) juce::jlimit (-MAX_MAGNITUDE, MAX_MAGNITUDE, value);
    return taken != rampTarget;
}

void KXMeter::StartRamp (float target)
{
    rampTarget = target;
    rampTicksLeft = rampLength;
    // From 0 to 1 with a ramp length of 4 the step is 0.25; the fourth tick sets the target
    // itself, so no rounding error remains.
    rampStep = (target - rampValue) / (float) rampLength;
}

void KXMeter::TakePosted()
{
    double posted = 0.0;
    if (TakePostedValue (posted))
        SetComponentValue (posted, true, false, false);
}

void KXMeter::StepRamp()
{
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
}
