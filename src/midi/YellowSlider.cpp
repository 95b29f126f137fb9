/*
 * Draws the slider as a flat bar: paint turns the value into a proportion of the range, and BarFor
 * turns that into pixels.
 */
#include "midi/YellowSlider.h"

YellowSlider::YellowSlider (const juce::String& name, bool centredBar)
    : juce::Slider (name), centred (centredBar)
{
}

juce::Range<int> YellowSlider::BarFor (int width, double proportion, bool centredBar)
{
    const auto innerW = juce::jmax (width - 2 * INSET, 0);

    if (! centredBar)
    {
        // A width of 104 leaves 100 inside, so proportion 0.5 gives a bar at x = 2, 50 wide.
        auto barW = juce::jmin (innerW, (int) (innerW * proportion));
        if (barW == 0)
            barW = 1;
        return juce::Range<int>::withStartAndLength (INSET, barW);
    }

    const auto centre = innerW / 2 + INSET;
    if (proportion >= 0.5)
    {
        auto barW = (int) ((proportion - 0.5) * innerW);
        if (barW == 0)
            barW = 1;
        return juce::Range<int>::withStartAndLength (centre, barW);
    }
    const auto d = (int) ((0.5 - proportion) * innerW);
    // The extra pixel keeps the centre itself covered: at width 104 the centre is 52, and
    // proportion 0.25 gives d = 25, so pixels 27 to 52.
    return juce::Range<int>::withStartAndLength (centre - d, d + 1);
}

void YellowSlider::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto h = getHeight();
    const auto innerH = juce::jmax (h - 2 * INSET, 0);

    g.setColour (juce::Colours::black);
    g.fillRect (INSET, INSET, juce::jmax (w - 2 * INSET, 0), innerH);

    const auto span = getMaximum() - getMinimum();
    // A range without extent counts as proportion 0, which avoids a division by zero.
    const auto proportion = span > 0.0 ? (getValue() - getMinimum()) / span : 0.0;
    const auto bar = BarFor (w, proportion, centred);
    g.setColour (juce::Colour (BAR_COLOUR));
    g.fillRect (bar.getStart(), INSET, bar.getLength(), innerH);

    g.setColour (juce::Colour (OUTLINE_COLOUR));
    g.drawRect (0, 0, w, h, INSET);
}
