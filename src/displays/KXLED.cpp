/*
 * Keeps a light's value in an atomic and paints it in one of three ways: a drawn lamp, stepped
 * level images, or a cross-fade of a dark and a lit image. A blink call fills the blink fields
 * under the spin lock, then lights the LED through the normal value path, then asks for the timer.
 * Each tick compares the due time with the millisecond counter and flips the value when it has
 * passed. Timer requests from other threads wait in one atomic until the next hand-over runs them.
 */
#include "displays/KXLED.h"

#include "core/base/ThreadRules.h"
#include "gui/SkinObject.h"

#include <algorithm>
#include <cmath>

namespace
{
// The rim takes this share of the width, so a width of 20 gives 3 pixels; a width of 0 falls back
// to the minimum below.
constexpr float EDGE_FRACTION = 0.15f;
constexpr float MIN_EDGE = 0.1f;
} // namespace

KXLED::KXLED (KXCore* c)
    : KXDisplayComponent (c)
{
    litImage.ownerComponent = this;
    unlitImage.ownerComponent = this;
    litImage.cacheScaledCopies = true;
    unlitImage.cacheScaledCopies = true;
    edgeWidth = std::max (EDGE_FRACTION * (float) getWidth(), MIN_EDGE);
    BuildGradients();
    repaint();
}

KXLED::~KXLED()
{
    stopTimer (BLINK_TIMER);
}

void KXLED::BuildGradients()
{
    // Built once, for the size the LED has now (a new one is 0 x 0); they do not follow later sizes.
    const float e = edgeWidth;
    // The clamp keeps the centre valid when the rim is wider than the LED: at width 0 and rim 0.1,
    // the inner width of -0.2 becomes 0 and the centre lands at 0.1.
    const float centreX = e + std::max ((float) getWidth() - 2.0f * e, 0.0f) / 2.0f;
    const float centreY = e + std::max ((float) getHeight() - 2.0f * e, 0.0f) / 2.0f;

    const auto lit = [this] (float saturation, float brightness) {
        // Hue comes from the lamp colour and the stops vary just saturation and brightness, so
        // another lamp colour needs no new stops.
        return lampColour.withSaturation (saturation).withBrightness (brightness);
    };
    litGradient = std::make_unique<juce::ColourGradient> (lit (0.36f, 0.95f), centreX, centreY, lit (1.0f, 0.44f), 0.0f,
                                                          0.0f, true);
    litGradient->addColour (0.45, lit (0.62f, 1.0f));
    litGradient->addColour (0.75, lit (1.0f, 0.88f));

    const auto grey = [] (float brightness) {
        return juce::Colours::grey.withSaturation (0.0f).withBrightness (brightness);
    };
    unlitGradient = std::make_unique<juce::ColourGradient> (grey (0.45f), centreX, centreY, grey (0.0f), 0.0f, 0.0f,
                                                            true);
    unlitGradient->addColour (0.45, grey (0.5f));
    unlitGradient->addColour (0.75, grey (0.38f));
}

//==============================================================================
void KXLED::SetComponentValue (double newValue, bool, bool, bool)
{
    // NaN must be caught first: its comparisons are all false, so jlimit would pass it through,
    // and NaN differs even from itself in the change test below.
    const double limited = std::isnan (newValue) ? 0.0 : juce::jlimit (0.0, 1.0, newValue);
    // Zero is not remembered, so a blink can relight at the former brightness: after 0.7 and then
    // 0, the last lit value is still 0.7.
    if (limited != 0.0)
        lastLitValue.store (limited);
    // The exchange stores and fetches the old value in one atomic step, so two threads writing at
    // once each compare with the value they replaced.
    if (value.exchange (limited) != limited)
        RepaintAnyThread();
}

void KXLED::thread_safe_SetComponentValue (double newValue, bool updateWidget, bool notifyModule, bool,
                                           bool thirdFlag)
{
    SetComponentValue (newValue, updateWidget, notifyModule, thirdFlag);
}

//==============================================================================
void KXLED::RequestBlinkTimer (int intervalMs)
{
    if (ThreadRules::IsMessageThread())
    {
        // Drops a request still waiting from another thread; otherwise the next hand-over would
        // apply it over this newer one.
        timerRequest.store (TIMER_UNCHANGED);
        if (intervalMs > 0)
            startTimer (BLINK_TIMER, intervalMs);
        else
            stopTimer (BLINK_TIMER);
        return;
    }
    // The request is stored before the hand-over is marked, so the message thread finds it there.
    // Stop needs its own value because 0 means that nothing was asked.
    timerRequest.store (intervalMs > 0 ? intervalMs : TIMER_STOP);
    MarkHandOver();
}

void KXLED::ApplyHandOvers()
{
    // Taking the request and resetting it in one step means a later hand-over for another reason
    // does not restart the timer and its countdown.
    const int request = timerRequest.exchange (TIMER_UNCHANGED);
    if (request > 0)
        startTimer (BLINK_TIMER, request);
    else if (request == TIMER_STOP)
        stopTimer (BLINK_TIMER);
}

void KXLED::SetMomentaryBlink (int ms)
{
    {
        const juce::SpinLock::ScopedLockType hold (blinkLock);
        momentary = true;
        nextToggle = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
        onTime = period = ms;
    }
    SetComponentValue (lastLitValue.load(), true, true, true);
    // A timer interval must be positive; a blink of 0 ms or less goes dark at the first tick.
    RequestBlinkTimer (std::max (ms, 1));
}

void KXLED::SetBlinkEvery (int periodMs, int onMs)
{
    {
        const juce::SpinLock::ScopedLockType hold (blinkLock);
        momentary = false;
        // Leaving here also keeps the modulo by the period below from dividing by zero.
        if (periodMs <= 0 || onMs <= 0)
            return;

        // An on time longer than the period is cut to leave a dark millisecond: 700 in a period of
        // 500 becomes 499.
        onTime = onMs > periodMs ? periodMs - 1 : onMs;
        period = periodMs;
        const auto now = juce::Time::getMillisecondCounter();
        // Periods are aligned to the counter, so LEDs with equal periods are due together. With a
        // counter of 10300, a period of 500 and 200 on, the period began at 10000, the toggle is
        // due at 10200 and the next period starts at 10500. The first tick therefore darkens the
        // LED at once.
        const auto periodStart = now - now % (juce::uint32) periodMs;
        nextToggle = periodStart + (juce::uint32) onTime;
        nextPeriodStart = periodStart + (juce::uint32) periodMs;
    }
    SetComponentValue (lastLitValue.load(), true, true, true);
    RequestBlinkTimer (BLINK_POLL_MS);
}

void KXLED::SetStopBlinking()
{
    RequestBlinkTimer (0);
    SetComponentValue (0.0, true, true, true);
}

void KXLED::timerCallback (int timerId)
{
    if (timerId != BLINK_TIMER)
        return;

    bool stop = false;
    {
        const juce::SpinLock::ScopedLockType hold (blinkLock);
        const auto now = juce::Time::getMillisecondCounter();
        // Not due yet: the timer keeps running and a later tick looks again.
        if (nextToggle > now)
            return;

        // The phase is read from the value itself, with no separate flag, so a value set during a
        // blink also decides what the next toggle does.
        if (value.load() != 0.0)
        {
            value.store (0.0);
            nextToggle = nextPeriodStart;
        }
        else
        {
            value.store (lastLitValue.load());
            // Counted from the planned period start, not from now, so late ticks do not shift the
            // rhythm. In the example above, lighting at 10500 sets the next toggle to 10700 and
            // the next period to 11000.
            nextToggle = nextPeriodStart + (juce::uint32) std::max (onTime, MIN_LIT_MS);
            nextPeriodStart += (juce::uint32) period;
        }
        // Copied under the lock so that the repaint and the timer stop can run after it is
        // released.
        stop = momentary;
    }

    if (isShowing())
        repaint();
    if (stop)
        stopTimer (BLINK_TIMER);
}

int KXLED::GetOnTime() const
{
    const juce::SpinLock::ScopedLockType hold (blinkLock);
    return onTime;
}

bool KXLED::IsMomentary() const
{
    const juce::SpinLock::ScopedLockType hold (blinkLock);
    return momentary;
}

//==============================================================================
void KXLED::OnLoadSkin (SkinObj& loadedSkin)
{
    levelImages.clear();
    drawnLook = false;
    litImage.Load (loadedSkin, "led");
    unlitImage.Load (loadedSkin, "ledOff");

    const int numSections = loadedSkin.GetTree().getChildWithName ("Sections").getNumChildren();
    // Two sections are not counted as levels: five sections give "led_1" to "led_3". A tree
    // without "Sections" counts 0 and the loop does not run.
    for (int n = 1; n <= numSections - 2; ++n)
    {
        auto level = std::make_unique<StateImage> (this, juce::String());
        level->ownerComponent = this;
        // A level that fails to load is deleted with its pointer, and the later ones move down to
        // fill its index.
        if (level->Load (loadedSkin, "led_" + juce::String (n)))
            levelImages.add (level.release());
    }
}

void KXLED::Destroy()
{
    skin.UnloadSkin();
    delete this;
}

void KXLED::SetArtFromMem (const void* offArt, int offSize, const void* onArt, int onSize, bool)
{
    JUCE_ASSERT_MESSAGE_THREAD
    drawnLook = false;
    // Both images are emptied first, so art passed as null leaves its image blank instead of
    // showing the previous art.
    unlitImage.ClearAll();
    litImage.ClearAll();

    if (offArt != nullptr && offSize > 0)
        unlitImage.LoadArtToStateFromMemory (offArt, (size_t) offSize, IMAGE_STATE_NORMAL);
    if (onArt != nullptr && onSize > 0)
        litImage.LoadArtToStateFromMemory (onArt, (size_t) onSize, IMAGE_STATE_NORMAL);

    if (unlitImage.HasArt())
        setSize (unlitImage.fullBounds.getWidth(), unlitImage.fullBounds.getHeight());
    repaint();
}

//==============================================================================
void KXLED::paint (juce::Graphics& g)
{
    // Read once, because another thread may change the value while this paint runs.
    const double shown = value.load();
    if (drawnLook)
    {
        const float e = edgeWidth;
        const juce::Rectangle<float> lamp (e, e, std::max ((float) getWidth() - 2.0f * e, 0.0f),
                                           std::max ((float) getHeight() - 2.0f * e, 0.0f));
        g.setGradientFill (shown < LIT_THRESHOLD ? *unlitGradient : *litGradient);
        g.fillEllipse (lamp);
        g.setColour (juce::Colours::black);
        g.drawEllipse (lamp, e);
        return;
    }

    const int numLevels = levelImages.size();
    if (numLevels > 0)
    {
        // The range is split into levels plus two equal steps. Three levels give fifths: below 0.2
        // shows the dark image, 0.5 gives step 2 and so "led_2", and from 0.8 on the lit image
        // shows. A value of 1 gives step 5, which also falls to the lit image.
        const int step = (int) ((double) (numLevels + 2) * shown);
        if (step <= 0)
            unlitImage.Paint (g, IMAGE_STATE_NORMAL, false, 0.0f, nullptr);
        else if (step <= numLevels)
            levelImages[step - 1]->Paint (g, IMAGE_STATE_NORMAL, false, 0.0f, nullptr);
        else
            litImage.Paint (g, IMAGE_STATE_NORMAL, false, 0.0f, nullptr);
        return;
    }

    if (shown == 0.0)
    {
        unlitImage.Paint (g, IMAGE_STATE_NORMAL, false, 0.0f, nullptr);
    }
    else if (shown == 1.0)
    {
        litImage.Paint (g, IMAGE_STATE_NORMAL, false, 0.0f, nullptr);
    }
    else
    {
        // In-between values fade by opacity: at 0.25 the dark image is drawn at 75 percent and the
        // lit one over it at 25 percent. The exact ends are handled above without the cost of
        // layers.
        g.beginTransparencyLayer ((float) (1.0 - shown));
        unlitImage.Paint (g, IMAGE_STATE_NORMAL, false, 0.0f, nullptr);
        g.endTransparencyLayer();
        g.beginTransparencyLayer ((float) shown);
        litImage.Paint (g, IMAGE_STATE_NORMAL, false, 0.0f, nullptr);
        g.endTransparencyLayer();
    }
}
