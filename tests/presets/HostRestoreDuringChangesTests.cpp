// A host restores its project on a thread of its own while the message thread changes the whole instance: the module
// reloaded, presets loaded back to back, the first module loaded after a download. A restore is the host's last
// word: the instance ends with the restored state whole, and a save made after the restore returned answers with it.

#include "HostStateHelpers.h"
#include "PresetInstanceFixture.h"

#include "core/AutomationParam.h"
#include "core/base/MessageConstants.h"
#include "core/interface/KXHost.h"
#include "online/KXInternet.h"
#include "store/Catalog.h"
#include "support/HostThreadSave.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <thread>
#include <utility>
#include <vector>

namespace
{
juce::ValueTree Read (const juce::MemoryBlock& chunk) { return juce::ValueTree::readFromData (chunk.getData(), chunk.getSize()); }

/** Restores `chunk` on a host's thread of its own, once `ready` says so (polled), and saves right after the
    restore has returned; waits for neither the message thread nor anything on it. */
class RestoringHostThread
{
public:
    RestoringHostThread (juce::AudioProcessor& p, const juce::MemoryBlock& c, std::function<bool()> r = {})
        : processor (p), chunk (c), ready (std::move (r)), thread ([this] { Run(); })
    {
    }
    ~RestoringHostThread()
    {
        abandoned = true;
        Join();
    }

    /** The save made right after the restore returned. */
    juce::ValueTree Join()
    {
        if (thread.joinable())
            thread.join();
        return Read (savedAfter);
    }

    std::atomic<bool> restored { false };

private:
    void Run()
    {
        while (ready && ! ready())
        {
            if (abandoned)
                return;
            std::this_thread::yield();
        }
        processor.setStateInformation (chunk.getData(), (int) chunk.getSize());
        restored = true;
        processor.getStateInformation (savedAfter);
    }

    juce::AudioProcessor& processor;
    std::atomic<bool> abandoned { false };
    const juce::MemoryBlock& chunk;
    std::function<bool()> ready;
    juce::MemoryBlock savedAfter;
    std::thread thread;
};

class HostRestoreDuringChanges : public HostStateTest
{
protected:
    /** Makes the instance's sound: `gain`, `tone` (both reach the module's own state), only a preset mapping of
        controller `cc` on "sine", and a preset record of `name`. Gives the state a host saves of it. */
    juce::MemoryBlock MakeState (double gain, double tone, int cc, const juce::String& name)
    {
        SetValue ("gain", gain);
        SetValue ("tone", tone);
        Mappings().ClearMappings (false);
        MapController (cc, "sine");
        Presets().mCurrentPresetRecord.displayName = name;
        Presets().mCurrentPresetRecord.name = name;
        juce::MemoryBlock chunk;
        processor->getStateInformation (chunk);
        return chunk;
    }

    /** The state `chunk` holds is the instance's whole: what a save gives, on a host's thread and on this one, and
        what the controls and the module hold. */
    void ExpectWhole (const juce::MemoryBlock& chunk)
    {
        const auto expected = Read (chunk);
        const auto onHostThread = SaveOnAHostThread (*processor);
        juce::MemoryBlock saved;
        processor->getStateInformation (saved);
        for (const auto& state : { onHostThread, Read (saved) })
        {
            EXPECT_TRUE (AlikeTrees (state.getChildWithName ("pt"), expected.getChildWithName ("pt")))
                << state.getChildWithName ("pt").toXmlString() << "\n----\n" << expected.getChildWithName ("pt").toXmlString();
            EXPECT_TRUE (AlikeTrees (state.getChildWithName ("curpreset"), expected.getChildWithName ("curpreset")));
        }
        EXPECT_NEAR (Control ("gain")->GetComponentValue(), (double) PanelOf (expected)["gain"], 1.0e-6);
        EXPECT_NEAR (Control ("tone")->GetComponentValue(), (double) PanelOf (expected)["tone"], 1.0e-6);
        const auto* moduleState = PanelOf (expected)["ModuleStateData"].getBinaryData();
        ASSERT_NE (moduleState, nullptr);
        EXPECT_EQ (ModuleState(), *moduleState) << "the module does not hold the restored state";
    }

    /** Whether a module call from another thread would be refused now: the module is being exchanged. */
    bool ModuleExchanging() { return KXCore::ModuleUse (Core()).get() == nullptr; }

    /** Reloads the module while a host's module call is under way on a thread of its own: the call has begun before
        the reload does, so the exchange waits for it, and `duringTheExchange` runs on that thread once the exchange
        has begun. */
    void ReloadDuringAHostsModuleCall (const std::function<void()>& duringTheExchange)
    {
        std::atomic<bool> holding { false }, reloadReturned { false };
        std::thread host ([&] {
            const KXCore::ModuleUse use (Core());
            const bool used = use.get() != nullptr;
            holding = true;
            if (! used)
            {
                ADD_FAILURE() << "the host's module call was refused before the reload";
                return;
            }
            // The exchange cannot end while this call lasts: a reload that returned has exchanged nothing.
            while (! ModuleExchanging())
            {
                if (reloadReturned)
                {
                    ADD_FAILURE() << "the reload exchanged no module";
                    return;
                }
                std::this_thread::yield();
            }
            duringTheExchange();
        });
        // On a busy machine the host's thread may start only after a reload begun at once has ended.
        while (! holding)
            std::this_thread::yield();
        Core().GetGuiManager()->ReloadPlugin (false);
        reloadReturned = true;
        host.join();
    }
};
} // namespace

TEST_F (HostRestoreDuringChanges, ARestoreDuringAModuleReloadIsTheStateAfterIt)
{
    const auto restored = MakeState (3.2, 0.1, 21, "Restored");
    const auto other = MakeState (0.8, 0.9, 22, "Before");
    Deliver();

    struct Case
    {
        const char* when;
        bool insideTheExchange;
    };
    const Case cases[] = {
        // Pinned: a host's module call is under way when the exchange begins, and the restore comes while the
        // exchange waits for it, so the module cannot take the restore's values.
        { "while the module is exchanged", true },
        // Wherever it lands in reloads made back to back, before or after the restore returned.
        { "among reloads back to back", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.when);
        juce::ValueTree savedAfter;
        if (c.insideTheExchange)
        {
            ReloadDuringAHostsModuleCall ([&] { savedAfter = RestoringHostThread (*processor, restored).Join(); });
        }
        else
        {
            RestoringHostThread host (*processor, restored);
            for (int reload = 0; reload < 3 || ! host.restored; ++reload)
                Core().GetGuiManager()->ReloadPlugin (false);
            Core().GetGuiManager()->ReloadPlugin (false);
            savedAfter = host.Join();
        }
        ASSERT_NE (Core().mModule.load(), nullptr);
        EXPECT_TRUE (AlikeTrees (savedAfter.getChildWithName ("pt"), Read (restored).getChildWithName ("pt")))
            << "a save right after the restore returned: " << savedAfter.getChildWithName ("pt").toXmlString();

        // Before the message thread comes round to the restore, and after.
        const auto beforeDelivery = SaveOnAHostThread (*processor);
        EXPECT_TRUE (AlikeTrees (beforeDelivery.getChildWithName ("pt"), Read (restored).getChildWithName ("pt")))
            << beforeDelivery.getChildWithName ("pt").toXmlString();
        Deliver();
        ExpectWhole (restored);

        // Back to the other sound for the next case.
        processor->setStateInformation (other.getData(), (int) other.getSize());
        Deliver();
        ExpectWhole (other);
    }
}

TEST_F (HostRestoreDuringChanges, ARestoreDuringPresetLoadsBackToBackIsTheStateAfterThem)
{
    const auto files = SaveTwoSounds();
    ASSERT_FALSE (HasFailure()) << "the presets were not saved";
    const auto restored = MakeState (3.2, 0.4, 21, "Restored");
    ASSERT_TRUE (Presets().LoadPreset (files[0], false));
    Deliver();

    // Several rounds, so that restores land at different points of a load.
    for (int round = 0; round < 10; ++round)
    {
        SCOPED_TRACE (round);
        RestoringHostThread host (*processor, restored);
        // Loads go on until the restore has returned, and a few after it, before the message thread comes round.
        int after = 0;
        for (int load = 0; after < 2; ++load)
        {
            after += host.restored ? 1 : 0;
            ASSERT_TRUE (Presets().LoadPreset (files[(size_t) load % 2], false));
        }
        const auto savedAfter = host.Join();
        EXPECT_TRUE (AlikeTrees (savedAfter.getChildWithName ("pt"), Read (restored).getChildWithName ("pt")))
            << "a save right after the restore returned";
        Deliver();
        ExpectWhole (restored);

        ASSERT_TRUE (Presets().LoadPreset (files[0], false));
        Deliver();
    }
}

TEST_F (HostRestoreDuringChanges, SavesAndARestoreDuringTheFirstLoadAfterADownloadHoldWholeStates)
{
    const auto kept = MakeState (0.8, 0.9, 22, "Kept");
    const auto restored = MakeState (3.2, 0.1, 21, "Restored");

    // An instance whose module package is missing keeps the host's state for it.
    const auto package = ProductFolder().getChildFile ("Plugin").getChildFile ("plugindatafile");
    const auto aside = home.getChildFile ("aside");
    ASSERT_TRUE (package.moveFileTo (aside));
    StartInstance();
    ASSERT_EQ (Core().mModule.load(), nullptr);
    processor->setStateInformation (kept.getData(), (int) kept.getSize());

    // The package arrives as a download does; a host saves throughout, and restores once the module is there.
    SavingHostThread saver (*processor);
    RestoringHostThread host (*processor, restored, [this] { return Core().mModule.load() != nullptr; });
    ASSERT_TRUE (aside.moveFileTo (package));
    KXInternet::get()->mCatalog.sendActionMessage (CATALOG_PLUGIN_DOWNLOADED);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return host.restored.load(); }));
    const auto savedAfter = host.Join();
    Deliver();
    const auto states = saver.Stop();

    EXPECT_TRUE (AlikeTrees (savedAfter.getChildWithName ("pt"), Read (restored).getChildWithName ("pt")))
        << "a save right after the restore returned";
    ExpectWhole (restored);
    // Every save is the kept state or the restored one, never the new module's defaults mixed into either.
    int mixed = 0;
    for (const auto& state : states)
    {
        const auto preset = state.getChildWithName ("pt");
        if (! AlikeTrees (preset, Read (kept).getChildWithName ("pt"))
            && ! AlikeTrees (preset, Read (restored).getChildWithName ("pt")))
        {
            if (mixed == 0)
                ADD_FAILURE() << preset.toXmlString();
            ++mixed;
        }
    }
    EXPECT_EQ (mixed, 0) << "of " << states.size() << " saves";
}

//==============================================================================
// A module call made on a host's thread (inside a restore, the module's state or a control's value) may wait for
// the message thread: a message thread that waits for that call to end runs what it waits for.
TEST_F (HostRestoreDuringChanges, AModuleCallThatWaitsForTheMessageThreadHoldsUpNoWaitOfIt)
{
    // Fails the program rather than hang it when the two threads wait for each other.
    juce::WaitableEvent finished;
    std::thread watchdog ([&] {
        if (! finished.wait (4 * EVENT_DEADLINE_MS))
        {
            std::fputs ("The message thread and a host's thread wait for each other.\n", stderr);
            std::abort();
        }
    });

    struct Case
    {
        const char* waiter;
        /** What the host's thread holds while its module call waits for the message thread. */
        bool holdsTheStateCalls;
        std::function<void()> wait;
    };
    const Case cases[] = {
        { "a module reload", false, [this] { Core().GetGuiManager()->ReloadPlugin (false); } },
        { "a save on the message thread", true, [this] {
             juce::MemoryBlock chunk;
             processor->getStateInformation (chunk);
         } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.waiter);
        std::atomic<bool> holding { false }, ranOnMessageThread { false };
        void* answer = nullptr;
        std::thread host ([&] {
            std::unique_lock<std::recursive_mutex> calls;
            if (c.holdsTheStateCalls)
                calls = Core().LockStateCalls();
            const KXCore::ModuleUse use (Core());
            holding = true;
            // The module's call, once the message thread waits (or is about to) for it.
            if (! c.holdsTheStateCalls)
                while (! ModuleExchanging())
                    std::this_thread::yield();
            answer = Core().GetHost()->KXModule_CallFunctionOnMessageThread (
                [] (void* ran) -> void* {
                    *static_cast<std::atomic<bool>*> (ran) = juce::MessageManager::existsAndIsCurrentThread();
                    return ran;
                },
                &ranOnMessageThread);
        });
        while (! holding)
            std::this_thread::yield();
        c.wait();
        host.join();
        EXPECT_TRUE (ranOnMessageThread);
        EXPECT_EQ (answer, &ranOnMessageThread);
        ASSERT_NE (Core().mModule.load(), nullptr);
        Deliver();
    }

    finished.signal();
    watchdog.join();
}

// A module call on a host's thread that began before a module exchange (a restore handing the module its state, which
// pushes a control's value) reaches the control's host parameter while the exchange waits for it: the parameters
// stay bound until no such call runs.
TEST_F (HostRestoreDuringChanges, AModuleCallThatAnExchangeWaitsForFindsTheControlsParameterBound)
{
    auto* gain = Control ("gain");
    ASSERT_NE (gain, nullptr);
    auto* parameter = gain->autoParameter.load();
    ASSERT_NE (parameter, nullptr);
    const auto handle = gain->id;
    const auto normalized = (float) gain->GetComponentNormalizedValue (3.0);
    ASSERT_NE (parameter->getValue(), normalized);

    // The exchange begins only once the host's call is under way, as when a restore is already inside the module.
    bool bound = false;
    ReloadDuringAHostsModuleCall ([&] {
        // As the module pushes a value from inside its state call: the parameter follows quietly.
        Core().GetHost()->ModuleComponent_UpdateGUIValue (handle, 3.0, false);
        bound = parameter->getValue() == normalized;
    });
    ASSERT_FALSE (HasFailure());
    EXPECT_TRUE (bound) << "the parameter was unbound while a module call was under way";
    ASSERT_NE (Core().mModule.load(), nullptr);
    EXPECT_EQ (Control ("gain")->autoParameter.load(), parameter) << "the reload binds the parameter again";
    Deliver();
}

// A host that restores on a thread of its own plays the restored state's learnt controllers from its next block on,
// before the message thread has come round to the restore; the controllers the instance had before move nothing.
TEST_F (HostRestoreDuringChanges, ARestoredMappingDrivesFromTheBlockAfterTheRestoreReturned)
{
    constexpr int RESTORED_CC = 40, LIVE_CC = 41;
    SetValue ("gain", 1.0);
    Mappings().ClearMappings (false);
    MapController (RESTORED_CC, "gain");
    juce::MemoryBlock restored;
    processor->getStateInformation (restored);
    Mappings().ClearMappings (false);
    MapController (LIVE_CC, "gain");
    Deliver();

    RestoringHostThread (*processor, restored).Join();
    // The host's audio thread, with no message-thread turn since the restore returned.
    std::thread ([this] {
        Mappings().OnMIDIMessage (juce::MidiMessage::controllerEvent (1, LIVE_CC, 0));
        Mappings().OnMIDIMessage (juce::MidiMessage::controllerEvent (1, RESTORED_CC, 127));
    }).join();
    Deliver();

    // The restored controller at its top: the gain's whole range, 4.
    EXPECT_NEAR (Control ("gain")->GetComponentValue(), 4.0, 1.0e-6);
    const auto mappings = SaveOnAHostThread (*processor).getChildWithName ("pt").getChildWithName ("mappings");
    EXPECT_TRUE (AlikeTrees (mappings, Read (restored).getChildWithName ("pt").getChildWithName ("mappings")))
        << mappings.toXmlString();
}

// A restore on a host's thread leaves every radio member's report to the next block. A block that comes while the
// message thread moves values that came from elsewhere, where a radio group may be half switched, tells none of them;
// the first block after the moves tells each member as the instance then holds it.
TEST_F (HostRestoreDuringChanges, ABlockWhileTheMessageThreadMovesValuesLeavesTheRadioReportsToALaterOne)
{
    SetValue ("attack_slow", 1.0);
    Deliver();
    juce::MemoryBlock slowOn;
    processor->getStateInformation (slowOn);
    SetValue ("attack_fast", 1.0);
    Deliver();
    processor->prepareToPlay (48000.0, 512);
    RestoringHostThread (*processor, slowOn).Join();
    Deliver();

    struct Reports : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int index, float value) override { told[index] = value; }
        void parameterGestureChanged (int, bool) override {}
        std::map<int, float> told;
    } reports;
    const char* const members[] = { "attack_fast", "attack_medium", "attack_slow" };
    std::vector<AutoParameter*> parameters;
    for (const char* member : members)
    {
        parameters.push_back (Control (member)->autoParameter.load());
        ASSERT_NE (parameters.back(), nullptr) << member;
        parameters.back()->addListener (&reports);
    }
    const auto block = [this] {
        std::thread ([this] {
            juce::AudioBuffer<float> buffer (2, 512);
            buffer.clear();
            juce::MidiBuffer midi;
            processor->processBlock (buffer, midi);
        }).join();
    };

    Core().SetHostReports (KXCore::HostReports::atNextBlock);
    block();
    EXPECT_TRUE (reports.told.empty()) << reports.told.size() << " told while the message thread moved values";
    Core().SetHostReports (KXCore::HostReports::direct);
    block();
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const auto told = reports.told.find (parameters[i]->getParameterIndex());
        ASSERT_NE (told, reports.told.end()) << members[i] << " was not told";
        EXPECT_EQ (told->second, i == 2 ? 1.0f : 0.0f) << members[i];
    }
    for (auto* parameter : parameters)
        parameter->removeListener (&reports);
}

namespace
{
/** An instance at gain 0.8, a host's state at gain 3.2 and tone 0.1 to restore, and the gain's host parameter. */
class AutomationBesideARestore : public HostRestoreDuringChanges
{
protected:
    void SetUp() override
    {
        HostRestoreDuringChanges::SetUp();
        if (HasFatalFailure())
            return;
        restored = MakeState (3.2, 0.1, 21, "Restored");
        SetValue ("gain", 0.8);
        Deliver();
        gain = Control ("gain")->autoParameter.load();
        ASSERT_NE (gain, nullptr);
    }

    void TearDown() override
    {
        KXCore::afterLiveValuesReadForTests = nullptr;
        KXCore::whileControlTakesPostedValueForTests = nullptr;
        HostRestoreDuringChanges::TearDown();
    }

    juce::MemoryBlock restored;
    AutoParameter* gain = nullptr;
};
} // namespace

TEST_F (AutomationBesideARestore, AValueAutomatedWhileTheRestoreIsAppliedStays)
{
    // The host's automation moves the gain on its audio thread after the restore's application on the message thread
    // has read the live values it keeps, and before it applies them.
    bool automated = false;
    KXCore::afterLiveValuesReadForTests = [&] {
        std::thread ([this] { gain->setValue (0.5f); }).join();
        automated = true;
    };
    RestoringHostThread (*processor, restored).Join();
    Deliver();
    ASSERT_TRUE (automated) << "the restore's application kept no live values";

    // Gain runs from 0 to 4: the automated half is 2.
    EXPECT_NEAR (Control ("gain")->GetComponentValue(), 2.0, 1.0e-6);
    EXPECT_NEAR (gain->getValue(), 0.5f, 1.0e-6);
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    for (const auto& state : { SaveOnAHostThread (*processor), Read (saved) })
        EXPECT_NEAR ((double) PanelOf (state)["gain"], 2.0, 1.0e-6);
    // The rest of the restore went in.
    EXPECT_NEAR (Control ("tone")->GetComponentValue(), 0.1, 1.0e-6);
    EXPECT_EQ (Presets().mCurrentPresetRecord.displayName, "Restored");

    // The module plays the automated gain too, not the one of the state block the application read before it: a
    // user's move to where the knob already is changes nothing in the module.
    const auto held = ModuleState();
    SetValue ("gain", 2.0);
    EXPECT_EQ (ModuleState().toBase64Encoding(), held.toBase64Encoding()) << "the module kept an older gain than the knob shows";
}

// After the restore returned and a preset load, the host automates the gain and then a learnt controller moves it,
// both before the message thread applies the restore whole: the later of the two, the controller's, is what the gain ends with.
TEST_F (AutomationBesideARestore, AControllerMoveAfterTheHostsValueWinsWhenTheRestoreIsAppliedWhole)
{
    // The restored state maps the controller to the gain: a restore's mappings are live once it returned.
    constexpr int CONTROLLER = 30;
    SetValue ("gain", 3.2);
    SetValue ("tone", 0.1);
    MapController (CONTROLLER, "gain");
    processor->getStateInformation (restored);
    SetValue ("gain", 0.8);

    const auto files = SaveTwoSounds();
    ASSERT_FALSE (HasFailure()) << "the presets were not saved";
    Deliver();

    // A preset load before the restore is applied makes the application whole.
    RestoringHostThread (*processor, restored).Join();
    ASSERT_TRUE (Presets().LoadPreset (files[0], false));
    std::thread ([this] { gain->setValue (0.5f); }).join();
    // The controller at its top, on the audio thread: the gain's whole range, 4.
    std::thread ([this] {
        Mappings().OnMIDIMessage (juce::MidiMessage::controllerEvent (1, CONTROLLER, 127));
    }).join();
    Deliver();

    EXPECT_NEAR (Control ("gain")->GetComponentValue(), 4.0, 1.0e-6);
    EXPECT_NEAR (gain->getValue(), 1.0f, 1.0e-6);
    EXPECT_NEAR ((double) PanelOf (SaveOnAHostThread (*processor))["gain"], 4.0, 1.0e-6);
    // The rest of the restore went in.
    EXPECT_NEAR (Control ("tone")->GetComponentValue(), 0.1, 1.0e-6);
}

// A learnt controller moves the gain on the audio thread while a restore goes in on the message thread, after its
// controls have begun to load and before its mappings are read: the mappings from before or the state's drive the knob
// throughout, never none, and the move, made after the restore was asked for, is the last word in the control, what
// the host reads, a save on either thread and the module's own gain.
TEST_F (AutomationBesideARestore, AControllerMovedWhileTheRestoreGoesInDrivesItsKnob)
{
    constexpr int CONTROLLER = 30;
    MapController (CONTROLLER, "gain");
    SetValue ("sine", 1.0);
    juce::MemoryBlock mapped;
    processor->getStateInformation (mapped);
    SetValue ("sine", 0.0);
    Deliver();
    auto* sine = Control ("sine")->autoParameter.load();
    ASSERT_NE (sine, nullptr);

    // The sine toggle's restored value is told to the host as it loads; the host's audio thread plays a block then,
    // with the controller at its top (the gain's whole range, 4).
    struct BlockWhileLoading : juce::AudioProcessorParameter::Listener
    {
        explicit BlockWhileLoading (ControlMappingManager& m) : mappings (m) {}
        void parameterValueChanged (int, float) override
        {
            if (! std::exchange (played, true))
                std::thread ([this] {
                    mappings.OnMIDIMessage (juce::MidiMessage::controllerEvent (1, CONTROLLER, 127));
                }).join();
        }
        void parameterGestureChanged (int, bool) override {}
        ControlMappingManager& mappings;
        bool played = false;
    } block (Mappings());
    sine->addListener (&block);
    processor->setStateInformation (mapped.getData(), (int) mapped.getSize());
    sine->removeListener (&block);
    Deliver();
    ASSERT_TRUE (block.played) << "no block was played while the restore's controls loaded";

    EXPECT_NEAR (Control ("gain")->GetComponentValue(), 4.0, 1.0e-6);
    EXPECT_NEAR (gain->getValue(), 1.0f, 1.0e-6) << "what the host reads";
    EXPECT_NEAR ((double) PanelOf (SaveOnAHostThread (*processor))["gain"], 4.0, 1.0e-6) << "a save on a host's thread";
    juce::MemoryBlock chunk;
    processor->getStateInformation (chunk);
    EXPECT_NEAR ((double) PanelOf (Read (chunk))["gain"], 4.0, 1.0e-6) << "a save on the message thread";
    // The module's own block keeps a copy of the gain it plays, after its format version.
    const auto module = ModuleState();
    ASSERT_GE (module.getSize(), 8u);
    float played = 0.0f;
    std::memcpy (&played, static_cast<const char*> (module.getData()) + 4, sizeof (played));
    EXPECT_NEAR (played, 4.0f, 1.0e-6f) << "the gain the module plays";
    // The rest of the restore went in.
    EXPECT_EQ (Control ("sine")->GetComponentValue(), 1.0);
}

TEST_F (AutomationBesideARestore, ASaveWhileTheRestoreIsAppliedHoldsTheValuesSetSinceTheRestore)
{
    RestoringHostThread (*processor, restored).Join();
    // The host's automation after its restore returned, before the message thread comes round to the restore.
    std::thread ([this] { gain->setValue (0.5f); }).join();

    // While the message thread applies the restore, the host automates the gain again and then saves on its thread
    // (as an LV2 host's run and save calls come), and the message thread waits for that save: it answers at once,
    // with the newest value.
    juce::MemoryBlock chunk;
    bool saved = false;
    KXCore::afterLiveValuesReadForTests = [&] {
        std::thread ([this] { gain->setValue (0.75f); }).join();
        std::thread ([&] { processor->getStateInformation (chunk); }).join();
        saved = true;
    };
    Deliver();
    ASSERT_TRUE (saved) << "the restore's application kept no live values";
    const auto savedDuring = Read (chunk);
    EXPECT_NEAR ((double) PanelOf (savedDuring)["gain"], 3.0, 1.0e-6) << "the gain automated last";
    EXPECT_NEAR ((double) PanelOf (savedDuring)["tone"], 0.1, 1.0e-6) << "the restored tone";
    EXPECT_NEAR (Control ("gain")->GetComponentValue(), 3.0, 1.0e-6);
}

// The host's automation after its restore returned wins over the restore also when the restore is applied whole: it
// met a module exchange, or a preset load came before the message thread applied it. The host is told no older value.
// A value equal to the one the parameter holds is the host's word as much as a new one: the parameter still holds
// its value from before the restore (or the preset's), which the restore applied whole would replace.
TEST_F (AutomationBesideARestore, AValueAutomatedAfterTheRestoreReturnedOutlivesTheRestoreAppliedWhole)
{
    const auto files = SaveTwoSounds();
    ASSERT_FALSE (HasFailure()) << "the presets were not saved";
    SetValue ("gain", 0.8);
    SetValue ("tone", 0.5);
    Deliver();

    /** Every value the host hears of for the gain after the automation. */
    struct Heard : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float value) override
        {
            if (listening)
                values.push_back (value);
        }
        void parameterGestureChanged (int, bool) override {}
        std::atomic<bool> listening { false };
        std::vector<float> values;
    };

    struct Case
    {
        const char* what;
        /** Restores on a host's thread so that the restore meets the change, then makes the change. */
        std::function<void()> restoreBesideTheChange;
    };
    const Case cases[] = {
        { "a module reload the restore met",
          [this] {
              // Pinned: a host's module call is under way as the exchange begins, and the restore comes while the
              // exchange waits for it.
              ReloadDuringAHostsModuleCall ([this] { RestoringHostThread (*processor, restored).Join(); });
          } },
        { "a preset load before the restore is applied",
          [this, &files] {
              RestoringHostThread (*processor, restored).Join();
              ASSERT_TRUE (Presets().LoadPreset (files[0], false));
          } },
    };
    for (const auto& c : cases)
        for (const bool equal : { false, true })
        {
            SCOPED_TRACE (c.what);
            SCOPED_TRACE (equal ? "the value the parameter holds" : "a new value");
            c.restoreBesideTheChange();
            ASSERT_NE (Core().mModule.load(), nullptr);

            // The host's automation, after its restore returned and before the message thread comes round to it.
            // The value the parameter holds, unless a restore that slipped in before the change made it the
            // restore's own (which proves nothing): then the one it held before the restore.
            const float held = gain->getValue();
            const float automated = ! equal ? 0.5f : std::abs (held - 0.8f) > 0.1f ? held : 0.2f;
            Heard heard;
            gain->addListener (&heard);
            std::thread ([this, &heard, automated] {
                heard.listening = true;
                gain->setValue (automated);
            }).join();
            Deliver();
            gain->removeListener (&heard);

            // Gain runs from 0 to 4.
            EXPECT_NEAR (Control ("gain")->GetComponentValue(), 4.0 * automated, 1.0e-6);
            EXPECT_NEAR (gain->getValue(), automated, 1.0e-6);
            for (const auto value : heard.values)
                EXPECT_NEAR (value, automated, 1.0e-6) << "the host was told an older value";
            juce::MemoryBlock saved;
            processor->getStateInformation (saved);
            for (const auto& state : { SaveOnAHostThread (*processor), Read (saved) })
                EXPECT_NEAR ((double) PanelOf (state)["gain"], 4.0 * automated, 1.0e-6);
            // The rest of the restore went in.
            EXPECT_NEAR (Control ("tone")->GetComponentValue(), 0.1, 1.0e-6);
            EXPECT_EQ (Presets().mCurrentPresetRecord.displayName, "Restored");

            // Back to where the case began.
            SetValue ("gain", 0.8);
            SetValue ("tone", 0.5);
            Deliver();
        }
}

// A restore that comes while no module is loaded is kept and applied once the first module has loaded after a
// download. Values the host sets after that restore returned, on the parameters it sees meanwhile, win over the kept
// state, whether the restore came on a host's thread or on the message thread, and whether the value is the one the
// parameter already holds or a new one.
TEST_F (HostRestoreDuringChanges, ValuesSetAfterARestoreKeptForTheFirstLoadOutliveIt)
{
    const auto kept = MakeState (3.2, 0.1, 21, "Kept");
    const int gainIndex = Control ("gain")->autoParameter.load()->getParameterIndex();
    ASSERT_GE (gainIndex, 0);
    const auto package = ProductFolder().getChildFile ("Plugin").getChildFile ("plugindatafile");
    const auto aside = home.getChildFile ("aside");

    struct Case
    {
        const char* what;
        bool onHostThread;
        bool equal;
    };
    const Case cases[] = {
        { "restored on a host's thread, a new value", true, false },
        { "restored on a host's thread, the value the parameter holds", true, true },
        { "restored on the message thread, a new value", false, false },
        { "restored on the message thread, the value the parameter holds", false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (package.moveFileTo (aside));
        StartInstance();
        ASSERT_EQ (Core().mModule.load(), nullptr);
        if (c.onHostThread)
            std::thread ([&] { processor->setStateInformation (kept.getData(), (int) kept.getSize()); }).join();
        else
            processor->setStateInformation (kept.getData(), (int) kept.getSize());
        Deliver();
        ASSERT_TRUE (Core().mKeptPluginState.isValid()) << "the restore was not kept for the module";

        // The host sets the gain's parameter, as it knows it before the module is there.
        auto* parameter = processor->getParameters()[gainIndex];
        const float automated = c.equal ? parameter->getValue() : 0.5f;
        std::thread ([parameter, automated] { parameter->setValue (automated); }).join();

        // The module arrives as a download does.
        ASSERT_TRUE (aside.moveFileTo (package));
        KXInternet::get()->mCatalog.sendActionMessage (CATALOG_PLUGIN_DOWNLOADED);
        ASSERT_TRUE (PumpMessagesUntil ([&] { return Core().mModule.load() != nullptr && ! Core().mKeptPluginState.isValid(); }));
        Deliver();

        // Gain runs from 0 to 4.
        EXPECT_NEAR (Control ("gain")->GetComponentValue(), 4.0 * automated, 1.0e-6);
        EXPECT_NEAR (parameter->getValue(), automated, 1.0e-6) << "what the host reads";
        juce::MemoryBlock saved;
        processor->getStateInformation (saved);
        for (const auto& state : { SaveOnAHostThread (*processor), Read (saved) })
            EXPECT_NEAR ((double) PanelOf (state)["gain"], 4.0 * automated, 1.0e-6);
        // The rest of the kept state went in.
        EXPECT_NEAR (Control ("tone")->GetComponentValue(), 0.1, 1.0e-6);
        EXPECT_EQ (Presets().mCurrentPresetRecord.displayName, "Kept");
    }
}

// A module reload with no restore at all: the values the host sets while the module is exchanged land on controls
// about to go, or on parameters bound to nothing; the state captured before the exchange must not overtake them.
TEST_F (HostRestoreDuringChanges, AValueTheHostSetsDuringAModuleReloadStays)
{
    SetValue ("gain", 0.8);
    Deliver();
    auto* gain = Control ("gain")->autoParameter.load();
    ASSERT_NE (gain, nullptr);

    // Pinned: a host's module call is under way as the exchange begins, and the value comes while the exchange waits
    // for that call to end.
    {
        ReloadDuringAHostsModuleCall ([gain] { gain->setValue (0.5f); });
        Deliver();
        EXPECT_NEAR (Control ("gain")->GetComponentValue(), 2.0, 1.0e-6) << "a value while the exchange waited";
        EXPECT_NEAR (Control ("gain")->autoParameter.load()->getValue(), 0.5f, 1.0e-6);
    }

    // Values back to back while reloads run, wherever they land: the last one the host set is what stays.
    std::atomic<bool> reloading { true };
    std::atomic<float> last { 0.0f };
    std::thread host ([&] {
        for (int i = 0; reloading; ++i)
        {
            const float value = 0.25f + 0.125f * (float) (i % 4);   // 1, 1.5, 2 and 2.5 in the gain's units
            gain->setValue (value);
            last = value;
        }
    });
    // The reloads begin once the host sets values: on a busy machine the thread may start only after they ended.
    while (last.load() == 0.0f)
        std::this_thread::yield();
    for (int reload = 0; reload < 5; ++reload)
        Core().GetGuiManager()->ReloadPlugin (false);
    reloading = false;
    host.join();
    ASSERT_TRUE (PumpMessagesUntil ([&] { return ! Control ("gain")->valueModel.HasPosted(); }));
    EXPECT_NEAR (Control ("gain")->GetComponentValue(), 4.0 * last.load(), 1.0e-6);
    EXPECT_NEAR (gain->getValue(), last.load(), 1.0e-6) << "what the host reads";
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);
    for (const auto& state : { SaveOnAHostThread (*processor), Read (saved) })
        EXPECT_NEAR ((double) PanelOf (state)["gain"], 4.0 * last.load(), 1.0e-6);
}

// A host's save on its own thread while the message thread exchanges the module and waits for that very thread (its
// module call under way): the save answers at once, with the state captured for the exchange and the value the host
// set just before the save over it.
TEST_F (HostRestoreDuringChanges, ASaveDuringAModuleReloadAnswersAtOnceWithTheHostsLastValue)
{
    const auto before = MakeState (0.8, 0.3, 21, "Before");
    Deliver();
    auto* gain = Control ("gain")->autoParameter.load();
    auto* slow = Control ("attack_slow")->autoParameter.load();
    ASSERT_NE (gain, nullptr);
    ASSERT_NE (slow, nullptr);
    ASSERT_TRUE ((bool) PanelOf (Read (before))["attack_fast"]);

    juce::MemoryBlock chunk;
    ReloadDuringAHostsModuleCall ([&] {
        gain->setValue (0.5f);
        slow->setValue (1.0f);
        processor->getStateInformation (chunk);
    });
    Deliver();

    // One whole state: the one from before the reload, with the host's gain (half of 0 to 4), and the radio member
    // it switched on alone on in its group.
    auto expected = Read (before);
    PanelOf (expected).setProperty ("gain", 2.0, nullptr);
    PanelOf (expected).setProperty ("attack_fast", false, nullptr);
    PanelOf (expected).setProperty ("attack_slow", true, nullptr);
    PanelOf (expected).removeProperty ("ModuleStateData", nullptr);
    auto saved = Read (chunk);
    PanelOf (saved).removeProperty ("ModuleStateData", nullptr);
    EXPECT_TRUE (AlikeTrees (saved.getChildWithName ("pt"), expected.getChildWithName ("pt")))
        << saved.getChildWithName ("pt").toXmlString() << "\n----\n" << expected.getChildWithName ("pt").toXmlString();
    EXPECT_NEAR (Control ("gain")->GetComponentValue(), 2.0, 1.0e-6);

    // The save brings the host's value back: the module's own state, captured before the host set it, takes
    // nothing from it.
    gain->setValue (0.1f);
    processor->setStateInformation (chunk.getData(), (int) chunk.getSize());
    Deliver();
    EXPECT_NEAR (Control ("gain")->GetComponentValue(), 2.0, 1.0e-6);
    EXPECT_NEAR (gain->getValue(), 0.5, 1.0e-6) << "what the host reads";
    EXPECT_EQ (Control ("attack_slow")->GetComponentValue(), 1.0);
    EXPECT_EQ (Control ("attack_fast")->GetComponentValue(), 0.0);
}

// A learnt controller moves a knob on the audio thread while the message thread shows an older value that the host or
// the controller posted before: the widget's write of that older value overtakes nothing, neither in a save on another
// thread made right after the move, nor in what the host reads, nor once the widget catches up.
TEST_F (HostRestoreDuringChanges, AControllerMoveWhileTheWidgetTakesAnOlderValueStays)
{
    constexpr int CONTROLLER = 30;
    Mappings().ClearMappings (false);
    MapController (CONTROLLER, "gain");
    auto* gain = Control ("gain")->autoParameter.load();
    ASSERT_NE (gain, nullptr);
    const auto moveOnAudioThread = [this] (int value) {
        std::thread ([this, value] {
            Mappings().OnMIDIMessage (juce::MidiMessage::controllerEvent (1, CONTROLLER, value));
        }).join();
    };

    struct Case
    {
        const char* older;
        std::function<void()> post;
    };
    const Case cases[] = {
        { "the host's", [&] { std::thread ([gain] { gain->setValue (0.25f); }).join(); } },
        { "the controller's", [&] { moveOnAudioThread (32); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.older);
        SetValue ("gain", 0.8);
        Deliver();
        c.post();

        // The controller at its top (the gain's whole range, 4) once the widget has taken the older value.
        bool moved = false;
        KXCore::whileControlTakesPostedValueForTests = [&] {
            if (! std::exchange (moved, true))
                moveOnAudioThread (127);
        };
        const bool taken = PumpMessagesUntil ([&] { return moved; });
        KXCore::whileControlTakesPostedValueForTests = nullptr;
        ASSERT_TRUE (taken) << "the older value never reached the widget";

        EXPECT_NEAR ((double) PanelOf (SaveOnAHostThread (*processor))["gain"], 4.0, 1.0e-6) << "a save right after";
        EXPECT_NEAR (gain->getValue(), 1.0f, 1.0e-6) << "what the host reads";
        ASSERT_TRUE (PumpMessagesUntil ([&] { return ! Control ("gain")->valueModel.HasPosted(); }));
        EXPECT_NEAR (Control ("gain")->GetComponentValue(), 4.0, 1.0e-6);
        EXPECT_NEAR (gain->getValue(), 1.0f, 1.0e-6);
    }
}
