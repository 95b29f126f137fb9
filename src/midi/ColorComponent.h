#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A plain coloured rectangle with an optional outline: the QWERTY panel's backgrounds, divider and keyboard frame.
    Message thread. */
class ColorComponent : public juce::Component
{
public:
    ColorComponent() = default;

    /** Sets the fill and repaints. */
    void SetColor (juce::Colour newColour);
    void SetOutline (bool on, juce::Colour outlineColour, int thickness);

    juce::Colour GetColor() const { return colour; }

    void paint (juce::Graphics& g) override;

private:
    juce::Colour colour { 0x00000000 };
    juce::Colour outlineColour { 0x00000000 };
    bool hasOutline = false;
    int outlineThickness = 1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ColorComponent)
};
