#include "core/AutomationParam.h"
#include "core/interface/KXHost.h"
#include "core/interface/KXModule.h"
#include "core/KXCore.h"
#include "core/loading/ModulePackage.h"
#include "core/loading/ModuleSignature.h"
#include "core/PluginProcessor.h"
#include "editor/GuiManager.h"
#include "gui/KXComponent.h"
#include "gui/KXContainer.h"
#include "gui/SafeMsgDialog.h"
#include "midi/MPEManager.h"
#include "midi/TabbedPanel.h"
#include "online/KXInternet.h"
#include "prefs/KXPrefs.h"
#include "presets/PresetManager.h"
#include "store/WebStatusNoticeWindow.h"
#include "support/CapturingLogger.h"
#include "support/TempHome.h"

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
/** The project's module puts its gain knob at automation index 0, on a range of 0 to 4. */
constexpr int GAIN_INDEX = 0;
constexpr double GAIN_MAXIMUM = 4.0;
/** The module's state block: a 32-bit version, then the gain as a float. */
constexpr size_t STATE_GAIN_OFFSET = 4;

class ModuleReload : public TempHome
{
protected:
    void SetUp() override
    {
        TempHome::SetUp();
        ASSERT_TRUE (InstallBuiltPackage());
        PrepareHome();
        if (HasFatalFailure())
            return;
        processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
        ASSERT_NE (Core().mModule, nullptr);
    }

    void TearDown() override
    {
        processor.reset();
        ASSERT_EQ (KXPrefs::getWithoutCreating(), nullptr) << "an instance outlived its test";
        TempHome::TearDown();
    }

    /** Runs in the home with the package installed, before the instance is made. */
    virtual void PrepareHome() {}

    KXCore& Core() { return *processor->GetCore(); }
    KXContainer& Container() { return *Core().GetGuiManager()->GetContainer(); }

    /** Unloads the module and loads it again from the same package, as the editor's reload does. */
    void ReloadModule()
    {
        auto& host = *Core().GetHost();
        {
            const juce::ScopedLock sl (host.lock);
            host.isLoading = 1;
        }
        Core().mModule.load()->Stop();
        Container().SetSizingEnabled (false);
        Container().OnShutDown();
        ASSERT_EQ (Core().mModule, nullptr);
        ASSERT_TRUE (Container().LoadExistingCodeRezFile());
        EXPECT_EQ (host.isLoading, 1) << "the load leaves the flag of the exchange set";
        Container().SetSizingEnabled (true);
        host.isLoading = 0;
    }

    /** The gain the module itself holds, read from its state block. */
    float ModuleGain()
    {
        juce::ValueTree tree ("pd");
        Container().SaveToPresetTree (tree);
        const auto* block = tree.getProperty ("ModuleStateData").getBinaryData();
        float gain = -1.0f;
        if (block != nullptr && block->getSize() >= STATE_GAIN_OFFSET + sizeof (gain))
            std::memcpy (&gain, static_cast<const char*> (block->getData()) + STATE_GAIN_OFFSET, sizeof (gain));
        return gain;
    }

    /** Automates the host's parameter at `index` from a thread of its own and checks that the module hears the
        value at once and the knob follows on the message thread. */
    void ExpectAutomationMovesTheGainKnob (float normalized)
    {
        auto* parameter = processor->getParameters()[GAIN_INDEX];
        std::thread host ([&] { parameter->setValue (normalized); });
        host.join();

        const auto expected = normalized * GAIN_MAXIMUM;
        EXPECT_NEAR (ModuleGain(), expected, 1.0e-5);

        auto knob = Container().GetKXComponentByName ("gain");
        ASSERT_NE (knob, nullptr);
        EXPECT_TRUE (PumpMessagesUntil ([&] {
            return knob != nullptr && std::abs (knob->GetComponentValue() - expected) < 1.0e-5;
        })) << "the knob shows " << (knob != nullptr ? knob->GetComponentValue() : -1.0);
    }

    juce::File PluginFolder() const { return ProductFolder().getChildFile ("Plugin"); }
    juce::File UpdateFile() const { return PluginFolder().getChildFile ("plugindatafile_update"); }
    juce::File WorkingFile() const { return PluginFolder().getChildFile ("plugindatafile"); }

    /** The build's secret key, the one whose public half the shell trusts. */
    static juce::MemoryBlock BuildKey()
    {
        return ModuleSignature::FromHex (juce::File (PLINKETT_SECRET_KEY_FILE).loadFileAsString(),
                                         ModuleSignature::SECRET_KEY_BYTES);
    }

    /** The image of a module library the build made. */
    static juce::MemoryBlock LibraryImage (const char* path)
    {
        juce::MemoryBlock image;
        juce::File (path).loadFileAsData (image);
        return image;
    }

    /** Writes the built module again as another build: its blocks signed under `buildNum` with `secretKey`, with
        `code` in place of the module library when given. */
    static bool WriteBuild (const juce::File& target, int buildNum, const juce::MemoryBlock& secretKey,
                            const juce::MemoryBlock* code = nullptr)
    {
        ModulePackage built;
        if (! built.Read (PLINKETT_PACKAGE_PATH, KXPrefs::TrustedModuleKey()))
            return false;
        const auto& image = code != nullptr ? *code : built.code;
        return ModulePackage::Write (target, buildNum, image, built.rez, secretKey);
    }

    /** Asks for a reload as the update message does and waits for the exchange to end. */
    bool ReloadAndWait()
    {
        log.Clear();
        Core().GetGuiManager()->ReloadPlugin (true);
        return PumpMessagesUntil ([this] { return log.IndexOfPrefix ("GuiManager::ReloadPlugin() done") >= 0; }, 15000);
    }

    /** The host's audio thread: renders blocks until stopped. */
    struct AudioThread
    {
        explicit AudioThread (KxpluginAudioProcessor& p) : processor (p)
        {
            processor.prepareToPlay (48000.0, 512);
            thread = std::thread ([this] {
                juce::AudioBuffer<float> buffer (2, 512);
                juce::MidiBuffer midi;
                while (! stop)
                {
                    midi.clear();
                    processor.processBlock (buffer, midi);
                    ++blocks;
                    // Paces the blocks like a host's audio clock, leaving the message thread room to work.
                    juce::Thread::sleep (1);
                }
            });
        }
        ~AudioThread() { Stop(); }
        void Stop()
        {
            stop = true;
            if (thread.joinable())
                thread.join();
        }
        /** Runs the message loop until `count` more blocks have been rendered. */
        bool WaitForBlocks (int count)
        {
            const int target = blocks + count;
            return PumpMessagesUntil ([this, target] { return blocks >= target; });
        }

        KxpluginAudioProcessor& processor;
        std::atomic<bool> stop { false };
        std::atomic<int> blocks { 0 };
        std::thread thread;
    };

    juce::String MessageBoxText() { return Core().GetGuiManager()->GetMessageDialog()->GetMessageLabel().getText(); }

    CapturingLogger log;
    std::unique_ptr<KxpluginAudioProcessor> processor;
};
} // namespace

TEST_F (ModuleReload, HostAutomationMovesTheBoundKnobBeforeAndAfterAReload)
{
    auto* parameter = processor->getParameters()[GAIN_INDEX];
    EXPECT_EQ (processor->getParameters().size(), KxpluginAudioProcessor::NUM_PLACEHOLDER_PARAMETERS);
    EXPECT_EQ (parameter->getName (100), "Gain");
    const auto firstHandle = Container().GetKXComponentByName ("gain")->id;
    const int panelComponents = Container().GetNumKXComponents();

    ExpectAutomationMovesTheGainKnob (0.5f);

    auto* gui = Core().GetGuiManager();
    gui->GetCore()->mPresetModified = true;
    gui->GetCore()->mSkipNextUndoChange = false;

    ReloadModule();

    // A load leaves the panel unmodified and its default state filled.
    EXPECT_FALSE (gui->GetCore()->mPresetModified);
    EXPECT_TRUE (gui->GetCore()->mSkipNextUndoChange);
    EXPECT_TRUE (Container().GetDefaultStateTree().hasProperty ("ModuleStateData"));

    // The same parameter object, now on the new module's knob.
    EXPECT_EQ (processor->getParameters()[GAIN_INDEX], parameter);
    EXPECT_EQ (processor->getParameters().size(), KxpluginAudioProcessor::NUM_PLACEHOLDER_PARAMETERS);
    EXPECT_EQ (parameter->getName (100), "Gain");
    // The old module's components have gone; only the new ones are registered.
    EXPECT_EQ (Container().GetNumKXComponents(), panelComponents);
    EXPECT_NE (Container().GetKXComponentByName ("gain")->id, firstHandle);
    EXPECT_EQ (Container().GetKXComponentByName ("gain")->autoParameter.load(), parameter);

    ExpectAutomationMovesTheGainKnob (0.75f);
    ExpectAutomationMovesTheGainKnob (0.125f);
}

TEST_F (ModuleReload, ChangedPreferencesReachTheKnobs)
{
    auto* knob = dynamic_cast<juce::Slider*> (Container().GetKXComponentByName ("gain").get());
    ASSERT_NE (knob, nullptr);

    for (auto style : { juce::Slider::Rotary, juce::Slider::RotaryHorizontalDrag, juce::Slider::RotaryVerticalDrag })
    {
        KXPrefs::get()->mSettings.KnobStyle = (int) style;
        Container().OnPrefsChanged();
        EXPECT_EQ (knob->getSliderStyle(), style);
    }
}

TEST_F (ModuleReload, AutomationDuringReloadsNeverReachesAFreedKnob)
{
    auto* parameter = processor->getParameters()[GAIN_INDEX];
    std::atomic<bool> stop { false };
    std::atomic<int> sets { 0 };
    std::thread host ([&] {
        for (int i = 0; ! stop; ++i, ++sets)
            parameter->setValue ((float) (i % 100) / 100.0f);
    });

    for (int round = 0; round < 3; ++round)
    {
        ReloadModule();
        // The host's automation goes on against the new module for a while before the next reload.
        const int before = sets.load();
        ASSERT_TRUE (PumpMessagesUntil ([&] { return sets.load() > before + 1000; }));
    }
    stop = true;
    host.join();
    ASSERT_TRUE (PumpPendingMessages());

    ExpectAutomationMovesTheGainKnob (0.625f);
}

TEST_F (ModuleReload, ASecondBuildReplacesTheModuleWhileAudioRunsAndKeepsTheSound)
{
    auto* parameter = processor->getParameters()[GAIN_INDEX];
    parameter->setValueNotifyingHost (0.5f);
    ASSERT_NEAR (ModuleGain(), 2.0, 1.0e-5);
    Core().GetPresetManager()->mCurrentPresetRecord.name = "Kept";
    const int firstBuild = Container().mBuildNumber;
    ASSERT_TRUE (WriteBuild (UpdateFile(), firstBuild + 1, BuildKey()));

    AudioThread audio (*processor);
    ASSERT_TRUE (audio.WaitForBlocks (5));
    ASSERT_TRUE (ReloadAndWait());
    EXPECT_TRUE (audio.WaitForBlocks (5)) << "audio goes on after the exchange";
    audio.Stop();

    EXPECT_NE (Core().mModule, nullptr);
    EXPECT_EQ (Container().mBuildNumber, firstBuild + 1);
    EXPECT_EQ (log.Count ("Plinkett module: stopped"), 1);
    EXPECT_FALSE (UpdateFile().exists());
    EXPECT_FALSE (PluginFolder().getChildFile ("plugindatafile_previous").exists());
    EXPECT_NEAR (ModuleGain(), 2.0, 1.0e-5) << "the preset came back into the new module";
    EXPECT_NEAR (parameter->getValue(), 0.5f, 1.0e-5f);
    EXPECT_EQ (Core().GetPresetManager()->mCurrentPresetRecord.name, "Kept");
    EXPECT_EQ (Core().GetGuiManager()->GetStatusBanner()->GetCustomMessage(),
               "A new update of " + KXPrefs::get()->mProductName + " has been installed.");
    EXPECT_EQ (processor->getParameters().size(), KxpluginAudioProcessor::NUM_PLACEHOLDER_PARAMETERS);

    ExpectAutomationMovesTheGainKnob (0.25f);
}

TEST_F (ModuleReload, RequestsWithinTheDelayMakeOneReloadAfterTheLast)
{
    auto* gui = Core().GetGuiManager();
    log.Clear();
    gui->ReloadPlugin (true);
    // A check that no reload comes within the delay: the fixed wait is the time allowed for a wrong one.
    PumpMessagesFor (600);
    EXPECT_EQ (log.Count ("GuiManager::ReloadPlugin(false)"), 0);

    const auto second = juce::Time::getMillisecondCounterHiRes();
    gui->ReloadPlugin (true);
    ASSERT_TRUE (PumpMessagesUntil ([this] { return log.IndexOfPrefix ("GuiManager::ReloadPlugin() done") >= 0; }));
    // JUCE's timers count whole milliseconds from a clock read once per round of the timer thread, so one can
    // fire a few milliseconds early; a reload timed from the first request would come 600 ms early.
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - second, GuiManager::RELOAD_DELAY_MS - 50.0);
    EXPECT_EQ (log.Count ("GuiManager::ReloadPlugin(false)"), 1);
    EXPECT_EQ (log.Count ("Plinkett module: stopped"), 1);
}

TEST_F (ModuleReload, AnUpdateThatIsNoValidSignedPackageIsRefusedAndTheModuleKeepsRunning)
{
    struct Case
    {
        const char* name;
        std::function<bool (const juce::File&)> write;
    };
    const Case cases[] = {
        { "empty", [] (const juce::File& f) { return f.create().wasOk(); } },
        { "not a package", [] (const juce::File& f) { return f.replaceWithText ("this is no module package"); } },
        { "signed with another key",
          [] (const juce::File& f) { return WriteBuild (f, 99, ModuleSignature::GenerateKeyPair().secretKey); } },
    };

    auto* gui = Core().GetGuiManager();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        ASSERT_TRUE (c.write (UpdateFile()));
        auto* running = Core().mModule.load();
        const int build = Container().mBuildNumber;
        log.Clear();

        gui->ReloadPlugin (true);

        EXPECT_FALSE (gui->isTimerRunning (GuiManager::RELOAD_TIMER)) << "no reload is scheduled";
        EXPECT_EQ (Core().mModule.load(), running);
        EXPECT_EQ (Container().mBuildNumber, build);
        EXPECT_EQ (log.Count ("Plinkett module: stopped"), 0);
        EXPECT_FALSE (UpdateFile().exists());
        EXPECT_GE (log.IndexOfPrefix ("Catalog: refusing module update"), 0);
        EXPECT_TRUE (MessageBoxText().contains ("keeps running")) << MessageBoxText();
    }
    ExpectAutomationMovesTheGainKnob (0.75f);
}

TEST_F (ModuleReload, AnUpdateThatDoesNotLoadGivesWayToThePreviousPackage)
{
    processor->getParameters()[GAIN_INDEX]->setValueNotifyingHost (0.5f);
    const auto original = WorkingFile().loadFileAsString();
    const int build = Container().mBuildNumber;
    const juce::MemoryBlock noLibrary ("\x7f" "ELF but nothing else", 20);
    ASSERT_TRUE (WriteBuild (UpdateFile(), build + 1, BuildKey(), &noLibrary));

    ASSERT_TRUE (ReloadAndWait());

    EXPECT_NE (Core().mModule, nullptr);
    EXPECT_EQ (Container().mBuildNumber, build);
    EXPECT_EQ (WorkingFile().loadFileAsString(), original);
    EXPECT_FALSE (PluginFolder().getChildFile ("plugindatafile_previous").exists());
    EXPECT_NEAR (ModuleGain(), 2.0, 1.0e-5);
    EXPECT_TRUE (MessageBoxText().contains ("The previous version runs again.")) << MessageBoxText();
    ExpectAutomationMovesTheGainKnob (0.125f);
}

TEST_F (ModuleReload, WhenNoModuleLoadsTheStateIsKeptForTheHostAndAppliedOnceOneDoes)
{
    processor->getParameters()[GAIN_INDEX]->setValueNotifyingHost (0.5f);
    const auto good = WorkingFile().getSiblingFile ("good");
    ASSERT_TRUE (WorkingFile().copyFileTo (good));
    const juce::MemoryBlock noLibrary ("\x7f" "ELF but nothing else", 20);
    ASSERT_TRUE (WriteBuild (WorkingFile(), 1, BuildKey(), &noLibrary));

    ASSERT_TRUE (ReloadAndWait());
    EXPECT_EQ (Core().mModule, nullptr);
    EXPECT_TRUE (MessageBoxText().contains ("could not be loaded")) << MessageBoxText();

    // The host saves the sound the instance had.
    juce::MemoryBlock chunk;
    processor->getStateInformation (chunk);
    const auto saved = juce::ValueTree::readFromData (chunk.getData(), chunk.getSize());
    EXPECT_TRUE (saved.getChildWithName ("pt").getChildWithName ("pd").hasProperty ("ModuleStateData"));

    // A working package arrives, as a download does.
    ASSERT_TRUE (good.moveFileTo (WorkingFile()));
    ASSERT_TRUE (Container().LoadExistingCodeRezFile());
    Core().GetGuiManager()->OnSuccessfulCodeRezLoad();
    EXPECT_TRUE (PumpMessagesUntil ([this] { return std::abs (ModuleGain() - 2.0f) < 1.0e-5f; }));
    EXPECT_FALSE (Core().mKeptPluginState.isValid());
}

TEST_F (ModuleReload, TheWindowKeepsItsLayoutZoomAndTabWindow)
{
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
        GTEST_SKIP() << "no display";

    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    editor->setVisible (true);
    auto* gui = Core().GetGuiManager();
    Core().GetHost()->ModuleLayout_ShowLayout ("Wide");
    gui->ShowTabWindow (true, TAB_MIDI, false);
    gui->SetZoom (1.25, true);
    ASSERT_TRUE (WriteBuild (UpdateFile(), Container().mBuildNumber + 1, BuildKey()));

    ASSERT_TRUE (ReloadAndWait());
    ASSERT_TRUE (PumpPendingMessages());

    // (1000 + 390) x 1.25 and (450 + 37) x 1.25, rounded.
    EXPECT_EQ (editor->getWidth(), 1738);
    EXPECT_EQ (editor->getHeight(), 609);
    EXPECT_TRUE (gui->HasTabPanel());
    // Later resizes record the zoom the rounded window size gives.
    EXPECT_NEAR (KXPrefs::get()->mSettings.lastPluginZoom, 1.25, 1.0e-3);
    EXPECT_EQ (Container().GetPanelSize(), juce::Rectangle<int> (0, 0, 1000, 450));
    editor.reset();
}

namespace
{
/** A panel of three knobs (gain 0, tone 1, pan 2) replaced by a second edition that renames "tone" to "colour" and
    swaps the automation indices of the other two: pan 1, colour 2. */
class PanelEditionReload : public ModuleReload
{
protected:
    void PrepareHome() override
    {
        const auto first = LibraryImage (RELOAD_PANEL_1_PATH);
        ASSERT_GT (first.getSize(), 0u);
        ASSERT_TRUE (WriteBuild (WorkingFile(), FIRST_BUILD, BuildKey(), &first));
    }

    void InstallSecondEdition()
    {
        const auto second = LibraryImage (RELOAD_PANEL_2_PATH);
        ASSERT_GT (second.getSize(), 0u);
        ASSERT_TRUE (WriteBuild (UpdateFile(), FIRST_BUILD + 1, BuildKey(), &second));
    }

    AutoParameter& HostParameter (int index)
    {
        return *static_cast<AutoParameter*> (processor->getParameters()[index]);
    }

    KXComponent* Knob (const char* name) { return Container().GetKXComponentByName (name).get(); }

    static constexpr int FIRST_BUILD = 50;
};
} // namespace

TEST_F (PanelEditionReload, HostParametersFollowTheControlsByName)
{
    // Bound by automation index at the start.
    const char* const firstNames[] = { "Gain", "Tone", "Pan" };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ (HostParameter (i).getName (100), firstNames[i]);
    auto* firstPan = Knob ("pan");
    ASSERT_NE (firstPan, nullptr);
    EXPECT_EQ (HostParameter (2).GetComponent(), firstPan);

    InstallSecondEdition();
    ASSERT_TRUE (ReloadAndWait());
    ASSERT_EQ (Container().mBuildNumber, FIRST_BUILD + 1);
    auto* pan = Knob ("pan");
    auto* colour = Knob ("colour");
    ASSERT_NE (pan, nullptr);
    ASSERT_NE (colour, nullptr);
    ASSERT_EQ (Knob ("tone"), nullptr);

    struct Case
    {
        int index;
        KXComponent* bound;
        const char* name;
    };
    const Case cases[] = {
        { 0, Knob ("gain"), "Gain" },
        { 1, nullptr, "Tone" },  // its control was renamed: unbound, the host keeps its name
        { 2, pan, "Pan" },       // its control moved to index 1 and keeps its parameter
        { 3, nullptr, "Parameter 4" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.index);
        EXPECT_EQ (HostParameter (c.index).GetComponent(), c.bound);
        EXPECT_EQ (HostParameter (c.index).isMetaParameter(), c.bound != nullptr);
        EXPECT_EQ (HostParameter (c.index).getName (100), c.name);
    }
    EXPECT_EQ (pan->autoParameter.load(), &HostParameter (2));
    ASSERT_NE (colour->autoParameter.load(), nullptr) << "the renamed control keeps a parameter of its own";
    EXPECT_FALSE (colour->autoParameter.load()->IsPublished()) << "which the host never sees";
    EXPECT_EQ (processor->getParameters().size(), KxpluginAudioProcessor::NUM_PLACEHOLDER_PARAMETERS);

    // Host automation drives the controls the parameters are bound to, and nothing through the unbound one.
    const double colourBefore = colour->GetComponentValue();
    std::thread host ([this] {
        HostParameter (2).setValue (0.8f);
        HostParameter (1).setValue (0.1f);
    });
    host.join();
    EXPECT_TRUE (PumpMessagesUntil ([pan] { return std::abs (pan->GetComponentValue() - 0.8) < 1.0e-5; }))
        << pan->GetComponentValue();
    EXPECT_DOUBLE_EQ (colour->GetComponentValue(), colourBefore);
}

TEST_F (PanelEditionReload, MPEGoesBackToItsDefaultsBeforeTheOldModuleStops)
{
    auto* mpe = Core().GetMPEManager();
    ASSERT_NE (mpe, nullptr);
    mpe->AddOrUpdateMapping (Knob ("gain"), 1, 0, 0);
    mpe->SetPitchBendRange (24, false, false);
    ASSERT_EQ (mpe->NumMappings(), 1);

    InstallSecondEdition();
    ASSERT_TRUE (ReloadAndWait());

    // The old module hears the assignment go and the range return to 48, then stops.
    const int stop = log.IndexOfPrefix ("reload panel: stop");
    ASSERT_GE (stop, 0);
    const int removed = log.IndexOfPrefix ("reload panel: notify 46 0");
    const int range = log.IndexOfPrefix ("reload panel: notify 45 48");
    EXPECT_GE (removed, 0);
    EXPECT_GE (range, 0);
    EXPECT_LT (removed, stop);
    EXPECT_LT (range, stop);

    // The captured state brings the assignment and the range to the new module.
    EXPECT_EQ (mpe->NumMappings(), 1);
    TMPEMapping assignment;
    ASSERT_TRUE (mpe->GetItem (Knob ("gain"), assignment));
    EXPECT_EQ (mpe->GetPitchBendRange(), 24);
    EXPECT_GE (log.IndexOfPrefix ("reload panel: notify 45 24"), stop);
}
