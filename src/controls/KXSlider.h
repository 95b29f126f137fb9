#pragma once

#include "controls/KXRangeControl.h"
#include "gui/StateImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class KXCore;

/** The linear fader, horizontal or vertical. Drawn from a track (optionally split into a filled part at the thumb),
    a handle, or a numbered series of frames chosen by the value. The user's changes reach the module record, the
    automation parameter, the undo history and the value bubble; values set by the program are not reported back.
    Message thread. */
class KXSlider : public KXRangeControl
{
public:
    static constexpr int MIN_DRAG_EXTENT = 25;
    static constexpr int MAX_DRAG_EXTENT = 1000;

    KXSlider (KXCore* core, bool vertical);
    ~KXSlider() override;

    /** Range, report grid, value (without notification), double-click value and default, as the module sets them.
        `steps` ≤ 0 is continuous, 1 gives two values, n gives n values. */
    void SetSliderRange (double minimum, double maximum, double defaultValue, int steps);

    /** Drag extent = the slider's length × `sensitivity`, limited to 25..1000 pixels. */
    void SetMouseSensitivity (double sensitivity);

    /** A size equal to the handle art's own returns to the ratio-based thumb. */
    void SetSliderSize (int width, int height);
    void SetTrackSize (int size);
    void SetBlankPixels (int atMinimum, int atMaximum);
    void SetThumbOffsets (int atMinimum, int atMaximum);
    void SetThumbMargins (int top, int bottom);
    void SetRestrictHitTest (bool restrict);
    void SetHitMargins (int left, int right, int top, int bottom);

    /** Skew from a value that should sit in the middle; ignored unless strictly inside the range. */
    void SetMidpoint (double midpoint);

    /** The value the module hears for `value`: on the report grid and inside the report range. */
    double ReportedValue (double value) const;

    //==============================================================================
    void LoadFromPresetTree (const juce::ValueTree& tree) override;
    void SaveToPresetTree (juce::ValueTree& tree) override;
    void OnLoadSkin (SkinObj& loadedSkin) override;
    juce::String WantsSkinType() override;
    void SetComponentValue (double value, bool updateWidget, bool notifyModule, bool thirdFlag) override;
    void SetComponentNormalized (double normalizedValue, bool updateWidget, bool notifyModule,
                                 bool notifyWidget) override;
    double ConvertComponentNormalizedValue (double normalizedValue) override;
    double GetComponentNormalizedValue() override;
    double GetComponentNormalizedValue (double value) override;
    /** Hands the value to the module on its report grid. Any thread. */
    void NotifyModuleOfValue (double value) override;
    double GetComponentValue() override { return valueModel.Value(); }
    bool CanEditValueDirectly() override { return true; }
    int GetMidiLearnBounds (juce::Rectangle<int>* bounds, juce::Path* path) override;

    //==============================================================================
    /** Enabled only: the value editor ("DoubleClickToEdit", for a value control with a controller id), or the
        slider's reset to the double-click value; then callback 42. */
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    bool hitTest (int x, int y) override;
    void resized() override;

    //==============================================================================
    bool frameMode = false;
    std::vector<std::unique_ptr<StateImage>> frames;
    StateImage trackBackImage { this, "slider-track-back" };
    StateImage trackFilledImage { this, "slider-track-filled" };
    StateImage handleImage { this, "slider-handle" };
    float thumbRatio = 0.2f;
    int thumbWidth = 0, thumbHeight = 0;
    bool customThumbSize = false;
    int trackSize = 0;
    bool customTrackSize = false;
    double reportMinimum = 0.0, reportMaximum = 0.0, reportInterval = 0.0;
    juce::Rectangle<int> thumbBounds;
    int thumbOffsetAtMinimum = 0, thumbOffsetAtMaximum = 0;
    int thumbMarginTop = 0, thumbMarginBottom = 0;
    bool restrictHitTest = false;
    juce::Path thumbTrackPath;
    int hitMarginLeft = 0, hitMarginRight = 0, hitMarginTop = 0, hitMarginBottom = 0;
    int minBlankPixels = 0, maxBlankPixels = 0;

private:
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;

    bool IsVertical() const;
    /** The value's proportion along the slider (skew applied); 0 for an empty range. */
    double Proportion (double value);
    void UpdateThumbRatio();
    void RebuildThumbTrackPath();
    ImageState CurrentState() const;
    juce::Rectangle<int> PaintedTrackArea() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXSlider)
};
