#include "core/AutomationParam.h"
#include "core/base/ThreadRules.h"
#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "editor/GuiManager.h"
#include "gui/KXComponent.h"
#include "gui/KXContainer.h"
#include "prefs/KXPrefs.h"
#include "presets/PresetManager.h"
#include "support/CapturingLogger.h"
#include "support/InstanceFixture.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
/** Instances of the real processor with the project's module package installed in the temporary home. */
class PackagedModule : public TempHome
{
protected:
    void SetUp() override
    {
        TempHome::SetUp();
        ASSERT_TRUE (InstallBuiltPackage());
    }

    void TearDown() override
    {
        ASSERT_EQ (KXPrefs::getWithoutCreating(), nullptr) << "an instance outlived its test";
        TempHome::TearDown();
    }

    static std::unique_ptr<KxpluginAudioProcessor> NewInstance()
    {
        return std::unique_ptr<KxpluginAudioProcessor> (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
    }

    /** An instance with its editor made, whose gain (the first parameter) was at 0.125, 0.5 of the range 0 to 4,
        when its state was saved. The editor goes before the instance. */
    struct SavedGain
    {
        std::unique_ptr<KxpluginAudioProcessor> instance;
        std::unique_ptr<juce::AudioProcessorEditor> editor;
        juce::AudioProcessorParameter* gain = nullptr;
        juce::MemoryBlock saved;
    };

    static SavedGain StartWithSavedGain()
    {
        SavedGain start;
        start.instance = NewInstance();
        start.editor.reset (start.instance->createEditor());
        start.gain = start.instance->getParameters()[0];
        start.gain->setValueNotifyingHost (0.125f);
        start.instance->getStateInformation (start.saved);
        return start;
    }


    CapturingLogger log;
};
} // namespace

TEST_F (PackagedModule, AControlsValueAndTheModulesStateComeBackInAFreshInstance)
{
    juce::MemoryBlock chunk;
    float defaultPeak = 0.0f;
    {
        auto first = NewInstance();
        ASSERT_NE (first->GetCore()->mModule, nullptr);
        defaultPeak = PeakOfNote (*first);
        ASSERT_GT (defaultPeak, 0.01f);

        auto* gain = first->getParameters()[0];
        gain->setValueNotifyingHost (0.125f);   // 0.5 in the knob's range of 0 to 4
        EXPECT_NEAR (PeakOfNote (*first) / defaultPeak, 0.5f, 0.05f) << "the module hears the host's value";
        first->getStateInformation (chunk);
    }

    auto fresh = NewInstance();
    ASSERT_NE (fresh->GetCore()->mModule, nullptr);
    log.Clear();
    fresh->setStateInformation (chunk.getData(), (int) chunk.getSize());

    EXPECT_NEAR (fresh->getParameters()[0]->getValue(), 0.125f, 1e-4f) << "the control's value came back";
    EXPECT_NEAR (PeakOfNote (*fresh) / defaultPeak, 0.5f, 0.05f) << "the module's state came back";
    EXPECT_NE (log.IndexOf ("Plinkett module: state follows (host restore: 1)"), -1);
}

TEST_F (PackagedModule, StateSavedAndRestoredFromThreadsWhileAutomatedAudioRunsEndsAtTheLastRestore)
{
    auto instance = NewInstance();
    ASSERT_NE (instance->GetCore()->mModule, nullptr);
    std::unique_ptr<juce::AudioProcessorEditor> editor (instance->createEditor());
    instance->prepareToPlay (48000.0, 256);

    std::vector<juce::AudioProcessorParameter*> bound;
    for (auto* parameter : instance->getParameters())
        if (parameter->isMetaParameter())
            bound.push_back (parameter);
    ASSERT_FALSE (bound.empty());

    // Audio with every bound parameter automated at every block, as a host's audio thread does.
    std::atomic<bool> stopAudio { false };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::Random random (7);
        while (! stopAudio)
        {
            for (auto* parameter : bound)
                parameter->setValue (random.nextFloat());
            juce::MidiBuffer midi;
            instance->processBlock (buffer, midi);
        }
    });

    // Threads saving and restoring the state, as hosts and validators do from their own threads.
    constexpr int STATE_THREADS = 3, ROUNDS = 20;
    std::atomic<int> finished { 0 };
    std::vector<std::thread> stateThreads;
    for (int t = 0; t < STATE_THREADS; ++t)
        stateThreads.emplace_back ([&] {
            for (int round = 0; round < ROUNDS; ++round)
            {
                juce::MemoryBlock chunk;
                instance->getStateInformation (chunk);
                instance->setStateInformation (chunk.getData(), (int) chunk.getSize());
            }
            ++finished;
        });

    const bool done = PumpMessagesUntil ([&] { return finished == STATE_THREADS; }, 120000);
    stopAudio = true;
    audio.join();
    if (! done)
        PumpMessagesUntil ([&] { return finished == STATE_THREADS; }, 120000);
    for (auto& thread : stateThreads)
        thread.join();
    ASSERT_TRUE (done) << "saving and restoring did not finish";

    // A restore made while values are still queued from the automation wins over them. The first restore makes
    // the parameters hold what the controls show (a stepped control shows less than the host's value). The module
    // keeps its own copy of the gain in its state block, which automation racing a restore can leave apart from
    // the knob; a quiet restore brings the two together before the state to restore is taken.
    juce::MemoryBlock quiet;
    instance->getStateInformation (quiet);
    instance->setStateInformation (quiet.getData(), (int) quiet.getSize());
    ASSERT_TRUE (PumpPendingMessages());
    juce::MemoryBlock restored;
    instance->getStateInformation (restored);
    instance->setStateInformation (restored.getData(), (int) restored.getSize());
    std::vector<float> expected;
    for (auto* parameter : bound)
        expected.push_back (parameter->getValue());
    std::thread ([&] {
        for (auto* parameter : bound)
            parameter->setValue (1.0f - parameter->getValue() * 0.5f);
    }).join();
    std::atomic<bool> restoreReturned { false };
    std::thread restorer ([&] {
        instance->setStateInformation (restored.getData(), (int) restored.getSize());
        restoreReturned = true;
    });
    EXPECT_TRUE (PumpMessagesUntil ([&] { return restoreReturned.load(); }, 30000));
    restorer.join();
    // What the restore posted to the message thread is delivered before the controls are read.
    ASSERT_TRUE (PumpPendingMessages());

    // A momentary button keeps no state; every control that saves one is back where the state has it.
    for (size_t i = 0; i < bound.size(); ++i)
    {
        auto* control = static_cast<AutoParameter*> (bound[i])->GetComponent();
        if (control != nullptr && control->ShouldSaveToPresetTree())
        {
            EXPECT_NEAR (bound[i]->getValue(), expected[i], 1e-4f) << bound[i]->getName (64);
        }
    }
    juce::MemoryBlock readBack;
    instance->getStateInformation (readBack);
    EXPECT_TRUE (juce::ValueTree::readFromData (readBack.getData(), readBack.getSize())
                     .isEquivalentTo (juce::ValueTree::readFromData (restored.getData(), restored.getSize())))
        << "the state read back is not the state last restored:\n"
        << juce::ValueTree::readFromData (readBack.getData(), readBack.getSize()).toXmlString() << "\n---\n"
        << juce::ValueTree::readFromData (restored.getData(), restored.getSize()).toXmlString();
    editor.reset();
}

TEST_F (PackagedModule, AHostSaveAndRestoreFromItsThreadsLeaveTheRestoredPresetUnmodified)
{
    auto instance = NewInstance();
    ASSERT_NE (instance->GetCore()->mModule, nullptr);
    juce::MemoryBlock unmodified;
    instance->getStateInformation (unmodified);
    ASSERT_FALSE ((bool) juce::ValueTree::readFromData (unmodified.getData(), unmodified.getSize()).getProperty ("bDirty"));

    // A save and a restore from the host's threads, both answered on the message thread at its next turn: the
    // restore's load clears the undo history there, whose change message comes after the save's marks are cleared.
    std::thread ([&] {
        juce::MemoryBlock saved;
        instance->getStateInformation (saved);
        instance->setStateInformation (unmodified.getData(), (int) unmodified.getSize());
    }).join();
    ASSERT_TRUE (PumpPendingMessages());

    EXPECT_FALSE (instance->GetCore()->mPresetModified);
    juce::MemoryBlock readBack;
    instance->getStateInformation (readBack);
    EXPECT_FALSE ((bool) juce::ValueTree::readFromData (readBack.getData(), readBack.getSize()).getProperty ("bDirty"));
}

TEST_F (PackagedModule, AHostThreadSavesAndRestoresWhileTheMessageThreadWaitsForIt)
{
    auto start = StartWithSavedGain();
    auto& instance = start.instance;
    auto* gain = start.gain;
    const auto& saved = start.saved;
    ASSERT_NE (instance->GetCore()->mModule, nullptr);
    gain->setValueNotifyingHost (0.75f);
    ASSERT_TRUE (PumpPendingMessages());

    // The message thread (this one) blocks on the host's thread for as long as the host's calls take. A call that
    // waited for the message thread would hang here until its time-out.
    juce::MemoryBlock beforeRestore, afterRestore;
    juce::WaitableEvent returned;
    const auto breachesBefore = ThreadRules::CountBreaches();
    std::thread host ([&] {
        instance->getStateInformation (beforeRestore);
        instance->setStateInformation (saved.getData(), (int) saved.getSize());
        instance->getStateInformation (afterRestore);
        returned.signal();
    });
    const bool returnedInTime = returned.wait (4000);
    host.join();
    ASSERT_TRUE (returnedInTime) << "a state call waited for the blocked message thread";
    EXPECT_NEAR (gain->getValue(), 0.125f, 1.0e-6f) << "the parameter follows the restore at once";
    EXPECT_EQ (ThreadRules::CountBreaches().offMessageThread, breachesBefore.offMessageThread)
        << "a component was touched off the message thread: " << ThreadRules::LatestBreach();

    const auto Read = [] (const juce::MemoryBlock& chunk) {
        return juce::ValueTree::readFromData (chunk.getData(), chunk.getSize());
    };
    const auto GainOf = [&] (const juce::MemoryBlock& chunk) {
        return (double) Read (chunk).getChildWithName ("pt").getChildWithName ("pd").getProperty ("gain");
    };
    EXPECT_NEAR (GainOf (beforeRestore), 3.0, 1.0e-6) << "the save carries the host's latest value";
    EXPECT_TRUE (Read (afterRestore).isEquivalentTo (Read (saved))) << "the restore is read back exactly";

    // The message thread, free again, brings the widgets, the module and the parameters to the restored state.
    EXPECT_TRUE (PumpMessagesUntil ([&] { return std::abs (gain->getValue() - 0.125f) < 1.0e-6f; }));
    juce::MemoryBlock settled;
    instance->getStateInformation (settled);
    EXPECT_TRUE (Read (settled).isEquivalentTo (Read (saved)));
}

TEST_F (PackagedModule, AValueSetAfterAHostThreadsRestoreOutlivesTheRestoreReachingTheWidgets)
{
    auto start = StartWithSavedGain();
    auto& instance = start.instance;
    auto* gain = start.gain;
    const auto& saved = start.saved;
    ASSERT_NE (instance->GetCore()->mModule, nullptr);
    ASSERT_TRUE (PumpPendingMessages());

    // The host restores on its thread and automates right after, before the message thread comes round.
    std::thread ([&] {
        instance->setStateInformation (saved.getData(), (int) saved.getSize());
        gain->setValue (0.75f);
    }).join();
    ASSERT_TRUE (PumpPendingMessages());

    EXPECT_NEAR (gain->getValue(), 0.75f, 1.0e-6f) << "the restore's module state put back the older value";
    juce::MemoryBlock settled;
    instance->getStateInformation (settled);
    const auto panel = juce::ValueTree::readFromData (settled.getData(), settled.getSize())
                           .getChildWithName ("pt").getChildWithName ("pd");
    EXPECT_NEAR ((double) panel.getProperty ("gain"), 3.0, 1.0e-6);
}

TEST_F (PackagedModule, AStateComesBackWholeInANewInstanceAndWaitsForAMissingPackage)
{
    juce::MemoryBlock chunk;
    {
        auto first = NewInstance();
        ASSERT_NE (first->GetCore()->mModule, nullptr);
        first->getParameters()[0]->setValueNotifyingHost (0.125f);
        first->GetCore()->GetPresetManager()->mCurrentPresetRecord.displayName = "Round Trip";
        first->getStateInformation (chunk);
    }
    const auto original = juce::ValueTree::readFromData (chunk.getData(), chunk.getSize());
    ASSERT_TRUE (original.getChildWithName ("pt").getChildWithName ("pd").hasProperty ("ModuleStateData"));

    auto saveOf = [] (KxpluginAudioProcessor& processor) {
        juce::MemoryBlock saved;
        processor.getStateInformation (saved);
        return juce::ValueTree::readFromData (saved.getData(), saved.getSize());
    };

    {
        auto second = NewInstance();
        second->setStateInformation (chunk.getData(), (int) chunk.getSize());
        EXPECT_TRUE (saveOf (*second).isEquivalentTo (original)) << saveOf (*second).toXmlString();
    }

    // Without the package the state waits, and the host gets it back unchanged meanwhile.
    const auto package = ProductFolder().getChildFile ("Plugin").getChildFile ("plugindatafile");
    const auto aside = home.getChildFile ("aside");
    ASSERT_TRUE (package.moveFileTo (aside));
    auto third = NewInstance();
    ASSERT_EQ (third->GetCore()->mModule, nullptr);
    third->setStateInformation (chunk.getData(), (int) chunk.getSize());
    EXPECT_TRUE (saveOf (*third).isEquivalentTo (original));

    // The package arrives, as a download installs it.
    ASSERT_TRUE (aside.moveFileTo (package));
    ASSERT_TRUE (third->GetCore()->GetContainer()->LoadExistingCodeRezFile());
    third->GetCore()->GetGuiManager()->OnSuccessfulCodeRezLoad();
    EXPECT_TRUE (PumpMessagesUntil ([&] { return ! third->GetCore()->mKeptPluginState.isValid(); }));
    EXPECT_NEAR (third->getParameters()[0]->getValue(), 0.125f, 1e-4f);
    EXPECT_TRUE (saveOf (*third).isEquivalentTo (original)) << saveOf (*third).toXmlString();
}

TEST_F (PackagedModule, AHeldButtonsParameterComesBackReleasedFromARestore)
{
    // A button held down by the host's automation has no value in the saved state: the restore releases it, as it
    // was when the state was saved, whichever thread restores and whenever the message thread comes round.
    for (const bool onHostThread : { true, false })
    {
        SCOPED_TRACE (onHostThread ? "restored on the host's thread" : "restored on the message thread");
        auto instance = NewInstance();
        ASSERT_NE (instance->GetCore()->mModule, nullptr);
        juce::AudioProcessorParameter* mute = nullptr;
        for (auto* parameter : instance->getParameters())
            if (parameter->getName (64) == "Mute")
                mute = parameter;
        ASSERT_NE (mute, nullptr);
        ASSERT_TRUE (PumpPendingMessages());
        juce::MemoryBlock saved;
        instance->getStateInformation (saved);
        ASSERT_EQ (mute->getValue(), 0.0f);

        auto pressAndRestore = [&] {
            mute->setValue (0.8f);
            EXPECT_EQ (mute->getValue(), 1.0f) << "the host holds the button down";
            instance->setStateInformation (saved.getData(), (int) saved.getSize());
            EXPECT_EQ (mute->getValue(), 0.0f) << "right after the restore";
        };
        if (onHostThread)
            std::thread (pressAndRestore).join();
        else
            pressAndRestore();
        ASSERT_TRUE (PumpPendingMessages());
        EXPECT_EQ (mute->getValue(), 0.0f) << "once the message thread has come round";
        EXPECT_GT (PeakOfNote (*instance), 0.01f) << "the module still hears the button held: it stays muted";
    }
}

TEST_F (PackagedModule, AQualityRestoredOnAHostThreadIsSavedAtOnceAndReachesTheAudioAtItsNextBlock)
{
    auto instance = NewInstance();
    ASSERT_NE (instance->GetCore()->mModule, nullptr);
    instance->prepareToPlay (48000.0, 256);
    ASSERT_EQ (instance->GetUserOversampling(), 1);

    const auto Read = [] (const juce::MemoryBlock& chunk) {
        return juce::ValueTree::readFromData (chunk.getData(), chunk.getSize());
    };
    juce::MemoryBlock chunk;
    instance->getStateInformation (chunk);
    auto tree = Read (chunk);
    tree.setProperty ("quality", 2, nullptr);
    juce::MemoryOutputStream twice;
    tree.writeToStream (twice);

    // The host's thread neither prepares the module nor takes the lock the audio block takes for it.
    juce::MemoryBlock saved;
    std::thread ([&] {
        instance->setStateInformation (twice.getData(), (int) twice.getDataSize());
        instance->getStateInformation (saved);
    }).join();
    EXPECT_EQ (instance->GetUserOversampling(), 1);
    EXPECT_EQ ((int) Read (saved).getProperty ("quality"), 2) << "a save holds the restored quality at once";

    std::thread ([&] {
        juce::AudioBuffer<float> buffer (2, 256);
        juce::MidiBuffer midi;
        instance->processBlock (buffer, midi);
    }).join();
    EXPECT_EQ (instance->GetUserOversampling(), 2);
    EXPECT_EQ (instance->GetCore()->mIntegerFactor, 2);
}

// The host's own thread may be inside a state call at any time: a restore made on a host's thread tells the host of
// the moved parameters from that thread, and its application on the message thread afterwards tells it nothing.
TEST_F (PackagedModule, ARestoreOnAHostThreadTellsTheHostOfMovedParametersOnlyFromThatThread)
{
    auto instance = NewInstance();
    ASSERT_NE (instance->GetCore()->mModule, nullptr);
    std::vector<juce::AudioProcessorParameter*> bound;
    for (auto* parameter : instance->getParameters())
        if (parameter->isMetaParameter())
            bound.push_back (parameter);
    ASSERT_GT (bound.size(), 2u);

    juce::MemoryBlock saved;
    instance->getStateInformation (saved);
    for (auto* parameter : bound)
        parameter->setValueNotifyingHost (parameter->getValue() < 0.5f ? 1.0f : 0.0f);
    ASSERT_TRUE (PumpPendingMessages());

    struct Heard : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override
        {
            ++(juce::MessageManager::existsAndIsCurrentThread() ? onMessageThread : elsewhere);
        }
        void parameterGestureChanged (int, bool) override { ++gestures; }
        std::atomic<int> onMessageThread { 0 }, elsewhere { 0 }, gestures { 0 };
    } heard;
    for (auto* parameter : bound)
        parameter->addListener (&heard);

    std::thread ([&] { instance->setStateInformation (saved.getData(), (int) saved.getSize()); }).join();
    EXPECT_GT (heard.elsewhere.load(), 0) << "the host was not told of the moved parameters";
    // Automation goes on before the message thread applies the restore, with values between a switch's steps.
    std::thread ([&] {
        for (auto* parameter : bound)
            parameter->setValue (0.37f);
    }).join();
    EXPECT_TRUE (PumpPendingMessages());
    EXPECT_EQ (heard.onMessageThread.load(), 0) << "the restore's application told the host from the message thread";
    EXPECT_EQ (heard.gestures.load(), 0);

    for (auto* parameter : bound)
        parameter->removeListener (&heard);
}
