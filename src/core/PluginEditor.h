#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class KxpluginAudioProcessor;

/** The editor window: it borrows the instance's GUI manager as its child while the host shows the editor. */
class KxpluginAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit KxpluginAudioProcessorEditor (KxpluginAudioProcessor& processor);
    ~KxpluginAudioProcessorEditor() override;

    void resized() override;

private:
    KxpluginAudioProcessor& mProcessor;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KxpluginAudioProcessorEditor)
};
