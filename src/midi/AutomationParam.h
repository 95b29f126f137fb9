#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>

/** One host automation parameter. A placeholder has empty names and no control until the panel container binds it
    to the control with its automation index. The host calls it from any thread.
    Its id ("param" and the automation index) keeps it apart for hosts that name parameters by id (LV2, VST3): the
    names may be empty or repeat. */
class AutoParameter : public juce::AudioProcessorParameterWithID
{
public:
    explicit AutoParameter (int automationIndex);
    ~AutoParameter() override = default;

    float getValue() const override { return mValue; }
    void setValue (float newValue) override { mValue = newValue; }
    float getDefaultValue() const override { return 0.0f; }
    juce::String getName (int maximumStringLength) const override;
    juce::String getLabel() const override { return {}; }
    int getNumSteps() const override { return juce::AudioProcessor::getDefaultNumParameterSteps(); }
    bool isDiscrete() const override { return false; }
    float getValueForText (const juce::String& text) const override { return text.getFloatValue(); }
    bool isMetaParameter() const override { return false; }

    /** Sets the display name. */
    void SetDisplayName (const juce::String& name, bool notify);

    juce::String mName;
    juce::String mDisplayName;

private:
    std::atomic<float> mValue { 0.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AutoParameter)
};
