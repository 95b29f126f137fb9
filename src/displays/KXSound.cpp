/*
 * Loads an audio clip whole into memory and plays it or hands out its samples, resampled to the
 * output rate if asked. The loaders decode or copy the samples into a memory source, wrap it in a
 * resampler and swap both in through Install. Reads then go through Produce, which takes from the
 * resampler or straight from the source, so both ways share one read position. clipLock guards
 * that pair against readers on other threads; loading, playing and stopping belong to the message
 * thread. Offsets and lengths are counted in output samples while resampling is on and in clip
 * samples otherwise.
 */
#include "displays/KXSound.h"

#include "core/interface/KXHost.h"
#include "core/interface/ModuleComponent.h"
#include "core/KXCore.h"
#include "displays/SoundManager.h"
#include "gui/KXContainer.h"
#include "gui/ResourceManager.h"

#include <juce_cryptography/juce_cryptography.h>

#include <cmath>
#include <limits>
#include <new>

namespace
{
/** Channels a clip keeps: reads fill at most a left and a right array. */
constexpr int MAX_CLIP_CHANNELS = 2;

// The ratio is clip samples per output sample: a 44100 Hz clip at 48000 Hz gives 0.91875. Zero is
// refused because lengths are divided by the ratio, and NaN fails the first test.
bool IsUsableRatio (double ratio)
{
    return std::isfinite (ratio) && ratio > 0.0 && ratio <= KXSound::MAX_RATIO;
}

juce::int64 Truncate (double value)
{
    return (juce::int64) value;
}

// Negative values become 0 and values too large for an int stop at its maximum, instead of
// wrapping.
int ToInt (juce::int64 value)
{
    return (int) juce::jlimit<juce::int64> (0, std::numeric_limits<int>::max(), value);
}
} // namespace

//==============================================================================
MemoryPositionableSource::MemoryPositionableSource (juce::AudioBuffer<float>&& samples)
{
    data.samples = std::move (samples);
    data.length = data.samples.getNumSamples();
}

void MemoryPositionableSource::setNextReadPosition (juce::int64 newPosition)
{
    // A position equal to the length is allowed and means the end, where a clip that does not loop
    // gives silence.
    data.position = (int) juce::jlimit<juce::int64> (0, data.length, newPosition);
}

void MemoryPositionableSource::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    const int dataChannels = data.samples.getNumChannels();
    int wanted = info.numSamples;
    int offset = info.startSample;

    // Each pass copies up to the end of the clip, and a looping clip starts over, as often as the
    // block needs. With 100 samples, position 90 and 256 wanted, the passes copy 10, 100, 100 and
    // 46, leaving the position at 46.
    while (wanted > 0 && dataChannels > 0)
    {
        const int n = juce::jmin (data.length - data.position, wanted);
        if (n <= 0)
            break;

        // Output channels beyond the clip's repeat its last one, so a mono clip fills both sides.
        for (int ch = 0; ch < info.buffer->getNumChannels(); ++ch)
            info.buffer->copyFrom (ch, offset, data.samples, juce::jmin (ch, dataChannels - 1), data.position, n);

        data.position += n;
        wanted -= n;
        offset += n;
        if (! looping || data.position < data.length)
            break;
        // Wrapping happens even when the block is already full, so a looping clip does not rest at
        // its end, where the next call would find nothing to copy.
        data.position = 0;
    }

    // Past the end the block is silent, as a file source's would be; stale samples would reach the resampler.
    if (wanted > 0)
        for (int ch = 0; ch < info.buffer->getNumChannels(); ++ch)
            info.buffer->clear (ch, offset, wanted);
}

//==============================================================================
KXSound::KXSound (KXCore* c)
    : KXComponent (c, nullptr)
{
    // Make the weak-reference master now, on the creating thread: other threads then only copy it.
    juce::WeakReference<KXSound> makeMaster (this);
}

KXSound::~KXSound()
{
    // CleanUp below may call Stop, which must not hand an object already being destroyed to the
    // manager for deletion.
    beingDestroyed = true;
    if (auto* container = GetContainer())
        container->RemoveKXComponent (this);
    CleanUp();
    masterReference.clear();
}

KXSoundManager* KXSound::GetSoundManager() const
{
    return core != nullptr ? core->GetSoundManager() : nullptr;
}

// Returns 0 when there is no core or host, which callers treat as an unknown rate.
double KXSound::HostSampleRate() const
{
    auto* host = core != nullptr ? core->GetHost() : nullptr;
    return host != nullptr ? ReadHostSampleRate (*host) : 0.0;
}

//==============================================================================
void KXSound::CleanUp()
{
    if (IsPlaying())
        Stop();

    // The pair is moved out under the lock and freed after it is released, so a thread waiting to
    // read audio does not wait for the memory to be freed.
    std::unique_ptr<MemoryPositionableSource> oldSource;
    std::unique_ptr<juce::ResamplingAudioSource> oldResampler;
    {
        const juce::ScopedLock hold (clipLock);
        oldSource = std::move (source);
        oldResampler = std::move (resampler);
        preparedBlockSize = 0;
    }
    // The resampler reads the source: it goes first.
    oldResampler.reset();
    oldSource.reset();
    reader.reset();

    // A failed lookup leaves resource null, so an identifier that found nothing is not unloaded.
    if (resource.get() != nullptr && ! resourceId.isNull())
        ResourceManager::UnloadResource (resourceId);
    resource = nullptr;
    resourceId = juce::Uuid::null();
    metadataValue = {};
}

// Swaps the new pair in under the lock. The old pair comes back in the parameters and is freed
// outside the lock, resampler first because it reads from the source.
void KXSound::Install (std::unique_ptr<MemoryPositionableSource> newSource,
                       std::unique_ptr<juce::ResamplingAudioSource> newResampler)
{
    {
        const juce::ScopedLock hold (clipLock);
        std::swap (source, newSource);
        std::swap (resampler, newResampler);
        preparedBlockSize = resampler != nullptr ? READ_CHUNK : 0;
    }
    newResampler.reset();
    newSource.reset();
}

std::unique_ptr<juce::ResamplingAudioSource> KXSound::MakeResampler (MemoryPositionableSource& from, double ratio,
                                                                     double outputRate)
{
    // Two channels whatever the clip has: the source fills both from a mono clip, so a resampled mono clip fills
    // both arrays as an unresampled one does.
    auto made = std::make_unique<juce::ResamplingAudioSource> (&from, false, MAX_CLIP_CHANNELS);
    // The ratio is set before preparing because prepareToPlay sizes the resampler's buffer from
    // it. The resampler does not own the source, so the source has to outlive it.
    made->setResamplingRatio (ratio);
    made->prepareToPlay (READ_CHUNK, outputRate);
    return made;
}

//==============================================================================
bool KXSound::CreateReaderForStream (const juce::MemoryBlock& bytes)
{
    // The stream keeps its own copy of the bytes, so the caller's block may go while the reader
    // stays on for GetMetaDataValue.
    auto* manager = GetSoundManager();
    if (manager == nullptr)
        return false;
    // The format manager tries its formats in registration order, restoring the stream's position between them.
    reader.reset (manager->GetFormatManager().createReaderFor (
        std::make_unique<juce::MemoryInputStream> (bytes, true)));
    return reader != nullptr;
}

bool KXSound::CreateReaderForFile (const juce::File& file)
{
    auto* manager = GetSoundManager();
    if (manager == nullptr)
        return false;
    reader.reset (manager->GetFormatManager().createReaderFor (file));
    return reader != nullptr;
}

// Decodes the whole clip from the current reader and installs it. Without a host rate the clip is
// still installed, at ratio 1, but the result is false; LoadFromResource then drops it, while
// LoadFromMemory and LoadFromFile leave it in place.
bool KXSound::OnLoadPrep()
{
    if (reader == nullptr)
        return false;

    const auto length = reader->lengthInSamples;
    const int channels = juce::jmin ((int) reader->numChannels, MAX_CLIP_CHANNELS);
    // The rate test is written as a negation so that NaN is refused too. A length of 0 is
    // accepted.
    if (length < 0 || length > MAX_CLIP_SAMPLES || channels <= 0 || ! (reader->sampleRate > 0.0))
    {
        juce::Logger::writeToLog ("KXSound: refusing audio of " + juce::String (length) + " samples, "
                                  + juce::String ((int) reader->numChannels) + " channels at "
                                  + juce::String (reader->sampleRate) + " Hz");
        return false;
    }

    juce::AudioBuffer<float> decoded;
    // The size comes from the audio's own header, so running out of memory is answered as a failed
    // load and not as an exception to the caller.
    try
    {
        decoded.setSize (channels, (int) length);
    }
    catch (const std::bad_alloc&)
    {
        juce::Logger::writeToLog ("KXSound: no memory for " + juce::String (length) + " samples");
        return false;
    }
    reader->read (&decoded, 0, (int) length, 0, true, channels > 1);

    stereo = reader->numChannels == 2;
    sampleRate = reader->sampleRate;

    auto newSource = std::make_unique<MemoryPositionableSource> (std::move (decoded));
    const double hostRate = HostSampleRate();
    const double ratio = hostRate > 0.0 ? sampleRate / hostRate : 1.0;
    if (! IsUsableRatio (ratio))
    {
        juce::Logger::writeToLog ("KXSound: refusing a resampling ratio of " + juce::String (ratio));
        return false;
    }
    auto newResampler = MakeResampler (*newSource, ratio, hostRate > 0.0 ? hostRate : sampleRate);
    Install (std::move (newSource), std::move (newResampler));
    return hostRate > 0.0;
}

bool KXSound::LoadFromMemory (const void* bytes, size_t numBytes)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (bytes == nullptr)
        return false;
    // Copied before CleanUp, so the bytes may belong to something that CleanUp lets go. A null
    // pointer returns earlier and leaves the present clip alone.
    const juce::MemoryBlock copy (bytes, numBytes);
    CleanUp();
    // Keyed by content: clips loaded from memory have no resource identifier to tell them apart.
    thumbnailKeyText = juce::MD5 (copy).toHexString();
    return CreateReaderForStream (copy) && OnLoadPrep();
}

bool KXSound::LoadFromFile (const juce::File& file)
{
    JUCE_ASSERT_MESSAGE_THREAD
    CleanUp();
    // The path, with the size and time of the file, so a file changed since keeps no stale thumbnail.
    thumbnailKeyText = file.getFullPathName() + ":" + juce::String (file.getSize()) + ":"
                       + juce::String (file.getLastModificationTime().toMilliseconds());
    return CreateReaderForFile (file) && OnLoadPrep();
}

// The old clip is dropped first, so a failure at any step leaves the object without audio. The
// last CleanUp also gives back a resource that was found but could not be decoded.
bool KXSound::LoadFromResource (const juce::String& name)
{
    JUCE_ASSERT_MESSAGE_THREAD
    CleanUp();
    auto* container = GetContainer();
    if (core == nullptr || core->mModule == nullptr || container == nullptr)
        return false;

    resourceId = container->GetRezID (name, "audio");
    auto* found = ResourceManager::FindResource (resourceId, true);
    resource = found;
    if (found == nullptr)
        return false;

    const juce::MemoryBlock copy (found->data);
    thumbnailKeyText = resourceId.toString();
    if (CreateReaderForStream (copy) && OnLoadPrep())
        return true;
    CleanUp();
    return false;
}

// Takes samples that need no decoding, so no reader exists afterwards and metadata lookups return
// null. The output rate comes from the caller and not the host; 0 or less makes the ratio 0, which
// is refused.
bool KXSound::LoadAudioData (const juce::AudioBuffer<float>& samples, double rate, double outputRate)
{
    JUCE_ASSERT_MESSAGE_THREAD
    CleanUp();
    const double ratio = outputRate > 0.0 ? rate / outputRate : 0.0;
    if (samples.getNumChannels() <= 0)
        return false;
    if (! IsUsableRatio (ratio))
    {
        juce::Logger::writeToLog ("KXSound: refusing audio at " + juce::String (rate) + " Hz for an output rate of "
                                  + juce::String (outputRate) + " Hz");
        return false;
    }

    juce::AudioBuffer<float> copy (juce::jmin (samples.getNumChannels(), MAX_CLIP_CHANNELS), samples.getNumSamples());
    for (int ch = 0; ch < copy.getNumChannels(); ++ch)
        copy.copyFrom (ch, 0, samples, ch, 0, samples.getNumSamples());

    sampleRate = rate;
    auto newSource = std::make_unique<MemoryPositionableSource> (std::move (copy));
    auto newResampler = MakeResampler (*newSource, ratio, outputRate);
    Install (std::move (newSource), std::move (newResampler));
    return true;
}

//==============================================================================
void KXSound::Play (bool releaseFlag)
{
    // releaseFlag is kept for Stop, which uses it to decide whether the object is given up
    // afterwards.
    JUCE_ASSERT_MESSAGE_THREAD
    if (! HasAudio())
        return;

    releaseWhenStopped = releaseFlag;
    if (auto* manager = GetSoundManager())
        manager->AddPlaying (this);

    startTimer (WATCH_INTERVAL_MS);
    sendActionMessage (SOUND_PLAYED);
    if (moduleComponent != nullptr)
        moduleComponent->OnEvent (EVENT_PLAYED, 0, 0, 0, 0.0, nullptr);
}

// The stop message and event go out even if the clip was not playing, but only a clip that was
// playing can be released. The release comes last because it clears moduleComponent, which the
// event needs.
void KXSound::Stop()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* manager = GetSoundManager();
    const bool wasPlaying = manager != nullptr && manager->RemovePlaying (this);

    stopTimer();
    sendActionMessage (SOUND_STOPPED);
    if (moduleComponent != nullptr)
        moduleComponent->OnEvent (EVENT_STOPPED, 0, 0, 0, 0.0, nullptr);

    if (wasPlaying && releaseWhenStopped && ! beingDestroyed)
        ReleaseLater();
}

void KXSound::ReleaseLater()
{
    // The handle names nothing from now on, and the module hears nothing more of the clip.
    if (auto* container = GetContainer())
        container->RemoveKXComponent (this);
    moduleComponent = nullptr;

    // Deletion is left to the manager because Stop is still running on this object.
    if (auto* manager = GetSoundManager())
        manager->DeleteSoon (this);
}

bool KXSound::IsPlaying() const
{
    auto* manager = GetSoundManager();
    return manager != nullptr && manager->IsPlaying (this);
}

// Notices playback that ended without Stop, by finding the sound gone from the manager's list.
// Both ways of ending halt the timer, so a later tick does not report the same stop again.
void KXSound::timerCallback()
{
    if (IsPlaying())
        return;
    stopTimer();
    sendActionMessage (SOUND_STOPPED);
    if (moduleComponent != nullptr)
        moduleComponent->OnEvent (EVENT_STOPPED, 0, 0, 0, 0.0, nullptr);
}

//==============================================================================
void KXSound::prepareToPlay (int, double) {}

void KXSound::releaseResources() {}

void KXSound::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    // Held for the whole block, so a load on the message thread cannot free the clip while it is
    // being read.
    const juce::ScopedLock hold (clipLock);
    if (source == nullptr)
    {
        info.clearActiveBufferRegion();
        return;
    }
    Produce (*info.buffer, info.startSample, info.numSamples);
}

// The caller must hold clipLock and have checked that source is not null.
void KXSound::Produce (juce::AudioBuffer<float>& buffer, int start, int count)
{
    if (! resampling || resampler == nullptr || preparedBlockSize <= 0)
    {
        source->getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, start, count));
        return;
    }

    while (count > 0)
    {
        // The resampler's buffer was sized for preparedBlockSize, so larger requests are split to
        // keep it from growing during a read.
        const int pull = juce::jmin (count, preparedBlockSize);
        resampler->getNextAudioBlock (juce::AudioSourceChannelInfo (&buffer, start, pull));
        start += pull;
        count -= pull;
    }
}

// Fills the caller's arrays and returns how many samples were written, which is fewer than asked
// near the end of the clip and 0 without a clip. A null right array asks for one channel.
int KXSound::ReadSamples (int numSamples, float* left, float* right)
{
    if (left == nullptr || numSamples <= 0)
        return 0;

    float* channels[] = { left, right };
    // Lies over the caller's arrays: no allocation.
    juce::AudioBuffer<float> out (channels, right != nullptr ? 2 : 1, numSamples);

    const juce::ScopedLock hold (clipLock);
    if (source == nullptr)
        return 0;

    juce::int64 remaining = juce::jmax<juce::int64> (source->getTotalLength() - source->getNextReadPosition(), 0);
    // Clip samples left become output samples: 1000 left at ratio 2 allow 500. This cap applies to
    // a looping clip as well.
    if (resampling && resampler != nullptr)
        remaining = Truncate ((double) remaining / resampler->getResamplingRatio());

    const int count = (int) juce::jmin<juce::int64> (numSamples, remaining);
    if (count > 0)
        Produce (out, 0, count);
    return count;
}

int KXSound::NumSamples() const
{
    const juce::ScopedLock hold (clipLock);
    if (resampling)
        return resampler != nullptr && source != nullptr
                   ? ToInt (Truncate ((double) source->getTotalLength() / resampler->getResamplingRatio() + 0.5))
                   : 0;
    return source != nullptr ? ToInt (source->getTotalLength()) : 0;
}

double KXSound::SampleRate() const
{
    const juce::ScopedLock hold (clipLock);
    // Dividing the clip's rate by the ratio gives back the output rate: 44100 / 0.91875 is 48000.
    if (resampling && resampler != nullptr)
        return sampleRate / resampler->getResamplingRatio();
    return sampleRate;
}

int KXSound::CurrentOffset() const
{
    const juce::ScopedLock hold (clipLock);
    if (source == nullptr || resampler == nullptr)
        return 0;
    // The position is the source's, so it includes input the resampler has pulled but not yet
    // turned into output.
    if (resampling)
        return ToInt (Truncate ((double) source->getNextReadPosition() / resampler->getResamplingRatio() + 0.5));
    return ToInt (source->getNextReadPosition());
}

bool KXSound::SeekTo (int offset)
{
    const juce::ScopedLock hold (clipLock);
    if (source == nullptr || offset < 0)
        return false;

    // The reverse of CurrentOffset's conversion: output sample 24000 at ratio 0.91875 is clip
    // sample 22050.
    const juce::int64 position = resampling && resampler != nullptr
                                     ? Truncate ((double) offset * resampler->getResamplingRatio())
                                     : (juce::int64) offset;
    // The end itself is refused, so an empty clip accepts no offset, and a refused seek leaves the
    // position unchanged.
    if (position < 0 || position >= source->getTotalLength())
        return false;

    source->setNextReadPosition (position);
    // What the resampler holds came from before the jump.
    if (resampler != nullptr)
        resampler->flushBuffers();
    return true;
}

bool KXSound::IsLooping() const
{
    const juce::ScopedLock hold (clipLock);
    return source != nullptr && source->isLooping();
}

void KXSound::SetLooping (bool shouldLoop)
{
    const juce::ScopedLock hold (clipLock);
    if (source != nullptr)
        source->setLooping (shouldLoop);
}

// Only switches the path Produce takes; the read position stays, but offsets and lengths change
// their unit with it.
void KXSound::SetResampling (bool shouldResample)
{
    const juce::ScopedLock hold (clipLock);
    resampling = shouldResample;
}

bool KXSound::IsResampling() const
{
    const juce::ScopedLock hold (clipLock);
    return resampling;
}

bool KXSound::IsStereo() const
{
    const juce::ScopedLock hold (clipLock);
    return stereo;
}

double KXSound::GetRatio() const
{
    const juce::ScopedLock hold (clipLock);
    return resampler != nullptr ? resampler->getResamplingRatio() : 0.0;
}

bool KXSound::HasAudio() const
{
    const juce::ScopedLock hold (clipLock);
    return source != nullptr;
}

double KXSound::GetClipSampleRate() const
{
    const juce::ScopedLock hold (clipLock);
    return sampleRate;
}

void KXSound::SetOutputSampleRate (double rate)
{
    const juce::ScopedLock hold (clipLock);
    if (resampler == nullptr)
        return;

    // A clip of sample data has no reader: its own rate stands in for the reader's.
    const double ratio = rate > 0.0 ? sampleRate / rate : 0.0;
    // A rate of 0 or less became ratio 0 above and is refused here, leaving the previous ratio in
    // force.
    if (! IsUsableRatio (ratio))
    {
        juce::Logger::writeToLog ("KXSound: ignoring output rate " + juce::String (rate));
        return;
    }
    resampler->setResamplingRatio (ratio);
    // Prepared again because the buffer size depends on the ratio just set.
    resampler->prepareToPlay (READ_CHUNK, rate);
    preparedBlockSize = READ_CHUNK;
    // When the output rate equals the clip's own, Produce bypasses the resampler and copies
    // straight from the source.
    resampling = ratio != 1.0;
}

//==============================================================================
const char* KXSound::GetMetaDataValue (const juce::String& key)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (reader == nullptr)
        return nullptr;
    // The text is kept in a member because the caller gets a pointer into it, valid until the next
    // lookup or CleanUp. A missing key and an empty value both give null.
    metadataValue = reader->metadataValues.getValue (key, {});
    return metadataValue.isEmpty() ? nullptr : metadataValue.toRawUTF8();
}
