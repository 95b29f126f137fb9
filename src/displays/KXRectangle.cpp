/*
 * Paints the fill first and the border over it, each skipped when its colour is fully transparent.
 */
#include "displays/KXRectangle.h"

KXRectangle::KXRectangle (KXCore* c)
    : KXShape (c, juce::Colours::black, juce::Colours::black)
{
}

KXRectangle::~KXRectangle() = default;

void KXRectangle::SetCornerSize (int pixels)
{
    cornerSize.store (pixels);
    RepaintAnyThread();
}

void KXRectangle::paint (juce::Graphics& g)
{
    // Read once into locals, so a setter on another thread cannot change a value halfway through
    // this paint.
    const auto fill = GetBackgroundColor();
    const auto border = GetBorderColor();
    const int size = GetBorderSize();
    const int corner = GetCornerSize();
    const auto bounds = getLocalBounds().toFloat();

    if (fill.getAlpha() != 0)
    {
        g.setColour (fill);
        if (corner > 0)
            g.fillRoundedRectangle (bounds, (float) corner);
        else
            g.fillRect (getLocalBounds());
    }

    if (border.getAlpha() != 0 && size > 0)
    {
        // With a size of 4, a rounded border shows 2 pixels along the straight edges, while
        // drawRect keeps all 4 inside.
        g.setColour (border);
        // Rounded: the line is centred on the edge, so its outer half falls outside the component.
        if (corner > 0)
            g.drawRoundedRectangle (bounds, (float) corner, (float) size);
        else
            g.drawRect (getLocalBounds(), size);
    }
}
