/*
 * Follows a knob's changes through the undo manager: Drag plays a user's gesture, and the tests
 * then look at the knob's value, at what its record heard and at the history. Undo and redo change
 * the value too, so the record hears them as well. A step finds its control by name, which lets it
 * outlive the control it was made for.
 */
#include "PanelFixture.h"

#include "gui/KXComponentUndo.h"
#include "prefs/KXPrefs.h"

namespace
{
/** What the user's drag does to a knob: open the gesture, move the value, close the gesture. */
void Drag (KXKnob& knob, double to)
{
    knob.startedDragging();
    knob.setValue (to, juce::sendNotificationSync);
    knob.stoppedDragging();
}
} // namespace

TEST_F (PanelTest, ADragBecomesOneStepThatUndoAndRedoTellTheModule)
{
    const auto handle = MakeKnob ("drive", 0.0, 1.0, 0.2, "Drive");
    auto* knob = Knob (handle);
    auto& record = Record (handle);
    // Empties the history, so that the description and the undo below can concern the drag alone.
    Undo().clearUndoHistory();

    Drag (*knob, 0.7);
    EXPECT_DOUBLE_EQ (knob->getValue(), 0.7);
    EXPECT_EQ (record.timesHeard, 1);
    EXPECT_EQ (record.firstFlags, std::vector<bool> { true });
    EXPECT_EQ (Undo().getUndoDescription(), "Set Drive");

    ASSERT_TRUE (Undo().undo());
    EXPECT_DOUBLE_EQ (knob->getValue(), 0.2);
    EXPECT_EQ (record.timesHeard, 2);
    EXPECT_DOUBLE_EQ (record.lastHeard, 0.2);

    ASSERT_TRUE (Undo().redo());
    EXPECT_DOUBLE_EQ (knob->getValue(), 0.7);
    EXPECT_EQ (record.timesHeard, 3);
    EXPECT_DOUBLE_EQ (record.lastHeard, 0.7);
}

TEST_F (PanelTest, UndoStepsFollowTheNameAcrossAFreedAndRemadeControl)
{
    const auto first = MakeKnob ("tone", 0.0, 1.0, 0.1);
    Undo().clearUndoHistory();
    Drag (*Knob (first), 0.6);

    host->ModuleComponent_FreeComponent (first);
    // Both calls succeed with no control to act on; the redo leaves the step applied, so it can be
    // undone again below.
    EXPECT_TRUE (Undo().undo()) << "an undo step of a freed control broke the history";
    EXPECT_TRUE (Undo().redo());

    const auto second = MakeKnob ("tone", 0.0, 1.0, 0.3);
    auto* remade = Knob (second);
    // The new knob starts at 0.3 but goes to 0.1, the old knob's value before its drag.
    EXPECT_TRUE (Undo().undo());
    EXPECT_DOUBLE_EQ (remade->getValue(), 0.1);
    EXPECT_DOUBLE_EQ (Record (second).lastHeard, 0.1);
    EXPECT_TRUE (Undo().redo());
    EXPECT_DOUBLE_EQ (remade->getValue(), 0.6);
    EXPECT_EQ (Record (first).timesHeard, 1) << "the freed control's record was called";
}

TEST_F (PanelTest, AStepAddedWithoutSkippingAppliesItsValueAtOnce)
{
    const auto handle = MakeKnob ("mix", 0.0, 1.0, 0.5);
    auto* knob = Knob (handle);
    Undo().beginNewTransaction ("Return To Default Value");
    // The undo manager takes ownership of the step. The knob already stands at 0.5, yet its record
    // is told once.
    Undo().perform (new KXComponentUndo (core, knob, 0.9, 0.5, false));
    EXPECT_EQ (Record (handle).timesHeard, 1);
    EXPECT_DOUBLE_EQ (Record (handle).lastHeard, 0.5);

    // Its record is null, and performing the step still reports success.
    KXComponent unnamed (core, nullptr);
    KXComponentUndo step (core, &unnamed, 0.0, 1.0, false);
    EXPECT_TRUE (step.perform());
    EXPECT_EQ (step.getSizeInUnits(), 40);
}

TEST_F (PanelTest, WithoutUndoForControlsADragMarksThePresetModified)
{
    auto* knob = Knob (MakeKnob ("quiet"));
    // The preferences are shared, so the last line of the test turns this back on.
    KXPrefs::get()->mSettings.AddUndoForControls = false;
    Undo().clearUndoHistory();
    auto& gui = *core->GetGuiManager();
    gui.GetCore()->mPresetModified = false;
    gui.GetCore()->mSkipNextUndoChange = true; // as a preset load leaves it

    Drag (*knob, 0.0);
    EXPECT_FALSE (gui.GetCore()->mPresetModified) << "a drag back to its start changed the preset";
    Drag (*knob, 0.4);
    EXPECT_FALSE (Undo().canUndo());
    EXPECT_TRUE (gui.GetCore()->mPresetModified);
    EXPECT_FALSE (gui.GetCore()->mSkipNextUndoChange) << "the preset is no longer the one just loaded";

    // A later change of an already modified preset still ends the just-loaded state.
    gui.GetCore()->mSkipNextUndoChange = true;
    Drag (*knob, 0.7);
    EXPECT_FALSE (gui.GetCore()->mSkipNextUndoChange);
    KXPrefs::get()->mSettings.AddUndoForControls = true;
}
