#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>

/** The floor the shell's start is measured against: a minimal JUCE instrument (a synthesiser of sine voices with
    one stereo output), made the way a plug-in entry makes its processor. */
std::unique_ptr<juce::AudioProcessor> CreateFloorInstrument();
