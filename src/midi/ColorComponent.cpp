/*
 * Paints a filled rectangle with an optional outline, repainting whenever a setter changes either.
 */
#include "midi/ColorComponent.h"

void ColorComponent::SetColor (juce::Colour newColour)
{
    colour = newColour;
    repaint();
}

void ColorComponent::SetOutline (bool on, juce::Colour newOutlineColour, int thickness)
{
    hasOutline = on;
    outlineColour = newOutlineColour;
    outlineThickness = thickness;
    repaint();
}

void ColorComponent::paint (juce::Graphics& g)
{
    g.setColour (colour);
    // Fills just the region being redrawn, while the outline follows the full bounds.
    g.fillRect (g.getClipBounds());
    if (hasOutline)
    {
        g.setColour (outlineColour);
        g.drawRect (getLocalBounds(), outlineThickness);
    }
}
