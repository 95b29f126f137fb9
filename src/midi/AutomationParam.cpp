/*
 * Builds a host parameter's id from its automation index and its shown name from two strings.
 */
#include "midi/AutomationParam.h"

AutoParameter::AutoParameter (int automationIndex)
    : juce::AudioProcessorParameterWithID (juce::ParameterID ("param" + juce::String (automationIndex), 1), {})
{
}

juce::String AutoParameter::getName (int maximumStringLength) const
{
    juce::String name;
    // With mName "Cutoff" and mDisplayName "Filter" the host sees "Cutoff (Filter)"; two equal
    // names are shown once.
    if (mDisplayName.isNotEmpty() && mDisplayName != mName)
        name = mName + " (" + mDisplayName + ")";
    else if (mDisplayName.isNotEmpty())
        name = mDisplayName;
    else
        name = mName;

    return maximumStringLength <= 0 ? juce::String() : name.substring (0, maximumStringLength);
}

void AutoParameter::SetDisplayName (const juce::String& name, bool)
{
    mDisplayName = name;
}
