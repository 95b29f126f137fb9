#pragma once

#include <juce_opengl/juce_opengl.h>

#include <atomic>
#include <memory>
#include <vector>

class KXCore;

/** The texture of one registered image. The image is not owned: it is named by its address, which its owner
    registers once and unregisters before freeing it. Made on the message thread, uploaded and released on the
    render thread. */
class CorvGLTexture : public juce::OpenGLTexture
{
public:
    explicit CorvGLTexture (const juce::Image* shownImage) : image (shownImage) {}

    const juce::Image* const image;

private:
    JUCE_DECLARE_WEAK_REFERENCEABLE (CorvGLTexture)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvGLTexture)
};

/** The texture manager, the renderer of the editor's OpenGL context: the artwork's raster images are registered
    here on the message thread, uploaded as textures on the next frame and released on the frame after they are
    unregistered, or when the context closes. The lock (this object's critical-section base) guards the three lists;
    registration only queues, so it stays cheap, and every OpenGL call runs on the render thread. The core makes the
    manager only while hardware-accelerated drawing is on. */
class CorvaneGLManager : public juce::OpenGLRenderer,
                         public juce::CriticalSection,
                         public juce::ActionBroadcaster
{
public:
    CorvaneGLManager() = default;
    ~CorvaneGLManager() override;

    //==============================================================================
    /** Queues a texture for `image` (message thread, takes the lock). */
    void AddImage (const juce::Image* image);

    /** Moves the first live texture of `image` to the release list and deletes its pending ones (message thread,
        takes the lock). */
    void RemoveImage (const juce::Image* image);

    /** The frame step (render thread, takes the lock): uploads the pending textures, frees the released ones, and
        with `closing` frees the live ones too. */
    void ManageTextures (bool closing);

    int NumPending() const;
    int NumLive() const;
    int NumToRelease() const;

    //==============================================================================
    void newOpenGLContextCreated() override {}
    void renderOpenGL() override;
    void openGLContextClosing() override;

    juce::OpenGLContext* mContext = nullptr;
    std::atomic<bool> mRenderTestArmed { false };
    std::atomic<bool> mFrameDrawn { false };

protected:
    /** Render thread, with the context current. Overridden by tests that run without a GPU. */
    virtual void UploadTexture (CorvGLTexture& texture);
    virtual void ReleaseTexture (CorvGLTexture& texture);

private:
    using TextureList = std::vector<std::unique_ptr<CorvGLTexture>>;

    TextureList pending, live, toRelease;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CorvaneGLManager)
};

/** Registers an artwork image with the core's texture manager; nothing without core, image or manager. */
void CORVGL_CREATE_IMG (KXCore* core, const juce::Image* image);

/** Unregisters an artwork image; nothing without core, image or manager. */
void CORVGL_REMOVE_IMG (KXCore* core, const juce::Image* image);
