#include "core/KXHostImpl.h"
#include "core/KXHostLookup.h"

#include "core/KXContainer.h"
#include "core/ModuleText.h"
#include "core/interface/ModuleComponent.h"
#include "displays/KXImage.h"
#include "gui/ResourceManager.h"

#include <limits>

// The image family. Every operation but the create operation finds its image by handle and does nothing (getters
// answer 0) when no live image bears it. The frame and animation operations touch the widget and belong to the
// message thread: called from another thread they log the misuse and do nothing. Borrowing a resource's bytes
// touches only the resource store and works from any thread.

namespace
{
using namespace KXHostLookup;

KXImage* FindImage (KXCore* core, KXHandle handle, const char* operation)
{
    return Find<KXImage> (core, handle, operation);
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

KXHandle KXHostImpl::ModuleImage_CreateImageGUIObject (ModuleImage* record, bool animation)
{
    if (! OnMessageThread ("ModuleImage_CreateImageGUIObject") || record == nullptr)
        return 0;
    auto* container = ContainerOf (owner);
    if (container == nullptr)
        return 0;

    // Freed by the module (ModuleComponent_FreeComponent); the container only shows it.
    return Place (new KXImage (owner, animation), record, *container)->id;
}

void KXHostImpl::ModuleImage_SetCurrentImage (KXHandle h, const char* name)
{
    if (auto* image = FindImage (owner, h, "ModuleImage_SetCurrentImage"))
    {
        image->ClearFrames();
        image->AddNamedImage (FromModuleText (name), {});
    }
}

void KXHostImpl::ModuleImage_AddNewImage (KXHandle h, const char* name)
{
    if (auto* image = FindImage (owner, h, "ModuleImage_AddNewImage"))
        image->AddNamedImage (FromModuleText (name), {});
}

void KXHostImpl::ModuleImage_AddImageFromMemory (KXHandle h, const void* data, long size)
{
    if (auto* image = FindImage (owner, h, "ModuleImage_AddImageFromMemory"))
        image->AddFramesFromMemory (data, size > 0 ? (size_t) size : 0);
}

void KXHostImpl::ModuleImage_Clear (KXHandle h)
{
    if (auto* image = FindImage (owner, h, "ModuleImage_Clear"))
        image->ClearFrames();
}

int KXHostImpl::ModuleImage_GetNumberOfFrames (KXHandle h)
{
    auto* image = FindImage (owner, h, "ModuleImage_GetNumberOfFrames");
    return image != nullptr ? image->GetNumberOfFrames() : 0;
}

void KXHostImpl::ModuleImage_SetCurrentFrame (KXHandle h, int frame)
{
    if (auto* image = FindImage (owner, h, "ModuleImage_SetCurrentFrame"))
        image->SetCurrentFrame (frame);
}

int KXHostImpl::ModuleImage_GetCurrentFrame (KXHandle h)
{
    auto* image = FindImage (owner, h, "ModuleImage_GetCurrentFrame");
    return image != nullptr ? image->GetCurrentFrame() : 0;
}

void KXHostImpl::ModuleImage_SetAnimationSpeed (KXHandle h, int milliseconds, bool now)
{
    if (auto* image = FindImage (owner, h, "ModuleImage_SetAnimationSpeed"))
        image->SetAnimationSpeed (milliseconds, now);
}

void KXHostImpl::ModuleImage_Animate (KXHandle h, bool loop)
{
    if (auto* image = FindImage (owner, h, "ModuleImage_Animate"))
        image->Animate (loop);
}

void KXHostImpl::ModuleImage_SetAnimateMode (KXHandle h, AnimationMode mode)
{
    if (auto* image = FindImage (owner, h, "ModuleImage_SetAnimateMode"))
        image->SetAnimateMode (mode);
}

void KXHostImpl::ModuleImage_StartAnimation (KXHandle h, AnimationMode mode, bool loop, int milliseconds,
                                             int startFrame)
{
    if (auto* image = FindImage (owner, h, "ModuleImage_StartAnimation"))
        image->StartAnimation (mode, loop, milliseconds, startFrame);
}

const char* KXHostImpl::ModuleImage_GetImageResource (KXHandle h, const char* name, int& size)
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

void KXHostImpl::ModuleImage_FreeImageResource (KXHandle h, const char* name)
{
    const auto id = ImageResourceOf (owner, h, name);
    if (! id.isNull())
        ResourceManager::UnloadResource (id);
}

void KXHostImpl::ModuleImage_SetCurrentImages (KXHandle h, const char* name, const char* highResolutionName)
{
    if (auto* image = FindImage (owner, h, "ModuleImage_SetCurrentImages"))
    {
        image->ClearFrames();
        image->AddNamedImage (FromModuleText (name), FromModuleText (highResolutionName));
    }
}

void KXHostImpl::ModuleImage_AddNewImagePair (KXHandle h, const char* name, const char* highResolutionName)
{
    if (auto* image = FindImage (owner, h, "ModuleImage_AddNewImagePair"))
        image->AddNamedImage (FromModuleText (name), FromModuleText (highResolutionName));
}
