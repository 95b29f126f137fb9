#pragma once

#include "DisplaysFixture.h"

#include "displays/KXSound.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <string>
#include <vector>

/** A clip record of either family that logs the clip's events ("event 11", "event 12") and left presses. */
template <typename Base>
class ClipRecord : public Base
{
public:
    ClipRecord (const char* recordName, std::vector<std::string>& heardLog)
        : log (heardLog)
    {
        std::strncpy (this->name, recordName, ModuleComponent::NAME_BYTES - 1);
    }

    void OnEvent (int code, int, int, int, double, void*) override { log.push_back ("event " + std::to_string (code)); }
    void LeftButtonDown (int, int, int) override { log.push_back ("down"); }

private:
    std::vector<std::string>& log;
};

/** `seconds` of a sine of `frequency` at `rate`, the same on every channel, at 0.5 of full scale. */
juce::AudioBuffer<float> Sine (double rate, int channels, double frequency, double seconds);

/** The audio written whole in a format (WAV, FLAC or Ogg Vorbis) into memory. */
juce::MemoryBlock Encode (juce::AudioFormat& format, const juce::AudioBuffer<float>& audio, double rate,
                          const juce::StringPairArray& metadata = {});

/** Reads a clip through the host in calls of `block` samples until it answers 0; both channels. */
std::vector<float> ReadAll (KXHost& host, KXHandle clip, int block, std::vector<float>* right = nullptr);

/** The frequency of a sine from its rising zero crossings, at `rate`. */
double EstimateFrequency (const std::vector<float>& samples, double rate);
