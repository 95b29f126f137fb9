#pragma once

#include "displays/KXSound.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** An audio clip that shows itself: its waveform from a thumbnail in the played and unplayed colours, the play
    position while it plays, and, when it accepts clicks, a click moves the read position. Thumbnails come from the
    shared thumbnail cache, keyed by what the clip was loaded from, so a clip seen before shows at once.

    The clip operations keep their threads (KXSound); painting, clicks, colours and the timer belong to the message
    thread. The cache's thread computes thumbnails; the thumbnail guards itself. */
class KXSoundView : public KXSound,
                    public juce::Component
{
public:
    static constexpr int THUMBNAIL_TIMER_MS = 80;
    /** A click in the first 2.5 % of the width seeks to the start. */
    static constexpr double START_ZONE = 0.025;

    /** Opaque red 253, green 230, blue 19, and grey 166. */
    static constexpr juce::uint32 DEFAULT_PLAYED_ARGB = 0xFFFDE613;
    static constexpr juce::uint32 DEFAULT_UNPLAYED_ARGB = 0xFFA6A6A6;

    /** `thumbnailResolutionMs`: the time one thumbnail point covers. */
    KXSoundView (KXCore* core, bool acceptsClicks, int thumbnailResolutionMs);
    ~KXSoundView() override;

    //==============================================================================
    /** Adds a thumbnail fed with the samples at once (no cache key, no timer). */
    bool LoadAudioData (const juce::AudioBuffer<float>& samples, double rate, double outputRate) override;

    /** Shows the play line (only with audio), then plays. */
    void Play (bool releaseWhenStopped) override;
    /** Hides the play line, then stops. */
    void Stop() override;

    /** Repaints while playing or while the thumbnail loads; once neither, stops and ends the playing state. */
    void timerCallback() override;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    /** Seeks (when the view accepts clicks), then tells the module record. */
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;

    /** The view takes clicks when it accepts them or the module asked for mouse notifications. */
    bool NeedsMouseEvents() override;

    //==============================================================================
    void SetColours (juce::Colour played, juce::Colour unplayed, juce::Colour back, juce::Colour playIndicator);
    void SetPlayedColour (juce::Colour colour);
    void SetUnplayedColour (juce::Colour colour);
    void SetBackColour (juce::Colour colour);
    void SetPlayIndicatorColour (juce::Colour colour);

    juce::Colour GetPlayedColour() const { return playedColour; }
    juce::Colour GetUnplayedColour() const { return unplayedColour; }
    juce::Colour GetBackColour() const { return backColour; }
    juce::Colour GetPlayIndicatorColour() const { return playIndicatorColour; }
    bool ShowsPlaying() const { return showsPlaying; }
    bool AcceptsClicks() const { return acceptsClicks; }
    const juce::AudioThumbnail* GetThumbnail() const { return thumbnail.get(); }

    /** The cache key of a text: h = 31 × h + character code over its characters (wrapping 32 bits), taken as
        unsigned, modulo 2147483647. */
    static juce::int64 ThumbnailKey (const juce::String& text);

    /** Thumbnail samples per point for a rate: resolution × rate / 1000, at least 1. */
    int SamplesPerThumbnailPoint (double rate) const;

protected:
    bool CreateReaderForStream (const juce::MemoryBlock& bytes) override;
    bool CreateReaderForFile (const juce::File& file) override;

private:
    /** A new thumbnail over the shared cache for audio at `rate`. */
    std::unique_ptr<juce::AudioThumbnail> MakeThumbnail (double rate);

    /** Sets one colour and repaints. */
    void Recolour (juce::Colour& field, juce::Colour colour);

    /** Hands the thumbnail a second reader with its key, then runs the timer until it is complete. */
    void StartThumbnail (juce::AudioFormatReader* secondReader, double rate);

    const bool acceptsClicks;
    juce::Colour playedColour { DEFAULT_PLAYED_ARGB };
    juce::Colour unplayedColour { DEFAULT_UNPLAYED_ARGB };
    juce::Colour backColour = juce::Colours::black;
    juce::Colour playIndicatorColour { DEFAULT_PLAYED_ARGB };
    bool showsPlaying = false;
    const int thumbnailResolutionMs;
    std::unique_ptr<juce::AudioThumbnail> thumbnail;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXSoundView)
};
