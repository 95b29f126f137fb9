/*
 * Checks when StateImage builds, keeps and replaces the scaled copy of raster art. A control from
 * the Interaction fixture owns the art, so its size and the zoom of its parents set the size on
 * screen. PaintInto triggers the caching, and the tests then look at the scaledCopy of the normal
 * entry.
 */
#include "ArtFixtures.h"
#include "InteractionFixture.h"

#include "gui/StateImage.h"

#include <gtest/gtest.h>

namespace
{
using RescaleCache = Interaction;

// No area is passed, and callers keep `size` equal to the owner's size.
juce::Image PaintInto (StateImage& art, int size)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    art.Paint (g, IMAGE_STATE_NORMAL, false, 0.0f, nullptr);
    return image;
}
} // namespace

TEST_F (RescaleCache, ScaledCopyIsKeptUntilTheOwnerChangesByMoreThanAPixel)
{
    // Fixes the display scale so that the expected widths do not depend on the monitor.
    StateImage::SetDisplayScaleForTesting (1.0);
    auto& owner = AddControl ("led");
    owner.setSize (40, 40);
    StateImage art (&owner, {});
    art.cacheScaledCopies = true;
    const auto png = PngBytes (80, 80, juce::Colours::red, juce::Colours::blue);
    ASSERT_TRUE (art.LoadArtToStateFromMemory (png.getData(), png.getSize(), IMAGE_STATE_NORMAL));

    PaintInto (art, 40);
    const auto* copy = art.Entry (IMAGE_STATE_NORMAL, true).scaledCopy.get();
    ASSERT_NE (copy, nullptr) << "art drawn at half size is scaled once";
    EXPECT_EQ (copy->getWidth(), 40);

    const auto image = PaintInto (art, 40);
    EXPECT_EQ (art.Entry (IMAGE_STATE_NORMAL, true).scaledCopy.get(), copy) << "later paints stretch the copy";
    // The art is red on the left and blue on the right, so x = 10 and x = 30 of 40 fall in
    // different halves.
    EXPECT_EQ (image.getPixelAt (10, 20).getRed(), 255);
    EXPECT_EQ (image.getPixelAt (30, 20).getBlue(), 255);

    owner.setSize (41, 41);
    PaintInto (art, 41);
    EXPECT_EQ (art.Entry (IMAGE_STATE_NORMAL, true).scaledCopy.get(), copy) << "one pixel keeps the copy";

    owner.setSize (42, 42);
    PaintInto (art, 42);
    // The width is checked and not the address, since a new copy may be allocated where the old
    // one was.
    const auto* rebuilt = art.Entry (IMAGE_STATE_NORMAL, true).scaledCopy.get();
    ASSERT_NE (rebuilt, nullptr);
    EXPECT_EQ (rebuilt->getWidth(), 42) << "two pixels rebuild it";

    Gui().setTransform (juce::AffineTransform::scale (2.0f));
    // The owner's size has not changed, so the cached copy is dropped by hand to have it made
    // again for the new zoom: 42 x 2 = 84.
    art.ResetCachedImages();
    PaintInto (art, 42);
    ASSERT_NE (art.Entry (IMAGE_STATE_NORMAL, true).scaledCopy, nullptr);
    EXPECT_EQ (art.Entry (IMAGE_STATE_NORMAL, true).scaledCopy->getWidth(), 84) << "the copy has the zoomed size";
    Gui().setTransform ({});

    // The editor's zoom was taken off above, so only the panel's counts: 42 x 1.5 = 63.
    Gui().GetContainer()->setTransform (juce::AffineTransform::scale (1.5f));
    art.ResetCachedImages();
    PaintInto (art, 42);
    ASSERT_NE (art.Entry (IMAGE_STATE_NORMAL, true).scaledCopy, nullptr);
    EXPECT_EQ (art.Entry (IMAGE_STATE_NORMAL, true).scaledCopy->getWidth(), 63) << "and the panel's zoom";
    Gui().GetContainer()->setTransform ({});
    StateImage::SetDisplayScaleForTesting (0.0);
}

TEST_F (RescaleCache, ArtAtItsOwnSizeNeedsNoCopy)
{
    auto& owner = AddControl ("led");
    owner.setSize (20, 20);
    StateImage art (&owner, {});
    // Caching is switched on, so a missing copy can only mean that 20 by 20 art on a 20 by 20
    // owner did not need one.
    art.cacheScaledCopies = true;
    const auto png = PngBytes (20, 20, juce::Colours::green);
    ASSERT_TRUE (art.LoadArtToStateFromMemory (png.getData(), png.getSize(), IMAGE_STATE_NORMAL));
    PaintInto (art, 20);
    EXPECT_EQ (art.Entry (IMAGE_STATE_NORMAL, true).scaledCopy, nullptr);
}
