/*
 * Checks how StateImage loads art for each control state and how it paints it. Tests that use a
 * skin store their records, hand a tree to LoadSkin and let the art load a section of `skin`;
 * others load a record or bytes directly, or name built-in art. PaintState renders into a plain
 * image whose pixels Near compares. The ownership tests count references on records and users in
 * the drawable cache, so the scopes in which art objects live are part of what they test.
 */
#include "ArtFixtures.h"

#include "gui/SkinObject.h"
#include "gui/StateImage.h"

#include <gtest/gtest.h>

namespace
{
// Opaque primaries, so that a wrong state, set or half shows as a difference of 255 in at least
// one channel.
const auto RED = juce::Colour (0xffff0000);
const auto GREEN = juce::Colour (0xff00ff00);
const auto BLUE = juce::Colour (0xff0000ff);
const auto YELLOW = juce::Colour (0xffffff00);

/** Red under the disabled veil (black at alpha 0x4C). */
const auto VEILED_RED = juce::Colour (0xffb30000);

::testing::AssertionResult Near (juce::Colour actual, juce::Colour expected, int tolerance = 3)
{
    // The channels are promoted to int before the subtraction, so a negative difference keeps its
    // sign and std::abs sees its true size. The tolerance absorbs rounding from scaling and
    // blending.
    const int diffs[] = { actual.getRed() - expected.getRed(), actual.getGreen() - expected.getGreen(),
                          actual.getBlue() - expected.getBlue(), actual.getAlpha() - expected.getAlpha() };
    for (int d : diffs)
        if (std::abs (d) > tolerance)
            return ::testing::AssertionFailure() << actual.toDisplayString (true).toStdString() << " is not "
                                                 << expected.toDisplayString (true).toStdString();
    return ::testing::AssertionSuccess();
}

class StateImages : public ArtStore
{
protected:
    /** Loads the skin stored under `skinId` into a `SkinObj`. */
    void LoadSkin (const juce::ValueTree& tree)
    {
        // The skin is looked up by ID in the store, so its record has to be added first. A failed
        // ASSERT here ends only this helper, not the test that called it.
        AddRecord (tree["ID"].toString(), CorvResource::TYPE_SKIN, TreeBytes (tree));
        ASSERT_TRUE (skin.LoadSkin (Id (tree["ID"].toString())));
    }

    juce::Image PaintState (StateImage& art, ImageState state, int size = 100)
    {
        // Paints without rotation and without an area, so the placement is left to the art and its
        // owner. `size` should match the owner's size, or the sampled pixels shift.
        return Render (size, size, [&] (juce::Graphics& g) { art.Paint (g, state, false, 0.0f, nullptr); });
    }

    SkinObj skin;
};
} // namespace

TEST_F (StateImages, MissingStatesFallBackToNormalAndDisabledIsVeiled)
{
    AddRecord ("a1", CorvResource::TYPE_IMAGE, PngBytes (100, 100, RED));
    AddRecord ("a2", CorvResource::TYPE_IMAGE, PngBytes (100, 100, BLUE));
    // Only normal and pushed have art. Hover must fall back to normal, and disabled to normal with
    // the veil over it.
    LoadSkin (SkinTree ("5c", { { "face", { { "normal", "a1" }, { "pushed", "a2" } } } }));

    juce::Component owner;
    owner.setSize (100, 100);
    StateImage art (&owner, "face");
    ASSERT_TRUE (art.Load (skin, "face"));

    EXPECT_TRUE (Near (PaintState (art, IMAGE_STATE_NORMAL).getPixelAt (50, 50), RED));
    EXPECT_TRUE (Near (PaintState (art, IMAGE_STATE_HOVER).getPixelAt (50, 50), RED));
    EXPECT_TRUE (Near (PaintState (art, IMAGE_STATE_PUSHED).getPixelAt (50, 50), BLUE));
    // Black at alpha 0x4C, which is 76, leaves 255 - 76 = 179 of the red, or 0xB3.
    EXPECT_TRUE (Near (PaintState (art, IMAGE_STATE_DISABLED).getPixelAt (50, 50), VEILED_RED));

    art.roundVeil = true;
    const auto rounded = PaintState (art, IMAGE_STATE_DISABLED);
    EXPECT_TRUE (Near (rounded.getPixelAt (50, 50), VEILED_RED));
    // From the centre (50, 50) the corner pixel is about 48 x 1.41 = 68 away, outside a circle of
    // radius 50.
    EXPECT_TRUE (Near (rounded.getPixelAt (2, 2), RED)) << "the round veil leaves the corners";
}

TEST_F (StateImages, DisabledArtIsPaintedWithoutVeilAndNoArtPaintsNothing)
{
    AddRecord ("a1", CorvResource::TYPE_IMAGE, PngBytes (50, 50, RED));
    AddRecord ("a4", CorvResource::TYPE_IMAGE, PngBytes (50, 50, GREEN));
    LoadSkin (SkinTree ("5c", { { "face", { { "normal", "a1" }, { "disabled", "a4" } } } }));

    juce::Component owner;
    owner.setSize (100, 100);
    StateImage art (&owner, {});
    ASSERT_TRUE (art.Load (skin, "face"));
    // The 50 by 50 art would not reach (75, 75) unscaled, neither from the corner nor centred, so
    // green there shows that it was enlarged to the owner's 100 by 100.
    EXPECT_TRUE (Near (PaintState (art, IMAGE_STATE_DISABLED).getPixelAt (75, 75), GREEN)) << "scaled to fit";

    StateImage empty (&owner, {});
    // A section that does not exist makes Load return false and leaves the art empty. Painting it
    // disabled must then leave the image transparent, not a dark square.
    EXPECT_FALSE (empty.Load (skin, "nosuchsection"));
    EXPECT_EQ (PaintState (empty, IMAGE_STATE_DISABLED).getPixelAt (50, 50).getAlpha(), 0) << "no veil without art";
}

TEST_F (StateImages, SetIsChosenBySizeOnScreenAndDisplayScale)
{
    // Full art: 200 by 200, red left and yellow right; low-quality art: 100 by 100 green.
    AddRecord ("f1", CorvResource::TYPE_IMAGE, PngBytes (200, 200, RED, YELLOW));
    AddRecord ("b1", CorvResource::TYPE_IMAGE, PngBytes (100, 100, GREEN));
    // The low-quality set comes from a second section, named like the first with "-low-quality"
    // added.
    LoadSkin (SkinTree ("5c", { { "knob", { { "normal", "f1" } } }, { "knob-low-quality", { { "normal", "b1" } } } }));

    struct Case
    {
        const char* what;
        float parentZoom;
        double displayScale;
        bool fitToArea;
        juce::Colour at25, at75;
    };
    // What counts is the size on screen: 100 x zoom x display scale. At 100 the low art has enough
    // pixels, at 200 the full art is needed. The full art is two-coloured so that its scale shows
    // too: red at 25 and yellow at 75 means that all 200 pixels were fitted into 100.
    const Case cases[] = {
        { "own size at scale 1 paints the low art", 1.0f, 1.0, true, GREEN, GREEN },
        { "twice the size paints the full art", 2.0f, 1.0, true, RED, YELLOW },
        { "display scale 2 paints the full art", 1.0f, 2.0, true, RED, YELLOW },
        { "twice the size without fit paints the full art at half size", 2.0f, 1.0, false, RED, YELLOW },
        { "own size without fit paints the low art unscaled", 1.0f, 1.0, false, GREEN, GREEN },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        StateImage::SetDisplayScaleForTesting (c.displayScale);
        // The parent is declared first so that the owner, its child, is destroyed before it.
        juce::Component parent, owner;
        parent.setBounds (0, 0, 300, 300);
        parent.setTransform (juce::AffineTransform::scale (c.parentZoom));
        parent.addAndMakeVisible (owner);
        // The owner's own size stays 100 in every case, and so does the painted image. The zoom
        // can therefore show only through the choice of set.
        owner.setBounds (0, 0, 100, 100);

        StateImage art (&owner, {});
        ASSERT_TRUE (art.Load (skin, "knob"));
        art.fitToArea = c.fitToArea;
        const auto image = PaintState (art, IMAGE_STATE_NORMAL);
        EXPECT_TRUE (Near (image.getPixelAt (25, 50), c.at25));
        EXPECT_TRUE (Near (image.getPixelAt (75, 50), c.at75));
    }
}

TEST_F (StateImages, VectorArtAlwaysLandsInTheFullSet)
{
    AddRecord ("b1", CorvResource::TYPE_IMAGE, PngBytes (50, 50, GREEN));
    AddRecord ("c1", CorvResource::TYPE_IMAGE, SvgBytes (40, BLUE));
    // The vector image is the pushed state of the low-quality section, while the full section has
    // only a raster normal state.
    LoadSkin (SkinTree ("5c", { { "led", { { "normal", "b1" } } }, { "led-low-quality", { { "pushed", "c1" } } },
                                { "only-low-quality", { { "normal", "b1" } } } }));

    StateImage art;
    ASSERT_TRUE (art.Load (skin, "led"));
    EXPECT_TRUE (art.hasFull);
    // The SVG was the low section's only art, so once it is in the full set nothing is left in the
    // low one.
    EXPECT_FALSE (art.hasLow);
    EXPECT_TRUE (art.Entry (IMAGE_STATE_PUSHED, true).loaded);
    EXPECT_FALSE (art.Entry (IMAGE_STATE_PUSHED, true).raster);
    EXPECT_FALSE (art.Entry (IMAGE_STATE_PUSHED, false).loaded);
    // The bounds are the 40 by 40 of the vector art, not the 50 by 50 of the raster art in the
    // same set.
    EXPECT_EQ (art.fullBounds, juce::Rectangle<int> (0, 0, 40, 40));

    StateImage lowOnly;
    // Only "only-low-quality" exists in the skin. A low section without its main section does not
    // count as art.
    EXPECT_FALSE (lowOnly.Load (skin, "only"));
    EXPECT_FALSE (lowOnly.HasArt());
}

TEST_F (StateImages, QuarterTurnKeepsArtCentred)
{
    juce::Component owner;
    owner.setSize (100, 100);
    StateImage art (&owner, {});
    const auto png = PngBytes (100, 100, RED, YELLOW);
    ASSERT_TRUE (art.LoadArtToStateFromMemory (png.getData(), png.getSize(), IMAGE_STATE_NORMAL));

    // The area starts at (20, 20), so its centre is (70, 70). A turn about the image's origin or
    // the art's own centre would move the art out of place.
    const juce::Rectangle<int> area (20, 20, 100, 100);
    const auto image = Render (140, 140, [&] (juce::Graphics& g) {
        art.Paint (g, IMAGE_STATE_NORMAL, true, juce::MathConstants<float>::halfPi, &area);
    });
    // A positive angle turns clockwise on screen: a point 45 left of the centre, at (25, 70),
    // moves to 45 above it, at (70, 25).
    EXPECT_TRUE (Near (image.getPixelAt (70, 25), RED)) << "the left half turns to the top";
    EXPECT_TRUE (Near (image.getPixelAt (70, 115), YELLOW));
    EXPECT_TRUE (Near (image.getPixelAt (22, 22), RED)) << "the square still covers its area";
    EXPECT_TRUE (Near (image.getPixelAt (117, 117), YELLOW));
    EXPECT_EQ (image.getPixelAt (10, 70).getAlpha(), 0) << "nothing outside the area";
}

TEST_F (StateImages, RecordReferencesAreHeldOnceAndGivenBack)
{
    AddRecord ("a1", CorvResource::TYPE_IMAGE, PngBytes (20, 20, RED));
    AddRecord ("c1", CorvResource::TYPE_IMAGE, SvgBytes (20, BLUE));
    AddRecord ("d1", 3, juce::MemoryBlock ("data", 4));
    LoadSkin (SkinTree ("5c", { { "face", { { "normal", "a1" }, { "hover", "c1" }, { "pushed", "d1" } } } }));
    // Taken after the skin is loaded, so it includes what is held before any art exists. The
    // counts of c1 and d1 are compared with the same number, which works because all three records
    // are stored and named by the skin in the same way.
    const int base = References ("a1");

    {
        // The inner scope destroys both art objects before the final counts, so their destructors
        // are tested as well.
        StateImage art;
        ASSERT_TRUE (art.Load (skin, "face"));
        EXPECT_EQ (References ("a1"), base + 1);
        EXPECT_EQ (References ("c1"), base + 1);
        EXPECT_EQ (References ("d1"), base) << "a record of another type gives no art and keeps no reference";

        StateImage copy (art);
        // The copy takes a record reference of its own, yet points to the same drawable as the
        // original.
        EXPECT_EQ (References ("a1"), base + 2);
        EXPECT_EQ (copy.Entry (IMAGE_STATE_HOVER, true).drawable, art.Entry (IMAGE_STATE_HOVER, true).drawable);

        // Loading again over existing art must be neutral: if the old reference were kept, the
        // count would be base + 3.
        art.Load (skin, "face");
        EXPECT_EQ (References ("a1"), base + 2) << "reloading gives the old references back first";
    }
    EXPECT_EQ (References ("a1"), base);
    EXPECT_EQ (References ("c1"), base);
}

TEST_F (StateImages, EqualVectorArtIsSharedUntilTheLastUserClears)
{
    // Two records with different IDs and equal bytes: sharing has to go by content, not by record.
    AddRecord ("c1", CorvResource::TYPE_IMAGE, SvgBytes (30, BLUE));
    AddRecord ("c2", CorvResource::TYPE_IMAGE, SvgBytes (30, BLUE));
    auto* cache = SVNCache::get();

    juce::Component owner;
    owner.setSize (30, 30);
    StateImage first (&owner, {}), second (&owner, {});
    ResourceManager::FindResource (Id ("c1"), true);
    ResourceManager::FindResource (Id ("c2"), true);
    ASSERT_TRUE (first.LoadCorvResourceToState (ResourceManager::FindResource (Id ("c1"), false), false, Id ("c1")));
    ASSERT_TRUE (second.LoadCorvResourceToState (ResourceManager::FindResource (Id ("c2"), false), false, Id ("c2")));
    EXPECT_TRUE (first.hasFull) << "vector art goes to the full set whatever the flag says";

    auto* shared = first.Entry (IMAGE_STATE_NORMAL, true).drawable;
    EXPECT_EQ (second.Entry (IMAGE_STATE_NORMAL, true).drawable, shared) << "equal content shares one drawable";
    // Counts the whole cache, so this holds only if nothing used earlier has left an entry behind.
    EXPECT_EQ (cache->NumCached(), 1);
    EXPECT_EQ (cache->UseCount (shared), 2);

    first.ClearAll();
    EXPECT_EQ (cache->UseCount (shared), 1);
    // The drawable has to survive the first ClearAll, because the second image still paints with
    // it.
    EXPECT_TRUE (Near (PaintState (second, IMAGE_STATE_NORMAL, 30).getPixelAt (15, 15), BLUE));

    second.ClearAll();
    // The entry is gone with its last user, so `shared` must not be used from here on; only the
    // number of entries is checked.
    EXPECT_EQ (cache->NumCached(), 0);
    EXPECT_EQ (References ("c1"), 1) << "only the store's own reference is left";
}

TEST_F (StateImages, BytesReusedAtTheSameAddressNeverShowStaleArt)
{
    const auto red = PngBytes (16, 16, RED), blue = PngBytes (16, 16, BLUE);
    const auto redSvg = SvgBytes (16, RED), blueSvg = SvgBytes (16, BLUE);
    // One buffer serves all four images, each of which must fit into 4096 bytes, since memcpy does
    // not check.
    juce::HeapBlock<char> buffer (4096, true);

    juce::Component owner;
    owner.setSize (16, 16);
    // Runs once with PNG and once with SVG bytes, as raster and vector art are kept differently.
    for (auto [first, second] : { std::pair { &red, &blue }, std::pair { &redSvg, &blueSvg } })
    {
        StateImage a (&owner, {}), b (&owner, {});
        std::memcpy (buffer.get(), first->getData(), first->getSize());
        ASSERT_TRUE (a.LoadArtToStateFromMemory (buffer.get(), first->getSize(), IMAGE_STATE_NORMAL));
        // Overwrites the bytes that `a` was loaded from. `a` must not depend on them any longer,
        // and a lookup by address alone would hand its red art to `b`.
        std::memcpy (buffer.get(), second->getData(), second->getSize());
        ASSERT_TRUE (b.LoadArtToStateFromMemory (buffer.get(), second->getSize(), IMAGE_STATE_NORMAL));

        EXPECT_TRUE (Near (PaintState (a, IMAGE_STATE_NORMAL, 16).getPixelAt (8, 8), RED));
        EXPECT_TRUE (Near (PaintState (b, IMAGE_STATE_NORMAL, 16).getPixelAt (8, 8), BLUE));
    }
}

TEST_F (StateImages, SkinItemsMayNameImageFiles)
{
    // createTempFile only picks an unused name; the directory is made by the next call.
    auto folder = juce::File::createTempFile ("art");
    ASSERT_TRUE (folder.createDirectory());
    const auto png = PngBytes (10, 10, GREEN);
    folder.getChildFile ("face.PNG").replaceWithData (png.getData(), png.getSize());
    // The same valid PNG bytes as in face.PNG, so the extension alone makes the difference. The
    // upper-case one must be accepted.
    folder.getChildFile ("face.txt").replaceWithData (png.getData(), png.getSize());
    folder.getChildFile ("empty.png").create();

    auto tree = SkinTree ("5c", { { "face", { { "normal", "e1" }, { "hover", "e2" }, { "pushed", "e3" }, { "disabled", "e4" } } } });
    auto section = tree.getChildWithName ("Sections").getChildWithName ("face");
    // The Data property holds a full path, while the item keeps its ID. That ID becomes the ID of
    // the record made from the file.
    section.getChildWithName ("normal").setProperty ("Data", folder.getChildFile ("face.PNG").getFullPathName(), nullptr);
    section.getChildWithName ("hover").setProperty ("Data", folder.getChildFile ("face.txt").getFullPathName(), nullptr);
    section.getChildWithName ("pushed").setProperty ("Data", folder.getChildFile ("empty.png").getFullPathName(), nullptr);
    section.getChildWithName ("disabled").setProperty ("Data", folder.getChildFile ("missing.png").getFullPathName(), nullptr);
    LoadSkin (tree);

    {
        StateImage art;
        ASSERT_TRUE (art.Load (skin, "face"));
        EXPECT_TRUE (art.Entry (IMAGE_STATE_NORMAL, true).loaded);
        // Wrong extension, empty file and missing file: none gives art, and the checks below show
        // that none leaves a record.
        for (auto state : { IMAGE_STATE_HOVER, IMAGE_STATE_PUSHED, IMAGE_STATE_DISABLED })
            EXPECT_FALSE (art.Entry (state, true).loaded) << state;

        auto* record = ResourceManager::FindResource (Id ("e1"), false);
        ASSERT_NE (record, nullptr);
        EXPECT_EQ (record->name, folder.getChildFile ("face.PNG").getFullPathName());
        EXPECT_EQ (References ("e1"), 1) << "the store's reference is the state's";
        for (auto* id : { "e2", "e3", "e4" })
            EXPECT_EQ (ResourceManager::FindResource (Id (id), false), nullptr) << id;
    }
    EXPECT_EQ (ResourceManager::FindResource (Id ("e1"), false), nullptr) << "the record left with its last reference";
    folder.deleteRecursively();
}

TEST_F (StateImages, ArtFromAnImageFileOutlivesAReskin)
{
    auto folder = juce::File::createTempFile ("art");
    ASSERT_TRUE (folder.createDirectory());
    const auto png = PngBytes (10, 10, GREEN);
    const auto file = folder.getChildFile ("face.png");
    file.replaceWithData (png.getData(), png.getSize());

    auto tree = SkinTree ("5c", { { "face", { { "normal", "e1" } } } });
    tree.getChildWithName ("Sections").getChildWithName ("face").getChildWithName ("normal")
        .setProperty ("Data", file.getFullPathName(), nullptr);
    // The skin is loaded while no record e1 exists; that record appears only when the art loads
    // the file.
    LoadSkin (tree);

    {
        juce::Component owner;
        owner.setSize (10, 10);
        StateImage art (&owner, {});
        ASSERT_TRUE (art.Load (skin, "face"));
        ASSERT_EQ (References ("e1"), 1);

        // The control takes another skin naming the same file: the old skin never held the file's record.
        ASSERT_TRUE (skin.LoadSkin (Id ("5c")));
        EXPECT_EQ (References ("e1"), 2) << "the new skin holds the record that is in the store now";
        // Unloading gives back just the skin's reference, so the count goes from 2 to 1 and the
        // art can still be painted. The record leaves the store when the art goes at the end of
        // the scope.
        skin.UnloadSkin();
        EXPECT_EQ (References ("e1"), 1) << "the art still holds its record";
        EXPECT_TRUE (Near (PaintState (art, IMAGE_STATE_NORMAL, 10).getPixelAt (5, 5), GREEN));
    }
    EXPECT_EQ (ResourceManager::FindResource (Id ("e1"), false), nullptr);
    folder.deleteRecursively();
}

TEST_F (StateImages, JackPlatterIsBuiltIn)
{
    juce::Component owner;
    owner.setSize (64, 64);
    // The name given to the constructor is enough here: no skin and no Load call is involved.
    StateImage art (&owner, "jackplatter");
    EXPECT_TRUE (art.hasFull);
    EXPECT_FALSE (art.hasLow);
    EXPECT_EQ (art.fullBounds, juce::Rectangle<int> (0, 0, 301, 301));

    const auto image = PaintState (art, IMAGE_STATE_NORMAL, 64);
    EXPECT_EQ (image.getPixelAt (32, 32).getAlpha(), 255) << "the platter covers its centre";
    // With a radius of 32, the pixel (1, 1) lies about 31 x 1.41 = 44 from the centre and stays
    // clear.
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0) << "and is round";

    // A name that is not built in is no error; the art is simply empty until something is loaded.
    StateImage other (&owner, "anything");
    EXPECT_FALSE (other.HasArt());
}
