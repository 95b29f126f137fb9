#include "controls/KXToggle.h"
#include "core/KXContainer.h"
#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "editor/GuiManager.h"
#include "midi/ControlMappingManager.h"
#include "prefs/KXPrefs.h"
#include "support/CapturingLogger.h"
#include "support/TempHome.h"

#include <thread>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
/** One event of a block, as the module would see it. */
struct Event
{
    std::vector<juce::uint8> bytes;
    int position;
    bool operator== (const Event& other) const { return bytes == other.bytes && position == other.position; }
};

std::vector<Event> Events (const juce::MidiBuffer& midi)
{
    std::vector<Event> result;
    for (const auto metadata : midi)
        result.push_back ({ { metadata.data, metadata.data + metadata.numBytes }, metadata.samplePosition });
    return result;
}

juce::MidiMessage Controller (int number, int value, int channel = 1)
{
    return juce::MidiMessage::controllerEvent (channel, number, value);
}

/** A real instance with the project's module package, whose panel has a gain knob (automation index 0), a plain
    toggle "sine" that starts on, a radio toggle "attack_medium" and a push button "mute". */
class LearnedControls : public TempHome
{
protected:
    void SetUp() override
    {
        TempHome::SetUp();
        const auto target = ProductFolder().getChildFile ("Plugin").getChildFile ("plugindatafile");
        ASSERT_TRUE (target.getParentDirectory().createDirectory());
        ASSERT_TRUE (juce::File (PLINKETT_PACKAGE_PATH).copyFileTo (target));
        processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
        ASSERT_NE (Core().mModule, nullptr);
        ASSERT_NE (Control ("gain"), nullptr);
    }

    void TearDown() override
    {
        processor.reset();
        ASSERT_EQ (KXPrefs::getWithoutCreating(), nullptr) << "an instance outlived its test";
        TempHome::TearDown();
    }

    KXCore& Core() { return *processor->GetCore(); }
    ControlMappingManager& Mappings() { return *Core().GetControlMappingManager(); }
    KXComponent* Control (const char* name)
    {
        return Core().GetGuiManager()->GetContainer()->GetKXComponentByName (name).get();
    }

    void Map (const char* controlName, const juce::MidiMessage& source, double min = 0.0, double max = 1.0,
              double curve = 0.0)
    {
        CorvaneMapping::MapData record;
        record.controlType = MAP_TYPE_MIDI;
        record.message = std::make_unique<juce::MidiMessage> (source);
        record.controlName = controlName;
        record.controlID = Control (controlName)->id;
        record.min = min;
        record.max = max;
        record.curve = curve;
        Mappings().AddMapping (record);
    }

    /** Runs the messages, at positions 0, 1, 2 ..., through the block pass on this (the message) thread and returns
        what stays in the block. */
    std::vector<Event> Run (std::initializer_list<juce::MidiMessage> messages)
    {
        juce::MidiBuffer midi;
        int position = 0;
        for (const auto& m : messages)
            midi.addEvent (m, position++);
        processor->HandleLearnedControls (midi);
        return Events (midi);
    }

    /** The same from a thread of its own, as the host's audio thread does. */
    std::vector<Event> RunOnAudioThread (std::initializer_list<juce::MidiMessage> messages)
    {
        std::vector<Event> kept;
        std::thread audio ([&] { kept = Run (messages); });
        audio.join();
        return kept;
    }

    juce::String SourceOfMapping (int index)
    {
        CorvaneMapping::MapData record;
        if (! Mappings().GetMapping (index, record) || record.message == nullptr)
            return "none";
        return record.controlName + " " + (record.isGlobal ? "global " : "")
               + juce::String::toHexString (record.message->getRawData(), record.message->getRawDataSize(), 0);
    }

    CapturingLogger log;
    std::unique_ptr<KxpluginAudioProcessor> processor;
};
} // namespace

TEST_F (LearnedControls, AMappedControllerMovesItsKnobFromTheAudioThreadAndStillReachesTheModule)
{
    Map ("gain", Controller (7, 0, 3));
    auto* knob = Control ("gain");
    auto* parameter = processor->getParameters()[0];

    const auto kept = RunOnAudioThread ({ Controller (7, 127, 9) });

    // Any channel matches; the host parameter holds the value at once, the knob follows on the message thread.
    ASSERT_EQ (kept.size(), 1u);
    EXPECT_EQ (kept[0], (Event { { 0xB8, 7, 127 }, 0 }));
    EXPECT_FLOAT_EQ (parameter->getValue(), 1.0f);
    EXPECT_TRUE (PumpMessagesUntil ([&] { return std::abs (knob->GetComponentNormalizedValue() - 1.0) < 1.0e-6; }))
        << knob->GetComponentNormalizedValue();
}

TEST_F (LearnedControls, RangeAndCurveShapeTheControllerValue)
{
    struct Case
    {
        double min, max, curve;
        int value;
        double expected;
    };
    const Case cases[] = {
        { 0.2, 0.8, 0.0, 127, 0.8 },
        { 0.2, 0.8, 0.0, 0, 0.2 },
        { 0.2, 0.8, 1.0, 64, 0.2 + 0.6 * std::pow (64.0 / 127.0, 0.5) },
        { 0.2, 0.8, -1.0, 64, 0.2 + 0.6 * std::pow (64.0 / 127.0, 2.0) },
        { 0.9, 0.1, 0.0, 127, 0.1 },   // runs downwards
    };
    auto* knob = Control ("gain");
    for (const auto& c : cases)
    {
        Mappings().ClearMappings (false);
        Map ("gain", Controller (1, 0), c.min, c.max, c.curve);
        Run ({ Controller (1, c.value) });
        EXPECT_NEAR (knob->GetComponentNormalizedValue(), c.expected, 1.0e-4)
            << "min " << c.min << " max " << c.max << " curve " << c.curve << " value " << c.value;
        EXPECT_NEAR (processor->getParameters()[0]->getValue(), c.expected, 1.0e-4);
    }
    EXPECT_NEAR (0.2 + 0.6 * std::pow (64.0 / 127.0, 0.5), 0.6259, 1.0e-4);
}

TEST_F (LearnedControls, MappedNotesAreConsumedWhileEverythingElseStaysInPlace)
{
    Map ("mute", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    auto* button = Control ("mute");

    const auto kept = Run ({ juce::MidiMessage::pitchWheel (1, 9000), juce::MidiMessage::noteOn (5, 60, (juce::uint8) 1),
                             juce::MidiMessage::programChange (1, 3), juce::MidiMessage::noteOn (1, 61, (juce::uint8) 90),
                             juce::MidiMessage::midiClock() });

    EXPECT_EQ (button->GetComponentNormalizedValue(), 1.0);
    const std::vector<Event> expected { { { 0xE0, 0x28, 0x46 }, 0 },
                                        { { 0xC0, 3 }, 2 },
                                        { { 0x90, 61, 90 }, 3 },
                                        { { 0xF8 }, 4 } };
    EXPECT_EQ (kept, expected);

    EXPECT_TRUE (Run ({ juce::MidiMessage::noteOff (1, 60) }).empty());
    EXPECT_EQ (button->GetComponentNormalizedValue(), 0.0);
}

TEST_F (LearnedControls, APlainToggleFlipsOnRisingControllerValuesWhileARadioToggleFollowsTheValue)
{
    auto* sine = dynamic_cast<KXToggle*> (Control ("sine"));
    auto* attack = dynamic_cast<KXToggle*> (Control ("attack_medium"));
    ASSERT_NE (sine, nullptr);
    ASSERT_NE (attack, nullptr);
    ASSERT_TRUE (sine->getToggleState());
    Map ("sine", Controller (20, 0));
    Map ("attack_medium", Controller (21, 0));

    std::vector<bool> states;
    for (int value : { 0, 100, 120, 30, 90 })
    {
        Run ({ Controller (20, value) });
        states.push_back (sine->getToggleState());
    }
    EXPECT_EQ (states, (std::vector<bool> { true, false, false, false, true }));

    ASSERT_FALSE (attack->getToggleState());
    Run ({ Controller (21, 127) });
    EXPECT_EQ (attack->GetComponentNormalizedValue(), 1.0);
}

TEST_F (LearnedControls, LearningMapsTheNextControllerToTheTargetAndUndoesAsOneStep)
{
    auto* knob = Control ("gain");
    const double knobBefore = knob->GetComponentNormalizedValue();
    auto& undo = Core().GetGuiManager()->GetUndoManager();
    Mappings().SetLearnMode (true);

    // Without a target nothing is learnt and the message goes on to the module.
    EXPECT_EQ (RunOnAudioThread ({ Controller (7, 50, 3) }).size(), 1u);
    EXPECT_EQ (Mappings().NumMappings(), 0);

    ASSERT_TRUE (Mappings().SetLearnControl (knob, false));
    EXPECT_TRUE (RunOnAudioThread ({ Controller (7, 50, 3) }).empty());
    ASSERT_EQ (Mappings().NumMappings(), 1);
    EXPECT_EQ (SourceOfMapping (0), "gain global b20732");
    EXPECT_TRUE (PumpMessagesUntil ([&] { return undo.canUndo(); }));

    // The same controller again changes nothing; another one replaces the target's mapping.
    undo.beginNewTransaction ("MIDI Learn");
    EXPECT_TRUE (RunOnAudioThread ({ Controller (7, 90, 1) }).empty());
    EXPECT_TRUE (RunOnAudioThread ({ Controller (8, 10, 1) }).empty());
    ASSERT_EQ (Mappings().NumMappings(), 1);
    EXPECT_EQ (SourceOfMapping (0), "gain global b0080a");
    EXPECT_EQ (knob->GetComponentNormalizedValue(), knobBefore) << "learning does not apply the value";

    // The remove and add steps reach the undo manager in order: undoing brings the first mapping back.
    EXPECT_TRUE (PumpMessagesUntil ([&] { return undo.getNumActionsInCurrentTransaction() == 2; }));
    ASSERT_TRUE (undo.undo());
    ASSERT_EQ (Mappings().NumMappings(), 1);
    EXPECT_EQ (SourceOfMapping (0), "gain global b20732");
}

TEST_F (LearnedControls, OneShotLearningAppliesTheLearntControllerAndEnds)
{
    auto* knob = Control ("gain");
    Mappings().SetLearnMode (true);
    ASSERT_TRUE (Mappings().SetLearnControl (knob, true));

    EXPECT_TRUE (RunOnAudioThread ({ Controller (1, 127, 2), Controller (1, 0, 2) }).size() == 1u)
        << "the learnt message is consumed, the next one is applied and kept";
    EXPECT_FALSE (Mappings().IsLearning());
    ASSERT_EQ (Mappings().NumMappings(), 1);
    EXPECT_EQ (processor->getParameters()[0]->getValue(), 0.0f);

    Run ({ Controller (1, 127) });
    EXPECT_EQ (knob->GetComponentNormalizedValue(), 1.0);
}
