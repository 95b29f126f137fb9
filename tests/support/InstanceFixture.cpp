/*
 * Runs a whole processor inside the test's temporary home and measures its sound. Starting records
 * the module the core loaded by itself before a test's own module may replace it; stopping
 * compares the two to decide what the processor's teardown may free. TearDown stops the instance
 * first, then checks that the preferences went with it, and deletes the home last.
 */
#include "InstanceFixture.h"

#include "core/interface/KXHost.h"
#include "prefs/KXPrefs.h"

#include <algorithm>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

void InstanceFixture::TearDown()
{
    StopInstance();
    EXPECT_EQ (KXPrefs::getWithoutCreating(), nullptr) << "an instance outlived its test";
    TempHome::TearDown();
}

void InstanceFixture::StartInstance (KXModule* module, int interfaceLevel)
{
    processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
    // Read before `module` replaces it below: StopInstance takes any module that differs from this
    // one off the core.
    loadedModule = processor->GetCore() != nullptr ? processor->GetCore()->mModule.load() : nullptr;
    WaitForPresetScan();
    ASSERT_NE (processor->GetCore(), nullptr);
    ASSERT_NE (processor->GetCore()->GetContainer(), nullptr);
    if (interfaceLevel > 0)
    {
        ASSERT_TRUE (processor->GetCore()->CreateHost (interfaceLevel));
    }
    if (module != nullptr)
        processor->GetCore()->mModule = module;
}

void InstanceFixture::StartPackagedInstance()
{
    ASSERT_TRUE (InstallBuiltPackage());
    // A fatal failure inside StartInstance only returns from StartInstance, so it is caught here
    // before Core() dereferences the processor.
    ASSERT_NO_FATAL_FAILURE (StartInstance());
    ASSERT_NE (Core().mModule, nullptr) << "the built module loads";
}

void InstanceFixture::StopInstance()
{
    // Only a module the package loaded is freed by the teardown (with the components it made); a test's stand-in is
    // taken off first.
    if (processor != nullptr && processor->GetCore() != nullptr && processor->GetCore()->mModule != loadedModule)
        processor->GetCore()->mModule = nullptr;
    processor.reset();
    loadedModule = nullptr;
}

float PeakOfNote (juce::AudioProcessor& processor)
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
        // The peak starts at sample 4 * 512 = 2048, about 43 ms after the note-on, so the sound's
        // first moments do not count.
        if (block >= 4)
            peak = std::max (peak, buffer.getMagnitude (0, 0, 512));
    }
    return peak;
}
