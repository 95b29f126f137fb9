#pragma once

#include "FakeModule.h"

#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "core/interface/KXHost.h"
#include "editor/GuiManager.h"
#include "prefs/KXPrefs.h"
#include "support/CapturingLogger.h"
#include "support/TempHome.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

/** A real processor in a temporary home, with a host interface and a `FakeModule` in place of a loaded module. */
class ProcessorWithFakeModule : public TempHome
{
protected:
    static constexpr double RATE = 48000.0;
    static constexpr int BLOCK = 512;

    void SetUp() override
    {
        TempHome::SetUp();
        processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
        WaitForPresetScan();
        core = processor->GetCore();
        ASSERT_TRUE (core->CreateHost (8));
        host = core->GetHost();
        AttachModule();
    }

    void TearDown() override
    {
        core->mModule = nullptr;
        processor.reset();
        ASSERT_EQ (KXPrefs::mInstance, nullptr) << "an instance outlived its test";
        TempHome::TearDown();
    }

    void AttachModule (int interfaceVersion = 1)
    {
        core->mModule = &module;
        core->mInterfaceVersion = interfaceVersion;
    }

    GuiManager& Gui() { return *core->GetGuiManager(); }

    std::unique_ptr<KxpluginAudioProcessor> processor;
    KXCore* core = nullptr;
    KXHost* host = nullptr;
    FakeModule module;
    CapturingLogger log;
};
