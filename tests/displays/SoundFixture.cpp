/*
 * Makes the audio the sound tests work on and measures what comes back. A sine is built in memory
 * and encoded to the bytes of an audio file; once a clip has loaded them, its samples are read
 * back through the host block by block and their pitch is estimated.
 */
#include "SoundFixture.h"

#include <cmath>

juce::AudioBuffer<float> Sine (double rate, int channels, double frequency, double seconds)
{
    juce::AudioBuffer<float> audio (channels, (int) (rate * seconds));
    for (int i = 0; i < audio.getNumSamples(); ++i)
    {
        const auto value = (float) (0.5 * std::sin (juce::MathConstants<double>::twoPi * frequency * i / rate));
        for (int ch = 0; ch < channels; ++ch)
            audio.setSample (ch, i, value);
    }
    return audio;
}

juce::MemoryBlock Encode (juce::AudioFormat& format, const juce::AudioBuffer<float>& audio, double rate,
                          const juce::StringPairArray& metadata)
{
    juce::MemoryBlock bytes;
    {
        auto* out = new juce::MemoryOutputStream (bytes, false);
        const auto qualities = format.getQualityOptions();
        std::unique_ptr<juce::AudioFormatWriter> writer (format.createWriterFor (
            out, rate, (unsigned int) audio.getNumChannels(), 16, metadata, qualities.isEmpty() ? 0 : qualities.size() / 2));
        if (writer == nullptr)
        {
            // The writer takes over the stream only when it is created; after a failure the stream
            // still belongs to this function.
            delete out;
            return {};
        }
        writer->writeFromAudioSampleBuffer (audio, 0, audio.getNumSamples());
    }
    // The inner scope has destroyed the writer by now, which finishes the file and flushes the
    // stream into `bytes`.
    return bytes;
}

std::vector<float> ReadAll (KXHost& host, KXHandle clip, int block, std::vector<float>* right)
{
    std::vector<float> all, leftBlock ((size_t) block), rightBlock ((size_t) block);
    for (;;)
    {
        const int n = host.ModuleSound_ReadSamples (clip, block, leftBlock.data(), rightBlock.data());
        if (n <= 0)
            return all;
        // The last block may be short, so only the `n` samples delivered are kept.
        all.insert (all.end(), leftBlock.begin(), leftBlock.begin() + n);
        if (right != nullptr)
            right->insert (right->end(), rightBlock.begin(), rightBlock.begin() + n);
    }
}

double EstimateFrequency (const std::vector<float>& samples, double rate)
{
    int first = -1, last = -1, crossings = 0;
    for (size_t i = 1; i < samples.size(); ++i)
        if (samples[i - 1] < 0.0f && samples[i] >= 0.0f)
        {
            if (first < 0)
                first = (int) i;
            last = (int) i;
            ++crossings;
        }
    // N crossings enclose N - 1 periods: crossings at 100, 200 and 300 at 48000 Hz give 2 * 48000
    // / 200 = 480 Hz.
    return crossings > 1 ? (crossings - 1) * rate / (last - first) : 0.0;
}
