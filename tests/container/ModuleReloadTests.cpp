#include "core/KXContainer.h"
#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "core/interface/KXHost.h"
#include "core/interface/KXModule.h"
#include "editor/GuiManager.h"
#include "midi/AutomationParam.h"
#include "prefs/KXPrefs.h"
#include "support/CapturingLogger.h"
#include "support/TempHome.h"

#include <cstring>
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
        processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
        ASSERT_NE (Core().mModule, nullptr);
    }

    void TearDown() override
    {
        processor.reset();
        ASSERT_EQ (KXPrefs::getWithoutCreating(), nullptr) << "an instance outlived its test";
        TempHome::TearDown();
    }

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
        Core().mModule->Stop();
        Container().SetSizingEnabled (false);
        Container().OnShutDown();
        ASSERT_EQ (Core().mModule, nullptr);
        ASSERT_TRUE (Container().LoadExistingCodeRezFile());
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
    EXPECT_EQ (Container().GetKXComponentByName ("gain")->autoParameter, parameter);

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
    std::thread host ([&] {
        for (int i = 0; ! stop; ++i)
            parameter->setValue ((float) (i % 100) / 100.0f);
    });

    for (int round = 0; round < 3; ++round)
    {
        ReloadModule();
        PumpMessagesFor (60);
    }
    stop = true;
    host.join();
    PumpMessagesFor (60);

    ExpectAutomationMovesTheGainKnob (0.625f);
}
