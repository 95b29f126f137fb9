#pragma once

#include "displays/KXDisplayComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/** A surface whose pixels the module draws itself. Whenever it paints it asks the module record for pixels
    covering the canvas from its origin to the far corner of the area being painted (record position 53) and draws
    them unchanged, straight from the module's memory. In high density the canvas's own coordinates have twice the
    screen resolution and it is shown at half scale. Every mouse event but entering and the wheel is reported.

    Message thread, except `thread_safe_repaint` (the invalidate operations) and `SetHighDensity`, which any thread
    may call. */
class KXCanvas : public KXDisplayComponent
{
public:
    /** Sizes are limited to, and pixels the module lends refused beyond, this many in either direction. */
    static constexpr int MAX_IMAGE_SIZE = 16384;

    KXCanvas (KXCore* core, int width, int height);
    ~KXCanvas() override;

    //==============================================================================
    /** Switches high density (scale 0.5) on or off; the bounds stay until the next `SetSize`. Any thread: the
        transform follows on the message thread. */
    void SetHighDensity (bool shouldBeHighDensity);
    bool IsHighDensity() const { return highDensity.load(); }

    /** Shows width x height pixels on screen in both modes: in high density the bounds take twice the size. */
    void SetSize (int width, int height) override;

    /** Shows the canvas at (x, y) in its parent in both modes; deferred off the message thread. */
    void SetPosition (int x, int y) override;

    void Destroy() override;

    void paint (juce::Graphics& g) override;
    void mouseEnter (const juce::MouseEvent&) override {}
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}

protected:
    /** Takes the transform of a density switched on another thread. Message thread. */
    void ApplyHandOvers() override;

private:
    std::atomic<bool> highDensity { false };
    std::atomic<bool> transformPending { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXCanvas)
};
