// Every value, whatever gives it, and every wholesale change of the instance take their places in one order, and the
// last word by that order is what the control shows, what the host reads, what a save holds on any thread and what
// the module plays. One table over changes x sources x moments x hosts: each cell gives one value at one moment of one
// change and checks the four, with a host that only reads and with one that hands back every report the instance
// makes on its message thread.

#include "HostStateHelpers.h"
#include "PresetInstanceFixture.h"

#include "core/AutomationParam.h"
#include "core/base/MessageConstants.h"
#include "core/DeferredQueue.h"
#include "core/interface/ModuleComponent.h"
#include "core/loading/ModulePackage.h"
#include "core/loading/ModuleSignature.h"
#include "gui/KXComponentUndo.h"
#include "online/KXInternet.h"
#include "prefs/KXPrefs.h"
#include "store/Catalog.h"
#include "support/HostThreadSave.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace
{
juce::ValueTree Read (const juce::MemoryBlock& chunk) { return juce::ValueTree::readFromData (chunk.getData(), chunk.getSize()); }

constexpr double GAIN_RANGE = 4.0;   // the gain runs from 0 to 4
constexpr double BASE_GAIN = 1.0;    // where every cell starts
constexpr double CHANGE_GAIN = 0.8;  // what a restore, a preset or an undo gives the gain
constexpr double SOURCE_GAIN = 3.0;  // what the host or the musician gives it
constexpr double CLICK_GAIN = 0.5;   // what the preset the musician clicks gives the gain
constexpr int CONTROLLER = 30;
constexpr int CONTROLLER_VALUE = 96;
constexpr int LEARNT_CONTROLLER = 31;   // what the musician learns for the gain
const char* const MEMBERS[] = { "attack_fast", "attack_medium", "attack_slow" };
constexpr int BASE_MEMBER = 0, CHANGE_MEMBER = 1, SOURCE_MEMBER = 2;

enum class Source
{
    hostThread,   ///< the host sets the gain on a thread of its own
    block,        ///< the host hands the gain to the audio thread with a block
    radio,        ///< the host switches a radio member on with a block
    radioOff,     ///< the host switches the radio member that is on off with a block, which the group refuses
    controller,   ///< a learnt controller moves the gain inside a block
    edit,         ///< the musician turns the knob
    learn         ///< learning armed on the gain (its menu's "MIDI Learn"), a new controller moved inside a block
};

enum class Moment
{
    before,       ///< given just before the change is asked for, not yet shown
    between,      ///< after the change took its place and before the message thread comes to it
    shownBetween, ///< the same, and the deferred queue's tick shows the value before the change is applied
    captured,     ///< the change has taken its place and nothing of it is applied
    exchanging,   ///< the module is away
    applied,      ///< the change is applied, the values set since not yet
    after         ///< once the change has ended
};

const char* Name (Source s)
{
    switch (s)
    {
        case Source::hostThread: return "host value on a host thread";
        case Source::block: return "host value with a block";
        case Source::radio: return "radio member";
        case Source::radioOff: return "refused radio off";
        case Source::controller: return "learnt controller";
        case Source::edit: return "musician's edit";
        case Source::learn: return "controller learnt";
    }
    return "";
}

const char* Name (Moment m)
{
    switch (m)
    {
        case Moment::before: return "before";
        case Moment::between: return "between";
        case Moment::shownBetween: return "between, shown";
        case Moment::captured: return "captured";
        case Moment::exchanging: return "exchanging";
        case Moment::applied: return "applied";
        case Moment::after: return "after";
    }
    return "";
}

/** A host that takes every report the instance makes on its message thread (VST3: `performEdit`) as a value of its
    own and hands it back as an input change of its next block, as JUCE's VST3 hosting does; it reads its own values.
    Reports made off the message thread (a block's output changes) reach only its edit controller, as there. A value
    the host sets itself takes the place of a report waiting to be handed back. */
class EchoingHost : private juce::AudioProcessorParameter::Listener
{
public:
    explicit EchoingHost (juce::AudioProcessor& p) : processor (p)
    {
        ReadAll();
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
    }
    ~EchoingHost() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
    }

    /** Reads every value from the instance, as the host does after it restored a state. */
    void ReadAll()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        values.clear();
        for (auto* parameter : processor.getParameters())
            values.push_back ({ parameter->getValue(), false });
    }

    /** The host's own value, which it hands to the instance itself. */
    void Sets (int index, float value)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        values[(size_t) index] = { value, false };
    }

    /** At the start of a block, on the audio thread: every report waiting goes back as an input change, which the
        wrapper passes on when it differs from the parameter's value. */
    void HandBack()
    {
        std::vector<std::pair<int, float>> back;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            for (size_t i = 0; i < values.size(); ++i)
                if (values[i].second)
                {
                    values[i].second = false;
                    back.emplace_back ((int) i, values[i].first);
                }
        }
        for (const auto& [index, value] : back)
            if (auto* parameter = processor.getParameters()[index]; parameter->getValue() != value)
                parameter->setValueNotifyingHost (value);
    }

    float Reads (int index) const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return values[(size_t) index].first;
    }

private:
    void parameterValueChanged (int index, float value) override
    {
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            return;
        const std::lock_guard<std::mutex> lock (mutex);
        if (juce::isPositiveAndBelow (index, (int) values.size()))
            values[(size_t) index] = { value, true };
    }
    void parameterGestureChanged (int, bool) override {}

    juce::AudioProcessor& processor;
    mutable std::mutex mutex;
    /** Per parameter: the value the host holds, and whether it is a report to hand back. */
    std::vector<std::pair<float, bool>> values;
};

std::optional<KXCore::ChangePhase> PhaseOf (Moment m)
{
    switch (m)
    {
        case Moment::captured: return KXCore::ChangePhase::captured;
        case Moment::exchanging: return KXCore::ChangePhase::exchanging;
        case Moment::applied: return KXCore::ChangePhase::applied;
        default: return std::nullopt;
    }
}

class ValueOrder : public HostStateTest
{
protected:
    void SetUp() override
    {
        HostStateTest::SetUp();
        if (HasFatalFailure())
            return;
        KXPrefs::get()->mSettings.bProgramChangesChangePresets = true;
        KXPrefs::get()->mSettings.bAskToSave = false;
        MakeWords();
    }

    void TearDown() override
    {
        echo.reset();
        KXCore::atChangePhaseForTests = nullptr;
        HostStateTest::TearDown();
    }

    /** The change's own word: a state to restore and a preset, both at the change's gain and member, with the
        controller learnt globally (a restore brings back the mappings it holds). */
    void MakeWords()
    {
        Mappings().ClearMappings (false);
        MapController (CONTROLLER, "gain");
        SetValue ("gain", CHANGE_GAIN);
        SetValue (MEMBERS[CHANGE_MEMBER], 1.0);
        Deliver();
        processor->getStateInformation (word);
        auto record = NewRecord ("Order", "Word");
        ASSERT_TRUE (Presets().SavePreset (record, true));
        presetFile = record.location;
        Deliver();
        SetValue ("gain", CLICK_GAIN);
        SetValue (MEMBERS[BASE_MEMBER], 1.0);
        Deliver();
        auto click = NewRecord ("Clicked", "Click");
        ASSERT_TRUE (Presets().SavePreset (click, true));
        clickedFile = click.location;
        Deliver();
    }

    /** Every cell starts here: gain and member at their bases, nothing waiting, the blocks running at 48 kHz. */
    void Baseline()
    {
        processor->prepareToPlay (48000.0, 512);
        // A controller learnt in the cell before gave the gain another source.
        Mappings().SetLearnMode (false);
        if (GainSource() != CONTROLLER)
        {
            Mappings().ClearMappings (false);
            MapController (CONTROLLER, "gain");
        }
        SetValue ("gain", BASE_GAIN);
        SetValue (MEMBERS[BASE_MEMBER], 1.0);
        Settle();
    }

    /** The controller number of the gain's newest mapping, as its menu shows it; -1 for none. */
    int GainSource()
    {
        CorvaneMapping mapping (&Core());
        auto* gain = Control ("gain");
        if (gain == nullptr || ! Mappings().FindNewestMappingOf (gain->id, mapping) || mapping.data.message == nullptr
            || ! mapping.data.message->isController())
            return -1;
        return mapping.data.message->getControllerNumber();
    }

    /** Learning armed on the gain for one source, as its menu's "MIDI Learn" arms it. */
    void ArmLearn()
    {
        if (auto* gain = Control ("gain"); gain != nullptr && ! Mappings().IsLearning())
        {
            Mappings().SetLearnMode (true);
            EXPECT_TRUE (Mappings().SetLearnControl (gain, true));
        }
    }

    AutoParameter* Parameter (const char* control)
    {
        auto* component = Control (control);
        return component != nullptr ? component->autoParameter.load() : nullptr;
    }

    /** A block on a thread of its own, as the host's audio thread runs one, with `midi` in it. An echoing host hands
        back the reports first. */
    void Block (juce::MidiBuffer midi = {}, std::function<void()> beforeBlock = {})
    {
        std::thread ([&] {
            if (echo)
                echo->HandBack();
            if (beforeBlock)
                beforeBlock();
            juce::AudioBuffer<float> buffer (2, 512);
            buffer.clear();
            processor->processBlock (buffer, midi);
        }).join();
    }

    /** Gives the source's value, on the thread it comes from. */
    void Give (Source source)
    {
        const int gainIndex = 0;
        auto* gain = processor->getParameters()[gainIndex];
        const auto hostSets = [this] (juce::AudioProcessorParameter* parameter, float value) {
            if (echo)
                echo->Sets (parameter->getParameterIndex(), value);
        };
        switch (source)
        {
            case Source::hostThread:
                hostSets (gain, (float) (SOURCE_GAIN / GAIN_RANGE));
                std::thread ([gain] { gain->setValue ((float) (SOURCE_GAIN / GAIN_RANGE)); }).join();
                break;
            case Source::block:
                hostSets (gain, (float) (SOURCE_GAIN / GAIN_RANGE));
                Block ({}, [gain] { gain->setValue ((float) (SOURCE_GAIN / GAIN_RANGE)); });
                break;
            case Source::radio:
            {
                auto* member = radioParameter;
                hostSets (member, 1.0f);
                Block ({}, [member] { member->setValue (1.0f); });
                break;
            }
            case Source::radioOff:
            {
                // The member that is on as the host's parameters hold it now (the controls may be away).
                refusedMember = -1;
                for (int i = 0; i < 3 && refusedMember < 0; ++i)
                    if (processor->getParameters()[radioIndexBase + i]->getValue() >= 0.5f)
                        refusedMember = i;
                if (refusedMember < 0)
                {
                    ADD_FAILURE() << "no member is on";
                    break;
                }
                auto* member = processor->getParameters()[radioIndexBase + refusedMember];
                hostSets (member, 0.0f);
                Block ({}, [member] { member->setValue (0.0f); });
                break;
            }
            case Source::controller:
            {
                juce::MidiBuffer midi;
                midi.addEvent (juce::MidiMessage::controllerEvent (1, CONTROLLER, CONTROLLER_VALUE), 0);
                Block (midi);
                break;
            }
            case Source::edit:
                if (auto* slider = dynamic_cast<juce::Slider*> (Control ("gain")->widget))
                    slider->setValue (SOURCE_GAIN, juce::sendNotificationSync);
                else
                    ADD_FAILURE() << "the gain has no slider";
                break;
            case Source::learn:
            {
                // Armed before the change where the change takes the knob away; after it, here.
                ArmLearn();
                juce::MidiBuffer midi;
                midi.addEvent (juce::MidiMessage::controllerEvent (1, LEARNT_CONTROLLER, CONTROLLER_VALUE), 0);
                Block (midi);
                break;
            }
        }
    }

    static double SourceGain (Source source)
    {
        return source == Source::controller || source == Source::learn ? GAIN_RANGE * CONTROLLER_VALUE / 127.0
                                                                       : SOURCE_GAIN;
    }

    /** Waits until no value waits for a widget and the messages are delivered. */
    void Settle()
    {
        Deliver();
        EXPECT_TRUE (PumpMessagesUntil ([this] {
            for (const char* name : { "gain", MEMBERS[0], MEMBERS[1], MEMBERS[2] })
                if (auto* control = Control (name); control != nullptr && control->valueModel.HasPosted())
                    return false;
            return true;
        }));
        Deliver();
    }

    /** The gain the module plays: its state block carries it. */
    double ModuleGain()
    {
        struct
        {
            std::int32_t version;
            float gain;
        } state {};
        const auto block = ModuleState();
        if (block.getSize() < sizeof (state))
            return -1.0;
        std::memcpy (&state, block.getData(), sizeof (state));
        return state.gain;
    }

    /** An echoing host hands back what the instance reported, and is told on the message thread what it owes. */
    void SettleWithTheHost()
    {
        if (! echo)
            return;
        for (int round = 0; round < 2; ++round)
        {
            Block();
            EXPECT_TRUE (PumpMessagesUntil ([this] { return ! processor->OwesReportsToMessageThread(); }));
            Settle();
        }
    }

    /** The four agree on the gain and on the member that is on, and both are what the order says. An echoing host
        reads the gain so too unless a learnt controller moved it last (its own moves are not told), and it reads the
        member whose "off" was refused as the instance holds it. */
    void ExpectFour (double gain, int member, Source source)
    {
        if (echo)
        {
            const int gainIndex = Parameter ("gain")->getParameterIndex();
            if ((source != Source::controller && source != Source::learn)
                || std::abs (gain - SourceGain (source)) > 1.0e-6)
            {
                EXPECT_NEAR (GAIN_RANGE * echo->Reads (gainIndex), gain, 1.0e-4) << "what the echoing host reads";
            }
            if (source == Source::radioOff && refusedMember >= 0)
            {
                EXPECT_EQ (echo->Reads (radioIndexBase + refusedMember) >= 0.5f, refusedMember == member)
                    << "what the echoing host reads of the member refused";
            }
        }
        ExpectFour (gain, member);
    }

    /** The four agree on the gain and on the member that is on, and both are what the order says. */
    void ExpectFour (double gain, int member)
    {
        juce::MemoryBlock chunk;
        processor->getStateInformation (chunk);
        const auto saves = std::vector<juce::ValueTree> { Read (chunk), SaveOnAHostThread (*processor) };

        EXPECT_NEAR (Control ("gain")->GetComponentValue(), gain, 1.0e-4) << "the knob";
        EXPECT_NEAR (GAIN_RANGE * Parameter ("gain")->getValue(), gain, 1.0e-4) << "what the host reads";
        for (const auto& state : saves)
            EXPECT_NEAR ((double) PanelOf (state)["gain"], gain, 1.0e-4) << "a save";
        EXPECT_NEAR (ModuleGain(), gain, 1.0e-4) << "what the module plays";

        for (int i = 0; i < 3; ++i)
        {
            SCOPED_TRACE (MEMBERS[i]);
            const bool on = i == member;
            auto* control = Control (MEMBERS[i]);
            auto* button = dynamic_cast<juce::Button*> (control->widget);
            ASSERT_NE (button, nullptr);
            EXPECT_EQ (button->getToggleState(), on) << "the member";
            EXPECT_EQ (Parameter (MEMBERS[i])->getValue() >= 0.5f, on) << "what the host reads";
            for (const auto& state : saves)
                EXPECT_EQ ((bool) PanelOf (state)[MEMBERS[i]], on) << "a save";
            EXPECT_EQ (control->moduleComponent->GetCurrentValue() >= 0.5, on) << "what the module plays";
        }
    }

    /** Gives `source` when the running change reaches `phase`, once. */
    void GiveAt (KXCore::ChangePhase phase, Source source, bool& given)
    {
        given = false;
        KXCore::atChangePhaseForTests = [this, phase, source, &given] (KXCore::ChangePhase reached) {
            if (reached != phase || given)
                return;
            given = true;
            Give (source);
        };
    }

    juce::MemoryBlock word;
    juce::String presetFile, clickedFile;
    AutoParameter* radioParameter = nullptr;
    /** The automation index of the first member, as the host addresses it before the module has loaded. */
    int radioIndexBase = 0;
    int refusedMember = -1;
    std::optional<EchoingHost> echo;
};

/** One row of the table: a wholesale change, what it gives the gain and the radio group (none when it leaves them),
    and the moments at which a value can meet it. */
struct Change
{
    const char* name;
    std::optional<double> gain;
    std::optional<int> member;
    std::vector<Moment> moments;
    /** Readies the change (an undo history, a module aside); runs after the baseline. */
    std::function<void()> ready;
    /** Asks for the change and lets it run to its end; `between` is called where its moment is, if it has one. */
    std::function<void (const std::function<void()>& between)> run;
    /** Whether the cell starts a fresh instance (the change is the first module load). */
    bool freshInstance = false;
    /** Whether the change's phases are the ones after its `between` moment: a restore kept until the first load is
        applied to the placeholders first, and its place in the load is what the phase moments mean. */
    bool phasesFollowBetween = false;
    /** Whether a value given `between` comes before the change's word (a program change that the musician's click
        on another preset follows there). */
    bool betweenPrecedesWord = false;
};
} // namespace

TEST_F (ValueOrder, EveryValueAndEveryWholesaleChangeTakeTheirPlaceInOneOrder)
{
    const auto package = ProductFolder().getChildFile ("Plugin").getChildFile ("plugindatafile");
    const auto aside = home.getChildFile ("aside");
    // A host reads every value again after it restored a state.
    const auto restoreOnHostThread = [this] {
        std::thread ([this] { processor->setStateInformation (word.getData(), (int) word.getSize()); }).join();
        if (echo)
            echo->ReadAll();
    };
    const auto download = [&] {
        ASSERT_TRUE (aside.moveFileTo (package));
        KXInternet::get()->mCatalog.sendActionMessage (CATALOG_PLUGIN_DOWNLOADED);
        ASSERT_TRUE (PumpMessagesUntil ([&] { return Core().mModule.load() != nullptr && ! Core().mKeptPluginState.isValid(); }));
        // The host reads the parameters again once the instance says their information changed.
        if (echo)
            echo->ReadAll();
    };
    const auto undoable = [this] {
        auto& undo = Core().GetUndoManager();
        undo.clearUndoHistory();
        undo.beginNewTransaction();
        undo.perform (new KXComponentUndo (&Core(), Control ("gain"), CHANGE_GAIN, BASE_GAIN, false));
        undo.beginNewTransaction();
    };

    // An update: the module's own build again under the next build number, signed with the key the shell trusts.
    const auto stageUpdate = [&] {
        ModulePackage built;
        ASSERT_TRUE (built.Read (package.getFullPathName(), KXPrefs::TrustedModuleKey()));
        const auto key = ModuleSignature::FromHex (juce::File (PLINKETT_SECRET_KEY_FILE).loadFileAsString(),
                                                   ModuleSignature::SECRET_KEY_BYTES);
        const auto update = package.getSiblingFile ("plugindatafile_update");
        ASSERT_TRUE (ModulePackage::Write (update, Core().GetContainer()->mBuildNumber + 1, built.code, built.rez, key));
    };

    using M = Moment;
    const int radioIndex = Parameter (MEMBERS[SOURCE_MEMBER])->getParameterIndex();
    ASSERT_GE (radioIndex, 0);
    const auto packageBack = [&] {
        if (aside.existsAsFile())
        {
            ASSERT_TRUE (aside.moveFileTo (package));
        }
    };
    const std::vector<Change> changes = {
        { "a host restore on the message thread", CHANGE_GAIN, CHANGE_MEMBER, { M::before, M::captured, M::applied, M::after }, {},
          [this] (auto&) {
              processor->setStateInformation (word.getData(), (int) word.getSize());
              if (echo)
                  echo->ReadAll();
          } },
        { "a host restore applied later", CHANGE_GAIN, CHANGE_MEMBER,
          { M::before, M::between, M::shownBetween, M::applied, M::after }, {},
          [&] (auto& between) {
              restoreOnHostThread();
              between();
              Deliver();
          } },
        { "a host restore applied whole after a module reload met it", CHANGE_GAIN, CHANGE_MEMBER,
          { M::before, M::between, M::shownBetween, M::after }, {},
          [&] (auto& between) {
              restoreOnHostThread();
              between();
              Core().GetGuiManager()->ReloadPlugin (false);
              Deliver();
          } },
        { "a host restore kept until the first load", CHANGE_GAIN, CHANGE_MEMBER,
          { M::before, M::between, M::shownBetween, M::applied, M::after },
          [&] {
              packageBack();
              ASSERT_TRUE (package.moveFileTo (aside));
          },
          [&] (auto& between) {
              restoreOnHostThread();
              Deliver();
              between();
              download();
          },
          true, true },
        { "a module reload", std::nullopt, std::nullopt, { M::before, M::captured, M::exchanging, M::applied, M::after }, {},
          [this] (auto&) { Core().GetGuiManager()->ReloadPlugin (false); } },
        { "a module update", std::nullopt, std::nullopt, { M::before, M::captured, M::exchanging, M::applied, M::after },
          stageUpdate,
          [this] (auto&) {
              const int build = Core().GetContainer()->mBuildNumber;
              Core().GetGuiManager()->ReloadPlugin (false);
              EXPECT_EQ (Core().GetContainer()->mBuildNumber, build + 1) << "the update was not installed";
          } },
        { "the first load after a download", std::nullopt, std::nullopt, { M::before, M::applied, M::after },
          [&] {
              packageBack();
              ASSERT_TRUE (package.moveFileTo (aside));
          },
          [&] (auto&) { download(); },
          true },
        { "a preset load from the browser", CHANGE_GAIN, CHANGE_MEMBER, { M::before, M::captured, M::applied, M::after }, {},
          [this] (auto&) { EXPECT_TRUE (Presets().LoadPreset (presetFile, true)); } },
        { "a program change at its block", CHANGE_GAIN, CHANGE_MEMBER,
          { M::before, M::between, M::shownBetween, M::captured, M::applied, M::after },
          [this] {
              Presets().SetCategory ("Order");
              ASSERT_EQ (Presets().NumPresetsInCurrentCategory(), 1);
          },
          [this] (auto& between) {
              juce::MidiBuffer midi;
              midi.addEvent (juce::MidiMessage::programChange (1, 0), 0);
              Presets().mCurrentPresetRecord = {};
              Block (midi);
              between();
              ASSERT_TRUE (PumpMessagesUntil ([this] { return Presets().mCurrentPresetRecord.name == "Word"; }));
          } },
        { "a program change served after the musician's click on another preset", CLICK_GAIN, BASE_MEMBER,
          { M::before, M::between, M::after },
          [this] {
              Presets().SetCategory ("Order");
              ASSERT_EQ (Presets().NumPresetsInCurrentCategory(), 1);
          },
          [this] (auto& between) {
              juce::MidiBuffer midi;
              midi.addEvent (juce::MidiMessage::programChange (1, 0), 0);
              Block (midi);
              between();
              // Within the same editor tick: the click comes before the message thread serves the change.
              EXPECT_TRUE (Presets().LoadPreset (clickedFile, true));
              EXPECT_TRUE (PumpMessagesUntil ([this] { return ! Core().mProgramChangePending.load(); }));
              Deliver();
              EXPECT_EQ (Presets().mCurrentPresetRecord.name, "Click");
          },
          false, false, true },
        { "a new preset", BASE_GAIN, BASE_MEMBER, { M::before, M::captured, M::applied, M::after }, {},
          [this] (auto&) { Core().GetGuiManager()->OnNewPresetClicked (true); } },
        { "an undo", CHANGE_GAIN, std::nullopt, { M::before, M::after }, undoable,
          [this] (auto&) { EXPECT_TRUE (Core().GetUndoManager().undo()); } },
        { "a redo", BASE_GAIN, std::nullopt, { M::before, M::after },
          [&] {
              undoable();
              Core().GetUndoManager().undo();
          },
          [this] (auto&) { EXPECT_TRUE (Core().GetUndoManager().redo()); } },
        { "a release and a prepare", std::nullopt, std::nullopt, { M::before, M::after }, {},
          [this] (auto&) {
              processor->releaseResources();
              processor->prepareToPlay (48000.0, 512);
          } },
    };
    const Source sources[] = { Source::hostThread, Source::block,      Source::radio,
                               Source::radioOff,   Source::controller, Source::edit,
                               Source::learn };
    radioIndexBase = Parameter (MEMBERS[0])->getParameterIndex();

    for (const bool echoing : { false, true })
    for (const auto& change : changes)
        for (const auto source : sources)
            for (const auto moment : change.moments)
            {
                // The musician edits on the message thread, never inside a change that runs there; before the first
                // load there is no knob to turn and no controller learnt, and after it only a restore brings one.
                const bool messageThreadPhase = PhaseOf (moment).has_value();
                if (source == Source::edit && messageThreadPhase)
                    continue;
                // Before the first load no member is on to be switched off.
                if (change.freshInstance
                    && (source == Source::edit || source == Source::controller || source == Source::learn)
                    && (moment == M::before || moment == M::between || moment == M::shownBetween || ! change.member))
                    continue;
                if (change.freshInstance && source == Source::radioOff
                    && (moment == M::before || moment == M::between || moment == M::shownBetween))
                    continue;
                SCOPED_TRACE (juce::String (change.name) + " x " + Name (source) + " x " + Name (moment)
                              + (echoing ? " x a host that hands back every report" : ""));

                // A first load starts from an instance without its module; the module's defaults are the baseline.
                echo.reset();
                if (change.freshInstance)
                {
                    change.ready();
                    StartInstance();
                    ASSERT_EQ (Core().mModule.load(), nullptr);
                    radioParameter = dynamic_cast<AutoParameter*> (processor->getParameters()[radioIndex]);
                    ASSERT_NE (radioParameter, nullptr);
                    processor->prepareToPlay (48000.0, 512);
                }
                else
                {
                    Baseline();
                    radioParameter = Parameter (MEMBERS[SOURCE_MEMBER]);
                    ASSERT_NE (radioParameter, nullptr);
                    if (change.ready)
                        change.ready();
                }
                if (echoing)
                    echo.emplace (*processor);

                bool given = moment != M::captured && moment != M::exchanging && moment != M::applied;
                const auto armPhase = [&] {
                    if (const auto phase = PhaseOf (moment))
                        GiveAt (*phase, source, given);
                };
                if (! change.phasesFollowBetween)
                    armPhase();
                if (source == Source::learn && moment != M::after)
                    ArmLearn();
                if (moment == M::before)
                    Give (source);
                change.run ([&] {
                    if (moment == M::between || moment == M::shownBetween)
                        Give (source);
                    if (moment == M::shownBetween)
                        Core().GetDeferredQueue()->timerCallback();
                    if (change.phasesFollowBetween)
                        armPhase();
                });
                KXCore::atChangePhaseForTests = nullptr;
                if (moment == M::after)
                    Give (source);
                Settle();
                SettleWithTheHost();
                ASSERT_TRUE (given) << "the change never reached the moment";
                radioParameter = Parameter (MEMBERS[SOURCE_MEMBER]);

                // The last word by the order: the source's value unless the change came after it and gives its own.
                // The module's defaults (a first load) are the baseline's values. A refused "off" changes nothing.
                const bool sourceLast = moment != M::before && ! (moment == M::between && change.betweenPrecedesWord);
                const bool onGain = source != Source::radio && source != Source::radioOff;
                double gain = change.gain.value_or (BASE_GAIN);
                int member = change.member.value_or (BASE_MEMBER);
                if (onGain && (sourceLast || ! change.gain))
                    gain = SourceGain (source);
                if (source == Source::radio && (sourceLast || ! change.member))
                    member = SOURCE_MEMBER;
                ExpectFour (gain, member, source);
                // A controller learnt after the change began is the gain's source, on the knob there is now, as its
                // menu shows it.
                if (source == Source::learn && sourceLast)
                {
                    EXPECT_EQ (GainSource(), LEARNT_CONTROLLER) << "the learnt mapping";
                }
            }
}

TEST_F (ValueOrder, TwoHandsOnOneKnobEndOnTheLaterWordEveryTime)
{
    // The host sets the gain on the message thread while a learnt controller moves it on the audio thread, the two
    // a few microseconds apart either way: the control, the host, both saves and the module end on the later of the
    // two by the order, every time.
    constexpr int TRIES = 1000;
    Baseline();
    auto* gain = Parameter ("gain");
    ASSERT_NE (gain, nullptr);
    int splits = 0;
    for (int attempt = 0; attempt < TRIES && splits < 5; ++attempt)
    {
        const int controllerValue = 1 + attempt % 126;
        const float hostValue = (float) ((attempt % 61) + 0.5) / 127.0f;
        const auto before = AutoParameter::MarkNow();

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, CONTROLLER, controllerValue), 0);
        std::atomic<int> ready { 0 };
        std::thread audio ([&] {
            juce::AudioBuffer<float> buffer (2, 512);
            ++ready;
            while (ready.load() < 2)
            {
            }
            processor->processBlock (buffer, midi);
        });
        ++ready;
        while (ready.load() < 2)
        {
        }
        // The host's value lands anywhere from before the block's mapping pass to after it.
        for (volatile int spin = 0; spin < (attempt % 40) * 50; spin = spin + 1)
        {
        }
        gain->setValue (hostValue);
        audio.join();
        Core().GetContainer()->ApplyPostedValues();
        Deliver();

        float latest = 0.0f;
        ASSERT_TRUE (gain->ValueSetSince (before, latest));
        const double word = GAIN_RANGE * latest;
        juce::MemoryBlock chunk;
        processor->getStateInformation (chunk);
        const double knob = Control ("gain")->GetComponentValue(), host = GAIN_RANGE * gain->getValue(),
                     save = PanelOf (Read (chunk))["gain"], hostThreadSave = PanelOf (SaveOnAHostThread (*processor))["gain"],
                     module = ModuleGain();
        const bool agree = std::abs (knob - word) < 1.0e-4 && std::abs (host - word) < 1.0e-4
                           && std::abs (save - word) < 1.0e-4 && std::abs (hostThreadSave - word) < 1.0e-4
                           && std::abs (module - word) < 1.0e-4;
        if (! agree)
        {
            ++splits;
            ADD_FAILURE() << "try " << attempt << ": the later word " << word << ", the knob " << knob << ", the host "
                          << host << ", the saves " << save << " and " << hostThreadSave << ", the module " << module;
        }
    }
    EXPECT_EQ (splits, 0);
}
