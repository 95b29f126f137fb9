#pragma once

#include "controls/KXWidgetMixin.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class KXCore;

/** A flat scroll bar look: a rounded thumb that brightens a fifth of the way to white under the mouse, on a flat
    background. The module sets both colours and the corner size. */
class KXScrollbarLookAndFeel : public juce::LookAndFeel_V4
{
public:
    static constexpr juce::uint32 DEFAULT_THUMB_COLOUR = 0xFF7A7A7A;
    static constexpr juce::uint32 DEFAULT_BACKGROUND_COLOUR = 0xFF141414;
    static constexpr int MINIMUM_THUMB_SIZE = 8;

    KXScrollbarLookAndFeel();

    /** The thumb colour while the mouse is over the bar. */
    static juce::Colour HoverColour (juce::Colour thumb);

    void drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height, bool vertical,
                        int thumbStart, int thumbSize, bool mouseOver, bool mouseDown) override;
    int getMinimumScrollbarThumbSize (juce::ScrollBar&) override { return MINIMUM_THUMB_SIZE; }

    float thumbCornerSize = 4.0f;
};

/** A plain scroll bar for lists and views that the module draws itself. Every user movement is reported to the
    record as event 18 with the new start position; movements the module makes are not. It has no value: no preset,
    undo, automation or MIDI learn. Message thread. */
class KXScrollbar : public KXWidgetMixin<juce::ScrollBar>,
                    private juce::ScrollBar::Listener
{
public:
    static constexpr int EVENT_MOVED = 18;

    KXScrollbar (KXCore* core, bool vertical);
    ~KXScrollbar() override;

    void SetRange (int minimum, int maximum);
    void SetThumbSize (int size);
    void ScrollTo (int position);
    void SetThumbColour (juce::Colour colour);
    void SetBackgroundColour (juce::Colour colour);
    void SetThumbCornerSize (double size);

    KXScrollbarLookAndFeel& GetScrollbarLookAndFeel() { return *scrollbarLookAndFeel; }

    //==============================================================================
    void OnLoadSkin (SkinObj&) override {}
    juce::String WantsSkinType() override { return "scrollbar"; }
    bool NeedsMouseEvents() override { return true; }

    //==============================================================================
    juce::LookAndFeel* previousLookAndFeel = nullptr;

private:
    void scrollBarMoved (juce::ScrollBar* bar, double newRangeStart) override;

    std::unique_ptr<KXScrollbarLookAndFeel> scrollbarLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXScrollbar)
};
