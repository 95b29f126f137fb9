/*
 * Tests sound clips through the host interface, and the filter that decides how much of a stored
 * thumbnail cache can be used. A clip test makes a record, gets a handle for it, loads encoded
 * audio or plain sample data, and then reads, seeks or plays through that handle. Play and stop
 * also go through the sound manager, which keeps the list of playing clips and mixes them, and the
 * records log the events in `heard`. The cache tests need no instance: they build byte blocks,
 * some of them damaged, and count the entries that survive.
 */
#include "support/AllocationCounter.h"
#include "SoundFixture.h"

#include "displays/KXLED.h"
#include "displays/KXSound.h"
#include "displays/SoundManager.h"

#include <gtest/gtest.h>

#include <limits>

/** Clips made through the host interface of a real instance whose host runs at 48 kHz. */
class SoundClip : public DisplaysTest
{
protected:
    static constexpr double HOST_RATE = 48000.0;

    void SetUp() override
    {
        DisplaysTest::SetUp();
        host->sampleRate = HOST_RATE;
    }

    // The host gets a plain pointer and the fixture keeps the ownership, so the record has to stay
    // in `clipRecords` for as long as the clip may call it.
    KXHandle NewClip (const char* name = "clip")
    {
        auto holder = std::make_unique<ClipRecord<ModuleSound>> (name, heard);
        auto* record = holder.get();
        clipRecords.push_back (std::move (holder));
        return Made (host->ModuleSound_CreateSoundObject (record));
    }

    /** A clip of sample data: `length` samples counting up from 0 (left) and down from 0 (right). */
    KXHandle DataClip (int length, int rate)
    {
        std::vector<float> left ((size_t) length), right ((size_t) length);
        for (int i = 0; i < length; ++i)
        {
            // The value is the index, so a sample read without resampling tells its source
            // position. Floats hold whole numbers exactly up to 2^24, far above the longest clip
            // here.
            left[(size_t) i] = (float) i;
            right[(size_t) i] = (float) -i;
        }
        const auto clip = NewClip();
        EXPECT_TRUE (host->ModuleSound_LoadAudioData (clip, left.data(), right.data(), length, rate));
        return clip;
    }

    KXSoundManager& Manager() { return *core->GetSoundManager(); }

    // Destroyed with the fixture object, which happens after TearDown has run, so the records are
    // still there while the instance shuts down.
    std::vector<std::unique_ptr<ModuleComponent>> clipRecords;
};

TEST_F (SoundClip, FlacAndOggReadBackAtAnotherRateWithLengthAndPitch)
{
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    struct Case { const char* name; juce::AudioFormat& format; double fileRate; int channels; double frequency;
                  double seconds; double outputRate; bool fromFile; };
    const Case cases[] = {
        { "FLAC mono 44.1 kHz file", flac, 44100.0, 1, 441.0, 1.0, HOST_RATE, true },
        { "FLAC stereo 32 kHz from memory, read at 96 kHz", flac, 32000.0, 2, 1000.0, 0.5, 96000.0, false },
        { "Ogg stereo 32 kHz file", ogg, 32000.0, 2, 500.0, 0.5, HOST_RATE, true },
        { "Ogg mono 44.1 kHz from memory, read at 22.05 kHz", ogg, 44100.0, 1, 300.0, 1.0, 22050.0, false },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto bytes = Encode (c.format, Sine (c.fileRate, c.channels, c.frequency, c.seconds), c.fileRate);
        ASSERT_FALSE (bytes.isEmpty());

        const auto clip = NewClip();
        if (c.fromFile)
        {
            const auto file = home.getChildFile (juce::String ("clip") + c.format.getFileExtensions()[0]);
            ASSERT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
            ASSERT_TRUE (host->ModuleSound_LoadFromFile (clip, file.getFullPathName().toRawUTF8()));
        }
        else
            ASSERT_TRUE (host->ModuleSound_LoadFromMemory (clip, bytes.getData(), (int) bytes.getSize()));

        // Cases at the host's rate make no call here, which also checks that a clip takes that
        // rate by itself.
        if (c.outputRate != HOST_RATE)
            host->ModuleSound_SetOutputSampleRate (clip, c.outputRate);

        // The file rate cancels out, leaving duration times output rate, rounded to the nearest
        // sample: 0.5 s at 96 kHz gives 48000, whatever the file's own rate.
        const int expected = (int) (c.fileRate * c.seconds * c.outputRate / c.fileRate + 0.5);
        EXPECT_EQ (host->ModuleSound_NumSamples (clip), expected);
        EXPECT_DOUBLE_EQ (host->ModuleSound_SampleRate (clip), c.outputRate);
        EXPECT_EQ (host->ModuleSound_IsStereo (clip), c.channels == 2);

        std::vector<float> right;
        const auto left = ReadAll (*host, clip, 512, &right);
        // The resampler reads a few source samples ahead; those never come out.
        EXPECT_LE ((int) left.size(), expected);
        // Allows four source samples, converted to the output rate, plus one for rounding. From 32
        // kHz to 96 kHz that is 4 * 3 + 1 = 13 samples; from 44.1 kHz to 48 kHz it is 4 + 1 = 5.
        EXPECT_GE ((int) left.size(), expected - (int) (4.0 * c.outputRate / c.fileRate) - 1);
        // Half a percent, about 2.2 Hz at 441 Hz. Reading at a wrong rate would miss by far more.
        EXPECT_NEAR (EstimateFrequency (left, c.outputRate), c.frequency, c.frequency * 0.005);
        // A mono clip fills the right array too.
        EXPECT_NEAR (EstimateFrequency (right, c.outputRate), c.frequency, c.frequency * 0.005);
        // A clip that has reached its end keeps answering 0, and the right array may be null.
        EXPECT_EQ (host->ModuleSound_ReadSamples (clip, 512, right.data(), nullptr), 0);
    }
}

TEST_F (SoundClip, OffsetsSeeksAndRatiosFollowTheClipRate)
{
    const auto clip = DataClip (44100, 44100);
    // Sample data is read out at 48 kHz whatever the host's rate.
    host->sampleRate = 96000.0;
    EXPECT_EQ (host->ModuleSound_NumSamples (clip), 48000);
    ASSERT_TRUE (host->ModuleSound_SeekTo (clip, 24000));
    EXPECT_EQ (host->ModuleSound_CurrentOffset (clip), 24000);
    // The ratio is source samples per output sample: 44100 / 48000 = 0.91875.
    EXPECT_NEAR (Get<KXSound> (clip)->GetRatio(), 0.91875, 1e-12);

    host->ModuleSound_SetResampling (clip, false);
    // Switching resampling off changes the unit of the offset from output to source samples: 24000
    // * 0.91875 = 22050. The place in the sound stays the same.
    EXPECT_EQ (host->ModuleSound_CurrentOffset (clip), 22050) << "the source position under the offset";
    EXPECT_EQ (host->ModuleSound_NumSamples (clip), 44100);
    EXPECT_DOUBLE_EQ (host->ModuleSound_SampleRate (clip), 44100.0);

    // This clip is loaded while the host runs at 96 kHz, and its ratio is still 96000 / 48000 = 2,
    // so 1000 source samples make 500.
    const auto fast = DataClip (1000, 96000);
    EXPECT_DOUBLE_EQ (Get<KXSound> (fast)->GetRatio(), 2.0);
    EXPECT_EQ (host->ModuleSound_NumSamples (fast), 500);

    // Resampling is still off, so the length is 44100 and both large offsets lie past the end.
    for (const int bad : { -1, 48000, 100000 })
        EXPECT_FALSE (host->ModuleSound_SeekTo (clip, bad)) << bad;

    // An output rate equal to the clip's turns resampling off; another turns it back on.
    host->ModuleSound_SetOutputSampleRate (clip, 44100.0);
    EXPECT_EQ (host->ModuleSound_NumSamples (clip), 44100);
    EXPECT_FALSE (Get<KXSound> (clip)->IsResampling());
    host->ModuleSound_SetOutputSampleRate (clip, 88200.0);
    // One second of sound at the new rate: 44100 * 88200 / 44100 = 88200.
    EXPECT_EQ (host->ModuleSound_NumSamples (clip), 88200);
    host->ModuleSound_SetOutputSampleRate (clip, 0.0);
    EXPECT_EQ (host->ModuleSound_NumSamples (clip), 88200) << "a rate of 0 is ignored";
}

TEST_F (SoundClip, LoopingAndEndOfClipWithoutResampling)
{
    const auto clip = DataClip (1000, 44100);
    host->ModuleSound_SetResampling (clip, false);
    host->ModuleSound_SetLooping (clip, true);
    EXPECT_TRUE (host->ModuleSound_Looping (clip));

    std::vector<float> left (300), right (300);
    std::vector<int> answers;
    for (int i = 0; i < 5; ++i)
        answers.push_back (host->ModuleSound_ReadSamples (clip, 300, left.data(), right.data()));
    // A read never wraps within a block. Three reads of 300 leave 100 of the 1000 samples, the
    // fourth returns just those, and the fifth starts again at sample 0.
    EXPECT_EQ (answers, (std::vector<int> { 300, 300, 300, 100, 300 }));
    // Source samples one for one, from the start again after the loop.
    EXPECT_EQ (left[0], 0.0f);
    EXPECT_EQ (left[299], 299.0f);
    EXPECT_EQ (right[299], -299.0f);

    host->ModuleSound_SetLooping (clip, false);
    ASSERT_TRUE (host->ModuleSound_SeekTo (clip, 900));
    // Only 1000 - 900 = 100 samples are left, and without looping the next read gets nothing.
    EXPECT_EQ (host->ModuleSound_ReadSamples (clip, 300, left.data(), nullptr), 100);
    EXPECT_EQ (host->ModuleSound_ReadSamples (clip, 300, left.data(), nullptr), 0);
    // Seeking back makes a clip that ran out readable again.
    ASSERT_TRUE (host->ModuleSound_SeekTo (clip, 10));
    EXPECT_EQ (host->ModuleSound_ReadSamples (clip, 300, left.data(), nullptr), 300);
    EXPECT_EQ (left[0], 10.0f);

    // A new load starts at the beginning, without looping.
    host->ModuleSound_SetLooping (clip, true);
    std::vector<float> again (50, 1.0f);
    ASSERT_TRUE (host->ModuleSound_LoadAudioData (clip, again.data(), nullptr, 50, 44100));
    EXPECT_FALSE (host->ModuleSound_Looping (clip));
    EXPECT_EQ (host->ModuleSound_CurrentOffset (clip), 0);
}

TEST_F (SoundClip, ReadsAndMixesAcrossBlockSizesWithoutAllocating)
{
    // Long enough that no read comes up short: the block sizes below add up to 10855 samples, so
    // even reading and mixing together stay far from 200000.
    const auto resampled = DataClip (200000, 44100);
    const auto direct = DataClip (200000, 44100);
    host->ModuleSound_SetResampling (direct, false);
    host->ModuleSound_SetOutputSampleRate (resampled, 47000.0);

    auto& manager = Manager();
    // Announces blocks of 256 although some of those below are much larger, up to 4096; these must
    // not allocate either.
    manager.prepareToPlay (256, HOST_RATE);
    host->ModuleSound_Play (resampled, false);
    host->ModuleSound_Play (direct, false);

    // The buffers are allocated before the count starts and hold the largest block.
    std::vector<float> left (5000), right (5000);
    juce::AudioBuffer<float> mix (2, 5000);
    long allocations = 0;
    int read = 0;
    {
        ScopedAllocationCount count;
        for (const int block : { 512, 64, 1000, 4096, 7, 2048, 128, 3000 })
        {
            read += host->ModuleSound_ReadSamples (resampled, block, left.data(), right.data());
            read += host->ModuleSound_ReadSamples (direct, block, left.data(), nullptr);
            manager.getNextAudioBlock (juce::AudioSourceChannelInfo (&mix, 0, block));
        }
        allocations = count.Count();
    }
    EXPECT_EQ (allocations, 0);
    // Each of the two clips has to fill every block completely.
    EXPECT_EQ (read, 2 * (512 + 64 + 1000 + 4096 + 7 + 2048 + 128 + 3000));
    // The last block is 3000 samples long and was mixed to the start of the buffer, so this is the
    // range it wrote.
    EXPECT_NE (mix.getMagnitude (0, 3000), 0.0f);

    host->ModuleSound_Stop (resampled);
    host->ModuleSound_Stop (direct);
    manager.releaseResources();
}

TEST_F (SoundClip, PlayAndStopNotifyAndListOnce)
{
    struct Listener : juce::ActionListener
    {
        void actionListenerCallback (const juce::String& message) override { messages.add (message); }
        juce::StringArray messages;
    } listener;

    const auto clip = DataClip (100, 48000);
    Get<KXSound> (clip)->addActionListener (&listener);

    host->ModuleSound_Play (clip, false);
    // A second play raises the event again but does not list the clip twice.
    host->ModuleSound_Play (clip, false);
    EXPECT_EQ (Manager().NumPlaying(), 1);
    EXPECT_TRUE (host->ModuleSound_IsPlaying (clip));
    host->ModuleSound_Stop (clip);
    EXPECT_FALSE (host->ModuleSound_IsPlaying (clip));
    EXPECT_EQ (Manager().NumPlaying(), 0);

    const auto never = DataClip (100, 48000);
    // Stopping a clip that never played still raises event 12, which is the second one in the list
    // below.
    host->ModuleSound_Stop (never);
    EXPECT_EQ (heard, (std::vector<std::string> { "event 11", "event 11", "event 12", "event 12" }));

    // Action messages arrive through the message loop, so they have to be pumped. There are three
    // and not four, because the listener is attached to the first clip only.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return listener.messages.size() == 3; }));
    EXPECT_EQ (listener.messages, juce::StringArray ({ SOUND_PLAYED, SOUND_PLAYED, SOUND_STOPPED }));
    // The clip outlives this local listener, so it has to be detached before the test returns.
    Get<KXSound> (clip)->removeActionListener (&listener);

    // An empty clip does not play.
    const auto empty = NewClip();
    heard.clear();
    host->ModuleSound_Play (empty, false);
    EXPECT_TRUE (heard.empty());
    EXPECT_FALSE (host->ModuleSound_IsPlaying (empty));
}

TEST_F (SoundClip, ReleasedClipLeavesAtOnceAndGoesOnTheMessageThread)
{
    const auto clip = DataClip (100, 48000);
    // Watches the clip without owning it and turns null when it is deleted.
    const juce::WeakReference<KXComponent> alive (Get<KXSound> (clip));

    // The second argument asks for the clip to be released once it stops.
    host->ModuleSound_Play (clip, true);
    host->ModuleSound_Stop (clip);
    EXPECT_EQ (heard, (std::vector<std::string> { "event 11", "event 12" }));
    // The handle stops working as soon as the clip is stopped, while the object itself is deleted
    // later, when messages are pumped.
    EXPECT_EQ (Container().GetKXComponent (clip).get(), nullptr) << "the handle names nothing";
    EXPECT_EQ (host->ModuleSound_NumSamples (clip), 0);

    EXPECT_TRUE (PumpMessagesUntil ([&] { return alive.get() == nullptr; }));

    // Without the release flag the clip stays.
    const auto kept = DataClip (100, 48000);
    host->ModuleSound_Play (kept, false);
    host->ModuleSound_Stop (kept);
    // Gives a deletion time to run, had one been posted.
    PumpMessagesFor (50);
    EXPECT_NE (Get<KXSound> (kept), nullptr);
}

TEST_F (SoundClip, ReleasedClipGoesWithTheInstanceWhenThatEndsFirst)
{
    // There is nothing to expect in the body: the check is that the teardown gets through with a
    // release still pending.
    const auto clip = DataClip (100, 48000);
    host->ModuleSound_Play (clip, true);
    host->ModuleSound_Stop (clip);
    // The instance ends (teardown) before the message loop runs again: the clip goes with the sound manager, and the
    // later deletion finds nothing to delete.
}

TEST_F (SoundClip, BadInputLeavesTheClipEmptyOrAsItWas)
{
    const auto clip = DataClip (100, 48000);
    std::vector<float> block (64);

    EXPECT_FALSE (host->ModuleSound_LoadAudioData (clip, nullptr, block.data(), 64, 48000));
    EXPECT_EQ (host->ModuleSound_NumSamples (clip), 100) << "a null left array leaves the clip as it was";
    EXPECT_EQ (host->ModuleSound_ReadSamples (clip, 64, nullptr, block.data()), 0);

    const char garbage[] = "not audio at all, just some bytes";
    // Unlike the null array above, data that no format can read empties the clip.
    EXPECT_FALSE (host->ModuleSound_LoadFromMemory (clip, garbage, (int) sizeof (garbage)));
    EXPECT_EQ (host->ModuleSound_NumSamples (clip), 0);
    EXPECT_EQ (host->ModuleSound_ReadSamples (clip, 64, block.data(), nullptr), 0);
    // Even offset 0 is refused, since an empty clip has no sample there.
    EXPECT_FALSE (host->ModuleSound_SeekTo (clip, 0));
    EXPECT_EQ (host->ModuleSound_GetMetaDataValue (clip, "anything"), nullptr);

    // The file path is absolute but leads to nothing, the next one is relative, and the resource
    // name is unknown; each is refused.
    EXPECT_FALSE (host->ModuleSound_LoadFromFile (clip, home.getChildFile ("missing.wav").getFullPathName().toRawUTF8()));
    EXPECT_FALSE (host->ModuleSound_LoadFromFile (clip, "relative.wav"));
    EXPECT_FALSE (host->ModuleSound_LoadFromResource (clip, "no such sound"));
    for (const int badRate : { 0, -44100 })
    {
        SCOPED_TRACE (badRate);
        EXPECT_FALSE (host->ModuleSound_LoadAudioData (clip, block.data(), nullptr, 64, badRate));
        EXPECT_GE (logger.IndexOfPrefix ("KXSound: refusing audio at " + juce::String ((double) badRate) + " Hz"), 0)
            << "the refusal is logged";
    }
    EXPECT_FALSE (host->ModuleSound_LoadAudioData (clip, block.data(), nullptr, -5, 48000));

    // Handles of nothing, or of another family, answer nothing.
    const auto led = Made (host->ModuleLED_CreateLEDGUIObject (&NewRecord<ModuleLED> ("led")));
    // The first two handles name nothing, while the third belongs to a live component that is not
    // a clip.
    for (const KXHandle wrong : { KXHandle (0), KXHandle (987654321), led })
    {
        EXPECT_FALSE (host->ModuleSound_LoadAudioData (wrong, block.data(), nullptr, 64, 48000));
        EXPECT_EQ (host->ModuleSound_ReadSamples (wrong, 64, block.data(), nullptr), 0);
        EXPECT_EQ (host->ModuleSound_NumSamples (wrong), 0);
        EXPECT_EQ (host->ModuleSound_SampleRate (wrong), 0.0);
        host->ModuleSound_Play (wrong, true);
        EXPECT_FALSE (host->ModuleSound_IsPlaying (wrong));
    }
    // The play call with the release flag was made on this handle too and has to leave the LED in
    // place.
    EXPECT_NE (Get<KXLED> (led), nullptr);
}

TEST_F (SoundClip, MetadataComesFromTheReader)
{
    auto metadata = juce::WavAudioFormat::createBWAVMetadata ("a chime", "plinkett", "ref", juce::Time(), 0, {});
    juce::WavAudioFormat wav;
    const auto bytes = Encode (wav, Sine (48000.0, 1, 440.0, 0.1), 48000.0, metadata);
    // The clip is loaded from memory, so the description can only have come from the encoded
    // bytes.
    const auto clip = NewClip();
    ASSERT_TRUE (host->ModuleSound_LoadFromMemory (clip, bytes.getData(), (int) bytes.getSize()));

    const char* description = host->ModuleSound_GetMetaDataValue (clip, juce::WavAudioFormat::bwavDescription);
    ASSERT_NE (description, nullptr);
    EXPECT_STREQ (description, "a chime");
    // An unknown key gives null, which a caller can tell from an empty value.
    EXPECT_EQ (host->ModuleSound_GetMetaDataValue (clip, "no such key"), nullptr);
}

//==============================================================================
/** Cache file bytes: the mark, a count and the entries given. */
static juce::MemoryBlock CacheFile (int count, const std::vector<juce::MemoryBlock>& thumbnails)
{
    juce::MemoryOutputStream out;
    out.write ("ThmC", 4);
    // The count is written as given and need not match the entries that follow, so a test can make
    // it too large or negative.
    out.writeInt (count);
    juce::int64 hash = 1;
    for (auto& thumbnail : thumbnails)
    {
        // Each entry is its hash, its size in bytes and then the thumbnail. The hashes count up
        // from 1, so that a cache keeps the entries apart.
        out.writeInt64 (hash++);
        out.writeInt64 ((juce::int64) thumbnail.getSize());
        out << thumbnail;
    }
    return out.getMemoryBlock();
}

/** A thumbnail blob as JUCE writes it, claiming `samples` points of one channel. */
static juce::MemoryBlock Thumbnail (int samples, int pointsPresent)
{
    juce::MemoryOutputStream out;
    out.write ("jatm", 4);
    out.writeInt (512); out.writeInt64 (1024); out.writeInt64 (1024);
    // The first number is the claimed count of points. It does not depend on `pointsPresent`, so a
    // header can promise far more than follows.
    out.writeInt (samples); out.writeInt (1); out.writeInt (44100); out.writeInt64 (0); out.writeInt64 (0);
    for (int i = 0; i < pointsPresent; ++i)
        out.writeShort (0x1234);
    return out.getMemoryBlock();
}

static int EntriesOf (const juce::MemoryBlock& usable)
{
    // The mark and the count take 4 bytes each; anything shorter cannot hold a count and gives -1.
    if (usable.getSize() < 8)
        return -1;
    juce::MemoryInputStream in (usable, false);
    in.readInt();
    return in.readInt();
}

TEST (ThumbnailCacheFile, KeepsTheUsableEntriesBeforeDamage)
{
    const auto good = Thumbnail (2, 2);
    std::vector<juce::MemoryBlock> many (1200, good);
    auto truncated = CacheFile (3, { good, good, good });
    // Cuts into the third thumbnail, leaving the two before it whole.
    truncated.setSize (truncated.getSize() - 3);

    juce::MemoryOutputStream oversizedEntry;
    oversizedEntry.write ("ThmC", 4);
    oversizedEntry.writeInt (1);
    oversizedEntry.writeInt64 (9);
    // The largest 64-bit size: adding it to a read position would overflow, so it tests how the
    // limit is compared.
    oversizedEntry.writeInt64 (std::numeric_limits<juce::int64>::max());
    const auto oversized = oversizedEntry.getMemoryBlock();

    // `entries` is -1 when nothing usable is left, not even a header, and 0 for a valid header
    // without entries. Entries after a damaged one are dropped even if they are good: with the
    // second of three damaged, 1 remains. More than 1000 are cut to 1000.
    struct Case { const char* name; juce::MemoryBlock bytes; int entries; };
    const Case cases[] = {
        { "not a cache", juce::MemoryBlock ("garbage!", 8), -1 },
        { "too short for its count", juce::MemoryBlock ("ThmC", 4), -1 },
        { "complete", CacheFile (2, { good, good }), 2 },
        { "the last entry cut short", truncated, 2 },
        { "claims more entries than it holds", CacheFile (5, { good, good }), 2 },
        { "a thumbnail lying about its size", CacheFile (3, { good, Thumbnail (1 << 28, 2), good }), 1 },
        { "an entry longer than the file", oversized, 0 },
        { "a negative count", CacheFile (-4, { good }), 0 },
        { "1200 entries", CacheFile (1200, many), 1000 },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto usable = KXSoundManager::UsableThumbnailCache (c.bytes);
        EXPECT_EQ (EntriesOf (usable), c.entries);
        // Without a header there is nothing a cache could read.
        if (c.entries < 0)
            continue;

        // The round trip shows that JUCE's own reader accepts the result: it loads the filtered
        // bytes, writes them out again and has to end up with the same count. Its capacity of 1000
        // matches the largest count expected.
        juce::AudioThumbnailCache cache (1000);
        juce::MemoryInputStream in (usable, false);
        ASSERT_TRUE (cache.readFromStream (in));
        juce::MemoryOutputStream written;
        cache.writeToStream (written);
        EXPECT_EQ (EntriesOf (written.getMemoryBlock()), c.entries);
    }
}
