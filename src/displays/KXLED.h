#pragma once

#include "displays/KXDisplayComponent.h"
#include "gui/StateImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <memory>

/** A light whose brightness (0 dark .. 1 fully lit) selects or cross-fades skin artwork, or, before any artwork is
    given, fills a drawn lamp. It can blink by itself: once for a given time, or periodically. The module makes
    LEDs through the `ModuleLED_` operations; the toolbar makes its own and gives them artwork from memory.

    Painting, skin loading and the blink timer run on the message thread. The value and the blink operations may
    come from any thread, the module's audio thread among them: they write atomics and a few blink fields under a
    spin lock held for a handful of stores, and reach the message thread through the displays' hand-over, so they
    neither allocate nor wait for the message thread. */
class KXLED : public KXDisplayComponent,
              public juce::SettableTooltipClient,
              public juce::MultiTimer
{
public:
    static constexpr int BLINK_TIMER = 1;
    /** A periodic blink polls this often, so switches show within this time of being due. */
    static constexpr int BLINK_POLL_MS = 40;
    /** Lit phases after the first one of a periodic blink last at least this long. */
    static constexpr int MIN_LIT_MS = 100;
    /** The drawn lamp shows lit from this value on. */
    static constexpr double LIT_THRESHOLD = 0.4;

    explicit KXLED (KXCore* core);
    ~KXLED() override;

    //==============================================================================
    /** Clamps to 0..1 (NaN counts as 0), keeps a non-zero value as the last lit one and repaints on change. The
        flags have no effect. Any thread. */
    void SetComponentValue (double value, bool updateWidget, bool notifyModule, bool thirdFlag) override;

    /** Takes the value at once on any thread; the repaint follows on the message thread. */
    void thread_safe_SetComponentValue (double value, bool updateWidget, bool notifyModule, bool ignoredFlag,
                                        bool thirdFlag) override;

    /** Reads "led", "ledOff" and the level images "led_1", "led_2" ... in that order; ends the drawn look. */
    void OnLoadSkin (SkinObj& loadedSkin) override;
    void Destroy() override;
    juce::String WantsSkinType() override { return "led"; }
    juce::String getTooltip() override { return GetTooltipText(); }

    /** Gives the LED artwork from memory: the off art becomes the dark image, the on art the lit image (SVG or a
        raster format). The LED keeps its position and takes the size of the off art. `flag` has no effect.
        Message thread. */
    void SetArtFromMem (const void* offArt, int offSize, const void* onArt, int onSize, bool flag);

    //==============================================================================
    /** Lights the LED at its last lit value for `ms` milliseconds, then darkens it once. Any thread. */
    void SetMomentaryBlink (int ms);

    /** Lights the LED at every multiple of `periodMs` of the millisecond counter for `onMs` (the first time) and
        then at least 100 ms. A period or on time of 0 or less only ends a momentary blink. Any thread. */
    void SetBlinkEvery (int periodMs, int onMs);

    /** Stops blinking and darkens the LED. Any thread. */
    void SetStopBlinking();

    void timerCallback (int timerId) override;
    void paint (juce::Graphics& g) override;

    //==============================================================================
    double GetValue() const { return value.load(); }
    double GetLastLitValue() const { return lastLitValue.load(); }
    bool HasDrawnLook() const { return drawnLook; }
    int GetNumLevelImages() const { return levelImages.size(); }
    int GetOnTime() const;
    bool IsMomentary() const;

private:
    /** `timerRequest` values besides a start interval (> 0). */
    static constexpr int TIMER_UNCHANGED = 0;
    static constexpr int TIMER_STOP = -1;

    void ApplyHandOvers() override;

    /** Starts (interval > 0) or stops the blink timer: at once on the message thread, else at the next
        hand-over. */
    void RequestBlinkTimer (int intervalMs);

    void BuildGradients();

    StateImage litImage { this, {} };
    juce::OwnedArray<StateImage> levelImages;
    StateImage unlitImage { this, {} };
    juce::Colour lampColour { juce::Colours::red };
    bool drawnLook = true;
    float edgeWidth = 0.1f;
    std::unique_ptr<juce::ColourGradient> litGradient;
    std::unique_ptr<juce::ColourGradient> unlitGradient;
    std::atomic<double> value { 0.0 };
    std::atomic<double> lastLitValue { 1.0 };

    /** Guards the blink fields below; held only for a few loads and stores, never across a call. */
    mutable juce::SpinLock blinkLock;
    int onTime = 10;
    int period = 20;
    juce::uint32 nextToggle = 0;
    juce::uint32 nextPeriodStart = 0;
    bool momentary = false;

    /** What the message thread does with the blink timer at the next hand-over: start it with this
        interval (> 0), stop it, or leave it. The latest request wins: each one replaces the running blink. */
    std::atomic<int> timerRequest { TIMER_UNCHANGED };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXLED)
};
