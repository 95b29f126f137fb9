#include "core/KXContainer.h"
#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "editor/GuiManager.h"
#include "prefs/KXPrefs.h"
#include "support/CapturingLogger.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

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
        ASSERT_EQ (KXPrefs::mInstance, nullptr) << "an instance outlived its test";
        TempHome::TearDown();
    }

    static std::unique_ptr<KxpluginAudioProcessor> NewInstance()
    {
        return std::unique_ptr<KxpluginAudioProcessor> (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
    }

    /** Peak of channel 0 over blocks 4 to 7 after a note-on of A4 at the start of block 0. */
    static float PeakOfNote (KxpluginAudioProcessor& processor)
    {
        processor.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        float peak = 0.0f;
        for (int block = 0; block < 8; ++block)
        {
            juce::MidiBuffer midi;
            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 69, 0.8f), 0);
            processor.processBlock (buffer, midi);
            if (block >= 4)
                peak = std::max (peak, buffer.getMagnitude (0, 0, 512));
        }
        return peak;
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
