#pragma once

#include "gui/KXComponent.h"
#include "gui/StateImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

class KXCore;

/** The rotary control the module places on its panel. The user's changes reach the module record, the automation
    parameter and the undo history; values set by the program move it without being reported back to the module.
    Message thread. */
class KXKnob : public juce::Slider,
               public KXComponent,
               private juce::Slider::Listener
{
public:
    explicit KXKnob (KXCore* core);
    ~KXKnob() override;

    /** Range minimum..maximum without steps; the value becomes `defaultValue` without any notification. */
    void SetInitialRange (double minimum, double maximum, double defaultValue);

    //==============================================================================
    bool ShouldSaveToPresetTree() override { return true; }
    void LoadFromPresetTree (const juce::ValueTree& tree) override;
    void SaveToPresetTree (juce::ValueTree& tree) override;
    juce::String WantsSkinType() override { return "knob"; }

    /** Takes the layers "knobBack", "knobTop" and "knobToppermost" from the skin. */
    void OnLoadSkin (SkinObj& loadedSkin) override;
    bool WantsToShowToolTips() override { return true; }

    /** Ignored while the mouse holds the knob. The value is clamped into the range and snapped to the interval. */
    void SetComponentValue (double value, bool updateWidget, bool notifyModule, bool thirdFlag) override;

    /** Ignored while the mouse holds the knob. Without `notifyWidget` the slider moves silently. */
    void SetComponentNormalized (double normalizedValue, bool updateWidget, bool notifyModule,
                                 bool notifyWidget) override;
    double ConvertComponentNormalizedValue (double normalizedValue) override;
    double GetComponentNormalizedValue() override;
    double GetComponentNormalizedValue (double value) override;
    double GetComponentValue() override { return getValue(); }
    bool CanRandomizeValue() override { return true; }
    bool CanEditValueDirectly() override { return true; }
    bool NeedsMouseEvents() override { return true; }

    //==============================================================================
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void startedDragging() override;
    void stoppedDragging() override;

    /** Paints the skin's layers in the knob's state, the rotating ones turned to the value; without art, the
        slider's own drawing. */
    void paint (juce::Graphics& g) override;

    bool IsMouseHeld() const { return mouseHeld; }

    StateImage backImage { this, {} };
    StateImage topImage { this, {} };
    StateImage topmostImage { this, {} };
    bool backRotates = false;
    bool topRotates = true;
    bool topmostRotates = false;

private:
    void sliderValueChanged (juce::Slider* slider) override;

    /** Clamps into the range and snaps to the interval when there is one. */
    double Snap (double value) const;
    double Span() const;

    double dragStartValue = 0.0;
    bool mouseHeld = false;
    bool mouseDragged = false;
    bool setByProgram = false;
    bool dragJustStarted = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXKnob)
};
