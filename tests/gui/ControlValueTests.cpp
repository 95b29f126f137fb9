/*
 * Follows a control's value from its writers (host automation, module pushes, mapped MIDI, state
 * restores and the widget itself) to the settled value in valueModel and on to the widget. A write
 * from another thread settles at once, while the widget moves only at the next tick on the message
 * thread. Host automation bypasses the deferred queue and must not allocate, whereas module pushes
 * may leave a value action there. A restore has to beat values posted before it on either route,
 * yet let later ones through.
 */
#include "PanelFixture.h"

#include "core/AutomationParam.h"
#include "core/DeferredQueue.h"
#include "midi/ControlMappingManager.h"
#include "support/AllocationCounter.h"

#include <functional>
#include <thread>

namespace
{
/** Knobs of range 0..10, each bound to an automation parameter of its own. */
struct AutomatedKnobs
{
    // The two vectors run in parallel: parameters[i] belongs to the knob of handles[i].
    std::vector<KXHandle> handles;
    std::vector<AutoParameter*> parameters;
};
} // namespace

// Extends the panel fixture with knobs named auto0, auto1 and so on, whose controller ids equal
// their index. The saved panel state uses the same names as property keys.
class ControlValueTest : public PanelTest
{
protected:
    AutomatedKnobs MakeAutomatedKnobs (int count)
    {
        AutomatedKnobs knobs;
        for (int i = 0; i < count; ++i)
        {
            const auto name = "auto" + std::to_string (i);
            const auto handle = MakeKnob (name.c_str(), 0.0, 10.0);
            // Has to come before autoParameter is read below, as the first controller id is what
            // creates the parameter.
            host->ModuleComponent_SetControllerID (handle, i);
            knobs.handles.push_back (handle);
            knobs.parameters.push_back (Knob (handle)->autoParameter.load());
        }
        return knobs;
    }
};

TEST_F (ControlValueTest, HostAutomationOffTheMessageThreadAllocatesNothingAndTheWidgetTakesTheLatest)
{
    const auto knobs = MakeAutomatedKnobs (4);
    for (auto* parameter : knobs.parameters)
        ASSERT_NE (parameter, nullptr);

    // Each knob's value as the instance reported it: the host hands it back in its first block, where it takes the
    // report's place in the order.
    for (auto* parameter : knobs.parameters)
        parameter->TellHost (0.0f, AutoParameter::MarkNow());

    constexpr int BLOCKS = 200;
    // Starts at -1, so a thread that never stores its count cannot pass for one that allocated
    // nothing.
    long allocations = -1;
    std::thread audio ([&] {
        // Counting starts inside the thread, so the cost of launching it is left out.
        const ScopedAllocationCount count;
        for (auto* parameter : knobs.parameters)
            parameter->setValue (0.0f);
        // The ramp ends at 200 / 200 * 0.5 = 0.5, which is 5.0 in the range 0..10. That last value
        // is the one expected of module, widget and parameter.
        for (int block = 1; block <= BLOCKS; ++block)
            for (auto* parameter : knobs.parameters)
                parameter->setValue ((float) block / (float) BLOCKS * 0.5f);
        allocations = count.Count();
    });
    audio.join();

    EXPECT_EQ (allocations, 0) << "host automation allocated on the audio thread";
    // The widgets have yet to move, but their values wait outside this queue until the tick
    // collects them.
    EXPECT_EQ (Queue().NumPending(), 0) << "a value went through the allocating queue";
    for (auto handle : knobs.handles)
    {
        EXPECT_DOUBLE_EQ (Record (handle).lastHeard, 5.0) << "the module did not hear the value at once";
        EXPECT_DOUBLE_EQ (Knob (handle)->getValue(), 0.0) << "the widget moved off the message thread";
    }

    Tick();
    for (size_t i = 0; i < knobs.handles.size(); ++i)
    {
        EXPECT_DOUBLE_EQ (Knob (knobs.handles[i])->getValue(), 5.0);
        EXPECT_FLOAT_EQ (knobs.parameters[i]->getValue(), 0.5f);
    }
}

TEST_F (ControlValueTest, ValuesFromOtherThreadsConvertThroughTheRangeTheWidgetHas)
{
    const auto handle = MakeKnob ("ranged", -4.0, 4.0);
    auto* knob = Knob (handle);
    struct Case
    {
        const char* what;
        std::function<void()> shape;
        double normalized, expected;
    };
    // The cases share one knob and run in order, so "midpoint" works on the 0..100 range left by
    // "skewed". Linear: -4 + 0.25 * 8 = -2. Stepped: three positions on 0..10 are 0, 5 and 10, and
    // 0.3 gives 3, nearest to 5. Skewed: 0.5 raised to 1 / 0.5 is 0.25, so 25. Midpoint: 0.5 maps
    // to the chosen middle, 10.
    const Case cases[] = {
        { "linear", [] {}, 0.25, -2.0 },
        { "stepped", [knob] { knob->SetKnobRange (0.0, 10.0, 0.0, false, 3); }, 0.3, 5.0 },
        { "skewed", [knob] { knob->SetKnobRange (0.0, 100.0, 0.0, false, 0); knob->SetSkew (0.5, false); }, 0.5, 25.0 },
        { "midpoint", [knob] { knob->SetSkew (1.0, false); knob->SetMidpoint (10.0); }, 0.5, 10.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The range is changed on the message thread before the writer thread starts, so the
        // conversion never meets a half-changed range.
        c.shape();
        std::thread ([&] { knob->thread_safe_SetComponentNormalizedValue (c.normalized, true, true, false); }).join();
        EXPECT_NEAR (Record (handle).lastHeard, c.expected, 1e-9);
        Tick();
        EXPECT_NEAR (knob->getValue(), c.expected, 1e-9);
        // Compares with the normalized form of the expected value and not with the input, because
        // snapping changes it: the stepped case sends 0.3 and reads back 0.5.
        EXPECT_NEAR (knob->GetComponentNormalizedValue(), knob->valueModel.ToNormalized (c.expected), 1e-9);
    }
}

TEST_F (ControlValueTest, ARestoreSupersedesValuesPostedBeforeIt)
{
    const auto knobs = MakeAutomatedKnobs (1);
    auto* knob = Knob (knobs.handles[0]);
    knob->SetComponentValue (7.0, true, false, false);

    std::thread ([&] { knobs.parameters[0]->setValue (0.1f); }).join();
    // Posted values can wait in two places, so a restore needs both calls: this one outdates those
    // held outside the queue, and the next removes the value actions inside it. If the 0.1
    // survived, the tick would move the knob to 1.0.
    Container().SupersedePostedValues();
    Queue().DiscardValueActions();
    Tick();
    EXPECT_DOUBLE_EQ (knob->getValue(), 7.0) << "a value posted before the restore landed after it";

    // The same route must work again after a restore: 0.2 posted now lands as 2.0.
    std::thread ([&] { knobs.parameters[0]->setValue (0.2f); }).join();
    Tick();
    EXPECT_NEAR (knob->getValue(), 2.0, 1e-6) << "a value posted after the restore was lost";
}

namespace
{
/** An action the tick runs before those queued after it: a host's restore on its own thread arriving meanwhile. */
class RestoreArrives : public TSUpdaterBase
{
public:
    // The null target ties the action to no component.
    explicit RestoreArrives (std::function<void()> r) : TSUpdaterBase (nullptr), restore (std::move (r)) {}
    // Reports a kind other than a value, so it does not count among the value actions that a
    // restore discards.
    int Type() const override { return KIND_REPAINT; }
    bool DoAction() override
    {
        restore();
        return true;
    }
    std::unique_ptr<TSUpdaterBase> Copy() const override { return std::make_unique<RestoreArrives> (restore); }

private:
    std::function<void()> restore;
};
} // namespace

TEST_F (ControlValueTest, ARestoreArrivingWhileATickRunsSupersedesTheValueActionsTheTickHadTaken)
{
    const auto knobs = MakeAutomatedKnobs (1);
    auto* knob = Knob (knobs.handles[0]);
    knob->SetComponentValue (7.0, true, false, false);

    // Queued first, so it runs in the tick before the module's value. Its inner thread is joined,
    // which means the restore has finished by the time the tick goes on to the next action, one it
    // had already taken from the queue.
    Queue().AddThreadSafeAction (std::make_unique<RestoreArrives> ([&] {
        std::thread ([&] {
            juce::ValueTree panel ("pd");
            // State properties are keyed by the knob's name; 3.0 is the value being restored.
            panel.setProperty (juce::Identifier (knob->name), 3.0, nullptr);
            Container().ReadSettledValues (panel);
            Queue().DiscardValueActions();
        }).join();
    }));
    // A value the module pushes from its thread, queued after the restore's stand-in and taken by the same tick.
    std::thread ([&] { knob->thread_safe_SetComponentValue (9.0, true, false, false, false); }).join();
    Tick();
    // The three values tell the outcomes apart: 7 is what the widget showed, 9 the queued push and
    // 3 the restore. The model must hold 3, and the widget must stay at 7 because the push was
    // dropped during this tick.
    EXPECT_DOUBLE_EQ (knob->valueModel.Value(), 3.0) << "a value queued before the restore settled over it";
    EXPECT_DOUBLE_EQ (knob->getValue(), 7.0) << "the widget moved to a value the restore superseded";
}

TEST_F (ControlValueTest, AHeldKnobIgnoresValuesFromOtherThreads)
{
    const auto handle = MakeKnob ("held", 0.0, 10.0);
    auto* knob = Knob (handle);
    const juce::ModifierKeys left (juce::ModifierKeys::leftButtonModifier);
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // Built by hand with the left button down and the knob as both event and originating
    // component, as no real pointer is involved.
    const juce::MouseEvent press (source, {}, left, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, knob, knob, juce::Time::getCurrentTime(),
                                  {}, juce::Time::getCurrentTime(), 1, false);
    knob->mouseDown (press);
    ASSERT_TRUE (knob->IsMouseHeld());
    std::thread ([&] { knob->thread_safe_SetComponentNormalizedValue (0.9, true, true, false); }).join();
    Tick();
    // Holding the knob blocks the module's notification too, not just the widget's movement.
    EXPECT_EQ (Record (handle).timesHeard, 0);
    EXPECT_DOUBLE_EQ (knob->getValue(), 0.0);
    knob->mouseUp (press);
}

TEST_F (ControlValueTest, LearningApplyingAMappingAndMpeMidiAllocateNothingOnTheAudioThread)
{
    const auto knobs = MakeAutomatedKnobs (1);
    auto* knob = Knob (knobs.handles[0]);
    auto* mappings = core->GetControlMappingManager();
    // Learning is armed before the audio thread starts, so the first controller event in the loop
    // creates the mapping and the later ones go through it.
    ASSERT_TRUE (mappings->SetLearnControl (knob, true));
    processor->prepareToPlay (48000.0, 256);

    constexpr int BLOCKS = 50, LEARNED_CC = 21, MPE_CHANNEL = 2;
    long allocations = -1;
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        // Room for the events is reserved before counting begins, so that addEvent has no need to
        // grow the buffer inside the loop.
        midi.ensureSize (1024);
        const ScopedAllocationCount count;
        for (int block = 0; block < BLOCKS; ++block)
        {
            midi.clear();
            // The controller value equals the block number, so the last one sent is 49. JUCE
            // stores messages this short inside the MidiMessage object, so building them allocates
            // nothing.
            midi.addEvent (juce::MidiMessage::controllerEvent (1, LEARNED_CC, block), 0);
            midi.addEvent (juce::MidiMessage::noteOn (MPE_CHANNEL, 60, 0.5f), 1);
            // The highest bend is 8192 + 49 * 64 = 11328, within the 14-bit limit of 16383.
            midi.addEvent (juce::MidiMessage::pitchWheel (MPE_CHANNEL, 8192 + block * 64), 2);
            midi.addEvent (juce::MidiMessage::channelPressureChange (MPE_CHANNEL, block), 3);
            midi.addEvent (juce::MidiMessage::controllerEvent (MPE_CHANNEL, 74, block), 4);
            midi.addEvent (juce::MidiMessage::noteOff (MPE_CHANNEL, 60), 5);
            // Automation writes to the same knob before each block is processed, so the mapped
            // controller value comes after it and has the last word.
            for (auto* parameter : knobs.parameters)
                parameter->setValue ((float) block / (float) BLOCKS);
            processor->processBlock (buffer, midi);
        }
        allocations = count.Count();
    });
    audio.join();

    EXPECT_EQ (allocations, 0) << "learning, mapped MIDI, MPE or automation allocated on the audio thread";
    EXPECT_EQ (mappings->NumMappings(), 1);
    EXPECT_FALSE (mappings->IsLearning()) << "a one-shot learn left learn mode on";

    // The learn step gets to the undo history only once messages are pumped, so it cannot be
    // checked straight after the join.
    PumpMessagesUntil ([&] { return Undo().canUndo(); });
    EXPECT_TRUE (Undo().canUndo()) << "the learn step never reached the undo history";
    Tick();
    // The last controller value gives 10 * 49 / 127, about 3.86. Had automation won, the knob
    // would stand at 10 * 49 / 50 = 9.8.
    EXPECT_NEAR (knob->getValue(), 10.0 * (BLOCKS - 1) / 127.0, 1e-9) << "the mapped value did not reach the widget";
}

TEST_F (ControlValueTest, EveryWriterSetsTheSettledValueAtOnceAndTheWidgetFollows)
{
    const auto knobs = MakeAutomatedKnobs (1);
    auto* knob = Knob (knobs.handles[0]);
    struct Case
    {
        const char* what;
        std::function<void()> write;
        double expected;
    };
    // Normalized writes scale by the range 0..10, so 0.3 becomes 3 and 0.9 becomes 9. Plain values
    // are taken as they are, and 42 is clamped to 10 before it settles.
    const Case cases[] = {
        { "host automation", [&] { knobs.parameters[0]->setValue (0.3f); }, 3.0 },
        { "a module push", [&] { knob->thread_safe_SetComponentValue (6.5, true, true, false, false); }, 6.5 },
        { "a mapped value", [&] { knob->thread_safe_SetComponentNormalizedValue (0.9, true, true, false); }, 9.0 },
        { "past the range", [&] { knob->thread_safe_SetComponentValue (42.0, true, false, false, false); }, 10.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Remembers what the widget shows from the previous case, so the check after the join
        // proves it has not moved yet.
        const auto shown = knob->getValue();
        std::thread (c.write).join();
        EXPECT_NEAR (knob->valueModel.Value(), c.expected, 1e-6);
        EXPECT_EQ (knob->getValue(), shown) << "the widget moved off the message thread";
        juce::ValueTree panel ("pd");
        // Written before the tick, while widget and model still differ, so the property can be
        // right only if it comes from the model.
        Container().WriteSettledValues (panel);
        EXPECT_NEAR ((double) panel.getProperty ("auto0"), c.expected, 1e-6) << "the state reads the widget";

        Tick();
        EXPECT_NEAR (knob->getValue(), c.expected, 1e-6);
        EXPECT_NEAR (knob->valueModel.Value(), c.expected, 1e-6);
    }

    // A change of the widget itself, as a drag makes it, is the settled value at once.
    knob->setValue (1.5, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (knob->valueModel.Value(), 1.5);
}
