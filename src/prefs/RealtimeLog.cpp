/*
 * Implements the queue with one sequence number per slot, which tells whether the slot is free for
 * a given position or holds a finished line. Posting threads compete for a position, fill the slot
 * it maps to and publish it by raising the number. The draining thread takes slots in position
 * order and frees each for the next lap.
 */
#include "prefs/RealtimeLog.h"

#include "core/base/OutsideText.h"
#include "core/base/ThreadRules.h"
#include "prefs/TimeStampLogger.h"

#include <atomic>
#include <cstring>

namespace
{
constexpr int DRAIN_INTERVAL_MS = 100;

/** Set once a line was posted: a drain before that need not read the queue (and touch its first page). */
std::atomic<bool> queueMade { false };

/** Length of `text` cut to at most `limit` bytes without splitting a UTF-8 sequence. */
size_t CutAtCharacterBoundary (const char* text, size_t limit) noexcept
{
    size_t length = 0;
    while (length < limit && text[length] != '\0')
        ++length;

    // The byte tested is the first one left out. With limit 511 and a two-byte character at 510
    // and 511, byte 511 is a continuation byte, so the length drops to 510 and the whole character
    // goes.
    if (length == limit && text[length] != '\0')
        while (length > 0 && (static_cast<unsigned char> (text[length]) & 0xC0) == 0x80)
            --length;

    return length;
}
} // namespace

RealtimeLog::Queue& RealtimeLog::GetQueue() noexcept
{
    // Constant-initialised (its constructor is constexpr): no guard, no constructor run by the first caller.
    static Queue queue;
    queueMade.store (true, std::memory_order_release);
    return queue;
}

bool RealtimeLog::Post (const char* text, Converter converter) noexcept
{
    if (text == nullptr)
        return true;

    auto& queue = GetQueue();
    auto position = queue.enqueuePosition.load (std::memory_order_relaxed);

    for (;;)
    {
        const auto index = position % SLOT_COUNT;
        auto& slot = queue.slots[index];
        const auto sequence = queue.Sequence (index);
        const auto difference = static_cast<std::ptrdiff_t> (sequence) - static_cast<std::ptrdiff_t> (position);

        if (difference == 0)
        {
            // Only the thread that wins this exchange may write the slot. A failed exchange
            // reloads `position`, and the loop tries again.
            if (queue.enqueuePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
            {
                const auto length = CutAtCharacterBoundary (text, SLOT_BYTES - 1);
                std::memcpy (slot.bytes, text, length);
                slot.bytes[length] = '\0';
                slot.converter = converter;
                // Read through the vDSO: no system call.
                slot.postedAtMillis = juce::Time::currentTimeMillis();
                // Must come last: this release store makes the text, converter and time visible to
                // the drain.
                queue.SetSequence (index, position + 1);
                return true;
            }
        }
        else if (difference < 0)
        {
            queue.dropped.fetch_add (1, std::memory_order_relaxed);
            return false;
        }
        else
        {
            // Another thread has already taken this position, so start over from the current one.
            position = queue.enqueuePosition.load (std::memory_order_relaxed);
        }
    }
}

void RealtimeLog::Write (const char* text, Converter converter)
{
    if (text == nullptr)
        return;

    if (ThreadRules::IsMessageThread())
        juce::Logger::writeToLog (converter != nullptr ? converter (text) : OutsideText::FromUtf8 (text, "a log line"));
    else
        Post (text, converter);
}

int RealtimeLog::Drain()
{
    if (! queueMade.load (std::memory_order_acquire))
        return 0;
    auto& queue = GetQueue();
    int written = 0;

    for (;;)
    {
        const auto index = queue.dequeuePosition % SLOT_COUNT;
        auto& slot = queue.slots[index];
        // Stops at the first unpublished slot even if later ones are ready, which keeps the lines
        // in order.
        if (queue.Sequence (index) != queue.dequeuePosition + 1)
            break;

        const auto line = slot.converter != nullptr ? slot.converter (slot.bytes)
                                                    : OutsideText::FromUtf8 (slot.bytes, sizeof (slot.bytes),
                                                                             "a log line");
        const auto postedAt = slot.postedAtMillis;
        // From here a posting thread may overwrite the slot, so text and time were copied out
        // first.
        queue.SetSequence (index, queue.dequeuePosition + SLOT_COUNT);
        ++queue.dequeuePosition;

        // The line carries the time it was logged, not the time it is written out.
        if (auto* logger = dynamic_cast<TimeStampLogger*> (juce::Logger::getCurrentLogger()))
            logger->LogMessageAt (postedAt, line);
        else
            juce::Logger::writeToLog (line);
        ++written;
    }

    // Reading and resetting in one step keeps a drop counted meanwhile for the next report.
    if (const auto dropped = queue.dropped.exchange (0, std::memory_order_relaxed); dropped > 0)
        juce::Logger::writeToLog ("Log: " + juce::String (dropped) + " lines from real-time threads were dropped.");

    return written;
}

juce::uint32 RealtimeLog::GetDroppedCount() noexcept
{
    // The flag is tested first because `GetQueue` itself sets it.
    return queueMade.load (std::memory_order_acquire) ? GetQueue().dropped.load (std::memory_order_relaxed) : 0;
}

//==============================================================================
RealtimeLogDrain::RealtimeLogDrain()
{
    startTimer (DRAIN_INTERVAL_MS);
}

RealtimeLogDrain::~RealtimeLogDrain()
{
    stopTimer();
    RealtimeLog::Drain();
}

void RealtimeLogDrain::timerCallback()
{
    RealtimeLog::Drain();
}
