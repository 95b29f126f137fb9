/*
 * Holds the colours and border size that derived shapes paint with. Each setter stores its atomic
 * before asking for the repaint, so the paint that follows finds the new value.
 */
#include "displays/KXShape.h"

KXShape::KXShape (KXCore* c, juce::Colour background, juce::Colour border)
    : KXDisplayComponent (c),
      backgroundColour (background.getARGB()),
      borderColour (border.getARGB())
{
    setInterceptsMouseClicks (false, false);
}

KXShape::~KXShape() = default;

void KXShape::SetBackgroundColour (juce::Colour colour)
{
    backgroundColour.store (colour.getARGB());
    RepaintAnyThread();
}

void KXShape::SetBorderColour (juce::Colour colour)
{
    borderColour.store (colour.getARGB());
    RepaintAnyThread();
}

void KXShape::SetBorderSize (int pixels)
{
    borderSize.store (pixels);
    RepaintAnyThread();
}

// Deletes the object, so it must live on the heap and not be touched afterwards.
void KXShape::Destroy()
{
    skin.UnloadSkin();
    delete this;
}
