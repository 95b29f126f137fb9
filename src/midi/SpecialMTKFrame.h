#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KXKeyboard;

/** The QWERTY panel's keyboard holder: holds the panel's keyboard control below a grey strip, marks on the strip the
    keys that the computer keyboard plays and labels every C with its octave (C-1 .. C9). Message thread. */
class SpecialMTKFrame : public juce::Component
{
public:
    static constexpr juce::uint32 STRIP_COLOUR = 0xFFA7A4A4;
    static constexpr juce::uint32 MAPPED_COLOUR = 0xFF896AA8;
    static constexpr float STRIP_OUTLINE_ALPHA = 0.3f;

    /** `keyboard` (not owned) may be null: then only the black background is drawn. */
    SpecialMTKFrame (KXKeyboard* keyboard, const juce::Font& font);

    /** The strip's marked span (x and right edge in this component's coordinates) for the mapped keys; empty when
        no key is mapped. */
    juce::Range<float> GetMappedSpan() const;

    void paint (juce::Graphics& g) override;

private:
    KXKeyboard* keyboard;
    juce::Font font;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpecialMTKFrame)
};
