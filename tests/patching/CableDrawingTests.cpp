#include "PatchingFixture.h"

#include "support/ForwardingContext.h"

#include "prefs/KXPrefs.h"

namespace
{
/** How a picture is painted: straight into the software renderer (kept scan lines) or through a context the cables
    do not recognise (the path filled on each paint, as for any other renderer). */
enum class Road
{
    softwareRenderer,
    plainFill
};

struct View
{
    juce::AffineTransform transform;
    /** In the picture's pixels; empty: the whole picture. */
    juce::RectangleList<int> clip;
    /** In the picture's pixels; empty: none. */
    juce::Path clipPath;
};

juce::Image Paint (juce::Component& layer, Road road, const View& view, juce::Rectangle<int> size)
{
    juce::Image image (juce::Image::ARGB, size.getWidth(), size.getHeight(), true);
    juce::LowLevelGraphicsSoftwareRenderer renderer (image);
    ForwardingContext forwarding (renderer);
    juce::Graphics g (road == Road::softwareRenderer ? static_cast<juce::LowLevelGraphicsContext&> (renderer)
                                                     : forwarding);
    if (! view.clip.isEmpty())
        g.reduceClipRegion (view.clip);
    if (! view.clipPath.isEmpty())
        g.reduceClipRegion (view.clipPath);
    g.addTransform (view.transform);
    layer.paint (g);
    return image;
}

int CountDifferentPixels (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    int different = 0;
    const juce::Image::BitmapData da (a, juce::Image::BitmapData::readOnly), db (b, juce::Image::BitmapData::readOnly);
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            different += da.getPixelColour (x, y) != db.getPixelColour (x, y) ? 1 : 0;
    return different;
}

int CountPaintedPixels (const juce::Image& image)
{
    int painted = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            painted += image.getPixelAt (x, y).getAlpha() != 0 ? 1 : 0;
    return painted;
}
} // namespace

// Scan lines kept between paints must give the very pixels a fill of the path gives, under every look and transform
// the layer is painted with; a second paint (from the kept scan lines) must match the first. A repaint of some areas
// gives exactly those areas of the whole picture, and a clip of another shape the pixels of a path fill under it. (A
// fill of the path clipped while scanning moves edges beyond the clip onto its last column, a 1/256 coverage change
// there: the whole pictures compared hold the whole drawing.)
TEST_F (PatchingTest, CableLayerKeptScanLinesPaintLikePathFills)
{
    const juce::Point<int> ends[][2] = { { { 30, 40 }, { 420, 60 } },  { { 400, 20 }, { 60, 250 } },
                                         { { 200, 300 }, { 203, 30 } }, { { 100, 100 }, { 101, 101 } },
                                         { { 10, 200 }, { 470, 200 } } };
    const juce::Colour colours[] = { juce::Colours::orange, juce::Colours::white, juce::Colour (0x80228B22),
                                     juce::Colours::blue, juce::Colours::crimson };
    for (int i = 0; i < (int) std::size (ends); ++i)
    {
        auto* out = MakeJack ("out" + std::to_string (i), JACK_SIGNAL_PARTNER, ends[i][0].x, ends[i][0].y, 16 + 4 * i);
        auto* in = MakeJack ("in" + std::to_string (i), JACK_SIGNAL, ends[i][1].x, ends[i][1].y, 24);
        ASSERT_NE (Cables().AddAndConnectCable (out->id, in->id, false, colours[i]), nullptr);
    }
    auto& layer = Cables().GetCableLayer();
    // Large enough for the drawing under every transform below.
    const auto size = juce::Rectangle<int> (720, 600);

    struct Look
    {
        bool threeD, shadows;
        float opacity;
    };
    const Look looks[] = { { true, true, 0.8f }, { false, true, 1.0f }, { true, false, 0.3f }, { false, false, 0.55f } };
    const juce::AffineTransform transforms[] = { {},
                                                 juce::AffineTransform::translation (13.0f, -7.0f),
                                                 juce::AffineTransform::scale (1.25f),
                                                 juce::AffineTransform::scale (0.75f).translated (5.5f, 3.25f) };
    // A repaint of two areas (as the layer's image cache asks for after two cables moved); a clip of another shape.
    juce::RectangleList<int> areas (juce::Rectangle<int> (203, 117, 61, 43));
    areas.add ({ 20, 180, 120, 50 });
    juce::Path ellipse;
    ellipse.addEllipse (60.0f, 50.0f, 300.0f, 200.0f);
    for (const auto& look : looks)
    {
        Cables().Prefs().b3DCables = look.threeD;
        Cables().Prefs().CableShadows = look.shadows;
        Cables().transparencyLevel = look.opacity;
        for (auto* cable : Cables().GetCables())
            cable->Update (false, true);
        for (int t = 0; t < (int) std::size (transforms); ++t)
        {
            SCOPED_TRACE (juce::String ("3D ") + (look.threeD ? "on" : "off") + ", shadows "
                          + (look.shadows ? "on" : "off") + ", transform " + juce::String (t));
            const auto plain = Paint (layer, Road::plainFill, { transforms[t], {}, {} }, size);
            const auto first = Paint (layer, Road::softwareRenderer, { transforms[t], {}, {} }, size);
            const auto again = Paint (layer, Road::softwareRenderer, { transforms[t], {}, {} }, size);
            EXPECT_GT (CountPaintedPixels (plain), 1000);
            EXPECT_EQ (CountDifferentPixels (plain, first, size), 0);
            EXPECT_EQ (CountDifferentPixels (plain, again, size), 0);

            const auto part = Paint (layer, Road::softwareRenderer, { transforms[t], areas, {} }, size);
            int paintedInside = 0;
            for (const auto& area : areas)
            {
                EXPECT_EQ (CountDifferentPixels (plain, part, area), 0);
                paintedInside += CountPaintedPixels (plain.getClippedImage (area));
            }
            EXPECT_EQ (CountPaintedPixels (part), paintedInside);

            const auto shaped = Paint (layer, Road::softwareRenderer, { transforms[t], {}, ellipse }, size);
            const auto shapedPlain = Paint (layer, Road::plainFill, { transforms[t], {}, ellipse }, size);
            EXPECT_EQ (CountDifferentPixels (shapedPlain, shaped, size), 0);
        }
    }
}

// A cable whose curve changes is drawn at its new place, not from the scan lines of the old one.
TEST_F (PatchingTest, CableLayerRedrawsAMovedCable)
{
    Cables().Prefs().AnimateCables = false;
    auto* out = MakeJack ("out", JACK_SIGNAL_PARTNER, 40, 40);
    auto* in = MakeJack ("in", JACK_SIGNAL, 300, 40);
    ASSERT_NE (Cables().AddAndConnectCable (out->id, in->id, false, juce::Colours::red), nullptr);
    auto& layer = Cables().GetCableLayer();
    const auto size = juce::Rectangle<int> (400, 300);
    const auto before = Paint (layer, Road::softwareRenderer, {}, size);

    Host().ModuleComponent_SetPosition (in->id, 300, 200);
    Cables().GetCables().getFirst()->Update (false, false);
    const auto after = Paint (layer, Road::softwareRenderer, {}, size);
    const auto plain = Paint (layer, Road::plainFill, {}, size);
    EXPECT_GT (CountDifferentPixels (before, after, size), 1000);
    EXPECT_EQ (CountDifferentPixels (plain, after, size), 0);
    Cables().Prefs().AnimateCables = true;
}

// What the cable layer draws, by the display settings and the jack under the mouse: every cable at the manager's
// level, the hovered jack's cable again fully opaque (only while "TransButCurJack" is on), nothing while cables are
// hidden (but the hovered jack's cable with "TransButCurJack"), and nothing at all when "TransButCurJack" is off and
// the preference "TransparencyLevel" is 0.
TEST_F (PatchingTest, CableLayerDrawsByTheTransparencyRules)
{
    Cables().Prefs().AnimateCables = false;
    Cables().Prefs().b3DCables = false;
    Cables().Prefs().CableShadows = false;
    KXJack* ins[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        auto* out = MakeJack ("out" + std::to_string (i), JACK_SIGNAL_PARTNER, 40, 40 + 80 * i);
        ins[i] = MakeJack ("in" + std::to_string (i), JACK_SIGNAL, 340, 40 + 80 * i);
        ASSERT_NE (Cables().AddAndConnectCable (out->id, ins[i]->id, false, juce::Colours::white), nullptr);
    }
    auto& layer = Cables().GetCableLayer();
    const auto size = juce::Rectangle<int> (400, 300);

    struct Case
    {
        const char* name;
        bool allButHoveredJack;
        float preferenceLevel;
        float level;
        bool shown;
        bool hoverFirst;
        int alpha[3]; // at each cable's middle; -1: the manager's level
    };
    const Case cases[] = {
        { "every cable at the level", true, 0.3f, 0.5f, true, false, { -1, -1, -1 } },
        { "the hovered jack's cable opaque", true, 0.3f, 0.5f, true, true, { 255, -1, -1 } },
        { "hidden cables but the hovered one", true, 0.3f, 0.5f, false, true, { 255, 0, 0 } },
        { "hidden cables", true, 0.3f, 0.5f, false, false, { 0, 0, 0 } },
        { "level 1: all opaque, once", true, 0.3f, 1.0f, true, true, { 255, 255, 255 } },
        { "level 0: only the hovered one", true, 0.3f, 0.0f, true, true, { 255, 0, 0 } },
        { "all alike: hovering changes nothing", false, 0.3f, 0.5f, true, true, { -1, -1, -1 } },
        { "all alike, preference level 0: nothing", false, 0.0f, 0.5f, true, true, { 0, 0, 0 } },
        { "all alike, hidden: nothing", false, 0.3f, 0.5f, false, true, { 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Cables().Prefs().TransButCurJack = c.allButHoveredJack;
        Cables().Prefs().TransparencyLevel = c.preferenceLevel;
        Cables().transparencyLevel = c.level;
        Cables().showCables = c.shown;
        Cables().hoverJackId = c.hoverFirst ? ins[0]->id : 0;

        juce::Image image (juce::Image::ARGB, size.getWidth(), size.getHeight(), true);
        {
            juce::Graphics g (image);
            layer.paint (g);
        }
        for (int i = 0; i < 3; ++i)
        {
            auto* cable = ins[i]->GetCable();
            ASSERT_NE (cable, nullptr);
            const auto middle = cable->PointAlongMain (cable->length * 0.5f).roundToInt();
            const int expected = c.alpha[i] >= 0 ? c.alpha[i] : juce::roundToInt (c.level * 255.0f);
            EXPECT_NEAR (image.getPixelAt (middle.x, middle.y).getAlpha(), expected, 2) << "cable " << i;
        }
    }
    Cables().hoverJackId = 0;
    Cables().showCables = true;
}
