#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

/** Brings changes that other threads make to a widget's own state over to the message thread, neither allocating
    nor waiting, so that the module may drive a widget from its audio thread. (The deferred queue allocates an action
    per call, and even an asynchronous update may allocate when it posts its message.) The other thread writes the
    widget's state (atomics) and marks the hand-over; one process-wide message-thread timer looks at every hand-over
    every 50 ms, the period of the deferred queue, runs the widget's `apply` step and repaints what was asked.

    The widget owns it as a member, built and destroyed on the message thread. `Mark`, `AddRepaint` and
    `RepaintAnyThread` may be called from any thread. */
class MessageThreadHandOver
{
public:
    /** `apply` runs on the message thread at every marked tick, before the pending repaint; it may be empty. It must
        not outlive `widget`, which must not outlive this. */
    MessageThreadHandOver (juce::Component& widget, std::function<void()> apply = {});
    ~MessageThreadHandOver();

    /** Asks for `apply` and the pending repaint at the next tick. Any thread; lock-free. */
    void Mark();

    /** The part of the widget to repaint at the next tick (an empty area: the whole widget), merged with the one
        that waits, and marks. Any thread; the lock is held only to merge two rectangles. */
    void AddRepaint (juce::Rectangle<int> area);

    /** On the message thread repaints the whole widget at once when it shows; elsewhere `AddRepaint ({})`. */
    void RepaintAnyThread();

    /** Runs a marked hand-over now instead of at the next tick. Message thread. */
    void RunIfMarked();

private:
    friend class HandOverTimer;

    /** `apply`, then the pending repaint. Message thread. */
    void Run();

    juce::Component& widget;
    const std::function<void()> apply;
    std::atomic<bool> marked { false };
    juce::SpinLock pendingAreaLock; // guards pendingArea and pendingWhole; held only to merge or take them
    juce::Rectangle<int> pendingArea;
    bool pendingWhole = false;

    JUCE_DECLARE_NON_COPYABLE (MessageThreadHandOver)
};
