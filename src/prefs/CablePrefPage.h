#pragma once

#include "prefs/PrefsPage.h"

#include <memory>

class PrefsPageHost;

/** The "Cables" preferences page, offered only in products with patch cables: how cables look, move and show their
    signal. Every change goes into the cable settings and reaches the cables at once; the settings file receives them
    when the window closes. Message thread. */
class CablePrefPage : public juce::ChangeListener,
                      public PrefsPage,
                      public juce::Button::Listener,
                      public juce::Slider::Listener
{
public:
    static constexpr int PAGE_WIDTH = 450;
    static constexpr int PAGE_HEIGHT = 370;
    static constexpr int TRANSPARENCY_RADIO_GROUP = 1;

    explicit CablePrefPage (PrefsPageHost& host);
    ~CablePrefPage() override;

    void UpdatePrefPage() override;
    void paint (juce::Graphics& g) override;
    void resized() override {}
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

    void buttonClicked (juce::Button* button) override;
    void sliderValueChanged (juce::Slider* slider) override;

    std::unique_ptr<juce::GroupComponent> transparentGroup;
    std::unique_ptr<juce::ToggleButton> showSignalToggle;
    std::unique_ptr<juce::Slider> signalSlider;
    std::unique_ptr<juce::ToggleButton> cables3DToggle;
    std::unique_ptr<juce::ToggleButton> shadowToggle;
    std::unique_ptr<juce::ToggleButton> animateToggle;
    std::unique_ptr<juce::ToggleButton> allCablesToggle;
    std::unique_ptr<juce::Label> thicknessLabel;
    std::unique_ptr<juce::Slider> thicknessSlider;
    std::unique_ptr<juce::Label> speedLabel;
    std::unique_ptr<juce::ToggleButton> moveAwayToggle;
    std::unique_ptr<juce::ToggleButton> jackAnimationsToggle;
    std::unique_ptr<juce::ToggleButton> allButHoverToggle;

private:
    void EnableSignalControls (bool on);

    /** Reaches the instance's cable manager. */
    PrefsPageHost& mHost;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CablePrefPage)
};
