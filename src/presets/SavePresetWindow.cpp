#include "presets/SavePresetWindow.h"

SavePresetWindow::SavePresetWindow()
{
    mTypeLabel.setText (juce::translate ("Type:"), juce::dontSendNotification);
    mInstrumentType.setRadioGroupId (PRESET_TYPE_RADIO_GROUP);
    mEffectType.setRadioGroupId (PRESET_TYPE_RADIO_GROUP);
    addAndMakeVisible (mTypeLabel);
    addAndMakeVisible (mInstrumentType);
    addAndMakeVisible (mEffectType);
}

SavePresetWindow::~SavePresetWindow() = default;

void SavePresetWindow::HidePresetTypeControls()
{
    mTypeLabel.setVisible (false);
    mInstrumentType.setVisible (false);
    mEffectType.setVisible (false);
}
