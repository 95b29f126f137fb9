#include "core/base/ThreadRules.h"

#include <juce_events/juce_events.h>

#include <atomic>

namespace juce
{
/** The message thread's id, readable on any thread while a plug-in wrapper moves the message thread; defined by the
    patched events module (tools/juce-patches/message-thread-id-atomic.patch). */
Thread::ThreadID getMessageThreadIdOfAnyThread() noexcept;
} // namespace juce

namespace
{
thread_local int audioBlockDepth = 0;

// Plain counters: they are only ever added to, and read by tests.
std::atomic<long> breachesInAudioBlock { 0 };
std::atomic<long> breachesOffMessageThread { 0 };
std::atomic<const char*> latestBreach { nullptr };

void Breach (std::atomic<long>& counter, const char* where) noexcept
{
    counter.fetch_add (1, std::memory_order_relaxed);
    latestBreach.store (where, std::memory_order_relaxed);
}

bool MayTouchComponents() noexcept
{
    // Without a message manager no component can show; tests and tools that make none are not held to it.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager == nullptr || messageManager->currentThreadHasLockedMessageManager();
}
} // namespace

namespace ThreadRules
{
ScopedAudioBlock::ScopedAudioBlock() noexcept { ++audioBlockDepth; }
ScopedAudioBlock::~ScopedAudioBlock() noexcept { --audioBlockDepth; }

bool IsRunningAudioBlock() noexcept { return audioBlockDepth > 0; }

bool IsMessageThread() noexcept
{
    // The VST3 wrapper moves the message thread to the host's as an editor attaches, while other threads ask: the
    // id is read from its atomic copy, not from the message manager's field that the move writes.
    auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
    return messageManager != nullptr && juce::getMessageThreadIdOfAnyThread() == juce::Thread::getCurrentThreadId();
}

void CheckComponentAccess (const char* where) noexcept
{
    if (audioBlockDepth > 0)
    {
        // The audio block touched a component: it must post the change (value model, deferred queue) instead.
        Breach (breachesInAudioBlock, where);
        jassertfalse;
    }
    else if (! MayTouchComponents())
    {
        // A component was touched off the message thread: hand the work to the message thread instead.
        Breach (breachesOffMessageThread, where);
        jassertfalse;
    }
}

void CheckOutsideAudioBlock (const char* where) noexcept
{
    if (audioBlockDepth > 0)
    {
        // A message-thread path was taken inside the audio block (a host rendering on its message thread).
        Breach (breachesInAudioBlock, where);
        jassertfalse;
    }
}

Breaches CountBreaches() noexcept
{
    Breaches counts;
    counts.inAudioBlock = breachesInAudioBlock.load (std::memory_order_relaxed);
    counts.offMessageThread = breachesOffMessageThread.load (std::memory_order_relaxed);
    return counts;
}

const char* LatestBreach() noexcept { return latestBreach.load (std::memory_order_relaxed); }
} // namespace ThreadRules
