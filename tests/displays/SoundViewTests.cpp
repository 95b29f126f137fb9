/*
 * Checks the waveform views of sound clips at two levels. The first fixture creates views through
 * the host interface, feeds them clips and reads back colours, pixels, offsets and the
 * notifications collected in `heard`. The second starts whole processors one after the other in
 * one home folder, because the thumbnail cache passes from one to the next through a file that is
 * there once an instance has ended. Thumbnails are filled in while messages are pumped, so a check
 * made without pumping shows that the data came from the cache.
 */
#include "SoundFixture.h"

#include "displays/KXSoundView.h"
#include "displays/SoundManager.h"
#include "prefs/KXPrefs.h"

#include <gtest/gtest.h>
#include <juce_cryptography/juce_cryptography.h>


// The plug-in's factory function, declared by hand so that Start() can make an instance the way a
// JUCE wrapper does.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

/** Waveform views made through the host interface, showing on the test display. */
class SoundView : public DisplaysTest
{
protected:
    // The click and pixel tests count on this width: a one-second clip of 48000 samples puts x =
    // 100 at sample 24000.
    static constexpr int WIDTH = 200, HEIGHT = 40;

    // Returns a reference, so the fatal ASSERT macros, which need a void function, cannot be used
    // in here.
    KXSoundView& NewView (bool acceptsClicks, int resolutionMs = 10)
    {
        auto holder = std::make_unique<ClipRecord<ModuleSoundView>> ("view", heard);
        auto* record = holder.get();
        // The fixture takes ownership before the host gets the raw pointer. Growing the vector
        // moves the unique_ptrs but not the records, so `record` stays valid.
        viewRecords.push_back (std::move (holder));
        const auto handle = Made (host->ModuleSoundView_CreateSoundViewObject (record, acceptsClicks, resolutionMs));
        host->ModuleComponent_SetSize (handle, WIDTH, HEIGHT);
        host->ModuleComponent_SetPosition (handle, 0, 0);
        return *Get<KXSoundView> (handle);
    }

    /** One second at 48 kHz swinging between -0.9 and 0.9 (the waveform fills most of the height). */
    static void LoadLevel (KXHost& h, KXSoundView& view)
    {
        std::vector<float> samples (48000, 0.9f);
        // Every odd sample is negative, so two neighbouring samples already hold both extremes,
        // and so does each 480-sample thumbnail point.
        for (size_t i = 1; i < samples.size(); i += 2)
            samples[i] = -0.9f;
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE (h.ModuleSound_LoadAudioData (view.id, samples.data(), nullptr, 48000, 48000));
    }

    std::vector<std::unique_ptr<ModuleComponent>> viewRecords;
};

TEST_F (SoundView, ColoursStartAsDefaultsAndTakeTheModulesLowBits)
{
    auto& view = NewView (true);
    EXPECT_EQ (view.GetPlayedColour(), juce::Colour (253, 230, 19));
    EXPECT_EQ (view.GetUnplayedColour(), juce::Colour (166, 166, 166));
    EXPECT_EQ (view.GetBackColour(), juce::Colours::black);
    EXPECT_EQ (view.GetPlayIndicatorColour(), view.GetPlayedColour());

    // The last value is 268, whose low eight bits are 12; the indicator's blue below must
    // therefore be 12.
    host->ModuleSoundView_SetColors (view.id, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 256 + 12);
    EXPECT_EQ (view.GetPlayedColour(), juce::Colour (1, 2, 3));
    EXPECT_EQ (view.GetUnplayedColour(), juce::Colour (4, 5, 6));
    EXPECT_EQ (view.GetBackColour(), juce::Colour (7, 8, 9));
    EXPECT_EQ (view.GetPlayIndicatorColour(), juce::Colour (10, 11, 12));

    host->ModuleSoundView_SetPlayedColor (view.id, 20, 21, 22, 128);
    host->ModuleSoundView_SetUnplayedColor (view.id, 30, 31, 32, 255);
    host->ModuleSoundView_SetBackColor (view.id, 40, 41, 42, 0);
    host->ModuleSoundView_SetPlayIndicatorColor (view.id, 50, 51, 52, 64);
    // The casts on the first and last arguments pick the constructor with a uint8 alpha over the
    // ones taking floats.
    EXPECT_EQ (view.GetPlayedColour(), juce::Colour ((juce::uint8) 20, 21, 22, (juce::uint8) 128));
    EXPECT_EQ (view.GetUnplayedColour(), juce::Colour (30, 31, 32));
    EXPECT_EQ (view.GetBackColour(), juce::Colour ((juce::uint8) 40, 41, 42, (juce::uint8) 0));
    EXPECT_EQ (view.GetPlayIndicatorColour(), juce::Colour ((juce::uint8) 50, 51, 52, (juce::uint8) 64));

    // A plain clip is no view.
    auto& record = NewRecord<ModuleSound> ("plain");
    const auto clip = Made (host->ModuleSound_CreateSoundObject (&record));
    // The handle is valid but belongs to a clip without a waveform; the call must leave that clip
    // in place.
    host->ModuleSoundView_SetBackColor (clip, 1, 1, 1, 255);
    EXPECT_EQ (Get<KXSoundView> (clip), nullptr);
    EXPECT_NE (Get<KXSound> (clip), nullptr);
}

TEST_F (SoundView, ThumbnailPointsAndKeys)
{
    auto& view = NewView (true, 10);
    EXPECT_EQ (view.SamplesPerThumbnailPoint (48000.0), 480);
    // Zero milliseconds would give zero samples per point, so the result is held at a minimum of
    // 1.
    EXPECT_EQ (NewView (true, 0).SamplesPerThumbnailPoint (48000.0), 1);
    // Each step multiplies by 31 and adds the next character: (97 * 31 + 98) * 31 + 99 = 96354.
    EXPECT_EQ (KXSoundView::ThumbnailKey ("abc"), 96354);
    EXPECT_EQ (KXSoundView::ThumbnailKey (""), 0);
    // The 32-bit hash of this text is negative as a signed number: taken as unsigned, then reduced.
    EXPECT_EQ (KXSoundView::ThumbnailKey ("zzzzzzzzzz"), (juce::int64) 0xA1C42C40u % 2147483647);
}

TEST_F (SoundView, ClickSeeksWhereItLandsOnlyWhenAccepting)
{
    auto& view = NewView (true);
    LoadLevel (*host, view);
    host->ModuleComponent_SetWantsMouseNotifications (view.id, true);
    const auto left = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);

    view.mouseDown (Event (view, { WIDTH / 2, 10 }, left));
    EXPECT_EQ (host->ModuleSound_CurrentOffset (view.id), 24000);
    // In proportion, x = 4 would be sample 960, but a click this near the left edge goes to 0. The
    // earlier seek to 24000 proves that the offset really moved back.
    view.mouseDown (Event (view, { 4, 10 }, left));
    EXPECT_EQ (host->ModuleSound_CurrentOffset (view.id), 0) << "2 % of the width is the start";
    EXPECT_EQ (heard, (std::vector<std::string> { "down", "down" }));
    EXPECT_TRUE (TakesClicks (view));

    auto& passive = NewView (false);
    LoadLevel (*host, passive);
    EXPECT_FALSE (TakesClicks (passive));
    // Calling mouseDown directly goes past the hit testing of a real press, so the handler itself
    // must refuse to seek; otherwise the offset would be 24000.
    passive.mouseDown (Event (passive, { WIDTH / 2, 10 }, left));
    EXPECT_EQ (host->ModuleSound_CurrentOffset (passive.id), 0);
}

TEST_F (SoundView, PlayedPartAndPlayLineFollowThePosition)
{
    auto& view = NewView (true);
    LoadLevel (*host, view);
    // Red for played, blue for unplayed, black behind and white for the play line, so one pixel
    // tells which part was drawn there.
    host->ModuleSoundView_SetColors (view.id, 255, 0, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255);
    ASSERT_TRUE (host->ModuleSound_SeekTo (view.id, 24000));
    // The seek position falls at x = 100, so the points at 20 and 150 lie on either side of it.
    const juce::Point<int> playLine { WIDTH / 2, 2 }, playedPart { 20, HEIGHT / 2 }, rest { 150, HEIGHT / 2 };

    // The waveform is drawn smoothed: a pixel shows mostly its part's colour.
    const auto reddish = [&] (juce::Point<int> at) { return PixelAt (view, at).getRed() > PixelAt (view, at).getBlue(); };
    EXPECT_TRUE (reddish (playedPart));
    EXPECT_FALSE (reddish (rest));
    // A black background pixel would also count as not reddish; some blue proves that the waveform
    // is drawn here.
    EXPECT_GT (PixelAt (view, rest).getBlue(), 0);
    EXPECT_NE (PixelAt (view, playLine), juce::Colours::white);

    host->ModuleSound_Play (view.id, false);
    EXPECT_TRUE (view.ShowsPlaying());
    EXPECT_EQ (PixelAt (view, playLine), juce::Colours::white);

    host->ModuleSound_Stop (view.id);
    EXPECT_FALSE (view.ShowsPlaying());
    EXPECT_NE (PixelAt (view, playLine), juce::Colours::white);
    EXPECT_TRUE (reddish (playedPart)) << "the played part stays coloured";
    // The comparison is exact: loading and seeking must add no notification of their own.
    EXPECT_EQ (heard, (std::vector<std::string> { "event 11", "event 12" }));
}

TEST_F (SoundView, ClipsFromMemoryGetThumbnailsKeyedByTheirContent)
{
    juce::WavAudioFormat wav;
    const auto first = Encode (wav, Sine (48000.0, 1, 440.0, 0.2), 48000.0);
    // Same format and length as the first clip, so only the content can tell the two keys apart.
    const auto second = Encode (wav, Sine (48000.0, 1, 880.0, 0.2), 48000.0);
    auto& a = NewView (true);
    auto& b = NewView (true);
    ASSERT_TRUE (host->ModuleSound_LoadFromMemory (a.id, first.getData(), (int) first.getSize()));
    ASSERT_TRUE (host->ModuleSound_LoadFromMemory (b.id, second.getData(), (int) second.getSize()));
    ASSERT_TRUE (PumpMessagesUntil ([&] { return a.GetThumbnail()->isFullyLoaded() && b.GetThumbnail()->isFullyLoaded(); }));

    auto& cache = core->GetSoundManager()->GetThumbnailCache();
    juce::AudioFormatManager formats;
    for (auto* bytes : { &first, &second })
    {
        // An empty thumbnail to load into; loadThumb returns false when the cache has no entry for
        // the key.
        juce::AudioThumbnail probe (480, formats, cache);
        EXPECT_TRUE (cache.loadThumb (probe, KXSoundView::ThumbnailKey (juce::MD5 (*bytes).toHexString())));
    }

    // The same audio in a third view comes from the cache, complete at once.
    auto& c = NewView (true);
    ASSERT_TRUE (host->ModuleSound_LoadFromMemory (c.id, second.getData(), (int) second.getSize()));
    EXPECT_TRUE (c.GetThumbnail()->isFullyLoaded());
}

//==============================================================================
/** Instances one after the other in one temporary home, without a window. */
class ThumbnailCacheRestart : public TempHome
{
protected:
    void TearDown() override
    {
        // Checked before the base class tears down: a preferences object left over would carry one
        // test's state into the next. The getter does not create one by being asked.
        EXPECT_EQ (KXPrefs::getWithoutCreating(), nullptr);
        TempHome::TearDown();
    }

    std::unique_ptr<KxpluginAudioProcessor> Start()
    {
        // The factory hands over a raw pointer, which the unique_ptr owns from here on; destroying
        // it is how a test ends an instance.
        std::unique_ptr<KxpluginAudioProcessor> processor (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
        WaitForPresetScan();
        EXPECT_TRUE (processor->GetCore()->CreateHost (8));
        return processor;
    }

    juce::File CacheFile() const { return ProductFolder().getChildFile ("Cache/KXSoundsThumb.db"); }
};

TEST_F (ThumbnailCacheRestart, HoldsAClipsThumbnailAfterARestart)
{
    juce::WavAudioFormat wav;
    const auto bytes = Encode (wav, Sine (48000.0, 2, 440.0, 0.5), 48000.0);
    const auto key = KXSoundView::ThumbnailKey (juce::MD5 (bytes).toHexString());

    {
        // Declared first in the block and so destroyed last: the view and the probe below use this
        // processor's cache and must go before it.
        auto processor = Start();
        juce::AudioFormatManager formats;
        auto& cache = processor->GetCore()->GetSoundManager()->GetThumbnailCache();
        juce::AudioThumbnail probe (480, formats, cache);
        ASSERT_FALSE (cache.loadThumb (probe, key)) << "computed the first time";

        KXSoundView view (processor->GetCore(), true, 10);
        ASSERT_TRUE (view.LoadFromMemory (bytes.getData(), bytes.getSize()));
        ASSERT_TRUE (PumpMessagesUntil ([&] { return view.GetThumbnail()->isFullyLoaded(); }));
    }
    ASSERT_TRUE (CacheFile().existsAsFile());

    auto processor = Start();
    juce::AudioFormatManager formats;
    auto& cache = processor->GetCore()->GetSoundManager()->GetThumbnailCache();
    juce::AudioThumbnail probe (480, formats, cache);
    // Asked before this instance has loaded any clip, so the entry can only have come from the
    // file.
    EXPECT_TRUE (cache.loadThumb (probe, key));

    KXSoundView view (processor->GetCore(), true, 10);
    ASSERT_TRUE (view.LoadFromMemory (bytes.getData(), bytes.getSize()));
    EXPECT_TRUE (view.GetThumbnail()->isFullyLoaded()) << "taken from the cache file";
    EXPECT_NEAR (view.GetThumbnail()->getTotalLength(), 0.5, 1e-6);
}

TEST_F (ThumbnailCacheRestart, DamagedFileIsDiscardedAndReplaced)
{
    // No instance has run in this home yet, so the folder has to be made before a damaged file can
    // be put there.
    ASSERT_TRUE (CacheFile().getParentDirectory().createDirectory());
    // The first text lacks the cache's "ThmC" marker; the second has it but breaks off before a
    // full header.
    for (const char* damage : { "garbage that is no cache", "ThmC\x05\x00\x00\x00\x01\x00" })
    {
        SCOPED_TRACE (damage);
        ASSERT_TRUE (CacheFile().replaceWithText (damage));
        {
            auto processor = Start();
            juce::MemoryOutputStream out;
            processor->GetCore()->GetSoundManager()->GetThumbnailCache().writeToStream (out);
            // A cache without entries is eight bytes, the four-byte marker and a 32-bit count of
            // zero. It must also pass the filter uncut.
            EXPECT_EQ (KXSoundManager::UsableThumbnailCache (out.getMemoryBlock()).getSize(), 8u) << "empty";
        }
        juce::MemoryBlock written;
        ASSERT_TRUE (CacheFile().loadFileAsData (written));
        // The processor has ended with the block above, so these eight bytes are what it wrote
        // over the damaged file.
        EXPECT_EQ (written.getSize(), 8u);
        EXPECT_EQ (memcmp (written.getData(), "ThmC", 4), 0);
    }
}

TEST_F (ThumbnailCacheRestart, ClearingDeletesTheFileUntilTheInstanceEnds)
{
    {
        // Starting and ending an instance is enough to leave a cache file, even with no clip
        // loaded.
        auto processor = Start();
    }
    ASSERT_TRUE (CacheFile().existsAsFile());

    auto processor = Start();
    processor->GetCore()->GetSoundManager()->ClearThumbnailCache();
    EXPECT_FALSE (CacheFile().exists());
    // Ended explicitly, so that the file written at the end can be checked within the test.
    processor.reset();
    EXPECT_TRUE (CacheFile().existsAsFile());
}
