/*
 * Paints the strip above the panel's keyboard: background, strip, marked span, then the C labels
 * on top. Key positions are asked from the keyboard at every paint and shifted by its scroll
 * offset, so nothing is cached here and a change of scroll or key width shows with the next
 * repaint.
 */
#include "midi/SpecialMTKFrame.h"

#include "midi/KXKeyboard.h"

namespace
{
constexpr int NOTES_PER_OCTAVE = 12;
constexpr int HIGHEST_C = 120;
/** Space on each side of an octave label inside its white key. */
constexpr int LABEL_INSET = 2;
} // namespace

SpecialMTKFrame::SpecialMTKFrame (KXKeyboard* keyboardToShow, const juce::Font& labelFont)
    : keyboard (keyboardToShow), font (labelFont)
{
}

juce::Range<float> SpecialMTKFrame::GetMappedSpan() const
{
    if (keyboard == nullptr)
        return {};
    auto& keys = keyboard->GetKeyboard();
    int lo = 0, hi = 0;
    keys.GetKeyPressLabelRange (lo, hi);
    // The label range counts from the base octave: with a base octave of 5, a low end of 0 means
    // note 60.
    const auto base = NOTES_PER_OCTAVE * keys.getKeyPressBaseOctave();
    const auto width = keys.getWhiteKeyWidth();
    const auto left = keys.getKeyPosition (lo + base, width).getStart() - keys.getScrollOffset();
    const auto right = keys.getKeyPosition (hi + base, width).getEnd() - keys.getScrollOffset();
    return right > left ? juce::Range<float> (left, right) : juce::Range<float>();
}

void SpecialMTKFrame::paint (juce::Graphics& g)
{
    g.setColour (juce::Colours::black);
    g.fillRect (g.getClipBounds());
    if (keyboard == nullptr)
        return;

    // The strip reaches down to the keyboard's top edge, so the keyboard's position sets its
    // height.
    const auto stripHeight = keyboard->getY();
    const juce::Rectangle<int> strip (0, 0, getWidth(), stripHeight);
    g.setColour (juce::Colour (STRIP_COLOUR));
    g.fillRect (strip);
    g.setColour (juce::Colours::black.withAlpha (STRIP_OUTLINE_ALPHA));
    g.drawRect (strip, 1);

    const auto span = GetMappedSpan();
    if (! span.isEmpty())
    {
        g.setColour (juce::Colour (MAPPED_COLOUR));
        g.fillRect (juce::Rectangle<float> (span.getStart(), 0.0f, span.getLength(), (float) stripHeight));
    }

    auto& keys = keyboard->GetKeyboard();
    const auto width = keys.getWhiteKeyWidth();
    const auto lowestStart = keys.getKeyPosition (keys.getLowestKey(), width).getStart();
    // Never negative: a key 3 pixels wide gives 0, one 23.7 wide gives 23 - 4 = 19.
    const auto labelWidth = juce::jmax ((int) width - 2 * LABEL_INSET, 0);
    g.setColour (juce::Colours::black);
    g.setFont (font);
    for (int note = 0; note <= HIGHEST_C; note += NOTES_PER_OCTAVE)
    {
        // Measured from the lowest key, which lands at x = 0 when the scroll offset is 0.
        const auto x = keys.getKeyPosition (note, width).getStart() - keys.getScrollOffset() - lowestStart;
        // The key's left edge decides, so a C cut off at the left gets no label. Note 60 reads C4,
        // as 60 / 12 - 1 = 4.
        if (x >= 0.0f && x < (float) getWidth())
            g.drawFittedText ("C" + juce::String (note / NOTES_PER_OCTAVE - 1),
                              juce::Rectangle<int> ((int) x + LABEL_INSET, 0, labelWidth, stripHeight),
                              juce::Justification::centred, 1);
    }
}
