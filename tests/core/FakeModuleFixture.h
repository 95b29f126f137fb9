#pragma once

#include "FakeModule.h"

#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "core/interface/KXHost.h"
#include "editor/GuiManager.h"
#include "support/CapturingLogger.h"
#include "support/InstanceFixture.h"

/** A real processor in a temporary home, with a host interface and a `FakeModule` in place of a loaded module. */
class ProcessorWithFakeModule : public InstanceFixture
{
protected:
    static constexpr double RATE = 48000.0;
    static constexpr int BLOCK = 512;

    void SetUp() override
    {
        InstanceFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE (StartInstance (nullptr, 8));
        core = &Core();
        host = &Host();
        AttachModule();
    }

    void AttachModule (int interfaceVersion = 1)
    {
        core->mModule = &module;
        core->mInterfaceVersion = interfaceVersion;
    }

    GuiManager& Gui() { return *core->GetGuiManager(); }

    KXCore* core = nullptr;
    KXHost* host = nullptr;
    FakeModule module;
    CapturingLogger log;
};
