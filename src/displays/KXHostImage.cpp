#include "displays/KXHostImage.h"
#include "core/KXHostLookup.h"

#include "core/interface/ModuleComponent.h"
#include "core/ModuleText.h"
#include "displays/KXImage.h"
#include "gui/KXContainer.h"
#include "gui/ResourceManager.h"

#include <functional>
#include <limits>

// The image family. Every operation but the create operation finds its image by handle and does nothing (getters
// answer 0) when no live image bears it. All of them work from any thread. The frame and animation operations change
// the image's atomics at once, without allocating, and the timer and the repaint follow on the message thread; the
// getters answer them. Frame-list changes made off the message thread are queued for it (they allocate). Borrowing
// a resource's bytes touches only the resource store.

namespace
{
using namespace KXHostLookup;

/** Runs `change` with the live image of that handle: at once (and without the registry lock) on the message thread,
    else queued for it, in order. */
void ChangeFrames (KXCore* core, KXHandle handle, std::function<void (KXImage&)> change)
{
    WithLiveControl<KXImage> (core, handle,
                              [&change] (KXImage& image) { image.QueueFrameChange (std::move (change)); });
}

/** Runs `action` with the live image of that handle, on any thread; it must only touch the image's atomics. */
template <typename Action>
void WithImage (KXCore* core, KXHandle handle, Action&& action)
{
    WithControl<KXImage> (core, handle, action);
}

/** The identifier of a named image resource when the handle names a live image, else null. Any thread: the image
    is looked up under the registry's lock and the name table does not change while the module runs. */
juce::Uuid ImageResourceOf (KXCore* core, KXHandle handle, const char* name)
{
    auto* container = ContainerOf (core);
    if (container == nullptr || name == nullptr)
        return juce::Uuid::null();

    bool isImage = false;
    container->WithKXComponent (handle, [&isImage] (KXComponent& component) {
        isImage = dynamic_cast<KXImage*> (&component) != nullptr;
    });
    return isImage ? container->GetRezID (FromModuleText (name), "image") : juce::Uuid::null();
}
} // namespace

KXHandle KXHostImage::ModuleImage_CreateImageGUIObject (ModuleImage* record, bool animation)
{
    if (! OnMessageThread ("ModuleImage_CreateImageGUIObject") || record == nullptr)
        return 0;
    auto* container = ContainerOf (owner);
    if (container == nullptr)
        return 0;

    // Freed by the module (ModuleComponent_FreeComponent); the container only shows it.
    return Place (new KXImage (owner, animation), record, *container)->id;
}

void KXHostImage::ModuleImage_SetCurrentImage (KXHandle h, const char* name)
{
    ChangeFrames (owner, h, [text = FromModuleText (name)] (KXImage& image) {
        image.ClearFrames();
        image.AddNamedImage (text, {});
    });
}

void KXHostImage::ModuleImage_AddNewImage (KXHandle h, const char* name)
{
    ChangeFrames (owner, h, [text = FromModuleText (name)] (KXImage& image) { image.AddNamedImage (text, {}); });
}

void KXHostImage::ModuleImage_AddImageFromMemory (KXHandle h, const void* data, long size)
{
    // The module may free its bytes once the call returns: a queued change keeps a copy.
    juce::MemoryBlock bytes;
    if (data != nullptr && size > 0)
        bytes.append (data, (size_t) size);
    ChangeFrames (owner, h, [bytes = std::move (bytes)] (KXImage& image) {
        image.AddFramesFromMemory (bytes.getData(), bytes.getSize());
    });
}

void KXHostImage::ModuleImage_Clear (KXHandle h)
{
    ChangeFrames (owner, h, [] (KXImage& image) { image.ClearFrames(); });
}

int KXHostImage::ModuleImage_GetNumberOfFrames (KXHandle h)
{
    return Ask<KXImage> (owner, h, 0, [] (KXImage& image) { return image.GetNumberOfFrames(); });
}

void KXHostImage::ModuleImage_SetCurrentFrame (KXHandle h, int frame)
{
    WithImage (owner, h, [frame] (KXImage& image) { image.SetCurrentFrame (frame); });
}

int KXHostImage::ModuleImage_GetCurrentFrame (KXHandle h)
{
    return Ask<KXImage> (owner, h, 0, [] (KXImage& image) { return image.GetCurrentFrame(); });
}

void KXHostImage::ModuleImage_SetAnimationSpeed (KXHandle h, int milliseconds, bool now)
{
    WithImage (owner, h, [milliseconds, now] (KXImage& image) { image.SetAnimationSpeed (milliseconds, now); });
}

void KXHostImage::ModuleImage_Animate (KXHandle h, bool loop)
{
    WithImage (owner, h, [loop] (KXImage& image) { image.Animate (loop); });
}

void KXHostImage::ModuleImage_SetAnimateMode (KXHandle h, AnimationMode mode)
{
    WithImage (owner, h, [mode] (KXImage& image) { image.SetAnimateMode (mode); });
}

void KXHostImage::ModuleImage_StartAnimation (KXHandle h, AnimationMode mode, bool loop, int milliseconds,
                                              int startFrame)
{
    WithImage (owner, h, [=] (KXImage& image) { image.StartAnimation (mode, loop, milliseconds, startFrame); });
}

const char* KXHostImage::ModuleImage_GetImageResource (KXHandle h, const char* name, int& size)
{
    size = 0;
    const auto id = ImageResourceOf (owner, h, name);
    if (id.isNull())
        return nullptr;

    // The reference taken here keeps the bytes valid until the module gives it back (position 252).
    auto* record = ResourceManager::FindResource (id, true);
    if (record == nullptr)
        return nullptr;
    if (record->data.getSize() > (size_t) std::numeric_limits<int>::max())
    {
        ResourceManager::UnloadResource (id);
        return nullptr;
    }
    size = (int) record->data.getSize();
    return static_cast<const char*> (record->data.getData());
}

void KXHostImage::ModuleImage_FreeImageResource (KXHandle h, const char* name)
{
    const auto id = ImageResourceOf (owner, h, name);
    if (! id.isNull())
        ResourceManager::UnloadResource (id);
}

void KXHostImage::ModuleImage_SetCurrentImages (KXHandle h, const char* name, const char* highResolutionName)
{
    ChangeFrames (owner, h,
                  [text = FromModuleText (name), highText = FromModuleText (highResolutionName)] (KXImage& image) {
                      image.ClearFrames();
                      image.AddNamedImage (text, highText);
                  });
}

void KXHostImage::ModuleImage_AddNewImagePair (KXHandle h, const char* name, const char* highResolutionName)
{
    ChangeFrames (owner, h,
                  [text = FromModuleText (name), highText = FromModuleText (highResolutionName)] (KXImage& image) {
                      image.AddNamedImage (text, highText);
                  });
}
