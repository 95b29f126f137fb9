#include "core/Vst3ValuesChanged.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

struct Vst3ValuesChanged::Link
{
    /** Swaps in `newHandler` (counted already) and returns the previous one, for the caller to release once no call
        of another thread can still reach it (`AwaitCallsOfOtherThreads`). Under `lock`. */
    Steinberg::Vst::IComponentHandler* SwapLocked (Steinberg::Vst::IComponentHandler* newHandler)
    {
        return std::exchange (handler, newHandler);
    }

    /** Returns once no call into the host is under way on another thread than this one: inside the call, on its
        thread, at once. Under `lock`, which it lets go while it waits. */
    void AwaitCallsOfOtherThreads (std::unique_lock<std::mutex>& guard)
    {
        const auto self = std::this_thread::get_id();
        callEnded.wait (guard, [&] { return calls == 0 || caller == self; });
    }

    /** Guards every member; never held across a call into the host, not even across a handler's addRef or
        release. */
    std::mutex lock;
    /** Signalled when a call into the host has returned. */
    std::condition_variable callEnded;
    Steinberg::Vst::IComponentHandler* handler = nullptr;
    /** The calls into the host under way, all on `caller`: the message thread, one at a time but for a call the host
        makes us repeat inside its own. */
    int calls = 0;
    std::thread::id caller;
    /** The block went out while no handler was set: the next handler is told. */
    bool owedToNext = false;
    bool stopped = false;
};

Vst3ValuesChanged::Vst3ValuesChanged (std::function<bool()> restoringState)
    : link (std::make_shared<Link>()),
      restoring (std::move (restoringState))
{
}

Vst3ValuesChanged::~Vst3ValuesChanged()
{
    // Stop has run on the message thread already when the instance goes on another one.
    if (juce::MessageManager::existsAndIsCurrentThread())
        Stop();
    else
        SetHandler (nullptr);
}

void Vst3ValuesChanged::SetHandler (Steinberg::FUnknown* newHandler)
{
    Steinberg::Vst::IComponentHandler* queried = nullptr;
    if (newHandler == nullptr
        || newHandler->queryInterface (Steinberg::Vst::IComponentHandler_iid, reinterpret_cast<void**> (&queried))
               != Steinberg::kResultOk)
        queried = nullptr;

    Steinberg::Vst::IComponentHandler* previous = nullptr;
    bool tellNow = false;
    {
        std::unique_lock<std::mutex> guard (link->lock);
        if (link->stopped && queried != nullptr)
            std::swap (queried, previous);
        else
            previous = link->SwapLocked (queried);
        tellNow = queried != nullptr && link->owedToNext;
        // The host may let go of the plug-in as soon as this returns: a call that may still reach the handler it
        // withdrew, or the edit controller it is about to release, ends first.
        link->AwaitCallsOfOtherThreads (guard);
    }
    // A call under way on this thread holds a reference of its own: the handler lives until it ends.
    if (previous != nullptr)
        previous->release();
    // The message thread decides, since it knows whether a restore is under way.
    if (tellNow)
        triggerAsyncUpdate();
}

void Vst3ValuesChanged::Arm (std::uint64_t published)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    awaited = published;
    if (! isTimerRunning())
        startTimer (POLL_MS);
}

void Vst3ValuesChanged::Stop()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    stopTimer();
    Steinberg::Vst::IComponentHandler* previous = nullptr;
    {
        std::unique_lock<std::mutex> guard (link->lock);
        link->stopped = true;
        link->owedToNext = false;
        previous = link->SwapLocked (nullptr);
        // Under the message manager's lock on another thread no call is under way: the message thread makes them.
        link->AwaitCallsOfOtherThreads (guard);
    }
    // After `stopped`: no handler set from here on triggers another.
    cancelPendingUpdate();
    if (previous != nullptr)
        previous->release();
}

void Vst3ValuesChanged::Tell (const std::shared_ptr<Link>& link, bool onlyIfOwed)
{
    // Holds the link for the call: the host may close the plug-in inside it, and the instance goes with it.
    const auto held = link;
    Steinberg::Vst::IComponentHandler* current = nullptr;
    {
        const std::lock_guard<std::mutex> guard (held->lock);
        if (held->stopped)
            return;
        if (held->handler == nullptr)
        {
            held->owedToNext = held->owedToNext || ! onlyIfOwed;
            return;
        }
        if (onlyIfOwed && ! held->owedToNext)
            return;
        held->owedToNext = false;
        current = held->handler;
        ++held->calls;
        held->caller = std::this_thread::get_id();
    }
    // A withdrawal on another thread waits for the call to end before it releases the handler, so the handler lives
    // for the count; one inside the call releases its own reference and leaves this one to the call.
    current->addRef();
    current->restartComponent (Steinberg::Vst::kParamValuesChanged);
    current->release();
    {
        const std::lock_guard<std::mutex> guard (held->lock);
        if (--held->calls == 0)
            held->caller = {};
    }
    held->callEnded.notify_all();
}

void Vst3ValuesChanged::timerCallback()
{
    // Waits for the block that sent every report handed over so far, not an earlier one: reports handed over
    // while the notice waited would otherwise be told before they went out, and the host would read the values
    // from before them. The host hands its output changes on before the next look.
    if (sent.load (std::memory_order_acquire) < awaited)
    {
        sentSeen = false;
        return;
    }
    if (! std::exchange (sentSeen, true))
        return;
    sentSeen = false;
    stopTimer();
    if (restoring())
        return;
    // Nothing of the instance is touched after this: the host may have closed the plug-in inside the call.
    Tell (link, false);
}

void Vst3ValuesChanged::handleAsyncUpdate()
{
    if (restoring())
    {
        // A restore under way tells the host of its own values: a notice owed to the handler set now is dropped.
        const std::lock_guard<std::mutex> guard (link->lock);
        if (link->handler != nullptr)
            link->owedToNext = false;
        return;
    }
    Tell (link, true);
}
