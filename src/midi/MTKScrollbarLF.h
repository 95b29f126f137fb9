#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The QWERTY panel's scroll bar: a dark well with a purple thumb, always drawn across, with no buttons. Mouse-over
    and pressed states draw the same. Message thread. */
class MTKScrollbarLF : public juce::LookAndFeel_V2
{
public:
    static constexpr juce::uint32 FRAME_COLOUR = 0xFF282828;
    static constexpr juce::uint32 WELL_COLOUR = 0xFF060606;
    static constexpr juce::uint32 THUMB_COLOUR = 0xFF896AA8;
    static constexpr int INSET = 2;
    static constexpr int BUTTON_SIZE = 2;

    MTKScrollbarLF() = default;

    /** The thumb's x range inside a bar `barWidth` wide for the toolkit's thumb start and size; empty when the thumb
        has no room. */
    static juce::Range<int> ThumbFor (int barWidth, int thumbStart, int thumbSize);

    void drawScrollbarButton (juce::Graphics& g, juce::ScrollBar& bar, int width, int height, int buttonDirection,
                              bool isScrollbarVertical, bool isMouseOverButton, bool isButtonDown) override;
    void drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int x, int y, int width, int height,
                        bool isScrollbarVertical, int thumbStartPosition, int thumbSize, bool isMouseOver,
                        bool isMouseDown) override;
    int getScrollbarButtonSize (juce::ScrollBar& bar) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MTKScrollbarLF)
};
