/*
 * Builds each icon as SVG text and lets JUCE parse it into a drawable. The mouse-over flag picks
 * the disc's colour, and an exact, case-sensitive match on the title picks the markup drawn on
 * top. That markup carries the word GLYPH wherever a colour belongs, and the real colour is put in
 * as the pieces are joined.
 */
#include "prefs/PrefsIcons.h"

namespace
{
constexpr const char* NORMAL_DISC = "#79797a";
constexpr const char* OVER_DISC = "#a188b9";
constexpr const char* GLYPH = "#282828";

/** The glyph of each built-in page, drawn over a disc of radius 11.5 at the centre of the 29 by 29 view. */
juce::String GlyphOf (const juce::String& pageTitle)
{
    if (pageTitle == "General") // a gear: ring and spokes
        return "<circle cx='14.5' cy='14.5' r='4' fill='none' stroke='GLYPH' stroke-width='2.5'/>"
               "<path d='M14.5 6v3M14.5 20v3M6 14.5h3M20 14.5h3M8.5 8.5l2 2M18.5 18.5l2 2M8.5 20.5l2-2M18.5 10.5l2-2'"
               " stroke='GLYPH' stroke-width='2.2' stroke-linecap='round'/>";
    if (pageTitle == "Interface") // sliders
        return "<path d='M8 10h13M8 14.5h13M8 19h13' stroke='GLYPH' stroke-width='1.6' stroke-linecap='round'/>"
               "<circle cx='11' cy='10' r='1.9' fill='GLYPH'/><circle cx='17' cy='14.5' r='1.9' fill='GLYPH'/>"
               "<circle cx='13' cy='19' r='1.9' fill='GLYPH'/>";
    if (pageTitle == "Account") // a person
        return "<circle cx='14.5' cy='11' r='3.6' fill='GLYPH'/>"
               "<path d='M8 21.5c0.8-3.8 3.4-5.6 6.5-5.6s5.7 1.8 6.5 5.6z' fill='GLYPH'/>";
    if (pageTitle == "Cables") // a cable between two jacks
        return "<circle cx='9' cy='18' r='2.6' fill='GLYPH'/><circle cx='20' cy='11' r='2.6' fill='GLYPH'/>"
               "<path d='M9 18C9 9 20 20 20 11' fill='none' stroke='GLYPH' stroke-width='2'/>";
    // Empty markup still leaves a well-formed SVG, so an unknown title goes through the same
    // parse.
    return {};
}
} // namespace

std::unique_ptr<juce::Drawable> PrefsIcons::Make (const juce::String& pageTitle, bool over)
{
    // Wrapping the colour in a `juce::String` makes each `+` a string concatenation, as two plain
    // character pointers cannot be added.
    const auto svg = "<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 29 29' width='29' height='29'>"
                     "<circle cx='14.5' cy='14.5' r='11.5' fill='"
                     + juce::String (over ? OVER_DISC : NORMAL_DISC) + "'/>"
                     + GlyphOf (pageTitle).replace ("GLYPH", GLYPH) + "</svg>";
    // `parseXML` gives null for malformed text, and the caller then gets a null drawable.
    if (auto xml = juce::parseXML (svg))
        return juce::Drawable::createFromSVG (*xml);
    return {};
}
