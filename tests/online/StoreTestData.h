#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

/** Bytes that start like a PNG file, the rest random from `seed`; the store's image cache stores them as they are. */
inline juce::MemoryBlock PngLike (size_t size, int seed = 7)
{
    juce::MemoryBlock data (size);
    juce::Random random (seed);
    for (size_t i = 0; i < size; ++i)
        data[i] = (char) random.nextInt (256);
    data[0] = (char) 0x89;
    data[1] = 'P';
    data[2] = 'N';
    data[3] = 'G';
    return data;
}

/** Keeps every action message a broadcaster sends it, in order. */
struct ActionLog : juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override { messages.add (message); }
    juce::StringArray messages;
};
