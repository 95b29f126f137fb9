#pragma once

#include "core/interface/KXInterfaceTypes.h"
#include "gui/KXComponent.h"
#include "gui/StateImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The picture the module creates: a still image, or an animation that steps through its frames on a timer. Frames
    come from the skin ("image", or "frame0", "frame1" ... for an animation), from named image resources (single or
    with a high-resolution twin), or from bytes the module hands over; GIF data give one frame per GIF image.
    Nothing of it is saved in presets, undone or automated.

    Message thread: the module's operations on it are refused elsewhere by the host, so the frame list never
    changes under a paint or a tick. */
class KXImage : public juce::Component,
                public KXComponent,
                public juce::SettableTooltipClient,
                public juce::Timer
{
public:
    /** Period of `Animate` until the module sets one. */
    static constexpr int DEFAULT_SPEED_MS = 15;

    KXImage (KXCore* core, bool isAnimation);
    ~KXImage() override;

    //==============================================================================
    /** Adds the frames of the named image resource, with its high-resolution twin when `highResolutionName` is not
        empty. A name without resource adds nothing. */
    void AddNamedImage (const juce::String& name, const juce::String& highResolutionName);
    /** Adds the frames of the image resource `id` (GIF: one per image; otherwise one, with `highResolutionId` as
        its full art when not null). False when nothing was added. */
    bool AddResourceFrames (const juce::Uuid& id, const juce::Uuid& highResolutionId);
    /** Adds the frames of a copy of the bytes: one per image of GIF data, otherwise one frame, which stays empty
        when the bytes do not decode. */
    void AddFramesFromMemory (const void* bytes, size_t numBytes);
    /** Deletes every frame; the current frame keeps its number. */
    void ClearFrames();
    int GetNumberOfFrames() const { return frames.size(); }

    /** Clamps into the frame list and repaints. */
    void SetCurrentFrame (int frame);
    int GetCurrentFrame() const { return currentFrame; }

    //==============================================================================
    /** Stores the period of `Animate`. With `now` a running timer takes it at once; otherwise the next tick does. */
    void SetAnimationSpeed (int milliseconds, bool now);
    /** Runs the timer at the stored speed from the current frame, mode and step. */
    void Animate (bool shouldLoop);
    void SetAnimateMode (AnimationMode mode) { animateMode = mode; }
    /** Starts from `startFrame` in `mode` at a period of `milliseconds`, leaving the stored speed as it is. */
    void StartAnimation (AnimationMode mode, bool shouldLoop, int milliseconds, int startFrame);

    bool IsAnimation() const { return animation; }
    int GetSpeed() const { return speed; }
    int GetStep() const { return step; }
    const StateImage* GetFrame (int index) const { return frames[index]; }

    //==============================================================================
    void Destroy() override;
    void OnLoadSkin (SkinObj& loadedSkin) override;
    juce::String WantsSkinType() override { return animation ? "animation" : "image"; }
    void GetResourcesUsed (juce::Array<CorvResource*>& list) override;

    void paint (juce::Graphics& g) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseEnter (const juce::MouseEvent&) override {}
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    /** Consumed: the wheel never reaches the components behind the picture. */
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    juce::String getTooltip() override { return GetTooltipText(); }
    void timerCallback() override;

private:
    /** Appends one frame per decoded GIF image; the first keeps the reference `id` stands for. False, with a log
        line naming `source`, when the data do not decode. */
    bool AddGifFrames (const void* bytes, size_t numBytes, const juce::Uuid& id, const juce::String& source);
    StateImage* AddEmptyFrame();
    bool ShouldNotify() const { return wantsMouseNotifications && isEnabled(); }

    juce::OwnedArray<StateImage> frames;
    const bool animation;
    int currentFrame = 0;
    int step = 1;
    AnimationMode animateMode = ANIMATE_FORWARD;
    bool loop = false;
    bool speedChangePending = false;
    int pendingSpeed = 0;
    int speed = DEFAULT_SPEED_MS;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXImage)
};
