#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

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
    tells it, and may serve the notice by waiting for that thread of its own: no lock is held across the call. The
    call holds a counted reference to the handler, as JUCE's wrapper calls its own, so a withdrawal returns at once
    and the handler lives until the call under way ends; no call begins with a handler once its withdrawal has
    returned. A notice owed while the host has no handler (it swaps one for another through none) is told to the
    next handler it sets. The timer is the message thread's alone. */
class Vst3ValuesChanged : private juce::Timer, private juce::AsyncUpdater
{
public:
    /** `restoring`: true while the instance applies a restored state. Message thread. */
    explicit Vst3ValuesChanged (std::function<bool()> restoring);
    /** Stopped already (`Stop`) when the instance may go on another thread than the message thread. */
    ~Vst3ValuesChanged() override;

    /** The handler the VST3 wrapper hands over, whenever the host sets one, or nullptr when it withdraws it. Any
        thread; returns at once, also while the host is being told on another thread. */
    void SetHandler (Steinberg::FUnknown* handler);

    /** Reports were handed to the audio thread, numbered up to `published`: the host is told once a block has sent
        them all. Message thread. */
    void Arm (std::uint64_t published);

    /** Tells nothing more and lets the handler go; a handler set later is not kept. Message thread, before the
        instance goes. */
    void Stop();

    /** The audio thread sent the reports numbered up to `published` in its block. Any thread; allocates nothing. */
    void Sent (std::uint64_t published) { sent.store (published, std::memory_order_release); }

    /** How often the notice looks for the block that sent the reports. */
    static constexpr int POLL_MS = 30;

private:
    void timerCallback() override;
    /** A handler was set while a notice was owed to the next one. Message thread. */
    void handleAsyncUpdate() override;

    /** The handler, counted for the caller (who releases it), or null; null too when `onlyIfOwed` and no notice is
        owed to the next handler. With none, and `oweToNext`, the notice is owed to the next handler. Message
        thread. */
    Steinberg::Vst::IComponentHandler* TakeHandler (bool oweToNext, bool onlyIfOwed);
    /** Swaps in `newHandler` (counted already) and returns the previous one for the caller to release, or null when
        the message thread is counting it right now and releases it instead. Under `handlerLock`. */
    Steinberg::Vst::IComponentHandler* SwapLocked (Steinberg::Vst::IComponentHandler* newHandler);
    /** Tells `current`, taken counted, and lets it go. Message thread; touches no member, since the host may
        let the instance go from inside the call. */
    static void Tell (Steinberg::Vst::IComponentHandler* current);

    std::function<bool()> restoring;
    /** Guards the members below it but `sent` and `sentSeen`; never held across a call into the host, not even
        across a handler's addRef or release. */
    std::mutex handlerLock;
    Steinberg::Vst::IComponentHandler* handler = nullptr;
    /** The handler the message thread is counting for a call, outside the lock. */
    Steinberg::Vst::IComponentHandler* taking = nullptr;
    /** Releases of `taking` owed by swaps made while it was being counted, left to the message thread. */
    int takingReleases = 0;
    /** The block went out while no handler was set: the next handler is told. */
    bool owedToNext = false;
    bool stopped = false;
    /** The number of the reports the last block sent, and of those the notice waits for (message thread only). */
    std::atomic<std::uint64_t> sent { 0 };
    std::uint64_t awaited = 0;
    /** The block with the awaited reports was seen at the last look. Message thread only. */
    bool sentSeen = false;
};
