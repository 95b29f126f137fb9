#include "prefs/RealtimeLog.h"

#include "core/base/OutsideText.h"
#include "prefs/TimeStampLogger.h"

#include <atomic>
#include <cstring>

namespace
{
constexpr int DRAIN_INTERVAL_MS = 100;

/** Set once the queue exists: a drain before any line was posted need not make it (its slots are 130 kB whose pages
    the making touches, a cost the first drain paid at an instance's teardown). */
std::atomic<bool> queueMade { false };

/** Length of `text` cut to at most `limit` bytes without splitting a UTF-8 sequence. */
size_t CutAtCharacterBoundary (const char* text, size_t limit) noexcept
{
    size_t length = 0;
    while (length < limit && text[length] != '\0')
        ++length;

    if (length == limit && text[length] != '\0')
        while (length > 0 && (static_cast<unsigned char> (text[length]) & 0xC0) == 0x80)
            --length;

    return length;
}
} // namespace

RealtimeLog::Queue::Queue() noexcept
{
    for (size_t i = 0; i < SLOT_COUNT; ++i)
        slots[i].sequence.store (i, std::memory_order_relaxed);
}

RealtimeLog::Queue& RealtimeLog::GetQueue() noexcept
{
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
        auto& slot = queue.slots[position % SLOT_COUNT];
        const auto sequence = slot.sequence.load (std::memory_order_acquire);
        const auto difference = static_cast<std::ptrdiff_t> (sequence) - static_cast<std::ptrdiff_t> (position);

        if (difference == 0)
        {
            if (queue.enqueuePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
            {
                const auto length = CutAtCharacterBoundary (text, SLOT_BYTES - 1);
                std::memcpy (slot.bytes, text, length);
                slot.bytes[length] = '\0';
                slot.converter = converter;
                // Read through the vDSO: no system call.
                slot.postedAtMillis = juce::Time::currentTimeMillis();
                slot.sequence.store (position + 1, std::memory_order_release);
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
            position = queue.enqueuePosition.load (std::memory_order_relaxed);
        }
    }
}

void RealtimeLog::Write (const char* text, Converter converter)
{
    if (text == nullptr)
        return;

    if (juce::MessageManager::existsAndIsCurrentThread())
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
        auto& slot = queue.slots[queue.dequeuePosition % SLOT_COUNT];
        if (slot.sequence.load (std::memory_order_acquire) != queue.dequeuePosition + 1)
            break;

        const auto line = slot.converter != nullptr ? slot.converter (slot.bytes)
                                                    : OutsideText::FromUtf8 (slot.bytes, sizeof (slot.bytes),
                                                                             "a log line");
        const auto postedAt = slot.postedAtMillis;
        slot.sequence.store (queue.dequeuePosition + SLOT_COUNT, std::memory_order_release);
        ++queue.dequeuePosition;

        // The line carries the time it was logged, not the time it is written out.
        if (auto* logger = dynamic_cast<TimeStampLogger*> (juce::Logger::getCurrentLogger()))
            logger->LogMessageAt (postedAt, line);
        else
            juce::Logger::writeToLog (line);
        ++written;
    }

    if (const auto dropped = queue.dropped.exchange (0, std::memory_order_relaxed); dropped > 0)
        juce::Logger::writeToLog ("Log: " + juce::String (dropped) + " lines from real-time threads were dropped.");

    return written;
}

juce::uint32 RealtimeLog::GetDroppedCount() noexcept
{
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
