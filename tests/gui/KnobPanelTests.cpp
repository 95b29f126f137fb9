/*
 * Creates knobs through the host and checks their registration, their clamping and holding rules,
 * and the way host automation reaches them. A value set on the message thread moves the widget
 * directly, while one from the host's thread reaches the module first and the widget at the next
 * tick. Neither the initial value nor the deferred widget update may be reported to the module.
 */
#include "PanelFixture.h"

#include "core/AutomationParam.h"

#include <thread>

TEST_F (PanelTest, CreatedKnobIsRegisteredShownAndNamedFromItsRecord)
{
    // The display name holds single-byte accented letters (\xe9), which the knob must turn into
    // Unicode. The expected string below spells the same letters as the UTF-8 pair \xc3\xa9.
    const auto handle = MakeKnob ("filter", -1.0, 1.0, 0.25, "Filtre \xe9t\xe9");
    auto* knob = Knob (handle);
    ASSERT_NE (knob, nullptr);
    EXPECT_EQ (knob->name, "filter");
    EXPECT_EQ (knob->getName(), "filter");
    EXPECT_EQ (knob->displayName, juce::String (juce::CharPointer_UTF8 ("Filtre \xc3\xa9t\xc3\xa9")));
    EXPECT_EQ (knob->moduleComponent, &Record (handle));
    EXPECT_EQ (knob->getParentComponent(), &Container());
    EXPECT_TRUE (knob->isVisible());
    EXPECT_DOUBLE_EQ (knob->getValue(), 0.25);
    EXPECT_EQ (Record (handle).timesHeard, 0) << "the initial value was reported";
    EXPECT_EQ (knob->WantsSkinType(), "knob");

    // Without a record no knob is made, and the answer is 0, a handle that resolves to no
    // component.
    EXPECT_EQ (host->ModuleKnob_CreateKnobGUIObject (nullptr, 0.0, 1.0, 0.0), 0);
}

TEST_F (PanelTest, KnobIgnoresProgramValuesWhileHeldAndClampsThem)
{
    const auto handle = MakeKnob ("held", 0.0, 10.0, 5.0);
    auto* knob = Knob (handle);

    // Clamping comes before the report, so the module hears 10 and not 12.
    knob->SetComponentValue (12.0, true, true, false);
    EXPECT_DOUBLE_EQ (knob->getValue(), 10.0);
    EXPECT_DOUBLE_EQ (Record (handle).lastHeard, 10.0);
    EXPECT_EQ (Record (handle).timesHeard, 1);

    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::MouseEvent press (source, {}, left, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, knob, knob, juce::Time::getCurrentTime(),
                                  {}, juce::Time::getCurrentTime(), 1, false);
    knob->mouseDown (press);
    // Ignored as a whole while the knob is held: the widget stays at 10 and, although a report is
    // asked for, the count stays at 1.
    knob->SetComponentValue (3.0, true, true, false);
    EXPECT_DOUBLE_EQ (knob->getValue(), 10.0);
    knob->mouseUp (press);
    // Accepted again after release. The third argument is false this time, so the widget moves
    // without a report.
    knob->SetComponentValue (3.0, true, false, false);
    EXPECT_DOUBLE_EQ (knob->getValue(), 3.0);
    EXPECT_EQ (Record (handle).timesHeard, 1);
}

TEST_F (PanelTest, HostAutomationMovesTheKnobSilentlyAndTheModuleAtOnce)
{
    const auto handle = MakeKnob ("automated", 0.0, 4.0, 1.0);
    host->ModuleComponent_SetControllerID (handle, 0);
    auto* knob = Knob (handle);
    HostListener hostSide;
    knob->autoParameter.load()->addListener (&hostSide);

    // Half of the range 0..4 is 2.0. The module hears it on this thread, while the widget keeps
    // its initial 1.0 until the tick.
    std::thread ([knob] { knob->autoParameter.load()->setValue (0.5f); }).join();
    EXPECT_EQ (Record (handle).timesHeard, 1);
    EXPECT_DOUBLE_EQ (Record (handle).lastHeard, 2.0);
    EXPECT_DOUBLE_EQ (knob->getValue(), 1.0);

    Tick();
    EXPECT_DOUBLE_EQ (knob->getValue(), 2.0);
    // Still 1: the tick brings the widget up to date without reporting the value a second time.
    EXPECT_EQ (Record (handle).timesHeard, 1);
    EXPECT_TRUE (hostSide.values.empty()) << "the host heard its own value back";
    // The listener is a local, so it is detached before it goes out of scope.
    knob->autoParameter.load()->removeListener (&hostSide);
}
