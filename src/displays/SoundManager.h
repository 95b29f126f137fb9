#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include "core/CountedSingleton.h"

/** The waveform-thumbnail cache that every instance of the process shares, so that one "thumb cache" thread serves
    them all. Counted by the sound managers. */
class SharedThumbnailCache : public CountedSingleton<SharedThumbnailCache>
{
public:
    juce::AudioThumbnailCache cache { 1000 };

private:
    friend class CountedSingleton<SharedThumbnailCache>;
    SharedThumbnailCache() = default;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SharedThumbnailCache)
};

/** The instance's audio clips: their mixer, the audio formats they load from and the process-wide waveform-thumbnail
    cache. Owned by the core. */
class KXSoundManager : public juce::MixerAudioSource
{
public:
    static constexpr int THUMBNAIL_CACHE_ENTRIES = 1000;

    KXSoundManager();
    ~KXSoundManager() override;

    /** "KXSoundsThumb.db" in the product's user-area "Cache" folder. */
    static juce::File GetThumbnailCacheFileLocation();

    /** Loads the thumbnail cache file when it exists and is a well-formed cache; otherwise the cache stays empty.
        Only the manager that made the shared cache loads it: a later one would throw away what the earlier ones
        cached since. */
    void LoadThumbnailCache();

    /** Writes the thumbnail cache file whole. */
    bool SaveThumbnailCache();

    /** True when `bytes` form a complete, consistent thumbnail cache that JUCE's reader can take safely. */
    static bool IsWellFormedThumbnailCache (const juce::MemoryBlock& bytes);

    juce::AudioFormatManager& GetFormatManager() { return mFormats; }
    juce::AudioThumbnailCache& GetThumbnailCache() { return mThumbnailCache; }

private:
    juce::AudioFormatManager mFormats;
    /** Whether this manager made the shared cache (it was the only user when it came). */
    const bool mMadeThumbnailCache;
    juce::AudioThumbnailCache& mThumbnailCache;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXSoundManager)
};
