#pragma once

#include "controls/KXRangeControl.h"
#include "gui/SkinObject.h"
#include "gui/StateImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

class KXCore;

/** The rotary control the module places on its panel, drawn from up to three stacked layers of skin art that can
    turn with the value and an optional ring whose lit arc follows the value (or a ring value of its own). The
    user's changes reach the module record, the automation parameter, the undo history and the value bubble; values
    set by the program move it without being reported back to the module. Message thread. */
class KXKnob : public KXRangeControl
{
public:
    static constexpr int MIN_DRAG_EXTENT = 25;
    static constexpr int MAX_DRAG_EXTENT = 1000;
    static constexpr double FULL_RANGE_PIXELS = 250.0;

    explicit KXKnob (KXCore* core);
    ~KXKnob() override;

    /** Range minimum..maximum without steps and skew 1; the value becomes `defaultValue` without any notification;
        the double-click and alt-click value is `defaultValue`. */
    void SetInitialRange (double minimum, double maximum, double defaultValue);

    /** Range, step, default (also the component default), pan-like ring; the value becomes the default silently.
        `steps` ≤ 0 is continuous, 1 gives two values, n gives n values. */
    void SetKnobRange (double minimum, double maximum, double defaultValue, bool panLike, int steps);

    /** For the MPE table: range minimum..1 without step, moved to `value` silently. */
    void SetRange (double minimum, double value, bool panLike);

    /** The rotary arc in degrees clockwise from twelve o'clock; an end not above the start goes round once more. */
    void SetKnobParams (float startDegrees, float endDegrees);

    /** Drag extent = trunc(250 / sensitivity) pixels, limited to 25..1000. */
    void SetMouseSensitivity (double sensitivity);

    /** Replaces the ring by the skin of that identifier; the null identifier changes nothing. */
    void SetRingSkin (const juce::Uuid& skinId);
    void SetRingValue (double value);
    void SetSkew (double skew, bool symmetric);
    void SetMidpoint (double midpoint);

    void FollowPreferences() override { ApplyPreferredStyle(); }
    /** Gives the knob the drag style of the preferences ("KnobStyle") and repaints. */
    void ApplyPreferredStyle();

    //==============================================================================
    void LoadFromPresetTree (const juce::ValueTree& tree) override;
    void SaveToPresetTree (juce::ValueTree& tree) override;
    void GetResourcesUsed (juce::Array<CorvResource*>& list) override;
    juce::String WantsSkinType() override { return "knob"; }

    /** Takes the layers "knobBack", "knobTop" and "knobToppermost" from the skin. */
    void OnLoadSkin (SkinObj& loadedSkin) override;

    /** Ignored while the mouse holds the knob. The value is clamped into the range and snapped to the interval. */
    void SetComponentValue (double value, bool updateWidget, bool notifyModule, bool thirdFlag) override;

    /** Ignored while the mouse holds the knob. Without `notifyWidget` the slider moves silently. */
    void SetComponentNormalized (double normalizedValue, bool updateWidget, bool notifyModule,
                                 bool notifyWidget) override;
    double ConvertComponentNormalizedValue (double normalizedValue) override;
    double GetComponentNormalizedValue() override;
    double GetComponentNormalizedValue (double value) override;
    double GetComponentValue() override { return valueModel.Value(); }
    /** The default of the creation or of the last `SetKnobRange`, whether or not the component has one. */
    double GetDeclaredDefaultValue() override { return declaredDefault.load(); }
    bool CanEditValueDirectly() override { return true; }

    //==============================================================================
    /** Enabled only: the value editor ("DoubleClickToEdit"), or the slider's reset to the double-click value with a
        value bubble that stays until the mouse moves; then callback 42. */
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    //==============================================================================
    StateImage backImage { this, "knobBack" };
    StateImage topImage { this, "knobTop" };
    StateImage topmostImage { this, "knobToppermost" };
    StateImage ringOffImage { this, "dialOff" };
    StateImage ringOnImage { this, "dialOn" };
    float ringSize = 0.0f;
    bool panLike = false;
    SkinObj ringSkin;
    bool knobAdjustsRing = true;
    double ringValue = 0.0;
    bool backRotates = false;
    bool topRotates = true;
    bool topmostRotates = false;

private:
    void drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPosProportional,
                           float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider) override;

    /** Clamps into the range and snaps to the interval when there is one. */
    double Snap (double value) const;
    void SetValueSilently (double value);

    /** The default the module gave last, which the creation gives without a component default. Read by the host's
        threads through the automation parameter. */
    std::atomic<double> declaredDefault { 0.0 };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXKnob)
};
