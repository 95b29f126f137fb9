// A host saves the state on a thread of its own (a background autosave) while the message thread changes the whole
// instance: presets loaded back to back, the module exchanged by a reload. Every save must be one state the user
// had, from before the change or from after it, and a save never calls a module that is being exchanged.

#include "HostStateHelpers.h"
#include "PresetInstanceFixture.h"

#include "presets/PresetFileReader.h"
#include "support/HostThreadSave.h"

#include <algorithm>

#include <atomic>
#include <future>
#include <thread>
#include <vector>

using HostSaveDuringChanges = HostStateTest;

TEST_F (HostSaveDuringChanges, SavesWhilePresetsLoadBackToBackEachHoldOnePreset)
{
    const auto files = SaveTwoSounds();
    ASSERT_FALSE (HasFailure()) << "the presets were not saved";
    std::vector<juce::ValueTree> panels;
    for (const auto& file : files)
    {
        juce::ValueTree tree;
        juce::String error;
        ASSERT_TRUE (PresetFileReader::Read (juce::File (file), tree, error)) << error;
        panels.push_back (tree.getChildWithName ("pd"));
    }
    // What tells the two apart: every property of the panel that differs between them.
    std::vector<juce::Identifier> differing;
    for (int i = 0; i < panels[0].getNumProperties(); ++i)
        if (const auto name = panels[0].getPropertyName (i); ! Alike (panels[0][name], panels[1][name]))
            differing.push_back (name);
    ASSERT_GE (differing.size(), 3u) << "gain, tone and the module's state";

    // At least 200 loads, and on a loaded machine as many more as it takes the host's thread to save 50 times.
    SavingHostThread host (*processor);
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    for (int load = 0; load < 200 || (host.saves < 50 && juce::Time::getMillisecondCounter() < deadline); ++load)
    {
        ASSERT_TRUE (Presets().LoadPreset (files[(size_t) load % 2], false));
        // The publisher's timer and the loads' messages run between loads, as in a host.
        if (load % 10 == 0)
            Deliver();
    }
    const auto states = host.Stop();
    ASSERT_GE (states.size(), 50u) << "the saves overlapped the loads";

    int mixed = 0;
    for (const auto& state : states)
    {
        const auto panel = PanelOf (state);
        int ofFirst = 0, ofSecond = 0;
        for (const auto& name : differing)
        {
            ofFirst += Alike (panel[name], panels[0][name]) ? 1 : 0;
            ofSecond += Alike (panel[name], panels[1][name]) ? 1 : 0;
        }
        if (ofFirst != (int) differing.size() && ofSecond != (int) differing.size())
        {
            if (mixed == 0)
                for (const auto& name : differing)
                    ADD_FAILURE() << name.toString() << ": " << panel[name].toString() << " / "
                                  << panels[0][name].toString() << " / " << panels[1][name].toString();
            ++mixed;
        }
    }
    EXPECT_EQ (mixed, 0) << "of " << states.size() << " saves, some held parts of both presets";
}

TEST_F (HostSaveDuringChanges, SavesWhileTheModuleIsReloadedHoldTheStateTheReloadKeeps)
{
    MakeSound();
    Deliver();
    const auto sound = Sound();
    juce::MemoryBlock before;
    processor->getStateInformation (before);
    const auto expected = juce::ValueTree::readFromData (before.getData(), before.getSize()).getChildWithName ("pt");

    SavingHostThread host (*processor);
    const auto deadline = juce::Time::getMillisecondCounter() + 60000;
    for (int reload = 0; reload < 40 || (host.saves < 50 && juce::Time::getMillisecondCounter() < deadline); ++reload)
    {
        Core().GetGuiManager()->ReloadPlugin (false);
        ASSERT_NE (Core().mModule.load(), nullptr) << "reload " << reload;
        Deliver();
    }
    const auto states = host.Stop();
    ASSERT_GE (states.size(), 50u) << "the saves overlapped the reloads";

    int differing = 0;
    for (const auto& state : states)
        if (! AlikeTrees (state.getChildWithName ("pt"), expected))
        {
            if (differing == 0)
                ADD_FAILURE() << state.getChildWithName ("pt").toXmlString() << "\n----\n" << expected.toXmlString();
            ++differing;
        }
    EXPECT_EQ (differing, 0) << "of " << states.size() << " saves, some lost or changed the sound";
    EXPECT_EQ (Sound(), sound) << "the reloaded module plays the sound it had";
}

TEST_F (HostSaveDuringChanges, ASaveDuringAPresetLoadIsTheStateJustBeforeIt)
{
    SetValue ("gain", 0.2);
    SetValue ("tone", 0.8);
    auto record = NewRecord ("Tests", "Quiet");
    ASSERT_TRUE (Presets().SavePreset (record, true));
    Deliver();

    // Edits that nothing has published yet: the next save reads them from the instance.
    SetValue ("gain", 2.5);
    SetValue ("tone", 0.35);
    const auto before = SaveOnAHostThread (*processor);
    ASSERT_NEAR ((double) PanelOf (before)["gain"], 2.5, 1.0e-6);

    // A host saves from inside the load: the first parameter the load moves tells of it on this thread.
    struct DuringLoad : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override
        {
            if (! saved.isValid())
                saved = SaveOnAHostThread (processor);
        }
        void parameterGestureChanged (int, bool) override {}
        explicit DuringLoad (juce::AudioProcessor& p) : processor (p) {}
        juce::AudioProcessor& processor;
        juce::ValueTree saved;
    } during (*processor);
    for (auto* parameter : processor->getParameters())
        parameter->addListener (&during);
    const bool loaded = Presets().LoadPreset (record.location, false);
    for (auto* parameter : processor->getParameters())
        parameter->removeListener (&during);
    ASSERT_TRUE (loaded);
    ASSERT_TRUE (during.saved.isValid()) << "the load moved no parameter";

    EXPECT_TRUE (AlikeTrees (during.saved.getChildWithName ("pt"), before.getChildWithName ("pt")))
        << during.saved.getChildWithName ("pt").toXmlString() << "\n----\n" << before.getChildWithName ("pt").toXmlString();
}

// An autosave beside a project load, as validators do too: one host thread restores two states in turn while another
// saves without pause, and the message thread comes round as a host's does. Every save is one of the two whole.
TEST_F (HostSaveDuringChanges, SavesBesideRestoresOfTwoStatesOnAnotherHostThreadEachHoldOneWhole)
{
    const juce::MemoryBlock chunks[] = { MakeOneOfTwoStates (0), MakeOneOfTwoStates (1) };
    std::vector<juce::ValueTree> expected;
    for (const auto& chunk : chunks)
        expected.push_back (juce::ValueTree::readFromData (chunk.getData(), chunk.getSize()));
    // The two differ in every part a mix could be told by.
    const auto panels = std::make_pair (PanelOf (expected[0]), PanelOf (expected[1]));
    for (const char* name : { "gain", "tone", "octave", "sine", "attack_fast", "attack_slow", "ModuleStateData" })
        ASSERT_FALSE (Alike (panels.first[name], panels.second[name])) << name;
    ASSERT_FALSE (AlikeTrees (expected[0].getChildWithName ("pt").getChildWithName ("mappings"),
                              expected[1].getChildWithName ("pt").getChildWithName ("mappings")));
    ASSERT_FALSE (AlikeTrees (expected[0].getChildWithName ("curpreset"), expected[1].getChildWithName ("curpreset")));

    // Each save is judged as it comes: tens of thousands of them would not fit in memory.
    const auto isWhole = [&expected] (const juce::ValueTree& state) {
        return std::any_of (expected.begin(), expected.end(), [&state] (const juce::ValueTree& one) {
            return AlikeTrees (state.getChildWithName ("pt"), one.getChildWithName ("pt"))
                   && AlikeTrees (state.getChildWithName ("curpreset"), one.getChildWithName ("curpreset"));
        });
    };
    std::atomic<bool> restoring { true };
    int saves = 0, mixed = 0;
    juce::String firstMixed;
    std::thread saver ([&] {
        while (restoring)
        {
            juce::MemoryBlock chunk;
            processor->getStateInformation (chunk);
            const auto state = juce::ValueTree::readFromData (chunk.getData(), chunk.getSize());
            ++saves;
            if (! isWhole (state) && mixed++ == 0)
                firstMixed = state.toXmlString();
        }
    });

    constexpr int RESTORES = 2000;
    std::atomic<int> restores { 0 };
    std::thread restorer ([&] {
        for (int i = 0; i < RESTORES; ++i)
        {
            const auto& chunk = chunks[i % 2];
            processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
            ++restores;
        }
    });
    // The message thread comes round meanwhile, as a host's does, and applies the rest of each restore.
    const bool finished = PumpMessagesUntil ([&] { return restores.load() == RESTORES; }, 10 * EVENT_DEADLINE_MS);
    restorer.join();
    restoring = false;
    saver.join();
    ASSERT_TRUE (finished);
    ASSERT_GE (saves, 100) << "the saves overlapped the restores";
    EXPECT_EQ (mixed, 0) << "of " << saves << " saves beside " << RESTORES << " restores; the first:\n" << firstMixed;

    // The instance ends at the last restore, whole.
    Deliver();
    const auto after = SaveOnAHostThread (*processor);
    EXPECT_TRUE (AlikeTrees (after.getChildWithName ("pt"), expected[(RESTORES - 1) % 2].getChildWithName ("pt")));
}

// The moment the test above meets now and then, pinned: a host thread's restore has written its values and not yet
// left its state, the publisher's tick comes, and a save on a third thread, finding a restore under way at each try,
// answers with the published state. It is one of the two whole.
TEST_F (HostSaveDuringChanges, ASaveBesideARestoreBeingWrittenHoldsOneStateWhole)
{
    const juce::MemoryBlock chunks[] = { MakeOneOfTwoStates (0), MakeOneOfTwoStates (1) };
    processor->setStateInformation (chunks[0].getData(), (int) chunks[0].getSize());
    Deliver();
    std::vector<juce::ValueTree> expected;
    for (const auto& chunk : chunks)
        expected.push_back (juce::ValueTree::readFromData (chunk.getData(), chunk.getSize()));

    std::promise<void> writing, go;
    auto goSignal = go.get_future().share();
    KXCore::whileRestoreWritesForTests = [&writing, goSignal] {
        writing.set_value();
        goSignal.wait();
    };
    std::thread restorer ([&] { processor->setStateInformation (chunks[1].getData(), (int) chunks[1].getSize()); });
    writing.get_future().wait();

    Core().PublishPluginState();
    const auto saved = SaveOnAHostThread (*processor);
    go.set_value();
    restorer.join();
    KXCore::whileRestoreWritesForTests = nullptr;
    Deliver();

    const bool whole = std::any_of (expected.begin(), expected.end(), [&saved] (const juce::ValueTree& one) {
        return AlikeTrees (saved.getChildWithName ("pt"), one.getChildWithName ("pt"))
               && AlikeTrees (saved.getChildWithName ("curpreset"), one.getChildWithName ("curpreset"));
    });
    EXPECT_TRUE (whole) << saved.toXmlString();
}
