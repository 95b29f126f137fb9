/*
 * Checks that a state saved from a thread other than the message thread is complete and up to
 * date. The first test walks a table that pairs an edit with a check on the saved tree: the edit
 * runs on the message thread, the save follows at once, and the check reads the result. The edits
 * stay in the one instance, and at the end a host thread's save is compared with one made on the
 * message thread. The second test restores and saves on one host thread while the message thread
 * is blocked, so the restore cannot have been fully applied.
 */
#include "midi/LearnedControlsFixture.h"

#include "controls/KXCurveControl.h"
#include "displays/KXLabel.h"
#include "midi/MPEManager.h"
#include "presets/PresetManager.h"
#include "support/HostThreadSave.h"

#include <functional>

namespace
{
/** The state tree in a chunk. */
juce::ValueTree Read (const juce::MemoryBlock& chunk)
{
    // Unreadable data gives an invalid tree, and lookups of children and properties in it find
    // nothing rather than crash.
    return juce::ValueTree::readFromData (chunk.getData(), chunk.getSize());
}
} // namespace

// Each edit is followed at once by a save on a host's thread while this (the message) thread waits for it: nothing
// reaches the message thread between the edit and the save, so the save holds the edit only when every part of the
// state is kept current as it is edited.
TEST_F (LearnedControls, ASaveOnAHostThreadRightAfterAnEditHoldsTheEdit)
{
    auto& container = *Core().GetContainer();
    // The casts give null for a missing name or another type, which the asserts catch. The raw
    // pointers are taken from temporary handles, so the components have to stay owned elsewhere
    // while the table below uses them.
    auto* title = dynamic_cast<KXLabel*> (container.GetKXComponentByName ("title").get());
    auto* curve = dynamic_cast<KXCurveControl*> (container.GetKXComponentByName ("velocityCurve").get());
    ASSERT_NE (title, nullptr);
    ASSERT_NE (curve, nullptr);
    auto& presets = *Core().GetPresetManager();

    const auto SaveOnHostThread = [this] { return SaveOnAHostThread (*processor); };
    // Label texts, curve points and control values are looked up as properties of "pd" below "pt".
    const auto Panel = [] (const juce::ValueTree& state) { return state.getChildWithName ("pt").getChildWithName ("pd"); };
    const auto curvePoint = juce::Identifier (KXCurveControl::GetControlPoint1YPropertyName ("velocityCurve"));

    // One row of the table: what names it in a failure, edit makes the change on the message
    // thread, and holds tells whether a saved tree contains it.
    struct Part
    {
        const char* what;
        std::function<void()> edit;
        std::function<bool (const juce::ValueTree&)> holds;
    };
    // The rows run in this order on one instance and nothing is undone between them, so a later
    // row starts from the state the earlier ones left.
    const Part parts[] = {
        { "two mappings, the second learnt from MIDI on the audio thread",
          [&] {
              Mappings().SetLearnMode (true);
              ASSERT_TRUE (Mappings().SetLearnControl (Control ("gain"), true));
              RunOnAudioThread ({ Controller (21, 64) });
              // The message thread makes room for the next learn.
              ASSERT_TRUE (PumpMessagesUntil ([&] { return ! Mappings().IsLearning(); }));
              ASSERT_TRUE (PumpPendingMessages());
              Mappings().SetLearnMode (true);
              ASSERT_TRUE (Mappings().SetLearnControl (Control ("sine"), true));
              // No messages are pumped after this second learn, unlike after the first, so the
              // save meets a mapping that the message thread has had no chance to handle.
              RunOnAudioThread ({ Controller (22, 127) });
              ASSERT_EQ (Mappings().NumMappings(), 2);
          },
          [] (const juce::ValueTree& state) {
              return state.getChildWithName ("pt").getChildWithName ("mappings").getNumChildren() == 2;
          } },
        { "an MPE assignment",
          [&] { Core().GetMPEManager()->AddOrUpdateMapping (Control ("gain"), MPE_PARAM_Z, MPE_UNIPOLAR, MPE_RELATIVE); },
          [] (const juce::ValueTree& state) {
              // Exactly one child is expected: the edit assigns a single control, and the mappings
              // learnt in the row before must not appear here.
              const auto controls = state.getChildWithName ("pt").getChildWithName ("mpe").getChildWithName ("controls");
              return controls.getNumChildren() == 1
                     && controls.getChild (0).getProperty ("mpeControlName").toString() == "gain";
          } },
        { "a label's text typed by the user",
          [&] { title->setText ("Edited on the panel", juce::sendNotificationSync); },
          [&] (const juce::ValueTree& state) { return Panel (state).getProperty ("title").toString() == "Edited on the panel"; } },
        { "a curve's control point",
          [&] { curve->SetDoublePropertyValue (0.125, curvePoint.toString(), true, true); },
          [&] (const juce::ValueTree& state) { return (double) Panel (state).getProperty (curvePoint) == 0.125; } },
        { "the preset record of a preset the user saved",
          [&] {
              TPresetStruct record;
              record.name = record.displayName = "Saved just now";
              record.category = "Probes";
              // The location is worked out from the category and name, so both have to be set
              // before this call.
              record.location = presets.GetFilePathForSave ("User", record.category, record.name, false);
              ASSERT_TRUE (presets.SavePreset (record, true));
          },
          [] (const juce::ValueTree& state) {
              return state.getChildWithName ("curpreset").getProperty ("name").toString() == "Saved just now";
          } },
        { "a control's value set by the host on the message thread",
          [&] { processor->getParameters()[0]->setValueNotifyingHost (0.375f); },   // 1.5 of the knob's 0 to 4
          [&] (const juce::ValueTree& state) { return std::abs ((double) Panel (state).getProperty ("gain") - 1.5) < 1.0e-6; } },
        { "the preset marked modified",
          [&] { Core().GetGuiManager()->SetPresetModified (true); },
          [] (const juce::ValueTree& state) { return (bool) state.getProperty ("bDirty"); } },
        { "the side tab window shown on its MIDI page",
          [&] { Core().GetGuiManager()->ShowTabWindow (true, TAB_MIDI, true); },
          [] (const juce::ValueTree& state) {
              return (bool) state.getProperty ("showtab") && (int) state.getProperty ("lasttab") == TAB_MIDI
                     && (int) state.getProperty ("currentTab") == TAB_MIDI;
          } },
        { "the instance's own tempo",
          [&] { Core().GetPresetModel().SetStandaloneTempo (97.0); },
          [] (const juce::ValueTree& state) {
              // 97.0 and the curve's 0.125 have exact binary forms and can be compared with ==.
              // The gain passes through a normalised float parameter, so its check allows a small
              // difference.
              return (double) state.getChildWithName ("pt").getProperty ("standaloneTempo") == 97.0;
          } },
    };

    for (const auto& part : parts)
    {
        SCOPED_TRACE (part.what);
        part.edit();
        // An ASSERT inside an edit leaves only that lambda, so the test has to stop here itself or
        // it would go on to save a half-made edit.
        if (HasFatalFailure())
            return;
        EXPECT_TRUE (part.holds (SaveOnHostThread()));
    }

    // The whole preset as a save on the message thread writes it: the host's thread misses nothing of it.
    const auto onHostThread = SaveOnHostThread();
    juce::MemoryBlock chunk;
    processor->getStateInformation (chunk);
    const auto onMessageThread = Read (chunk);
    // The comparison goes down through all children, whose order counts, so one missing or
    // outdated part anywhere below "pt" fails it. Both trees are printed in that case.
    EXPECT_TRUE (onHostThread.getChildWithName ("pt").isEquivalentTo (onMessageThread.getChildWithName ("pt")))
        << onHostThread.getChildWithName ("pt").toXmlString() << "\n---\n"
        << onMessageThread.getChildWithName ("pt").toXmlString();
    EXPECT_TRUE (onHostThread.getChildWithName ("curpreset").isEquivalentTo (onMessageThread.getChildWithName ("curpreset")));
    // Walks the message thread's properties, so each one that the host's save lacks is found: a
    // missing property reads as void and differs from the value expected.
    for (int i = 0; i < onMessageThread.getNumProperties(); ++i)
    {
        const auto name = onMessageThread.getPropertyName (i);
        EXPECT_EQ (onHostThread.getProperty (name), onMessageThread.getProperty (name)) << name.toString();
    }
}

// A host restore on its own thread leaves the mappings, the MPE assignments and the labels to the message thread: a
// save before that has applied them returns the restored ones, not the instance's older ones.
TEST_F (LearnedControls, ASaveOnAHostThreadBeforeARestoreIsAppliedReturnsTheRestoredParts)
{
    Map ("gain", Controller (30, 0));
    Map ("sine", Controller (31, 0));
    juce::MemoryBlock withTwo;
    processor->getStateInformation (withTwo);
    // The instance is now turned into the opposite of the saved state: no mappings instead of two,
    // and one MPE assignment instead of none. Any part taken from the instance rather than from
    // the restore would show.
    Mappings().ClearMappings (false);
    Core().GetMPEManager()->AddOrUpdateMapping (Control ("gain"), MPE_PARAM_Z, MPE_UNIPOLAR, MPE_RELATIVE);

    juce::MemoryBlock saved;
    // Restore and save run back to back on one thread, and join() keeps the message thread waiting
    // here, so nothing posted to it can run in between. The wait also makes it correct to capture
    // locals by reference.
    std::thread ([&] {
        processor->setStateInformation (withTwo.getData(), (int) withTwo.getSize());
        processor->getStateInformation (saved);
    }).join();
    const auto state = Read (saved);
    EXPECT_EQ (state.getChildWithName ("pt").getChildWithName ("mappings").getNumChildren(), 2);
    EXPECT_EQ (state.getChildWithName ("pt").getChildWithName ("mpe").getChildWithName ("controls").getNumChildren(), 0);
    EXPECT_TRUE (state.isEquivalentTo (Read (withTwo)));
}
