/*
 * These tests exercise a label in number mode through the ways its value can change: text from the
 * module, typing, range changes, vertical drags and the mouse wheel. The fixture builds one label,
 * and each test compares the parsed value, the shown text and the calls recorded for the module.
 * Those calls pile up in the label's record, so a test clears them before the step it wants to
 * check. Many tables are chained, with each row starting from the value the previous row left.
 */
#include "LabelFixture.h"

#include "prefs/KXPrefs.h"

#include <gtest/gtest.h>

using Calls = std::vector<std::string>;

namespace
{
const auto LEFT = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier);
// The command modifier selects the fine drag in the sweep test. JUCE maps it to Cmd on macOS and
// to Ctrl elsewhere.
const auto LEFT_WITH_COMMAND =
    juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier);
} // namespace

/** A number-mode label in range -100..100 showing 5, the module told nothing yet. */
class NumberEntry : public LabelTest
{
protected:
    // The text is 5 before number mode and range are switched on, and 5 lies inside the range, so
    // neither step has to correct the label or report a change.
    void SetUp() override
    {
        LabelTest::SetUp();
        h = MakeLabel ("5", "amount");
        Host().ModuleLabel_SetIsNumberEditor (h, true);
        Host().ModuleLabel_SetNumberEditorRange (h, -100, 100);
        LabelOf (h).setBounds (0, 0, 60, 20);
    }

    KXLabel& Label() { return LabelOf (h); }
    Calls& ModuleCalls() { return RecordOf (h).calls; }

    // One press, one move and one release at a fixed x. Later events still carry the press
    // position, from which the drag distance follows, and may lie far outside the 20-pixel-high
    // label.
    void Drag (int pressY, int toY, juce::ModifierKeys mods = LEFT)
    {
        Label().mouseDown (MouseAt (Label(), { 10, pressY }, mods, { 10, pressY }));
        Label().mouseDrag (MouseAt (Label(), { 10, toY }, mods, { 10, pressY }, true));
        Label().mouseUp (MouseAt (Label(), { 10, toY }, mods, { 10, pressY }, true));
    }

    // Leaves the horizontal delta at zero, so a call with deltaY 0 is a wheel event without
    // movement in either direction.
    void Wheel (float deltaY, bool reversed = false)
    {
        juce::MouseWheelDetails wheel {};
        wheel.deltaY = deltaY;
        wheel.isReversed = reversed;
        Label().mouseWheelMove (MouseAt (Label(), { 10, 10 }, {}, { 10, 10 }), wheel);
    }

    KXHandle h = 0;
};

TEST_F (NumberEntry, TypedTextIsKeptWhenInRangeAndOtherwiseThePreviousValueReturns)
{
    struct Case
    {
        const char* typed;
        const char* shown;
        int value;
    };
    // Rows build on each other: a rejected text brings back the value of the last accepted row.
    // That is why the rejected rows show -42, and why `-42` has to stay ahead of them.
    const Case cases[] = {
        { "007", "007", 7 },    // leading zeros stay, the module hears the typed text
        { "-", "-", 0 },        // a lone minus reads as 0
        { "-42", "-42", -42 },
        { "1-2", "-42", -42 },  // minus after a digit
        { "--3", "-42", -42 },  // two minus signs
        { "4 2", "-42", -42 },  // a blank (the editor filter would drop it; preset and module text do not pass it)
        { "12a", "-42", -42 },
        { "101", "-42", -42 },  // beyond the range: the previous value, not the bound
        { "99999999999", "-42", -42 },
        { "123456789012345678901234567890", "-42", -42 }, // 30 digits: no overflow into range
        { "-123456789012345678901234567890", "-42", -42 },
        { "100", "100", 100 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        ModuleCalls().clear();
        Host().ModuleLabel_SetNativeText (h, c.typed);
        EXPECT_EQ (Label().getText(), c.shown);
        EXPECT_EQ (Label().GetNumberEditorValue(), c.value);
        EXPECT_STREQ (RecordOf (h).text, c.shown);
    }
}

TEST_F (NumberEntry, TheEditorAcceptsTwelveCharactersAndMinusOnlyForNegativeRanges)
{
    // Twelve characters leave `-12345678901`, a minus and eleven digits. That is below -100, so
    // the previous 5 returns.
    TypeAndCommit (h, "-12345678901234567890");
    EXPECT_EQ (Label().GetNumberEditorValue(), 5) << "12 characters are far outside the range";
    EXPECT_EQ (Label().getText(), "5");
    EXPECT_EQ (ModuleCalls(), (Calls { "53 5", "51 17 5" })) << "the correction is shown and reported once";

    // With a minimum of 0 the editor drops the minus as it is typed, along with the letter, so
    // `-7x3` arrives as 73 instead of being rejected.
    Host().ModuleLabel_SetNumberEditorRange (h, 0, 1000);
    TypeAndCommit (h, "-7x3");
    EXPECT_EQ (Label().getText(), "73");
    EXPECT_EQ (Label().GetNumberEditorValue(), 73);
}

TEST_F (NumberEntry, RangeChangesClampTheValueAndShowIt)
{
    // The fixture's 5 lies below the new minimum and moves up to 10. Unlike rejected text, a range
    // change uses the bound.
    Host().ModuleLabel_SetNumberEditorRange (h, 10, 20);
    EXPECT_EQ (Label().getText(), "10");
    EXPECT_EQ (ModuleCalls(), (Calls { "53 10", "51 17 10" }));

    Host().ModuleLabel_SetNumberEditorRange (h, 0, 50);
    // The leading zeros act as a marker: showing the value again would rewrite the text as 7, as
    // the reversed range does further down.
    Host().ModuleLabel_SetNativeText (h, "007");
    ModuleCalls().clear();
    Host().ModuleLabel_SetNumberEditorRange (h, 0, 60); // still inside: nothing shown
    EXPECT_EQ (Label().getText(), "007");
    EXPECT_TRUE (ModuleCalls().empty());

    // Reversed bounds: every range change shows the value again, rejection yields the minimum.
    Host().ModuleLabel_SetNumberEditorRange (h, 30, 0);
    EXPECT_EQ (Label().getText(), "7");
    EXPECT_EQ (ModuleCalls(), (Calls { "53 7", "51 17 7" }));
    // The first argument counts as the minimum even when it is the larger one, so the rejected 31
    // gives 30 and not the previous 7.
    Host().ModuleLabel_SetNativeText (h, "31");
    EXPECT_EQ (Label().getText(), "30");
}

TEST_F (NumberEntry, TurningNumberModeOnReplacesWordsWithTheValue)
{
    // A second label, because the fixture's own already holds a number. Text that cannot be read
    // as one becomes -1, and the module is told.
    const auto words = MakeLabel ("not a number", "words");
    Host().ModuleLabel_SetIsNumberEditor (words, true);
    EXPECT_EQ (LabelOf (words).getText(), "-1");
    EXPECT_EQ (RecordOf (words).calls, (Calls { "53 -1", "51 17 -1" }));

    // Interval 0 or below is ignored; the mode makes the label take the mouse and save to presets.
    Host().ModuleLabel_SetNumberEditorInterval (words, 0);
    EXPECT_EQ (LabelOf (words).GetNumberEditorInterval(), 1);
    EXPECT_TRUE (LabelOf (words).ShouldSaveToPresetTree());
}

TEST_F (NumberEntry, DraggingSweepsTheRangeInIntervals)
{
    struct Case
    {
        const char* what;
        int minimum, maximum, interval, start;
        int pressY, toY;
        bool fine;
        int expected;
    };
    // A drag of 200 pixels covers the whole range. 100 pixels over 0..1000 give 500; a fine drag
    // counts them as 20 and gives 100. With interval 7 the 500 is cut to 71 * 7 = 497, or 1000 -
    // 497 = 503 downwards. Reversed bounds 100..0 make 20 pixels worth -10, so 50 becomes 40. In
    // the last row 1999999998 times 200 pixels would not fit 32 bits.
    const Case cases[] = {
        { "half the span up covers half the range", 0, 1000, 1, 0, 300, 200, false, 500 },
        { "fine drag needs five times the distance", 0, 1000, 1, 0, 300, 200, true, 100 },
        { "shorter drags move in whole intervals", 0, 1000, 7, 0, 300, 200, false, 497 },
        { "downward drags too", 0, 1000, 7, 1000, 200, 300, false, 503 },
        { "the whole span reaches the bound off the grid", 0, 1000, 7, 0, 400, 200, false, 1000 },
        { "beyond the span stops at the bound", 0, 1000, 7, 500, 1000, 0, false, 1000 },
        { "reversed bounds move down for upward drags", 100, 0, 1, 50, 300, 280, false, 40 },
        { "a full-width range does not overflow", -999999999, 999999999, 1, 0, 300, 100, false, 999999999 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Host().ModuleLabel_SetNumberEditorRange (h, c.minimum, c.maximum);
        Host().ModuleLabel_SetNumberEditorInterval (h, c.interval);
        // The start is set after the range, since text outside the range in force would be refused
        // and the drag would begin elsewhere.
        Host().ModuleLabel_SetNativeText (h, juce::String (c.start).toRawUTF8());
        ASSERT_EQ (Label().GetNumberEditorValue(), c.start);

        Drag (c.pressY, c.toY, c.fine ? LEFT_WITH_COMMAND : LEFT);
        EXPECT_EQ (Label().GetNumberEditorValue(), c.expected);
        EXPECT_EQ (Label().getText(), juce::String (c.expected));
    }
}

TEST_F (NumberEntry, DragsThatChangeNothingOrComeFromADisabledLabelSendNothing)
{
    Host().ModuleLabel_SetNativeText (h, "100");
    ModuleCalls().clear();

    Drag (300, 200); // already at the top
    EXPECT_TRUE (ModuleCalls().empty());

    Label().setEnabled (false);
    // Accepted, this drag would cover half of the 200-wide range and lower 100 to 0, so an
    // unchanged value proves that it was ignored. The right-button drag below works the same way.
    Drag (200, 300);
    EXPECT_EQ (Label().GetNumberEditorValue(), 100);
    EXPECT_TRUE (ModuleCalls().empty());

    Label().setEnabled (true);
    const auto right = juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier);
    Drag (200, 300, right);
    EXPECT_EQ (Label().GetNumberEditorValue(), 100) << "only the left button drags";
}

TEST_F (NumberEntry, WheelStepsByTheIntervalWhenThePreferenceAllows)
{
    // The label's own flag is on from the start, so the first wheel event can be stopped by the
    // preference alone.
    Host().ModuleLabel_SetNumberEditorUsesMouseWheel (h, true);
    Host().ModuleLabel_SetNumberEditorInterval (h, 10);
    auto& prefs = KXPrefs::get()->mSettings;

    prefs.bMouseWheelingOverControlsAdjustsValue = false;
    Wheel (1.0f);
    EXPECT_EQ (Label().GetNumberEditorValue(), 5);

    prefs.bMouseWheelingOverControlsAdjustsValue = true;
    struct Step
    {
        float deltaY;
        bool reversed;
        int expected;
    };
    // Chained from 5. The direction counts but not the size: a delta of 0.5 moves a full interval
    // of 10, just as 1.0 would.
    const Step steps[] = {
        { 0.0f, false, 15 },  // no vertical movement raises by one interval
        { 0.5f, false, 25 },
        { -0.5f, false, 15 },
        { 0.5f, true, 5 },    // reversed wheel lowers
        { -0.5f, true, -5 },
    };
    for (const auto& s : steps)
    {
        Wheel (s.deltaY, s.reversed);
        EXPECT_EQ (Label().GetNumberEditorValue(), s.expected);
    }
    EXPECT_EQ (Label().getText(), "-5");

    Host().ModuleLabel_SetNumberEditorRange (h, -10, 100);
    ModuleCalls().clear();
    Wheel (-1.0f); // -15 clamps to -10
    Wheel (-1.0f); // already at the bound: nothing sent
    EXPECT_EQ (ModuleCalls(), (Calls { "53 -10", "51 17 -10" }));

    // While a drag is in progress the wheel does nothing.
    Label().mouseDown (MouseAt (Label(), { 10, 10 }, LEFT, { 10, 10 }));
    // At the lower bound an accepted upward step would show as 0, so an unchanged -10 means the
    // wheel was ignored.
    Wheel (1.0f);
    EXPECT_EQ (Label().GetNumberEditorValue(), -10);
    // Ends the drag, so that in the last check the switched-off label flag is what stops the
    // wheel, not the button.
    Label().mouseUp (MouseAt (Label(), { 10, 10 }, LEFT, { 10, 10 }));

    Host().ModuleLabel_SetNumberEditorUsesMouseWheel (h, false);
    Wheel (1.0f);
    EXPECT_EQ (Label().GetNumberEditorValue(), -10);
}
