#pragma once

#include "core/interface/KXInterfaceTypes.h"
#include "gui/KXComponent.h"
#include "gui/MessageThreadHandOver.h"
#include "gui/StateImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

/** The picture the module creates: a still image, or an animation that steps through its frames on a timer. Frames
    come from the skin ("image", or "frame0", "frame1" ... for an animation), from named image resources (single or
    with a high-resolution twin), or from bytes the module hands over; GIF data give one frame per GIF image.
    Nothing of it is saved in presets, undone or automated.

    The frame number, the frame count and the animation fields are atomics: the module may read and set them from
    any thread, its audio thread among them, without allocating; a timer start and the repaint follow on the message
    thread through the hand-over. The frame list itself belongs to the message thread: a change made elsewhere is
    queued (`QueueFrameChange`), and the count follows when it has run. */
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

    /** Runs a change of the frame list (the operations above) on the message thread: at once there, elsewhere at
        the next tick of the deferred queue, in the order queued. Until it has run, frame numbers set from other
        threads are not clamped to the old count. Any thread; off the message thread it allocates. */
    void QueueFrameChange (std::function<void (KXImage&)> change);

    /** The number of frames, queued changes not counted. Any thread. */
    int GetNumberOfFrames() const { return frameCount.load(); }

    /** Clamps into the frame list and repaints. Any thread. */
    void SetCurrentFrame (int frame);
    int GetCurrentFrame() const { return currentFrame.load(); }

    //==============================================================================
    /** Stores the period of `Animate`. With `now` a running timer takes it at once; otherwise the next tick does.
        Any thread. */
    void SetAnimationSpeed (int milliseconds, bool now);
    /** Runs the timer at the stored speed from the current frame, mode and step. Any thread. */
    void Animate (bool shouldLoop);
    /** Any thread. */
    void SetAnimateMode (AnimationMode mode) { animateMode.store (mode); }
    /** Starts from `startFrame` in `mode` at a period of `milliseconds`, leaving the stored speed as it is. Any
        thread. */
    void StartAnimation (AnimationMode mode, bool shouldLoop, int milliseconds, int startFrame);

    bool IsAnimation() const { return animation; }
    int GetSpeed() const { return speed.load(); }
    int GetStep() const { return step.load(); }
    AnimationMode GetAnimateMode() const { return animateMode.load(); }
    bool IsLooping() const { return loop.load(); }
    /** Message thread. */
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
    /** Keeps `frameCount` equal to the list's size after a change. Message thread. */
    void FramesChanged();
    /** The frame to show for a request: not below 0 and, unless list changes still wait, not past the last frame. */
    int ClampFrame (int frame, bool clampToCount);
    /** Starts or restarts the timer as asked: at once on the message thread, else at the next hand-over. */
    void RequestTimer (int action, int milliseconds);
    /** Runs a timer request posted from another thread. Message thread. */
    void ApplyHandOver();

    enum TimerAction
    {
        TIMER_NONE = 0,
        TIMER_START = 1,
        TIMER_RESTART_IF_RUNNING = 2
    };

    juce::OwnedArray<StateImage> frames;
    const bool animation;
    std::atomic<int> frameCount { 0 };
    std::atomic<int> currentFrame { 0 };
    std::atomic<int> step { 1 };
    std::atomic<AnimationMode> animateMode { ANIMATE_FORWARD };
    std::atomic<bool> loop { false };
    std::atomic<bool> speedChangePending { false };
    std::atomic<int> pendingSpeed { 0 };
    std::atomic<int> speed { DEFAULT_SPEED_MS };

    /** Frame-list changes queued from other threads and not yet run; while any waits, frame numbers set elsewhere
        are kept unclamped and `frameUnclamped` asks the last change to clamp them. */
    std::atomic<int> pendingFrameChanges { 0 };
    std::atomic<bool> frameUnclamped { false };
    /** A timer request from another thread: the period first, then the action. */
    std::atomic<int> postedTimerPeriod { 0 };
    std::atomic<int> postedTimerAction { TIMER_NONE };
    MessageThreadHandOver handOver { *this, [this] { ApplyHandOver(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXImage)
};
