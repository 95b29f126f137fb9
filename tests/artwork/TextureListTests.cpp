#include "gui/KXOpenGL.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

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

namespace
{
/** The real upload and release, counted from the render thread. */
class WatchedGLManager : public CorvaneGLManager
{
public:
    std::atomic<int> uploads { 0 }, releases { 0 };
    std::atomic<juce::uint32> lastTextureId { 0 };

protected:
    void UploadTexture (CorvGLTexture& texture) override
    {
        CorvaneGLManager::UploadTexture (texture);
        lastTextureId = texture.getTextureID();
        ++uploads;
    }
    void ReleaseTexture (CorvGLTexture& texture) override
    {
        CorvaneGLManager::ReleaseTexture (texture);
        ++releases;
    }
};
} // namespace

// A smoke test of the real OpenGL path on a display (Xvfb with Mesa); skipped where no context can start.
TEST (TextureUpload, UploadsAndReleasesOnTheRenderThread)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display";

    // JUCE installs no X error handler outside a JUCE application, and without a window manager on the display
    // some window properties name atoms that do not exist yet; Xlib's default handler would end the process.
    XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });

    juce::Component window;
    window.setSize (64, 64);
    window.addToDesktop (0);
    window.setVisible (true);

    WatchedGLManager manager;
    juce::OpenGLContext context;
    context.setRenderer (&manager);
    context.setContinuousRepainting (true);
    context.attachTo (window);

    juce::Image image (juce::Image::ARGB, 16, 16, true);
    manager.AddImage (&image);
    if (! PumpMessagesUntil ([&] { return manager.uploads.load() > 0; }, 10000))
    {
        context.detach();
        GTEST_SKIP() << "no OpenGL context came up on this display";
    }
    EXPECT_NE (manager.lastTextureId.load(), 0u);
    EXPECT_EQ (manager.NumLive(), 1);

    manager.RemoveImage (&image);
    EXPECT_TRUE (PumpMessagesUntil ([&] { return manager.releases.load() == 1; }));
    EXPECT_EQ (manager.NumLive(), 0);

    manager.AddImage (&image);
    EXPECT_TRUE (PumpMessagesUntil ([&] { return manager.uploads.load() == 2; }));
    context.detach();
    EXPECT_EQ (manager.releases.load(), 2) << "closing the context frees the live textures";
}
