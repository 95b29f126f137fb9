#pragma once

#include "controls/KXRangeControl.h"
#include "gui/StateImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class KXCore;

/** The multi-position switch: one picture per position from the skin's "state0", "state1" ... sections. A click
    without movement steps it and bounces at the ends; a drag moves it along its axis; alt-click returns it to its
    initial position. Changes reach the module record, the automation parameter, the undo history and the value
    bubble. Message thread. */
class KXSwitch : public KXRangeControl
{
public:
    static constexpr double UNSKINNED_MAXIMUM = 1000000.0;
    static constexpr int DEFAULT_DRAG_EXTENT = 40;
    static constexpr int MIN_DRAG_EXTENT = 5;
    static constexpr int MAX_DRAG_EXTENT = 1000;

    explicit KXSwitch (KXCore* core);
    ~KXSwitch() override;

    /** The position becomes `initial` without notification; it is also the default and the alt-click value. */
    void SetInitialPosition (int initial);

    /** The initial position only: default and alt-click value. */
    void SetInitialState (int position);

    /** Drag extent = trunc(40 / sensitivity) pixels, limited to 5..1000; 5 when that is not a 32-bit number. */
    void SetMouseSensitivity (double sensitivity);

    int GetPosition() const { return (int) getValue(); }

    //==============================================================================
    void LoadFromPresetTree (const juce::ValueTree& tree) override;
    void SaveToPresetTree (juce::ValueTree& tree) override;
    void OnLoadSkin (SkinObj& loadedSkin) override;
    juce::String WantsSkinType() override { return "switch"; }
    void SetComponentValue (double value, bool updateWidget, bool notifyModule, bool thirdFlag) override;
    void SetComponentNormalized (double normalizedValue, bool updateWidget, bool notifyModule,
                                 bool notifyWidget) override;
    double ConvertComponentNormalizedValue (double normalizedValue) override;
    double GetComponentNormalizedValue() override;
    double GetComponentNormalizedValue (double value) override;
    double GetComponentValue() override { return valueModel.Value(); }
    bool CanEditValueDirectly() override { return false; }
    bool IsDiscrete() override { return true; }
    int GetNumSteps() override { return numStates; }

    //==============================================================================
    /** In learn mode a release only ends the drag its press began; otherwise as the shared release. */
    void mouseUp (const juce::MouseEvent& e) override;

    //==============================================================================
    std::vector<std::unique_ptr<StateImage>> stateFrames;
    int numStates = 0;
    int stepDirection = 1;

protected:
    /** A right click (right button or ctrl) that did not move opens the menu, a long touch does not. */
    bool ReleaseOpensMenu (const juce::MouseEvent& e) override;
    /** A click without movement (not an alt-click, which returned the switch to its initial position) steps to the
        next position, bouncing at the ends. */
    void ReleasedWithoutMenu (const juce::MouseEvent& e) override;

private:
    void drawLinearSlider (juce::Graphics& g, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle style, juce::Slider& slider) override;
    static bool IsAltClick (const juce::MouseEvent& e);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXSwitch)
};
