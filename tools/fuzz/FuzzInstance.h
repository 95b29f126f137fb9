// A plug-in instance of the shell for the fuzz targets that feed it, made once per process in a home of its own.
#pragma once

#include "FuzzSupport.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace fuzz
{
struct Instance
{
    explicit Instance (const char* name) : home (MakeHome (name)), processor (createPluginFilter()) {}

    juce::File home;
    juce::ScopedJuceInitialiser_GUI juce;
    std::unique_ptr<juce::AudioProcessor> processor;
};
} // namespace fuzz
