#pragma once

#include "controls/KXButton.h"

/** The two-state button. A click flips it at the press; with a radio group number above 0 it switches on and turns
    the other members of its group (same parent, same number) off. Each click is one undo transaction; the state is
    saved in presets. Message thread. */
class KXToggle : public KXButton
{
public:
    KXToggle (KXCore* core, int radioGroupId);

    bool IsRadio() const { return getRadioGroupId() > 0; }

    /** On-state overlay image of one state; the null identifier clears it. States outside 0..3: nothing. */
    void SetToggledOverlayImage (const juce::Uuid& identifier, int state);
    void SetToggledTextColour (juce::Colour colour, int state);

    //==============================================================================
    bool ShouldSaveToPresetTree() override { return true; }
    /** A toggle stays as it is set; its value is in the saved state. */
    bool IsReleasedByRestore() const override { return false; }
    void LoadFromPresetTree (const juce::ValueTree& tree) override;
    void SaveToPresetTree (juce::ValueTree& tree) override;
    void GetResourcesUsed (juce::Array<CorvResource*>& list) override;
    void OnLoadSkin (SkinObj& loadedSkin) override;
    juce::String WantsSkinType() override { return "toggle"; }
    void SetComponentValue (double value, bool updateWidget, bool notifyModule, bool thirdFlag) override;
    /** A radio member is not switched off by a value; other values go to the module as the button's do. */
    void NotifyModuleOfValue (double value) override;
    bool TakesValuesFromOtherThreads() const override { return valueModel.AcceptsValues(); }
    void SettleValueFromWidget() override { valueModel.SetValue (getToggleState() ? 1.0 : 0.0); }
    void SetComponentNormalized (double normalizedValue, bool updateWidget, bool notifyModule,
                                 bool thirdFlag) override;
    bool CanRandomizeValue() override { return true; }
    bool ChangingControlCanAdjustOtherControls() override { return IsRadio(); }
    bool NeedsMouseEvents() override { return true; }

    void SetDragButtonMode (bool on) override;
    void CheckWhetherOverlayImagesShouldBeActive() override;

    //==============================================================================
    /** As every control; unlike the push button's, the move is not reported to the cable overlay. */
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void clicked() override;
    void paintButton (juce::Graphics& g, bool mouseOver, bool down) override;

    //==============================================================================
    StateImage toggledImage { this, "buttonDown" };
    std::array<StateImage, 4> toggledOverlayImages;
    std::array<juce::Uuid, 4> toggledOverlayImageIDs { juce::Uuid::null(), juce::Uuid::null(), juce::Uuid::null(),
                                                       juce::Uuid::null() };
    std::array<juce::Colour, 4> toggledTextColours { juce::Colour (0xff000000), juce::Colour (0x00000000),
                                                     juce::Colour (0x00000000), juce::Colour (0x00000000) };

private:
    /** The release of a plain toggle: the state goes to the module and the host. */
    void ReportRelease();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXToggle)
};
