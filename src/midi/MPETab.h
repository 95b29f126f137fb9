#pragma once

#include "midi/TabPanelEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class KXCore;
class MPETableListBox;
class MPETableModel;

/** The MPE page of the side tab window: the MPE pitch-bend range and its use, the switch that outlines the
    MPE-assigned controls (only while this page shows), and the table of assignments. Message thread. */
class MPETab : public juce::Component,
               public juce::ChangeListener,
               public TabPanelEvents,
               public juce::Slider::Listener,
               public juce::Button::Listener
{
public:
    static constexpr int ROW_HEIGHT = 36;

    explicit MPETab (KXCore* core);
    ~MPETab() override;

    /** Outlines the assigned controls again when the user wants that. */
    void OnShow() override;
    /** Removes the outlines; the wish stays for the next showing. */
    void OnHide() override;

    /** Shows the MPE manager's assignments and pitch-bend settings, without notifications. */
    void Refresh();

    /** "Hide" while `on`, else "Show"; the text is replaced only when it differs. */
    static void UpdateShowButton (bool on, juce::Button& button);

    void sliderValueChanged (juce::Slider* slider) override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster*) override {}

    void paint (juce::Graphics& g) override;
    void resized() override;

    MPETableListBox& GetTable() { return *table; }
    MPETableModel& GetTableModel() { return *tableModel; }
    juce::Slider& GetRangeSlider() { return rangeSlider; }
    juce::ToggleButton& GetUsePitchToggle() { return usePitchToggle; }
    juce::TextButton& GetShowButton() { return showButton; }

private:
    /** The manager's pitch-bend settings on the slider and the toggle. */
    void ShowPitchSettings();

    KXCore* core;
    std::unique_ptr<MPETableModel> tableModel;
    bool wantHighlight = false;
    std::unique_ptr<MPETableListBox> table;
    juce::Slider rangeSlider;
    juce::ToggleButton usePitchToggle;
    juce::TextButton showButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MPETab)
};
