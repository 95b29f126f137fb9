/*
 * Lets a module drive image widgets through handles: creation returns the handle, or 0 on failure,
 * that the other calls take. Changes to the frame list run on the message thread, queued when
 * called elsewhere, while frame and animation calls act on the image from the calling thread. A
 * frame count read off the message thread may therefore miss a change just queued.
 */
#pragma once

#include "core/operations/DisplayOperations.h"

class KXCore;

/** The image family (`ModuleImage_`): the host interface's operations, carried out on the core's panel. */
class KXHostImage final : public ImageOperations
{
public:
    /** `core` may be null: then every operation does nothing (getters answer their defaults). */
    explicit KXHostImage (KXCore* core) : owner (core) {}

    KXHandle ModuleImage_CreateImageGUIObject (ModuleImage* record, bool animation) override;
    void ModuleImage_SetCurrentImage (KXHandle h, const char* name) override;
    void ModuleImage_AddNewImage (KXHandle h, const char* name) override;
    void ModuleImage_AddImageFromMemory (KXHandle h, const void* data, long size) override;
    void ModuleImage_Clear (KXHandle h) override;
    int ModuleImage_GetNumberOfFrames (KXHandle h) override;
    void ModuleImage_SetCurrentFrame (KXHandle h, int frame) override;
    int ModuleImage_GetCurrentFrame (KXHandle h) override;
    void ModuleImage_SetAnimationSpeed (KXHandle h, int milliseconds, bool now) override;
    void ModuleImage_Animate (KXHandle h, bool loop) override;
    void ModuleImage_SetAnimateMode (KXHandle h, AnimationMode mode) override;
    void ModuleImage_StartAnimation (KXHandle h, AnimationMode mode, bool loop, int milliseconds,
                                     int startFrame) override;
    /* On failure returns null with `size` 0. On success the caller holds a reference that
       `ModuleImage_FreeImageResource` gives back; that call needs the handle of a live image too,
       so make it before freeing the image. */
    const char* ModuleImage_GetImageResource (KXHandle h, const char* name, int& size) override;
    void ModuleImage_FreeImageResource (KXHandle h, const char* name) override;
    void ModuleImage_SetCurrentImages (KXHandle h, const char* name, const char* highResolutionName) override;
    void ModuleImage_AddNewImagePair (KXHandle h, const char* name, const char* highResolutionName) override;

private:
    KXCore* const owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXHostImage)
};
