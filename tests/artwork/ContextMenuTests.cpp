/*
 * Checks the context menu of controls: which items it offers in which state, and what a choice
 * does to the value, the MIDI mappings, the MPE assignments and the undo history. Most tests open
 * no popup: `Items` builds the menu and turns it into lines of text, and `Choose` builds it and
 * carries out an item id directly. The asynchronous test puts in a presenter that keeps the
 * callback and answers later. Controls come from the `Interaction` fixture, whose `module`,
 * `controls` and `records` are shared within a test; `records.back()` is used as the record of the
 * control added last.
 */
#include "InteractionFixture.h"

#include "core/KXCore.h"
#include "editor/GuiManager.h"
#include "gui/KXComponentMouse.h"
#include "gui/KXTooltip.h"
#include "midi/ControlMappingManager.h"
#include "midi/MPEManager.h"
#include "prefs/KXPrefs.h"

#include <gtest/gtest.h>

namespace
{
/** One line per item: "id text|right text" with "+" enabled or "-" disabled and "*" when ticked; "--" for a
    separator; a submenu's items follow its title line with "> ". */
juce::StringArray Describe (const juce::PopupMenu& menu, const juce::String& indent = {})
{
    juce::StringArray lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        // Separators are dealt with first, as they have neither id nor text to describe.
        if (item.isSeparator)
        {
            lines.add (indent + "--");
            continue;
        }
        auto line = indent + (item.subMenu != nullptr ? juce::String ("sub") : juce::String (item.itemID)) + " "
                    + item.text;
        // The description is added as it stands, leading blank included, which is why expected
        // lines read "1 Edit Value| (25 %) +".
        if (item.shortcutKeyDescription.isNotEmpty())
            line << "|" << item.shortcutKeyDescription;
        line << (item.isEnabled ? " +" : " -") << (item.isTicked ? "*" : "");
        lines.add (line);
        // Each level of nesting adds one more "> " in front of its lines.
        if (item.subMenu != nullptr)
            lines.addArray (Describe (*item.subMenu, indent + "> "));
    }
    return lines;
}

// Channel 3 and value 64 are the same for each message; tests tell mappings apart by the
// controller number.
juce::MidiMessage Controller (int number) { return juce::MidiMessage::controllerEvent (3, number, 64); }

// Adds the menu helpers to the interaction fixture and keeps the MPE preferences of one test from
// reaching the next.
class ContextMenu : public Interaction
{
public:
    void SetUp() override
    {
        Interaction::SetUp();
        auto* prefs = KXPrefs::get();
        // `EnableMPE` switches both flags on in the shared preferences. The pair holds the support
        // flag first and the mode second, the order in which `TearDown` unpacks it.
        savedMPE = { prefs->mSupportsMPE, prefs->mSettings.bMPEMode };
    }

    void TearDown() override
    {
        // A presenter put in by a test captures that test's locals by reference, so it must not
        // outlive the test.
        KXContextMenu::SetPresenterForTesting ({});
        if (auto* prefs = KXPrefs::getWithoutCreating())
            std::tie (prefs->mSupportsMPE, prefs->mSettings.bMPEMode) = savedMPE;
        Interaction::TearDown();
    }

    juce::StringArray Items (KXComponent& control, bool learnOnly = false)
    {
        juce::PopupMenu menu;
        KXContextMenu::MenuState state;
        // `EXPECT_TRUE`, because GoogleTest's fatal `ASSERT_TRUE` cannot be used in a function
        // that returns a value.
        EXPECT_TRUE (KXContextMenu::Build (control, learnOnly, menu, state));
        return Describe (menu);
    }

    void Choose (KXComponent& control, int id, bool learnOnly = false)
    {
        juce::PopupMenu menu;
        KXContextMenu::MenuState state;
        // `CarryOut` needs the state that `Build` fills in, so the menu is built anew for each
        // choice. A failure here leaves `Choose`, but the calling test goes on.
        ASSERT_TRUE (KXContextMenu::Build (control, learnOnly, menu, state));
        KXContextMenu::CarryOut (control, id, state);
    }

    // Puts a mapping straight into the manager without going through learn mode. The record owns
    // its own copy of `message`.
    void Learn (KXComponent& control, const juce::MidiMessage& message)
    {
        CorvaneMapping::MapData record;
        record.controlType = MAP_TYPE_MIDI;
        record.message = std::make_unique<juce::MidiMessage> (message);
        record.controlName = control.name;
        record.controlID = control.id;
        Mapping().AddMapping (record);
    }

    // Turns MPE on and marks the newest record as assignable. It must therefore be called for the
    // control added last, before another one is added.
    void EnableMPE (TestControl& control)
    {
        KXPrefs::get()->mSupportsMPE = true;
        KXPrefs::get()->mSettings.bMPEMode = true;
        records.back()->mpeAssigned = 1;
        (void) control;
    }

    ControlMappingManager& Mapping() { return *Core().GetControlMappingManager(); }
    MPEManager& MPE() { return *Core().GetMPEManager(); }
    juce::UndoManager& Undo() { return Gui().GetUndoManager(); }

    std::pair<bool, bool> savedMPE;
};
} // namespace

// Walks through a table of states. Each case arranges a control of its own and compares the whole
// menu, so an extra, missing or reordered item fails as well as a wrong word or flag.
TEST_F (ContextMenu, ItemsFollowTheControlsState)
{
    struct Case
    {
        const char* what;
        // The functions in the table capture nothing; the fixture is passed in so that they can
        // reach the module and the managers.
        std::function<void (ContextMenu&, TestControl&)> arrange;
        bool learnOnly;
        juce::StringArray expected;
    };
    // The ending shared by the full menus outside learn mode. The learning and learn-only cases
    // spell out their lists, because there the items are disabled or a separator is missing.
    const juce::StringArray tail { "5 MIDI Learn +", "6 Unlearn +", "--", "8 Unlearn All +" };
    auto with = [&tail] (juce::StringArray head) { head.addArray (tail); return head; };

    // A new control stands at 0.25. The first case sets the default to 0.2505, just 0.0005 away,
    // and expects "Return To Default Value" to be disabled: so small a difference still counts as
    // being at the default. With 0.5 the item is enabled.
    const Case cases[] = {
        { "at its default",
          [] (ContextMenu&, TestControl& c) { c.hasDefault = true; c.defaultValue = 0.2505; },
          false, with ({ "1 Edit Value +", "2 Return To Default Value -", "--" }) },
        { "away from a default without text",
          [] (ContextMenu&, TestControl& c) { c.hasDefault = true; c.defaultValue = 0.5; },
          false, with ({ "1 Edit Value +", "2 Return To Default Value +", "--" }) },
        { "value and default worded by the module",
          [] (ContextMenu& t, TestControl& c) {
              // The control supplies the wording of the default and the module that of the current
              // value; each appears behind its own item.
              c.hasDefault = true; c.defaultValue = 0.5; c.defaultValueText = "50 %"; t.module.valueText = "25 %";
          },
          false, with ({ "1 Edit Value| (25 %) +", "2 Return To Default Value| (50 %) +", "--" }) },
        { "without a default",
          [] (ContextMenu&, TestControl&) {}, false, with ({ "1 Edit Value +", "2 Return To Default Value -", "--" }) },
        { "learning",
          [] (ContextMenu& t, TestControl&) { t.Mapping().SetLearnMode (true); },
          false, { "1 Edit Value -", "2 Return To Default Value -", "--", "5 Stop Learning +", "6 Unlearn -", "--",
                   "8 Unlearn All -" } },
        { "learned to a controller",
          [] (ContextMenu& t, TestControl& c) { t.Learn (c, Controller (7)); },
          true, { "5 MIDI Learn| (MIDI CC 7) +", "6 Unlearn +", "8 Unlearn All +" } },
        { "learned to channel pressure",
          [] (ContextMenu& t, TestControl& c) { t.Learn (c, juce::MidiMessage::channelPressureChange (1, 20)); },
          true, { "5 MIDI Learn| (MIDI Pressure) +", "6 Unlearn +", "8 Unlearn All +" } },
        { "module items in learn-only mode",
          [] (ContextMenu& t, TestControl&) { t.module.menuItems = { "Alpha", "Beta" }; },
          true, { "10000 Alpha +", "10001 Beta +", "--", "5 MIDI Learn +", "6 Unlearn +", "8 Unlearn All +" } },
        { "MPE-assignable without assignment",
          [] (ContextMenu& t, TestControl& c) { t.EnableMPE (c); },
          false, with ({ "1 Edit Value +", "2 Return To Default Value -", "--", "sub MPE Assign +",
                         "> 1000 None +*", "> --", "> 1002 X (Pitch) +", "> 1003 Y (Timbre) +", "> 1004 Z (Pressure) +",
                         "> --", "> 1006 Absolute +", "> 1007 Bipolar +" }) },
        { "MPE-assigned to Y, bipolar",
          [] (ContextMenu& t, TestControl& c) {
              // MPE is switched on before the assignment is made. The mapping is bipolar and
              // relative, so "Y" and "Bipolar" are ticked while "Absolute" is not.
              t.EnableMPE (c);
              t.MPE().AddOrUpdateMapping (&c, MPE_PARAM_Y, MPE_BIPOLAR, MPE_RELATIVE);
          },
          false, with ({ "1 Edit Value +", "2 Return To Default Value -", "--", "sub MPE Assign +",
                         "> 1000 None +", "> --", "> 1002 X (Pitch) +", "> 1003 Y (Timbre) +*", "> 1004 Z (Pressure) +",
                         "> --", "> 1006 Absolute +", "> 1007 Bipolar +*" }) },
    };

    int index = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The running number gives each control its own name, as controls of earlier cases are
        // still there.
        auto& control = AddControl ("k" + juce::String (index++));
        // The module is shared by the cases, so the texts and items of the one before are cleared
        // before this one is arranged.
        module.valueText.clear();
        module.menuItems.clear();
        c.arrange (*this, control);
        // Joined into one string, so that a mismatch prints both menus in full.
        EXPECT_EQ (Items (control, c.learnOnly).joinIntoString ("\n"), c.expected.joinIntoString ("\n"));
        // Learn mode and MPE mode belong to the whole program, not to a control, and would change
        // the menu of the next case.
        Mapping().SetLearnMode (false);
        KXPrefs::get()->mSettings.bMPEMode = false;
    }
}

TEST_F (ContextMenu, NoMenuForControlsThatMayNotShowOne)
{
    auto& control = AddControl ("k");
    juce::PopupMenu menu;
    KXContextMenu::MenuState state;
    // The unary plus turns each lambda into a plain function pointer. The lambdas have three
    // different types, and the braced list needs a single one.
    for (auto* breakIt : { +[] (TestControl& c) { c.isValueControl = false; },
                           +[] (TestControl& c) { c.controllerID = -1; },
                           +[] (TestControl& c) { c.allowPopupMenu = false; } })
    {
        // Each property is broken on a new control, so a refusal can be put down to that property
        // alone.
        auto& fresh = AddControl ("k" + juce::String (controls.size()));
        breakIt (fresh);
        EXPECT_FALSE (KXContextMenu::Build (fresh, false, menu, state));
    }
    // The untouched control still gets its menu, which shows that the refusals above do not come
    // from the set-up.
    EXPECT_TRUE (KXContextMenu::Build (control, false, menu, state));
}

TEST_F (ContextMenu, ReturnToDefaultIsOneEditStep)
{
    auto& control = AddControl ("k");
    control.hasDefault = true;
    control.defaultValue = 0.75;
    // The value goes from 0.25 to 0.75, and a single undo has to bring back 0.25.
    Choose (control, KXContextMenu::RETURN_TO_DEFAULT);
    EXPECT_DOUBLE_EQ (control.value, 0.75);
    EXPECT_EQ (Undo().getUndoDescription(), "Edit Cutoff k");
    ASSERT_TRUE (Undo().undo());
    EXPECT_DOUBLE_EQ (control.value, 0.25);
}

TEST_F (ContextMenu, MidiLearnItemsDriveTheLearnManager)
{
    auto& control = AddControl ("k");
    Choose (control, KXContextMenu::MIDI_LEARN);
    EXPECT_TRUE (Mapping().learnMode);
    EXPECT_TRUE (Mapping().learnOneShot);
    // The manager remembers the target by its id; after learning is stopped below, 0 stands for no
    // target.
    EXPECT_EQ (Mapping().learnTargetID, control.id);

    Choose (control, KXContextMenu::MIDI_LEARN); // reads "Stop Learning" now
    EXPECT_FALSE (Mapping().learnMode);
    EXPECT_EQ (Mapping().learnTargetID, 0);

    // Two controls are mapped, so that "Unlearn" can be seen to remove one mapping and leave the
    // other.
    Learn (control, Controller (7));
    Learn (AddControl ("other"), Controller (8));
    Choose (control, KXContextMenu::UNLEARN);
    EXPECT_EQ (Mapping().NumMappings(), 1);
    EXPECT_EQ (Undo().getUndoDescription(), "Unlearn MIDI");
    ASSERT_TRUE (Undo().undo());
    EXPECT_EQ (Mapping().NumMappings(), 2);

    // The mapping count cannot show whether an empty undo action was recorded, so the number of
    // actions is compared too.
    const int before = Undo().getNumActionsInCurrentTransaction();
    Choose (AddControl ("unmapped"), KXContextMenu::UNLEARN);
    EXPECT_EQ (Mapping().NumMappings(), 2);
    EXPECT_EQ (Undo().getNumActionsInCurrentTransaction(), before) << "nothing to unlearn records nothing";
}

TEST_F (ContextMenu, LearnNeedsALearnableControl)
{
    auto& display = AddControl ("display", -1);
    // The manager is asked directly, without the menu: it has to refuse by itself and leave learn
    // mode off.
    EXPECT_FALSE (Mapping().SetLearnControl (&display, true));
    EXPECT_FALSE (Mapping().learnMode);
}

TEST_F (ContextMenu, MPEChoicesAssignWithUndo)
{
    auto& control = AddControl ("k");
    EnableMPE (control);

    // Choosing a mode on a control without an assignment creates one, on X.
    Choose (control, KXContextMenu::MPE_ABSOLUTE);
    TMPEMapping assignment;
    ASSERT_TRUE (MPE().GetItem (&control, assignment));
    EXPECT_EQ (assignment.paramType, MPE_PARAM_X);
    EXPECT_EQ (assignment.relativeMode, MPE_ABSOLUTE);
    EXPECT_EQ (Undo().getUndoDescription(), "Add MPE");
    EXPECT_EQ (records.back()->mpeRelativeMode, 1) << "the record mirrors the assignment";

    Choose (control, KXContextMenu::MPE_Z);
    ASSERT_TRUE (MPE().GetItem (&control, assignment));
    EXPECT_EQ (assignment.paramType, MPE_PARAM_Z);
    EXPECT_EQ (assignment.relativeMode, MPE_ABSOLUTE) << "the mode is kept";
    EXPECT_EQ (Undo().getUndoDescription(), "Change MPE");

    Choose (control, KXContextMenu::MPE_BIPOLAR);
    ASSERT_TRUE (MPE().GetItem (&control, assignment));
    EXPECT_EQ (assignment.polarity, MPE_BIPOLAR);

    // "None" removes the assignment instead of storing an empty one, and the last call to the
    // record carries false.
    Choose (control, KXContextMenu::MPE_NONE);
    EXPECT_FALSE (MPE().GetItem (&control, assignment));
    EXPECT_EQ (Undo().getUndoDescription(), "Remove MPE");
    EXPECT_EQ (records.back()->mpeCalls.back(), false);

    // One undo takes back the removal alone: the assignment returns on Z, where it was last, and
    // not on X.
    ASSERT_TRUE (Undo().undo());
    ASSERT_TRUE (MPE().GetItem (&control, assignment));
    EXPECT_EQ (assignment.paramType, MPE_PARAM_Z);
}

TEST_F (ContextMenu, ModuleItemsAndEditValueReachTheirTargets)
{
    auto& control = AddControl ("k");
    module.menuItems = { "Alpha", "Beta" };
    // Base plus 1 is the second item, "Beta", shown as id 10001 in the table above. The module
    // receives the index 1 in `y`, and the control's record, not the control, as the target.
    Choose (control, KXContextMenu::MODULE_ITEM_BASE + 1);
    ASSERT_FALSE (module.notifications.empty());
    const auto& chosen = module.notifications.back();
    EXPECT_EQ (chosen.code, 51);
    EXPECT_EQ (chosen.target, records.back().get());
    EXPECT_EQ (chosen.y, 1);

    Choose (control, KXContextMenu::EDIT_VALUE);
    // Editing takes place in the control's tooltip, so the test looks for the tip and its editing
    // state.
    auto* tip = Gui().GetToolTipManager()->FindTipFor (&control);
    ASSERT_NE (tip, nullptr);
    EXPECT_TRUE (tip->IsEditing());
    EXPECT_TRUE (Gui().mEditingValue);
}

TEST_F (ContextMenu, MenuIsShownAsynchronouslyAndSurvivesItsControl)
{
    std::function<void (int)> pending;
    KXContextMenu::SetPresenterForTesting ([&] (const juce::PopupMenu&, juce::Component* attachTo, std::function<void (int)> onChosen) {
        EXPECT_NE (attachTo, nullptr);
        // Keeping the callback instead of calling it lets the test pick the moment of the answer,
        // as with a menu left open.
        pending = std::move (onChosen);
    });

    auto& control = AddControl ("k");
    control.hasDefault = true;
    control.defaultValue = 0.5;
    control.DoContextPopupMenu (false, nullptr);
    ASSERT_TRUE (pending != nullptr);
    EXPECT_NE (log.IndexOf ("Before popup"), -1);
    // The exit is logged when the answer arrives, not when the opening call returns.
    EXPECT_EQ (log.IndexOf ("Exit popup"), -1);
    pending (KXContextMenu::RETURN_TO_DEFAULT);
    EXPECT_DOUBLE_EQ (control.value, 0.5);
    EXPECT_NE (log.IndexOf ("Exit popup"), -1);

    auto& doomed = AddControl ("doomed");
    // Opening a second menu replaces `pending` with the callback for this control.
    doomed.DoContextPopupMenu (false, nullptr);
    Gui().GetContainer()->RemoveKXComponent (&doomed);
    // The control is taken out of its container first and then dropped from the fixture's list,
    // while its menu is still open.
    controls.pop_back();
    pending (KXContextMenu::RETURN_TO_DEFAULT); // the control is gone: nothing happens
    // One exit for each menu: the second is logged although its control no longer exists.
    EXPECT_EQ (log.Count ("Exit popup"), 2);
}

TEST_F (ContextMenu, UnlearnAllAsksFirstThenUndoesAsOneStep)
{
    auto& control = AddControl ("k");
    Learn (control, Controller (7));
    Learn (AddControl ("other"), Controller (8));

    Choose (control, KXContextMenu::UNLEARN_ALL);
    EXPECT_EQ (Mapping().NumMappings(), 2) << "nothing happens before the answer";
    EXPECT_NE (log.IndexOfPrefix ("MsgDlg: Are You Sure?. Body => All controls will be unlearned."), -1);

    // Hands in the answer as the message box would, under the name "unlearnall"; the mappings go
    // at this point.
    Gui().OnSafeMsgButtonClicked ("unlearnall", 3, {});
    EXPECT_EQ (Mapping().NumMappings(), 0);
    EXPECT_EQ (Undo().getUndoDescription(), "Unlearn MIDI");
    // Both mappings return with one undo, so they were removed as a single step.
    ASSERT_TRUE (Undo().undo());
    EXPECT_EQ (Mapping().NumMappings(), 2);
}

TEST_F (ContextMenu, MPEUndoFindsAControlMadeAgainUnderItsName)
{
    auto& first = AddControl ("k");
    EnableMPE (first);
    Choose (first, KXContextMenu::MPE_Y);
    ASSERT_EQ (MPE().NumMappings(), 1);

    // The module frees the control and makes it again; the old assignment stays behind in the list.
    Gui().GetContainer()->RemoveKXComponent (&first);
    controls.pop_back();
    // Same name as the control just removed, but a different object.
    auto& second = AddControl ("k");
    TMPEMapping assignment;
    EXPECT_FALSE (MPE().GetItem (&second, assignment)) << "a new control inherits nothing, wherever it lives";

    // Undo and redo act on whichever control now bears the name.
    ASSERT_TRUE (Undo().undo());
    // Redo makes the assignment again although the control it was first made on is gone; it has to
    // land on `second`.
    ASSERT_TRUE (Undo().redo());
    ASSERT_TRUE (MPE().GetItem (&second, assignment));
    EXPECT_EQ (assignment.paramType, MPE_PARAM_Y);
    // The stored id must be that of the new control, so the assignment really belongs to it and
    // not to its predecessor.
    EXPECT_EQ (assignment.controlID, second.id);
}
