#pragma once

#include "displays/KXDisplayComponent.h"
#include "gui/StateImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A level shown as a needle that swings over a skinned dial face. A new value eases in over two ticks of the
    meter's 50 ms timer; the needle is a line from a pivot below the component, and only the strip it sweeps is
    repainted. It saves nothing in presets and has no interaction of its own beyond the module's mouse
    notifications.

    Message thread. Values from other threads (the module's audio thread among them) wait in a lock-free hand-over
    that the next tick takes, so sending one neither allocates nor blocks. */
class KXAnalogVUMeter : public KXDisplayComponent,
                        public juce::SettableTooltipClient,
                        public juce::Timer
{
public:
    static constexpr int TICK_MS = 50;
    static constexpr int RAMP_LENGTH = 2;
    /** Degrees to radians as the skins were made for: 0.017444445, not pi / 180. */
    static constexpr float SKIN_RADIANS_PER_DEGREE = 0.017444445f;
    /** The pivot lies this many heights below the top; the needle is one height long. */
    static constexpr float PIVOT_HEIGHTS = 1.2f;
    /** Repainted margin around the needle's box. */
    static constexpr int REPAINT_MARGIN = 2;
    /** Values beyond this magnitude are limited to it, so the angle stays finite. */
    static constexpr double MAX_MAGNITUDE = 1000.0;
    /** A skin's needle thickness is limited to this many pixels. */
    static constexpr int MAX_BORDER_SIZE = 1000;

    explicit KXAnalogVUMeter (KXCore* core);
    ~KXAnalogVUMeter() override;

    //==============================================================================
    /** Starts a two-tick ramp to `value` when `updateWidget` is set; NaN, infinities and the current target are
        ignored. The other flags have no effect. */
    void SetComponentValue (double value, bool updateWidget, bool notifyModule, bool thirdFlag) override;

    /** Off the message thread the value waits for the next tick, without allocating. */
    void thread_safe_SetComponentValue (double value, bool updateWidget, bool notifyModule, bool ignoredFlag,
                                        bool thirdFlag) override;

    /** Reads the face ("base") and the needle's angles, colour and thickness ("needle" item "needle"). */
    void OnLoadSkin (SkinObj& loadedSkin) override;
    void Destroy() override;
    juce::String WantsSkinType() override { return "analog-vumeter"; }
    juce::String getTooltip() override { return GetTooltipText(); }

    void timerCallback() override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    /** Advances the ramp one tick and places the needle for the shown value, repainting the swept strip. Unless
        forced it waits while the meter is hidden or the value did not change. */
    void recalculateNeedle (bool force);

    //==============================================================================
    float GetDisplayedValue() const { return displayedValue; }
    juce::Point<float> GetNeedleTip() const { return needleTip; }
    juce::Point<float> GetPivot() const;

private:
    /** The needle's bounding box from the pivot (whole pixels) to `tip`. */
    juce::Rectangle<int> NeedleBox (juce::Point<float> tip) const;

    StateImage faceImage { this, {} };
    float displayedValue = 0.0f;
    float lastDrawnValue = -1.0f;
    /** Angles before any skin: those of a skin without needle properties (straight up). */
    float startAngle = -90.0f * SKIN_RADIANS_PER_DEGREE;
    float endAngle = -90.0f * SKIN_RADIANS_PER_DEGREE;
    juce::Colour needleColour { 0x00000000 };
    int borderSize = 0;
    juce::Point<float> needleTip;
    float rampValue = 0.0f;
    float rampTarget = 0.0f;
    int rampTicksLeft = 0;
    float rampStep = 0.0f;
    const int rampLength = RAMP_LENGTH;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXAnalogVUMeter)
};
