// Every value, whatever gives it, and every wholesale change of the instance take their places in one order, and the
// last word by that order is what the control shows, what the host reads, what a save holds on any thread and what
// the module plays. One table over changes x sources x moments: each cell gives one value at one moment of one change
// and checks the four.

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

#include <cstring>
#include <functional>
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
constexpr int CONTROLLER = 30;
constexpr int CONTROLLER_VALUE = 96;
const char* const MEMBERS[] = { "attack_fast", "attack_medium", "attack_slow" };
constexpr int BASE_MEMBER = 0, CHANGE_MEMBER = 1, SOURCE_MEMBER = 2;

enum class Source
{
    hostThread,   ///< the host sets the gain on a thread of its own
    block,        ///< the host hands the gain to the audio thread with a block
    radio,        ///< the host switches a radio member on with a block
    controller,   ///< a learnt controller moves the gain inside a block
    edit          ///< the musician turns the knob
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
        case Source::controller: return "learnt controller";
        case Source::edit: return "musician's edit";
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
    }

    /** Every cell starts here: gain and member at their bases, nothing waiting, the blocks running at 48 kHz. */
    void Baseline()
    {
        processor->prepareToPlay (48000.0, 512);
        if (Mappings().NumMappings() == 0)
            MapController (CONTROLLER, "gain");
        SetValue ("gain", BASE_GAIN);
        SetValue (MEMBERS[BASE_MEMBER], 1.0);
        Settle();
    }

    AutoParameter* Parameter (const char* control)
    {
        auto* component = Control (control);
        return component != nullptr ? component->autoParameter.load() : nullptr;
    }

    /** A block on a thread of its own, as the host's audio thread runs one, with `midi` in it. */
    void Block (juce::MidiBuffer midi = {}, std::function<void()> beforeBlock = {})
    {
        std::thread ([&] {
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
        switch (source)
        {
            case Source::hostThread:
                std::thread ([gain] { gain->setValue ((float) (SOURCE_GAIN / GAIN_RANGE)); }).join();
                break;
            case Source::block:
                Block ({}, [gain] { gain->setValue ((float) (SOURCE_GAIN / GAIN_RANGE)); });
                break;
            case Source::radio:
            {
                auto* member = radioParameter;
                Block ({}, [member] { member->setValue (1.0f); });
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
        }
    }

    static double SourceGain (Source source)
    {
        return source == Source::controller ? GAIN_RANGE * CONTROLLER_VALUE / 127.0 : SOURCE_GAIN;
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
    juce::String presetFile;
    AutoParameter* radioParameter = nullptr;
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
};
} // namespace

TEST_F (ValueOrder, EveryValueAndEveryWholesaleChangeTakeTheirPlaceInOneOrder)
{
    const auto package = ProductFolder().getChildFile ("Plugin").getChildFile ("plugindatafile");
    const auto aside = home.getChildFile ("aside");
    const auto restoreOnHostThread = [this] {
        std::thread ([this] { processor->setStateInformation (word.getData(), (int) word.getSize()); }).join();
    };
    const auto download = [&] {
        ASSERT_TRUE (aside.moveFileTo (package));
        KXInternet::get()->mCatalog.sendActionMessage (CATALOG_PLUGIN_DOWNLOADED);
        ASSERT_TRUE (PumpMessagesUntil ([&] { return Core().mModule.load() != nullptr && ! Core().mKeptPluginState.isValid(); }));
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
          [this] (auto&) { processor->setStateInformation (word.getData(), (int) word.getSize()); } },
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
    const Source sources[] = { Source::hostThread, Source::block, Source::radio, Source::controller, Source::edit };

    for (const auto& change : changes)
        for (const auto source : sources)
            for (const auto moment : change.moments)
            {
                // The musician edits on the message thread, never inside a change that runs there; before the first
                // load there is no knob to turn and no controller learnt, and after it only a restore brings one.
                const bool messageThreadPhase = PhaseOf (moment).has_value();
                if (source == Source::edit && messageThreadPhase)
                    continue;
                if (change.freshInstance && (source == Source::edit || source == Source::controller)
                    && (moment == M::before || moment == M::between || moment == M::shownBetween || ! change.member))
                    continue;
                SCOPED_TRACE (juce::String (change.name) + " x " + Name (source) + " x " + Name (moment));

                // A first load starts from an instance without its module; the module's defaults are the baseline.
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

                bool given = moment != M::captured && moment != M::exchanging && moment != M::applied;
                const auto armPhase = [&] {
                    if (const auto phase = PhaseOf (moment))
                        GiveAt (*phase, source, given);
                };
                if (! change.phasesFollowBetween)
                    armPhase();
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
                ASSERT_TRUE (given) << "the change never reached the moment";
                radioParameter = Parameter (MEMBERS[SOURCE_MEMBER]);

                // The last word by the order: the source's value unless the change came after it and gives its own.
                // The module's defaults (a first load) are the baseline's values.
                const bool sourceLast = moment != M::before;
                const bool onGain = source != Source::radio;
                double gain = change.gain.value_or (BASE_GAIN);
                int member = change.member.value_or (BASE_MEMBER);
                if (onGain && (sourceLast || ! change.gain))
                    gain = SourceGain (source);
                if (! onGain && (sourceLast || ! change.member))
                    member = SOURCE_MEMBER;
                ExpectFour (gain, member);
            }
}
