#include "ControlsFixture.h"

#include "controls/KXButton.h"
#include "gui/KXComponentMouse.h"
#include "midi/AutomationParam.h"

class ButtonTest : public ControlsTest
{
protected:
    KXButton& MakeButton (const char* name, juce::Rectangle<int> bounds)
    {
        auto& record = NewRecord<ModuleButton> (name, name);
        auto* button = Get<KXButton> (Made (host->ModuleButton_CreateButtonGUIObject (&record)));
        button->setBounds (bounds);
        return *button;
    }
};

TEST_F (ButtonTest, DragAcrossButtonsTellsEachCrossedButtonInOrder)
{
    auto& first = MakeButton ("k1", { 10, 10, 20, 20 });
    auto& second = MakeButton ("k2", { 30, 10, 20, 20 });
    auto& third = MakeButton ("k3", { 50, 10, 20, 20 });
    auto& plain = MakeButton ("plain", { 70, 10, 20, 20 });
    for (auto* button : { &first, &second, &third })
        host->ModuleButton_SetDragMode (button->id, true);

    Press (first, { 5, 5 });
    DragTo (first, { 25, 5 });
    DragTo (first, { 45, 5 });
    DragTo (first, { 75, 5 });
    DragTo (first, { 25, 5 });
    Release (first);
    EXPECT_EQ (heard, (HeardLog { "k1 1", "k1 event 13", "k2 event 14 from k1", "k3 event 14 from k1",
                                  "k3 event 15 from k1", "k1 0", "k1 event 16" }))
        << "the plain button was told of the sweep, or the crossed ones heard the release";
    (void) plain;
}

TEST_F (ButtonTest, DraggingLeftOfThePressedButtonSweepsItOutAndBackIn)
{
    auto& first = MakeButton ("k1", { 30, 10, 20, 20 });
    host->ModuleButton_SetDragMode (first.id, true);
    Press (first, { 0, 5 });
    DragTo (first, { -5, 5 });
    DragTo (first, { 3, 5 });
    EXPECT_EQ (heard, (HeardLog { "k1 1", "k1 event 13", "k1 event 15 from k1", "k1 event 14 from k1" }));
    Release (first);
}

TEST_F (ButtonTest, ClickReportsPressAndReleaseInsideOneGesture)
{
    auto& button = MakeButton ("go", { 10, 10, 20, 20 });
    host->ModuleComponent_SetControllerID (button.id, 0);
    ParameterListener parameter;
    button.autoParameter->addListener (&parameter);

    Press (button, { 5, 5 });
    EXPECT_DOUBLE_EQ (button.GetComponentValue(), 1.0);
    Release (button);
    EXPECT_DOUBLE_EQ (button.GetComponentValue(), 0.0);
    EXPECT_EQ (heard, (HeardLog { "go 1", "go 0" }));
    EXPECT_EQ (parameter.values, (std::vector<float> { 1.0f, 0.0f }));
    EXPECT_EQ (parameter.gestures, (std::vector<bool> { true, false }));
    button.autoParameter->removeListener (&parameter);
}

TEST_F (ButtonTest, AReleaseAfterAutoRepeatEndedThePressStillClosesTheGesture)
{
    auto& button = MakeButton ("rep", { 10, 10, 20, 20 });
    host->ModuleComponent_SetControllerID (button.id, 0);
    host->ModuleButton_SetAutoRepeat (button.id, true);
    ParameterListener parameter;
    button.autoParameter->addListener (&parameter);

    Press (button, { 5, 5 });
    button.clicked();                             // first repeat tick: ends the press, reports nothing
    button.pressStartMillis -= 1000;
    button.clicked();                             // a later tick
    Release (button);
    EXPECT_EQ (heard, (HeardLog { "rep 1", "rep 0", "rep 1" }));
    EXPECT_DOUBLE_EQ (button.GetComponentValue(), 1.0);
    EXPECT_EQ (parameter.gestures, (std::vector<bool> { true, false }));
    button.autoParameter->removeListener (&parameter);
}

TEST_F (ButtonTest, RightOrCtrlClickDoesNotPressTheButtonButOffersTheMenu)
{
    auto& button = MakeButton ("menu", { 10, 10, 20, 20 });
    host->ModuleComponent_SetControllerID (button.id, 0);
    int menus = 0;
    KXContextMenu::SetPresenterForTesting ([&menus] (const juce::PopupMenu&, juce::Component*, auto onChosen) {
        ++menus;
        onChosen (0);
    });
    Click (button, juce::ModifierKeys::rightButtonModifier);
    Click (button, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier));
    KXContextMenu::SetPresenterForTesting ({});
    EXPECT_TRUE (heard.empty());
    EXPECT_EQ (menus, 2);

    Click (button, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (heard, (HeardLog { "menu 1", "menu 0" }));
}

TEST_F (ButtonTest, ClickWithoutAPressReportsBothValuesOnlyLongAfterThePress)
{
    auto& button = MakeButton ("key", { 10, 10, 20, 20 });
    Click (button);
    heard.clear();
    button.clicked();
    EXPECT_TRUE (heard.empty()) << "a click within 500 ms of a press reported";
    button.pressStartMillis -= KXButton::CLICK_AFTER_PRESS_MS;
    button.clicked();
    EXPECT_EQ (heard, (HeardLog { "key 0", "key 1" }));
    EXPECT_DOUBLE_EQ (button.GetComponentValue(), 1.0);
}

TEST_F (ButtonTest, ProgramValuesAreTwoStateAndReportOnlyChanges)
{
    auto& button = MakeButton ("two", { 10, 10, 20, 20 });
    button.SetComponentValue (0.49, true, true, false);
    EXPECT_TRUE (heard.empty());
    button.SetComponentValue (0.5, true, true, false);
    EXPECT_TRUE (button.pressInProgress);
    button.SetComponentValue (std::nan (""), false, true, false);
    EXPECT_EQ (heard, (HeardLog { "two 1" }));
}

TEST_F (ButtonTest, OverlayOperations)
{
    auto& button = MakeButton ("ov", { 10, 10, 20, 20 });
    const struct
    {
        int placement, flags;
    } table[] = { { 0, 1 }, { 7, 36 }, { 8, 33 }, { 11, 20 }, { 15, 18 }, { 16, 1 }, { -1, 1 } };
    for (auto row : table)
    {
        host->ModuleButton_SetOverlayTextJustification (button.id, (TextJustification) row.placement);
        EXPECT_EQ (button.overlayJustification.getFlags(), row.flags) << row.placement;
    }

    host->ModuleButton_SetOverlayArea (button.id, { 1, 2, 3, 4 });
    EXPECT_TRUE (button.hasOverlayArea);
    host->ModuleButton_SetOverlayArea (button.id, { 1, 2, 0, 9 });
    EXPECT_FALSE (button.hasOverlayArea);

    host->ModuleButton_SetOverlayStateTextColor (button.id, juce::Colour (0x00ff0000), 1);
    host->ModuleButton_SetOverlayStateTextColor (button.id, juce::Colour (0xff00ff00), 4);
    EXPECT_EQ (button.overlayTextColours[1], juce::Colour (0x00ff0000));
    EXPECT_FALSE (host->ModuleButton_StartFileDrag (button.id + 1000, "/tmp/x"));
}
