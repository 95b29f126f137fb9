/*
 * Paints every image into a bitmap that starts fully transparent and returns it by value, so no
 * state is kept between calls. The button functions hand a drawing lambda to ThreeStates, which
 * runs it with 0, 1 and 2 and stores the results in that order. The state number is therefore both
 * the array index and the choice of face colour. Sustain, Reset and OctaveOrStep share KeyCap,
 * while Tab paints its own body and a rotated word.
 */
#include "midi/MTKArtwork.h"

#include <functional>

namespace
{
constexpr juce::uint32 PLATE = 0xFFA7A4A4;
constexpr juce::uint32 PLATE_EDGE = 0xFF6E6C6C;
// DARK and PURPLE have the same values as FRAME_COLOUR and THUMB_COLOUR in MTKScrollbarLF; change
// them together or the scroll bar stops matching the end caps.
constexpr juce::uint32 DARK = 0xFF282828;
constexpr juce::uint32 PURPLE = 0xFF896AA8;
constexpr juce::uint32 LIT = 0xFFFEDC19;
constexpr juce::uint32 TEXT_DARK = 0xFF101010;
constexpr juce::uint32 TEXT_LIGHT = 0xFFE8E8E8;
// Both lengths count image pixels: shown at half size, the radius is 3 and the outline 1.
constexpr float CORNER = 6.0f;
constexpr float EDGE = 2.0f;
/** The panel's typeface name; the look and feel resolves it to the typeface compiled into the program. */
constexpr const char* FONT_NAME = "Oswald";

juce::Font ArtFont (float height)
{
    return juce::Font (FONT_NAME, height, juce::Font::bold);
}

/** A rounded key cap with one or two lines of text; `state` 1 lightens it, 2 darkens it. */
juce::Image KeyCap (int width, int height, juce::Colour fill, juce::Colour text, const juce::StringArray& lines,
                    int state)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics g (image);
    // A stroke is centred on its path, so half of EDGE, 1 pixel, falls outside it; this inset
    // keeps the whole outline inside the image.
    const auto area = image.getBounds().toFloat().reduced (1.0f);
    const auto face = state == 1 ? fill.brighter (0.25f) : (state == 2 ? fill.darker (0.35f) : fill);
    g.setColour (face);
    g.fillRoundedRectangle (area, CORNER);
    g.setColour (juce::Colour (PLATE_EDGE).darker (0.5f));
    g.drawRoundedRectangle (area, CORNER, EDGE);

    // The jmax prevents a division by zero for an empty list. Two lines on a cap 74 high get (74 -
    // 2) / 2 = 36 each and a font of 28.8; one line on a cap 34 high gets 32, where 34 * 0.7 =
    // 23.8 wins over 25.6.
    const auto lineHeight = area.getHeight() / (float) juce::jmax (1, lines.size());
    g.setColour (text);
    g.setFont (ArtFont (juce::jmin (lineHeight * 0.8f, (float) height * 0.7f)));
    for (int i = 0; i < lines.size(); ++i)
        g.drawFittedText (lines[i], area.withY (area.getY() + lineHeight * (float) i).withHeight (lineHeight).toNearestInt(),
                          juce::Justification::centred, 1);
    return image;
}

MTKArtwork::ButtonStates ThreeStates (const std::function<juce::Image (int)>& draw)
{
    return { draw (0), draw (1), draw (2) };
}

juce::Path Triangle (float cx, float cy, float size, bool pointsLeft)
{
    juce::Path p;
    const auto half = size / 2.0f;
    if (pointsLeft)
        p.addTriangle (cx - half, cy, cx + half, cy - half, cx + half, cy + half);
    else
        p.addTriangle (cx + half, cy, cx - half, cy - half, cx - half, cy + half);
    return p;
}
} // namespace

namespace MTKArtwork
{
juce::Image StripPlate()
{
    // Half of this is 134 x 115, the height being MTK::PANEL_HEIGHT; the grooves at 84 and 158
    // then show at 42 and 79.
    constexpr int W = 268, H = 230;
    juce::Image image (juce::Image::ARGB, W, H, true);
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (juce::Colour (PLATE).brighter (0.1f), 0.0f, 0.0f,
                                             juce::Colour (PLATE).darker (0.1f), 0.0f, (float) H, false));
    g.fillRect (image.getBounds());
    g.setColour (juce::Colour (PLATE_EDGE));
    g.drawRect (image.getBounds(), 2);
    // Grooves between the slider rows and the buttons.
    g.fillRect (12, 84, W - 24, 2);
    g.fillRect (12, 158, W - 24, 2);
    return image;
}

juce::Image EndCap (bool pointsLeft)
{
    // Half of this is 19 x 85, which equals END_CAP_WIDTH and HOLDER_HEIGHT in MTK.
    constexpr int W = 38, H = 170;
    juce::Image image (juce::Image::ARGB, W, H, true);
    juce::Graphics g (image);
    g.setColour (juce::Colour (DARK));
    g.fillRect (image.getBounds());
    g.setColour (juce::Colour (PLATE_EDGE));
    g.drawRect (image.getBounds(), 2);
    g.setColour (juce::Colour (PURPLE));
    g.fillPath (Triangle ((float) W / 2.0f, (float) H / 2.0f, 12.0f, pointsLeft));
    return image;
}

ButtonStates Tab (bool expands)
{
    const int w = expands ? 30 : 31;
    const int h = expands ? 168 : 169;
    return ThreeStates ([=] (int state) {
        juce::Image image (juce::Image::ARGB, w, h, true);
        juce::Graphics g (image);
        const auto area = image.getBounds().toFloat().reduced (1.0f);
        const auto fill = juce::Colour (PURPLE);
        g.setColour (state == 1 ? fill.brighter (0.25f) : (state == 2 ? fill.darker (0.35f) : fill));
        g.fillRoundedRectangle (area, CORNER);

        g.setColour (juce::Colour (TEXT_DARK));
        const auto cx = area.getCentreX();
        // The arrows must be drawn before the rotation below is added, as it affects all later
        // drawing on this context.
        g.fillPath (Triangle (cx, 16.0f, 10.0f, ! expands));
        g.fillPath (Triangle (cx, (float) h - 16.0f, 10.0f, ! expands));

        // The word reads upwards along the tab.
        g.addTransform (juce::AffineTransform::rotation (-juce::MathConstants<float>::halfPi, cx, (float) h / 2.0f));
        g.setFont (ArtFont ((float) w * 0.6f));
        // Laid out before rotation, so its width runs along the tab. With h = 168 it is 112 long,
        // leaving 28 pixels at each end, clear of the arrows, which reach from 11 to 21.
        const juce::Rectangle<float> text (cx - (float) h / 2.0f + 28.0f, (float) h / 2.0f - (float) w / 2.0f,
                                           (float) h - 56.0f, (float) w);
        g.drawFittedText ("CONTROL", text.toNearestInt(), juce::Justification::centred, 1);
        return image;
    });
}

ButtonStates Sustain (bool lit)
{
    return ThreeStates ([=] (int state) {
        // Only the colours depend on `lit`; the equal size lets one set replace the other without
        // moving the button.
        return KeyCap (94, 34, juce::Colour (lit ? LIT : DARK), juce::Colour (lit ? TEXT_DARK : TEXT_LIGHT),
                       { "SUSTAIN" }, state);
    });
}

ButtonStates Reset()
{
    return ThreeStates ([] (int state) {
        return KeyCap (86, 34, juce::Colour (DARK), juce::Colour (TEXT_LIGHT), { "RESET" }, state);
    });
}

ButtonStates OctaveOrStep (bool octave, bool up)
{
    return ThreeStates ([=] (int state) {
        return KeyCap (34, 74, juce::Colour (PURPLE), juce::Colour (TEXT_DARK),
                       { octave ? "OCT" : "STEP", up ? "+" : "-" }, state);
    });
}
} // namespace MTKArtwork
