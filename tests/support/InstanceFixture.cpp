#include "InstanceFixture.h"

#include "core/interface/KXHost.h"
#include "prefs/KXPrefs.h"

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

void InstanceFixture::StopInstance()
{
    if (processor != nullptr && processor->GetCore() != nullptr)
        processor->GetCore()->mModule = nullptr;
    processor.reset();
}
