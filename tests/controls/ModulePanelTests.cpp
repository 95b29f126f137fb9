#include "ControlsFixture.h"

#include "controls/KXButton.h"
#include "controls/KXCurveControl.h"
#include "controls/KXGuiADSREnvelope.h"
#include "controls/KXScrollbar.h"
#include "controls/KXSlider.h"
#include "controls/KXSwitch.h"
#include "controls/KXToggle.h"
#include "core/AutomationParam.h"
#include "core/KXCore.h"
#include "midi/ControlMappingManager.h"
#include "prefs/KXPrefs.h"
#include "support/AllocationCounter.h"

#include <atomic>
#include <functional>
#include <map>
#include <ostream>
#include <thread>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
/** The built module package in a temporary home, its panel made by the module itself. */
class ModulePanel : public TempHome
{
protected:
    static constexpr double RATE = 48000.0;
    static constexpr int BLOCK = 512;

    void SetUp() override
    {
        TempHome::SetUp();
        const auto target = ProductFolder().getChildFile ("Plugin").getChildFile ("plugindatafile");
        ASSERT_TRUE (target.getParentDirectory().createDirectory());
        ASSERT_TRUE (juce::File (PLINKETT_PACKAGE_PATH).copyFileTo (target));
        processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
        ASSERT_NE (processor->GetCore()->mModule, nullptr) << "the built module loads";
        processor->prepareToPlay (RATE, BLOCK);
    }

    void TearDown() override
    {
        processor.reset();
        TempHome::TearDown();
    }

    template <typename Control>
    Control* Find (const char* name)
    {
        auto* container = processor->GetCore()->GetGuiManager()->GetContainer();
        return dynamic_cast<Control*> (container->GetKXComponentByName (name).get());
    }

    /** The peak of one block that starts with a note. */
    float PeakOfNote (int note = 60)
    {
        juce::AudioBuffer<float> buffer (2, BLOCK);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), 0);
        processor->processBlock (buffer, midi);
        juce::MidiBuffer none;
        processor->processBlock (buffer, none);
        return buffer.getMagnitude (0, BLOCK);
    }

    /** Ends the note and renders until its release is over. */
    void ReleaseAll (int note)
    {
        juce::AudioBuffer<float> buffer (2, BLOCK);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        processor->processBlock (buffer, midi);
        juce::MidiBuffer none;
        for (int block = 0; block < (int) (RATE * 2.5) / BLOCK; ++block)
            processor->processBlock (buffer, none);
        ASSERT_EQ (buffer.getMagnitude (0, BLOCK), 0.0f);
    }

    /** One empty block on a thread of its own, as a host's audio thread runs it. */
    void BlockOnAudioThread()
    {
        std::thread ([this] {
            juce::AudioBuffer<float> buffer (2, BLOCK);
            juce::MidiBuffer none;
            processor->processBlock (buffer, none);
        }).join();
    }

    /** Restores the instance's own state on a host thread. While the message thread applies it, at `seam`, the
        host switches `member` on from a thread of its own. False when the application never came to the seam. */
    bool RestoreAutomatingAt (std::function<void()>& seam, KXComponent& member)
    {
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        std::atomic<bool> automated { false };
        seam = [&] {
            if (! automated.exchange (true))
                std::thread ([parameter = member.autoParameter.load()] { parameter->setValue (1.0f); }).join();
        };
        std::thread ([&] { processor->setStateInformation (state.getData(), (int) state.getSize()); }).join();
        const bool applied = PumpMessagesUntil ([&] { return automated.load(); });
        seam = nullptr;
        return applied;
    }

    void Click (juce::Component& widget)
    {
        const auto e = MakeMouseEvent (widget, { 5, 5 }, { 5, 5 }, juce::ModifierKeys::leftButtonModifier);
        widget.mouseDown (e);
        widget.mouseUp (e);
    }

    CapturingLogger log;
    std::unique_ptr<KxpluginAudioProcessor> processor;
};
} // namespace

TEST_F (ModulePanel, OneOfEachControlWithItsArt)
{
    auto* tone = Find<KXSlider> ("tone");
    auto* octave = Find<KXSwitch> ("octave");
    auto* sine = Find<KXToggle> ("sine");
    auto* mute = Find<KXButton> ("mute");
    auto* release = Find<KXScrollbar> ("release");
    ASSERT_TRUE (tone != nullptr && octave != nullptr && sine != nullptr && mute != nullptr && release != nullptr);
    EXPECT_TRUE (tone->handleImage.HasArt() && tone->trackFilledImage.HasArt());
    EXPECT_EQ (octave->numStates, 3);
    EXPECT_EQ (octave->GetPosition(), 1);
    EXPECT_TRUE (sine->toggledImage.HasArt() && sine->mainImage.HasArt());
    EXPECT_TRUE (mute->mainImage.HasArt());
    EXPECT_TRUE (release->isVisible());
    for (auto* name : { "attack_fast", "attack_medium", "attack_slow" })
        EXPECT_NE (Find<KXToggle> (name), nullptr) << name;
    EXPECT_TRUE (Find<KXToggle> ("attack_fast")->getToggleState());
}

TEST_F (ModulePanel, ControlsDriveTheSound)
{
    Click (*Find<KXToggle> ("attack_slow"));
    const auto slow = PeakOfNote (60);
    ReleaseAll (60);
    Click (*Find<KXToggle> ("attack_fast"));
    const auto fast = PeakOfNote (60);
    ASSERT_GT (fast, 0.0f);
    EXPECT_LT (slow, fast * 0.5f) << "a slow attack is still rising after two blocks";

    auto* mute = Find<KXButton> ("mute");
    const auto e = MakeMouseEvent (*mute, { 5, 5 }, { 5, 5 }, juce::ModifierKeys::leftButtonModifier);
    mute->mouseDown (e);
    EXPECT_EQ (PeakOfNote (62), 0.0f) << "held mute";
    mute->mouseUp (e);
    EXPECT_GT (PeakOfNote (64), 0.0f);
}

namespace
{
/** What a host hears of the processor's parameters: value reports and change gestures, each with the parameter's
    index and whether it came on the message thread. */
class HostLog : public juce::AudioProcessorListener
{
public:
    struct Event
    {
        juce::String kind;
        int index = -1;
        float value = 0.0f;
        bool onMessageThread = false;

        bool operator== (const Event& other) const
        {
            return kind == other.kind && index == other.index && value == other.value
                   && onMessageThread == other.onMessageThread;
        }
    };

    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
    {
        Add ("value", index, value);
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        Add ("begin", index, 0.0f);
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        Add ("end", index, 0.0f);
    }

    std::vector<Event> Events (const juce::String& kind) const
    {
        const juce::ScopedLock sl (lock);
        std::vector<Event> matching;
        for (const auto& event : events)
            if (event.kind == kind)
                matching.push_back (event);
        return matching;
    }

    /** The value last reported of each parameter, by index. */
    std::map<int, float> LastValues() const
    {
        std::map<int, float> last;
        for (const auto& event : Events ("value"))
            last[event.index] = event.value;
        return last;
    }

    void Clear()
    {
        const juce::ScopedLock sl (lock);
        events.clear();
    }

private:
    void Add (const char* kind, int index, float value)
    {
        const juce::ScopedLock sl (lock);
        events.push_back ({ kind, index, value, juce::MessageManager::existsAndIsCurrentThread() });
    }

    juce::CriticalSection lock;
    std::vector<Event> events;
};

std::ostream& operator<< (std::ostream& out, const HostLog::Event& event)
{
    return out << event.kind << " " << event.index << " " << event.value
               << (event.onMessageThread ? " (message thread)" : " (other thread)");
}
} // namespace

TEST_F (ModulePanel, HostAutomationOfARadioMemberTellsTheMembersItSwitchesOffAtTheNextBlockWithoutGesture)
{
    auto* fast = Find<KXToggle> ("attack_fast");
    auto* medium = Find<KXToggle> ("attack_medium");
    auto* slow = Find<KXToggle> ("attack_slow");
    ASSERT_TRUE (fast != nullptr && medium != nullptr && slow != nullptr);
    for (auto* member : { fast, medium, slow })
        ASSERT_TRUE (member->autoParameter.load() != nullptr && member->autoParameter.load()->getParameterIndex() >= 0)
            << "the host sees every member as a parameter";
    const auto indexOf = [] (KXToggle* member) { return member->autoParameter.load()->getParameterIndex(); };

    HostLog host;
    processor->addListener (&host);

    // Each step as a host's automation makes it: the parameter set from a thread of the host's own. The member it
    // switches off is told to the host at the audio thread's next block, as the formats pass on changes made off
    // the message thread; nothing is reported from the message thread, where it would meet the host's own thread
    // inside a state call, and the member the host switched on is not echoed back.
    std::vector<HostLog::Event> expected;
    KXToggle* on = fast;
    for (auto* member : { slow, medium, fast, slow })
    {
        std::thread ([parameter = member->autoParameter.load()] { parameter->setValue (1.0f); }).join();
        ASSERT_TRUE (PumpMessagesUntil ([&] { return member->getToggleState() && ! on->getToggleState(); }));
        EXPECT_EQ (on->autoParameter.load()->getValue(), 0.0f) << "the member switched off holds its value";
        EXPECT_EQ (host.Events ("value").size(), expected.size()) << "reported before the block";
        BlockOnAudioThread();
        expected.push_back ({ "value", indexOf (on), 0.0f, false });
        on = member;
    }
    BlockOnAudioThread();
    EXPECT_EQ (host.Events ("value"), expected) << "each member switched off is told once, at the next block";
    EXPECT_TRUE (host.Events ("begin").empty()) << "no member was touched by the user";
    EXPECT_TRUE (host.Events ("end").empty());

    // The user's click is a gesture on the member clicked, and takes the one it switches off along.
    host.Clear();
    Click (*medium);
    ASSERT_TRUE (medium->getToggleState());
    const auto begins = host.Events ("begin");
    const auto ends = host.Events ("end");
    EXPECT_EQ (begins, (std::vector<HostLog::Event> { { "begin", indexOf (medium), 0.0f, true },
                                                      { "begin", indexOf (slow), 0.0f, true } }));
    EXPECT_EQ (ends.size(), begins.size());
    processor->removeListener (&host);
}

// Whatever switches a member on besides the user's click, the host hears at the audio thread's next block of every
// member that moved, without a gesture, and of nothing before that block: a value the host set on a thread of its
// own; one it set on the message thread (a VST3 host whose thread serves the open editor sets values there, inside
// its own parameter call, where the wrapper would drop a report); a learnt controller in a block, which the host
// has not heard of at all, so the member it switched on is told as well.
TEST_F (ModulePanel, EveryMemberThatAutomationOrAControllerMovesIsToldToTheHostAtTheNextBlock)
{
    const char* const names[] = { "attack_fast", "attack_medium", "attack_slow" };
    std::vector<KXToggle*> members;
    for (auto* name : names)
        members.push_back (Find<KXToggle> (name));
    for (auto* member : members)
        ASSERT_TRUE (member != nullptr && member->autoParameter.load() != nullptr);
    const auto indexOf = [] (KXToggle* member) { return member->autoParameter.load()->getParameterIndex(); };
    ASSERT_TRUE (members[0]->getToggleState());

    constexpr int FIRST_CC = 21;
    auto& mappings = *processor->GetCore()->GetControlMappingManager();
    for (int i = 0; i < 3; ++i)
    {
        CorvaneMapping::MapData record;
        record.controlType = MAP_TYPE_MIDI;
        record.message = std::make_unique<juce::MidiMessage> (juce::MidiMessage::controllerEvent (1, FIRST_CC + i, 0));
        record.controlName = names[i];
        record.controlID = members[(size_t) i]->id;
        mappings.AddMapping (record);
    }

    enum class Source { hostThread, messageThread, controller };
    struct Step
    {
        Source source;
        size_t on;
    };
    HostLog host;
    processor->addListener (&host);
    size_t on = 0;
    for (const auto& step : { Step { Source::hostThread, 2 }, Step { Source::messageThread, 1 },
                              Step { Source::messageThread, 0 }, Step { Source::controller, 2 },
                              Step { Source::controller, 1 }, Step { Source::messageThread, 2 } })
    {
        SCOPED_TRACE (juce::String (step.source == Source::hostThread      ? "a host thread"
                                    : step.source == Source::messageThread ? "the message thread"
                                                                           : "a learnt controller")
                      + " switches on " + names[step.on]);
        host.Clear();
        auto* member = members[step.on];
        if (step.source == Source::hostThread)
            std::thread ([parameter = member->autoParameter.load()] { parameter->setValue (1.0f); }).join();
        else if (step.source == Source::messageThread)
            member->autoParameter.load()->setValue (1.0f);
        else
            std::thread ([&] {
                juce::AudioBuffer<float> buffer (2, BLOCK);
                juce::MidiBuffer midi;
                midi.addEvent (juce::MidiMessage::controllerEvent (1, FIRST_CC + (int) step.on, 127), 0);
                processor->processBlock (buffer, midi);
            }).join();
        ASSERT_TRUE (PumpMessagesUntil ([&] { return member->getToggleState() && ! members[on]->getToggleState(); }));
        EXPECT_TRUE (host.Events ("value").empty()) << "reported before the block";

        BlockOnAudioThread();
        std::vector<HostLog::Event> expected;
        for (size_t i = 0; i < members.size(); ++i)
            if (i == on || (i == step.on && step.source == Source::controller))
                expected.push_back ({ "value", indexOf (members[i]), i == on ? 0.0f : 1.0f, false });
        EXPECT_EQ (host.Events ("value"), expected);
        EXPECT_TRUE (host.Events ("begin").empty()) << "no member was touched by the user";
        for (size_t i = 0; i < members.size(); ++i)
            EXPECT_EQ (members[i]->autoParameter.load()->getValue(), i == step.on ? 1.0f : 0.0f) << names[i];
        on = step.on;
    }
    processor->removeListener (&host);
}

// A host restores on a thread of its own (as JUCE's LV2 hosting does when it prepares an instance) and its automation
// switches a member on while the message thread applies that restore: the member stays on, and the host hears at
// the next block of the member it switched off, or it would keep reading that one on for good.
TEST_F (ModulePanel, AMemberAutomatedWhileAHostThreadsRestoreIsAppliedIsToldWithTheOneItSwitchedOff)
{
    auto* fast = Find<KXToggle> ("attack_fast");
    auto* slow = Find<KXToggle> ("attack_slow");
    ASSERT_TRUE (fast != nullptr && slow != nullptr);
    ASSERT_TRUE (fast->autoParameter.load() != nullptr && slow->autoParameter.load() != nullptr);
    ASSERT_TRUE (fast->getToggleState());

    HostLog host;
    processor->addListener (&host);
    ASSERT_TRUE (RestoreAutomatingAt (KXCore::afterLiveValuesReadForTests, *slow))
        << "the restore's application kept no live values";
    ASSERT_TRUE (PumpMessagesUntil ([&] { return slow->getToggleState() && ! fast->getToggleState(); }));

    EXPECT_TRUE (host.Events ("value").empty()) << "reported from the message thread";
    BlockOnAudioThread();
    // What the host last heard of each parameter is what the instance holds; it heard that the fast one went off.
    const auto heard = host.LastValues();
    const auto& parameters = processor->getParameters();
    for (const auto& [index, value] : heard)
        EXPECT_EQ (value, parameters[index]->getValue()) << parameters[index]->getName (100);
    ASSERT_EQ (heard.count (fast->autoParameter.load()->getParameterIndex()), 1u) << "not told the fast one went off";
    EXPECT_EQ (fast->autoParameter.load()->getValue(), 0.0f);
    EXPECT_EQ (slow->autoParameter.load()->getValue(), 1.0f);
    processor->removeListener (&host);
}

// The same automation a moment later, when the application has taken the values posted so far and the parameters
// follow the controls, the member not yet switched on among them. Once the member takes the host's value its
// parameter holds it again: the host hears that it went off when the next member is switched on.
TEST_F (ModulePanel, AMemberAutomatedAsARestoresParametersFollowTheControlsIsToldOffWhenTheNextIsSwitchedOn)
{
    auto* fast = Find<KXToggle> ("attack_fast");
    auto* medium = Find<KXToggle> ("attack_medium");
    auto* slow = Find<KXToggle> ("attack_slow");
    ASSERT_TRUE (fast != nullptr && medium != nullptr && slow != nullptr);
    ASSERT_TRUE (fast->getToggleState());

    ASSERT_TRUE (RestoreAutomatingAt (KXCore::beforeParametersFollowControlsForTests, *slow));
    ASSERT_TRUE (PumpMessagesUntil ([&] { return slow->getToggleState() && ! fast->getToggleState(); }));
    BlockOnAudioThread();
    EXPECT_EQ (slow->autoParameter.load()->getValue(), 1.0f) << "the parameter gave the host's value up";

    HostLog host;
    processor->addListener (&host);
    std::thread ([parameter = medium->autoParameter.load()] { parameter->setValue (1.0f); }).join();
    ASSERT_TRUE (PumpMessagesUntil ([&] { return medium->getToggleState() && ! slow->getToggleState(); }));
    BlockOnAudioThread();
    processor->removeListener (&host);

    const auto heard = host.LastValues();
    ASSERT_EQ (heard.count (slow->autoParameter.load()->getParameterIndex()), 1u) << "not told the slow one went off";
    EXPECT_EQ (heard.at (slow->autoParameter.load()->getParameterIndex()), 0.0f);
}

// An automation lane stepping through the group faster than the message thread: the host switches a member back on
// before the block that was to tell it off. That block tells nothing of it, so the host keeps its own value.
TEST_F (ModulePanel, AMemberTheHostSwitchesBackOnBeforeTheNextBlockIsNotToldOff)
{
    auto* fast = Find<KXToggle> ("attack_fast");
    auto* slow = Find<KXToggle> ("attack_slow");
    ASSERT_TRUE (fast != nullptr && slow != nullptr && fast->getToggleState());
    const auto automate = [] (KXToggle* member) {
        std::thread ([parameter = member->autoParameter.load()] { parameter->setValue (1.0f); }).join();
    };
    HostLog host;
    processor->addListener (&host);

    automate (slow);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return slow->getToggleState() && ! fast->getToggleState(); }));
    automate (fast);
    BlockOnAudioThread();
    ASSERT_TRUE (PumpMessagesUntil ([&] { return fast->getToggleState() && ! slow->getToggleState(); }));
    BlockOnAudioThread();
    processor->removeListener (&host);

    EXPECT_EQ (host.Events ("value"),
               (std::vector<HostLog::Event> {
                   { "value", slow->autoParameter.load()->getParameterIndex(), 0.0f, false } }));
    EXPECT_EQ (fast->autoParameter.load()->getValue(), 1.0f);
}

// The host's "off" for the member that is on is refused, and that instance tells the host the member's value at its
// next block. Another instance in the process owes nothing for it: its blocks leave its parameters alone. Its probe
// is a report marked on one of its parameters and not yet counted (the moment inside a refusal between the two),
// which only its own count may send.
TEST_F (ModulePanel, ARefusedOffIsToldByItsOwnInstanceAndLeavesTheOthersParametersAlone)
{
    std::unique_ptr<KxpluginAudioProcessor> other (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
    ASSERT_NE (other->GetCore()->mModule, nullptr);
    other->prepareToPlay (RATE, BLOCK);
    const auto memberOf = [] (KxpluginAudioProcessor& instance, const char* name) {
        auto* container = instance.GetCore()->GetGuiManager()->GetContainer();
        auto* toggle = dynamic_cast<KXToggle*> (container->GetKXComponentByName (name).get());
        return toggle != nullptr ? toggle->autoParameter.load() : nullptr;
    };
    const auto blockOnAudioThread = [] (KxpluginAudioProcessor& instance) {
        std::thread ([&instance] {
            juce::AudioBuffer<float> buffer (2, BLOCK);
            juce::MidiBuffer none;
            instance.processBlock (buffer, none);
        }).join();
    };
    auto* fast = memberOf (*processor, "attack_fast");
    auto* probe = memberOf (*other, "attack_medium");
    ASSERT_TRUE (fast != nullptr && probe != nullptr);
    ASSERT_EQ (fast->getValue(), 1.0f);
    HostLog host, otherHost;
    processor->addListener (&host);
    other->addListener (&otherHost);

    probe->MarkHostReportOwed();
    std::thread ([fast] { fast->setValue (0.0f); }).join();
    blockOnAudioThread (*other);
    EXPECT_TRUE (otherHost.Events ("value").empty()) << "the other instance walked its parameters";
    blockOnAudioThread (*processor);
    EXPECT_EQ (host.Events ("value"),
               (std::vector<HostLog::Event> { { "value", fast->getParameterIndex(), 1.0f, false } }))
        << "the refusing instance told the host its member's value";

    // The other instance's own refusal sends what it owes.
    auto* otherFast = memberOf (*other, "attack_fast");
    ASSERT_NE (otherFast, nullptr);
    std::thread ([otherFast] { otherFast->setValue (0.0f); }).join();
    blockOnAudioThread (*other);
    const auto heard = otherHost.LastValues();
    EXPECT_EQ (heard.size(), 2u);
    EXPECT_EQ (heard.count (otherFast->getParameterIndex()), 1u);
    EXPECT_EQ (heard.count (probe->getParameterIndex()), 1u);

    other->removeListener (&otherHost);
    processor->removeListener (&host);
}

// A host switches a member on from its audio thread and saves on a thread of its own before the message thread has
// taken the switch, then restores the save into a new instance (as JUCE's LV2 hosting does to prepare again): the save
// holds the member on and the rest of its group off, the new instance plays it, and the host hears of every member,
// the one the group switched off among them although the new instance held it off from the start.
TEST_F (ModulePanel, AMemberSwitchedOnJustBeforeASaveIsOnInItAndInTheInstanceMadeOfIt)
{
    const char* const names[] = { "attack_fast", "attack_medium", "attack_slow" };
    Click (*Find<KXToggle> ("attack_medium"));
    ASSERT_TRUE (Find<KXToggle> ("attack_medium")->getToggleState());
    BlockOnAudioThread();
    auto* fast = Find<KXToggle> ("attack_fast")->autoParameter.load();
    std::thread ([fast] { fast->setValue (1.0f); }).join();
    ASSERT_TRUE (Find<KXToggle> ("attack_medium")->getToggleState()) << "the message thread took the switch already";

    juce::MemoryBlock chunk;
    std::thread ([&] { processor->getStateInformation (chunk); }).join();
    const auto panel = juce::ValueTree::readFromData (chunk.getData(), chunk.getSize())
                           .getChildWithName ("pt").getChildWithName ("pd");
    for (const auto* name : names)
        EXPECT_EQ ((bool) panel[name], juce::String (name) == "attack_fast") << name << " in the save";

    processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
    ASSERT_NE (processor->GetCore()->mModule, nullptr);
    processor->prepareToPlay (RATE, BLOCK);
    HostLog host;
    processor->addListener (&host);
    std::thread ([&] { processor->setStateInformation (chunk.getData(), (int) chunk.getSize()); }).join();
    EXPECT_TRUE (PumpPendingMessages());
    BlockOnAudioThread();
    processor->removeListener (&host);

    const auto heard = host.LastValues();
    for (const auto* name : names)
    {
        auto* member = Find<KXToggle> (name);
        ASSERT_NE (member, nullptr);
        const bool on = juce::String (name) == "attack_fast";
        EXPECT_EQ (member->getToggleState(), on) << name;
        const auto told = heard.find (member->autoParameter.load()->getParameterIndex());
        ASSERT_NE (told, heard.end()) << "the host never heard of " << name;
        EXPECT_EQ (told->second, on ? 1.0f : 0.0f) << name;
    }
    // The fast attack: the note is at its full level within the first two blocks (the medium one takes 80 ms).
    const float fastPeak = PeakOfNote();
    ReleaseAll (60);
    Click (*Find<KXToggle> ("attack_medium"));
    EXPECT_GT (fastPeak, 2.0f * PeakOfNote()) << "the new instance plays the member the host switched on";
}

namespace
{
/** The built module with its envelope editor and velocity curve. */
class ModuleEnvelope : public ModulePanel
{
protected:
    /** The peak of the block that ends `seconds` after a note of that velocity started; the note is then released
        and rendered out. */
    float PeakAfter (double seconds, float velocity = 1.0f, int note = 60)
    {
        juce::AudioBuffer<float> buffer (2, BLOCK);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, velocity), 0);
        processor->processBlock (buffer, midi);
        juce::MidiBuffer none;
        for (int block = 1; block < (int) (RATE * seconds) / BLOCK; ++block)
            processor->processBlock (buffer, none);
        const auto peak = buffer.getMagnitude (0, BLOCK);
        ReleaseAll (note);
        return peak;
    }

    juce::UndoManager& Undo() { return processor->GetCore()->GetGuiManager()->GetUndoManager(); }
};
} // namespace

TEST_F (ModuleEnvelope, DraggingTheDecayNodeReshapesTheSoundAndUndoRestoresIt)
{
    auto* envelope = Find<KXGuiADSREnvelope> ("ampEnvelope");
    ASSERT_NE (envelope, nullptr);
    ASSERT_NE (envelope->adsrRecord, nullptr);
    EXPECT_TRUE (envelope->editable);
    EXPECT_EQ (envelope->leftMargin, 5) << "the module's node art is 10 pixels wide";
    EXPECT_TRUE (envelope->progressMarker.image.HasArt());
    EXPECT_NEAR (envelope->GetValues()[KXGuiADSREnvelope::SUSTAIN], 0.6, 1e-6);
    const auto held = PeakAfter (0.6);
    ASSERT_GT (held, 0.0f);

    // Down to the bottom: no sustain, so a held note dies out once its decay is over.
    auto& decayNode = *envelope->nodes[1];
    const auto from = envelope->GetSegment (KXGuiADSREnvelope::DECAY)->endPoint.roundToInt();
    DragSegmentNode (decayNode, from, { from + juce::Point<int> (0, 20), from + juce::Point<int> (0, 200) });
    EXPECT_DOUBLE_EQ (envelope->adsrRecord->sustain, 0.0);
    EXPECT_EQ (PeakAfter (0.6), 0.0f);
    EXPECT_EQ (Undo().getUndoDescription(), "Adjust Amp envelope");

    ASSERT_TRUE (Undo().undo());
    EXPECT_NEAR (envelope->adsrRecord->sustain, 0.6, 1e-6);
    EXPECT_NEAR (PeakAfter (0.6), held, held * 0.05f);
}

TEST_F (ModuleEnvelope, MarkerFollowsTheVoiceFromTheAudioThreadWithoutAllocating)
{
    auto* envelope = Find<KXGuiADSREnvelope> ("ampEnvelope");
    ASSERT_NE (envelope, nullptr);
    long allocations = -1;
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, BLOCK);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
        processor->processBlock (buffer, midi);
        midi.clear();
        ScopedAllocationCount count;
        for (int block = 0; block < 40; ++block)
            processor->processBlock (buffer, midi);
        allocations = count.Count();
    });
    audio.join();
    EXPECT_EQ (allocations, 0);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return envelope->progressMarker.isVisible(); }));
    EXPECT_EQ (envelope->markerSegment, KXGuiADSREnvelope::SUSTAIN) << "40 blocks in, the note sustains";
    ReleaseAll (60);
    EXPECT_FALSE (envelope->progressMarker.isVisible()) << "rendered on this thread: at once";
}

TEST_F (ModuleEnvelope, BentVelocityCurveLiftsSoftNotesAndSurvivesAPreset)
{
    auto* curve = Find<KXCurveControl> ("velocityCurve");
    ASSERT_NE (curve, nullptr);
    const auto soft = PeakAfter (0.05, 0.25f);
    const auto loud = PeakAfter (0.05, 1.0f);
    EXPECT_NEAR (soft / loud, 0.25f, 0.02f) << "a straight curve: level follows velocity";

    // The whole control drags the anti-diagonal point: 100 pixels up bends the curve fully.
    const auto e = [&] (juce::Point<int> at, bool dragged) {
        return MakeMouseEvent (*curve, at, { 50, 50 }, juce::ModifierKeys::leftButtonModifier, dragged);
    };
    curve->mouseDown (e ({ 50, 50 }, false));
    curve->mouseDrag (e ({ 50, -50 }, true));
    curve->mouseUp (e ({ 50, -50 }, true));
    EXPECT_EQ (curve->controlPoint1.load(), juce::Point<float> (0.0f, 1.0f));
    auto* host = processor->GetCore()->GetHost();
    for (const float p : { 0.0f, 0.25f, 0.5f, 0.75f, 1.0f })
    {
        SCOPED_TRACE (p);
        const auto point = host->ModuleCurve_GetCurvePosition (curve->id, p);
        EXPECT_FLOAT_EQ (point.x, p * p) << "x1 = max - y1 + min = 0";
        EXPECT_FLOAT_EQ (point.y, 2.0f * p - p * p);
    }
    EXPECT_NEAR (PeakAfter (0.05, 0.25f) / loud, 0.75f, 0.03f) << "level 2p - p² at p = √velocity";

    // A preset brings the bend back, not the control's default.
    auto* container = processor->GetCore()->GetGuiManager()->GetContainer();
    juce::ValueTree preset ("pd");
    container->SaveToPresetTree (preset);
    KXPrefs::get()->mSettings.DoubleClickToEdit = false;
    curve->mouseDoubleClick (MakeMouseEvent (*curve, { 50, 50 }, { 50, 50 }, juce::ModifierKeys::leftButtonModifier,
                                             false, 2));
    EXPECT_EQ (curve->controlPoint1.load(), juce::Point<float> (0.5f, 0.5f));
    EXPECT_NEAR (PeakAfter (0.05, 0.25f) / loud, 0.25f, 0.02f) << "the double-click straightens the curve";
    container->LoadFromPresetTree (preset);
    EXPECT_EQ (curve->controlPoint1.load(), juce::Point<float> (0.0f, 1.0f));
    EXPECT_NEAR (PeakAfter (0.05, 0.25f) / loud, 0.75f, 0.03f) << "read again after the preset";
}
