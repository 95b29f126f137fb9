/*
 * Checks how a switch moves between its pictures, and what the module, the undo history and the
 * preset flag see of it. The skin's sections set the number of positions, so MakeSwitch builds a
 * skin with one section per requested frame, or none for zero frames. It then clears heard, so
 * that a test sees only its own reports. ClickPositions notes where the switch stands after each
 * click.
 */
#include "ControlsFixture.h"

#include "controls/KXSwitch.h"
#include "prefs/KXPrefs.h"

class SwitchTest : public ControlsTest
{
protected:
    /** A switch with `frames` pictures, at `initial`. */
    KXSwitch& MakeSwitch (int frames, int initial = 0, const char* name = "mode")
    {
        auto& record = NewRecord<ModuleSwitch> (name, "Mode");
        auto* control = Get<KXSwitch> (Made (host->ModuleSwitch_CreateSwitchGUIObject (&record, initial)));
        control->setBounds (10, 10, 40, 40);
        juce::StringArray sections;
        for (int i = 0; i < frames; ++i)
            sections.add ("state" + juce::String (i));
        if (frames > 0)
        {
            // The frame count is part of the id, so skins of different sizes do not share one: 3
            // frames give 5a03.
            const auto id = "5a" + juce::String::toHexString (frames).paddedLeft ('0', 2);
            EXPECT_TRUE (GiveSkin (*control, id, SkinWithSections (id, sections, 8, juce::Colours::red)));
        }
        heard.clear();
        return *control;
    }

    std::vector<int> ClickPositions (KXSwitch& control, int clicks)
    {
        std::vector<int> positions;
        for (int i = 0; i < clicks; ++i)
        {
            Click (control);
            positions.push_back (control.GetPosition());
        }
        return positions;
    }
};

TEST_F (SwitchTest, ClicksStepAndBounceAtTheEnds)
{
    struct Case
    {
        int frames, clicks;
        std::vector<int> positions;
    };
    for (const auto& c : { Case { 3, 6, { 1, 2, 1, 0, 1, 2 } }, Case { 2, 4, { 1, 0, 1, 0 } }, Case { 1, 2, { 0, 0 } } })
    {
        // The temporary string lives until this statement ends, so its raw pointer is good for the
        // call only.
        auto& control = MakeSwitch (c.frames, 0, ("s" + juce::String (c.frames)).toRawUTF8());
        EXPECT_EQ (control.numStates, c.frames);
        EXPECT_EQ (ClickPositions (control, c.clicks), c.positions) << c.frames << " frames";
    }
}

TEST_F (SwitchTest, EachClickIsOneReportedChangeAndOneUndoStep)
{
    auto& control = MakeSwitch (3);
    Undo().clearUndoHistory();
    EXPECT_EQ (ClickPositions (control, 5), (std::vector<int> { 1, 2, 1, 0, 1 }));
    EXPECT_EQ (heard, (HeardLog { "mode 1 first", "mode 2 first", "mode 1 first", "mode 0 first", "mode 1 first" }));
    EXPECT_EQ (Undo().getUndoDescription(), "Set Mode");

    heard.clear();
    for (int step = 0; step < 5; ++step)
        ASSERT_TRUE (Undo().undo());
    EXPECT_EQ (control.GetPosition(), 0);
    EXPECT_FALSE (Undo().canUndo());
    // Undo walks the clicks backwards from 1, and its reports lack the mark that clicks carry.
    EXPECT_EQ (heard, (HeardLog { "mode 0", "mode 1", "mode 2", "mode 1", "mode 0" }));
}

TEST_F (SwitchTest, DirectionPersistsAndAltClickReturnsToTheInitialPosition)
{
    auto& control = MakeSwitch (3, 2);
    // Position 2 is the last, so a direction of 1 has nowhere to go: the click turns it to -1 and
    // lands on 1.
    control.stepDirection = 1;
    Click (control);
    EXPECT_EQ (control.GetPosition(), 1);
    EXPECT_EQ (control.stepDirection, -1);

    host->ModuleSwitch_SetInitialState (control.id, 2);
    Click (control, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::altModifier));
    EXPECT_EQ (control.GetPosition(), 2) << "the alt-click stepped at the release";
}

TEST_F (SwitchTest, ProgramValuesRoundHalvesToEvenAndWaitForTheRelease)
{
    auto& control = MakeSwitch (5);
    // Both 1.5 and 2.5 go to 2, the even neighbour, and the second is reported although the
    // position stays put.
    control.SetComponentValue (1.5, true, true, false);
    EXPECT_EQ (control.GetPosition(), 2);
    control.SetComponentValue (2.5, true, true, false);
    EXPECT_EQ (control.GetPosition(), 2);
    EXPECT_EQ (heard, (HeardLog { "mode 2", "mode 2" }));

    heard.clear();
    Press (control, { 5, 5 });
    // The program's 4 must not get through while the button is held; the log has just the click's
    // own step from 2 to 3.
    control.SetComponentValue (4.0, true, true, false);
    Release (control);
    EXPECT_EQ (heard, (HeardLog { "mode 3 first" })) << "a held switch took a program value";
}

TEST_F (SwitchTest, ASkinWithFewerStatesThanThePositionReturnsItToZero)
{
    auto& control = MakeSwitch (0, 7);
    EXPECT_EQ (control.GetPosition(), 7);
    EXPECT_DOUBLE_EQ (control.getMaximum(), KXSwitch::UNSKINNED_MAXIMUM);
    ASSERT_TRUE (GiveSkin (control, "5b05", SkinWithSections ("5b05", { "state0", "state1", "state2", "state3", "state4" }, 8,
                                                            juce::Colours::blue)));
    // Position 7 lies beyond the new last position, 4, and goes to 0 instead of being cut to 4.
    // The default is reset with it, and the module is not told.
    EXPECT_EQ (control.GetPosition(), 0);
    EXPECT_DOUBLE_EQ (control.defaultValue, 0.0);
    EXPECT_EQ (host->ModuleSwitch_GetNumStates (control.id), 5);
    EXPECT_TRUE (heard.empty());
}

TEST_F (SwitchTest, MouseSensitivityGivesTheDragExtent)
{
    auto& control = MakeSwitch (3);
    // The extent is 40 divided by the sensitivity, kept within 5 to 1000: 40 / 0.04 = 1000 and 40
    // / 8 = 5. Zero and 1e-12, whose quotients no int can hold, are expected to give 5 and not the
    // upper limit.
    for (auto [sensitivity, pixels] : { std::pair (1.0, 40), std::pair (0.04, 1000), std::pair (0.01, 1000),
                                        std::pair (8.0, 5), std::pair (100.0, 5), std::pair (0.0, 5), std::pair (1e-12, 5) })
    {
        host->ModuleSwitch_SetMouseSensitivity (control.id, sensitivity);
        EXPECT_EQ (control.getMouseDragSensitivity(), pixels) << sensitivity;
    }
}

TEST_F (SwitchTest, WithoutUndoClicksMarkThePresetModified)
{
    auto& control = MakeSwitch (3);
    KXPrefs::get()->mSettings.AddUndoForControls = false;
    Undo().clearUndoHistory();
    Click (control);
    EXPECT_FALSE (Undo().canUndo());
    // With no undo step recorded, this flag still shows that the click changed something.
    EXPECT_TRUE (core->mPresetModified);
}
