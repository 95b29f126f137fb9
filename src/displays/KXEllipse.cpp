/*
 * Paints the fill first and the border over it, skipping either when it is fully transparent.
 */
#include "displays/KXEllipse.h"

KXEllipse::KXEllipse (KXCore* c)
    : KXShape (c, juce::Colour (DEFAULT_FILL), juce::Colour (DEFAULT_BORDER))
{
}

KXEllipse::~KXEllipse() = default;

void KXEllipse::paint (juce::Graphics& g)
{
    const auto fill = GetBackgroundColor();
    const auto border = GetBorderColor();
    const auto size = (float) GetBorderSize();
    const auto width = (float) getWidth(), height = (float) getHeight();

    if (fill.getAlpha() != 0)
    {
        g.setColour (fill);
        g.fillEllipse (0.0f, 0.0f, width, height);
    }

    if (border.getAlpha() != 0 && size > 0.0f)
    {
        g.setColour (border);
        // The stroke straddles its path, hence the inset: width 20 with size 4 puts the path at 2
        // to 18 and the ink at 0 to 20.
        g.drawEllipse (size / 2.0f, size / 2.0f, width - size, height - size, size);
    }
}
