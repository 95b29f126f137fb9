/*
 * Exercises saving cables to a value tree and plugging them again from one, where a cable end is
 * stored as a multi-jack name and a position rather than a handle. The first test makes a round
 * trip. The next two feed Load trees built by hand, with positions out of range, ends that do not
 * match and names that do not exist. The last reads the cables out of a whole processor state.
 * Load connects to live multi-jacks, so they are made before it runs, and results are read from
 * the cable list, the jack counts, the log and the module's journal.
 */
#include "MultiJackFixture.h"

#include "patching/Cable.h"
#include "patching/CablePresetTree.h"
#include "support/CapturingLogger.h"

#include <algorithm>
#include <thread>

TEST_F (MultiJackTest, PresetCablesComeBackByMultiJackNameAndPosition)
{
    auto* outs = MakeMultiJack ("outs", JACK_SIGNAL_PARTNER, 100, 100, 3);
    auto* ins = MakeMultiJack ("ins", JACK_SIGNAL, 300, 100, 3);
    auto* plain = MakeJack ("plain", JACK_SIGNAL, 500, 100);
    // Connected first on purpose: it is cable 0 of the list, and its far end has no multi-jack
    // name and position that could be written.
    ASSERT_NE (Cables().AddAndConnectCable (outs->GetJack (0)->id, plain->id, false), nullptr);
    ASSERT_NE (Cables().AddAndConnectCable (outs->GetJack (1)->id, ins->GetJack (2)->id, false,
                                            juce::Colour (0xff1e90ffu)),
               nullptr);

    juce::ValueTree saved ("cables");
    CablePresetTree::Save (Cables(), saved);
    ASSERT_EQ (saved.getNumChildren(), 1) << "a cable to a plain jack is not stored";
    const auto child = saved.getChild (0);
    // The number follows the cable's place in the whole list, so the skipped cable 0 leaves a gap
    // and the one stored child is cable_1.
    EXPECT_EQ (child.getType().toString(), "cable_1");
    EXPECT_EQ (child["mj1name"].toString(), "outs");
    EXPECT_EQ ((int) child["j1mjindex"], 1);
    EXPECT_EQ (child["mj2name"].toString(), "ins");
    EXPECT_EQ ((int) child["j2mjindex"], 2);
    EXPECT_EQ (child["color"].toString(), "ff1e90ff");

    // The cables go but the multi-jacks stay, so the loaded cable can be compared with the very
    // same jack objects.
    Cables().DeleteAll();
    CablePresetTree::Load (Cables(), Container(), saved);
    ASSERT_EQ (Cables().GetCables().size(), 1);
    auto* cable = Cables().GetCables()[0];
    EXPECT_EQ (cable->getJack1 (true), outs->GetJack (1));
    EXPECT_EQ (cable->getJack2 (true), ins->GetJack (2));
    EXPECT_EQ (cable->colour, juce::Colour (0xff1e90ffu));
}

TEST_F (MultiJackTest, PresetCablesFromAFileAreCheckedBeforeTheyArePlugged)
{
    auto* outs = MakeMultiJack ("outs", JACK_SIGNAL_PARTNER, 100, 100, 2);
    auto* ins = MakeMultiJack ("ins", JACK_SIGNAL, 300, 100, 2);
    MakeMultiJack ("more ins", JACK_SIGNAL, 300, 300, 2);
    juce::ValueTree tree ("cables");
    // A null colour leaves the property out altogether, which is how an entry makes Load choose
    // the colour itself.
    auto add = [&] (const char* name, const char* from, int fromIndex, const char* to, int toIndex, const char* colour) {
        juce::ValueTree child (name);
        child.setProperty ("mj1name", from, nullptr);
        child.setProperty ("j1mjindex", fromIndex, nullptr);
        child.setProperty ("mj2name", to, nullptr);
        child.setProperty ("j2mjindex", toIndex, nullptr);
        if (colour != nullptr)
            child.setProperty ("color", colour, nullptr);
        tree.appendChild (child, nullptr);
    };
    add ("cable_0", "outs", 5, "ins", 0, "7fff0000");          // grows "outs" to six jacks; alpha forced opaque
    add ("cable_2", "outs", 0, "more ins", 1, nullptr);        // a gap in the numbering; a fresh colour
    add ("x", "ins", 1, "more ins", 0, "ff00ff00");            // two inputs
    add ("y", "outs", 1000000, "ins", 1, "ff00ff00");          // beyond the cap: the module is not asked
    add ("z", "nowhere", 0, "ins", 1, "ff00ff00");
    // Has to come after cable_2 in the tree, since it is that entry's cable that occupies jack 0
    // of "outs" when this one is tried.
    add ("w", "outs", 0, "ins", 1, "ff00ff00");                // "outs" 0 is taken by now

    CapturingLogger log;
    CablePresetTree::Load (Cables(), Container(), tree);

    const auto& cables = Cables().GetCables();
    ASSERT_EQ (cables.size(), 2);
    EXPECT_EQ (cables[0]->getJack1 (true), outs->GetJack (5));
    EXPECT_EQ (cables[0]->colour, juce::Colour (0xffff0000u));
    EXPECT_EQ (cables[1]->getJack1 (true), outs->GetJack (0));
    EXPECT_GE (log.IndexOf ("Jacks input/outputs don't match!"), 0);
    EXPECT_GE (log.IndexOf ("Failed to connect cable (outs) to (ins)."), 0);
    EXPECT_GE (log.IndexOf ("Could not find multijack nowhere"), 0);
    EXPECT_GE (log.IndexOf ("Jacks already have a cable."), 0);
    // "outs" starts with 2 jacks and needs 6 for position 5. The bound leaves room for a spare or
    // two but would catch growth towards position 1000000.
    EXPECT_LE (outs->GetNumJacks(), 8);
    (void) ins;
}

TEST_F (MultiJackTest, PresetCableStopsAskingWhenTheModuleAddsNoJack)
{
    auto* outs = MakeMultiJack ("outs", JACK_SIGNAL_PARTNER, 100, 100, 2);
    MakeMultiJack ("ins", JACK_SIGNAL, 300, 100, 2);
    // The front record is that of "outs", made first. Refusing starts only now because
    // MakeMultiJack fills the multi-jack through the same AddJack.
    multiRecords.front()->refuse = true;
    // Making the two multi-jacks journalled four "add jack" entries, which would spoil the count
    // below.
    module.log.clear();

    juce::ValueTree tree ("cables");
    juce::ValueTree child ("cable_0");
    child.setProperty ("mj1name", "outs", nullptr);
    // With 2 jacks present, position 50 would need 49 more; one refusal has to end the asking.
    child.setProperty ("j1mjindex", 50, nullptr);
    child.setProperty ("mj2name", "ins", nullptr);
    child.setProperty ("j2mjindex", 0, nullptr);
    tree.appendChild (child, nullptr);
    CablePresetTree::Load (Cables(), Container(), tree);

    EXPECT_EQ (std::count (module.log.begin(), module.log.end(), "add jack"), 1);
    EXPECT_EQ (outs->GetNumJacks(), 2);
    EXPECT_TRUE (Cables().GetCables().isEmpty());
}

// A save on a host's thread right after the user connected a cable, while this (the message) thread waits for it,
// holds the cable: the cables part of the state is kept current at each edit.
TEST_F (MultiJackTest, ACableConnectedJustBeforeASaveOnAHostThreadIsInTheSavedState)
{
    auto* outs = MakeMultiJack ("outs", JACK_SIGNAL_PARTNER, 100, 100, 2);
    auto* ins = MakeMultiJack ("ins", JACK_SIGNAL, 300, 100, 2);
    // The join blocks this thread for the whole save, so a save that waited for the message thread
    // would hang here. It also keeps `chunk` alive and complete before it is read.
    const auto SaveOnHostThread = [this] {
        juce::MemoryBlock chunk;
        std::thread ([&] { processor->getStateInformation (chunk); }).join();
        return juce::ValueTree::readFromData (chunk.getData(), chunk.getSize()).getChildWithName ("pt").getChildWithName (
            "cables");
    };

    auto* cable = Cables().AddAndConnectCable (outs->GetJack (0)->id, ins->GetJack (1)->id, true);
    ASSERT_NE (cable, nullptr);
    auto saved = SaveOnHostThread();
    ASSERT_EQ (saved.getNumChildren(), 1);
    EXPECT_EQ (saved.getChild (0)["mj2name"].toString(), "ins");
    EXPECT_EQ ((int) saved.getChild (0)["j2mjindex"], 1);

    // A removal has to reach the kept state as well, again without this thread getting a chance to
    // run messages in between.
    Cables().DeleteCable (cable->id, true);
    EXPECT_EQ (SaveOnHostThread().getNumChildren(), 0);
}
