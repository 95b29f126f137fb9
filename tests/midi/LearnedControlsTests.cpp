#include "midi/LearnedControlsFixture.h"

#include "controls/KXToggle.h"
#include "support/AllocationCounter.h"

#include <atomic>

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

TEST_F (LearnedControls, APlainToggleFlippedTwiceOnTheAudioThreadEndsWhereTwoFlipsLeadBeforeItsWidgetFollows)
{
    auto* sine = dynamic_cast<KXToggle*> (Control ("sine"));
    ASSERT_NE (sine, nullptr);
    ASSERT_TRUE (sine->getToggleState());
    Map ("sine", Controller (20, 0));

    // One block and then block by block, the message thread running none of its ticks in between: each flip reads
    // the flip before it, not the widget that has yet to follow.
    RunOnAudioThread ({ Controller (20, 127), Controller (20, 0), Controller (20, 127) });
    EXPECT_EQ (sine->valueModel.Value(), 1.0);
    for (int value : { 0, 127, 0, 127 })
        RunOnAudioThread ({ Controller (20, value) });
    EXPECT_EQ (sine->valueModel.Value(), 1.0);
    RunOnAudioThread ({ Controller (20, 0), Controller (20, 127) });
    EXPECT_EQ (sine->valueModel.Value(), 0.0);

    EXPECT_TRUE (PumpMessagesUntil ([&] { return ! sine->getToggleState(); })) << "the widget follows the model";
    juce::MemoryBlock chunk;
    processor->getStateInformation (chunk);
    const auto panel = juce::ValueTree::readFromData (chunk.getData(), chunk.getSize())
                           .getChildWithName ("pt")
                           .getChildWithName ("pd");
    EXPECT_FALSE ((bool) panel.getProperty ("sine", true)) << "the state holds the settled value";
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

TEST_F (LearnedControls, AComputerKeyLearntOnAKnobDrivesIt)
{
    auto* knob = Control ("gain");
    Mappings().SetLearnMode (true);
    ASSERT_TRUE (Mappings().SetLearnControl (knob, false));
    ASSERT_TRUE (Mappings().keyPressed (juce::KeyPress ('k'), nullptr));
    Mappings().SetLearnMode (false);
    ASSERT_EQ (Listing(), juce::StringArray ("gain type 2 global key 107 0..1 curve 0"));

    // A press sets the top of the range, a repeated press again, and the release (no key is down) the bottom.
    CorvaneMapping::MapData record;
    ASSERT_TRUE (Mappings().GetMapping (0, record));
    record.min = 0.25;
    record.max = 0.75;
    Mappings().UpdateMapping (record);
    for (int press = 0; press < 2; ++press)
    {
        knob->thread_safe_SetComponentNormalizedValue (0.5, true, true, true);
        EXPECT_TRUE (Mappings().keyPressed (juce::KeyPress ('k'), nullptr));
        EXPECT_DOUBLE_EQ (knob->GetComponentNormalizedValue(), 0.75);
    }
    EXPECT_TRUE (Mappings().keyStateChanged (false, nullptr));
    EXPECT_DOUBLE_EQ (knob->GetComponentNormalizedValue(), 0.25);
    EXPECT_FALSE (Mappings().keyStateChanged (false, nullptr)) << "the key is no longer held";

    // Another key is not the mapping's and goes on to the module.
    const double before = knob->GetComponentNormalizedValue();
    Mappings().keyPressed (juce::KeyPress ('j'), nullptr);
    EXPECT_DOUBLE_EQ (knob->GetComponentNormalizedValue(), before);
}

TEST_F (LearnedControls, UndoOfALearntStepTakesOnlyTheMappingOfItsOwnControl)
{
    auto& undo = Core().GetGuiManager()->GetUndoManager();
    undo.beginNewTransaction ("MIDI Learn");
    Mappings().SetLearnMode (true);
    ASSERT_TRUE (Mappings().SetLearnControl (Control ("gain"), false));
    RunOnAudioThread ({ Controller (7, 10) });
    ASSERT_TRUE (PumpMessagesUntil ([&] { return undo.getNumActionsInCurrentTransaction() == 1; }));
    Mappings().SetLearnMode (false);
    // Another control's mapping of the same controller, later in the list.
    Map ("sine", Controller (7, 0));

    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (Listing(), juce::StringArray ("sine type 1 global b00700 0..1 curve 0"));
    ASSERT_TRUE (undo.redo());
    EXPECT_EQ (Listing(), juce::StringArray ({ "sine type 1 global b00700 0..1 curve 0",
                                              "gain type 1 global b0070a 0..1 curve 0" }))
        << "redone mappings go to the end of the list";
}

TEST_F (LearnedControls, LearningAndApplyingADenseBlockOnTheAudioThreadAllocateNothing)
{
    processor->prepareToPlay (48000.0, 128);
    auto& undo = Core().GetGuiManager()->GetUndoManager();
    undo.beginNewTransaction ("MIDI Learn");
    Mappings().SetLearnMode (true);
    ASSERT_TRUE (Mappings().SetLearnControl (Control ("gain"), false));

    // Every controller number in turn replaces the knob's source; a long machine-control message and a pitch bend
    // that stays in the block are among them.
    juce::MidiBuffer dense;
    dense.ensureSize (32768);
    int position = 0;
    for (int round = 0; round < 4; ++round)
        for (int number = 0; number < 128; ++number)
            dense.addEvent (Controller (number, number, 1 + round), position++);
    const juce::uint8 locate[] = { 0xF0, 0x7F, 1, 6, 0x44, 6, 1, 0, 0, 0, 0, 0, 0xF7 };
    dense.addEvent (locate, (int) sizeof (locate), position++);
    dense.addEvent (juce::MidiMessage::pitchWheel (1, 100), position++);
    dense.addEvent (Controller (74, 127), position++);

    const auto runCounted = [&] {
        long allocations = -1;
        std::thread audio ([&] {
            juce::MidiBuffer block;
            block.ensureSize (32768);
            block.addEvents (dense, 0, -1, 0);
            ScopedAllocationCount count;
            processor->HandleLearnedControls (block);
            allocations = count.Count();
        });
        audio.join();
        return allocations;
    };

    EXPECT_EQ (runCounted(), 0) << "learning";
    EXPECT_EQ (Listing(), juce::StringArray ("gain type 1 global b04a7f 0..1 curve 0"));
    // The steps of one learn target that keeps changing its source leave one addition to undo.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return undo.getNumActionsInCurrentTransaction() == 1; }));

    Mappings().SetLearnMode (false);
    for (int number = 0; number < 128; ++number)
        Map (number % 2 == 0 ? "gain" : "attack_medium", Controller (number, 0));
    EXPECT_EQ (runCounted(), 0) << "applying";
    EXPECT_TRUE (PumpMessagesUntil ([&] { return std::abs (Control ("gain")->GetComponentNormalizedValue() - 1.0) < 1.0e-6; }));

    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (Mappings().NumMappings(), 128) << "only the learnt mapping goes";
}

TEST_F (LearnedControls, MappedControllersPlayWithoutTheLockAndMappingsToMissingControlsCostNoHeapCall)
{
    // A surface learnt globally: one fader mapped to the gain and to 64 controls this module lacks.
    processor->prepareToPlay (48000.0, 128);
    Map ("gain", Controller (20, 0));
    for (int i = 0; i < 64; ++i)
    {
        CorvaneMapping::MapData record;
        record.controlType = MAP_TYPE_MIDI;
        record.message = std::make_unique<juce::MidiMessage> (Controller (20, 0));
        record.controlName = "surface strip " + juce::String (i + 1);
        Mappings().AddMapping (record);
    }
    ASSERT_EQ (Mappings().NumMappings(), 65);
    // The manager's update after the edits, as the message loop runs it before the host's next block.
    EXPECT_TRUE (PumpPendingMessages());

    juce::MidiBuffer fader;
    for (int i = 0; i < 16; ++i)
        fader.addEvent (Controller (20, 8 * i + 7), i);

    // The lock is held here all the while, as an edit of the mappings or a save holds it: the audio thread plays the
    // published mappings without waiting for it.
    std::atomic<bool> done { false };
    long heapCalls = -1;
    std::thread audio;
    {
        const juce::ScopedLock held (Mappings().mLock);
        audio = std::thread ([&] {
            juce::MidiBuffer block;
            block.ensureSize (4096);
            block.addEvents (fader, 0, -1, 0);
            const ScopedAllocationCount count;
            processor->HandleLearnedControls (block);
            heapCalls = count.Count();
            done = true;
        });
        const auto deadline = juce::Time::getMillisecondCounter() + 10000;
        while (! done && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::yield();
        EXPECT_TRUE (done.load()) << "the audio thread waited for the mappings' lock";
    }
    audio.join();
    EXPECT_EQ (heapCalls, 0);
    EXPECT_FLOAT_EQ (processor->getParameters()[0]->getValue(), 127.0f / 127.0f);
    EXPECT_TRUE (PumpMessagesUntil ([&] { return std::abs (Control ("gain")->GetComponentNormalizedValue() - 1.0) < 1.0e-6; }));
}

TEST_F (LearnedControls, TheLearnOverlayFollowsTheMappingsAndPaintsWhileTheLockIsHeld)
{
    auto* knob = Control ("gain");
    auto* widget = knob->GetWidget();
    ASSERT_NE (widget, nullptr);
    // The badge's fill: light yellow on a mapped control, yellow on the target.
    auto badgePixels = [&] (juce::Colour fill) {
        const auto image = widget->createComponentSnapshot (widget->getLocalBounds(), true, 1.0f);
        int count = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                count += image.getPixelAt (x, y).getARGB() == fill.getARGB() ? 1 : 0;
        return count;
    };
    const auto mapped = juce::Colours::lightyellow, target = juce::Colours::yellow;

    // Mapped before learning starts: the badge shows as soon as learning does.
    Map ("gain", Controller (7, 0));
    EXPECT_EQ (badgePixels (mapped), 0) << "no overlay without learning";
    Mappings().SetLearnMode (true);
    EXPECT_GT (badgePixels (mapped), 50);
    ASSERT_TRUE (Mappings().SetLearnControl (knob, false));
    EXPECT_GT (badgePixels (target), 50);

    // Removed, then learnt again from the audio thread: the badge follows once the change is handled.
    Mappings().UnlearnControl (knob);
    EXPECT_TRUE (PumpMessagesUntil ([&] { return badgePixels (target) == 0; }));
    RunOnAudioThread ({ Controller (9, 100) });
    EXPECT_TRUE (PumpMessagesUntil ([&] { return badgePixels (target) > 50; }));

    // Another thread holds the manager's lock (as the audio thread does for each controller): the paint neither
    // waits for it nor skips the badge.
    std::atomic<bool> held { false }, release { false }, releasedByTimeout { false };
    std::thread holder ([&] {
        const juce::ScopedLock sl (Mappings().mLock);
        held = true;
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) EVENT_DEADLINE_MS;
        while (! release && juce::Time::getMillisecondCounter() < end)
            std::this_thread::yield();
        releasedByTimeout = ! release;
    });
    while (! held)
        std::this_thread::yield();
    const int painted = badgePixels (target);
    release = true;
    holder.join();
    EXPECT_FALSE (releasedByTimeout) << "the paint waited for the lock";
    EXPECT_GT (painted, 50);
    Mappings().SetLearnMode (false);
    EXPECT_EQ (badgePixels (target), 0);
}

TEST_F (LearnedControls, TheMappingTableSortsTheListStablyByEachColumn)
{
    Map ("gain", Controller (7, 0), 0.2, 0.9, 0.5, true);
    Map ("sine", juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0.0, 1.0, 0.0, false);
    CorvaneMapping::MapData key;
    key.controlType = MAP_TYPE_KEYBOARD;
    key.keycode = 'k';
    key.controlName = "tone";
    key.controlID = Control ("tone")->id;
    key.min = 0.5;
    key.max = 0.6;
    key.curve = -0.5;
    Mappings().AddMapping (key);
    Map ("gain", Controller (8, 0), 0.0, 0.9, 0.0, false);
    const auto order = [this] {
        juce::StringArray labels;
        CorvaneMapping::MapData record;
        for (int i = 0; Mappings().GetMapping (i, record); ++i)
            labels.add (record.controlName
                        + (record.message != nullptr ? juce::String (record.message->getRawData()[1]) : "key"));
        return labels;
    };

    // Each sort starts from the order the one before it left; equal keys keep their places.
    struct Case
    {
        int column;
        bool forwards;
        juce::StringArray expected;
    };
    using Table = ControlMappingManager;
    const Case cases[] = {
        { Table::COLUMN_MIN, true, { "tonekey", "gain7", "sine60", "gain8" } },    // highest bottom first
        { Table::COLUMN_MIN, false, { "sine60", "gain8", "gain7", "tonekey" } },   // lowest bottom first
        { Table::COLUMN_PRESET, false, { "gain7", "tonekey", "sine60", "gain8" } }, // global first
        { Table::COLUMN_TYPE, true, { "sine60", "gain7", "gain8", "tonekey" } },   // the later text first
        { Table::COLUMN_CURVE, true, { "tonekey", "sine60", "gain8", "gain7" } },  // most negative first
        { Table::COLUMN_MAX, false, { "tonekey", "gain8", "gain7", "sine60" } },   // lowest top first
        { 0, true, { "tonekey", "gain8", "gain7", "sine60" } },                    // no column: as it was
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.column) + (c.forwards ? " forwards" : " backwards"));
        Mappings().sortOrderChanged (c.column, c.forwards);
        EXPECT_EQ (order(), c.expected);
    }

    // The sorted list is the one played: the key drives its slider, the controller its knob.
    EXPECT_TRUE (Mappings().OnKeyboardMessage ('k', true));
    EXPECT_NEAR (Control ("tone")->GetComponentNormalizedValue(), 0.6, 1.0e-6);
    Run ({ Controller (7, 127) });
    EXPECT_TRUE (PumpMessagesUntil ([&] { return std::abs (Control ("gain")->GetComponentNormalizedValue() - 0.9) < 1.0e-6; }));
}
