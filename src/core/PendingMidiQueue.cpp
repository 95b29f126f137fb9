/*
 * Copies short messages into ring slots and drains them in push order.
 */
#include "core/PendingMidiQueue.h"

#include <cstring>

bool PendingMidiQueue::Push (const juce::uint8* bytes, int numBytes) noexcept
{
    if (bytes == nullptr || numBytes <= 0 || numBytes > MAX_MESSAGE_BYTES)
        return false;

    // Declared before the write scope, so the entry is published before the lock opens.
    const juce::SpinLock::ScopedLockType sl (producerLock);
    const auto scope = fifo.write (1);
    // One slot stays free, so 1023 waiting messages already fill the queue.
    if (scope.blockSize1 + scope.blockSize2 != 1)
        return false;

    auto& entry = entries[(size_t) (scope.blockSize1 == 1 ? scope.startIndex1 : scope.startIndex2)];
    std::memcpy (entry.bytes, bytes, (size_t) numBytes);
    entry.size = numBytes;
    return true;
}

void PendingMidiQueue::DrainInto (juce::MidiBuffer& destination, int samplePosition) noexcept
{
    // The slots are freed as this scope ends, after the copying.
    const auto scope = fifo.read (fifo.getNumReady());
    scope.forEach ([&] (int index) {
        const auto& entry = entries[(size_t) index];
        destination.addEvent (entry.bytes, entry.size, samplePosition);
    });
}
