/*
 * Paints controls through KXLookAndFeel into off-screen images and checks single pixels, alpha
 * levels and ink sizes, next to direct checks of its colours, fonts and tooltip bounds. Most
 * drawing tests call a draw method with hand-picked state flags, so neither a window nor mouse
 * events are needed. The fixture makes the shared instance before each test and deletes it
 * afterwards. A test that deletes it midway has to call Init again, because the fixture's pointer
 * would otherwise dangle.
 */
#include "DialogFixtures.h"

#include "gui/KXLookAndFeel.h"
#include "gui/SVNCache.h"

#include <functional>

namespace
{
const juce::Colour PALETTE_3 (0xFF7A7A7A);
const juce::Colour PALETTE_6 (0xFF896AA8);

// The image starts fully transparent, so alpha 0 in the result means that nothing was drawn there.
// The callback runs before Render returns, which lets callers capture locals by reference.
juce::Image Render (int w, int h, const std::function<void (juce::Graphics&)>& draw)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    draw (g);
    return image;
}

/** Bounding box of the pixels whose alpha is above `threshold`. */
juce::Rectangle<int> InkBounds (const juce::Image& image, int threshold = 40)
{
    // Grows by one pixel-sized rectangle per hit. The first hit replaces the empty rectangle
    // instead of joining it, and an image without ink returns an empty one.
    juce::Rectangle<int> ink;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() > threshold)
                ink = ink.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : ink.getUnion ({ x, y, 1, 1 });
    return ink;
}

// Gives the strongest alpha in the image. Glyph edges are anti-aliased, so the maximum shows the
// opacity the text was drawn with, and 0 proves that nothing was drawn.
int MaxAlpha (const juce::Image& image)
{
    int alpha = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            alpha = juce::jmax (alpha, (int) image.getPixelAt (x, y).getAlpha());
    return alpha;
}
} // namespace

class LookAndFeel : public ::testing::Test
{
protected:
    void SetUp() override { lnf = KXLookAndFeel::Init(); }
    void TearDown() override { KXLookAndFeel::Delete(); }

    // Not owned here: the instance is released through KXLookAndFeel::Delete, so the pointer must
    // be fetched again after each deletion inside a test.
    KXLookAndFeel* lnf = nullptr;
};

TEST_F (LookAndFeel, IsOneSharedDefaultMadeAgainAfterDeletion)
{
    // SetUp has already called Init, so this second call has to hand back the existing instance.
    EXPECT_EQ (KXLookAndFeel::Init(), lnf);
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), lnf);

    KXLookAndFeel::Delete();
    EXPECT_EQ (KXLookAndFeel::getWithoutCreating(), nullptr);
    // From here until the next Init, lnf points to a deleted object. Only its address is compared;
    // it must not be dereferenced.
    EXPECT_NE (&juce::LookAndFeel::getDefaultLookAndFeel(), static_cast<juce::LookAndFeel*> (lnf));

    lnf = KXLookAndFeel::Init();
    EXPECT_EQ (&juce::LookAndFeel::getDefaultLookAndFeel(), lnf);
}

TEST_F (LookAndFeel, ColoursComeFromThePaletteAndTheNamedTable)
{
    EXPECT_EQ (lnf->GetNamedColour ("button-hover"), PALETTE_6);
    EXPECT_EQ (lnf->GetNamedColour ("button-normal"), PALETTE_3);
    // An unknown name yields fully transparent black, so a misspelt name paints nothing instead of
    // failing.
    EXPECT_EQ (lnf->GetNamedColour ("no-such-colour"), juce::Colour (0x00000000));
    EXPECT_EQ (lnf->findColour (SafeDialog::titleBarColourId), PALETTE_6);
    EXPECT_EQ (lnf->findColour (SafeDialog::backgroundColourId), juce::Colour (0xFF282828));
    EXPECT_EQ (lnf->findColour (juce::Label::textColourId), juce::Colours::white);
    // The same grey as the dialog background, but with alpha 0xCC, which is 204 of 255 or 80
    // percent.
    EXPECT_EQ (lnf->findColour (juce::BubbleComponent::backgroundColourId), juce::Colour (0xCC282828));
    EXPECT_EQ (lnf->getDefaultScrollbarWidth(), 11);
}

TEST_F (LookAndFeel, FontsTheInstrumentNamesResolveToLiberationStandIns)
{
    EXPECT_EQ (KXLookAndFeel::MapFontName ("arial"), "Liberation Sans");
    EXPECT_EQ (KXLookAndFeel::MapFontName ("Times New Roman"), "Liberation Serif");
    EXPECT_EQ (KXLookAndFeel::MapFontName ("Courier New"), "Liberation Mono");
    // A name without a mapping comes back unchanged.
    EXPECT_EQ (KXLookAndFeel::MapFontName ("Plinkett Sans"), "Plinkett Sans");

    // These checks go through juce::Font, so they prove that the mapping is applied when JUCE
    // resolves a typeface, not just when MapFontName is called directly.
    EXPECT_EQ (juce::Font ("Arial", 15.0f, juce::Font::plain).getTypefacePtr()->getName(), "Liberation Sans");
    EXPECT_EQ (juce::Font (12.0f).getTypefacePtr()->getName(), "Liberation Sans") << "the default sans-serif is Arial";
    EXPECT_EQ (juce::Font ("Arial", 15.0f, juce::Font::bold).getTypefacePtr()->getStyle(), "Bold");
    EXPECT_EQ (lnf->getPopupMenuFont().getHeight(), 15.0f);
}

TEST_F (LookAndFeel, ButtonBackgroundsFollowToggleAndPressStates)
{
    struct Case
    {
        const char* what;
        bool toggled, highlighted, down;
        juce::Colour fill, outline;
    };
    // Hover or press swaps the fill and turns the outline black. An untoggled button goes from
    // PALETTE_3 to PALETTE_6, while a toggled one starts at PALETTE_6 and goes back to PALETTE_3
    // when pressed.
    const Case cases[] = {
        { "normal", false, false, false, PALETTE_3, juce::Colour (0xFF555555) },
        { "hover", false, true, false, PALETTE_6, juce::Colours::black },
        { "pressed", false, false, true, PALETTE_6, juce::Colours::black },
        { "toggled on", true, false, false, PALETTE_6, juce::Colour (0xFF555555) },
        { "toggled on, pressed", true, false, true, PALETTE_3, juce::Colours::black },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        juce::TextButton button ("b");
        button.setSize (40, 20);
        button.setToggleState (c.toggled, juce::dontSendNotification);
        const auto image = Render (40, 20, [&] (juce::Graphics& g) {
            // Red appears in no expected value, so the checks also prove that this style ignores
            // the background colour passed in.
            lnf->drawButtonBackground (g, button, juce::Colours::red, c.highlighted, c.down);
        });
        // The middle of the 40 by 20 button gives the fill, and column 0 gives the outline. The
        // button's text is not painted by this call, so it cannot cover the middle pixel.
        EXPECT_EQ (image.getPixelAt (20, 10), c.fill);
        EXPECT_EQ (image.getPixelAt (0, 10), c.outline);
    }

    // Round style: an empty back colour fills nothing, yet the light-grey outline shows.
    juce::TextButton round ("r");
    round.setSize (40, 20);
    round.getProperties().set ("style", "round");
    round.getProperties().set ("curveSize", 4);
    auto image = Render (40, 20, [&] (juce::Graphics& g) { lnf->drawButtonBackground (g, round, {}, false, false); });
    EXPECT_EQ (image.getPixelAt (20, 10).getAlpha(), 0);
    // Sampled on the top edge, halfway along and away from the rounded corners. The limits are
    // loose because an anti-aliased line may cover this pixel only in part.
    const auto edge = image.getPixelAt (20, 1);
    EXPECT_GT (edge.getAlpha(), 60);
    EXPECT_GT (edge.getRed(), 0xB0);

    round.getProperties().set ("backButtonColor", "FF112233");
    image = Render (40, 20, [&] (juce::Graphics& g) { lnf->drawButtonBackground (g, round, {}, false, false); });
    EXPECT_EQ (image.getPixelAt (20, 10), juce::Colour (0xFF112233));
}

TEST_F (LookAndFeel, BuiltInArtPaintsItsStatesFromTheSharedDrawableCache)
{
    // Fetched without creating, so the test sees only a cache that making the look and feel has
    // already brought up.
    auto* cache = SVNCache::getWithoutCreating();
    ASSERT_NE (cache, nullptr) << "the built-in art is vector art of the shared cache";
    EXPECT_EQ (cache->NumCached(), 0) << "the art is read when first drawn, not when the look and feel is made";

    // Compares red, green and blue with a tolerance of 11 steps each, which absorbs blending in
    // scaled vector art. Alpha is not compared.
    auto near = [] (juce::Colour actual, juce::uint32 expected) {
        const juce::Colour e (expected);
        return std::abs (actual.getRed() - e.getRed()) < 12 && std::abs (actual.getGreen() - e.getGreen()) < 12
               && std::abs (actual.getBlue() - e.getBlue()) < 12;
    };

    // The slide switch: body colour by state, knob on the side of the state, art stretched to the button.
    juce::ToggleButton toggle;
    toggle.getProperties().set ("style", "custom_checkbox_slider");
    toggle.setSize (62, 34);
    for (bool on : { false, true })
    {
        toggle.setToggleState (on, juce::dontSendNotification);
        const auto image = Render (62, 34, [&] (juce::Graphics& g) { lnf->drawToggleButton (g, toggle, false, false); });
        // The two sample columns mirror each other across the 62-pixel width: 17 + 45 and 12 + 50
        // both give 62. The body is sampled on the side the knob has left.
        const int knobX = on ? 45 : 17, bodyX = on ? 12 : 50;
        EXPECT_TRUE (near (image.getPixelAt (bodyX, 17), on ? 0xFFC747B2 : 0xFF24192F)) << on;
        EXPECT_TRUE (near (image.getPixelAt (knobX, 17), on ? 0xFFDCDCDC : 0xFF79797A)) << on;
    }

    // Radio tick boxes: a chosen one is yellow, a hovered unchosen one has a yellow ring round a dark disc, a
    // pressed unchosen one shows the chosen art.
    juce::ToggleButton radio;
    // A non-zero group id is what makes JUCE treat the toggle as a radio button.
    radio.setRadioGroupId (1);
    radio.setSize (15, 15);
    struct Case
    {
        const char* what;
        bool ticked, highlighted, down;
        juce::uint32 centre;
    };
    const Case cases[] = {
        { "chosen", true, false, false, 0xFFFBE400 },
        { "unchosen", false, false, false, 0xFF060606 },
        { "unchosen, pressed", false, false, true, 0xFFFBE400 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto image = Render (15, 15, [&] (juce::Graphics& g) {
            lnf->drawTickBox (g, radio, 0.0f, 0.0f, 15.0f, 15.0f, c.ticked, true, c.highlighted, c.down);
        });
        // The sample lies near the top of the 15-pixel box, at row 3, not in its middle.
        EXPECT_TRUE (near (image.getPixelAt (7, 3), c.centre)) << image.getPixelAt (7, 3).toDisplayString (true);
    }

    // The combo arrow sits at the right: grey square while up, yellow while pressed.
    juce::ComboBox box;
    box.setSize (120, 29);
    for (bool down : { false, true })
    {
        const auto image = Render (120, 29, [&] (juce::Graphics& g) {
            // The button rectangle is passed as zeros, yet the arrow is expected at x = 100, so
            // its place must come from the box size.
            lnf->drawComboBox (g, 120, 29, down, 0, 0, 0, 0, box);
        });
        EXPECT_TRUE (near (image.getPixelAt (100, 3), down ? 0xFFF9E800 : 0xFF7A7A7A)) << down;
    }
    // Only seven draws came before this: two switches, three radio boxes and two combo boxes.
    // Reaching eleven therefore means that some draws load more than one drawing.
    EXPECT_EQ (cache->NumCached(), 11) << "thirteen states share eleven drawings";

    // After this call both lnf and cache dangle, which is why the next check asks for the cache
    // again.
    KXLookAndFeel::Delete();
    EXPECT_EQ (SVNCache::getWithoutCreating(), nullptr) << "the art leaves with the look and feel";
    // Gives TearDown a live instance to delete.
    lnf = KXLookAndFeel::Init();
}

TEST_F (LookAndFeel, LabelsDrawHalfAlphaWhenDisabledNothingWhileEditedAndHonourMaxLines)
{
    // Declared before the label so that it is destroyed after it.
    juce::Component parent;
    juce::Label label ({}, "MMMM");
    parent.addAndMakeVisible (label);
    label.setBounds (0, 0, 120, 30);
    label.setFont (juce::Font (22.0f, juce::Font::bold));
    // Captures by reference, so each call paints the label in its state at that moment.
    const auto draw = [&] { return Render (120, 30, [&] (juce::Graphics& g) { lnf->drawLabel (g, label); }); };

    EXPECT_GT (MaxAlpha (draw()), 240);
    parent.setEnabled (false); // an ancestor is disabled
    const int disabledAlpha = MaxAlpha (draw());
    // Half of 255 is about 127; the range from 120 to 135 leaves room for rounding.
    EXPECT_GE (disabledAlpha, 120);
    EXPECT_LE (disabledAlpha, 135);
    parent.setEnabled (true);

    // While the editor is open it shows the text itself, so the label has to paint none or the
    // text would appear twice.
    label.showEditor();
    EXPECT_EQ (MaxAlpha (draw()), 0);
    label.hideEditor (true);

    // Multi-line: as many lines as the text needs, or as "maxLines" allows.
    juce::Label block ({}, juce::String::repeatedString ("word ", 60));
    block.setBounds (0, 0, 150, 300);
    block.setFont (juce::Font (14.0f));
    block.getProperties().set ("multiLine", "on");
    const auto drawBlock = [&] { return Render (150, 300, [&] (juce::Graphics& g) { lnf->drawLabel (g, block); }); };
    // Sixty words cannot fit on one 150-pixel line, so the ink must be taller than 70 pixels, five
    // times the font height.
    EXPECT_GT (InkBounds (drawBlock()).getHeight(), 5 * 14);
    block.getProperties().set ("maxLines", 2);
    // Two lines of 14 pixels take about 28, so the 42-pixel limit would catch a third full line.
    EXPECT_LT (InkBounds (drawBlock()).getHeight(), 3 * 14);
}

TEST_F (LookAndFeel, TooltipsOpenAwayFromTheNearEdgesAndStayInside)
{
    const juce::Rectangle<int> area (0, 0, 800, 600);
    const auto nearTopLeft = lnf->getTooltipBounds ("Cutoff 1.2 kHz", { 100, 100 }, area);
    // Away from the right and bottom edges the tip opens 24 pixels right of the mouse and 6 below
    // it.
    EXPECT_EQ (nearTopLeft.getPosition(), juce::Point<int> (124, 106));

    // Here the tip has to flip to the left of and above the mouse, since opening the usual way
    // would leave the area.
    const auto nearBottomRight = lnf->getTooltipBounds ("Cutoff 1.2 kHz", { 790, 590 }, area);
    EXPECT_LT (nearBottomRight.getRight(), 790);
    EXPECT_LT (nearBottomRight.getBottom(), 590);
    EXPECT_TRUE (area.contains (nearBottomRight));

    // About 2800 characters, far more than one line can hold, so the tip must wrap and still be
    // kept within the area.
    const auto huge = lnf->getTooltipBounds (juce::String::repeatedString ("very long tip ", 200), { 790, 10 }, area);
    EXPECT_TRUE (area.contains (huge));
    EXPECT_LE (huge.getWidth(), 800);
}

TEST_F (LookAndFeel, ProgressAtZeroDrawsNoForegroundAndTheOnlyTabIsTheFirst)
{
    // juce::ProgressBar keeps a reference to this variable, so it must outlive the bar. The drawn
    // amount is passed separately below.
    double progress = 0.0;
    juce::ProgressBar bar (progress);
    bar.setSize (100, 10);
    const auto empty = Render (100, 10, [&] (juce::Graphics& g) { lnf->drawProgressBar (g, bar, 100, 10, 0.0, {}); });
    EXPECT_EQ (empty.getPixelAt (0, 5), juce::Colour (0xFFD3D3D3));
    const auto half = Render (100, 10, [&] (juce::Graphics& g) { lnf->drawProgressBar (g, bar, 100, 10, 0.5, {}); });
    // At 0.5 the foreground ends at x = 50, so 10 lies inside it and 60 beyond it.
    EXPECT_EQ (half.getPixelAt (10, 5), PALETTE_6);
    EXPECT_EQ (half.getPixelAt (60, 5), juce::Colour (0xFFD3D3D3));

    juce::TabbedButtonBar tabs (juce::TabbedButtonBar::TabsAtTop);
    tabs.addTab ("Only", juce::Colours::grey, -1);
    tabs.setBounds (0, 0, 200, 24);
    auto* only = tabs.getTabButton (0);
    // Overrides the width the bar gave the tab, so column 79 is certain to be its last one.
    only->setSize (80, 24);
    const auto image = Render (80, 24, [&] (juce::Graphics& g) { lnf->drawTabButton (*only, g, false, false); });
    EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "rounded top-left corner of a first tab";
    EXPECT_GT (image.getPixelAt (79, 0).getAlpha(), 200) << "square top-right: the first tab's shape runs on";
}
