#pragma once

#include "controls/KXWidgetMixin.h"
#include "gui/MessageThreadHandOver.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/** What the module's plain displays share (meters, LED, digit display, canvas, shapes, line): a widget with its
    component base, the module's mouse notifications, and a hand-over from any thread to the message thread that
    neither allocates nor waits (`MessageThreadHandOver`), so the module may drive a display from its audio thread.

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
    MessageThreadHandOver handOver { *this, [this] { ApplyHandOvers(); } };
    std::atomic<double> postedValue { 0.0 };
    std::atomic<bool> valuePosted { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXDisplayComponent)
};

/** Whether `value` is finite; the displays drop NaN and the infinities that the module may send. */
bool IsFiniteValue (double value);

/** The colour of four module integers (red, green, blue, alpha), each by its low 8 bits. */
juce::Colour ColourFromModule (int red, int green, int blue, int alpha);
