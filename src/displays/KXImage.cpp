/*
 * Shows one frame from a list of images: the first for a still image, the current one for an
 * animation that a JUCE timer advances. Frames come from skin sections, resources or bytes in
 * memory, and a GIF adds one frame per picture. The list is worked on from the message thread,
 * while atomics mirror its size and hold the playback state for other threads. Their list changes
 * go through the deferred queue, and their timer requests are posted for ApplyHandOver to carry
 * out.
 */
#include "displays/KXImage.h"

#include "core/base/ThreadRules.h"
#include "core/interface/ModuleComponent.h"
#include "core/KXCore.h"
#include "core/TSChangeComponent.h"
#include "displays/GifDecoder.h"
#include "gui/KXContainer.h"
#include "gui/ResourceManager.h"
#include "gui/SkinObject.h"

namespace
{
/** GIF data start with the letters G, I, F; the test reads 4 bytes, as the signature check after it does. */
bool IsGif (const void* bytes, size_t numBytes)
{
    const auto* text = static_cast<const char*> (bytes);
    // The null and size tests come first, so no byte is read from missing or short data.
    return bytes != nullptr && numBytes >= 4 && text[0] == 'G' && text[1] == 'I' && text[2] == 'F';
}

bool OnMessageThread()
{
    return ThreadRules::IsMessageThread();
}

} // namespace

KXImage::KXImage (KXCore* c, bool isAnimation)
    : KXComponent (c, this),
      animation (isAnimation)
{
    // The image starts transparent to the mouse, so the handlers below get no clicks on it until
    // interception is switched on.
    setInterceptsMouseClicks (false, false);
}

KXImage::~KXImage()
{
    // No tick may find the list emptied. The frames were constructed with `this`, so they are
    // released while the image is still whole.
    stopTimer();
    frames.clear();
}

//==============================================================================
StateImage* KXImage::AddEmptyFrame()
{
    // The list owns the frame; the returned pointer is good until the list is cleared.
    auto* frame = frames.add (std::make_unique<StateImage> (this, juce::String()));
    FramesChanged();
    return frame;
}

// Has to follow every change to the list: other threads clamp against this count instead of
// touching the list itself.
void KXImage::FramesChanged()
{
    frameCount.store (frames.size());
}

int KXImage::ClampFrame (int frame, bool clampToCount)
{
    if (! clampToCount)
        return juce::jmax (0, frame);
    // With 5 frames, 7 becomes 4 and -2 becomes 0. The inner maximum keeps the upper limit at 0
    // for an empty list.
    return juce::jlimit (0, juce::jmax (0, frameCount.load() - 1), frame);
}

// Decodes the whole GIF before adding anything, so a failure leaves the list as it was.
bool KXImage::AddGifFrames (const void* bytes, size_t numBytes, const juce::Uuid& id, const juce::String& source)
{
    juce::MemoryInputStream stream (bytes, numBytes, false);
    GifDecoder decoder (stream);
    juce::Array<juce::Image> decoded;
    if (! decoder.Decode (decoded))
    {
        juce::Logger::writeToLog ("KXImage: GIF " + source + " not shown: " + decoder.GetError());
        return false;
    }
    if (decoded.isEmpty())
        return false;

    bool first = true;
    for (const auto& image : decoded)
    {
        // Only the first frame records the identifier, because the caller took one reference and
        // each recorded identifier gives one back. Three pictures get the identifier, null and
        // null.
        AddEmptyFrame()->SetImageToState (image, IMAGE_STATE_NORMAL, true, first ? id : juce::Uuid::null());
        first = false;
    }
    return true;
}

bool KXImage::AddResourceFrames (const juce::Uuid& id, const juce::Uuid& highResolutionId)
{
    if (id.isNull())
        return false;

    // Each frame entry that records an identifier gives its reference back when cleared.
    auto* record = ResourceManager::FindResource (id, true);
    if (record == nullptr)
        return false;

    const auto* bytes = record->data.getData();
    const auto numBytes = record->data.getSize();
    if (IsGif (bytes, numBytes))
    {
        if (AddGifFrames (bytes, numBytes, id, "resource " + ResourceManager::IdToText (id)))
            return true;
        // No frame has recorded the identifier, so the reference taken above is given back here.
        ResourceManager::UnloadResource (id);
        return false;
    }

    auto* frame = AddEmptyFrame();
    const bool withTwin = ! highResolutionId.isNull();
    // Without a twin the main image is loaded with the flag true; with one it gets false and the
    // twin gets true. A load that fails returns its reference at once.
    if (! frame->LoadCorvResourceToState (record, ! withTwin, id))
        ResourceManager::UnloadResource (id);

    if (withTwin)
        if (auto* twin = ResourceManager::FindResource (highResolutionId, true))
            if (! frame->LoadCorvResourceToState (twin, true, highResolutionId))
                ResourceManager::UnloadResource (highResolutionId);
    // True means that a frame was added, not that its picture could be loaded.
    return true;
}

void KXImage::AddNamedImage (const juce::String& imageName, const juce::String& highResolutionName)
{
    auto* container = GetContainer();
    if (container == nullptr)
        return;
    const auto highResolutionId = highResolutionName.isEmpty() ? juce::Uuid::null()
                                                               : container->GetRezID (highResolutionName, "image");
    AddResourceFrames (container->GetRezID (imageName, "image"), highResolutionId);
}

void KXImage::AddFramesFromMemory (const void* bytes, size_t numBytes)
{
    // The decoders read from a copy, so the module may free its bytes once the call returns.
    juce::MemoryBlock copy;
    // Null or empty input leaves the copy empty; it then fails the GIF test and still adds one
    // frame below.
    if (bytes != nullptr && numBytes > 0)
        copy.append (bytes, numBytes);

    if (IsGif (copy.getData(), copy.getSize()))
        AddGifFrames (copy.getData(), copy.getSize(), juce::Uuid::null(), "from the module");
    else
        AddEmptyFrame()->LoadImageToState (copy.getData(), copy.getSize(), IMAGE_STATE_NORMAL, true,
                                           juce::Uuid::null());
    thread_safe_repaint ({}, false);
}

void KXImage::ClearFrames()
{
    // The current frame number is left alone; until frames are added again, `paint` finds none and
    // draws nothing.
    frames.clear();
    FramesChanged();
}

void KXImage::QueueFrameChange (std::function<void (KXImage&)> change)
{
    if (OnMessageThread())
    {
        change (*this);
        return;
    }
    auto* queue = core != nullptr ? core->GetDeferredQueue() : nullptr;
    // Without a core or a queue the change is dropped.
    if (queue == nullptr)
        return;

    // The count is taken before the action exists: a tick that runs it at once must find it raised.
    pendingFrameChanges.fetch_add (1);
    queue->AddThreadSafeAction (std::make_unique<TSChangeComponent> (
        this, [change = std::move (change)] (KXComponent& component) {
            auto& image = dynamic_cast<KXImage&> (component);
            change (image);
            // `fetch_sub` answers the old value, so 1 marks the last waiting change: of two
            // queued, the first sees 2 and leaves the clamping to the second.
            if (image.pendingFrameChanges.fetch_sub (1) == 1 && image.frameUnclamped.exchange (false))
                image.SetCurrentFrame (image.currentFrame.load());
        }));
}

void KXImage::SetCurrentFrame (int frame)
{
    // While frame-list changes wait, the count they will reach is unknown: the last of them clamps.
    const bool changesWait = ! OnMessageThread() && pendingFrameChanges.load() > 0;
    // If three frames are still queued for an empty list, a request for frame 2 is stored as 2
    // instead of being cut to 0. The frame is stored before the flag, so a change that sees the
    // flag also finds the frame.
    currentFrame.store (ClampFrame (frame, ! changesWait));
    if (changesWait)
        frameUnclamped.store (true);
    handOver.RepaintAnyThread();
}

//==============================================================================
void KXImage::RequestTimer (int action, int milliseconds)
{
    if (OnMessageThread())
    {
        // A start request sets the timer going in any case; a restart request only changes the
        // period of one already running.
        if (action == TIMER_START || isTimerRunning())
            startTimer (milliseconds);
        return;
    }
    // The period goes in before the action, because ApplyHandOver takes the action first and then
    // reads the period.
    postedTimerPeriod.store (milliseconds);
    postedTimerAction.store (action);
    handOver.Mark();
}

void KXImage::ApplyHandOver()
{
    // The exchange takes a posted request only once. This has to run on the message thread;
    // elsewhere RequestTimer would merely post it again.
    const int action = postedTimerAction.exchange (TIMER_NONE);
    if (action != TIMER_NONE)
        RequestTimer (action, postedTimerPeriod.load());
}

void KXImage::SetAnimationSpeed (int milliseconds, bool now)
{
    speed.store (milliseconds);
    if (now)
    {
        // An immediate change cancels a waiting one, so the next tick does not bring the older
        // speed back.
        speedChangePending.store (false);
        RequestTimer (TIMER_RESTART_IF_RUNNING, milliseconds);
    }
    else
    {
        // Value before flag, since the tick tests the flag first. A timer running at 100 ms and
        // given 40 finishes its current 100 ms wait and then changes over.
        pendingSpeed.store (milliseconds);
        speedChangePending.store (true);
    }
}

void KXImage::Animate (bool shouldLoop)
{
    loop.store (shouldLoop);
    RequestTimer (TIMER_START, speed.load());
    handOver.RepaintAnyThread();
}

void KXImage::StartAnimation (AnimationMode mode, bool shouldLoop, int milliseconds, int startFrame)
{
    const int last = frameCount.load() - 1;
    // With 4 frames, a start of 9 becomes 3; a start of -1 becomes 3 for the downward modes and 0
    // for the others. An empty list gives 0.
    int frame = startFrame > last ? last : startFrame;
    const bool startsDownward = mode == ANIMATE_BACKWARD || mode == ANIMATE_BOUNCE_END_AT_FIRST;
    if (frame < 0)
        frame = startsDownward ? juce::jmax (0, last) : 0;
    animateMode.store (mode);
    loop.store (shouldLoop);
    step.store (startsDownward ? -1 : 1);
    currentFrame.store (frame);
    RequestTimer (TIMER_START, milliseconds);
    handOver.RepaintAnyThread();
}

void KXImage::timerCallback()
{
    if (speedChangePending.exchange (false))
    {
        speed.store (pendingSpeed.load());
        if (isTimerRunning())
            startTimer (speed.load());
    }

    // The module may set the frame or the step meanwhile from another thread; the tick works on a copy and stores
    // it whole, so the later of the two writes wins.
    const int count = frames.size();
    const int last = juce::jmax (0, count - 1);
    const bool looping = loop.load();
    int frame = currentFrame.load();
    int direction = step.load();
    switch (animateMode.load())
    {
        // Moves down by one whatever the step says; from frame 0 it wraps to the last frame or
        // stops there.
        case ANIMATE_BACKWARD:
            if (frame > 0)
                --frame;
            else if (looping)
                frame = last;
            else
                stopTimer();
            break;

        case ANIMATE_BOUNCE_END_AT_FIRST:
            frame += direction;
            // Turning round repeats the end frame: with 3 frames, going up from 1 shows 2, 2, 1.
            // In this mode only the lower end can stop the timer.
            if (frame >= count)
            {
                direction = -direction;
                frame = last;
            }
            else if (frame < 0)
            {
                // The step turns on a stop too, so a following `Animate` plays a whole cycle, as the other
                // bouncing mode does.
                frame = 0;
                direction = -direction;
                if (! looping)
                    stopTimer();
            }
            break;

        case ANIMATE_BOUNCE_END_AT_LAST:
            frame += direction;
            if (frame < 0)
            {
                direction = -direction;
                frame = 0;
            }
            else if (frame >= count)
            {
                direction = -direction;
                frame = last;
                // The step has already turned, so with 3 frames a following `Animate` runs 1, 0,
                // 0, 1, 2, 2 and stops at the last frame again.
                if (! looping)
                    stopTimer();
            }
            break;

        case ANIMATE_FORWARD:
        default:
            if (++frame >= count)
            {
                // With 3 frames, the tick after frame 2 goes to 0 when looping; otherwise it stays
                // on 2 and stops.
                frame = looping ? 0 : last;
                if (! looping)
                    stopTimer();
            }
            break;
    }
    currentFrame.store (frame);
    step.store (direction);

    // A hidden animation keeps advancing and only skips the repaint.
    if (isShowing())
        repaint();
}

//==============================================================================
void KXImage::Destroy()
{
    // The skin is unloaded while the object still exists. The image must have been allocated with
    // `new`, and nothing may use it after this call.
    skin.UnloadSkin();
    delete this;
}

void KXImage::OnLoadSkin (SkinObj& loadedSkin)
{
    ClearFrames();
    if (! animation)
    {
        AddEmptyFrame()->Load (loadedSkin, "image");
        return;
    }

    for (int index = 0;; ++index)
    {
        const auto section = "frame" + juce::String (index);
        // Numbering must run without gaps from 0: with frame0, frame1 and frame3, only the first
        // two are loaded.
        if (loadedSkin.GetSectionIndex (section) < 0)
            break;
        AddEmptyFrame()->Load (loadedSkin, section);
    }
}

void KXImage::GetResourcesUsed (juce::Array<CorvResource*>& list)
{
    for (const auto* frame : frames)
        for (bool full : { true, false })
        {
            const auto& id = frame->Entry (IMAGE_STATE_NORMAL, full).identifier;
            // Frames loaded from memory and later GIF frames carry no identifier.
            if (id.isNull())
                continue;
            // The flag is false, unlike in AddResourceFrames, because listing a resource must not
            // take a reference that nobody would give back.
            if (auto* record = ResourceManager::FindResource (id, false))
                list.addIfNotAlreadyThere (record);
        }
    KXComponent::GetResourcesUsed (list);
}

//==============================================================================
void KXImage::paint (juce::Graphics& g)
{
    const int shown = animation ? currentFrame.load() : 0;
    // An index outside the list yields null, so an empty list draws nothing.
    if (auto* frame = frames[shown])
        frame->Paint (g, IMAGE_STATE_NORMAL, false, 0.0f, nullptr);
}

void KXImage::mouseMove (const juce::MouseEvent& e)
{
    if (ShouldNotify() && moduleComponent != nullptr)
        moduleComponent->MouseMoved (e.x, e.y, e.mods.getRawFlags());
}

void KXImage::mouseExit (const juce::MouseEvent& e)
{
    if (ShouldNotify() && moduleComponent != nullptr)
        moduleComponent->MouseExited (e.mods.getRawFlags());
}

void KXImage::mouseDown (const juce::MouseEvent& e)
{
    ProcessMouseDownForNotifications (e);
}

void KXImage::mouseDrag (const juce::MouseEvent& e)
{
    // A drag is reported as an ordinary move; the raw modifier flags tell the module which buttons
    // are held.
    if (ShouldNotify() && moduleComponent != nullptr)
        moduleComponent->MouseMoved (e.x, e.y, e.mods.getRawFlags());
}

void KXImage::mouseUp (const juce::MouseEvent& e)
{
    ProcessMouseUpForNotifications (e);
}

void KXImage::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (ShouldNotify() && e.mods.isLeftButtonDown() && moduleComponent != nullptr)
        moduleComponent->LeftDoubleClick (e.x, e.y, e.mods.getRawFlags());
}
