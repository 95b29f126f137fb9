#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The window in which the user names and files a preset before it is saved. */
class SavePresetWindow : public juce::Component
{
public:
    SavePresetWindow();
    ~SavePresetWindow() override;

    /** Hides the "Type:" label and its two preset-type buttons. */
    void HidePresetTypeControls();

    juce::Label mTypeLabel { {}, "Type:" };
    juce::ToggleButton mInstrumentType { "Instrument" };
    juce::ToggleButton mEffectType { "Effect" };

private:
    static constexpr int PRESET_TYPE_RADIO_GROUP = 7301;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SavePresetWindow)
};
