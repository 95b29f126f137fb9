#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_utils/juce_audio_utils.h>

/** The instance's audio clips: their mixer, the audio formats they load from and the waveform-thumbnail cache,
    whose own thread is "thumb cache". Owned by the core. */
class KXSoundManager : public juce::MixerAudioSource
{
public:
    static constexpr int THUMBNAIL_CACHE_ENTRIES = 1000;

    KXSoundManager();
    ~KXSoundManager() override;

    /** "KXSoundsThumb.db" in the product's user-area "Cache" folder. */
    static juce::File GetThumbnailCacheFileLocation();

    /** Loads the thumbnail cache file when it exists and is a well-formed cache; otherwise the cache stays empty. */
    void LoadThumbnailCache();

    /** Writes the thumbnail cache file whole. */
    bool SaveThumbnailCache();

    /** True when `bytes` form a complete, consistent thumbnail cache that JUCE's reader can take safely. */
    static bool IsWellFormedThumbnailCache (const juce::MemoryBlock& bytes);

    juce::AudioFormatManager& GetFormatManager() { return mFormats; }
    juce::AudioThumbnailCache& GetThumbnailCache() { return mThumbnailCache; }

private:
    juce::AudioFormatManager mFormats;
    juce::AudioThumbnailCache mThumbnailCache { THUMBNAIL_CACHE_ENTRIES };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXSoundManager)
};
