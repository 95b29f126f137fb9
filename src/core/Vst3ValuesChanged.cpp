#include "core/Vst3ValuesChanged.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <utility>

Vst3ValuesChanged::Vst3ValuesChanged (std::function<bool()> restoringState) : restoring (std::move (restoringState))
{
}

Vst3ValuesChanged::~Vst3ValuesChanged()
{
    stopTimer();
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
    {
        // A call under way on another thread ends first; one on this thread is the caller of this swap.
        std::unique_lock<std::mutex> calls (callLock, std::defer_lock);
        if (callingThread.load() != std::this_thread::get_id())
            calls.lock();
        const std::lock_guard<std::mutex> guard (handlerLock);
        previous = std::exchange (handler, queried);
    }
    if (previous != nullptr)
        previous->release();
    if (queried == nullptr)
        stopTimer();
}

bool Vst3ValuesChanged::HasHandler()
{
    const std::lock_guard<std::mutex> guard (handlerLock);
    return handler != nullptr;
}

void Vst3ValuesChanged::Arm()
{
    if (HasHandler() && ! isTimerRunning())
        startTimer (POLL_MS);
}

void Vst3ValuesChanged::timerCallback()
{
    if (! sentSeen)
    {
        // Waits for the block; the host hands its output changes on before the next look.
        sentSeen = sent.exchange (false, std::memory_order_acquire);
        return;
    }
    sentSeen = false;
    stopTimer();
    if (restoring())
        return;

    const std::lock_guard<std::mutex> calls (callLock);
    Steinberg::Vst::IComponentHandler* current = nullptr;
    {
        const std::lock_guard<std::mutex> guard (handlerLock);
        current = handler;
        // Counted for the call: the host may withdraw it from inside.
        if (current != nullptr)
            current->addRef();
    }
    if (current == nullptr)
        return;
    callingThread.store (std::this_thread::get_id());
    current->restartComponent (Steinberg::Vst::kParamValuesChanged);
    callingThread.store (std::thread::id {});
    current->release();
}
