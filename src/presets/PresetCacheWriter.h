#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

/** Writes the preset database's collection caches on a thread of its own, "Preset Caches" (Linux does not set a
    thread name over 15 characters: the thread would show under the name of the thread that started it), so no
    saving thread (the message thread above all) waits for the disk. Requests coalesce: a request made while one
    waits is served by that one, and each write reads the database as it is when the write starts, so the files end
    with the newest state. One thread does every write, so two saves never race to the same file.
    `Request` and `Flush` from any thread; the owner deletes the writer before the database it writes, and the
    destructor finishes a requested write first. */
class PresetCacheWriter : private juce::Thread
{
public:
    /** `writeAll` writes every cache; called on the writer's thread only. */
    explicit PresetCacheWriter (std::function<void()> writeAll);
    ~PresetCacheWriter() override;

    /** Asks the writer to end once it has served what was requested; the destructor waits for it. */
    void AskToStop();

    /** Ends the writer for good once it has served what was requested, and returns when its thread has ended; later
        requests are dropped. For the end of the process, when the database is not deleted. */
    void Finish();

    /** Asks for the caches to be written soon. Never waits. */
    void Request();
    /** Waits until every write requested before the call has ended. */
    void Flush();

private:
    void run() override;

    std::function<void()> writeAll;
    juce::CriticalSection startLock;
    juce::WaitableEvent written;
    std::atomic<juce::uint64> requested { 0 };
    std::atomic<juce::uint64> completed { 0 };
    std::atomic<bool> finished { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetCacheWriter)
};
