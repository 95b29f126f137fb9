#include "gui/KXOpenGL.h"

#include <gtest/gtest.h>

namespace
{
/** Counts uploads and releases in place of the OpenGL calls, so the lists can be tested without a GPU. */
class CountingGLManager : public CorvaneGLManager
{
public:
    int uploads = 0, releases = 0;

protected:
    void UploadTexture (CorvGLTexture&) override { ++uploads; }
    void ReleaseTexture (CorvGLTexture&) override { ++releases; }
};

struct Lists
{
    int pending, live, toRelease, uploads, releases;
};

void ExpectLists (const CountingGLManager& manager, Lists expected)
{
    EXPECT_EQ (manager.NumPending(), expected.pending);
    EXPECT_EQ (manager.NumLive(), expected.live);
    EXPECT_EQ (manager.NumToRelease(), expected.toRelease);
    EXPECT_EQ (manager.uploads, expected.uploads);
    EXPECT_EQ (manager.releases, expected.releases);
}
} // namespace

TEST (TextureLists, UnregisteringBeforeAnyFrameMakesNoTexture)
{
    CountingGLManager manager;
    juce::Image image (juce::Image::ARGB, 4, 4, true), other (juce::Image::ARGB, 4, 4, true);
    manager.AddImage (&image);
    manager.AddImage (&other);
    manager.RemoveImage (&image);
    ExpectLists (manager, { 1, 0, 0, 0, 0 });

    manager.renderOpenGL();
    ExpectLists (manager, { 0, 1, 0, 1, 0 });
}

TEST (TextureLists, ImageRegisteredTwiceLosesOneLiveTexturePerUnregistration)
{
    CountingGLManager manager;
    juce::Image image (juce::Image::ARGB, 4, 4, true);
    manager.AddImage (&image);
    manager.AddImage (&image);
    manager.renderOpenGL();
    ExpectLists (manager, { 0, 2, 0, 2, 0 });

    manager.AddImage (&image);
    manager.RemoveImage (&image);
    ExpectLists (manager, { 0, 1, 1, 2, 0 }); // first live one to release, every pending one gone

    manager.renderOpenGL();
    ExpectLists (manager, { 0, 1, 0, 2, 1 });

    manager.openGLContextClosing();
    ExpectLists (manager, { 0, 0, 0, 2, 2 });
}

TEST (TextureLists, ImagesRegisteredAfterClosingWaitForTheNextContext)
{
    CountingGLManager manager;
    juce::Image image (juce::Image::ARGB, 4, 4, true);
    manager.AddImage (&image);
    manager.renderOpenGL();
    manager.openGLContextClosing();

    manager.AddImage (&image);
    ExpectLists (manager, { 1, 0, 0, 1, 1 });
    manager.renderOpenGL();
    ExpectLists (manager, { 0, 1, 0, 2, 1 });
}
