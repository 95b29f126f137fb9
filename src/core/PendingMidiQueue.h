#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

/** MIDI of the QWERTY keyboard panel on its way to the audio thread: a bounded single-consumer queue. Producers
    (the message thread) serialise among themselves with a spin lock the audio thread never takes; the audio thread
    only drains. Messages longer than an entry (system exclusive) are not carried. */
class PendingMidiQueue
{
public:
    static constexpr int CAPACITY = 1024;
    static constexpr int MAX_MESSAGE_BYTES = 16;

    /** Queues the message's bytes; false when it is too long or the queue is full. */
    bool Push (const juce::uint8* bytes, int numBytes) noexcept;

    /** Appends every queued message to `destination` at `samplePosition` and empties the queue. Audio thread. */
    void DrainInto (juce::MidiBuffer& destination, int samplePosition) noexcept;

    bool IsEmpty() const noexcept { return fifo.getNumReady() == 0; }

private:
    struct Entry
    {
        juce::uint8 bytes[MAX_MESSAGE_BYTES];
        int size;
    };

    juce::AbstractFifo fifo { CAPACITY };
    std::array<Entry, CAPACITY> entries {};
    juce::SpinLock producerLock;
};
