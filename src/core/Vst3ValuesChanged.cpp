#include "core/Vst3ValuesChanged.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <utility>

Vst3ValuesChanged::Vst3ValuesChanged (std::function<bool()> restoringState) : restoring (std::move (restoringState))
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
        const std::lock_guard<std::mutex> guard (handlerLock);
        if (stopped && queried != nullptr)
            std::swap (queried, previous);
        else
            previous = SwapLocked (queried);
        tellNow = queried != nullptr && owedToNext;
    }
    // A call under way holds a reference of its own: the handler lives until it ends.
    if (previous != nullptr)
        previous->release();
    // Told from the message thread, which owns the timer and tells every notice.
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
        const std::lock_guard<std::mutex> guard (handlerLock);
        stopped = true;
        owedToNext = false;
        previous = SwapLocked (nullptr);
    }
    // After `stopped`: no handler set from here on triggers another.
    cancelPendingUpdate();
    if (previous != nullptr)
        previous->release();
}

Steinberg::Vst::IComponentHandler* Vst3ValuesChanged::SwapLocked (Steinberg::Vst::IComponentHandler* newHandler)
{
    auto* previous = std::exchange (handler, newHandler);
    if (previous != nullptr && previous == taking)
    {
        ++takingReleases;
        return nullptr;
    }
    return previous;
}

Steinberg::Vst::IComponentHandler* Vst3ValuesChanged::TakeHandler (bool oweToNext, bool onlyIfOwed)
{
    for (;;)
    {
        Steinberg::Vst::IComponentHandler* current = nullptr;
        {
            const std::lock_guard<std::mutex> guard (handlerLock);
            if (onlyIfOwed && ! owedToNext)
                return nullptr;
            if (handler == nullptr)
            {
                owedToNext = owedToNext || (oweToNext && ! stopped);
                return nullptr;
            }
            current = taking = handler;
        }
        // Counted for the call, outside the lock: the host may withdraw it meanwhile, from inside the call or on
        // another thread, and a withdrawal before the count leaves its release to this thread.
        current->addRef();
        int releases = 0;
        bool stillSet = false;
        {
            const std::lock_guard<std::mutex> guard (handlerLock);
            taking = nullptr;
            releases = std::exchange (takingReleases, 0);
            stillSet = handler == current;
            if (stillSet)
                owedToNext = false;
        }
        for (; releases > 0; --releases)
            current->release();
        if (stillSet)
            return current;
        // Withdrawn while it was counted: not called; the handler set since, if any, is.
        current->release();
    }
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
    Tell (TakeHandler (true, false));
}

void Vst3ValuesChanged::handleAsyncUpdate()
{
    auto* current = TakeHandler (false, true);
    // A restore under way tells the host of its own values.
    if (current != nullptr && restoring())
    {
        current->release();
        return;
    }
    Tell (current);
}

void Vst3ValuesChanged::Tell (Steinberg::Vst::IComponentHandler* current)
{
    if (current == nullptr)
        return;
    current->restartComponent (Steinberg::Vst::kParamValuesChanged);
    current->release();
}
