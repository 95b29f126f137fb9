/*
 * Carries each registered image's texture through three lists under one lock: `pending`, then
 * `live` after upload, then `toRelease` until freed. The free functions at the end reach the
 * manager through the core and change only the lists, while the frame and closing callbacks do the
 * OpenGL work in `ManageTextures`. Pixels are read only from pending entries and under the lock,
 * so nothing here reads an image once `RemoveImage` has returned.
 */
#include "gui/KXOpenGL.h"

#include "core/KXCore.h"

CorvaneGLManager::~CorvaneGLManager()
{
    const juce::ScopedLock sl (*this);
    pending.clear();
    live.clear();
    toRelease.clear();
}

void CorvaneGLManager::AddImage (const juce::Image* image)
{
    const juce::ScopedLock sl (*this);
    pending.push_back (std::make_unique<CorvGLTexture> (image));
}

void CorvaneGLManager::RemoveImage (const juce::Image* image)
{
    const juce::ScopedLock sl (*this);
    for (auto it = live.begin(); it != live.end(); ++it)
    {
        if ((*it)->image == image)
        {
            toRelease.push_back (std::move (*it));
            live.erase (it);
            // Only the first match moves: an image registered twice and uploaded keeps one live
            // texture after one call. Leaving the loop is also necessary because `erase`
            // invalidates `it`.
            break;
        }
    }
    pending.erase (std::remove_if (pending.begin(), pending.end(),
                                   [image] (const auto& texture) { return texture->image == image; }),
                   pending.end());
}

void CorvaneGLManager::ManageTextures (bool closing)
{
    const juce::ScopedLock sl (*this);
    for (auto& texture : pending)
    {
        if (texture->getTextureID() == 0 && texture->image != nullptr)
            UploadTexture (*texture);
        live.push_back (std::move (texture));
    }
    // The moves left null pointers here, which the next frame would dereference.
    pending.clear();

    for (auto& texture : toRelease)
        ReleaseTexture (*texture);
    toRelease.clear();

    if (closing)
    {
        // Textures still pending at closing joined `live` above, so they are freed here too.
        for (auto& texture : live)
            ReleaseTexture (*texture);
        live.clear();
    }
}

int CorvaneGLManager::NumPending() const
{
    const juce::ScopedLock sl (*this);
    return (int) pending.size();
}

int CorvaneGLManager::NumLive() const
{
    const juce::ScopedLock sl (*this);
    return (int) live.size();
}

int CorvaneGLManager::NumToRelease() const
{
    const juce::ScopedLock sl (*this);
    return (int) toRelease.size();
}

void CorvaneGLManager::renderOpenGL()
{
    ManageTextures (false);
    if (mRenderTestArmed)
        mFrameDrawn = true;
}

void CorvaneGLManager::openGLContextClosing()
{
    ManageTextures (true);
}

void CorvaneGLManager::UploadTexture (CorvGLTexture& texture)
{
    juce::gl::glBindTexture (juce::gl::GL_TEXTURE_2D, 0);
    texture.loadImage (*texture.image);
}

void CorvaneGLManager::ReleaseTexture (CorvGLTexture& texture)
{
    // An ID of 0 means nothing was uploaded.
    if (texture.getTextureID() != 0)
        texture.release();
}

//==============================================================================
void CORVGL_CREATE_IMG (KXCore* core, const juce::Image* image)
{
    if (core != nullptr && image != nullptr)
        if (auto* manager = core->GetTextureManager())
            manager->AddImage (image);
}

void CORVGL_REMOVE_IMG (KXCore* core, const juce::Image* image)
{
    if (core != nullptr && image != nullptr)
        if (auto* manager = core->GetTextureManager())
            manager->RemoveImage (image);
}
