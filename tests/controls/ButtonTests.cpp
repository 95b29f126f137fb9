/*
 * Drives buttons through mouse events, host calls and direct calls to clicked, then compares what
 * the module records heard with an expected list. An entry such as "k1 1" is a reported value, "k1
 * event 13" an event, and "from k1" names the record passed along with it. Some tests also listen
 * to the automation parameter to check that a gesture is opened and closed. The overlay tests
 * paint a button into an image and examine its pixels, or read its settings directly.
 */
#include "ControlsFixture.h"

#include "controls/KXButton.h"
#include "core/AutomationParam.h"
#include "gui/KXComponentMouse.h"
#include "gui/ResourceManager.h"

namespace
{
const auto RED = juce::Colour (0xffff0000);
const auto GREEN = juce::Colour (0xff00ff00);
const auto BLUE = juce::Colour (0xff0000ff);
} // namespace

class ButtonTest : public ControlsTest
{
protected:
    // Makes a record, has the host create a button for it and looks the live control up by its
    // handle. The fixture keeps the record and frees the button at teardown, so the reference
    // holds for the whole test.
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
    // The buttons stand side by side, 20 pixels wide. In coordinates of k1, k2 spans x 20 to 39,
    // k3 40 to 59 and the plain button 60 to 79.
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
    // The sweep is cumulative: k2 gets no event 15 when the pointer moves on to k3, and k3 stays
    // swept while the pointer is over the plain button. Going back from x 75 to 25 takes out k3
    // alone. The release is heard by k1, where the press began.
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
    // The button starts at x 30 in its parent, so local -5 is parent x 25, just left of its edge,
    // and 3 is inside again. The pressed button is swept like any other, hence "k1 ... from k1".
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
    button.autoParameter.load()->addListener (&parameter);

    Press (button, { 5, 5 });
    EXPECT_DOUBLE_EQ (button.GetComponentValue(), 1.0);
    Release (button);
    EXPECT_DOUBLE_EQ (button.GetComponentValue(), 0.0);
    EXPECT_EQ (heard, (HeardLog { "go 1", "go 0" }));
    EXPECT_EQ (parameter.values, (std::vector<float> { 1.0f, 0.0f }));
    EXPECT_EQ (parameter.gestures, (std::vector<bool> { true, false }));
    // The listener is a local object, so it must be detached before the test returns or the
    // parameter would keep a dangling pointer.
    button.autoParameter.load()->removeListener (&parameter);
}

TEST_F (ButtonTest, AReleaseAfterAutoRepeatEndedThePressStillClosesTheGesture)
{
    auto& button = MakeButton ("rep", { 10, 10, 20, 20 });
    host->ModuleComponent_SetControllerID (button.id, 0);
    host->ModuleButton_SetAutoRepeat (button.id, true);
    ParameterListener parameter;
    button.autoParameter.load()->addListener (&parameter);

    Press (button, { 5, 5 });
    button.clicked();                             // first repeat tick: ends the press, reports nothing
    // Moves the press a second into the past, so the next tick counts as a later one without any
    // waiting.
    button.pressStartMillis -= 1000;
    button.clicked();                             // a later tick
    Release (button);
    // The later tick reports 0 and then 1. The release adds no value, so the button stays at 1,
    // yet the gesture still has to be closed.
    EXPECT_EQ (heard, (HeardLog { "rep 1", "rep 0", "rep 1" }));
    EXPECT_DOUBLE_EQ (button.GetComponentValue(), 1.0);
    EXPECT_EQ (parameter.gestures, (std::vector<bool> { true, false }));
    button.autoParameter.load()->removeListener (&parameter);
}

TEST_F (ButtonTest, RightOrCtrlClickDoesNotPressTheButtonButOffersTheMenu)
{
    auto& button = MakeButton ("menu", { 10, 10, 20, 20 });
    host->ModuleComponent_SetControllerID (button.id, 0);
    int menus = 0;
    // Stands in for the real menu: it counts the request and answers 0, which is JUCE's result for
    // a menu dismissed without a choice.
    KXContextMenu::SetPresenterForTesting ([&menus] (const juce::PopupMenu&, juce::Component*, auto onChosen) {
        ++menus;
        onChosen (0);
    });
    Click (button, juce::ModifierKeys::rightButtonModifier);
    Click (button, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier));
    // The presenter holds a reference to the local counter, so it must be taken out before the
    // test ends.
    KXContextMenu::SetPresenterForTesting ({});
    EXPECT_TRUE (heard.empty());
    EXPECT_EQ (menus, 2);

    // Shift with the left button is an ordinary press and offers no menu.
    Click (button, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier));
    EXPECT_EQ (heard, (HeardLog { "menu 1", "menu 0" }));
}

TEST_F (ButtonTest, ClickWithoutAPressReportsBothValuesOnlyLongAfterThePress)
{
    auto& button = MakeButton ("key", { 10, 10, 20, 20 });
    // A full click first, to give the button a recent press time; what it reported is then
    // discarded.
    Click (button);
    heard.clear();
    button.clicked();
    EXPECT_TRUE (heard.empty()) << "a click within 500 ms of a press reported";
    // Shifts the press back by the whole waiting time, so the next click counts as one without a
    // press. It reports 0 before 1 and leaves the value at 1.
    button.pressStartMillis -= KXButton::CLICK_AFTER_PRESS_MS;
    button.clicked();
    EXPECT_EQ (heard, (HeardLog { "key 0", "key 1" }));
    EXPECT_DOUBLE_EQ (button.GetComponentValue(), 1.0);
}

TEST_F (ButtonTest, ProgramValuesAreTwoStateAndReportOnlyChanges)
{
    auto& button = MakeButton ("two", { 10, 10, 20, 20 });
    // Values from 0.5 up mean on. 0.49 is off, which the button already is, so nothing is heard;
    // 0.5 switches it on and is reported once. The NaN that follows adds no report.
    button.SetComponentValue (0.49, true, true, false);
    EXPECT_TRUE (heard.empty());
    button.SetComponentValue (0.5, true, true, false);
    EXPECT_TRUE (button.pressInProgress);
    button.SetComponentValue (std::nan (""), false, true, false);
    EXPECT_EQ (heard, (HeardLog { "two 1" }));
}

TEST_F (ButtonTest, OverlayTextPlacementFollowsTheModulesNumbering)
{
    auto& button = MakeButton ("ov", { 10, 10, 20, 20 });
    const struct
    {
        // The flags are JUCE's justification bits: 36 is centred both ways (4 + 32), 33 centred
        // left (1 + 32), 20 centred bottom (4 + 16), 18 bottom right (2 + 16). Numbers outside the
        // table, here 16 and -1, give plain left (1).
        int placement, flags;
    } table[] = { { 0, 1 }, { 7, 36 }, { 8, 33 }, { 11, 20 }, { 15, 18 }, { 16, 1 }, { -1, 1 } };
    for (auto row : table)
    {
        host->ModuleButton_SetOverlayTextJustification (button.id, (TextJustification) row.placement);
        EXPECT_EQ (button.overlayJustification.getFlags(), row.flags) << row.placement;
    }
    // A handle that belongs to no button makes the call return false.
    EXPECT_FALSE (host->ModuleButton_StartFileDrag (button.id + 1000, "/tmp/x"));
}

TEST_F (ButtonTest, OverlayImageIsTheStatesArtCentredOrInItsArea)
{
    auto& button = MakeButton ("ov", { 0, 0, 40, 40 });
    // Index 0 is the normal state and 1 the hover state; the pushed state is deliberately left
    // without art.
    button.SetOverlayImage (ResourceManager::IdFromText (AddImage ("0a1", 10, 10, RED)), 0);
    button.SetOverlayImage (ResourceManager::IdFromText (AddImage ("0a2", 10, 10, GREEN)), 1);

    EXPECT_EQ (Paint (button).getPixelAt (20, 20).getAlpha(), 0) << "hidden until the module shows it";
    host->ModuleButton_ShowOverlay (button.id, true);

    auto normal = Paint (button);
    // Art 10 pixels wide in a 40 pixel button starts at (40 - 10) / 2 = 15 and ends at 24, so 14
    // and 25 are the first empty pixels on either side.
    EXPECT_EQ (normal.getPixelAt (15, 15), RED) << "centred at its own size";
    EXPECT_EQ (normal.getPixelAt (24, 24), RED);
    EXPECT_EQ (normal.getPixelAt (14, 14).getAlpha(), 0);
    EXPECT_EQ (normal.getPixelAt (25, 25).getAlpha(), 0);
    EXPECT_EQ (Paint (button, true).getPixelAt (20, 20), GREEN) << "the hover state has art of its own";

    // Setting the flag directly gives the pushed look without sending a mouse event.
    button.pressInProgress = true;
    EXPECT_EQ (Paint (button, true).getPixelAt (20, 20), RED) << "the pushed state has none: the normal art shows";
    button.pressInProgress = false;

    // The area covers pixels 2 to 7 both ways, so the art shows at (4, 4) and the centre of the
    // button becomes empty.
    host->ModuleButton_SetOverlayArea (button.id, { 2, 2, 6, 6 });
    auto inArea = Paint (button);
    EXPECT_EQ (inArea.getPixelAt (4, 4), RED);
    EXPECT_EQ (inArea.getPixelAt (20, 20).getAlpha(), 0);
    host->ModuleButton_SetOverlayArea (button.id, { 2, 2, 0, 6 });
    EXPECT_EQ (Paint (button).getPixelAt (20, 20), RED) << "width 0 removes the area";
}

TEST_F (ButtonTest, OverlayTextTakesTheStatesColourOrTheNormalOne)
{
    auto& button = MakeButton ("txt", { 0, 0, 60, 40 });
    host->ModuleButton_ShowOverlay (button.id, true);
    host->ModuleButton_SetOverlayText (button.id, "MM");
    host->ModuleButton_SetOverlayTextFont (button.id, "Liberation Sans", 30, true, false);
    host->ModuleButton_SetOverlayTextColor (button.id, BLUE);
    host->ModuleButton_SetOverlayStateTextColor (button.id, juce::Colour (0x0000ff00), 1); // alpha 0: not set

    // The count asks for clearly visible text, not for exact glyph shapes, which depend on the
    // font renderer.
    EXPECT_GT (Ink (Paint (button), BLUE), 20);
    EXPECT_GT (Ink (Paint (button, true), BLUE), 20) << "an unset hover colour falls back to the normal one";

    host->ModuleButton_SetOverlayStateTextColor (button.id, GREEN, 1);
    const auto hover = Paint (button, true);
    EXPECT_GT (Ink (hover, GREEN), 20);
    EXPECT_EQ (Ink (hover, BLUE), 0);
}
