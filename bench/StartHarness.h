#pragma once

#include "BenchArguments.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <algorithm>
#include <chrono>
#include <vector>

/** How the start benchmarks play an instance: the rate and block size a host prepares it with. */
inline constexpr double START_RATE = 48000.0;
inline constexpr int START_BLOCK = 512;
/** A start that has not sounded after this many blocks counts as failed. */
inline constexpr int MAX_BLOCKS_TO_SOUND = 64;

/** Prepares `instance` as a host does and plays a note (on in the first block) until a block sounds; false when
    none does. `prepareMs`, when given, receives the milliseconds the prepare took; `blocksPlayed` the blocks played,
    the sounding one included. */
inline bool PlayUntilSounding (juce::AudioProcessor& instance, double* prepareMs = nullptr, int* blocksPlayed = nullptr)
{
    if (blocksPlayed != nullptr)
        *blocksPlayed = 0;
    const auto prepareBegin = std::chrono::steady_clock::now();
    instance.setRateAndBufferSizeDetails (START_RATE, START_BLOCK);
    instance.prepareToPlay (START_RATE, START_BLOCK);
    if (prepareMs != nullptr)
        *prepareMs = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - prepareBegin).count();
    const int channels = std::max (instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    if (channels == 0)
        return false;
    juce::AudioBuffer<float> buffer (channels, START_BLOCK);
    juce::MidiBuffer midi;
    for (int block = 0; block < MAX_BLOCKS_TO_SOUND; ++block)
    {
        midi.clear();
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
        buffer.clear();
        instance.processBlock (buffer, midi);
        if (blocksPlayed != nullptr)
            *blocksPlayed = block + 1;
        if (buffer.getMagnitude (0, START_BLOCK) > 0.0f)
            return true;
    }
    return false;
}
