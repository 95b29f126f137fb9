/*
 * Draws an audio clip as a waveform, recoloured up to the read position, and lets a click move
 * that position. A load goes through KXSound first; once that succeeds, a thumbnail is built
 * beside the clip's audio, from a second reader for encoded audio or straight from handed-over
 * samples. One timer drives the repaints both while the thumbnail loads and while the clip plays.
 * Play, Stop and the timer share showsPlaying, which lets the timer recognise a playback end that
 * did not come through Stop.
 */
#include "displays/KXSoundView.h"

#include "controls/ControlGestures.h"
#include "core/interface/ModuleComponent.h"
#include "displays/SoundManager.h"
#include "gui/KXContainer.h"

namespace
{
/** The modulus of the thumbnail key: the largest 31-bit prime. */
constexpr juce::int64 KEY_MODULUS = 2147483647;
constexpr double MS_PER_SECOND = 1000.0;
} // namespace

KXSoundView::KXSoundView (KXCore* c, bool accepts, int resolutionMs)
    : KXSound (c),
      acceptsClicks (accepts),
      thumbnailResolutionMs (resolutionMs)
{
    // The component part exists only now: it becomes the widget here, not in the clip's constructor.
    widget = this;
    setWantsKeyboardFocus (false);
    setComponentID (juce::String (id));
    // When clicks are not accepted, the mouse passes through the view and its children to whatever
    // lies behind.
    setInterceptsMouseClicks (acceptsClicks, acceptsClicks);
}

KXSoundView::~KXSoundView()
{
    // Out of the registry first, so no lookup from another thread reaches the view while it goes.
    beingDestroyed = true;
    if (auto* container = GetContainer())
        container->RemoveKXComponent (this);
    // Stopping here, while this class is still intact, runs this class's Stop; beingDestroyed is
    // already set, so the stop releases nothing.
    if (IsPlaying())
        Stop();
    thumbnail.reset();
    // The component part goes before the clip: nothing may reach it as the widget from now on.
    widget = nullptr;
}

//==============================================================================
juce::int64 KXSoundView::ThumbnailKey (const juce::String& text)
{
    // Unsigned arithmetic, so long texts wrap modulo 2^32 instead of overflowing. "ab" gives 31 *
    // 97 + 98 = 3105. The final modulo keeps the key between 0 and KEY_MODULUS - 1.
    juce::uint32 h = 0;
    for (auto t = text.getCharPointer(); ! t.isEmpty();)
        h = 31u * h + (juce::uint32) t.getAndAdvance();
    return (juce::int64) h % KEY_MODULUS;
}

int KXSoundView::SamplesPerThumbnailPoint (double rate) const
{
    // A resolution of 0 or less would make a thumbnail that divides by zero.
    return juce::jmax (1, (int) (thumbnailResolutionMs * rate / MS_PER_SECOND));
}

std::unique_ptr<juce::AudioThumbnail> KXSoundView::MakeThumbnail (double rate)
{
    auto* manager = GetSoundManager();
    if (manager == nullptr)
        return {};
    return std::make_unique<juce::AudioThumbnail> (SamplesPerThumbnailPoint (rate), manager->GetFormatManager(),
                                                   manager->GetThumbnailCache());
}

// Takes ownership of secondReader, which must not be null. thumbnailKeyText must already describe
// the audio being loaded, since the cache is searched with it.
void KXSoundView::StartThumbnail (juce::AudioFormatReader* secondReader, double rate)
{
    thumbnail = MakeThumbnail (rate);
    if (thumbnail == nullptr)
    {
        // No thumbnail will own the reader, so it is freed here.
        delete secondReader;
        return;
    }
    // Taken from the cache when the key is there, else computed on the cache's thread.
    thumbnail->setReader (secondReader, ThumbnailKey (thumbnailKeyText));
    // This is the clip's own timer: it repaints the growing waveform and stops itself once the
    // thumbnail is complete and nothing plays.
    startTimer (THUMBNAIL_TIMER_MS);
}

bool KXSoundView::CreateReaderForStream (const juce::MemoryBlock& bytes)
{
    if (! KXSound::CreateReaderForStream (bytes))
        return false;

    // The thumbnail needs a reader of its own because it keeps it and reads on another thread. The
    // stream copies the bytes (true), so they need not outlive this call.
    auto* secondReader = GetSoundManager()->GetFormatManager().createReaderFor (
        std::make_unique<juce::MemoryInputStream> (bytes, true));
    if (secondReader != nullptr)
        StartThumbnail (secondReader, secondReader->sampleRate);
    // A missing second reader costs only the waveform; the clip itself has loaded.
    return true;
}

bool KXSoundView::CreateReaderForFile (const juce::File& file)
{
    if (! KXSound::CreateReaderForFile (file))
        return false;

    if (auto* secondReader = GetSoundManager()->GetFormatManager().createReaderFor (file))
        StartThumbnail (secondReader, secondReader->sampleRate);
    return true;
}

bool KXSoundView::LoadAudioData (const juce::AudioBuffer<float>& samples, double rate, double outputRate)
{
    if (! KXSound::LoadAudioData (samples, rate, outputRate))
        return false;

    thumbnail = MakeThumbnail (rate);
    if (thumbnail != nullptr)
    {
        // The samples are all at hand, so the thumbnail is filled at once, without reader, cache
        // key or timer. It uses the data's own rate, not outputRate, so its length in seconds
        // matches the samples.
        thumbnail->reset (samples.getNumChannels(), rate, samples.getNumSamples());
        thumbnail->addBlock (0, samples, 0, samples.getNumSamples());
    }
    repaint();
    return true;
}

//==============================================================================
void KXSoundView::Play (bool releaseWhenStopped)
{
    // Without audio the base class starts nothing, so showsPlaying must stay false too.
    if (! HasAudio())
        return;
    showsPlaying = true;
    KXSound::Play (releaseWhenStopped);
}

void KXSoundView::Stop()
{
    // Cleared so that a later timer tick does not report the same stop again.
    showsPlaying = false;
    KXSound::Stop();
}

void KXSoundView::timerCallback()
{
    if (thumbnail == nullptr)
        return;

    // Either reason keeps the timer going: the play position moves, or more of the waveform has
    // arrived.
    if (IsPlaying() || ! thumbnail->isFullyLoaded())
    {
        repaint();
        return;
    }

    repaint();
    // The timer is stopped and the flag cleared before the module is told, so a Play made from
    // within that event would keep its timer and flag.
    stopTimer();
    // True only if the clip left the playing list without Stop. When the timer ran just for
    // thumbnail loading the flag is false and nothing is reported.
    if (showsPlaying)
    {
        showsPlaying = false;
        sendActionMessage (SOUND_STOPPED);
        if (moduleComponent != nullptr)
            moduleComponent->OnEvent (EVENT_STOPPED, 0, 0, 0, 0.0, nullptr);
    }
}

//==============================================================================
void KXSoundView::paint (juce::Graphics& g)
{
    g.fillAll (backColour);
    if (thumbnail == nullptr)
        return;

    const auto bounds = getLocalBounds();
    const int total = NumSamples();
    const int position = CurrentOffset();
    const double lengthSeconds = thumbnail->getTotalLength();

    g.setColour (unplayedColour);
    thumbnail->drawChannels (g, bounds, 0.0, lengthSeconds, 1.0f);

    // Both values are in output samples, so their quotient does not depend on the rate. At 12000
    // of 48000 samples and a width of 200, 50.5 truncates to 50 pixels. An empty clip gives 0
    // rather than a division by zero.
    const int played = total > 0 ? (int) ((double) position / (double) total * bounds.getWidth() + 0.5) : 0;
    if (played > 0)
    {
        // The whole waveform is drawn again in the played colour, clipped to the played part, so
        // both drawings line up. The saved state ends with this block; otherwise the clip would
        // hide the indicator, which sits just right of it.
        juce::Graphics::ScopedSaveState keep (g);
        g.reduceClipRegion (0, 0, played, bounds.getHeight());
        g.setColour (playedColour);
        thumbnail->drawChannels (g, bounds, 0.0, lengthSeconds, 1.0f);
    }

    if (IsPlaying())
    {
        g.setColour (playIndicatorColour);
        g.fillRect (played, 0, 1, bounds.getHeight());
    }
}

void KXSoundView::mouseDown (const juce::MouseEvent& e)
{
    if (acceptsClicks && thumbnail != nullptr && getWidth() > 0)
    {
        // A click at x = 50 in a width of 200 gives 0.25, which is sample 12000 of 48000.
        // Fractions below START_ZONE snap to the very start, which is hard to hit exactly.
        double fraction = e.position.x / (double) getWidth();
        if (fraction < START_ZONE)
            fraction = 0.0;
        // Out of range (a click past the end) leaves the position.
        SeekTo ((int) (fraction * NumSamples()));
        repaint();
    }
    // Runs whether or not the click moved the position.
    ProcessMouseDownForNotifications (e);
}

void KXSoundView::mouseUp (const juce::MouseEvent& e)
{
    ProcessMouseUpForNotifications (e);
}

void KXSoundView::mouseMove (const juce::MouseEvent& e)
{
    ControlGestures::NotifyMoved (*this, e);
}

void KXSoundView::mouseDrag (const juce::MouseEvent& e)
{
    ControlGestures::NotifyMoved (*this, e);
}

void KXSoundView::mouseExit (const juce::MouseEvent& e)
{
    ControlGestures::NotifyExited (*this, e);
}

void KXSoundView::mouseDoubleClick (const juce::MouseEvent& e)
{
    ControlGestures::NotifyDoubleClick (*this, e);
}

bool KXSoundView::NeedsMouseEvents()
{
    // Listeners may want mouse notifications even from a view that does not seek on clicks.
    return acceptsClicks || GetWantsMouseNotifications();
}

//==============================================================================
void KXSoundView::Recolour (juce::Colour& field, juce::Colour colour)
{
    field = colour;
    repaint();
}

void KXSoundView::SetColours (juce::Colour played, juce::Colour unplayed, juce::Colour back,
                              juce::Colour playIndicator)
{
    // Stored directly rather than through Recolour, so four changes ask for one repaint.
    playedColour = played;
    unplayedColour = unplayed;
    backColour = back;
    playIndicatorColour = playIndicator;
    repaint();
}

void KXSoundView::SetPlayedColour (juce::Colour colour)
{
    Recolour (playedColour, colour);
}

void KXSoundView::SetUnplayedColour (juce::Colour colour)
{
    Recolour (unplayedColour, colour);
}

void KXSoundView::SetBackColour (juce::Colour colour)
{
    Recolour (backColour, colour);
}

void KXSoundView::SetPlayIndicatorColour (juce::Colour colour)
{
    Recolour (playIndicatorColour, colour);
}
