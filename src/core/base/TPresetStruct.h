#pragma once

#include <juce_core/juce_core.h>

/** One preset as the database, the manager, the browser, the toolbar, the host state and the module see it. */
struct TPresetStruct
{
    juce::String collection;
    juce::String category;
    juce::String name;
    juce::String displayName;   // the host's program name
    juce::String location;      // full path of the preset file
    juce::String keywords;
    juce::String id;
    int presetType = 0;
    bool bIsEditedFactoryPreset = false;
    bool bIsDeletedFactoryPreset = false;
};
