#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A flat bar slider of the QWERTY panel: a black well with a purple bar from the left edge, or, with the centred
    flag, from the middle towards the value. The bar is never narrower than one pixel. Message thread. */
class YellowSlider : public juce::Slider
{
public:
    static constexpr juce::uint32 BAR_COLOUR = 0xFF896AA8;
    static constexpr juce::uint32 OUTLINE_COLOUR = 0xFF282828;
    /** Width of the outline and of the gap between outline and well, in pixels. */
    static constexpr int INSET = 2;

    YellowSlider (const juce::String& name, bool centredBar);

    bool IsCentred() const { return centred; }

    /** The bar's x and width inside a slider `width` pixels wide at the linear proportion `proportion` (0..1). */
    static juce::Range<int> BarFor (int width, double proportion, bool centred);

    void paint (juce::Graphics& g) override;

private:
    bool centred;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (YellowSlider)
};
