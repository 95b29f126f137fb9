/*
 * Checks the drawing rules of a slider bar, a scroll bar and a plain colour block. Bar and thumb
 * geometry is tested through static helpers that need no component. Each widget is then rendered
 * with createComponentSnapshot, which needs no window, and single pixels are compared as exact
 * ARGB values.
 */
#include "midi/ColorComponent.h"
#include "midi/MTKScrollbarLF.h"
#include "midi/YellowSlider.h"

#include <gtest/gtest.h>

TEST (YellowSlider, BarNeverVanishesAndCentredBarGrowsFromTheMiddle)
{
    struct Case
    {
        int width;
        double proportion;
        bool centred;
        int x, barWidth;
    };
    // The well is the width less 2 pixels at each side, so 52 leaves 48 from x 2, with its centre
    // at 26. A plain bar takes proportion * 48. A centred bar runs from the centre to the value:
    // 0.75 gives (0.75 - 0.5) * 48 = 12. Left of the centre the centre pixel counts too, hence 25
    // and not 24 at proportion 0.
    const Case cases[] = {
        { 52, 0.0, false, 2, 1 },   // minimum: one pixel at the left
        { 52, 0.5, false, 2, 24 },
        { 52, 1.0, false, 2, 48 },
        { 52, 0.5, true, 26, 1 },   // bend 0: a line at the centre
        { 52, 0.0, true, 2, 25 },   // bend -1: from the well's left edge to the centre
        { 52, 1.0, true, 26, 24 },
        { 52, 0.75, true, 26, 12 },
        { 4, 0.0, false, 2, 1 },    // no well left, still one pixel
        { 3, 0.5, true, 2, 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.width) + " " + juce::String (c.proportion) + (c.centred ? " centred" : ""));
        const auto bar = YellowSlider::BarFor (c.width, c.proportion, c.centred);
        EXPECT_EQ (bar.getStart(), c.x);
        EXPECT_EQ (bar.getLength(), c.barWidth);
    }
}

TEST (YellowSlider, DrawsWellBarAndOutline)
{
    YellowSlider slider ("bendSlider", true);
    slider.setSliderStyle (juce::Slider::LinearBar);
    slider.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    // Value 0 in this range is proportion 0.5, so the bar is the single column x 26 and both
    // neighbours must still show the black well.
    slider.setRange (-1.0, 1.0);
    slider.setValue (0.0);
    slider.setSize (52, 16);
    const auto image = slider.createComponentSnapshot (slider.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (26, 8).getARGB(), YellowSlider::BAR_COLOUR);
    EXPECT_EQ (image.getPixelAt (25, 8).getARGB(), 0xFF000000u);
    EXPECT_EQ (image.getPixelAt (27, 8).getARGB(), 0xFF000000u);
    EXPECT_EQ (image.getPixelAt (0, 0).getARGB(), YellowSlider::OUTLINE_COLOUR);
    EXPECT_EQ (image.getPixelAt (51, 15).getARGB(), YellowSlider::OUTLINE_COLOUR);

    YellowSlider narrow ("velocitySlider", false);
    narrow.setSliderStyle (juce::Slider::LinearBar);
    narrow.setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    narrow.setSize (4, 16);
    const auto small = narrow.createComponentSnapshot (narrow.getLocalBounds());
    EXPECT_EQ (small.getPixelAt (1, 8).getARGB(), YellowSlider::OUTLINE_COLOUR) << "the outline is drawn";
}

TEST (MTKScrollbarLF, ThumbStaysInsideTheWell)
{
    struct Case
    {
        int barWidth, thumbStart, thumbSize;
        int left, right; // empty when equal
    };
    // The thumb is clipped to run from x 2 to the bar width less 2: 280 + 50 = 330 is cut to 305.
    // A start of 400 lies past the well and a width of 3 leaves no well, so both come out empty.
    const Case cases[] = {
        { 307, 2, 50, 2, 52 },
        { 307, 280, 50, 280, 305 },
        { 307, 400, 10, 0, 0 },
        { 3, 2, 5, 0, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.barWidth) + " " + juce::String (c.thumbStart) + " " + juce::String (c.thumbSize));
        const auto thumb = MTKScrollbarLF::ThumbFor (c.barWidth, c.thumbStart, c.thumbSize);
        if (c.left == c.right)
            EXPECT_TRUE (thumb.isEmpty());
        else
            EXPECT_EQ (thumb, juce::Range<int> (c.left, c.right));
    }

    MTKScrollbarLF look;
    juce::ScrollBar bar (false);
    bar.setLookAndFeel (&look);
    bar.setAutoHide (false);
    bar.setRangeLimits (0.0, 1344.0);
    // 307 of 1344 units are visible, so the thumb covers about 23% of the bar, some 70 pixels: x
    // 10 falls on it and x 250 on the bare well.
    bar.setCurrentRange (0.0, 307.0);
    bar.setBounds (0, 0, 307, 10);
    EXPECT_EQ (look.getScrollbarButtonSize (bar), 2);
    const auto image = bar.createComponentSnapshot (bar.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (0, 5).getARGB(), MTKScrollbarLF::FRAME_COLOUR);
    EXPECT_EQ (image.getPixelAt (10, 5).getARGB(), MTKScrollbarLF::THUMB_COLOUR);
    EXPECT_EQ (image.getPixelAt (250, 5).getARGB(), MTKScrollbarLF::WELL_COLOUR);
    // The bar does not own its look and feel, so the link is dropped while both still exist.
    bar.setLookAndFeel (nullptr);
}

TEST (ColorComponent, FillsWithItsColourAndDrawsAnOptionalOutline)
{
    ColorComponent plain;
    plain.setSize (10, 10);
    plain.SetColor (juce::Colours::red);
    auto image = plain.createComponentSnapshot (plain.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (0, 0).getARGB(), 0xFFFF0000u);
    EXPECT_EQ (image.getPixelAt (5, 5).getARGB(), 0xFFFF0000u);

    plain.SetOutline (true, juce::Colours::blue, 1);
    // A snapshot is a copy of the pixels, so the new outline shows only in a fresh one.
    image = plain.createComponentSnapshot (plain.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (0, 5).getARGB(), 0xFF0000FFu);
    EXPECT_EQ (image.getPixelAt (9, 9).getARGB(), 0xFF0000FFu);
    EXPECT_EQ (image.getPixelAt (1, 1).getARGB(), 0xFFFF0000u) << "one pixel wide";
}
