#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

namespace Steinberg
{
class FUnknown;
namespace Vst
{
class IComponentHandler;
}
} // namespace Steinberg

/** Tells a VST3 host that parameter values changed after reports made off the message thread have gone out.
    Such reports reach the host as a block's output parameter changes, which the host hands to the edit controller;
    a host that reads its values from the edit controller only when told (JUCE's hosting, for one) would otherwise
    keep showing the values from before. Told once the block has gone out and the host has had a moment to hand the
    changes on; never while a state is being restored, whose own path tells the host.

    The host sets and withdraws its handler on a thread of its own, which is not always the message thread that
    tells it: the handler is swapped under a lock and called with the calls serialised against the swap, so a
    withdrawn handler is never called once the withdrawal has returned. */
class Vst3ValuesChanged : private juce::Timer
{
public:
    /** `restoring`: true while the instance applies a restored state. Message thread. */
    explicit Vst3ValuesChanged (std::function<bool()> restoring);
    /** Stopped already (`Stop`) when the instance may go on another thread than the message thread. */
    ~Vst3ValuesChanged() override;

    /** The handler the VST3 wrapper hands over, whenever the host sets one, or nullptr when it withdraws it (which
        ends the notice). Any thread; waits for a notice being told on another thread. */
    void SetHandler (Steinberg::FUnknown* handler);

    /** Reports were handed to the audio thread: the host is told after they have gone out. Message thread. */
    void Arm();

    /** Tells nothing more and lets the handler go. Message thread, before the instance goes. */
    void Stop() { SetHandler (nullptr); }

    /** The audio thread sent the reports in its block. Any thread; allocates nothing. */
    void Sent() { sent.store (true, std::memory_order_release); }

    /** How often the notice looks for the block that sent the reports. */
    static constexpr int POLL_MS = 30;

private:
    void timerCallback() override;
    bool HasHandler();

    std::function<bool()> restoring;
    /** Held while the host is told, and by a swap of the handler on another thread: the swap waits for the call. */
    std::mutex callLock;
    /** The thread telling the host right now, so that a swap from inside the call does not wait for itself. */
    std::atomic<std::thread::id> callingThread {};
    /** Guards `handler`, which is held counted. */
    std::mutex handlerLock;
    Steinberg::Vst::IComponentHandler* handler = nullptr;
    std::atomic<bool> sent { false };
    bool sentSeen = false;
};
