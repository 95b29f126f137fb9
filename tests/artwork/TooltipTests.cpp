/*
 * Exercises the value bubbles of module controls: how they open, follow a value, fade, take typed
 * text and get deleted. A test adds a control, opens its bubble through Gui() or by hovering, then
 * reads the outcome from the tooltip manager, the module's typedValues and the undo manager.
 * Timers are stepped by calling timerCallback with a timer id, so the sequences do not depend on
 * the clock. Much of the behaviour hangs on shared settings, which the fixture sets before a test
 * and puts back afterwards.
 */
#include "InteractionFixture.h"

#include "core/KXCore.h"
#include "editor/GuiManager.h"
#include "gui/KXTooltip.h"
#include "prefs/KXPrefs.h"

#include <gtest/gtest.h>

namespace
{
// The settings live in the shared KXPrefs object, so a flag changed by one test would leak into
// the next. Both bubble flags start out true here; a test that needs one off switches it off
// itself.
class ValueTooltips : public Interaction
{
protected:
    void SetUp() override
    {
        Interaction::SetUp();
        auto& settings = KXPrefs::get()->mSettings;
        // Filled by position: this list must keep the order of the members of Saved.
        saved = { settings.bShowTooltipsOnMouseDown, settings.bShowTooltipsWhenAdjustingAControl,
                  settings.AddUndoForControls };
        settings.bShowTooltipsOnMouseDown = true;
        settings.bShowTooltipsWhenAdjustingAControl = true;
    }

    void TearDown() override
    {
        // With no prefs object there is nothing to restore, and teardown should not bring one into
        // being.
        if (auto* prefs = KXPrefs::getWithoutCreating())
        {
            prefs->mSettings.bShowTooltipsOnMouseDown = saved.bShowTooltipsOnMouseDown;
            prefs->mSettings.bShowTooltipsWhenAdjustingAControl = saved.bShowTooltipsWhenAdjustingAControl;
            prefs->mSettings.AddUndoForControls = saved.AddUndoForControls;
        }
        Interaction::TearDown();
    }

    KXToolTipManager& Tips() { return *Gui().GetToolTipManager(); }

    /** Opens the control's bubble for typing and commits `text` as the label does on Return. */
    void Type (TestControl& control, const juce::String& text)
    {
        Gui().EditPopupTip (&control);
        auto* tip = Tips().FindTipFor (&control);
        // A failed ASSERT leaves this helper but not the calling test, which carries on to its own
        // checks.
        ASSERT_NE (tip, nullptr);
        auto* label = tip->GetEditLabel();
        ASSERT_NE (label, nullptr);
        ASSERT_NE (label->getCurrentTextEditor(), nullptr);
        // Passing false suppresses the editor's text change message, so the commit comes from the
        // Return call alone.
        label->getCurrentTextEditor()->setText (text, false);
        label->textEditorReturnKeyPressed (*label->getCurrentTextEditor());
    }

    struct Saved
    {
        bool bShowTooltipsOnMouseDown, bShowTooltipsWhenAdjustingAControl, AddUndoForControls;
    } saved {};
};
} // namespace

TEST_F (ValueTooltips, TypedValuesReachTheModuleAsOneEditStep)
{
    struct Case
    {
        const char* typed;
        bool reaches;
        const char* text;
        // Compared only when reaches is true; the rejected rows carry fillers.
        double value;
    };
    // A decimal comma becomes a point in both text and number, so "1,5" arrives as "1.5" and 1.5.
    // Text without a number still goes through, with 0.0. Leading blanks and a unit stay in the
    // text while the number is parsed out: " -2e1 dB" gives -20. Infinity, NaN and 1e999, which
    // overflows a double, are dropped without an undo step.
    const Case cases[] = {
        { "1,5", true, "1.5", 1.5 },
        { "abc", true, "abc", 0.0 },
        { " -2e1 dB", true, " -2e1 dB", -20.0 },
        { "inf", false, "", 0.0 },
        { "-INF", false, "", 0.0 },
        { "NaN", false, "", 0.0 },
        { "1e999", false, "", 0.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // A new control per case keeps the bubble and value of the previous case out of this one.
        auto& control = AddControl ("k" + juce::String (controls.size()));
        module.typedValues.clear();
        // Without this, the action recorded by the previous case could still be counted below.
        Gui().GetUndoManager().clearUndoHistory();

        Type (control, c.typed);
        // Has to be an ASSERT, because the lines below index element 0.
        ASSERT_EQ (module.typedValues.size(), c.reaches ? 1u : 0u);
        EXPECT_EQ (Gui().GetUndoManager().getNumActionsInCurrentTransaction(), c.reaches ? 1 : 0);
        if (c.reaches)
        {
            EXPECT_EQ (module.typedValues[0].record, records.back().get());
            EXPECT_EQ (module.typedValues[0].text, c.text);
            EXPECT_DOUBLE_EQ (module.typedValues[0].value, c.value);
            EXPECT_EQ (Gui().GetUndoManager().getUndoDescription(), "Edit " + control.displayName);
        }
        EXPECT_FALSE (Gui().mEditingValue) << "the text field closed";
        EXPECT_FALSE (Tips().editing);
    }
}

TEST_F (ValueTooltips, TypedValueUndoesToTheOldValueAndStaysShown)
{
    auto& control = AddControl ("k");
    // Writes the typed number back into the control, giving undo and redo a value to change.
    module.onTypedValue = [&control] (double value) { control.value = value; };
    Type (control, "0.9");
    EXPECT_DOUBLE_EQ (control.value, 0.9);

    auto& undo = Gui().GetUndoManager();
    ASSERT_TRUE (undo.undo());
    // 0.25 is what the control held before the typing.
    EXPECT_DOUBLE_EQ (control.value, 0.25);
    ASSERT_TRUE (undo.redo());
    EXPECT_DOUBLE_EQ (control.value, 0.9);

    auto* tip = Tips().FindTipFor (&control);
    ASSERT_NE (tip, nullptr);
    EXPECT_TRUE (tip->IsMonitoring()) << "the bubble shows the result until the mouse moves";
    EXPECT_TRUE (tip->StaysUntilMoved());
    EXPECT_FALSE (tip->IsEditing());
}

TEST_F (ValueTooltips, UnchangedTextOrUndoOffRecordNoStep)
{
    auto& control = AddControl ("k");
    module.valueText = "25 %";
    Type (control, "25 %");
    EXPECT_TRUE (module.typedValues.empty()) << "the shown text again is no edit";
    EXPECT_EQ (Gui().GetUndoManager().getNumActionsInCurrentTransaction(), 0);

    KXPrefs::get()->mSettings.AddUndoForControls = false;
    // Cleared first, so the check at the end proves that this edit marked the preset as modified
    // even though no undo step was made.
    Gui().GetCore()->mPresetModified = false;
    Type (control, "30");
    EXPECT_EQ (module.typedValues.size(), 1u);
    EXPECT_EQ (Gui().GetUndoManager().getNumActionsInCurrentTransaction(), 0);
    EXPECT_TRUE (Gui().GetCore()->mPresetModified);
}

TEST_F (ValueTooltips, BubbleFollowsTheValueThenFades)
{
    auto& control = AddControl ("k");
    module.valueText = "25 %";
    // The second argument tells whether the mouse button is down; here it is held, which blocks
    // the fade until the later call with false.
    Gui().ShowPopupTip (&control, true, false);
    ASSERT_EQ (Tips().NumTips(), 1);
    auto* tip = Tips().GetTip (0);
    EXPECT_TRUE (tip->IsMonitoring());
    EXPECT_EQ (tip->getParentComponent(), &Gui());

    tip->timerCallback (KXToolTip::MONITOR_TIMER);
    EXPECT_EQ (tip->GetBubbleText().getText(), "Cutoff k \n25 %");

    module.valueText = "40 %";
    control.value = 0.4;
    tip->timerCallback (KXToolTip::MONITOR_TIMER);
    EXPECT_EQ (tip->GetValueText(), "40 %");
    // The tick before picked up "40 %"; this one finds nothing new, which would let the fade begin
    // if the button were up.
    tip->timerCallback (KXToolTip::MONITOR_TIMER);
    EXPECT_FALSE (tip->isTimerRunning (KXToolTip::FADE_TIMER)) << "no fade while the mouse button is held";

    Gui().ShowPopupTip (&control, false, false); // released
    EXPECT_EQ (Tips().NumTips(), 1) << "the control's bubble is reused";
    // Two ticks without a change after the release are enough to start the fade. From there the
    // timers chain: the fade callback starts the hide timer, and the hide callback stops
    // monitoring and takes the bubble off its parent.
    tip->timerCallback (KXToolTip::MONITOR_TIMER);
    tip->timerCallback (KXToolTip::MONITOR_TIMER);
    EXPECT_TRUE (tip->isTimerRunning (KXToolTip::FADE_TIMER));
    tip->timerCallback (KXToolTip::FADE_TIMER);
    EXPECT_TRUE (tip->isTimerRunning (KXToolTip::HIDE_TIMER));
    tip->timerCallback (KXToolTip::HIDE_TIMER);
    EXPECT_FALSE (tip->IsMonitoring());
    EXPECT_EQ (tip->getParentComponent(), nullptr);

    // A hidden bubble still belongs to the manager until this runs, so tip must not be used after
    // it.
    Tips().timerCallback (KXToolTipManager::HOUSEKEEPING_TIMER);
    EXPECT_EQ (Tips().NumTips(), 0) << "housekeeping deletes closed bubbles";
}

TEST_F (ValueTooltips, NoBubblesWhenSettingsSuspensionOrEditingSayNo)
{
    auto& control = AddControl ("k");
    auto& other = AddControl ("other");

    auto& settings = KXPrefs::get()->mSettings;
    settings.bShowTooltipsOnMouseDown = false;
    Gui().ShowPopupTip (&control, true, false);
    EXPECT_EQ (Tips().NumTips(), 0);
    settings.bShowTooltipsOnMouseDown = true;

    Tips().SetSuspended (true);
    Gui().ShowPopupTip (&control, true, false);
    EXPECT_EQ (Tips().NumTips(), 0);
    Tips().SetSuspended (false);
    EXPECT_TRUE (Tips().isTimerRunning (KXToolTipManager::HOUSEKEEPING_TIMER));

    // An open text field blocks bubbles for other controls, so typing is not disturbed by a hover
    // or a change elsewhere.
    Gui().EditPopupTip (&control);
    Gui().ShowPopupTip (&other, false, false);
    EXPECT_EQ (Tips().FindTipFor (&other), nullptr) << "no bubbles open while one is edited";
}

TEST_F (ValueTooltips, HoverArmsAndOpensABubbleThatStaysUntilMoved)
{
    auto& control = AddControl ("k");
    ModifiedTooltipWindow window;

    auto& settings = KXPrefs::get()->mSettings;
    settings.bShowTooltipsOnMouseDown = false;
    settings.bShowTooltipsWhenAdjustingAControl = false;
    EXPECT_EQ (window.getTipFor (control), "");
    EXPECT_EQ (Tips().armedControl.get(), nullptr) << "hover bubbles are off with both settings";

    // One of the two settings is enough to allow hover bubbles; the mouse-down one is still off.
    settings.bShowTooltipsWhenAdjustingAControl = true;
    // The empty answer hides a side effect: asking for the tip also arms the control and starts
    // the hover timer.
    EXPECT_EQ (window.getTipFor (control), "") << "module controls show no plain tooltip";
    EXPECT_EQ (Tips().armedControl.get(), &control);
    EXPECT_TRUE (Tips().isTimerRunning (KXToolTipManager::HOVER_TIMER));

    // Firing the timer turns the armed control into a bubble and disarms it, so one hover opens
    // one bubble.
    Tips().timerCallback (KXToolTipManager::HOVER_TIMER);
    EXPECT_EQ (Tips().armedControl.get(), nullptr);
    auto* tip = Tips().FindTipFor (&control);
    ASSERT_NE (tip, nullptr);
    EXPECT_TRUE (tip->StaysUntilMoved());
}

TEST_F (ValueTooltips, BubbleOfAVanishedControlIsCleanedUp)
{
    auto& control = AddControl ("k");
    Gui().ShowPopupTip (&control, false, false);
    ASSERT_EQ (Tips().NumTips(), 1);
    auto* tip = Tips().GetTip (0);

    // Taken out of the container before it is freed, so the container keeps no pointer to it.
    // After the pop_back, control dangles, while tip stays valid until housekeeping deletes it.
    Gui().GetContainer()->RemoveKXComponent (&control);
    controls.pop_back();
    tip->timerCallback (KXToolTip::MONITOR_TIMER); // nothing to follow
    Tips().timerCallback (KXToolTipManager::HOUSEKEEPING_TIMER);
    EXPECT_EQ (Tips().NumTips(), 0);
}
