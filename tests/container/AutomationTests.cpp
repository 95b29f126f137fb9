/*
 * Checks how the processor's fixed set of placeholder parameters is bound to module controls and
 * what the host sees of them. EngageAutomationParameters does the binding from the controls
 * present at that moment, so controls are added first and the call is repeated when they change. A
 * host value goes through setValue to the module on the calling thread and reaches the widget
 * later on the message thread. A user change travels the other way, from the control through its
 * parameter to the host's listeners.
 */
#include "ContainerFixture.h"

#include "core/AutomationParam.h"

#include <thread>

namespace
{
/** Counts the host's "parameter information changed" notices. */
struct HostDisplay : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        // Other kinds of change arrive through the same callback and must not be counted.
        if (details.parameterInfoChanged)
            ++parameterInfoChanges;
    }
    int parameterInfoChanges = 0;
};

/** What a host hears of one parameter. */
struct HostEar : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float value) override { events.add ("value " + juce::String (value)); }
    void parameterGestureChanged (int, bool starting) override { events.add (starting ? "begin" : "end"); }
    // Kept as text in order of arrival, so one comparison checks order, values and number of
    // events.
    juce::StringArray events;
};

/** Sets a parameter from a thread of its own, as a host's automation does. */
void AutomateFromHostThread (juce::AudioProcessorParameter& parameter, float value)
{
    std::thread host ([&] { parameter.setValue (value); });
    // Joining makes the call complete on return: what the module heard can be checked at once, and
    // the captured references stay valid for the thread.
    host.join();
}
} // namespace

class Automation : public ContainerTest
{
protected:
    AutoParameter& Parameter (int position)
    {
        // The cast is unchecked and relies on the processor holding AutoParameter objects;
        // position counts from 0.
        return *static_cast<AutoParameter*> (processor->getParameters()[position]);
    }

    // 100 is the length limit, ample for the names used here, so none is cut.
    juce::String NameAt (int position) { return Parameter (position).getName (100); }
};

TEST_F (Automation, PlaceholdersTakeTheControlsByAutomationIndex)
{
    AddControl ("Cutoff", 0);
    auto& reso = AddControl ("Reso", 1);
    auto& drive = AddControl ("Drive", 4);
    AddControl ("Unautomated");
    // Set before binding and unlike a blank parameter's 0, so the later read shows where the value
    // comes from.
    reso.value = 0.3;
    HostDisplay display;
    processor->addListener (&display);

    Container().EngageAutomationParameters (processor.get());

    ASSERT_EQ (processor->getParameters().size(), KxpluginAudioProcessor::NUM_PLACEHOLDER_PARAMETERS);
    // Indices 0, 1 and 4 are taken, so positions 2 and 3 stay blank and show their number counted
    // from 1. The control without an index appears nowhere.
    const char* expected[] = { "Cutoff", "Reso", "Parameter 3", "Parameter 4", "Drive", "Parameter 6" };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (NameAt (i), expected[i]) << "position " << i;
    EXPECT_EQ (NameAt (511), "Parameter 512");
    // One notice covers the whole binding, however many names changed.
    EXPECT_EQ (display.parameterInfoChanges, 1);
    EXPECT_EQ (drive.autoParameter.load(), &Parameter (4));
    EXPECT_TRUE (Parameter (4).isMetaParameter());
    EXPECT_FALSE (Parameter (2).isMetaParameter());
    // The host reads the control's value, not the blank placeholder's.
    EXPECT_FLOAT_EQ (Parameter (1).getValue(), 0.3f);

    // Host automation: the module hears the value at once, the widget follows on the message thread.
    AutomateFromHostThread (Parameter (4), 0.75f);
    // Checked before any messages are pumped, which proves the module did not have to wait for the
    // message thread.
    EXPECT_EQ (drive.lastHeardByModule, 0.75);
    EXPECT_EQ (drive.timesHeardByModule, 1);
    EXPECT_TRUE (PumpMessagesUntil ([&] { return drive.widgetValue == 0.75; }));
    // The widget's late update must not send the value to the module a second time.
    EXPECT_EQ (drive.timesHeardByModule, 1);
    EXPECT_EQ (reso.lastHeardByModule, -1.0);

    // The same value again is not forwarded.
    AutomateFromHostThread (Parameter (4), 0.75f);
    EXPECT_EQ (drive.timesHeardByModule, 1);

    // The listener is a local object, so it has to be unregistered before it goes out of scope.
    processor->removeListener (&display);
}

TEST_F (Automation, ARepeatedIndexShiftsTheControlsAfterIt)
{
    AddControl ("First", 0);
    AddControl ("Second", 0);
    AddControl ("Third", 2);

    Container().EngageAutomationParameters (processor.get());

    EXPECT_EQ (NameAt (0), "First");
    EXPECT_EQ (NameAt (1), "Second");
    // Second repeats index 0 and moves on to 1. That shifts later controls by one: Third asked for
    // 2 and lands on 2 + 1 = 3, leaving position 2 blank.
    EXPECT_EQ (NameAt (2), "Parameter 3");
    EXPECT_EQ (NameAt (3), "Third");
}

TEST_F (Automation, APlaceholderTakesTheNamesOfTheControlsOwnParameterAndReplacesIt)
{
    auto& control = AddControl ("Filter", 3);
    auto own = std::make_unique<AutoParameter> (3);
    own->SetName ("Filter");
    own->SetDisplayName ("Filter Cutoff", false);
    // Turns null when the parameter is deleted, which shows that binding frees the control's own
    // one instead of leaving two.
    juce::WeakReference<AutoParameter> ownAlive (own.get());
    control.AdoptOwnParameter (std::move (own));

    Container().EngageAutomationParameters (processor.get());

    EXPECT_EQ (ownAlive, nullptr);
    EXPECT_EQ (control.autoParameter.load(), &Parameter (3));
    // The two names differ, so both are shown, the display name in brackets. A tighter limit
    // shortens the answer: 6 characters leave "Filter".
    EXPECT_EQ (NameAt (3), "Filter (Filter Cutoff)");
    EXPECT_EQ (Parameter (3).getName (6), "Filter");
    EXPECT_EQ (Parameter (3).getName (0), "");
}

TEST_F (Automation, EveryLoadBindsAgainSoNothingStaysOnFreedControls)
{
    AddControl ("Old Cutoff", 0);
    AddControl ("Dropped", 1);
    Container().EngageAutomationParameters (processor.get());
    // Remembered to show that a later binding reuses the same object, since a host may hold on to
    // its parameters.
    auto* parameterZero = &Parameter (0);

    // The module goes: its controls are freed. The host may still automate.
    controls.clear();
    // The parameter must have let go of the freed control by now, or this call would reach into
    // released memory.
    AutomateFromHostThread (Parameter (0), 0.5f);
    EXPECT_FALSE (Parameter (0).isMetaParameter());

    // The module comes back with one control at index 0.
    auto& fresh = AddControl ("New Cutoff", 0);
    Container().EngageAutomationParameters (processor.get());

    EXPECT_EQ (&Parameter (0), parameterZero);
    EXPECT_EQ (NameAt (0), "New Cutoff");
    // No control claims index 1 any more, so "Dropped" must vanish and the numbered name return.
    EXPECT_EQ (NameAt (1), "Parameter 2");
    EXPECT_EQ (Parameter (1).GetName(), "") << "the stored name stays empty";
    AutomateFromHostThread (Parameter (0), 0.25f);
    EXPECT_EQ (fresh.lastHeardByModule, 0.25);
    EXPECT_TRUE (PumpMessagesUntil ([&] { return fresh.widgetValue == 0.25; }));
}

TEST_F (Automation, BlankAndBoundParametersAnswerTheHost)
{
    auto& blank = Parameter (7);
    EXPECT_EQ (blank.getName (100), "Parameter 8") << "counted from 1";
    EXPECT_EQ (blank.getName (7), "Paramet");
    EXPECT_EQ (blank.GetName(), "");
    EXPECT_EQ (blank.getNumSteps(), juce::AudioProcessor::getDefaultNumParameterSteps());
    EXPECT_FALSE (blank.isDiscrete());
    EXPECT_EQ (blank.getDefaultValue(), 0.0f);
    EXPECT_FALSE (blank.isMetaParameter());
    // With no control behind it, a blank parameter keeps the host's value itself.
    blank.setValue (0.4f);
    EXPECT_FLOAT_EQ (blank.getValue(), 0.4f);

    auto& stepped = AddControl ("Mode", 7);
    stepped.steps = 5;
    stepped.defaultValue = 0.25;
    Container().EngageAutomationParameters (processor.get());
    // Steps and default now come from the control. The reference taken while the parameter was
    // blank still holds, because binding changes the object in place.
    EXPECT_EQ (blank.getNumSteps(), 5);
    EXPECT_TRUE (blank.isDiscrete());
    EXPECT_FLOAT_EQ (blank.getDefaultValue(), 0.25f);

    blank.Clear();
    EXPECT_EQ (blank.getName (100), "Parameter 8");
    EXPECT_EQ (blank.GetName(), "");
    EXPECT_EQ (blank.GetDisplayName(), "");
    EXPECT_EQ (blank.getValue(), 0.0f);
    EXPECT_FALSE (blank.isMetaParameter());
    // Clearing undoes both ends of the link, so the control no longer points at the parameter
    // either.
    EXPECT_EQ (stepped.autoParameter.load(), nullptr);
}

TEST_F (Automation, AButtonParameterSnapsToOffAndOn)
{
    auto button = std::make_unique<TestButton> (&Core(), "Power");
    button->controllerID = 0;
    Container().AddKXComponent (button.get());
    // Taken before the move below, which leaves button null. The container got a plain pointer;
    // controls becomes the owner.
    auto& power = *button;
    controls.push_back (std::move (button));
    Container().EngageAutomationParameters (processor.get());

    struct Case
    {
        float hostValue, stored;
    };
    // The threshold is 0.5 and belongs to on: 0.49 gives 0 and 0.5 gives 1, while NaN counts as
    // off. From the second case on, the expected state flips each time, so a call without effect
    // would be noticed.
    for (auto c : { Case { 0.3f, 0.0f }, Case { 0.5f, 1.0f }, Case { 0.49f, 0.0f }, Case { 0.9f, 1.0f },
                    Case { std::numeric_limits<float>::quiet_NaN(), 0.0f } })
    {
        SCOPED_TRACE (c.hostValue);
        Parameter (0).setValue (c.hostValue);
        EXPECT_EQ (Parameter (0).getValue(), c.stored);
        EXPECT_EQ (power.value, c.stored);
    }
}

TEST_F (Automation, AUserChangeReachesTheHostInsideAGesture)
{
    auto& control = AddControl ("Cutoff", 0);
    Container().EngageAutomationParameters (processor.get());
    HostEar ear;
    Parameter (0).addListener (&ear);

    control.value = 0.625;
    control.NotifyHostOfParameterChange (true);
    // The value is still 0.625, so this second call adds no events.
    control.NotifyHostOfParameterChange (true);

    EXPECT_EQ (ear.events, juce::StringArray ("begin", "value 0.625", "end"));
    EXPECT_FLOAT_EQ (Parameter (0).getValue(), 0.625f);
    // The host's copy is updated without sending the user's change back to the module.
    EXPECT_EQ (control.timesHeardByModule, 0);
    Parameter (0).removeListener (&ear);
}
