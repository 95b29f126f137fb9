/*
 * Sends MIDI channel pressure through a running plugin instance and checks what it does to the
 * gain knob's per-channel values and to the sound. SetUp finds the knob and its record. A test
 * then maps pressure to the knob with Assign, turns the mode on with SwitchMPEModeOn, builds MIDI
 * with Blocks and plays it with Render. Render joins its thread before it returns, so the checks
 * read the record with no block in progress. Notes and values carry over from one Render call to
 * the next within a test, and several checks depend on that.
 */
#include "core/interface/ModuleComponent.h"
#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "editor/GuiManager.h"
#include "gui/KXContainer.h"
#include "midi/MPEManager.h"
#include "prefs/KXPrefs.h"
#include "support/AllocationCounter.h"
#include "support/CapturingLogger.h"
#include "support/InstanceFixture.h"

#include <cmath>
#include <thread>
#include <vector>

namespace
{
constexpr double RATE = 48000.0;
constexpr int BLOCK = 256;
/** Channel pressures of the two notes: MIDI channels 2 and 3, value slots 1 and 2. */
constexpr int LOW_PRESSURE = 32;
// Both pressures lie 32 steps from the centre 64, so the bipolar cases get one value of each sign:
// -32/63 = -0.508 and 32/63 = 0.508.
constexpr int HIGH_PRESSURE = 96;

/** The module's two value forms of a 7-bit value. */
double Unipolar (int value) { return value / 127.0; }
// 64 gives 0 and 127 gives 1, but 0 gives -64/63, slightly below -1.
double Bipolar (int value) { return (value - 64) / 63.0; }

/** The built module package in a temporary home with MPE mode on; the module's gain knob is MPE-capable. */
class MPEValues : public InstanceFixture
{
protected:
    void SetUp() override
    {
        InstanceFixture::SetUp();
        // A fatal assertion inside a helper only leaves that helper; the wrapper ends SetUp as
        // well, before the processor is used.
        ASSERT_NO_FATAL_FAILURE (StartPackagedInstance());
        processor->prepareToPlay (RATE, BLOCK);
        gain = Core().GetGuiManager()->GetContainer()->GetKXComponentByName ("gain").get();
        ASSERT_NE (gain, nullptr);
        record = gain->moduleComponent;
        ASSERT_NE (record, nullptr);
        ASSERT_EQ (record->mpeAssigned, 1) << "the module marks the knob MPE-capable";
        ASSERT_NE (record->mpeValues, nullptr) << "and gives it room for its values";
    }

    MPEManager& MPE() { return *Core().GetMPEManager(); }

    // The notification comes after both preferences are set, so anything that reads them in
    // response finds the new values. SetUp does not call this; each test chooses when the mode
    // starts.
    void SwitchMPEModeOn()
    {
        KXPrefs::get()->mSupportsMPE = true;
        KXPrefs::get()->mSettings.bMPEMode = true;
        MPE().NotifyPluginMPESettings();
    }

    void Assign (int polarity, int mode, float curve, double min = 0.0, double max = 1.0)
    {
        TMPEMapping assignment;
        assignment.controlID = gain->id;
        assignment.controlName = gain->name;
        assignment.component = gain;
        assignment.paramType = MPE_PARAM_Z;
        assignment.polarity = polarity;
        assignment.relativeMode = mode;
        assignment.curve = curve;
        assignment.min = min;
        assignment.max = max;
        MPE().AddOrUpdateMapping (gain, assignment, true);
    }

    /** Renders the blocks on a thread of its own, as the host's audio thread does; returns the allocations made
        there and the output's peak per block. */
    long Render (std::vector<juce::MidiBuffer>& blocks, std::vector<float>* peaks = nullptr)
    {
        // Stays -1 until the count is stored, so it cannot pass for the expected 0.
        long allocations = -1;
        // Reserved before counting starts, since a growing vector would add its own allocations to
        // the result.
        if (peaks != nullptr)
            peaks->reserve (blocks.size());
        std::thread ([&] {
            juce::AudioBuffer<float> buffer (2, BLOCK);
            // Starts after the audio buffer is built, which keeps that buffer's memory out of the
            // count.
            const ScopedAllocationCount count;
            for (auto& midi : blocks)
            {
                processor->processBlock (buffer, midi);
                if (peaks != nullptr)
                    peaks->push_back (buffer.getMagnitude (0, BLOCK));
            }
            allocations = count.Count();
        }).join();
        return allocations;
    }

    static std::vector<juce::MidiBuffer> Blocks (std::initializer_list<std::vector<juce::MidiMessage>> lists)
    {
        std::vector<juce::MidiBuffer> blocks;
        for (const auto& messages : lists)
        {
            juce::MidiBuffer midi;
            midi.ensureSize (1024);
            // Each message sits one sample after the one before, so a note-on listed first
            // precedes its channel's pressure.
            int position = 0;
            for (const auto& message : messages)
                midi.addEvent (message, position++);
            blocks.push_back (std::move (midi));
        }
        return blocks;
    }

    CapturingLogger log;
    KXComponent* gain = nullptr;
    ModuleComponent* record = nullptr;
};
} // namespace

TEST_F (MPEValues, PressureOnTwoChannelsReachesTheAssignedRecordShaped)
{
    SwitchMPEModeOn();
    // std::pow of a negative base with a fractional exponent is NaN, so the curve works on the
    // magnitude and the sign is put back: -0.508 with exponent 2 gives -0.258.
    const auto shape = [] (double v, double exponent) {
        return v < 0 ? -std::pow (-v, exponent) : std::pow (v, exponent);
    };
    // For curves of 0 and above the expected exponent is 1 / (1 + curve), so 0.5 gives 1/1.5;
    // curve -1 gives 2. With curve 1, pressure 32 becomes sqrt(0.252) = 0.502.
    const struct
    {
        const char* what;
        int polarity, mode;
        float curve;
        double low, high;
    } cases[] = {
        { "linear", MPE_UNIPOLAR, MPE_RELATIVE, 0.0f, Unipolar (LOW_PRESSURE), Unipolar (HIGH_PRESSURE) },
        { "curve 1: square root", MPE_UNIPOLAR, MPE_RELATIVE, 1.0f, std::sqrt (Unipolar (LOW_PRESSURE)),
          std::sqrt (Unipolar (HIGH_PRESSURE)) },
        { "bipolar, curve -1: signed square", MPE_BIPOLAR, MPE_RELATIVE, -1.0f,
          shape (Bipolar (LOW_PRESSURE), 2.0), shape (Bipolar (HIGH_PRESSURE), 2.0) },
        { "bipolar, curve 0.5", MPE_BIPOLAR, MPE_RELATIVE, 0.5f, shape (Bipolar (LOW_PRESSURE), 1.0 / 1.5),
          shape (Bipolar (HIGH_PRESSURE), 1.0 / 1.5) },
        { "absolute takes the unipolar form", MPE_BIPOLAR, MPE_ABSOLUTE, 0.0f, Unipolar (LOW_PRESSURE),
          Unipolar (HIGH_PRESSURE) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Assign (c.polarity, c.mode, c.curve);
        auto blocks = Blocks ({ { juce::MidiMessage::noteOn (2, 60, 0.8f), juce::MidiMessage::noteOn (3, 67, 0.8f),
                                  juce::MidiMessage::channelPressureChange (2, LOW_PRESSURE),
                                  juce::MidiMessage::channelPressureChange (3, HIGH_PRESSURE) } });
        EXPECT_EQ (Render (blocks), 0);
        // The tolerance demands double precision: rounding to float could be off by about 1e-8.
        EXPECT_NEAR (record->mpeValues[1], c.low, 1e-12);
        EXPECT_NEAR (record->mpeValues[2], c.high, 1e-12);
        EXPECT_EQ (record->mpeChannelFlags[1], 1);
        EXPECT_EQ (record->mpeChannelFlags[2], 1);
        EXPECT_EQ (record->mpeValues[0], 0.0) << "no note on channel 1";

        // The module takes the values at the next block; the end of channel 2's note zeroes its value only.
        blocks = Blocks ({ { juce::MidiMessage::noteOff (2, 60) } });
        EXPECT_EQ (Render (blocks), 0);
        EXPECT_EQ (record->mpeValues[1], 0.0);
        EXPECT_NEAR (record->mpeValues[2], c.high, 1e-12);
        EXPECT_EQ (record->mpeChannelFlags[1], 0) << "the module cleared the arrival flags";
        EXPECT_EQ (record->mpeChannelFlags[2], 0);

        // Ends the second note too, so the next case does not start with it held.
        blocks = Blocks ({ { juce::MidiMessage::noteOff (3, 67) } });
        Render (blocks);
    }

    // Undo takes the last change back; undoing the addition removes the assignment, and reports write nothing.
    auto& undo = Core().GetUndoManager();
    // The number of undo steps is not assumed. The loop also ends when the history runs out, and
    // the check below then reports any mapping left.
    while (MPE().NumMappings() > 0 && undo.canUndo())
        ASSERT_TRUE (undo.undo());
    EXPECT_EQ (MPE().NumMappings(), 0);
    EXPECT_FALSE (gain->HasMPEMapping());
    // Channel 4 was not used above, so slot 3 cannot hold a value left by an earlier case.
    auto blocks = Blocks ({ { juce::MidiMessage::noteOn (4, 60, 0.8f),
                              juce::MidiMessage::channelPressureChange (4, HIGH_PRESSURE) } });
    EXPECT_EQ (Render (blocks), 0);
    EXPECT_EQ (record->mpeValues[3], 0.0);
    EXPECT_EQ (record->mpeChannelFlags[3], 0);
}

TEST_F (MPEValues, TheModuleListensOnlyInMPEMode)
{
    // The mapping exists before the mode is on, so the zeros below come from the mode and not from
    // a lacking assignment.
    Assign (MPE_UNIPOLAR, MPE_RELATIVE, 0.0f);
    auto blocks = Blocks ({ { juce::MidiMessage::noteOn (2, 60, 0.8f),
                              juce::MidiMessage::channelPressureChange (2, HIGH_PRESSURE) } });
    Render (blocks);
    EXPECT_EQ (record->mpeValues[1], 0.0);
    EXPECT_EQ (record->mpeChannelFlags[1], 0);

    SwitchMPEModeOn();
    // Sends pressure alone: the note started in the first render has had no note-off.
    blocks = Blocks ({ { juce::MidiMessage::channelPressureChange (2, HIGH_PRESSURE) } });
    Render (blocks);
    EXPECT_NEAR (record->mpeValues[1], Unipolar (HIGH_PRESSURE), 1e-12);
}

TEST_F (MPEValues, PressureMovesTheVoicesOfItsChannel)
{
    SwitchMPEModeOn();
    // Absolute over the knob's whole range: no pressure is no gain.
    Assign (MPE_UNIPOLAR, MPE_ABSOLUTE, 0.0f);
    // The empty blocks give each pressure change a block to take effect, so the checks read peaks
    // 1 and 3 rather than the blocks that carry the changes.
    auto blocks = Blocks ({ { juce::MidiMessage::noteOn (2, 60, 1.0f),
                              juce::MidiMessage::channelPressureChange (2, 0) },
                            {},
                            { juce::MidiMessage::channelPressureChange (2, 127) },
                            {} });
    std::vector<float> peaks;
    EXPECT_EQ (Render (blocks, &peaks), 0);
    ASSERT_EQ (peaks.size(), 4u);
    EXPECT_LT (peaks[1], 1e-4f) << "silent without pressure";
    EXPECT_GT (peaks[3], 0.01f) << "sounds under full pressure";
}
