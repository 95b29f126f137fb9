#pragma once

#include "gui/KXComponent.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_events/juce_events.h>

#include <memory>

class CorvResource;
class KXSoundManager;

/** What a clip broadcasts when it starts and stops playing. */
inline constexpr char SOUND_PLAYED[] = "sound_played";
inline constexpr char SOUND_STOPPED[] = "sound_stopped";

/** Plays samples held in memory: decoded clips and sample data the module handed over. Reading past the end
    writes silence; with looping on, the read position wraps to the start. Used under its clip's lock. */
class MemoryPositionableSource : public juce::PositionableAudioSource
{
public:
    /** The samples, their read position and their length in samples. */
    struct Data
    {
        juce::AudioBuffer<float> samples;
        int position = 0;
        int length = 0;
    };

    /** Takes the samples; the read position starts at 0. */
    explicit MemoryPositionableSource (juce::AudioBuffer<float>&& samples);

    void prepareToPlay (int, double) override {}
    void releaseResources() override {}

    /** Writes channel ch from data channel min(ch, data channels - 1), so a mono clip fills every channel. */
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    void setNextReadPosition (juce::int64 newPosition) override;
    juce::int64 getNextReadPosition() const override { return data.position; }
    juce::int64 getTotalLength() const override { return data.length; }
    bool isLooping() const override { return looping; }
    void setLooping (bool shouldLoop) override { looping = shouldLoop; }

    int GetNumChannels() const { return data.samples.getNumChannels(); }

private:
    Data data;
    bool looping = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MemoryPositionableSource)
};

//==============================================================================
/** An audio clip the module owns and plays itself: it decodes audio from memory, a file or a sound resource of the
    module (the sound manager's formats), or takes sample data, and the module reads its samples with
    `ReadSamples`, normally at the host's rate through a resampler. Playing and stopping move no audio: they enter
    the clip in the sound manager's playing list, run a watch timer, broadcast "sound_played" and "sound_stopped" and
    tell the module record (events 11 and 12). It has no widget; the waveform view adds one.

    Decoded audio is decoded whole when it loads, so a read never runs a decoder or touches a file: reads come from
    memory and take only the clip's lock, which other threads hold for a few stores at a time. The resampler is
    prepared for reads of up to `READ_CHUNK` samples whenever its ratio is set; longer reads are made of several
    pulls, so no block size ever makes a read allocate or reset it.

    Threads: loads, `Play`, `Stop`, the metadata and the timer belong to the message thread; the read, seek, length,
    rate, looping and resampling operations may come from any thread, the module's audio thread among them. */
class KXSound : public KXComponent,
                public juce::AudioSource,
                public juce::Timer,
                public juce::ActionBroadcaster
{
public:
    /** Module record event codes. */
    static constexpr int EVENT_PLAYED = 11;
    static constexpr int EVENT_STOPPED = 12;
    static constexpr int WATCH_INTERVAL_MS = 40;
    /** The resampler's pull size: reads are split into pulls of at most this many output samples. */
    static constexpr int READ_CHUNK = 1024;
    /** Longest decoded clip, in samples per channel (about 11 minutes at 48 kHz). */
    static constexpr juce::int64 MAX_CLIP_SAMPLES = juce::int64 (1) << 25;
    /** Source samples per output sample beyond this are refused: the resampler's buffer grows with the ratio. */
    static constexpr double MAX_RATIO = 256.0;
    /** The output rate of sample data handed over by the module. */
    static constexpr double DATA_OUTPUT_RATE = 48000.0;

    /** A clip without widget; the view makes its own component the widget once that exists. */
    explicit KXSound (KXCore* core);

    /** Leaves the registry first, so no lookup from another thread reaches a clip being torn down, then clears the
        clip (stopping it first when it plays). Message thread. */
    ~KXSound() override;

    //==============================================================================
    /** Decodes a copy of the bytes. False, with the clip empty, when no format reads them. Message thread. */
    bool LoadFromMemory (const void* bytes, size_t numBytes);

    /** Decodes the file. Message thread. */
    bool LoadFromFile (const juce::File& file);

    /** Decodes the module's sound resource of that name (category "audio"); only while a module is loaded.
        Message thread. */
    bool LoadFromResource (const juce::String& name);

    /** Takes a copy of the samples (one or two channels) at `rate`, read out at `outputRate`. False for a rate that
        is not positive, leaving the clip empty. Message thread. */
    virtual bool LoadAudioData (const juce::AudioBuffer<float>& samples, double rate, double outputRate);

    /** Enters the clip in the playing list (once), starts the watch timer, broadcasts "sound_played" and tells the
        module record (event 11). Nothing without audio. Message thread. */
    virtual void Play (bool releaseWhenStopped);

    /** Leaves the playing list, stops the timer, broadcasts "sound_stopped" and tells the module record (event 12),
        whether or not it played. A playing clip with the release flag then leaves the registry and is deleted on
        the message thread afterwards. Message thread. */
    virtual void Stop();

    /** True while the sound manager's playing list holds the clip. Any thread. */
    bool IsPlaying() const;

    /** Ends the playing state once the clip is no longer in the playing list. */
    void timerCallback() override;

    //==============================================================================
    /** The sound manager's mixer prepares its inputs: the resampler keeps its own preparation. */
    void prepareToPlay (int samplesPerBlockExpected, double sampleRate) override;
    /** Keeps the resampler's buffer: a read after a release must not allocate. */
    void releaseResources() override;
    /** Fills the block from the read position (through the resampler while resampling). Any thread. */
    void getNextAudioBlock (const juce::AudioSourceChannelInfo& info) override;

    //==============================================================================
    /** Writes the next samples at the start of `left` (and `right` unless null) and answers how many: at most
        `numSamples`, fewer at the end of a clip. 0 without audio or arrays. Allocates nothing. Any thread. */
    int ReadSamples (int numSamples, float* left, float* right);

    /** Length in output samples. Any thread. */
    int NumSamples() const;

    /** The rate of the output samples: the clip's rate divided by the ratio while resampling, otherwise the clip's
        own rate. Any thread. */
    double SampleRate() const;

    /** The read position in output samples; 0 without audio. Any thread. */
    int CurrentOffset() const;

    /** Moves the read position to an offset in output samples; false outside the clip. Any thread. */
    bool SeekTo (int offset);

    bool IsLooping() const;
    /** Until the next load, which starts without looping. Any thread. */
    void SetLooping (bool shouldLoop);
    void SetResampling (bool shouldResample);
    bool IsResampling() const;
    bool IsStereo() const;

    /** Reads the clip at `rate`: ratio = the clip's rate / rate, and resampling is on unless the ratio is 1. A rate
        that is not positive, or a ratio beyond MAX_RATIO, is ignored (logged). Prepares the resampler, so not for
        the audio thread. Any other thread. */
    void SetOutputSampleRate (double rate);

    /** The resampler's ratio (source samples per output sample); 0 without audio. Any thread. */
    double GetRatio() const;

    /** The reader's metadata value for `key` as UTF-8 text the clip keeps until the next call; null without reader
        or value. Message thread. */
    const char* GetMetaDataValue (const juce::String& key);

    /** Whether the clip holds audio (a load succeeded). Any thread. */
    bool HasAudio() const;

    /** The clip's sample rate (of its file or data). */
    double GetClipSampleRate() const;

    /** The identifier of the resource the clip was decoded from; null otherwise. */
    const juce::Uuid& GetResourceId() const { return resourceId; }

protected:
    /** Makes the clip's reader over `bytes` (the formats in their order). The view adds its thumbnail. */
    virtual bool CreateReaderForStream (const juce::MemoryBlock& bytes);
    /** Makes the clip's reader for the file. The view adds its thumbnail. */
    virtual bool CreateReaderForFile (const juce::File& file);

    /** Stops a playing clip, then deletes its audio and reader and gives its resource back. */
    void CleanUp();

    KXSoundManager* GetSoundManager() const;
    /** The host's current sample rate; 0 without core or host. */
    double HostSampleRate() const;

    /** The cache key text of the audio being loaded: the resource identifier, the bytes' digest or the file. */
    juce::String thumbnailKeyText;
    /** Set when destruction starts: stopping then releases nothing. */
    bool beingDestroyed = false;

private:
    /** Decodes the reader whole and installs the audio, read out at the host's rate. */
    bool OnLoadPrep();

    /** Builds a prepared resampler over `source`, read out at `ratio`. */
    static std::unique_ptr<juce::ResamplingAudioSource> MakeResampler (MemoryPositionableSource& source,
                                                                       double ratio, double outputRate);

    /** Swaps new audio in under the lock; the old audio is deleted after it is released. */
    void Install (std::unique_ptr<MemoryPositionableSource> newSource,
                  std::unique_ptr<juce::ResamplingAudioSource> newResampler);

    /** Writes `count` samples at `start` of `buffer`. Caller holds the clip lock and has a source. */
    void Produce (juce::AudioBuffer<float>& buffer, int start, int count);

    /** Leaves the registry now and deletes the clip on the message thread later. */
    void ReleaseLater();

    bool releaseWhenStopped = false;
    juce::WeakReference<CorvResource> resource;
    juce::Uuid resourceId = juce::Uuid::null();
    std::unique_ptr<juce::AudioFormatReader> reader;

    /** Guards the source, the resampler and the flags below against the other threads' reads and seeks. Taken
        last: nothing else is locked under it. Holders other than readers swap pointers or store values; only a
        change of output rate prepares the resampler under it. */
    juce::CriticalSection clipLock;
    std::unique_ptr<MemoryPositionableSource> source;
    std::unique_ptr<juce::ResamplingAudioSource> resampler;
    /** The pull size the resampler is prepared for; 0 while unprepared. */
    int preparedBlockSize = 0;
    bool stereo = true;
    bool resampling = true;
    double sampleRate = 48000.0;

    juce::String metadataValue;

    JUCE_DECLARE_WEAK_REFERENCEABLE (KXSound)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXSound)
};
