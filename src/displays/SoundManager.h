#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "core/base/CountedSingleton.h"

#include <memory>

class KXCore;
class KXSound;

/** The waveform-thumbnail cache that every instance of the process shares, so that one "thumb cache" thread serves
    them all. Counted by the sound managers. */
class SharedThumbnailCache : public CountedSingleton<SharedThumbnailCache>
{
public:
    juce::AudioThumbnailCache cache { 1000 };

    /** Stops the cache's thread without JUCE's 2 ms sleeps between checks for its end. */
    ~SharedThumbnailCache();

private:
    friend class CountedSingleton<SharedThumbnailCache>;
    SharedThumbnailCache() = default;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharedThumbnailCache)
};

/** The instance's audio clips: the list of clips playing and their mixer, the audio formats they load from and the
    process-wide waveform-thumbnail cache. Owned by the core. The processor neither prepares nor pulls the mixer:
    the module reads its clips itself.

    Lock order: the playing lock, then the mixer's own lock, then a clip's lock. */
class KXSoundManager : public juce::MixerAudioSource
{
public:
    static constexpr int THUMBNAIL_CACHE_ENTRIES = 1000;
    /** The playing list's room before it must grow. */
    static constexpr int PLAYING_LIST_RESERVE = 64;

    explicit KXSoundManager (KXCore* core = nullptr);
    ~KXSoundManager() override;

    //==============================================================================
    /** Sizes the mix buffer (two channels of the block size), then prepares the mixer and its inputs. */
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;

    /** Deletes the mix buffer, then releases the mixer. */
    void releaseResources() override;

    /** Mixes the playing clips through the mix buffer, in pulls of at most its size, so no block size makes it
        allocate. Silence while unprepared. Takes the playing lock. */
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    //==============================================================================
    /** Adds a clip to the playing list and to the mixer (not owned) unless it is there. Message thread. */
    void AddPlaying (KXSound* clip);

    /** Takes a clip out of the mixer and the playing list; true when it was there. Message thread. */
    bool RemovePlaying (KXSound* clip);

    /** Whether the playing list holds the clip. Any thread. */
    bool IsPlaying (const KXSound* clip) const;

    int NumPlaying() const;

    /** Takes a clip that released itself and deletes it at the message thread's next turn, or with the manager
        when that goes first, so the clip never outlives the core it points to. Message thread. */
    void DeleteSoon (KXSound* clip);

    //==============================================================================
    /** "KXSoundsThumb.db" in the product's user-area "Cache" folder. */
    static juce::File GetThumbnailCacheFileLocation();

    /** Loads the thumbnail cache file: the usable part of it (see `UsableThumbnailCache`). Only the manager that
        made the shared cache loads it: a later one would throw away what the earlier ones cached since. */
    void LoadThumbnailCache();

    /** Writes the thumbnail cache file whole. */
    bool SaveThumbnailCache();

    /** Empties the thumbnail cache and deletes its file (the preferences' clearing of cached files). The file
        comes back when the instance ends. */
    void ClearThumbnailCache();

    /** The part of a cache file JUCE's reader can take safely: nothing for a file without the "ThmC" mark; else the
        mark, then the first entries (at most 1000) up to the first one that is cut short or whose thumbnail's
        counts do not fit its bytes. */
    static juce::MemoryBlock UsableThumbnailCache (const juce::MemoryBlock& bytes);

    juce::AudioFormatManager& GetFormatManager() { return mFormats; }
    juce::AudioThumbnailCache& GetThumbnailCache() { return mThumbnailCache; }
    KXCore* GetCore() const { return mCore; }
    double GetSampleRate() const { return mSampleRate; }

private:
    /** Guards the playing list (recursive, priority inheritance). */
    juce::CriticalSection mPlayingLock;
    juce::Array<juce::WeakReference<KXSound>> mPlayingClips;
    std::unique_ptr<juce::AudioSourceChannelInfo> mMixChannelInfo;
    std::unique_ptr<juce::AudioBuffer<float>> mMixBuffer;
    juce::AudioFormatManager mFormats;
    /** Whether this manager made the shared cache (it was the only user when it came). */
    const bool mMadeThumbnailCache;
    juce::AudioThumbnailCache& mThumbnailCache;
    double mSampleRate = 0.0;
    KXCore* mCore;
    /** Released clips waiting for their deletion; message thread only. */
    juce::OwnedArray<KXSound> mReleasedClips;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXSoundManager)
};
