#include "EditorEventsFixture.h"

#include "prefs/KXPrefs.h"
#include "support/AllocationCounter.h"
#include "presets/PresetDB.h"

#include <atomic>
#include <thread>

TEST_F (EditorEvents, ProgramChangesLoadByTheirPositionInTheCurrentCategory)
{
    MakePresetCategory (3);
    auto& settings = KXPrefs::get()->mSettings;
    struct Case
    {
        const char* what;
        bool changesPresets, askToSave, modified;
        int program;
        int expectedPreset; // -1: nothing loads
        const char* box;
    };
    const Case cases[] = {
        { "program 5 of 3 presets", true, false, false, 5, 2, "" },
        { "a modified preset is replaced without a question", true, false, true, 4, 1, "" },
        { "asking is on: a modified preset asks", true, true, true, 2, -1, "programChangeSwitchDirty" },
        { "program changes are switched off", false, false, false, 1, -1, "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        settings.bProgramChangesChangePresets = c.changesPresets;
        settings.bAskToSave = c.askToSave;
        Presets().mCurrentPreset = -1;
        Presets().mCurrentPresetRecord = {};
        core->mPresetModified = c.modified;
        Gui().OnProgramChange (c.program, false);
        EXPECT_EQ (Presets().mCurrentPreset, c.expectedPreset);
        EXPECT_EQ (ShownBoxId(), c.box);
        if (auto* dialog = Box().GetDialog())
            dialog->CloseDialog();
        DeliverChangeMessages();
    }

    // With asking on, a factory preset asks even unchanged.
    settings.bProgramChangesChangePresets = true;
    settings.bAskToSave = true;
    const auto factory = juce::File (PresetDB::GetFactoryPresetFolder()).getChildFile ("Factory/Test/Preset 0.qz731preset");
    ASSERT_TRUE (factory.getParentDirectory().createDirectory());
    ASSERT_TRUE (juce::File (presets[0].location).copyFileTo (factory));
    Presets().mCurrentPresetRecord.location = factory.getFullPathName();
    Presets().mCurrentPresetRecord.collection = "Factory";
    Presets().mCurrentPresetRecord.category = "Test";
    Presets().mCurrentPresetRecord.name = "Preset 0";
    core->mPresetModified = false;
    Gui().OnProgramChange (1, false);
    EXPECT_EQ (ShownBoxId(), "programChangeSwitchDirty");
}

TEST_F (EditorEvents, AProgramChangeServedBeforeTheLastLoadWasCompletedStillLoads)
{
    // A render serves program changes one block after another: the next may come before the message that completes
    // the last load (clears its modified mark) is delivered.
    MakePresetCategory (3);
    KXPrefs::get()->mSettings.bAskToSave = false;
    for (const int program : { 1, 2, 0 })
    {
        Gui().OnProgramChange (program, false);
        EXPECT_EQ (Presets().mCurrentPreset, program);
    }
    DeliverChangeMessages();
    EXPECT_FALSE (Presets().bLoadingPreset);
    EXPECT_FALSE (core->mPresetModified);
}

TEST_F (EditorEvents, ADeferredProgramChangeIsFoundWithoutAPostedMessage)
{
    MakePresetCategory (3);
    // The audio thread only stores the number and raises the flag; the deferred queue's tick finds it.
    Gui().OnProgramChange (2, true);
    EXPECT_TRUE (core->mProgramChangePending.load());
    ASSERT_TRUE (PumpMessagesUntil ([&] { return Presets().mCurrentPreset == 2; }));
    EXPECT_FALSE (core->mProgramChangePending.load());

    // An empty category ignores the change when it is served.
    Presets().mCategories[(size_t) Presets().mCurrentCategory].presets.clear();
    Presets().mCurrentPreset = -1;
    Gui().OnProgramChange (1, true);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return ! core->mProgramChangePending.load(); }));
    EXPECT_EQ (Presets().mCurrentPreset, -1);
}

TEST_F (EditorEvents, ProgramChangesFromTheAudioThreadLoadTheLastOfEachBurst)
{
    constexpr int PRESETS = 7;
    constexpr int BURSTS = 12;
    constexpr int CHANGES_PER_BURST = 5;
    constexpr int BLOCK = 256;
    MakePresetCategory (PRESETS);
    KXPrefs::get()->mSettings.bAskToSave = false;
    processor->prepareToPlay (48000.0, BLOCK);
    const auto lists = Presets().mCategories;
    long audioAllocations = 0;

    for (int burst = 0; burst < BURSTS; ++burst)
    {
        SCOPED_TRACE (burst);
        const int last = burst * CHANGES_PER_BURST + CHANGES_PER_BURST - 1;
        std::atomic<bool> done { false };
        std::thread audio ([&] {
            juce::AudioBuffer<float> buffer (2, BLOCK);
            juce::MidiBuffer midi;
            midi.ensureSize (64);
            for (int change = burst * CHANGES_PER_BURST; change <= last; ++change)
            {
                midi.clear();
                midi.addEvent (juce::MidiMessage::programChange (1, change), 0);
                const ScopedAllocationCount allocations;
                processor->processBlock (buffer, midi);
                audioAllocations += allocations.Count();
            }
            done = true;
        });

        // Meanwhile the message thread rebuilds the lists, as a database update would.
        const bool loaded = PumpMessagesUntil ([&] {
            Presets().mCategories = lists;
            return done.load() && ! core->mProgramChangePending.load() && Presets().mCurrentPreset == last % PRESETS;
        });
        audio.join();
        EXPECT_TRUE (loaded) << "expected preset " << last % PRESETS << ", have " << Presets().mCurrentPreset;
    }
    EXPECT_EQ (audioAllocations, 0) << "a program change allocates nothing on the audio thread";
    processor->releaseResources();
}

/** A render that is not real time (an export: VST3's offline mode, LV2's free-wheeling) has the preset of a program
    change from the change's own block on, in every render, however fast it runs: the block waits for the message
    thread to load it. In real time the block waits for nothing and allocates nothing: with the message thread held
    back the render goes on with the preset it had, which is loaded when the message thread comes round. The change
    comes as hosts send it: in the block's MIDI, or as the host's program change (VST3's program parameter). */
TEST_F (EditorEvents, ARenderNotInRealTimeHasTheProgramChangesPresetFromItsOwnBlock)
{
    constexpr int PRESETS = 3;
    constexpr int CHANGES = 8;
    constexpr int BLOCK = 256;
    MakePresetCategory (PRESETS);
    KXPrefs::get()->mSettings.bAskToSave = false;
    processor->prepareToPlay (48000.0, BLOCK);

    struct Case
    {
        const char* what;
        bool realtime, inMidi;
    };
    const Case cases[] = {
        { "export, a program change in the block's MIDI", false, true },
        { "export, the host's program change", false, false },
        { "real time, a program change in the block's MIDI", true, true },
        { "real time, the host's program change", true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        processor->setNonRealtime (! c.realtime);
        const int before = Presets().mCurrentPreset.load();
        // Each change names another preset than the one before it.
        const auto programOf = [&] (int change) { return (juce::jmax (0, before) + 1 + change % 2) % PRESETS; };
        std::vector<int> afterBlock;
        long audioAllocations = 0;
        std::atomic<bool> done { false };
        std::thread render ([&] {
            juce::AudioBuffer<float> buffer (2, BLOCK);
            juce::MidiBuffer midi;
            midi.ensureSize (64);
            afterBlock.reserve (CHANGES);
            for (int change = 0; change < CHANGES; ++change)
            {
                midi.clear();
                const ScopedAllocationCount allocations;
                if (c.inMidi)
                    midi.addEvent (juce::MidiMessage::programChange (1, programOf (change)), 0);
                else
                    processor->setCurrentProgram (programOf (change));
                processor->processBlock (buffer, midi);
                if (c.realtime)
                    audioAllocations += allocations.Count();
                afterBlock.push_back (Presets().mCurrentPreset.load());
            }
            done = true;
        });

        if (c.realtime)
        {
            render.join();
            for (int change = 0; change < CHANGES; ++change)
                EXPECT_EQ (afterBlock[(size_t) change], before) << "change " << change << " was loaded in its block";
            EXPECT_EQ (audioAllocations, 0) << "a program change in real time allocates nothing on the audio thread";
            EXPECT_TRUE (PumpMessagesUntil ([&] {
                return ! core->mProgramChangePending.load() && Presets().mCurrentPreset == programOf (CHANGES - 1);
            }));
            continue;
        }

        const bool rendered = PumpMessagesUntil ([&] { return done.load(); });
        render.join();
        ASSERT_TRUE (rendered);
        for (int change = 0; change < CHANGES; ++change)
            EXPECT_EQ (afterBlock[(size_t) change], programOf (change)) << "change " << change;
        EXPECT_FALSE (core->mProgramChangePending.load());
    }
    processor->setNonRealtime (false);
    processor->releaseResources();
}
