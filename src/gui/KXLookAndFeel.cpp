#include "gui/KXLookAndFeel.h"

#include "gui/SVNCache.h"
#include "gui/SafeDialog.h"

#include <PlinkettFonts.h>

#include <cstring>

namespace
{
// Opaque ARGB values addressed by position throughout the code below: 3 is the fill of a resting
// button, 6 the highlight and 7 the dark text. Reordering them recolours every widget that uses an
// index.
constexpr juce::uint32 PALETTE[KXLookAndFeel::PALETTE_SIZE] = {
    0xFFD3D3D3, 0xFFA6A6A6, 0xFF666666, 0xFF7A7A7A, 0xFF282828, 0xFFFEE600, 0xFF896AA8, 0xFF010101
};

constexpr juce::uint32 GREY = 0xFF808080;
constexpr juce::uint32 DARK_GREY = 0xFF555555;
constexpr juce::uint32 BLACK = 0xFF000000;
constexpr juce::uint32 LIGHT_GREY = 0xFFD3D3D3;
// Alpha 0x66 is 102 of 255, or 40 percent, so a disabled combo box keeps 60 percent of its own
// colours under the grey.
constexpr juce::uint32 DISABLED_COMBO_VEIL = 0x663C3C3C;
// A colour id, not a colour, although it sits among colours: SetColourScheme registers a colour
// under it and drawDocumentWindowTitleBar looks that up.
constexpr juce::uint32 INACTIVE_TITLE_BAR_ID = 0x5000005;
constexpr float DISABLED_EDITOR_SHADE = 0.5555556f;
constexpr float DISABLED_LABEL_ALPHA = 0.5f;
constexpr int UNLIMITED_LINES = 9999;
// A layout height large enough that only the width makes text wrap.
constexpr float UNLIMITED_LAYOUT_HEIGHT = 10000000.0f;
constexpr float CORNER = 5.0f;
constexpr float MAIN_FONT_HEIGHT = 15.0f;
constexpr float MAC_MAIN_FONT_HEIGHT = 17.0f;
constexpr float COMBO_FONT_HEIGHT = 14.0f;
/** The combo arrow is drawn this much narrower than its art. */
constexpr int COMBO_ARROW_TRIM = 6;

/** The typeface that the program carries itself (SIL Open Font License, src/resources/fonts). */
constexpr const char* OSWALD = "Oswald";

// Builds a new typeface from the embedded data on each call; GetOswaldTypeface keeps one so that
// this is not repeated while the instance exists.
juce::Typeface::Ptr MakeOswaldTypeface()
{
    return juce::Typeface::createSystemTypefaceFor (PlinkettFonts::OswaldRegular_ttf,
                                                    (size_t) PlinkettFonts::OswaldRegular_ttfSize);
}

/** Linux stand-ins for the fonts the instrument names: metric-compatible Liberation families (fonts-liberation). */
struct FontStandIn
{
    const char* name;
    const char* standIn;
};

constexpr FontStandIn FONT_STAND_INS[] = {
    { "Arial", "Liberation Sans" },
    { "Arial Unicode MS", "Liberation Sans" },
    { "Arial Black", "Liberation Sans" },
    { "Helvetica", "Liberation Sans" },
    { "Helvetica Neue", "Liberation Sans" },
    { "Arial Narrow", "Liberation Sans Narrow" },
    { "Times New Roman", "Liberation Serif" },
    { "Times", "Liberation Serif" },
    { "Courier New", "Liberation Mono" },
    { "Courier", "Liberation Mono" },
};

// The arrow pictures share one size, so the arrow does not move when the box is pressed.
const char* const COMBO_ARROW_NORMAL = R"(<svg xmlns="http://www.w3.org/2000/svg" width="29" height="29" viewBox="0 0 29 29">
<rect width="29" height="29" fill="#7a7a7a"/>
<path d="M9.5 12 L14.5 17 L19.5 12" fill="none" stroke="#010101" stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round"/></svg>)";
const char* const COMBO_ARROW_PUSHED = R"(<svg xmlns="http://www.w3.org/2000/svg" width="29" height="29" viewBox="0 0 29 29">
<rect width="29" height="29" fill="#f9e800"/>
<path d="M9.5 12 L14.5 17 L19.5 12" fill="none" stroke="#010101" stroke-width="2.4" stroke-linecap="round" stroke-linejoin="round"/></svg>)";

// This picture also serves as the pressed state of an unselected radio button, see EnsureArt.
const char* const RADIO_ON_NORMAL = R"(<svg xmlns="http://www.w3.org/2000/svg" width="15" height="15" viewBox="0 0 15 15">
<circle cx="7.5" cy="7.5" r="7" fill="#fbe400"/>
<path d="M4.2 7.8 L6.6 10.2 L10.9 5.2" fill="none" stroke="#060606" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/></svg>)";
const char* const RADIO_ON_DISABLED = R"(<svg xmlns="http://www.w3.org/2000/svg" width="15" height="15" viewBox="0 0 15 15">
<circle cx="7.5" cy="7.5" r="7" fill="#9e8f20"/>
<path d="M4.2 7.8 L6.6 10.2 L10.9 5.2" fill="none" stroke="#060606" stroke-width="1.8" stroke-linecap="round" stroke-linejoin="round"/></svg>)";
const char* const RADIO_OFF_NORMAL = R"(<svg xmlns="http://www.w3.org/2000/svg" width="15" height="15" viewBox="0 0 15 15">
<circle cx="7.5" cy="7.5" r="6.5" fill="#060606" stroke="#ffffff" stroke-width="1"/></svg>)";
const char* const RADIO_OFF_HOVER = R"(<svg xmlns="http://www.w3.org/2000/svg" width="15" height="15" viewBox="0 0 15 15">
<circle cx="7.5" cy="7.5" r="6.5" fill="#060606" stroke="#fbe400" stroke-width="1"/></svg>)";
const char* const RADIO_OFF_DISABLED = R"(<svg xmlns="http://www.w3.org/2000/svg" width="15" height="15" viewBox="0 0 15 15">
<circle cx="7.5" cy="7.5" r="6.5" fill="#060606" stroke="#808285" stroke-width="1"/></svg>)";

// The knob sits at x 22.5 when on and 8.5 when off, which mirror each other in a track 31 wide (31
// - 22.5 = 8.5).
const char* const SWITCH_ON_NORMAL = R"(<svg xmlns="http://www.w3.org/2000/svg" width="31" height="17" viewBox="0 0 31 17">
<rect x="0.5" y="0.5" width="30" height="16" rx="8" ry="8" fill="#c747b2" stroke="#373737" stroke-width="1"/>
<circle cx="22.5" cy="8.5" r="6" fill="#dcdcdc"/></svg>)";
const char* const SWITCH_ON_HOVER = R"(<svg xmlns="http://www.w3.org/2000/svg" width="31" height="17" viewBox="0 0 31 17">
<rect x="0.5" y="0.5" width="30" height="16" rx="8" ry="8" fill="#c747b2" stroke="#ffd2fe" stroke-width="1"/>
<circle cx="22.5" cy="8.5" r="6" fill="#dcdcdc"/></svg>)";
const char* const SWITCH_OFF_NORMAL = R"(<svg xmlns="http://www.w3.org/2000/svg" width="31" height="17" viewBox="0 0 31 17">
<rect x="0.5" y="0.5" width="30" height="16" rx="8" ry="8" fill="#24192f" stroke="#373737" stroke-width="1"/>
<circle cx="8.5" cy="8.5" r="6" fill="#79797a"/></svg>)";
const char* const SWITCH_OFF_HOVER = R"(<svg xmlns="http://www.w3.org/2000/svg" width="31" height="17" viewBox="0 0 31 17">
<rect x="0.5" y="0.5" width="30" height="16" rx="8" ry="8" fill="#24192f" stroke="#ffd2fe" stroke-width="1"/>
<circle cx="8.5" cy="8.5" r="6" fill="#79797a"/></svg>)";

// The order of the tests is the priority: a disabled component shows its disabled picture even
// under the mouse, and a press wins over hovering.
ImageState ArtStateFor (const juce::Component& c, bool isHighlighted, bool isDown)
{
    if (! c.isEnabled())
        return IMAGE_STATE_DISABLED;
    if (isDown)
        return IMAGE_STATE_PUSHED;
    if (isHighlighted)
        return IMAGE_STATE_HOVER;
    return IMAGE_STATE_NORMAL;
}

// The SVG must be null-terminated text, since its length is measured with strlen and passed on
// without the terminator.
void LoadArt (StateImage& art, ImageState state, const char* svg)
{
    art.LoadArtToStateFromMemory (svg, std::strlen (svg), state);
}

// The area is passed on as the address of this call's own copy, so that pointer is valid only
// until the call returns.
void PaintArt (juce::Graphics& g, StateImage& art, ImageState state, juce::Rectangle<int> area)
{
    art.Paint (g, state, false, 0.0f, &area);
}
} // namespace

// Set by Init and cleared by the destructor, so it is null before the first Init and again after
// Delete.
KXLookAndFeel* KXLookAndFeel::vlf = nullptr;

//==============================================================================
//==============================================================================
KXLookAndFeel* KXLookAndFeel::Init()
{
    // The null test and the creation below take no lock, so the message thread is what keeps two
    // instances from being made.
    JUCE_ASSERT_MESSAGE_THREAD
    if (vlf == nullptr)
    {
        vlf = new KXLookAndFeel();
        juce::LookAndFeel::setDefaultLookAndFeel (vlf);
        // Typefaces resolved before now did not go through the font stand-ins.
        juce::Typeface::clearTypefaceCache();
    }
    return vlf;
}

// Answers null when there is no instance, so callers have to test the result.
KXLookAndFeel* KXLookAndFeel::getWithoutCreating()
{
    return vlf;
}

// Harmless without an instance, because deleting null does nothing. The destructor clears vlf, so
// a later Init builds a fresh object.
void KXLookAndFeel::Delete()
{
    delete vlf;
}

KXLookAndFeel::KXLookAndFeel()
{
    // The built-in art's drawables live in the shared cache for as long as this object does.
    SVNCache::AddInstance();
    mainFont = juce::Font();
    comboBoxFont = juce::Font();
    // The palette has to be filled before the colour scheme is set up, which copies its values
    // rather than referring to them.
    for (int i = 0; i < PALETTE_SIZE; ++i)
        palette[(size_t) i] = juce::Colour (PALETTE[i]);

    SetUpDefaultColorScheme();

    // JUCE reports macOS as a family bit combined with a release number, so the bit is masked out
    // instead of comparing for equality.
    if ((juce::SystemStats::getOperatingSystemType() & juce::SystemStats::MacOSX) != 0)
        mainFont = juce::Font ("Arial Unicode MS", MAC_MAIN_FONT_HEIGHT, juce::Font::plain);
    else
        mainFont = juce::Font ("Arial", MAIN_FONT_HEIGHT, juce::Font::plain);
    comboBoxFont = juce::Font ("Arial", COMBO_FONT_HEIGHT, juce::Font::plain);
}

KXLookAndFeel::~KXLookAndFeel()
{
    // The default is reset only while it is still this object, so a look installed later by
    // someone else stays in place. Passing null returns JUCE to its own default, and the cache is
    // cleared because its typefaces were resolved through this object's font mapping.
    if (&juce::LookAndFeel::getDefaultLookAndFeel() == this)
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        juce::Typeface::clearTypefaceCache();
    }
    if (vlf == this)
        vlf = nullptr;

    // The art lets go of its drawables before this object gives up its hold on the shared cache
    // they live in.
    for (auto* art : { &comboArrowArt, &radioOnArt, &radioOffArt, &switchOnArt, &switchOffArt })
        art->ClearAll();
    SVNCache::ReleaseInstance();
}

//==============================================================================
juce::String KXLookAndFeel::MapFontName (const juce::String& name)
{
    for (const auto& entry : FONT_STAND_INS)
        if (name.equalsIgnoreCase (entry.name))
            return entry.standIn;
    return name;
}

// With an instance the typeface is made on first use and kept in it; without one each call makes
// its own, so the typeface can be had before Init and after Delete.
juce::Typeface::Ptr KXLookAndFeel::GetOswaldTypeface()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (vlf == nullptr)
        return MakeOswaldTypeface();
    if (vlf->oswaldTypeface == nullptr)
        vlf->oswaldTypeface = MakeOswaldTypeface();
    return vlf->oswaldTypeface;
}

juce::Typeface::Ptr KXLookAndFeel::getTypefaceForFont (const juce::Font& font)
{
    auto name = font.getTypefaceName();
    // Oswald has only its regular style here: the bold and italic forms draw in it too.
    if (name.equalsIgnoreCase (OSWALD))
        return GetOswaldTypeface();
    if (name == juce::Font::getDefaultSansSerifFontName())
        name = "Arial";

    const auto standIn = MapFontName (name);
    if (standIn == name)
        return juce::LookAndFeel_V4::getTypefaceForFont (font);

    // Changing only the name on a copy keeps the height and style: bold Helvetica becomes bold
    // Liberation Sans. The default lookup is used because it asks the system directly and does not
    // come back through this method.
    juce::Font mapped (font);
    mapped.setTypefaceName (standIn);
    return juce::Font::getDefaultTypefaceForFont (mapped);
}

void KXLookAndFeel::SetUpDefaultColorScheme()
{
    setDefaultSansSerifTypefaceName ("Arial");

    const auto p = [this] (int i) { return palette[(size_t) i]; };
    // Clearing first lets the method run again after a palette change without leaving old entries
    // behind.
    namedColours.clear();
    namedColours.set ("button-normal", p (3));
    // Hover, pushed and focused share one palette entry, so a button that is not toggled keeps the
    // same fill when the pointer over it presses.
    namedColours.set ("button-hover", p (6));
    namedColours.set ("button-pushed", p (6));
    namedColours.set ("button-focused", p (6));
    namedColours.set ("button-outline-normal", juce::Colour (DARK_GREY));
    namedColours.set ("button-outline-hover-pushed", juce::Colour (BLACK));
    namedColours.set ("button-outline-focused-normal", juce::Colour (GREY));
    namedColours.set ("button-outline-focused-hover-pushed", juce::Colour (BLACK));
    namedColours.set ("button-text-normal", p (7));
    namedColours.set ("button-text-hover", p (7));
    namedColours.set ("button-text-pushed", p (7));
    namedColours.set ("button-text-disabled", juce::Colour (DARK_GREY));

    // The JUCE colour ids are set from the same palette, so both tables agree whenever this method
    // has run.
    SetColourScheme();
}

void KXLookAndFeel::EnsureArt()
{
    // The built-in art is read when something first draws with it: an instance whose window never opens needs none.
    if (artLoaded)
        return;
    // Set before the loading starts, so the pictures are loaded only once per instance.
    artLoaded = true;
    LoadArt (radioOnArt, IMAGE_STATE_NORMAL, RADIO_ON_NORMAL);
    LoadArt (radioOnArt, IMAGE_STATE_DISABLED, RADIO_ON_DISABLED);
    LoadArt (radioOffArt, IMAGE_STATE_NORMAL, RADIO_OFF_NORMAL);
    LoadArt (radioOffArt, IMAGE_STATE_HOVER, RADIO_OFF_HOVER);
    // Pressing an unselected radio button already shows the selected picture, a preview of what
    // releasing the mouse will do.
    LoadArt (radioOffArt, IMAGE_STATE_PUSHED, RADIO_ON_NORMAL);
    LoadArt (radioOffArt, IMAGE_STATE_DISABLED, RADIO_OFF_DISABLED);
    // The switches get only normal and hover pictures, and drawToggleButton asks for no others.
    LoadArt (switchOnArt, IMAGE_STATE_NORMAL, SWITCH_ON_NORMAL);
    LoadArt (switchOnArt, IMAGE_STATE_HOVER, SWITCH_ON_HOVER);
    LoadArt (switchOffArt, IMAGE_STATE_NORMAL, SWITCH_OFF_NORMAL);
    LoadArt (switchOffArt, IMAGE_STATE_HOVER, SWITCH_OFF_HOVER);
    LoadArt (comboArrowArt, IMAGE_STATE_NORMAL, COMBO_ARROW_NORMAL);
    // Hover repeats the normal picture, so only a press changes the arrow.
    LoadArt (comboArrowArt, IMAGE_STATE_HOVER, COMBO_ARROW_NORMAL);
    LoadArt (comboArrowArt, IMAGE_STATE_PUSHED, COMBO_ARROW_PUSHED);
}

void KXLookAndFeel::SetColourScheme()
{
    const auto p = [this] (int i) { return palette[(size_t) i]; };
    // Pairs a JUCE or dialog colour id with its colour. Entries written with p follow the palette,
    // while the literal ones stay the same when the palette changes.
    const std::pair<int, juce::Colour> scheme[] = {
        { 0x1003200, juce::Colour (0xFF24192F) }, // toolbar background
        { 0x1002800, p (4) },                     // list box background
        { 0x1002810, p (3) },                     // list box outline
        { 0x1002820, juce::Colour (0xFFA188B9) }, // list box text
        { 0x1000500, juce::Colour (0xFF252525) }, // tree view background
        { 0x1000100, p (0) },                     // text button background
        { 0x1000101, p (6) },                     // text button background when on
        { 0x1000102, p (7) },                     // text button text when off
        { 0x1000103, p (7) },                     // text button text when on
        { 0x1004013, p (6) },                     // drawable button text when on
        { 0x1005700, p (4) },                     // resizable window background
        { SafeDialog::backgroundColourId, p (4) },
        { SafeDialog::titleBarColourId, p (6) },
        { SafeDialog::titleTextColourId, p (7) },
        { 0x5000003, p (3) },
        { 0x5000004, p (4) },
        { (int) INACTIVE_TITLE_BAR_ID, juce::Colour (0xFF56566B) },
        { 1, p (4) },
        { 4, p (7) },
        { 0x1005701, p (7) },                     // document window text
        { 0x1001800, p (3) },                     // alert window background
        { 0x1001810, juce::Colour (0xFFFFFFFF) }, // alert window text
        { 0x1001820, p (7) },                     // alert window outline
        { 0x1000281, juce::Colour (0xFFFFFFFF) }, // label text
        { 0x1000284, p (7) },                     // label text while editing
        { 0x1003800, p (0) },                     // table header text
        { 0x1003810, p (4) },                     // table header background
        { 0x1003820, juce::Colour (0xFF664F7D) }, // table header outline
        { 0x1003830, juce::Colour (0xFF898958) }, // table header highlight
        { 0x1000700, juce::Colour (0xFF323232) }, // popup menu background
        { 0x1000600, juce::Colour (0xFFFFFFFF) }, // popup menu text
        { 0x1000601, juce::Colour (0xFFFFFFFF) }, // popup menu header text
        { 0x1000900, p (6) },                     // popup menu highlighted background
        { 0x1000800, juce::Colour (0xFFFFFFFF) }, // popup menu highlighted text
        { 0x1000200, p (0) },                     // text editor background
        { 0x1000201, p (7) },                     // text editor text
        { 0x1000202, p (6) },                     // text editor highlight
        { 0x1000203, p (7) },                     // text editor highlighted text
        { 0x1000205, p (2) },                     // text editor outline
        { 0x1000206, p (3) },                     // text editor focused outline
        { 0x1000640, p (0) },                     // file browser current-path box background
        { 0x1000641, p (7) },                     // file browser current-path box text
        { 0x1000643, p (0) },                     // file browser file-name box background
        { 0x1000644, p (7) },                     // file browser file-name box text
        { 0x1000300, p (4) },                     // scroll bar background
        { 0x1000400, p (3) },                     // scroll bar thumb
        { 0x1005800, p (4) },                     // tabbed component background
        { 0x1000AF0, p (4).withAlpha ((juce::uint8) 0xCC) }, // bubble background
        { 0x1000AF1, p (3) },                     // bubble outline
        { 0x1001C00, p (1) },                     // tooltip text
        { 0x1001900, p (0) },                     // progress bar background
        { 0x1001A00, p (6) },                     // progress bar foreground
        { 0x1000B00, juce::Colour (0xFF323232) }, // combo box background
        { 0x1000A00, juce::Colour (0xFF000000) }, // combo box text
        { 0x1000C00, juce::Colour (0xFFFFFFFF) }, // combo box outline
        { 0x1000D00, juce::Colour (0xFF7A7A7A) }, // combo box button
        { 0x1000E00, juce::Colour (0xFF000000) }, // combo box arrow
        { 0x1000F00, juce::Colour (0xFF5A5A5A) }, // combo box focused outline
    };

    // The pairs are applied in order, so a repeated id would end with its last colour. Ids that
    // are not listed keep what the base class gave them.
    for (const auto& [id, colour] : scheme)
        setColour (id, colour);
}

juce::Colour KXLookAndFeel::GetNamedColour (const juce::String& name) const
{
    // An unknown name gives fully transparent black, so a misspelt name shows up as something not
    // drawn rather than as an error.
    return namedColours.contains (name) ? namedColours[name] : juce::Colour (0x00000000);
}

juce::Colour KXLookAndFeel::GetPaletteColour (int index) const
{
    // Out-of-range indexes are clamped: -1 gives the first entry and PALETTE_SIZE gives the last.
    return palette[(size_t) juce::jlimit (0, PALETTE_SIZE - 1, index)];
}

//==============================================================================
int KXLookAndFeel::getDefaultScrollbarWidth()
{
    return SCROLLBAR_WIDTH;
}

// The background colour that JUCE passes in is ignored. The fill comes from the named colours, or
// from the button's own properties when its style is round, so setting the button's background
// colour id has no effect here.
void KXLookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                          bool isHighlighted, bool isDown)
{
    const auto& props = button.getProperties();
    const int w = button.getWidth();
    const int h = button.getHeight();

    juce::Colour fill;
    // A toggled button swaps the roles: it rests in the pushed colour and shows the normal one
    // while held down. Hovering over it does not change the fill.
    if (! button.getToggleState())
        fill = GetNamedColour (isDown ? "button-pushed" : isHighlighted ? "button-hover" : "button-normal");
    else
        fill = GetNamedColour (isDown ? "button-normal" : "button-pushed");

    juce::Colour outline;
    // The argument makes focus on a child of the button count as well.
    if (button.hasKeyboardFocus (true))
        outline = GetNamedColour ((isHighlighted || isDown) ? "button-outline-focused-hover-pushed" : "button-focused");
    else
        outline = GetNamedColour ((isHighlighted || isDown) ? "button-outline-hover-pushed" : "button-outline-normal");

    // The round style chooses its own fill and outline, so the ones worked out above, including
    // the toggle and focus colours, do not apply to it.
    if (props["style"].toString() == "round")
    {
        // A missing curveSize reads as 0 and is raised to 1, while a value of 6 stays 6.
        const float corner = (float) juce::jmax (1.0, (double) props["curveSize"]);
        if (! isHighlighted && ! isDown)
        {
            const auto text = props["backButtonColor"].toString();
            // Without the property the resting button is transparent and shows what lies behind
            // it. The text is read as hexadecimal ARGB, so it needs its alpha digits: ff102030 is
            // opaque, but 102030 has alpha 0 and is invisible.
            fill = text.isEmpty() ? juce::Colour (0x00000000) : juce::Colour::fromString (text);
        }
        else
        {
            fill = GetNamedColour ("button-pushed");
        }

        // Inset by one pixel on each side so that the outline is not clipped at the edge: a button
        // of 80 by 24 gives an area of 78 by 22 at (1, 1). The lower limit keeps tiny buttons from
        // getting a negative size.
        const juce::Rectangle<float> area (1.0f, 1.0f, (float) juce::jmax (0, w - 2), (float) juce::jmax (0, h - 2));
        g.setColour (fill);
        g.fillRoundedRectangle (area, corner);
        g.setColour (isDown ? juce::Colour (BLACK) : isHighlighted ? juce::Colour (DARK_GREY) : juce::Colour (LIGHT_GREY));
        g.drawRoundedRectangle (area, corner, 1.0f);
        return;
    }

    g.setColour (fill);
    g.fillRect (0, 0, w, h);
    // Drawn after the fill, because the one-pixel frame covers the outermost pixels of the same
    // rectangle.
    g.setColour (outline);
    g.drawRect (0, 0, w, h, 1);
}

void KXLookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isHighlighted, bool isDown)
{
    const auto& props = button.getProperties();
    juce::Colour colour;

    // Being disabled is tested first, so a disabled round button gets the disabled colour and not
    // white.
    if (! button.isEnabled())
        colour = GetNamedColour ("button-text-disabled");
    else if (props["style"].toString() == "round" && ! isHighlighted && ! isDown)
        colour = juce::Colours::white;
    else
        colour = GetNamedColour (isDown ? "button-text-pushed" : isHighlighted ? "button-text-hover" : "button-text-normal");

    // The button's own textColor is applied last and wins over every state, the disabled one
    // included. It is hexadecimal ARGB, like backButtonColor.
    if (const auto custom = props["textColor"].toString(); custom.isNotEmpty())
        colour = juce::Colour::fromString (custom);

    g.setColour (colour);
    g.drawText (button.getButtonText(), 0, 0, button.getWidth(), button.getHeight(), juce::Justification::centred,
                true);
}

void KXLookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool isHighlighted, bool isDown)
{
    // Only toggles marked with this style become switches. For the others the base class draws the
    // button and calls drawTickBox, which leads back to the override below for radio buttons.
    if (button.getProperties()["style"].toString() != "custom_checkbox_slider")
    {
        juce::LookAndFeel_V4::drawToggleButton (g, button, isHighlighted, isDown);
        return;
    }

    EnsureArt();
    auto& art = button.getToggleState() ? switchOnArt : switchOffArt;
    // A press uses the hover picture. The on or off look comes from the toggle state alone, so the
    // knob moves only once the state has changed.
    PaintArt (g, art, (isHighlighted || isDown) ? IMAGE_STATE_HOVER : IMAGE_STATE_NORMAL, button.getLocalBounds());
}

void KXLookAndFeel::drawTickBox (juce::Graphics& g, juce::Component& component, float x, float y, float w, float h,
                                 bool ticked, bool isEnabled, bool isHighlighted, bool isDown)
{
    auto* toggle = dynamic_cast<juce::ToggleButton*> (&component);
    // In JUCE a group id of 0 means the button belongs to no radio group, so it keeps the ordinary
    // tick box.
    if (toggle == nullptr || toggle->getRadioGroupId() == 0)
    {
        juce::LookAndFeel_V4::drawTickBox (g, component, x, y, w, h, ticked, isEnabled, isHighlighted, isDown);
        return;
    }

    const auto area = juce::Rectangle<float> (x, y, w, h).toNearestInt();
    EnsureArt();
    // The enabled state is asked of the component itself, not taken from the isEnabled argument,
    // which only the base class call uses.
    PaintArt (g, ticked ? radioOnArt : radioOffArt, ArtStateFor (component, isHighlighted, isDown), area);
}

void KXLookAndFeel::drawProgressBar (juce::Graphics& g, juce::ProgressBar& bar, int width, int height,
                                     double progress, const juce::String& textToShow)
{
    g.setColour (bar.findColour (juce::ProgressBar::backgroundColourId));
    g.fillRect (0, 0, width, height);

    // At progress 0 the width is -1: nothing shows.
    const int filled = (int) (width * progress) - 1;
    // With a width of 200, progress 0.5 fills 99 pixels and progress 1 fills 199. A negative
    // progress gives a negative width and draws no bar.
    if (filled > 0)
    {
        g.setColour (bar.findColour (juce::ProgressBar::foregroundColourId));
        g.fillRect (0, 0, filled, height);
    }

    // The property is a grey level used for red, green and blue alike. When it is missing it reads
    // as 0 and the text is black; 300 is limited to 255.
    const auto level = (juce::uint8) juce::jlimit (0, 255, (int) bar.getProperties()["text-color-val"]);
    g.setColour (juce::Colour (level, level, level));
    g.drawFittedText (textToShow, 0, 0, width, height, juce::Justification::centred, 1);
}

void KXLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    // An editor directly inside an alert window gets a plain fill and a line along its bottom row
    // only. It returns before the shading below, so it looks the same when disabled.
    if (dynamic_cast<juce::AlertWindow*> (editor.getParentComponent()) != nullptr)
    {
        g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
        g.fillRect (0, 0, width, height);
        g.setColour (editor.findColour (juce::TextEditor::outlineColourId));
        g.fillRect (0, height - 1, width, 1);
        return;
    }

    auto colour = editor.findColour (juce::TextEditor::backgroundColourId);
    // Each colour channel is scaled and cut to a whole number while the alpha stays: a channel of
    // 211 becomes 117.
    if (! editor.isEnabled())
        colour = juce::Colour ((juce::uint8) (colour.getRed() * DISABLED_EDITOR_SHADE),
                               (juce::uint8) (colour.getGreen() * DISABLED_EDITOR_SHADE),
                               (juce::uint8) (colour.getBlue() * DISABLED_EDITOR_SHADE), colour.getAlpha());
    g.fillAll (colour);
}

juce::Font KXLookAndFeel::getPopupMenuFont()
{
    // The constructor makes this font 17 high on macOS and 15 elsewhere, whereas the combo box
    // font is 14 on every platform.
    return mainFont;
}

void KXLookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int, int, int, int,
                                  juce::ComboBox& box)
{
    // The background is taken straight from the palette, so the box's own background colour id
    // does not affect it.
    g.setColour (palette[1]);
    g.fillRect (0, 0, width, height);

    EnsureArt();
    // The size is read from the art, so EnsureArt has to run first. For art of 29 by 29 in a box
    // of 100 by 30 the arrow goes to x 77 and y 1, 23 wide and 29 high, flush with the right edge
    // and centred vertically.
    const int artW = comboArrowArt.fullBounds.getWidth();
    const int artH = comboArrowArt.fullBounds.getHeight();
    PaintArt (g, comboArrowArt, isButtonDown ? IMAGE_STATE_PUSHED : IMAGE_STATE_NORMAL,
              { width - (artW - COMBO_ARROW_TRIM), height / 2 - artH / 2, artW - COMBO_ARROW_TRIM, artH });

    // Painted last, so that the veil dims the arrow along with the background.
    if (! box.isEnabled())
    {
        g.setColour (juce::Colour (DISABLED_COMBO_VEIL));
        g.fillRect (0, 0, width, height);
    }
}

juce::Font KXLookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return comboBoxFont;
}

juce::PopupMenu::Options KXLookAndFeel::getOptionsForComboBoxPopupMenu (juce::ComboBox& box, juce::Label& label)
{
    juce::String longest;
    // The longest item is picked by its number of characters and only that one is measured; among
    // equals the first is kept.
    for (int i = 0; i < box.getNumItems(); ++i)
        if (box.getItemText (i).length() > longest.length())
            longest = box.getItemText (i);

    // The popup is at least two pixels narrower than the box or as wide as the longest item: a box
    // of 120 with an item of 150 gives 150, and with an item of 60 gives 118. A box without items
    // measures an empty text.
    const int minimumWidth = juce::jmax (box.getWidth() - 2, label.getFont().getStringWidth (longest));
    return juce::LookAndFeel_V4::getOptionsForComboBoxPopupMenu (box, label)
        .withTargetComponent (&box)
        .withMinimumWidth (minimumWidth);
}

void KXLookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    g.fillAll (label.findColour (juce::Label::backgroundColourId));
    const float alpha = label.isEnabled() ? 1.0f : DISABLED_LABEL_ALPHA;

    // While the label is being edited its text is left to the editor on top of it, and only the
    // background and outline are drawn here.
    if (! label.isBeingEdited())
    {
        const auto textColour = label.findColour (juce::Label::textColourId).withMultipliedAlpha (alpha);
        const auto font = getLabelFont (label);
        const auto textArea = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
        const auto& props = label.getProperties();
        g.setColour (textColour);
        g.setFont (font);

        if (props["multiLine"].toString() == "on")
        {
            // Only a leading other than 0 needs the attributed layout, which can space lines;
            // otherwise the text is drawn fitted into the area.
            const auto leading = (float) props.getWithDefault ("leading", 0.0f);
            if (leading != 0.0f)
            {
                juce::AttributedString text;
                text.append (label.getText(), font, textColour);
                text.setLineSpacing (leading);
                text.setJustification (label.getJustificationType());
                text.setWordWrap (juce::AttributedString::byWord);
                juce::TextLayout layout;
                layout.createLayout (text, (float) textArea.getWidth(), UNLIMITED_LAYOUT_HEIGHT);
                layout.draw (g, textArea.toFloat());
            }
            else
            {
                // A missing maxLines reads as 0, which means no limit and is replaced by a large
                // count.
                int maxLines = (int) props["maxLines"];
                if (maxLines == 0)
                    maxLines = UNLIMITED_LINES;
                g.drawFittedText (label.getText(), textArea, label.getJustificationType(), maxLines);
            }
        }
        else
        {
            // As many whole lines as fit the height, and at least one: 40 pixels with a font 15
            // high give 2 lines, and 10 pixels still give 1.
            const int lines = juce::jmax (1, (int) ((float) textArea.getHeight() / font.getHeight()));
            g.drawFittedText (label.getText(), textArea, label.getJustificationType(), lines,
                              label.getMinimumHorizontalScale());
        }

        // This only chooses the colour; the frame itself is drawn by the last statement, after
        // either branch.
        g.setColour (label.findColour (juce::Label::outlineColourId).withMultipliedAlpha (alpha));
    }
    else if (label.isEnabled())
    {
        g.setColour (label.findColour (juce::Label::outlineColourId));
    }

    g.drawRect (label.getLocalBounds());
}

// Used both for measuring in getTooltipBounds and for drawing in drawTooltip, so that the lines
// break the same way in both. A change made to only one of them would let the text outgrow its
// box.
juce::TextLayout KXLookAndFeel::layoutTooltipTextMine (const juce::String& text, juce::Colour colour)
{
    juce::AttributedString s;
    s.setJustification (juce::Justification::centred);
    s.setWordWrap (juce::AttributedString::byWord);
    s.append (text, juce::Font (TOOLTIP_FONT_HEIGHT, juce::Font::plain), colour);

    juce::TextLayout layout;
    layout.createLayoutWithBalancedLineLengths (s, TOOLTIP_MAX_WIDTH);
    return layout;
}

juce::Rectangle<int> KXLookAndFeel::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                                      juce::Rectangle<int> parentArea)
{
    // The colour does not matter here, since the layout is only measured.
    const auto layout = layoutTooltipTextMine (tipText, juce::Colours::black);
    const int w = (int) (layout.getWidth() + 14.0f);
    const int h = (int) (layout.getHeight() + 6.0f);

    // The tip opens towards the middle of the area. With a tip of 114 by 26 in an area of 1000 by
    // 800, a pointer at (100, 100) puts it at (124, 106), and one at (900, 700) puts it at (774,
    // 668). The last step moves it back inside if it still sticks out.
    const int x = screenPos.x < parentArea.getCentreX() ? screenPos.x + 24 : screenPos.x - (w + 12);
    const int y = screenPos.y < parentArea.getCentreY() ? screenPos.y + 6 : screenPos.y - (h + 6);
    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void KXLookAndFeel::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    const juce::Rectangle<float> box (0.0f, 0.0f, (float) width, (float) height);
    g.setColour (findColour (juce::TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (box, CORNER);
    g.setColour (findColour (juce::TooltipWindow::outlineColourId));
    // The half-pixel inset centres the one-pixel line on the outermost pixels, which keeps the
    // straight edges sharp and inside the box.
    g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, CORNER, 1.0f);

    // The centred text is placed in the whole box, which shares the padding added by
    // getTooltipBounds between opposite sides.
    layoutTooltipTextMine (text, findColour (juce::TooltipWindow::textColourId)).draw (g, box);
}

void KXLookAndFeel::drawDocumentWindowTitleBar (juce::DocumentWindow& window, juce::Graphics& g, int w, int h,
                                                int titleSpaceX, int titleSpaceW, const juce::Image*,
                                                bool drawTitleTextOnLeft)
{
    g.setColour (window.isActiveWindow() ? findColour (SafeDialog::titleBarColourId)
                                         : findColour ((int) INACTIVE_TITLE_BAR_ID));
    g.fillRect (0, 0, w, h);

    constexpr float titleFontScale = 0.6f;
    // The title scales with the bar: a bar 30 high gets a font 18 high.
    g.setFont (juce::Font ((float) h * titleFontScale));
    g.setColour (findColour (SafeDialog::titleTextColourId));
    g.drawText (window.getName(), titleSpaceX, 1, titleSpaceW, juce::jmax (0, h - 2),
                drawTitleTextOnLeft ? juce::Justification::centredLeft : juce::Justification::centred, true);
}

juce::Button* KXLookAndFeel::createDocumentWindowButton (int buttonType)
{
    // Only the close button is made. Null for the other types leaves the window without them.
    if (buttonType != juce::DocumentWindow::closeButton)
        return nullptr;
    // Released from its smart pointer because the window that asked for the button takes ownership
    // of it.
    return SafeDialog::MakeCloseButton().release();
}

void KXLookAndFeel::drawStretchableLayoutResizerBar (juce::Graphics& g, int, int, bool, bool isMouseOver,
                                                     bool isMouseDragging)
{
    // The bar stays invisible until the mouse is over it or drags it.
    if (isMouseOver || isMouseDragging)
        g.fillAll (palette[6]);
}

int KXLookAndFeel::getTabButtonSpaceAroundImage()
{
    return 0;
}

void KXLookAndFeel::drawTabButton (juce::TabBarButton& button, juce::Graphics& g, bool isMouseOver, bool isMouseDown)
{
    const int w = button.getWidth();
    const int h = button.getHeight();
    const int index = button.getIndex();
    const int numTabs = button.getTabbedButtonBar().getNumTabs();

    // The front tab always has the pushed colour, so hovering over it does not change its fill.
    const auto fill = GetNamedColour ((isMouseDown || button.isFrontTab()) ? "button-pushed"
                                      : isMouseOver                        ? "button-hover"
                                                                           : "button-normal");

    juce::Path shape;
    // The first tab's shape runs 5 pixels past the right and bottom edges, so only its top left
    // corner appears rounded: 80 by 24 becomes 85 by 29. The last tab starts at x -5 instead and
    // shows only a rounded top right corner. A single tab has index 0 and is treated as the first;
    // tabs in between are square.
    if (index == 0)
        shape.addRoundedRectangle (0.0f, 0.0f, (float) (w + 5), (float) (h + 5), CORNER);
    else if (index == numTabs - 1)
        shape.addRoundedRectangle (-5.0f, 0.0f, (float) juce::jmax (0, w + 5), (float) (h + 5), CORNER);
    else
        shape.addRectangle (0.0f, 0.0f, (float) w, (float) h);

    g.setColour (fill);
    g.fillPath (shape);

    const bool active = isMouseOver || isMouseDown;
    // Unlike in drawButtonBackground, only focus on the tab itself counts here, not focus on a
    // child.
    if (button.hasKeyboardFocus (false))
        g.setColour (GetNamedColour (active ? "button-outline-focused-hover-pushed" : "button-outline-focused-normal"));
    else
        g.setColour (GetNamedColour (active ? "button-outline-hover-pushed" : "button-outline-normal"));
    g.strokePath (shape, juce::PathStrokeType (1.0f));

    g.setColour (GetNamedColour (isMouseDown ? "button-text-pushed" : isMouseOver ? "button-text-hover"
                                                                                 : "button-text-normal"));
    // The text keeps 4 pixels free on either side, so a tab 80 wide leaves 72 for it, and it is
    // fitted into one line.
    g.drawFittedText (button.getButtonText(), 4, 0, juce::jmax (0, w - 8), h, juce::Justification::centred, 1);
}
