#pragma once

#include "displays/KXMeter.h"
#include "gui/StateImage.h"

/** A level shown as a needle that swings over a skinned dial face. A new value eases in over two ticks; the needle
    is a line from a pivot below the component, and only the strip it sweeps is repainted. It has no interaction of
    its own beyond the module's mouse notifications and takes no clicks until the module asks for them. */
class KXAnalogVUMeter : public KXMeter
{
public:
    static constexpr int RAMP_LENGTH = 2;
    /** Degrees to radians as the skins were made for: 0.017444445, not pi / 180. */
    static constexpr float SKIN_RADIANS_PER_DEGREE = 0.017444445f;
    /** The pivot lies this many heights below the top; the needle is one height long. */
    static constexpr float PIVOT_HEIGHTS = 1.2f;
    /** Repainted margin around the needle's box. */
    static constexpr int REPAINT_MARGIN = 2;
    /** A skin's needle thickness is limited to this many pixels. */
    static constexpr int MAX_BORDER_SIZE = 1000;

    explicit KXAnalogVUMeter (KXCore* core);
    ~KXAnalogVUMeter() override;

    //==============================================================================
    /** Starts a two-tick ramp to `value` when `updateWidget` is set; NaN, infinities and the current target are
        ignored. The other flags have no effect. */
    void SetComponentValue (double value, bool updateWidget, bool notifyModule, bool thirdFlag) override;

    /** Reads the face ("base") and the needle's angles, colour and thickness ("needle" item "needle"). */
    void OnLoadSkin (SkinObj& loadedSkin) override;
    juce::String WantsSkinType() override { return "analog-vumeter"; }

    void timerCallback() override;
    void resized() override;
    void paint (juce::Graphics& g) override;

    /** Advances the ramp one tick and places the needle for the shown value, repainting the swept strip. Unless
        forced it waits while the meter is hidden or the value did not change. */
    void recalculateNeedle (bool force);

    //==============================================================================
    juce::Point<float> GetNeedleTip() const { return needleTip; }
    juce::Point<float> GetPivot() const;

private:
    /** The needle's bounding box from the pivot (whole pixels) to `tip`. */
    juce::Rectangle<int> NeedleBox (juce::Point<float> tip) const;

    StateImage faceImage { this, {} };
    float lastDrawnValue = -1.0f;
    /** Angles before any skin: those of a skin without needle properties (straight up). */
    float startAngle = -90.0f * SKIN_RADIANS_PER_DEGREE;
    float endAngle = -90.0f * SKIN_RADIANS_PER_DEGREE;
    juce::Colour needleColour { 0x00000000 };
    int borderSize = 0;
    juce::Point<float> needleTip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXAnalogVUMeter)
};
