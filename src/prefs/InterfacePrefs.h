#pragma once

#include "prefs/PrefsPage.h"

#include <memory>

class PrefsPageHost;

/** The "Interface" preferences page: double-click behaviour, tooltips, knob movement, the mouse wheel, program
    changes, the save prompt, hardware acceleration, MPE mode, remembered MIDI mappings, the panel theme and the
    default window size. Message thread. */
class InterfacePrefs : public PrefsPage,
                       public juce::Button::Listener,
                       public juce::Slider::Listener,
                       public juce::ComboBox::Listener
{
public:
    static constexpr int PAGE_WIDTH = 450;
    static constexpr int PAGE_HEIGHT = 400;

    explicit InterfacePrefs (PrefsPageHost& host);
    ~InterfacePrefs() override;

    void UpdatePrefPage() override;
    void paint (juce::Graphics& g) override;
    void resized() override {}

    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;
    void comboBoxChanged (juce::ComboBox* comboBox) override;

    /** The theme box's id for the container's themes: the active theme, else the default one, else 1. */
    int ChooseThemeId() const;

    std::unique_ptr<juce::Label> doubleClickLabel;
    std::unique_ptr<juce::ToggleButton> editValueToggle;
    std::unique_ptr<juce::ToggleButton> centerValueToggle;
    std::unique_ptr<juce::Slider> tooltipDelaySlider;
    std::unique_ptr<juce::Label> tooltipDelayLabel;
    std::unique_ptr<juce::Label> millisecondsLabel;
    std::unique_ptr<juce::ToggleButton> tooltipsOnChangeToggle;
    std::unique_ptr<juce::ToggleButton> mouseWheelToggle;
    std::unique_ptr<juce::TextButton> defaultWindowSizeButton;
    std::unique_ptr<juce::ToggleButton> programChangesToggle;
    std::unique_ptr<juce::ToggleButton> askToSaveToggle;
    std::unique_ptr<juce::ToggleButton> tooltipsOnMouseDownToggle;
    std::unique_ptr<juce::Label> knobMovementLabel;
    std::unique_ptr<juce::ComboBox> knobStyleBox;
    std::unique_ptr<juce::ToggleButton> openGLToggle;
    std::unique_ptr<juce::ToggleButton> mpeToggle;
    std::unique_ptr<juce::ToggleButton> rememberMappingsToggle;
    std::unique_ptr<juce::Label> themeLabel;
    std::unique_ptr<juce::ComboBox> themeBox;

private:
    void OnOpenGLChanged (bool on);
    void OnMPEChanged (bool on);

    PrefsPageHost& mHost;
    bool mUseOpenGLAtUpdate = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InterfacePrefs)
};
