#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>

/** Hand-over of usage-log lines from threads that must not block or do file I/O (the audio thread, module calls
    made from it). `Post` copies the bytes into a fixed slot of a bounded lock-free queue; `Drain`, run on the
    message thread by `RealtimeLogDrain`, turns them into text and writes them to the current logger in the order
    they were posted, each stamped with the time at which it was posted. When the queue is full a line is dropped and counted; the next drain reports the count. */
class RealtimeLog
{
public:
    /** Turns a slot's bytes into text when the line is drained. */
    using Converter = juce::String (*) (const char* bytes);

    static constexpr size_t SLOT_BYTES = 512;
    static constexpr size_t SLOT_COUNT = 256;

    /** Queues `text` (cut to SLOT_BYTES - 1 bytes, at a UTF-8 character boundary). No allocation, no lock, no
        system call: safe on the audio thread and from several threads at once. A null converter reads the bytes
        as UTF-8. False when the line was dropped because the queue is full. */
    static bool Post (const char* text, Converter converter = nullptr) noexcept;

    /** On the message thread writes the line at once; on any other thread posts it (which may be the audio
        thread, so it must not touch the file there). */
    static void Write (const char* text, Converter converter = nullptr);

    /** Writes every queued line to `juce::Logger`, then one line with the number of lines dropped since the last
        drain, if any. One thread at a time (the message thread). Returns the number of lines written. */
    static int Drain();

    /** Lines dropped and not yet reported. */
    static juce::uint32 GetDroppedCount() noexcept;

private:
    struct Slot
    {
        /** The slot's sequence number less the slot's index (see `Queue::Sequence`). */
        std::atomic<size_t> sequence { 0 };
        Converter converter = nullptr;
        juce::int64 postedAtMillis = 0;
        char bytes[SLOT_BYTES] {};
    };

    /** All zero when made, so a static queue is made at load time without touching its pages: a slot's page is
        first touched by the line that first uses the slot, not all 130 kB at once by the first line (which may come
        from the audio thread). */
    struct Queue
    {
        /** A slot's sequence number: the position of the line it takes next, or that position + 1 once the line is
            in. Slot `index` starts at `index`, stored less it, so that its stored value starts at 0. */
        size_t Sequence (size_t index) const noexcept
        {
            return slots[index].sequence.load (std::memory_order_acquire) + index;
        }
        void SetSequence (size_t index, size_t sequence) noexcept
        {
            slots[index].sequence.store (sequence - index, std::memory_order_release);
        }

        std::array<Slot, SLOT_COUNT> slots;
        std::atomic<size_t> enqueuePosition { 0 };
        size_t dequeuePosition = 0;
        std::atomic<juce::uint32> dropped { 0 };
    };

    static Queue& GetQueue() noexcept;
};

/** Drains `RealtimeLog` on the message thread every 100 ms, and once more when it goes. */
class RealtimeLogDrain : private juce::Timer
{
public:
    RealtimeLogDrain();
    ~RealtimeLogDrain() override;

private:
    void timerCallback() override;

    JUCE_DECLARE_NON_COPYABLE (RealtimeLogDrain)
};
