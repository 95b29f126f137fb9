/*
 * Draws the bar as a frame, a well inset by INSET and a thumb that ThumbFor clips to the well's
 * right end.
 */
#include "midi/MTKScrollbarLF.h"

juce::Range<int> MTKScrollbarLF::ThumbFor (int barWidth, int thumbStart, int thumbSize)
{
    const auto innerW = juce::jmax (barWidth - 2 * INSET, 0);
    // With a bar of 100, a thumb at 80 sized 30 gives 80 to 98; one starting at 98 or beyond gives
    // an empty range.
    const auto left = INSET + juce::jmin (thumbStart - INSET, innerW);
    const auto end = juce::jmin (thumbStart + thumbSize, barWidth - INSET);
    return end > left ? juce::Range<int> (left, end) : juce::Range<int>();
}

void MTKScrollbarLF::drawScrollbarButton (juce::Graphics&, juce::ScrollBar&, int, int, int, bool, bool, bool) {}

void MTKScrollbarLF::drawScrollbar (juce::Graphics& g, juce::ScrollBar& bar, int, int, int, int, bool,
                                    int thumbStartPosition, int thumbSize, bool, bool)
{
    // Uses the bar's full size, not the passed track area, so the frame also covers the ends
    // reserved for buttons.
    const auto w = bar.getWidth();
    const auto h = bar.getHeight();
    const auto innerH = juce::jmax (h - 2 * INSET, 0);

    g.setColour (juce::Colour (FRAME_COLOUR));
    g.fillRect (0, 0, w, h);
    g.setColour (juce::Colour (WELL_COLOUR));
    g.fillRect (INSET, INSET, juce::jmax (w - 2 * INSET, 0), innerH);

    const auto thumb = ThumbFor (w, thumbStartPosition, thumbSize);
    if (! thumb.isEmpty())
    {
        g.setColour (juce::Colour (THUMB_COLOUR));
        g.fillRect (thumb.getStart(), INSET, thumb.getLength(), innerH);
    }
}

int MTKScrollbarLF::getScrollbarButtonSize (juce::ScrollBar&)
{
    return BUTTON_SIZE;
}
