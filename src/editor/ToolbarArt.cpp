/*
 * Builds the toolbar's pictures as SVG text and loads them into StateImage objects, one document
 * per button state. Small helpers write rectangles and the outer svg element, the art functions
 * combine them with hand-drawn paths, and LoadSvg passes the finished text on under a state
 * number. That number, 0 to 2 for normal, hover and pushed, both indexes the colour tables and is
 * cast to ImageState, so tables and enum must keep the same order. Glyphs carry the placeholder
 * %G, which has to be replaced with a colour before the text is loaded.
 */
#include "editor/ToolbarArt.h"

#include "gui/StateImage.h"

#include <cmath>

namespace
{
// Sizes are in SVG units, which equal pixels at the art's own size. With a height of 37 the middle
// line is y = 18.5, and the literal coordinates in the paths below are drawn around it, so
// changing a constant here does not move them.
constexpr int ICON_WIDTH = 38;
constexpr int ICON_HEIGHT = 37;
constexpr int ARROW_WIDTH = 27;
constexpr int BITMAP_WIDTH = 39;
constexpr int DISPLAY_WIDTH = 275;
constexpr int TEMPO_WIDTH = 134;
constexpr int NEW_WIDTH = 70;
constexpr int SAVE_WIDTH = 64;
constexpr int UPDATE_WIDTH = 131;

/** Colours of one art state. */
struct Scheme
{
    const char* back;
    const char* glyph;
    const char* bar; // selection bar under a pushed icon; null for none
};

// The row is picked by state number: 0 normal, 1 hover, 2 pushed. There are three rows, so a state
// above 2 must not be used as an index.
const Scheme ICON_STATES[] = {
    { "#24192f", "#79797a", nullptr },
    { "#24192f", "#a188b9", nullptr },
    { "#0d0318", "#d5bdef", "#67507e" },
};

// Replaces ICON_STATES for item 22. Hover and pushed share the yellow glyph, so the darker
// background and the red bar are what set the pushed state apart.
const Scheme CART_STATES[] = {
    { "#282827", "#05b2e8", nullptr },
    { "#282827", "#fee600", nullptr },
    { "#0d0318", "#fee600", "#cc0000" },
};

constexpr const char* DETAIL = "#67507e";

// The viewBox repeats the width and height, so one unit in the body is one pixel: Svg (27, 7,
// body) gives the viewBox "0 0 27 7". The body goes in unchanged and may hold several elements,
// drawn in order with later ones on top.
juce::String Svg (int width, int height, const juce::String& body)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + juce::String (width) + "\" height=\""
           + juce::String (height) + "\" viewBox=\"0 0 " + juce::String (width) + " " + juce::String (height) + "\">"
           + body + "</svg>";
}

// The fill is copied as it stands, so it can be a colour or the placeholder %G that the caller
// replaces later. The default radius of 0 gives square corners.
juce::String Rect (float x, float y, float w, float h, const juce::String& fill, float radius = 0.0f)
{
    return "<rect x=\"" + juce::String (x) + "\" y=\"" + juce::String (y) + "\" width=\"" + juce::String (w)
           + "\" height=\"" + juce::String (h) + "\" rx=\"" + juce::String (radius) + "\" fill=\"" + fill + "\"/>";
}

/** The glyph of an icon button, "%G" standing for the glyph colour. */
juce::String IconGlyph (int itemId)
{
    // The case numbers are the ItemIds of KXToolbarItemFactory and must change together with them.
    // An empty result is meaningful: ButtonArtWidth takes it as a sign that the item has no icon
    // art.
    switch (itemId)
    {
        case 9: // undo
            return R"(<path d="M12 15 H22 A5.5 5.5 0 0 1 22 26 H16" fill="none" stroke="%G" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round"/>
<path d="M16 10.5 L11.5 15 L16 19.5" fill="none" stroke="%G" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round"/>)";
        case 10: // redo
            return R"(<path d="M26 15 H16 A5.5 5.5 0 0 0 16 26 H22" fill="none" stroke="%G" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round"/>
<path d="M22 10.5 L26.5 15 L22 19.5" fill="none" stroke="%G" stroke-width="2.2" stroke-linecap="round" stroke-linejoin="round"/>)";
        case 11: // settings: a cog
        {
            // One tooth is drawn eight times, turned by 0, 45 and so on up to 315 degrees about
            // (19, 18.5), the centre of the 38 x 37 icon. The tooth is centred on that axis, since
            // 17.6 + 2.8 / 2 = 19.
            juce::String teeth;
            for (int i = 0; i < 8; ++i)
                teeth << "<rect x=\"17.6\" y=\"8.6\" width=\"2.8\" height=\"4\" fill=\"%G\" transform=\"rotate("
                      << (i * 45) << " 19 18.5)\"/>";
            // The ring's outer edge is at radius 6.2 + 1.3 = 7.5, or y = 11 at the top, while the
            // upright tooth reaches down to y = 12.6. The overlap keeps the teeth joined to the
            // ring.
            return teeth
                   + R"(<circle cx="19" cy="18.5" r="6.2" fill="none" stroke="%G" stroke-width="2.6"/><circle cx="19" cy="18.5" r="1.8" fill="%G"/>)";
        }
        case 12: // zoom
            return R"(<circle cx="17" cy="16.5" r="6.5" fill="none" stroke="%G" stroke-width="2.2"/>
<path d="M21.8 21.3 L27 26.5" stroke="%G" stroke-width="3" stroke-linecap="round"/>
<path d="M14 16.5 H20 M17 13.5 V19.5" stroke="%G" stroke-width="1.8" stroke-linecap="round"/>)";
        case 13: // oversampling quality: rising bars
            // Each bar's y and height add up to 27, so the four stand on one base line: 22 + 5, 18
            // + 9, 14 + 13 and 10 + 17.
            return R"(<rect x="10" y="22" width="3.6" height="5" fill="%G"/><rect x="15.5" y="18" width="3.6" height="9" fill="%G"/>
<rect x="21" y="14" width="3.6" height="13" fill="%G"/><rect x="26.5" y="10" width="3.6" height="17" fill="%G"/>)";
        case 14: // MIDI: a five-pin socket above the activity light
            return R"(<circle cx="19" cy="14" r="8.5" fill="none" stroke="%G" stroke-width="2"/>
<circle cx="14" cy="14" r="1.3" fill="%G"/><circle cx="15.5" cy="10.5" r="1.3" fill="%G"/><circle cx="19" cy="9" r="1.3" fill="%G"/>
<circle cx="22.5" cy="10.5" r="1.3" fill="%G"/><circle cx="24" cy="14" r="1.3" fill="%G"/><rect x="17.5" y="18.5" width="3" height="2" fill="%G"/>)";
        case 15: // MPE
            return R"(<path d="M7.5 23.5 V13.5 L10.5 18.5 L13.5 13.5 V23.5 M17 23.5 V13.5 H20.5 A2.5 2.5 0 0 1 20.5 18.5 H17 M30.5 13.5 H25.5 V23.5 H30.5 M25.5 18.5 H29.5" fill="none" stroke="%G" stroke-width="1.7" stroke-linecap="round" stroke-linejoin="round"/>)";
        case 20: // QWERTY keyboard
        {
            // The upper row has five keys at x = 10 to 26 in steps of 4. The lower row has four,
            // shifted by half a step to 12 to 24, and the space bar from 13 to 25 is centred on x
            // = 19. Rect passes %G through, so the keys take the same colour as the frame.
            juce::String keys = R"(<rect x="7.5" y="11.5" width="23" height="14" rx="2" fill="none" stroke="%G" stroke-width="1.6"/>)";
            for (int i = 0; i < 5; ++i)
                keys << Rect (10.0f + 4.0f * (float) i, 14.0f, 2.4f, 2.4f, "%G");
            for (int i = 0; i < 4; ++i)
                keys << Rect (12.0f + 4.0f * (float) i, 17.8f, 2.4f, 2.4f, "%G");
            return keys + Rect (13.0f, 21.6f, 12.0f, 1.8f, "%G");
        }
        case 21: // MIDI panic
            return R"(<path d="M15 9.5 H23 L28.5 15 V22 L23 27.5 H15 L9.5 22 V15 Z" fill="none" stroke="%G" stroke-width="2" stroke-linejoin="round"/>
<rect x="17.9" y="12.5" width="2.2" height="8.5" rx="1" fill="%G"/><circle cx="19" cy="24" r="1.4" fill="%G"/>)";
        case 22: // cart
            return R"(<path d="M8 11 H11.5 L14.5 23 H26 L28.5 14 H12.5" fill="none" stroke="%G" stroke-width="2" stroke-linejoin="round" stroke-linecap="round"/>
<circle cx="16" cy="26.5" r="1.8" fill="%G"/><circle cx="24.5" cy="26.5" r="1.8" fill="%G"/>)";
        case 17: // cable transparency: a cable whose right half is faded
            // Both halves use the same glyph colour. Only the stroke opacity of 0.35 fades the
            // right one, so it follows the button's state without a colour of its own.
            return R"(<path d="M8 24 C11 18 15 18 19 19.5" fill="none" stroke="%G" stroke-width="3.4" stroke-linecap="round"/>
<path d="M19 19.5 C23 21 27 19 30 13" fill="none" stroke="%G" stroke-opacity="0.35" stroke-width="3.4" stroke-linecap="round"/>
<circle cx="8" cy="24" r="2.6" fill="%G"/>)";
        case 23: // help
            return R"(<circle cx="19" cy="18.5" r="9" fill="none" stroke="%G" stroke-width="2"/>
<path d="M15.8 15.8 A3.3 3.3 0 1 1 20.6 18.6 C19.4 19.3 19 20 19 21.3" fill="none" stroke="%G" stroke-width="2" stroke-linecap="round"/>
<circle cx="19" cy="24.3" r="1.3" fill="%G"/>)";
        default:
            return {};
    }
}

/** An icon button's art in one state. */
juce::String IconArt (int itemId, int state, const char* glyphOverride = nullptr)
{
    // Only item 22 uses the cart table. The state is not range-checked, so callers pass 0 to 2.
    const auto& scheme = (itemId == 22 ? CART_STATES : ICON_STATES)[state];
    // An override recolours the glyph alone, while background and bar still follow the state.
    // QualityNormalArt uses this to light up item 13.
    juce::String glyph = glyphOverride != nullptr ? glyphOverride : scheme.glyph;
    if (itemId == 23 && state == 2)
        glyph = DETAIL; // the help item's pushed glyph is the detail colour
    juce::String body = Rect (0, 0, ICON_WIDTH, ICON_HEIGHT, scheme.back);
    // A divider one unit wide on the right edge, at x = 37 from y = 9 to 28, which leaves 9 units
    // free above and below. It separates neighbouring items that are drawn edge to edge.
    body << Rect (ICON_WIDTH - 1.0f, 9.0f, 1.0f, 19.0f, itemId == 22 ? "#3a3a39" : DETAIL);
    // The placeholder is replaced in the glyph text before it joins the body, so the background
    // and divider colours are untouched.
    body << IconGlyph (itemId).replace ("%G", glyph);
    // Only the pushed rows have a bar. It covers the bottom three units, from y = 34 to 37, inset
    // by 4 on both sides.
    if (scheme.bar != nullptr)
        body << Rect (4, ICON_HEIGHT - 3.0f, ICON_WIDTH - 8.0f, 3, scheme.bar);
    return Svg (ICON_WIDTH, ICON_HEIGHT, body);
}

/** A text-bubble button ("New", "Save", the update notice) in one state. */
juce::String BubbleArt (int width, const juce::String& text, int state, bool accent)
{
    const char* glyph = ICON_STATES[state].glyph;
    juce::String body = Rect (0, 0, (float) width, ICON_HEIGHT, "#24192f");
    const bool pushed = state == 2;
    // The pill starts at 4.5 and is width - 9 wide, which leaves 4.5 on the right as well: for
    // width 70 it runs from 4.5 to 65.5. The half units put the one-unit outline on whole pixels,
    // and a radius of 11, half the height of 22, makes the ends round.
    body << "<rect x=\"4.5\" y=\"7.5\" width=\"" << (width - 9) << "\" height=\"22\" rx=\"11\" fill=\""
         << (pushed ? DETAIL : "none") << "\" stroke=\"" << (state == 1 ? "#a188b9" : DETAIL) << "\"/>";
    float textCentre = (float) width / 2.0f;
    if (accent)
    {
        // A warning disc from x = 11 to 23 with an exclamation mark made of two white rectangles,
        // both centred on x = 17.
        body << "<circle cx=\"17\" cy=\"18.5\" r=\"6\" fill=\"" << (pushed ? "#990000" : "#ff1a1a") << "\"/>"
             << R"(<rect x="16.1" y="14.5" width="1.8" height="5" fill="#ffffff"/><rect x="16.1" y="20.6" width="1.8" height="1.8" fill="#ffffff"/>)";
        // Moves the text right to make room for the disc: at width 131 the centre goes from 65.5
        // to 73.5.
        textCentre += 8.0f;
    }
    // The text is anchored at its middle, so a translation of another length stays centred. The
    // pill does not grow with it, so longer words have to fit the fixed width.
    body << "<text x=\"" << textCentre << "\" y=\"22.5\" font-size=\"12\" font-weight=\"bold\" text-anchor=\"middle\" fill=\""
         << (pushed ? "#d5bdef" : glyph) << "\">" << text << "</text>";
    return Svg (width, ICON_HEIGHT, body);
}

/** The previous (left) and next (right) arrows in one state. */
juce::String ArrowArt (bool left, int state)
{
    juce::String body = Rect (0, 0, ARROW_WIDTH, ICON_HEIGHT, "#24192f");
    // Hover and pushed share one arrow colour. The dark plate drawn next, before the arrow so that
    // it lies beneath, is what marks the pushed state.
    const char* glyph = state == 0 ? "#79797a" : "#a188b9";
    if (state == 2)
        body << Rect (3, 6, ARROW_WIDTH - 6.0f, ICON_HEIGHT - 12.0f, "#0d0318", 3);
    // The two triangles mirror each other about x = 13.5, half of the width 27: the left one spans
    // 9.5 to 16.5 and the right one 10.5 to 17.5.
    body << (left ? "<path d=\"M16.5 12.5 L9.5 18.5 L16.5 24.5 Z\" fill=\"" : "<path d=\"M10.5 12.5 L17.5 18.5 L10.5 24.5 Z\" fill=\"")
         << glyph << "\"/>";
    return Svg (ARROW_WIDTH, ICON_HEIGHT, body);
}

/** The load-preset bitmap: a folder drawn once into an image. */
juce::Image FolderBitmap()
{
    const juce::String svg = Svg (BITMAP_WIDTH, ICON_HEIGHT,
                                  Rect (0, 0, BITMAP_WIDTH, ICON_HEIGHT, "#24192f")
                                      + R"(<path d="M9 12 H16 L18 14.5 H30 V26 H9 Z" fill="none" stroke="#79797a" stroke-width="1.8" stroke-linejoin="round"/>)");
    // The last argument clears the pixels. If the SVG cannot be parsed, nothing is drawn and the
    // caller gets a fully transparent image of the right size.
    juce::Image image (juce::Image::ARGB, BITMAP_WIDTH, ICON_HEIGHT, true);
    if (auto drawable = ToolbarArt::MakeDrawable (svg))
    {
        juce::Graphics g (image);
        drawable->draw (g, 1.0f);
    }
    return image;
}

void LoadSvg (StateImage& art, const juce::String& svg, ImageState state)
{
    // The size passed on is in UTF-8 bytes, not characters. The two differ as soon as a translated
    // label contains a letter outside ASCII.
    const auto utf8 = svg.toStdString();
    art.LoadArtToStateFromMemory (utf8.data(), utf8.size(), state);
}

juce::String DisplayArt (int state, bool modified)
{
    // Both tables are indexed by state in the order normal, hover, pushed.
    static const char* const fills[] = { "#c9bcd8", "#d9cde6", "#b3a3c6" };
    static const char* const strokes[] = { "#67507e", "#a188b9", "#d5bdef" };
    juce::String body = Rect (0, 0, DISPLAY_WIDTH, ICON_HEIGHT, "#24192f");
    // For a modified preset one yellow outline of width 2 replaces the state's outline in all
    // three states, so hover and pushed then differ only in their fill.
    body << "<rect x=\"1\" y=\"5.5\" width=\"" << (DISPLAY_WIDTH - 3) << "\" height=\"26\" rx=\"4\" fill=\""
         << fills[state] << "\" stroke=\"" << (modified ? "#f4f965" : strokes[state]) << "\" stroke-width=\""
         << (modified ? "2" : "1") << "\"/>";
    // The drop-down triangle, and the dot for a modified preset at x = 247, lie to the right of
    // the name, whose text area in ToolbarPresetDisplay ends at 20 + 204 = 224.
    body << "<path d=\"M256 16 L260.5 21 L265 16 Z\" fill=\"#24192f\"/>";
    if (modified)
        body << "<circle cx=\"247\" cy=\"18.5\" r=\"2.5\" fill=\"#67507e\"/>";
    return Svg (DISPLAY_WIDTH, ICON_HEIGHT, body);
}
} // namespace

namespace ToolbarArt
{
std::unique_ptr<juce::Drawable> MakeDrawable (const juce::String& svg)
{
    // Parsing works on the UTF-8 bytes. The caller owns the result and has to check it for null,
    // as FolderBitmap does.
    const auto utf8 = svg.toStdString();
    return juce::Drawable::createFromImageData (utf8.data(), utf8.size());
}

// Ids with special art have a case of their own, and the rest are decided by whether IconGlyph
// draws something. A new glyph there therefore gets its width without a change here: item 9 gives
// 38, while item 16 has no glyph and gives 0.
int ButtonArtWidth (int itemId)
{
    switch (itemId)
    {
        case 4:
        case 25:
        case 26:
            return BITMAP_WIDTH;
        case 3:
            return NEW_WIDTH;
        case 5:
            return SAVE_WIDTH;
        case 24:
            return UPDATE_WIDTH;
        case 7:
        case 8:
            return ARROW_WIDTH;
        default:
            return IconGlyph (itemId).isEmpty() ? 0 : ICON_WIDTH;
    }
}

int LoadButtonArt (StateImage& art, int itemId)
{
    const int width = ButtonArtWidth (itemId);
    switch (itemId)
    {
        case 4:
        case 25:
        case 26:
            // The folder has one fixed look, so no hover or pushed art is set for these items.
            art.SetImageToState (FolderBitmap(), IMAGE_STATE_NORMAL, true, juce::Uuid::null());
            return width;
        case 3:
        case 5:
        case 24:
        {
            // The label is translated while the art is built and becomes part of the picture. A
            // later change of language shows only when the art is loaded again.
            const auto text = itemId == 3 ? juce::translate ("New")
                                          : itemId == 5 ? juce::translate ("Save") : juce::translate ("Update!");
            // Only the update notice, item 24, gets the warning disc.
            for (int state = 0; state < 3; ++state)
                LoadSvg (art, BubbleArt (width, text, state, itemId == 24), (ImageState) state);
            return width;
        }
        case 7:
        case 8:
            for (int state = 0; state < 3; ++state)
                LoadSvg (art, ArrowArt (itemId == 7, state), (ImageState) state);
            return width;
        default:
            break;
    }
    // An id without art leaves `art` untouched. The check must come before the loop, because
    // IconArt would still produce a plain background with a divider.
    if (width == 0)
        return 0;
    for (int state = 0; state < 3; ++state)
        LoadSvg (art, IconArt (itemId, state), (ImageState) state);
    return width;
}

juce::String QualityNormalArt (bool lit)
{
    // State 0 fixes the normal background without a bar. The unlit colour equals the normal glyph
    // colour of ICON_STATES, so unlit looks just like the art LoadButtonArt gives item 13.
    return IconArt (13, 0, lit ? "#f4f965" : "#79797a");
}

// Both sets share one geometry, so nothing but the outline and the dot changes when the display
// switches between them.
void LoadPresetDisplayArt (StateImage& plain, StateImage& modified)
{
    for (int state = 0; state < 3; ++state)
    {
        LoadSvg (plain, DisplayArt (state, false), (ImageState) state);
        LoadSvg (modified, DisplayArt (state, true), (ImageState) state);
    }
}

void LoadCablesToggleArt (StateImage& off, StateImage& on)
{
    const juce::String cable = R"(<path d="M11 26 C11 14 27 22 27 11" fill="none" stroke="%G" stroke-width="2.4" stroke-linecap="round"/>
<circle cx="11" cy="27" r="2.6" fill="%G"/><circle cx="27" cy="10" r="2.6" fill="%G"/>)";
    const juce::String slash = R"(<path d="M9 9 L29 28" stroke="%G" stroke-width="1.8" stroke-linecap="round"/>)";
    for (int state = 0; state < 3; ++state)
    {
        const auto& scheme = ICON_STATES[state];
        // Repeats the background, divider and bar of IconArt, because this item has two sets of
        // art and no entry in IconGlyph.
        juce::String base = Rect (0, 0, ICON_WIDTH, ICON_HEIGHT, scheme.back) + Rect (ICON_WIDTH - 1.0f, 9, 1, 19, DETAIL);
        if (scheme.bar != nullptr)
            base << Rect (4, ICON_HEIGHT - 3.0f, ICON_WIDTH - 8.0f, 3, scheme.bar);
        // Off is the cable with a slash across it. Cable and slash are joined before the
        // replacement so that both get the state's colour.
        LoadSvg (off, Svg (ICON_WIDTH, ICON_HEIGHT, base + (cable + slash).replace ("%G", scheme.glyph)), (ImageState) state);
        // On leaves out the slash and uses the bright colour already in the normal state, so a
        // switched-on toggle stands out at rest. Hover and pushed use the same colours as the off
        // set.
        LoadSvg (on, Svg (ICON_WIDTH, ICON_HEIGHT, base + cable.replace ("%G", state == 0 ? "#d5bdef" : scheme.glyph)),
                 (ImageState) state);
    }
}

void LoadCableColorArt (StateImage& art)
{
    // A ring round the 16 x 16 swatch that the item places at (11, 10).
    for (int state = 0; state < 3; ++state)
    {
        const auto& scheme = ICON_STATES[state];
        juce::String body = Rect (0, 0, ICON_WIDTH, ICON_HEIGHT, scheme.back) + Rect (ICON_WIDTH - 1.0f, 9, 1, 19, DETAIL);
        // The ring's centre (19, 18) is the swatch's centre, 11 + 8 and 10 + 8. Its inner edge has
        // radius 10.5 - 0.8 = 9.7, which clears the swatch's sides, 8 units from the centre.
        // Moving the swatch means moving the ring.
        body << "<circle cx=\"19\" cy=\"18\" r=\"10.5\" fill=\"none\" stroke=\"" << scheme.glyph
             << "\" stroke-width=\"1.6\"/>";
        if (scheme.bar != nullptr)
            body << Rect (4, ICON_HEIGHT - 3.0f, ICON_WIDTH - 8.0f, 3, scheme.bar);
        LoadSvg (art, Svg (ICON_WIDTH, ICON_HEIGHT, body), (ImageState) state);
    }
}

juce::String TransparencySliderBarArt()
{
    juce::String body = Rect (0, 0, 121, 33, "#4e4f4f");
    body << Rect (7, 15.5f, 107, 2, "#f9f7c4", 1);
    // Eleven ticks, 10.6 apart. The last starts at 7 + 106 = 113 and ends at 114, level with the
    // end of the track line. Ticks 0, 5 and 10 are taller but start higher, so all of them end at
    // y = 13.
    for (int tick = 0; tick <= 10; ++tick)
        body << Rect (7.0f + 10.6f * (float) tick, tick % 5 == 0 ? 9.0f : 11.0f, 1, tick % 5 == 0 ? 4.0f : 2.0f, "#f9f7c4");
    return Svg (121, 33, body);
}

juce::String TransparencyKnobArt()
{
    // The handle and its groove are both centred on (7.5, 18.5), the middle of the 15 x 37
    // picture.
    return Svg (15, 37, Rect (1.5f, 4, 12, 29, "#fff200", 2) + Rect (7, 9, 1, 19, "#4e4f4f"));
}

juce::String RandomColorIconArt()
{
    // Five coloured dots laid out like the five on a die, on a dark disc that fills the whole
    // square.
    return Svg (17, 17, R"(<circle cx="8.5" cy="8.5" r="8.5" fill="#010101"/><circle cx="5" cy="5.5" r="2" fill="#f15c4a"/>
<circle cx="12" cy="5.5" r="2" fill="#fee600"/><circle cx="8.5" cy="8.5" r="2" fill="#9e5ba4"/>
<circle cx="5" cy="11.5" r="2" fill="#64b245"/><circle cx="12" cy="11.5" r="2" fill="#4b9bd5"/>)");
}

void LoadTempoArt (StateImage& art)
{
    // Only normal and hover are loaded; the pushed state gets no art from here.
    for (int state = 0; state < 2; ++state)
    {
        const char* glyph = state == 0 ? "#79797a" : "#a188b9";
        juce::String body = Rect (0, 0, TEMPO_WIDTH, ICON_HEIGHT, "#24192f");
        body << R"(<path d="M10 28 L14 9 H20 L24 28 Z" fill="none" stroke="%G" stroke-width="1.6" stroke-linejoin="round"/>
<path d="M17 24 L22 12" stroke="%G" stroke-width="1.6" stroke-linecap="round"/>
<text x="46" y="22.5" font-size="11" font-weight="bold" text-anchor="middle" fill="%G">BPM</text>)";
        body << "<rect x=\"67.5\" y=\"6.5\" width=\"63\" height=\"24\" rx=\"3\" fill=\"#c9bcd8\" stroke=\""
             << (state == 0 ? DETAIL : "#a188b9") << "\"/>";
        body << Rect (TEMPO_WIDTH - 1.0f, 9, 1, 19, DETAIL);
        // The replacement runs over the whole body, so the metronome and the BPM label change
        // colour together. The value field and divider have fixed colours without a placeholder.
        LoadSvg (art, Svg (TEMPO_WIDTH, ICON_HEIGHT, body.replace ("%G", glyph)), (ImageState) state);
    }
}

juce::String LedArt (bool on)
{
    // Both versions have the same shapes and differ only in colour, so switching the light does
    // not shift it.
    return Svg (27, 7,
                juce::String ("<rect x=\"0.5\" y=\"0.5\" width=\"26\" height=\"6\" rx=\"3\" fill=\"")
                    + (on ? "#00ccff" : "#4d4e4e") + "\" stroke=\"" + (on ? "#0272aa" : "#79797a")
                    + "\"/><rect x=\"5\" y=\"2\" width=\"17\" height=\"1.2\" rx=\"0.6\" fill=\""
                    + (on ? "#93e5f9" : "#999999") + "\"/>");
}

juce::String StarArt (bool filled, juce::Colour fill)
{
    juce::String points;
    // The centre is slightly below the middle of the 15-unit square, because the top tip reaches 7
    // up while the lower tips reach only about 5.7 down.
    constexpr float centreX = 7.5f, centreY = 7.9f, outer = 7.0f, inner = 2.9f;
    for (int i = 0; i < 10; ++i)
    {
        // Even points are tips and odd ones the notches between them, 36 degrees apart and
        // clockwise from the top. Point 0 is (7.5, 0.9), and point 5 is the notch straight below
        // at (7.5, 10.8). The cosine is subtracted because y grows downwards.
        const float radius = (i % 2) == 0 ? outer : inner;
        const float angle = juce::MathConstants<float>::pi * (float) i / 5.0f;
        points << juce::String (centreX + radius * std::sin (angle), 2) << ","
               << juce::String (centreY - radius * std::cos (angle), 2) << " ";
    }
    // The alpha is dropped, so a half-transparent 0x80ffcc00 becomes the opaque "#ffcc00". An
    // outlined star ignores `fill` altogether.
    const auto colour = "#" + fill.toDisplayString (false).toLowerCase();
    return Svg (15, 15, "<polygon points=\"" + points.trim() + "\" fill=\"" + (filled ? colour : juce::String ("#333333"))
                            + "\" stroke=\"" + (filled ? colour : juce::String ("#808080")) + "\" stroke-width=\"1\"/>");
}
} // namespace ToolbarArt
