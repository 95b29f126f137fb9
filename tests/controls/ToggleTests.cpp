/*
 * Checks toggles alone and in radio groups: what the module hears, what undo records and which art
 * is shown. RadioGroupTest builds three toggles in group 7, with A on and B and C off, and States
 * reads them back in that order. The two kinds report at different moments: a clicked group member
 * at the press, a plain toggle at the release. Tests of plain toggles use ControlsTest directly
 * and pass group 0, which means no group.
 */
#include "ControlsFixture.h"

#include "controls/KXToggle.h"
#include "core/AutomationParam.h"
#include "gui/ResourceManager.h"

namespace
{
using Heard = HeardLog;
}

class RadioGroupTest : public ControlsTest
{
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        for (auto [name, on] : { std::pair ("A", true), std::pair ("B", false), std::pair ("C", false) })
        {
            auto& record = NewRecord<ModuleToggle> (name, name);
            record.lastValue = on ? 1.0 : 0.0;
            toggles.push_back (Get<KXToggle> (Made (host->ModuleToggle_CreateToggleGUIObject (&record, on, 7))));
            toggles.back()->setBounds (10 + 30 * (int) toggles.size(), 10, 20, 20);
        }
        Undo().clearUndoHistory();
    }

    std::vector<bool> States() const
    {
        std::vector<bool> states;
        for (auto* toggle : toggles)
            states.push_back (toggle->getToggleState());
        return states;
    }

    std::vector<KXToggle*> toggles;
};

TEST_F (RadioGroupTest, OneClickIsOneTransactionThatUndoAndRedoReplayToTheModule)
{
    Click (*toggles[1]);
    EXPECT_EQ (States(), (std::vector<bool> { false, true, false }));
    EXPECT_EQ (heard, (Heard { "B 1", "A 0" })) << "B is reported at the press, then A as it is switched off";
    EXPECT_EQ (Undo().getNumActionsInCurrentTransaction(), 2);
    EXPECT_EQ (Undo().getUndoDescription(), "Push B");

    heard.clear();
    ASSERT_TRUE (Undo().undo());
    EXPECT_EQ (States(), (std::vector<bool> { true, false, false }));
    // Undo runs a transaction's actions backwards and redo runs them forwards. The step for A
    // comes first in the transaction, so undo reports B before A, and redo reports A before B.
    EXPECT_EQ (heard, (Heard { "B 0", "A 1" }));
    // A newly recorded action would wipe the redo list, so the replay has to set values without
    // recording them.
    EXPECT_TRUE (Undo().canRedo()) << "the undo recorded steps of its own";

    heard.clear();
    ASSERT_TRUE (Undo().redo());
    EXPECT_EQ (States(), (std::vector<bool> { false, true, false }));
    EXPECT_EQ (heard, (Heard { "A 0", "B 1" }));
}

TEST_F (RadioGroupTest, ClickingTheMemberThatIsOnKeepsItOnThroughUndo)
{
    Click (*toggles[0]);
    EXPECT_EQ (States(), (std::vector<bool> { true, false, false }));
    EXPECT_EQ (heard, (Heard { "A 1" }));
    ASSERT_TRUE (Undo().undo());
    EXPECT_EQ (States(), (std::vector<bool> { true, false, false })) << "a radio member ignores the value 0";
}

TEST_F (RadioGroupTest, ProgramValuesSwitchOthersOffButNeverSwitchAMemberOff)
{
    toggles[2]->SetComponentValue (1.0, true, true, false);
    EXPECT_EQ (States(), (std::vector<bool> { false, false, true }));
    // Switching C off would leave the group with no member on, so the request is ignored; C goes
    // off only when another member comes on.
    toggles[2]->SetComponentValue (0.0, true, true, false);
    toggles[2]->SetComponentNormalized (0.2, true, true, false);
    EXPECT_EQ (States(), (std::vector<bool> { false, false, true }));
}

TEST_F (RadioGroupTest, APresetWithEveryMemberOffLeavesNoneOn)
{
    juce::ValueTree preset ("pd");
    for (auto name : { "A", "B", "C" })
        preset.setProperty (name, false, nullptr);
    // Loading a preset is the exception to the rule that a member ignores 0: it restores what was
    // saved, even if that leaves none on. Only A changes, so only A reports.
    for (auto* toggle : toggles)
        toggle->LoadFromPresetTree (preset);
    EXPECT_EQ (States(), (std::vector<bool> { false, false, false }));
    EXPECT_EQ (heard, (Heard { "A 0" }));
}

TEST_F (ControlsTest, PlainToggleFlipsAtThePressAndReportsAtTheRelease)
{
    auto& record = NewRecord<ModuleToggle> ("mute", "Mute");
    const auto handle = Made (host->ModuleToggle_CreateToggleGUIObject (&record, false, 0));
    host->ModuleComponent_SetControllerID (handle, 0);
    auto* toggle = Get<KXToggle> (handle);
    toggle->setBounds (0, 0, 20, 20);
    ParameterListener parameter;
    toggle->autoParameter.load()->addListener (&parameter);

    Press (*toggle, { 5, 5 });
    EXPECT_TRUE (toggle->getToggleState());
    EXPECT_TRUE (heard.empty());
    // The undo step is already recorded at the press, ahead of the module's report, which waits
    // for the release.
    EXPECT_EQ (Undo().getUndoDescription(), "Push Mute");
    Release (*toggle);
    EXPECT_EQ (heard, (Heard { "mute 1" }));
    EXPECT_EQ (parameter.values, (std::vector<float> { 1.0f }));

    heard.clear();
    ASSERT_TRUE (Undo().undo());
    EXPECT_FALSE (toggle->getToggleState());
    EXPECT_EQ (heard, (Heard { "mute 0" }));
    toggle->autoParameter.load()->removeListener (&parameter);
}

TEST_F (ControlsTest, AnOnToggleShowsItsOwnOverlayStateThenItsNormalOneThenTheOffOne)
{
    const auto red = juce::Colour (0xffff0000), green = juce::Colour (0xff00ff00), blue = juce::Colour (0xff0000ff);
    auto& record = NewRecord<ModuleToggle> ("mode", "Mode");
    const auto handle = Made (host->ModuleToggle_CreateToggleGUIObject (&record, false, 0));
    auto* toggle = Get<KXToggle> (handle);
    toggle->setBounds (0, 0, 40, 40);
    host->ModuleButton_ShowOverlay (handle, true);
    // In these overlay calls state 0 is normal and 1 is hover. An on toggle takes the first that
    // is set of its own art for the state, its own normal art and the off overlay; the steps below
    // fill and clear these one at a time.
    toggle->SetOverlayImage (ResourceManager::IdFromText (AddImage ("0b1", 10, 10, red)), 0);

    auto centre = [&] (bool hover) { return Paint (*toggle, hover).getPixelAt (20, 20); };
    toggle->setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (centre (false), red) << "without art of its own an on toggle shows the off overlay";

    toggle->SetToggledOverlayImage (ResourceManager::IdFromText (AddImage ("0b2", 10, 10, blue)), 0);
    toggle->SetToggledOverlayImage (ResourceManager::IdFromText (AddImage ("0b3", 10, 10, green)), 1);
    EXPECT_EQ (centre (false), blue);
    EXPECT_EQ (centre (true), green);
    toggle->SetToggledOverlayImage (juce::Uuid::null(), 1);
    EXPECT_EQ (centre (true), blue) << "a cleared hover state falls back to the on normal art";

    // Blue is still set as the on normal art, but an off toggle does not look there. It has no
    // hover art, so its normal red shows under the mouse as well.
    toggle->setToggleState (false, juce::dontSendNotification);
    EXPECT_EQ (centre (true), red);

    // Text colours follow the same chain while on.
    toggle->SetOverlayImage (juce::Uuid::null(), 0);
    toggle->SetToggledOverlayImage (juce::Uuid::null(), 0);
    host->ModuleButton_SetOverlayText (handle, "MM");
    host->ModuleButton_SetOverlayTextFont (handle, "Liberation Sans", 30, true, false);
    toggle->setBounds (0, 0, 60, 40);
    host->ModuleButton_SetOverlayTextColor (handle, blue);
    toggle->setToggleState (true, juce::dontSendNotification);
    EXPECT_GT (Ink (Paint (*toggle), juce::Colours::black), 20) << "the on normal colour is opaque black at first";

    // The numbers are red, green, blue, alpha and state, so this sets opaque green for normal. The
    // red given next for hover does not count, which is why the hovered text still shows green.
    host->ModuleToggle_SetToggledOverlayStateTextColor (handle, 0, 255, 0, 255, 0);
    host->ModuleToggle_SetToggledOverlayStateTextColor (handle, 255, 0, 0, 0, 1); // alpha 0: not set
    EXPECT_GT (Ink (Paint (*toggle, true), green), 20);
    // An alpha of 0 clears the normal colour too, so the lookup falls through to the blue set for
    // the off state.
    host->ModuleToggle_SetToggledOverlayStateTextColor (handle, 0, 0, 0, 0, 0);
    EXPECT_GT (Ink (Paint (*toggle, true), blue), 20) << "with no on colour set the off normal colour shows";
}

TEST_F (ControlsTest, AToggleTheModuleKeepsOutOfUndoFlipsWithoutAnUndoStep)
{
    auto& record = NewRecord<ModuleToggle> ("bypass", "Bypass");
    const auto handle = Made (host->ModuleToggle_CreateToggleGUIObject (&record, false, 0));
    auto* toggle = Get<KXToggle> (handle);
    toggle->setBounds (0, 0, 20, 20);
    host->ModuleComponent_DoNotAllowUndo (handle);
    Undo().clearUndoHistory();

    Press (*toggle, { 5, 5 });
    Release (*toggle);
    EXPECT_TRUE (toggle->getToggleState());
    // Keeping the toggle out of undo affects the history only; the module still hears the flip.
    EXPECT_EQ (heard, (Heard { "bypass 1" }));
    EXPECT_FALSE (Undo().canUndo()) << "no step to undo the flip";
}

TEST_F (ControlsTest, ToggleCreationTakesTheGroupNumberAsThirtyTwoBitsAndDragModeOnlyOutsideGroups)
{
    auto& first = NewRecord<ModuleToggle> ("first");
    auto& second = NewRecord<ModuleToggle> ("second");
    // 4294967297 is 2^32 + 1, so its low 32 bits are 1 and both toggles land in group 1.
    auto* a = Get<KXToggle> (Made (host->ModuleToggle_CreateToggleGUIObject (&first, true, 4294967297L)));
    auto* b = Get<KXToggle> (Made (host->ModuleToggle_CreateToggleGUIObject (&second, true, 1)));
    EXPECT_EQ (a->getRadioGroupId(), 1);
    EXPECT_FALSE (a->getToggleState()) << "the later member created on switches the earlier off";
    EXPECT_TRUE (b->getToggleState());
    EXPECT_DOUBLE_EQ (b->defaultValue, 1.0);
    // Creating the second toggle switches the first off without a report to either module.
    EXPECT_TRUE (heard.empty());

    // The toggle b belongs to group 1, so the request for drag mode has no effect.
    host->ModuleButton_SetDragMode (b->id, true);
    EXPECT_FALSE (b->dragButtonMode);
}
