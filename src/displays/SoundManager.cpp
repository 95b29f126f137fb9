/*
 * Keeps the clips that play now, mixes them block by block, and carries the waveform thumbnails
 * from one session to the next through a file. A clip enters the playing list and the mixer's
 * inputs together and leaves both together, under one lock that the mixing pass also holds. The
 * thumbnail cache is shared by all managers and counted: the one that creates it loads the file,
 * and each one writes it when destroyed. File contents are cut down to their well-formed leading
 * entries before JUCE parses them.
 */
#include "displays/SoundManager.h"

#include "core/base/ByteReader.h"
#include "core/base/FileLayer.h"
#include "core/base/ThreadStops.h"
#include "core/KXCore.h"
#include "displays/KXSound.h"
#include "prefs/KXPrefs.h"

namespace
{
constexpr int MAX_THUMBNAIL_CHANNELS = 64;
/** As long as JUCE's own stop of the thumbnail thread waits. */
constexpr int THUMBNAIL_THREAD_STOP_MS = 2000;
constexpr juce::int64 MAX_CACHE_FILE_BYTES = 512 * 1024 * 1024;
// 52 bytes in all; the sample count sits at offset 24 and the channel count at 28.
constexpr size_t THUMBNAIL_HEADER_BYTES = 4 + 4 + 8 + 8 + 4 + 4 + 4 + 16;
constexpr size_t BYTES_PER_THUMBNAIL_SAMPLE = 2;
constexpr size_t CACHE_HEADER_BYTES = 4 + 4;

/** A thumbnail blob ("jatm" header, then samples × channels min/max pairs) whose counts fit its length. */
bool IsWellFormedThumbnail (const juce::uint8* blob, size_t length)
{
    if (length < THUMBNAIL_HEADER_BYTES || memcmp (blob, "jatm", 4) != 0)
        return false;

    juce::int32 numSamples, numChannels;
    memcpy (&numSamples, blob + 4 + 4 + 8 + 8, 4);
    memcpy (&numChannels, blob + 4 + 4 + 8 + 8 + 4, 4);
    if (numSamples < 0 || numChannels < 0 || numChannels > MAX_THUMBNAIL_CHANNELS)
        return false;

    // Multiplied in 64 bits, where the largest product (below 2^38) cannot wrap: 1000 samples of 2
    // channels need 4000 bytes after the header, so a blob of 4052 bytes passes and one of 4051
    // fails.
    return (juce::uint64) numSamples * (juce::uint64) numChannels * BYTES_PER_THUMBNAIL_SAMPLE
           <= length - THUMBNAIL_HEADER_BYTES;
}

/** Counts a manager in to the shared cache; true when that made it. */
bool CountInToSharedCache()
{
    // Asked before counting in, because afterwards the cache exists in either case.
    const bool made = SharedThumbnailCache::getWithoutCreating() == nullptr;
    SharedThumbnailCache::AddInstance();
    return made;
}
} // namespace

void KXSoundManagerDeleter::operator() (KXSoundManager* manager) const
{
    // Defined where the class is complete, so code holding the pointer can do with a forward
    // declaration.
    delete manager;
}

std::unique_ptr<KXSoundManager, KXSoundManagerDeleter> MakeSoundManager (KXCore& core)
{
    std::unique_ptr<KXSoundManager, KXSoundManagerDeleter> manager (new KXSoundManager (&core));
    manager->LoadThumbnailCache();
    return manager;
}

SharedThumbnailCache::~SharedThumbnailCache()
{
    // JUCE's own stop, in the cache's destructor, ends a thread still busy after this.
    ThreadStops::StopTogether ({ &cache.getTimeSliceThread() }, THUMBNAIL_THREAD_STOP_MS);
}

// Members initialise in declaration order, so the counting-in runs before the reference to the
// shared cache is taken.
KXSoundManager::KXSoundManager (KXCore* core)
    : mMadeThumbnailCache (CountInToSharedCache()),
      mThumbnailCache (SharedThumbnailCache::get()->cache),
      mCore (core)
{
    mPlayingClips.ensureStorageAllocated (PLAYING_LIST_RESERVE);
    mFormats.registerBasicFormats();
}

KXSoundManager::~KXSoundManager()
{
    // Waiting clips go first, while the list, the mixer and the cache still exist.
    mReleasedClips.clear();
    SaveThumbnailCache();
    mMixChannelInfo.reset();
    mMixBuffer.reset();
    {
        const juce::ScopedLock hold (mPlayingLock);
        mPlayingClips.clear();
    }
    removeAllInputs();
    // Last, since the saving above reads the shared cache through a reference that the final
    // release would leave dangling.
    SharedThumbnailCache::ReleaseInstance();
}

//==============================================================================
void KXSoundManager::prepareToPlay (int samplesPerBlockExpected, double sampleRate)
{
    // Allocated before taking the lock and swapped in under it; the old pair is freed at the
    // function's end, so the mixing thread does not wait for the heap.
    auto buffer = std::make_unique<juce::AudioBuffer<float>> (2, juce::jmax (0, samplesPerBlockExpected));
    auto info = std::make_unique<juce::AudioSourceChannelInfo> (buffer.get(), 0, buffer->getNumSamples());
    {
        const juce::ScopedLock hold (mPlayingLock);
        mSampleRate = sampleRate;
        std::swap (mMixBuffer, buffer);
        std::swap (mMixChannelInfo, info);
    }
    MixerAudioSource::prepareToPlay (samplesPerBlockExpected, sampleRate);
}

void KXSoundManager::releaseResources()
{
    // Declared outside the locked block, so the old buffer is freed after the lock is released.
    std::unique_ptr<juce::AudioBuffer<float>> buffer;
    std::unique_ptr<juce::AudioSourceChannelInfo> info;
    {
        const juce::ScopedLock hold (mPlayingLock);
        std::swap (mMixChannelInfo, info);
        std::swap (mMixBuffer, buffer);
    }
    MixerAudioSource::releaseResources();
}

void KXSoundManager::getNextAudioBlock (const juce::AudioSourceChannelInfo& info)
{
    info.clearActiveBufferRegion();

    const juce::ScopedLock hold (mPlayingLock);
    // A block of 1200 samples with a 512-sample mix buffer is mixed in pulls of 512, 512 and 176.
    const int pullSize = mMixBuffer != nullptr ? mMixBuffer->getNumSamples() : 0;
    if (pullSize <= 0)
        return;

    const int channels = juce::jmin (info.buffer->getNumChannels(), mMixBuffer->getNumChannels());
    for (int done = 0; done < info.numSamples;)
    {
        const int pull = juce::jmin (pullSize, info.numSamples - done);
        for (auto& playing : mPlayingClips)
        {
            auto* clip = playing.get();
            // A clip deleted while listed leaves a null entry.
            if (clip == nullptr)
                continue;
            // Each clip overwrites the shared mix buffer, which is then added to the output before
            // the next clip uses it.
            clip->getNextAudioBlock (juce::AudioSourceChannelInfo (mMixBuffer.get(), 0, pull));
            for (int ch = 0; ch < channels; ++ch)
                info.buffer->addFrom (ch, info.startSample + done, *mMixBuffer, ch, 0, pull);
        }
        done += pull;
    }
}

//==============================================================================
void KXSoundManager::AddPlaying (KXSound* clip)
{
    if (clip == nullptr)
        return;

    const juce::ScopedLock hold (mPlayingLock);
    // Takes the lock a second time, which works as JUCE's critical section is re-entrant.
    if (IsPlaying (clip))
        return;
    mPlayingClips.add (clip);
    addInputSource (clip, false);
}

bool KXSoundManager::RemovePlaying (KXSound* clip)
{
    const juce::ScopedLock hold (mPlayingLock);
    for (int i = 0; i < mPlayingClips.size(); ++i)
    {
        if (mPlayingClips.getReference (i).get() == clip)
        {
            removeInputSource (clip);
            mPlayingClips.remove (i);
            return true;
        }
    }
    return false;
}

bool KXSoundManager::IsPlaying (const KXSound* clip) const
{
    const juce::ScopedLock hold (mPlayingLock);
    // Null matches the entry of a deleted clip, hence the extra test on the result.
    for (auto& playing : mPlayingClips)
        if (playing.get() == clip)
            return clip != nullptr;
    return false;
}

int KXSoundManager::NumPlaying() const
{
    const juce::ScopedLock hold (mPlayingLock);
    return mPlayingClips.size();
}

void KXSoundManager::DeleteSoon (KXSound* clip)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (clip == nullptr || mReleasedClips.contains (clip))
        return;
    mReleasedClips.add (clip);
    // Holds only a weak reference: if the manager went first and deleted its list, the call finds
    // null and does nothing.
    juce::MessageManager::callAsync ([released = juce::WeakReference<KXSound> (clip)] {
        if (auto* live = released.get())
            if (auto* manager = live->GetCore() != nullptr ? live->GetCore()->GetSoundManager() : nullptr)
                manager->mReleasedClips.removeObject (live);
    });
}

//==============================================================================
juce::File KXSoundManager::GetThumbnailCacheFileLocation()
{
    return juce::File (KXPrefs::get()->GetUserApplicationFolder ({}, false))
        .getChildFile ("Cache")
        .getChildFile ("KXSoundsThumb.db");
}

juce::MemoryBlock KXSoundManager::UsableThumbnailCache (const juce::MemoryBlock& bytes)
{
    ByteReader in (bytes.getData(), bytes.getSize());
    char magic[4];
    juce::int32 count = 0;
    if (! in.Bytes (magic, sizeof (magic)) || memcmp (magic, "ThmC", sizeof (magic)) != 0 || ! in.Read (count))
        return {};

    // A count of 1500 is cut to 1000 and a negative one to 0.
    const int wanted = juce::jlimit (0, THUMBNAIL_CACHE_ENTRIES, (int) count);
    const size_t firstEntry = CACHE_HEADER_BYTES;
    int kept = 0;
    size_t end = firstEntry;
    for (; kept < wanted; ++kept)
    {
        juce::int64 hash, length;
        if (! in.Read (hash) || ! in.Read (length) || length < 0 || (juce::uint64) length > in.Remaining())
            break;
        if (length > 0 && ! IsWellFormedThumbnail (in.Here(), (size_t) length))
            break;
        in.Skip ((size_t) length);
        // Moves only past a whole entry: if the header counts 5 and the third is cut short, two
        // are kept and the copy ends after the second.
        end = bytes.getSize() - in.Remaining();
    }

    juce::MemoryOutputStream out;
    out.write ("ThmC", sizeof (magic));
    out.writeInt (kept);
    out.write (static_cast<const char*> (bytes.getData()) + firstEntry, end - firstEntry);
    return out.getMemoryBlock();
}

void KXSoundManager::LoadThumbnailCache()
{
    if (! mMadeThumbnailCache)
        return;

    const auto file = GetThumbnailCacheFileLocation();
    // Through the file layer: a cache that cannot be read now is not written over at the quit.
    const auto read = FileLayer::Read (file, MAX_CACHE_FILE_BYTES);
    if (read.state == FileLayer::ReadState::absent)
        return;
    if (! read.IsRead())
    {
        juce::Logger::writeToLog ("KXSoundManager: unable to read thumbnail cache " + file.getFullPathName());
        return;
    }
    const auto& bytes = read.bytes;

    const auto usable = UsableThumbnailCache (bytes);
    if (usable.isEmpty())
    {
        juce::Logger::writeToLog ("KXSoundManager: ignoring foreign thumbnail cache " + file.getFullPathName());
        return;
    }

    // Reads the block in place without a copy, so the block must outlive the stream.
    juce::MemoryInputStream in (usable, false);
    mThumbnailCache.readFromStream (in);
}

bool KXSoundManager::SaveThumbnailCache()
{
    const auto file = GetThumbnailCacheFileLocation();
    if (! file.getParentDirectory().createDirectory())
    {
        juce::Logger::writeToLog ("KXSoundManager: unable to create " + file.getParentDirectory().getFullPathName());
        return false;
    }

    juce::MemoryOutputStream out;
    mThumbnailCache.writeToStream (out);

    // An instance that made no new thumbnails leaves the file as it found it.
    if (! FileLayer::Write (file, out.getData(), out.getDataSize()).Saved())
    {
        juce::Logger::writeToLog ("KXSoundManager: unable to write " + file.getFullPathName());
        return false;
    }
    return true;
}

void KXSoundManager::ClearThumbnailCache()
{
    mThumbnailCache.clear();
    GetThumbnailCacheFileLocation().deleteFile();
}
