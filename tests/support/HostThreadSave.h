#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <thread>

/** The state `processor` gives a host that saves it on a thread of its own, while this thread waits: nothing
    reaches the message thread between what came before the call and the save. Read back as a host reads it. */
inline juce::ValueTree SaveOnAHostThread (juce::AudioProcessor& processor)
{
    juce::MemoryBlock chunk;
    std::thread ([&] { processor.getStateInformation (chunk); }).join();
    return juce::ValueTree::readFromData (chunk.getData(), chunk.getSize());
}
