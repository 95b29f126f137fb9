#pragma once

#include "controls/KXWidgetMixin.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/** What the module's plain displays share (meters, LED, digit display, canvas, shapes, line): a widget with its
    component base, the module's mouse notifications, and a hand-over from any thread to the message thread that
    neither allocates nor waits, so the module may drive a display from its audio thread. (The deferred queue
    allocates an action per call, and even an asynchronous update may allocate when it posts its message.) A change
    made elsewhere sets flags; one process-wide message-thread timer looks at every display's flag every 50 ms, the
    period of the deferred queue, and hands the display its changes.

    Message thread, except `thread_safe_repaint`, `PostValue` and `MarkHandOver`, which any thread may call. */
class KXDisplayComponent : public KXWidgetMixin<juce::Component>
{
public:
    explicit KXDisplayComponent (KXCore* core);
    ~KXDisplayComponent() override;

    //==============================================================================
    /** On the message thread (not forced) repaints the part of `area` inside the widget at once. Elsewhere the area
        joins the pending area, which the next hand-over repaints: no allocation, and the lock is held only to merge
        two rectangles. Forced on the message thread, the deferred queue repaints it, as for every component. */
    void thread_safe_repaint (juce::Rectangle<int> area, bool forceDeferred) override;

protected:
    /** Hands a value to the message thread without allocating: the latest one waits, older ones are dropped. Any
        thread. The caller polls it with a timer of its own, or calls `MarkHandOver`. */
    void PostValue (double value);

    /** The value posted last, once; false when none waits. Message thread. */
    bool TakePostedValue (double& value);

    /** Asks for `ApplyHandOvers` and the pending repaint at the next tick of the hand-over timer. Any thread. */
    void MarkHandOver();

    /** Runs at a hand-over, before the pending repaint, for the subclasses' own hand-overs. Message thread. */
    virtual void ApplyHandOvers() {}

    /** Repaints the whole widget on the message thread when it shows; elsewhere as `thread_safe_repaint`. */
    void RepaintAnyThread();

private:
    friend class DisplayHandOverTimer;

    /** Applies a marked hand-over: `ApplyHandOvers`, then the pending repaint. Message thread. */
    void RunHandOver();

    std::atomic<bool> handOverMarked { false };
    juce::SpinLock pendingAreaLock; // guards pendingArea and pendingWhole; held only to merge or take them
    juce::Rectangle<int> pendingArea;
    bool pendingWhole = false;

    std::atomic<double> postedValue { 0.0 };
    std::atomic<bool> valuePosted { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXDisplayComponent)
};

/** Whether `value` is finite; the displays drop NaN and the infinities that the module may send. */
bool IsFiniteValue (double value);

/** The colour of four module integers (red, green, blue, alpha), each by its low 8 bits. */
juce::Colour ColourFromModule (int red, int green, int blue, int alpha);
