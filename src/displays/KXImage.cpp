#include "displays/KXImage.h"

#include "core/KXContainer.h"
#include "core/interface/ModuleComponent.h"
#include "displays/GifDecoder.h"
#include "gui/ResourceManager.h"
#include "gui/SkinObject.h"

namespace
{
/** GIF data start with the letters G, I, F; the test reads 4 bytes, as the signature check after it does. */
bool IsGif (const void* bytes, size_t numBytes)
{
    const auto* text = static_cast<const char*> (bytes);
    return bytes != nullptr && numBytes >= 4 && text[0] == 'G' && text[1] == 'I' && text[2] == 'F';
}
} // namespace

KXImage::KXImage (KXCore* c, bool isAnimation)
    : KXComponent (c, this),
      animation (isAnimation)
{
    setInterceptsMouseClicks (false, false);
}

KXImage::~KXImage()
{
    stopTimer();
    frames.clear();
}

//==============================================================================
StateImage* KXImage::AddEmptyFrame()
{
    return frames.add (std::make_unique<StateImage> (this, juce::String()));
}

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
        ResourceManager::UnloadResource (id);
        return false;
    }

    auto* frame = AddEmptyFrame();
    const bool withTwin = ! highResolutionId.isNull();
    if (! frame->LoadCorvResourceToState (record, ! withTwin, id))
        ResourceManager::UnloadResource (id);

    if (withTwin)
        if (auto* twin = ResourceManager::FindResource (highResolutionId, true))
            if (! frame->LoadCorvResourceToState (twin, true, highResolutionId))
                ResourceManager::UnloadResource (highResolutionId);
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
    frames.clear();
}

void KXImage::SetCurrentFrame (int frame)
{
    currentFrame = juce::jlimit (0, juce::jmax (0, frames.size() - 1), frame);
    thread_safe_repaint ({}, false);
}

//==============================================================================
void KXImage::SetAnimationSpeed (int milliseconds, bool now)
{
    speed = milliseconds;
    if (now)
    {
        if (isTimerRunning())
            startTimer (speed);
        speedChangePending = false;
    }
    else
    {
        pendingSpeed = milliseconds;
        speedChangePending = true;
    }
}

void KXImage::Animate (bool shouldLoop)
{
    loop = shouldLoop;
    startTimer (speed);
    thread_safe_repaint ({}, false);
}

void KXImage::StartAnimation (AnimationMode mode, bool shouldLoop, int milliseconds, int startFrame)
{
    const int last = frames.size() - 1;
    currentFrame = startFrame > last ? last : startFrame;
    animateMode = mode;
    loop = shouldLoop;
    const bool startsDownward = mode == ANIMATE_BACKWARD || mode == ANIMATE_BOUNCE_END_AT_FIRST;
    step = startsDownward ? -1 : 1;
    if (currentFrame < 0)
        currentFrame = startsDownward ? juce::jmax (0, last) : 0;
    startTimer (milliseconds);
    thread_safe_repaint ({}, false);
}

void KXImage::timerCallback()
{
    if (speedChangePending)
    {
        speed = pendingSpeed;
        if (isTimerRunning())
            startTimer (speed);
        speedChangePending = false;
    }

    const int count = frames.size();
    const int last = juce::jmax (0, count - 1);
    switch (animateMode)
    {
        case ANIMATE_BACKWARD:
            if (currentFrame > 0)
                --currentFrame;
            else if (loop)
                currentFrame = last;
            else
                stopTimer();
            break;

        case ANIMATE_BOUNCE_END_AT_FIRST:
            currentFrame += step;
            if (currentFrame >= count)
            {
                step = -step;
                currentFrame = last;
            }
            else if (currentFrame < 0)
            {
                // The step turns on a stop too, so a following `Animate` plays a whole cycle, as the other
                // bouncing mode does.
                currentFrame = 0;
                step = -step;
                if (! loop)
                    stopTimer();
            }
            break;

        case ANIMATE_BOUNCE_END_AT_LAST:
            currentFrame += step;
            if (currentFrame < 0)
            {
                step = -step;
                currentFrame = 0;
            }
            else if (currentFrame >= count)
            {
                step = -step;
                currentFrame = last;
                if (! loop)
                    stopTimer();
            }
            break;

        case ANIMATE_FORWARD:
        default:
            if (++currentFrame >= count)
            {
                currentFrame = loop ? 0 : last;
                if (! loop)
                    stopTimer();
            }
            break;
    }

    if (isShowing())
        repaint();
}

//==============================================================================
void KXImage::Destroy()
{
    skin.UnloadSkin();
    delete this;
}

void KXImage::OnLoadSkin (SkinObj& loadedSkin)
{
    frames.clear();
    if (! animation)
    {
        AddEmptyFrame()->Load (loadedSkin, "image");
        return;
    }

    for (int index = 0;; ++index)
    {
        const auto section = "frame" + juce::String (index);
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
            if (id.isNull())
                continue;
            if (auto* record = ResourceManager::FindResource (id, false))
                list.addIfNotAlreadyThere (record);
        }
    KXComponent::GetResourcesUsed (list);
}

//==============================================================================
void KXImage::paint (juce::Graphics& g)
{
    const int shown = animation ? currentFrame : 0;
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
