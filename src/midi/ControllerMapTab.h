#pragma once

#include "midi/TabPanelEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class ControlMappingManager;
class KXCore;

/** The MIDI learn page of the side tab window: switches learning, chooses whether new mappings are global or belong
    to the preset, and shows the mapping table, whose model is the instance's mapping manager. While it is the visible
    page the table's level bars run; leaving it ends learning. Message thread. */
class ControllerMapTab : public juce::Component,
                         public juce::ChangeListener,
                         public TabPanelEvents,
                         public juce::Button::Listener,
                         public juce::ComboBox::Listener
{
public:
    static constexpr int ROW_HEIGHT = 36;
    static constexpr int LEVEL_TIMER_MS = 20;

    explicit ControllerMapTab (KXCore* core);
    ~ControllerMapTab() override;

    /** Starts the table's level bars. */
    void OnShow() override;
    /** Stops the level bars and ends learning. */
    void OnHide() override;

    /** "Stop Learning" while `learning`, else "MIDI Learn"; the text is replaced only when it differs. */
    static void OnLearnModeChanged (bool learning, juce::Button& button);

    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* combo) override;
    /** A learn state switched anywhere shows on the button. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    juce::TextButton& GetLearnButton() { return learnButton; }
    juce::ComboBox& GetTypeCombo() { return typeCombo; }
    juce::TableListBox& GetTable() { return *table; }

private:
    ControlMappingManager* manager;
    KXCore* core;
    juce::TextButton learnButton;
    std::unique_ptr<juce::TableListBox> table;
    juce::Label typeLabel;
    juce::ComboBox typeCombo;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllerMapTab)
};
