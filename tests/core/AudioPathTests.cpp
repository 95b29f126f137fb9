/*
 * Runs audio blocks through a plugin processor with a fake module behind it and checks the
 * samples, MIDI, host fields and log lines that result. A test usually installs a callback in
 * module.onProcess, which runs inside processBlock and calls the host's KXModule_ functions. Audio
 * and MIDI calls take their frame from host->sampleIndex, so a callback sets it first. Render
 * passes a block in and hands back the processed buffer. Processor, core, host and module last for
 * the whole test body, so cases in a loop inherit what earlier ones left unless they reset it.
 */
#include "FakeModuleFixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
/** A play head that reports whatever the test sets. */
class TestPlayHead : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override { return info; }
    PositionInfo info;
};

class AudioPath : public ProcessorWithFakeModule
{
protected:
    /** One block of `channels` channels filled with `fill`, as a host would pass it. */
    juce::AudioBuffer<float> Render (juce::MidiBuffer& midi, int channels = 2, int samples = BLOCK, float fill = 9.0f)
    {
        // The default fill of 9 matches none of the outputs expected here, so samples that
        // processBlock leaves untouched fail a check for silence instead of passing by chance.
        juce::AudioBuffer<float> buffer (channels, samples);
        for (int ch = 0; ch < channels; ++ch)
            juce::FloatVectorOperations::fill (buffer.getWritePointer (ch), fill, samples);
        // The block is processed in place. The MIDI buffer came by reference, so the caller can
        // inspect afterwards what the block made of it.
        processor->processBlock (buffer, midi);
        return buffer;
    }

    juce::AudioBuffer<float> Render (int channels = 2, int samples = BLOCK)
    {
        // For tests that do not look at MIDI: the buffer goes in empty and is dropped on return,
        // with whatever the module sent out.
        juce::MidiBuffer midi;
        return Render (midi, channels, samples);
    }

    /** The module writes (left, right) to `port` at every frame. */
    void WriteEveryFrame (int port, double left, double right)
    {
        // Port and values are captured by copy, so the callback stays usable after this helper
        // returns. It remains installed over later blocks until module.onProcess is assigned
        // again.
        module.onProcess = [this, port, left, right] (int numSamples, juce::MidiBuffer*, int) {
            for (int frame = 0; frame < numSamples; ++frame)
            {
                host->sampleIndex = frame;
                host->KXModule_SetOutput (port, left, right);
            }
        };
    }

    static void ExpectAll (const juce::AudioBuffer<float>& buffer, int channel, float value)
    {
        // The assertion ends this helper at the first wrong sample, which keeps the output short,
        // but it returns from the helper alone: the calling test goes on.
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            ASSERT_FLOAT_EQ (buffer.getSample (channel, i), value) << "channel " << channel << " sample " << i;
    }
};
} // namespace

//==============================================================================
TEST_F (AudioPath, WithoutModuleOrWhileLoadingTheOutputIsSilentAndMidiUntouched)
{
    processor->prepareToPlay (RATE, BLOCK);
    // Installed although it must not run: if the module were called, the output would be 0.2
    // instead of 0.
    WriteEveryFrame (0, 1.0, 1.0);

    for (const bool loading : { false, true })
    {
        SCOPED_TRACE (loading ? "loading" : "no module");
        // In the second round the module is attached and only isLoading is set, so that flag alone
        // has to keep it from being called.
        core->mModule = loading ? &module : nullptr;
        host->isLoading = loading ? 1 : 0;

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.5f), 3);
        const auto buffer = Render (midi);

        ExpectAll (buffer, 0, 0.0f);
        ExpectAll (buffer, 1, 0.0f);
        // Fatal, because the next line dereferences begin(), which an empty buffer does not allow.
        ASSERT_EQ (midi.getNumEvents(), 1);
        EXPECT_EQ ((*midi.begin()).samplePosition, 3);
    }
    EXPECT_EQ (module.processCalls, 0);
}

// Stereo turns 1.0 into 0.2 and -0.5 into -0.1. In mono the two sides are averaged before the
// division: 2.0 and 3.0 give 2.5 and then 0.5, while 1.0 and 0.0 give 0.1.
TEST_F (AudioPath, OutputIsTheModuleValueOverFiveOnEveryBusLayout)
{
    struct Case
    {
        const char* name;
        juce::AudioChannelSet output;
        double left, right;
        std::vector<float> expected;   // per channel
    };
    const Case cases[] = {
        { "stereo", juce::AudioChannelSet::stereo(), 1.0, -0.5, { 0.2f, -0.1f } },
        { "mono", juce::AudioChannelSet::mono(), 1.0, 0.0, { 0.1f } },
        { "mono average", juce::AudioChannelSet::mono(), 2.0, 3.0, { 0.5f } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The layout changes before prepareToPlay, so the prepare already sees the new channel
        // count. A refused layout ends the test, as the channel checks below would mean nothing.
        ASSERT_TRUE (processor->setBusesLayout ({ {}, { c.output } }));
        processor->prepareToPlay (RATE, BLOCK);
        WriteEveryFrame (0, c.left, c.right);

        const auto buffer = Render ((int) c.expected.size());
        for (int ch = 0; ch < (int) c.expected.size(); ++ch)
            ExpectAll (buffer, ch, c.expected[(size_t) ch]);
        // The main output belongs to port 0, with 2 channels in stereo and 1 in mono; port 1 gets
        // none.
        EXPECT_EQ (core->mOutputPortChannels[0], (int) c.expected.size());
        EXPECT_EQ (core->mOutputPortChannels[1], 0);
    }
}

TEST_F (AudioPath, AcceptsMonoStereoOrNoMainOutputOnly)
{
    using Set = juce::AudioChannelSet;
    // The output decides in these cases: a stereo input beside a stereo output is accepted, and a
    // mono input does not make a quadraphonic output acceptable. A disabled bus and a missing bus
    // both count as no output.
    struct Case
    {
        const char* name;
        juce::AudioProcessor::BusesLayout layout;
        bool supported;
    };
    const Case cases[] = {
        { "stereo", { {}, { Set::stereo() } }, true },
        { "mono", { {}, { Set::mono() } }, true },
        { "disabled", { {}, { Set::disabled() } }, true },
        { "no output bus", { {}, {} }, true },
        { "stereo with a stereo input", { { Set::stereo() }, { Set::stereo() } }, true },
        { "5.1", { {}, { Set::create5point1() } }, false },
        { "quadraphonic", { {}, { Set::quadraphonic() } }, false },
        { "quadraphonic with a mono input", { { Set::mono() }, { Set::quadraphonic() } }, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ (processor->isBusesLayoutSupported (c.layout), c.supported) << c.name;
}

TEST_F (AudioPath, InputOfAnUnusablePortIsZero)
{
    processor->prepareToPlay (RATE, BLOCK);
    // The callback only collects; the checks follow after the block. The count of four proves that
    // the callback ran, which the loop over the results could not show if it were empty.
    std::vector<std::pair<double, double>> read;
    module.onProcess = [&] (int, juce::MidiBuffer*, int) {
        host->sampleIndex = 0;
        for (const int port : { 24, -1, 1, 0 })   // out of range, negative, absent, no input bus at all
        {
            // The 7.0 is a marker. The call has to write zero over it, so returning early without
            // touching the arguments would fail.
            double left = 7.0, right = 7.0;
            host->KXModule_GetInput (port, left, right);
            read.push_back ({ left, right });
        }
    };
    Render();
    ASSERT_EQ (read.size(), 4u);
    for (const auto& [left, right] : read)
    {
        EXPECT_EQ (left, 0.0);
        EXPECT_EQ (right, 0.0);
    }
}

TEST_F (AudioPath, AudioCallsOutsideTheBlockTouchNoBuffer)
{
    processor->prepareToPlay (RATE, BLOCK);
    const auto buffer = Render();
    ASSERT_EQ (core->mCurrentBuffer, nullptr) << "the host's buffer is not kept after the block";

    double left = 7.0, right = 7.0;
    // Frame 0 is valid within a block, so the absence of a block is the one reason left for the
    // calls to do nothing.
    host->sampleIndex = 0;
    host->KXModule_GetInput (0, left, right);
    host->KXModule_SetOutput (0, 1.0, 1.0);   // must not write anywhere
    EXPECT_EQ (left, 0.0);
}

TEST_F (AudioPath, FramesOutsideTheBlockAreNeitherReadNorWritten)
{
    processor->prepareToPlay (RATE, BLOCK);
    module.onProcess = [&] (int numSamples, juce::MidiBuffer*, int) {
        // Valid frames run from 0 to numSamples - 1, so the first two values lie just past either
        // edge. The low 32 bits of 1 << 40 are zero: an index narrowed to 32 bits before the range
        // check would turn into frame 0 and write 0.2 there.
        for (const juce::int64 frame : { (juce::int64) -1, (juce::int64) numSamples, (juce::int64) 1 << 40 })
        {
            host->sampleIndex = frame;
            host->KXModule_SetOutput (0, 1.0, 1.0);
        }
    };
    const auto buffer = Render (2, 64);
    ExpectAll (buffer, 0, 0.0f);
    ExpectAll (buffer, 1, 0.0f);
}

//==============================================================================
TEST_F (AudioPath, FilterCoefficientsFollowTheEffectiveFactor)
{
    struct Case
    {
        int factor;
        double a0, a1, b1, b2;
    };
    // A second-order Butterworth low-pass with its cutoff at 0.5 / factor of the oversampled rate.
    // For factor 2, K = tan (pi * 0.25) = 1, so a0 = 1 / (1 + 1.41421 + 1) = 0.29289, a1 is twice
    // a0, b1 is 0 and b2 = 0.58579 / 3.41421 = 0.17157. The a values weigh the inputs, the b
    // values the past outputs.
    const Case cases[] = {
        { 2, 0.2928932188, 0.5857864376, 0.0, 0.1715728753 },
        { 4, 0.0976310729, 0.1952621459, -0.9428090416, 0.3333333333 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.factor);
        processor->SetUserOversampling (c.factor);
        EXPECT_EQ (processor->mOversampling, c.factor);
        EXPECT_EQ (core->mIntegerFactor, c.factor);
        for (const auto* filters : { &processor->mLeftFilters, &processor->mRightFilters })
            for (const auto& f : *filters)
            {
                EXPECT_NEAR (f.a0, c.a0, 1e-9);
                EXPECT_NEAR (f.a1, c.a1, 1e-9);
                EXPECT_NEAR (f.a2, c.a0, 1e-9);
                EXPECT_EQ (f.one, 1.0);
                EXPECT_NEAR (f.b1, c.b1, 1e-9);
                EXPECT_NEAR (f.b2, c.b2, 1e-9);
            }
    }
}

TEST_F (AudioPath, ModuleFactorMultipliesTheUserFactorAndRedesignsItsEightPortsOnly)
{
    processor->SetUserOversampling (2);
    // Port 8 is the first one past the module's eight. This is a copy taken before the module's
    // factor arrives, so it keeps the design for factor 2 whatever happens to the array.
    const auto factorTwo = processor->mLeftFilters[8];
    host->KXModule_SetModuleOversampling (2);

    // The user's 2 times the module's 2 gives 4. Ports 0 to 7 take the design for 4, while ports 8
    // to 23 stay at the one for 2.
    EXPECT_EQ (processor->mOversampling, 4.0);
    EXPECT_EQ (core->mIntegerFactor, 4);
    for (size_t port = 0; port < 24; ++port)
    {
        const double expected = port < 8 ? 0.0976310729 : factorTwo.a0;
        EXPECT_NEAR (processor->mLeftFilters[port].a0, expected, 1e-9) << "port " << port;
        EXPECT_NEAR (processor->mRightFilters[port].a0, expected, 1e-9) << "port " << port;
    }
}

TEST_F (AudioPath, FactorsTheQualityChoiceDoesNotOfferAreIgnored)
{
    // An accepted factor goes first, so that the refused ones have something to disturb: 0 and 5
    // on the user's side, -1 and 16 on the module's, must leave the product at 2.
    processor->SetUserOversampling (2);
    processor->SetUserOversampling (0);
    processor->SetUserOversampling (5);
    host->KXModule_SetModuleOversampling (-1);
    host->KXModule_SetModuleOversampling (16);
    // Lines from other threads are handed over on the message thread.
    EXPECT_TRUE (PumpMessagesUntil ([&] {
        return log.Count ("Oversampling factor 5 is not offered; ignored.") > 0
               && log.Count ("Module oversampling factor 16 is not offered; ignored.") > 0;
    }));

    EXPECT_EQ (processor->mOversampling, 2.0);
    EXPECT_EQ (processor->GetUserOversampling(), 2);
    // The wait above ends as soon as both lines are there; the exact counts then show that a
    // refused request is logged once, not repeatedly.
    EXPECT_EQ (log.Count ("Oversampling factor 5 is not offered; ignored."), 1);
    EXPECT_EQ (log.Count ("Module oversampling factor 16 is not offered; ignored."), 1);
}

TEST_F (AudioPath, AFactorChangeReprepares)
{
    processor->prepareToPlay (RATE, BLOCK);

    for (const int version : { 1, 0 })
    {
        SCOPED_TRACE (version);
        AttachModule (version);
        // The first round leaves the factor at 2, so without this step back to 1 the second round
        // would not change anything. The list is cleared afterwards because this step may prepare
        // the module too.
        processor->SetUserOversampling (1);
        module.prepares.clear();

        processor->SetUserOversampling (2);
        // The host's rate and the prepared factor follow the change for both interface versions;
        // the version decides only whether the module is told. It is then given block size and
        // rate already multiplied by the factor.
        EXPECT_EQ (host->sampleRate, 2 * RATE);
        EXPECT_EQ (processor->mPreparedFactor, 2);
        if (version > 0)
        {
            ASSERT_EQ (module.prepares.size(), 1u);
            EXPECT_EQ (module.prepares[0].first, 2 * BLOCK);
            EXPECT_EQ (module.prepares[0].second, 2 * RATE);
        }
        else
        {
            EXPECT_TRUE (module.prepares.empty()) << "interface version 0 is never prepared";
        }
    }
    EXPECT_NEAR (processor->mLeftFilters[0].a0, 0.2928932188, 1e-9);   // fc = 0.25
}

TEST_F (AudioPath, PrepareClearsTheFiltersAndResetsTheModule)
{
    processor->SetUserOversampling (2);
    // The state is dirtied after the factor change, so it is prepareToPlay that has to clear it.
    // Port 3 on the left and the last port, 23, on the right cover both arrays.
    processor->mLeftFilters[3].y1 = 0.5;
    processor->mRightFilters[23].x2 = 0.25;
    host->preparedValue = 99;
    host->preparedFlag = 0;
    module.prepares.clear();

    processor->prepareToPlay (44100.0, 256);

    EXPECT_EQ (processor->mLeftFilters[3].y1, 0.0);
    EXPECT_EQ (processor->mRightFilters[23].x2, 0.0);
    EXPECT_NEAR (processor->mLeftFilters[3].a0, 0.2928932188, 1e-9) << "a prepare keeps the coefficients";
    EXPECT_EQ (host->preparedValue, 0);
    EXPECT_EQ (host->preparedFlag, 1);
    // Host and module work with multiplied values, here 88200 Hz and 2 * 256 = 512 frames, while
    // the log line names the 44100 that was passed in.
    EXPECT_EQ (host->sampleRate, 2 * 44100.0);
    ASSERT_EQ (module.prepares.size(), 1u);
    EXPECT_EQ (module.prepares[0].first, 512);
    EXPECT_EQ (module.Count (NOTIFY_RESET), 1);
    EXPECT_NE (log.IndexOfPrefix ("Reset: Sample rate = 44100"), -1);
    EXPECT_NE (log.IndexOf ("Reset: Number of output channels = 2"), -1);
}

TEST_F (AudioPath, OversampledOutputPassesTheLowPass)
{
    processor->SetUserOversampling (2);
    processor->prepareToPlay (RATE, BLOCK);

    // A unit step into port 0, with the frame at 1 written under the skip flag.
    module.onProcess = [this] (int numSamples, juce::MidiBuffer*, int) {
        for (int frame = 0; frame < numSamples; ++frame)
        {
            host->sampleIndex = frame;
            host->skipOutput = frame == 1 ? 1 : 0;
            host->KXModule_SetOutput (0, 1.0, 1.0);
        }
        // The flag is a field of the host and outlives the callback, so it is put back for
        // whatever runs next.
        host->skipOutput = 0;
    };
    const auto buffer = Render();

    EXPECT_EQ (module.lastFactor, 2);
    // The module's 1.0 reaches the filter as 0.2. Frame 0 gives 0.29289 * 0.2 = 0.05858. At frame
    // 2 all three input weights apply: 4 * 0.29289 * 0.2 - 0.17157 * 0.05858 = 0.22426. Had the
    // skipped frame not run the filter, frame 2 would hold the second step's value, 0.17574.
    const double a0 = 0.2928932188, a1 = 2 * a0, b2 = 0.1715728753;
    // Frames 0 and 2 of the step response; frame 1 ran the filter without storing its result.
    // (b1 is 0 at this factor.)
    const double y0 = a0 * 0.2, y2 = (2 * a0 + a1) * 0.2 - b2 * y0;
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_NEAR (buffer.getSample (ch, 0), y0, 1e-6);
        EXPECT_EQ (buffer.getSample (ch, 1), 0.0f) << "skipped frames are not stored";
        EXPECT_NEAR (buffer.getSample (ch, 2), y2, 1e-6) << "the skipped step still advanced the filter";
        EXPECT_NEAR (buffer.getSample (ch, BLOCK - 1), 0.2, 1e-6) << "unity gain at DC";
    }
}

//==============================================================================
TEST_F (AudioPath, APlayHeadJumpOfMoreThanThirtySamplesIsNotified)
{
    struct Case
    {
        const char* name;
        bool playingBefore, playingNow;
        juce::int64 jump;
        bool notified;
    };
    const Case cases[] = {
        { "30 samples", true, true, 30, false },
        { "31 samples", true, true, 31, true },
        { "31 samples back", true, true, -31, true },
        { "while stopped", false, false, 1000, false },
        { "when playback starts", false, true, 1000, false },
        { "when playback stops", true, false, 1000, false },
    };

    TestPlayHead playHead;
    processor->setPlayHead (&playHead);
    processor->prepareToPlay (RATE, BLOCK);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Cuts the case off from the one before it, whose last block may have been playing at a
        // different position.
        host->isPlaying = 0;
        playHead.info.setTimeInSamples (10000);
        playHead.info.setIsPlaying (c.playingBefore);
        Render();

        module.notifications.clear();
        // 10000 + BLOCK is where the second block starts in continuous playback, so c.jump is the
        // distance from there. A distance of 30 is tolerated, 31 in either direction is not, and
        // the transport must have been playing in both blocks.
        playHead.info.setTimeInSamples (10000 + BLOCK + c.jump);
        playHead.info.setIsPlaying (c.playingNow);
        Render();
        EXPECT_EQ (module.Count (NOTIFY_TRANSPORT_JUMPED), c.notified ? 1 : 0);
        // The start is recorded whether or not a jump was notified, so the next block is compared
        // with where this one really was.
        EXPECT_EQ (host->previousBlockStart, 10000.0 + BLOCK + (double) c.jump);
        EXPECT_EQ (host->previousBlockLength, BLOCK);
    }
    // The play head is a local of this test, while the processor belongs to the fixture, outlives
    // it and holds a plain pointer. Leaving it set would dangle.
    processor->setPlayHead (nullptr);
}

TEST_F (AudioPath, TheTransportReachesTheHostFields)
{
    TestPlayHead playHead;
    playHead.info.setBpm (98.5);
    playHead.info.setTimeSignature (juce::AudioPlayHead::TimeSignature { 7, 8 });
    playHead.info.setTimeInSeconds (2.5);
    playHead.info.setPpqPosition (4.25);
    playHead.info.setIsPlaying (true);
    processor->setPlayHead (&playHead);
    processor->prepareToPlay (RATE, BLOCK);
    Render();

    EXPECT_EQ (host->tempo, 98.5);
    // The play head's tempo is stored here as well, yet the second block below falls back to 120
    // and not to this stored 98.5.
    EXPECT_EQ (core->mStandaloneTempo, 98.5);
    EXPECT_EQ (host->timeSignatureNumerator, 7);
    EXPECT_EQ (host->timeSignatureDenominator, 8);
    EXPECT_EQ (host->positionSeconds, 2.5);
    EXPECT_EQ (host->positionQuarterNotes, 4.25);
    EXPECT_EQ (host->isPlaying, 1);
    EXPECT_EQ (host->numOutputChannels, 2);
    EXPECT_EQ (host->numInputChannels, 0);

    // Fields the play head leaves out take the defaults.
    playHead.info = {};
    Render();
    EXPECT_EQ (host->tempo, 120.0);
    EXPECT_EQ (host->timeSignatureNumerator, 4);
    EXPECT_EQ (host->isPlaying, 0);
    processor->setPlayHead (nullptr);
}

TEST_F (AudioPath, WithoutPlayHeadTheTransportRunsFreely)
{
    processor->prepareToPlay (RATE, BLOCK);
    core->mStandaloneTempo = 120.0;
    Render (2, 24000);   // half a second: one beat at 120
    Render (2, 24000);

    EXPECT_EQ (host->isPlaying, 1);
    // The position fields describe the start of the second block, 0.5 seconds and beat 1. The
    // running position has already moved past that block, to beat 2.
    EXPECT_DOUBLE_EQ (host->positionSeconds, 0.5);
    EXPECT_DOUBLE_EQ (host->positionQuarterNotes, 1.0);
    EXPECT_DOUBLE_EQ (core->mRunningBeatPosition, 2.0);
}

//==============================================================================
TEST_F (AudioPath, TheModulesMidiReplacesTheBlocksMidi)
{
    processor->prepareToPlay (RATE, BLOCK);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.5f), 0);

    auto note = juce::MidiMessage::noteOn (2, 70, (juce::uint8) 100);
    module.onProcess = [&] (int, juce::MidiBuffer*, int) {
        // The frame set here becomes the position of the event in the outgoing buffer.
        host->sampleIndex = 5;
        host->KXModule_OutputMidiToHost (&note);
        EXPECT_EQ (host->KXModule_GetMIDIMessages(), nullptr);
    };
    Render (midi);
    ASSERT_EQ (midi.getNumEvents(), 1);
    const auto out = *midi.begin();
    EXPECT_EQ (out.samplePosition, 5);
    EXPECT_EQ (out.getMessage().getNoteNumber(), 70);
    // The host's own output buffer has to be emptied with the block, or note 70 would go out again
    // with the next one.
    EXPECT_TRUE (host->midiOut->isEmpty());

    module.onProcess = nullptr;
    // The buffer still holds note 70 from the first block and now this note-off too. The module
    // sends nothing this time, so both must disappear.
    midi.addEvent (juce::MidiMessage::noteOff (1, 64), 1);
    Render (midi);
    EXPECT_TRUE (midi.isEmpty()) << "a block without module output ends without MIDI";
}

TEST_F (AudioPath, KeyboardMidiReachesTheModuleButLightsNoIndicator)
{
    processor->prepareToPlay (RATE, BLOCK);
    Gui().GetCore()->mShownInEditor = true;

    auto note = juce::MidiMessage::noteOn (1, 67, 0.5f);
    // This only queues the message. Render() below passes an empty MIDI buffer, so note 67 can
    // reach the module from the queue alone.
    processor->OnMidiMessage (note);
    Render();
    ASSERT_EQ (module.midiSeen.size(), 1u);
    EXPECT_EQ (module.midiSeen[0].getNoteNumber(), 67);
    EXPECT_FALSE (Gui().GetCore()->mMidiActivityPending.load());

    module.midiSeen.clear();
    Render();
    EXPECT_TRUE (module.midiSeen.empty()) << "the keyboard's MIDI is handed over once";

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 0);
    Render (midi);
    EXPECT_TRUE (Gui().GetCore()->mMidiActivityPending.load());
    // The result is not used: if the wait gives up, the expectation on the next line reports it.
    PumpMessagesUntil ([this] { return ! Gui().GetCore()->mMidiActivityPending.load(); });
    EXPECT_FALSE (Gui().GetCore()->mMidiActivityPending.load()) << "the message thread clears the mark";
    Gui().GetCore()->mShownInEditor = false;
}

TEST_F (AudioPath, AProgramChangeGoesToTheGuiManager)
{
    processor->prepareToPlay (RATE, BLOCK);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::programChange (1, 5), 2);
    Render (midi);
    // Read straight after the block, without pumping messages, so processBlock itself must have
    // left the number here.
    EXPECT_EQ (Gui().GetCore()->mPendingProgram.load(), 5);
}

TEST_F (AudioPath, KeyboardMidiFromTheMessageThreadIsNeverLostOrTorn)
{
    processor->prepareToPlay (RATE, BLOCK);
    constexpr int total = 20000;
    std::atomic<bool> producing { true };

    // This thread plays the message thread, and the test's own thread plays the audio thread. Push
    // returns false when it cannot take the message; trying again keeps a full queue from counting
    // as a loss.
    std::thread producer ([&] {
        for (int i = 0; i < total; ++i)
        {
            // The content follows from i, so the reader can compute what must come next: i = 130
            // gives channel 3, note 2 and velocity 4. The velocity stays above 0 because JUCE's
            // isNoteOn() does not accept a note-on with velocity 0.
            auto message = juce::MidiMessage::noteOn (1 + i % 16, i % 128, (juce::uint8) (1 + i % 127));
            while (! processor->mPendingMidi.Push (message.getRawData(), message.getRawDataSize()))
                std::this_thread::yield();
        }
        producing = false;
    });

    juce::MidiBuffer midi;
    int received = 0;
    // The order of the two checks matters. Once producing reads false, the last Push is done and
    // an empty queue is final; asked the other way round, a message could slip in between the
    // checks and be left behind.
    while (producing || ! processor->mPendingMidi.IsEmpty())
    {
        // Without this, messages counted in the last round would be counted again. They are
        // drained to the same position, 0, where a MidiBuffer keeps the order of insertion, so the
        // sequence can be checked.
        midi.clear();
        processor->mPendingMidi.DrainInto (midi, 0);
        for (const auto metadata : midi)
        {
            const auto message = metadata.getMessage();
            ASSERT_TRUE (message.isNoteOn());
            ASSERT_EQ (message.getNoteNumber(), received % 128);
            ASSERT_EQ (message.getChannel(), 1 + received % 16);
            ++received;
        }
    }
    producer.join();
    // Notes and channels repeat after 128 messages, so losing exactly 128 in a row would pass the
    // checks in the loop; the total catches it.
    EXPECT_EQ (received, total);

    // A message longer than an entry is refused, not cut.
    const juce::uint8 sysex[40] = { 0xf0 };
    EXPECT_FALSE (processor->mPendingMidi.Push (sysex, sizeof (sysex)));
}
