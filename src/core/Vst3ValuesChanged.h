#pragma once

#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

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

    The host is told on the message thread, as the format asks of every call to its component handler: JUCE's
    message thread, which is the host's own UI thread wherever the host gave the plug-in its run loop. No lock is
    held across the call, and the call holds a counted reference to the handler, as JUCE's wrapper calls its own.

    The host sets and withdraws its handler on a thread of its own. A withdrawal (also the edit controller's
    terminate or release, and the instance's end) made on another thread while the host is being told returns only
    once that call has returned, so nothing of ours reaches a host object after the host let go of the plug-in, in
    whatever order it tears down; one made inside the call, on its thread, returns at once. No call begins with a
    handler once its withdrawal has returned. A notice owed while the host has no handler (it swaps one for another
    through none) is told to the next handler it sets. The timer is the message thread's alone. */
class Vst3ValuesChanged : private juce::Timer, private juce::AsyncUpdater
{
public:
    /** `restoring`: true while the instance applies a restored state. Message thread. */
    explicit Vst3ValuesChanged (std::function<bool()> restoring);
    /** Stopped already (`Stop`) when the instance may go on another thread than the message thread. */
    ~Vst3ValuesChanged() override;

    /** The handler the VST3 wrapper hands over, whenever the host sets one, or nullptr when it withdraws it. Any
        thread; while the host is being told on another thread, returns once that call has returned. */
    void SetHandler (Steinberg::FUnknown* handler);

    /** Reports were handed to the audio thread, numbered up to `published`: the host is told once a block has sent
        them all. Message thread. */
    void Arm (std::uint64_t published);

    /** Tells nothing more and lets the handler go; a handler set later is not kept. Returns once a call into the
        host under way on another thread has returned; at once inside the call. Message thread, or under the message
        manager's lock, before the instance goes. */
    void Stop();

    /** The audio thread sent the reports numbered up to `published` in its block. Any thread; allocates nothing. */
    void Sent (std::uint64_t published) { sent.store (published, std::memory_order_release); }

    /** How often the notice looks for the block that sent the reports. */
    static constexpr int POLL_MS = 30;

private:
    void timerCallback() override;
    /** A handler was set while a notice was owed to the next one. Message thread. */
    void handleAsyncUpdate() override;

    /** The handler and the call under way, shared with that call, which may still be running when the instance has
        gone (the host may close the plug-in inside it). */
    struct Link;
    std::shared_ptr<Link> link;

    /** Tells the handler set now; with `onlyIfOwed`, only a notice owed to it. Message thread. */
    static void Tell (const std::shared_ptr<Link>& link, bool onlyIfOwed);

    std::function<bool()> restoring;
    /** The number of the reports the last block sent, and of those the notice waits for (message thread only). */
    std::atomic<std::uint64_t> sent { 0 };
    std::uint64_t awaited = 0;
    /** The block with the awaited reports was seen at the last look. Message thread only. */
    bool sentSeen = false;
};
