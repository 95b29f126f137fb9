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
    if (handler != nullptr)
        handler->release();
    handler = queried;
    if (handler == nullptr)
        stopTimer();
}

void Vst3ValuesChanged::Arm()
{
    if (handler != nullptr && ! isTimerRunning())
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
    if (handler != nullptr && ! restoring())
        handler->restartComponent (Steinberg::Vst::kParamValuesChanged);
}
