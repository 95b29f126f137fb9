/*
 * Tests sliders from both sides: mouse events sent to the control, and host calls made by slider
 * id. MakeSlider builds each control with a recording module whose reports collect in heard; the
 * tests compare that log, the undo history, the automation parameter or rendered pixels. Render
 * draws into a transparent image, so painted art can be told from untouched background. Tests that
 * look at undo clear the history first, so that only their own steps count.
 */
#include "ControlsFixture.h"

#include "controls/KXSlider.h"
#include "core/AutomationParam.h"
#include "gui/KXComponentMouse.h"
#include "prefs/KXPrefs.h"

class SliderTest : public ControlsTest
{
protected:
    KXSlider& MakeSlider (bool vertical, juce::Rectangle<int> bounds, double minimum = 0.0, double maximum = 1.0,
                          double defaultValue = 0.0, int steps = 0)
    {
        auto& record = NewRecord<ModuleSlider> ("level", "Level");
        auto* slider = Get<KXSlider> (Made (host->ModuleSlider_CreateSliderGUIObject (&record, vertical, minimum,
                                                                                      maximum, defaultValue, steps)));
        slider->setBounds (bounds);
        return *slider;
    }

    static juce::Image Render (juce::Component& c)
    {
        juce::Image image (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (image);
        c.paintEntireComponent (g, true);
        return image;
    }
};

TEST_F (SliderTest, ADragIsOneUndoStepAndOneGestureWithTheFirstChangeMarked)
{
    auto& slider = MakeSlider (false, { 0, 0, 200, 20 });
    host->ModuleComponent_SetControllerID (slider.id, 0);
    // In this mode the value moves by the distance dragged and does not jump to the pointer, so
    // pressing at x = 100 leaves it at 0.
    host->ModuleSlider_SetMouseDownRelativeDragMode (slider.id, true);
    ParameterListener parameter;
    slider.autoParameter.load()->addListener (&parameter);
    Undo().clearUndoHistory();

    Press (slider, { 100, 10 });
    DragTo (slider, { 150, 10 });
    DragTo (slider, { 200, 10 });
    Release (slider);
    ASSERT_EQ (heard.size(), 2u);
    // The entry must end in the six characters of " first", the mark of the change that opens a
    // drag; the next change carries none.
    EXPECT_EQ (heard[0].rfind (" first"), heard[0].size() - 6) << heard[0];
    EXPECT_EQ (heard[1].find ("first"), std::string::npos) << heard[1];
    EXPECT_NEAR (slider.getValue(), 100.0 / 250.0, 1e-9) << "100 pixels of the 250-pixel default extent";
    // The extra parentheses keep the macro from splitting its arguments at the comma inside the
    // braces.
    EXPECT_EQ (parameter.gestures, (std::vector<bool> { true, false }));
    EXPECT_EQ (Undo().getUndoDescription(), "Set Level");
    ASSERT_TRUE (Undo().undo());
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.0);
    // The listener is a local, so it must be off the parameter before the test returns.
    slider.autoParameter.load()->removeListener (&parameter);
}

TEST_F (SliderTest, RightButtonNeitherPressesNorDragsButIsReported)
{
    auto& slider = MakeSlider (false, { 0, 0, 200, 20 }, 0.0, 1.0, 0.5);
    host->ModuleComponent_SetWantsMouseNotifications (slider.id, true);
    host->ModuleComponent_SetControllerID (slider.id, 0);
    int menus = 0;
    KXContextMenu::SetPresenterForTesting ([&menus] (const juce::PopupMenu&, juce::Component*, auto onChosen) {
        ++menus;
        onChosen (0);
    });
    Undo().clearUndoHistory();

    const juce::ModifierKeys right (juce::ModifierKeys::rightButtonModifier);
    Click (slider, right);
    Press (slider, { 10, 10 }, right);
    DragTo (slider, { 190, 10 }, right);
    Release (slider, right);
    // The presenter captures menus by reference, so it has to be replaced before that local goes
    // away.
    KXContextMenu::SetPresenterForTesting ({});

    EXPECT_DOUBLE_EQ (slider.getValue(), 0.5);
    EXPECT_FALSE (Undo().canUndo());
    EXPECT_EQ (menus, 1) << "the menu opens only for a release that did not move";
    EXPECT_EQ (heard, (HeardLog { "level right down", "level right up", "level right down", "level moved",
                                  "level right up" }));
}

TEST_F (SliderTest, ModuleHearsProgramValuesOnTheStepGrid)
{
    struct Case
    {
        int steps;
        double given, reported;
    };
    // The step count is the number of positions, so 5 steps lie 0.25 apart: 0.3 * 4 = 1.2 goes to
    // 0.25, and 0.375 * 4 = 1.5 goes up to 0.5. Two steps leave just the ends, zero steps leave
    // the value as given, and 7.0 is held at the maximum.
    for (auto c : { Case { 5, 0.3, 0.25 }, Case { 5, 0.375, 0.5 }, Case { 0, 0.3, 0.3 }, Case { 2, 0.7, 1.0 },
                    Case { 5, 7.0, 1.0 } })
    {
        auto& slider = MakeSlider (false, { 0, 0, 100, 20 }, 0.0, 1.0, 0.0, c.steps);
        heard.clear();
        slider.SetComponentValue (c.given, true, true, false);
        ASSERT_EQ (heard.size(), 1u);
        EXPECT_EQ (heard[0], "level " + juce::String (c.reported).toStdString()) << c.steps << " steps, " << c.given;
    }
}

TEST_F (SliderTest, MouseSensitivityFollowsTheLength)
{
    auto& slider = MakeSlider (false, { 0, 0, 200, 20 });
    // The extent is length times sensitivity, kept within 25 to 1000: 200 * 0.1 = 20 rises to 25,
    // and 200 * 10 = 2000 falls to 1000. NaN has to end at the lower limit, since it has no int
    // value to convert to.
    for (auto [sensitivity, pixels] : { std::pair (1.0, 200), std::pair (0.1, 25), std::pair (10.0, 1000),
                                        std::pair (std::nan (""), 25) })
    {
        host->ModuleSlider_SetMouseSensitivity (slider.id, sensitivity);
        EXPECT_EQ (slider.getMouseDragSensitivity(), pixels) << sensitivity;
    }
}

TEST_F (SliderTest, DoubleClickEditsOnlyALearnableSlider)
{
    auto& slider = MakeSlider (false, { 0, 0, 100, 20 }, 0.0, 1.0, 0.25);
    slider.SetComponentValue (0.75, true, false, false);
    Undo().clearUndoHistory();
    const auto doubleClick = Event (slider, { 5, 5 }, { 5, 5 }, juce::ModifierKeys::leftButtonModifier, false, 2);

    slider.mouseDoubleClick (doubleClick);
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.25) << "a slider without controller id opened value entry";
    EXPECT_EQ (Undo().getUndoDescription(), "Set Level");

    // The value is moved off the default again, so that staying at 0.75 shows the second
    // double-click did not reset it.
    slider.SetComponentValue (0.75, true, false, false);
    host->ModuleComponent_SetControllerID (slider.id, 3);
    slider.mouseDoubleClick (doubleClick);
    EXPECT_DOUBLE_EQ (slider.getValue(), 0.75);
    EXPECT_TRUE (core->GetGuiManager()->mEditingValue);
}

TEST_F (SliderTest, FrameModeShowsTheFrameOfTheNormalisedValue)
{
    auto& slider = MakeSlider (false, { 0, 0, 10, 10 });
    const juce::Colour colours[] = { juce::Colours::red, juce::Colours::green, juce::Colours::blue,
                                     juce::Colours::yellow, juce::Colours::magenta };
    juce::ValueTree skin ("skin");
    skin.setProperty ("ID", "f1", nullptr);
    juce::ValueTree sections ("Sections");
    for (int i = 0; i < 5; ++i)
    {
        const auto id = AddImage ("f2" + juce::String::toHexString (i).paddedLeft ('0', 2), 10, 10, colours[i]);
        juce::ValueTree section ("state" + juce::String (i));
        juce::ValueTree item ("normal");
        item.setProperty ("Type", "image", nullptr).setProperty ("ID", id, nullptr);
        section.appendChild (item, nullptr);
        sections.appendChild (section, nullptr);
    }
    skin.appendChild (sections, nullptr);
    ASSERT_TRUE (GiveSkin (slider, "f1", skin));
    ASSERT_TRUE (slider.frameMode);
    ASSERT_EQ (slider.frames.size(), 5u);
    host->ModuleSlider_SetSliderSize (slider.id, 10, 10);

    // Five frames put the value on a scale of 0 to 4, which is then rounded: 0.874 * 4 = 3.496
    // shows frame 3, and 0.875 * 4 = 3.5 shows frame 4.
    for (auto [value, frame] : { std::pair (0.0, 0), std::pair (0.5, 2), std::pair (0.874, 3), std::pair (0.875, 4) })
    {
        slider.SetComponentValue (value, true, false, false);
        EXPECT_EQ (Render (slider).getPixelAt (5, 5), colours[frame]) << value;
    }
}

TEST_F (SliderTest, BlankPixelsLeaveTheTrackEndsWithoutArt)
{
    auto& slider = MakeSlider (true, { 0, 0, 10, 100 });
    ASSERT_TRUE (GiveSkin (slider, "b1", SkinWithSections ("b1", { "slider-track-back" }, 10, juce::Colours::red)));
    host->ModuleSlider_SetRangeMaxBlankPixels (slider.id, 10);
    host->ModuleSlider_SetRangeMinBlankPixels (slider.id, 5);
    const auto image = Render (slider);
    // The maximum is at the top of a vertical slider, so its 10 blank pixels are rows 0 to 9, and
    // the 5 at the minimum are rows 95 to 99. Checking both sides of each edge catches an error of
    // one row.
    for (auto [y, painted] : { std::pair (9, false), std::pair (10, true), std::pair (94, true), std::pair (95, false) })
        EXPECT_EQ (image.getPixelAt (5, y).getAlpha() != 0, painted) << "row " << y;
}

TEST_F (SliderTest, RestrictedHitTestTakesOnlyTheThumbTrack)
{
    auto& slider = MakeSlider (true, { 0, 0, 40, 100 });
    host->ModuleSlider_SetSliderSize (slider.id, 10, 10);
    host->ModuleSlider_SetRestrictHitTestToThumbTrack (slider.id, true);
    // A 10-pixel thumb centred in 40 pixels covers x from 15 to 25, so 20 hits and 2 misses. The
    // offsets of 15 below shift that strip to 30 to 40, where 35 hits and 20 misses.
    EXPECT_TRUE (slider.hitTest (20, 50));
    EXPECT_FALSE (slider.hitTest (2, 50));
    host->ModuleSlider_SetVerticalSliderThumbOffsets (slider.id, 15, 15);
    EXPECT_TRUE (slider.hitTest (35, 50));
    EXPECT_FALSE (slider.hitTest (20, 50));

    juce::Path path;
    EXPECT_EQ (slider.GetMidiLearnBounds (nullptr, &path), 1);
    EXPECT_FALSE (path.isEmpty());
    host->ModuleSlider_SetRestrictHitTestToThumbTrack (slider.id, false);
    EXPECT_TRUE (slider.hitTest (2, 50));
}
