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

    The message thread decides when; the host is told on a thread of the plug-in's own that nothing of the instance
    waits for. A host may serve the notice by waiting for a thread of its own, and that thread may close the
    plug-in whole meanwhile: the release takes JUCE's message manager lock and stops JUCE's message thread, so a
    notice told on the message thread would hold the host's thread for as long as the host waits (for ever when it
    waits without a time-out), and one told there while the host closed the plug-in inside the notice would leave
    JUCE's message thread joining itself.

    The host sets and withdraws its handler on a thread of its own: no lock is held across the call. The call holds
    a counted reference to the handler, as JUCE's wrapper calls its own, so a withdrawal returns at once and the
    handler lives until the call under way ends; no call begins with a handler once its withdrawal has returned. A
    notice owed while the host has no handler (it swaps one for another through none) is told to the next handler
    it sets. The timer is the message thread's alone. */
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

    /** Tells nothing more and lets the handler go; a handler set later is not kept. Returns at once, also while the
        host is being told on the notice's own thread. Message thread, before the instance goes. */
    void Stop();

    /** The audio thread sent the reports numbered up to `published` in its block. Any thread; allocates nothing. */
    void Sent (std::uint64_t published) { sent.store (published, std::memory_order_release); }

    /** How often the notice looks for the block that sent the reports. */
    static constexpr int POLL_MS = 30;

private:
    void timerCallback() override;
    /** A handler was set while a notice was owed to the next one. Message thread. */
    void handleAsyncUpdate() override;

    /** The handler and the notices asked for, shared with the thread that tells the host, which may still be telling
        when the instance has gone. */
    struct Link;
    std::shared_ptr<Link> link;

    std::function<bool()> restoring;
    /** The number of the reports the last block sent, and of those the notice waits for (message thread only). */
    std::atomic<std::uint64_t> sent { 0 };
    std::uint64_t awaited = 0;
    /** The block with the awaited reports was seen at the last look. Message thread only. */
    bool sentSeen = false;
};
