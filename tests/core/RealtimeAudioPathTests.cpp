// The audio path with the project's module loaded from its package, rendered on an audio thread of its own as a
// host renders: it calls the C heap not once and breaks no thread rule, with a busy MIDI stream, a learned
// controller, MPE and host automation, alone and together.

#include "core/AutomationParam.h"
#include "core/base/ThreadRules.h"
#include "core/interface/KXHost.h"
#include "core/interface/ModuleComponent.h"
#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "editor/GuiManager.h"
#include "gui/KXComponent.h"
#include "gui/KXContainer.h"
#include "midi/ControlMappingManager.h"
#include "midi/MPEManager.h"
#include "prefs/KXPrefs.h"
#include "support/AllocationCounter.h"
#include "support/InstanceFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

namespace
{
constexpr double RATE = 48000.0;
constexpr int BLOCK = 256;
constexpr int NUM_BLOCKS = 200;
/** The busy stream starts at this many events a block and grows by GROWTH_PER_BLOCK: 1,500 in the last block. */
constexpr int FIRST_BLOCK_EVENTS = 100;
constexpr int GROWTH_PER_BLOCK = 7;
/** The controller the learned mapping takes, on channel 1. */
constexpr int LEARNED_CONTROLLER = 7;
/** The MPE note's member channel and its value slot. */
constexpr int MPE_CHANNEL = 2;
constexpr int MPE_SLOT = MPE_CHANNEL - 1;

enum Load
{
    BUSY_MIDI = 1,
    LEARNED_CONTROLLER_LOAD = 2,
    MPE_LOAD = 4,
    HOST_AUTOMATION = 8,
    EVERYTHING = BUSY_MIDI | LEARNED_CONTROLLER_LOAD | MPE_LOAD | HOST_AUTOMATION
};

/** A play head whose tempo moves at every block, as a host's tempo track would. */
class MovingTempo : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm (90.0 + (double) (block % 60));
        info.setTimeInSamples ((juce::int64) block * BLOCK);
        info.setIsPlaying (true);
        return info;
    }
    int block = 0;
};

/** The value the automation gives every parameter in `block`. */
float AutomatedValue (int block) { return (float) (block % 50) / 50.0f; }
/** The learned controller's value in `block`. */
int ControllerValue (int block) { return (block * 3) % 128; }
/** The MPE note's pressure in `block`. */
int Pressure (int block) { return 10 + block % 100; }

struct LoadCase
{
    const char* name;
    int load;
};

void PrintTo (const LoadCase& c, std::ostream* out) { *out << c.name; }

/** The real instance with the built package, prepared; its gain knob is learnable, automatable and MPE-capable. */
class PackagedInstance : public InstanceFixture
{
protected:
    void SetUp() override
    {
        InstanceFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE (StartPackagedInstance());
        ASSERT_TRUE (PumpMessagesUntil ([this] { return ! Core().mGlobalMappingsPending.load(); }));
        processor->prepareToPlay (RATE, BLOCK);
        gain = Core().GetContainer()->GetKXComponentByName ("gain").get();
        ASSERT_NE (gain, nullptr);
        ASSERT_NE (gain->autoParameter.load(), nullptr);
        ASSERT_NE (gain->moduleComponent, nullptr);
    }

    void TearDown() override
    {
        if (processor != nullptr)
            processor->setPlayHead (nullptr);
        InstanceFixture::TearDown();
    }

    void LearnController()
    {
        CorvaneMapping::MapData record;
        record.controlType = MAP_TYPE_MIDI;
        record.message = std::make_unique<juce::MidiMessage> (
            juce::MidiMessage::controllerEvent (1, LEARNED_CONTROLLER, 0));
        record.controlName = gain->name;
        record.controlID = gain->id;
        Core().GetControlMappingManager()->AddMapping (record);
    }

    void AssignPressure()
    {
        KXPrefs::get()->mSupportsMPE = true;
        KXPrefs::get()->mSettings.bMPEMode = true;
        Core().GetMPEManager()->NotifyPluginMPESettings();
        TMPEMapping assignment;
        assignment.controlID = gain->id;
        assignment.controlName = gain->name;
        assignment.component = gain;
        assignment.paramType = MPE_PARAM_Z;
        Core().GetMPEManager()->AddOrUpdateMapping (gain, assignment, false);
    }

    /** Every automation parameter bound to a control of the panel. */
    std::vector<AutoParameter*> BoundParameters()
    {
        std::vector<AutoParameter*> parameters;
        auto* container = Core().GetContainer();
        for (int i = 0; i < container->GetNumKXComponents(); ++i)
            if (auto control = container->GetKXComponentAt (i);
                control != nullptr && control->autoParameter.load() != nullptr)
                parameters.push_back (control->autoParameter.load());
        return parameters;
    }

    /** The host's buffers of every block, made before the audio thread runs (they are the host's storage). */
    static std::vector<juce::MidiBuffer> Blocks (int load)
    {
        std::vector<juce::MidiBuffer> blocks ((size_t) NUM_BLOCKS);
        for (int block = 0; block < NUM_BLOCKS; ++block)
        {
            auto& midi = blocks[(size_t) block];
            if ((load & BUSY_MIDI) != 0)
            {
                // Notes, their ends, unlearned controllers and pitch bends over every channel but the MPE note's.
                const int events = FIRST_BLOCK_EVENTS + GROWTH_PER_BLOCK * block;
                for (int i = 0; i < events; ++i)
                {
                    const int channel = 3 + i % 14;
                    const int position = i * BLOCK / events;
                    const int note = 36 + (i * 5 + block) % 48;
                    switch (i % 4)
                    {
                        case 0: midi.addEvent (juce::MidiMessage::noteOn (channel, note, 0.6f), position); break;
                        case 1: midi.addEvent (juce::MidiMessage::noteOff (channel, note), position); break;
                        case 2: midi.addEvent (juce::MidiMessage::controllerEvent (channel, 74, i % 128), position); break;
                        default: midi.addEvent (juce::MidiMessage::pitchWheel (channel, (i * 97) % 16384), position);
                    }
                }
            }
            if ((load & LEARNED_CONTROLLER_LOAD) != 0)
                for (const int position : { 0, BLOCK / 2, BLOCK - 1 })
                    midi.addEvent (juce::MidiMessage::controllerEvent (1, LEARNED_CONTROLLER, ControllerValue (block)),
                                   position);
            if ((load & MPE_LOAD) != 0)
            {
                if (block == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (MPE_CHANNEL, 60, 0.8f), 0);
                midi.addEvent (juce::MidiMessage::channelPressureChange (MPE_CHANNEL, Pressure (block)), 1);
            }
        }
        return blocks;
    }

    struct Rendered
    {
        long heapCalls = -1;
        long allocations = -1;
        ThreadRules::Breaches breaches;
        float lastPeak = 0.0f;
    };

    /** Renders the blocks on an audio thread of its own; with automation, every bound parameter moves before each
        block, as the VST3 wrapper moves them (the value, then the parameter's listeners). */
    Rendered Render (std::vector<juce::MidiBuffer>& blocks, const std::vector<AutoParameter*>& automated,
                     MovingTempo* playHead)
    {
        Rendered result;
        const auto before = ThreadRules::CountBreaches();
        std::thread audio ([&] {
            juce::AudioBuffer<float> buffer (2, BLOCK);
            const ScopedAllocationCount count;
            for (int block = 0; block < NUM_BLOCKS; ++block)
            {
                for (auto* parameter : automated)
                {
                    parameter->setValue (AutomatedValue (block));
                    parameter->sendValueChangedMessageToListeners (AutomatedValue (block));
                }
                if (playHead != nullptr)
                    playHead->block = block;
                processor->processBlock (buffer, blocks[(size_t) block]);
            }
            result.heapCalls = count.Count();
            result.allocations = count.Allocations();
            result.lastPeak = buffer.getMagnitude (0, BLOCK);
        });
        audio.join();
        const auto after = ThreadRules::CountBreaches();
        result.breaches.inAudioBlock = after.inAudioBlock - before.inAudioBlock;
        result.breaches.offMessageThread = after.offMessageThread - before.offMessageThread;
        return result;
    }

    KXComponent* gain = nullptr;
};

class RealtimeAudioPath : public PackagedInstance, public ::testing::WithParamInterface<LoadCase>
{
};

using AudioBlockMarker = PackagedInstance;
} // namespace

//==============================================================================
TEST_P (RealtimeAudioPath, RendersWithoutTheHeapOrABreachAndItsChangesArrive)
{
    const int load = GetParam().load;
    if ((load & LEARNED_CONTROLLER_LOAD) != 0)
        LearnController();
    if ((load & MPE_LOAD) != 0)
        AssignPressure();
    const auto automated = (load & HOST_AUTOMATION) != 0 ? BoundParameters() : std::vector<AutoParameter*> {};
    MovingTempo playHead;
    if (load == EVERYTHING)
        processor->setPlayHead (&playHead);
    // The MIDI mark is set only while an editor shows the instance.
    Core().mShownInEditor = true;

    auto blocks = Blocks (load);
    const auto rendered = Render (blocks, automated, load == EVERYTHING ? &playHead : nullptr);

    EXPECT_EQ (rendered.heapCalls, 0) << rendered.allocations << " of them allocations";
    const char* latest = ThreadRules::LatestBreach();
    EXPECT_EQ (rendered.breaches.inAudioBlock, 0) << (latest != nullptr ? latest : "");
    EXPECT_EQ (rendered.breaches.offMessageThread, 0) << (latest != nullptr ? latest : "");

    // What each load moved arrives; the controls follow on the message thread.
    const int last = NUM_BLOCKS - 1;
    if ((load & BUSY_MIDI) != 0)
    {
        EXPECT_TRUE (Core().mMidiActivityPending.load()) << "the audio thread marked the host's MIDI";
        EXPECT_TRUE (PumpMessagesUntil ([&] { return ! Core().mMidiActivityPending.load(); }))
            << "the message thread's timer takes the mark";
        if ((load & HOST_AUTOMATION) == 0)
        {
            // (The automation moves every parameter, the ones that mute included.)
            EXPECT_GT (rendered.lastPeak, 0.0f) << "the stream's notes sound";
        }
    }
    if ((load & (LEARNED_CONTROLLER_LOAD | HOST_AUTOMATION)) != 0)
    {
        // The learned controller moves the knob inside the block, after the host's automation before it.
        const double expected = (load & LEARNED_CONTROLLER_LOAD) != 0 ? ControllerValue (last) / 127.0
                                                                       : (double) AutomatedValue (last);
        EXPECT_TRUE (PumpMessagesUntil ([&] {
            return std::abs (gain->GetComponentNormalizedValue() - expected) < 1.0e-3;
        })) << gain->GetComponentNormalizedValue() << " instead of " << expected;
    }
    if ((load & MPE_LOAD) != 0)
    {
        ASSERT_NE (gain->moduleComponent->mpeValues, nullptr);
        EXPECT_NEAR (gain->moduleComponent->mpeValues[MPE_SLOT], Pressure (last) / 127.0, 1.0e-9);
    }
    Core().mShownInEditor = false;
}

INSTANTIATE_TEST_SUITE_P (Loads, RealtimeAudioPath,
                          ::testing::Values (LoadCase { "BusyMidiStream", BUSY_MIDI },
                                             LoadCase { "LearnedController", LEARNED_CONTROLLER_LOAD },
                                             LoadCase { "MpePressure", MPE_LOAD },
                                             LoadCase { "HostAutomation", HOST_AUTOMATION },
                                             LoadCase { "EverythingWithAMovingTempo", EVERYTHING }),
                          [] (const ::testing::TestParamInfo<LoadCase>& info) { return std::string (info.param.name); });

//==============================================================================
TEST_F (AudioBlockMarker, ABlockThatTouchesAControlIsCaughtWhereverTheHostRendersIt)
{
    // A host that renders on its message thread: the learned controller takes the control's message-thread path
    // inside the block, which the marker catches; the same block on an audio thread posts the value instead.
    LearnController();
    for (const bool onMessageThread : { true, false })
    {
        SCOPED_TRACE (onMessageThread ? "message thread" : "audio thread");
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, LEARNED_CONTROLLER, onMessageThread ? 100 : 20), 0);
        juce::AudioBuffer<float> buffer (2, BLOCK);
        const auto before = ThreadRules::CountBreaches();
        if (onMessageThread)
            processor->processBlock (buffer, midi);
        else
            std::thread ([&] { processor->processBlock (buffer, midi); }).join();
        const auto after = ThreadRules::CountBreaches();

        if (onMessageThread)
        {
            EXPECT_GT (after.inAudioBlock, before.inAudioBlock);
            EXPECT_TRUE (juce::String (ThreadRules::LatestBreach()).startsWith ("KXComponent::thread_safe_"))
                << ThreadRules::LatestBreach();
        }
        else
        {
            EXPECT_EQ (after.inAudioBlock, before.inAudioBlock);
        }
        EXPECT_EQ (after.offMessageThread, before.offMessageThread);
        EXPECT_FALSE (ThreadRules::IsRunningAudioBlock()) << "the mark ends with the block";
    }

    // A control's widget resized from a host thread that does not hold the message manager's lock.
    const auto before = ThreadRules::CountBreaches();
    const auto width = gain->GetWidget()->getWidth(), height = gain->GetWidget()->getHeight();
    std::thread ([&] { gain->SetSize (width, height); }).join();
    EXPECT_EQ (ThreadRules::CountBreaches().offMessageThread - before.offMessageThread, 1);
    EXPECT_STREQ (ThreadRules::LatestBreach(), "KXComponent::SetSize");
}
