#include "controls/KXKnob.h"
#include "core/KXContainer.h"
#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "core/interface/KXModule.h"
#include "editor/GuiManager.h"
#include "gui/ThreadSafeOperations.h"
#include "prefs/KXPrefs.h"
#include "support/CapturingLogger.h"
#include "support/TempHome.h"

#include <cstring>
#include <thread>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
/** The output gain the module keeps in its state block (a version, then the gain). */
float ModuleGain (KXModule& module)
{
    int size = 0;
    const auto* bytes = static_cast<const char*> (module.GetState (size));
    float gain = -1.0f;
    if (bytes != nullptr && size >= 8)
        std::memcpy (&gain, bytes + 4, sizeof (gain));
    return gain;
}
} // namespace

class ProjectModulePanel : public TempHome
{
protected:
    void TearDown() override
    {
        processor.reset();
        ASSERT_EQ (KXPrefs::mInstance, nullptr) << "an instance outlived its test";
        TempHome::TearDown();
    }

    CapturingLogger log;
    std::unique_ptr<KxpluginAudioProcessor> processor;
};

TEST_F (ProjectModulePanel, TheModulesGainKnobIsBuiltThroughTheInterfaceAndFollowsAutomation)
{
    const auto installed = ProductFolder().getChildFile ("Plugin").getChildFile ("plugindatafile");
    ASSERT_TRUE (installed.getParentDirectory().createDirectory());
    ASSERT_TRUE (juce::File (PLINKETT_PACKAGE_PATH).copyFileTo (installed));

    processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
    auto* core = processor->GetCore();
    ASSERT_NE (core->mModule, nullptr);
    auto& container = *core->GetGuiManager()->GetContainer();

    auto* knob = dynamic_cast<KXKnob*> (container.GetKXComponentByName ("gain").get());
    ASSERT_NE (knob, nullptr);
    EXPECT_EQ (knob->displayName, "Gain");
    EXPECT_EQ (knob->controllerID, 0);
    EXPECT_EQ (knob->getParentComponent(), &container);
    EXPECT_TRUE (knob->isVisible());
    EXPECT_DOUBLE_EQ (knob->getValue(), 1.0);

    auto* parameter = processor->getParameters()[0];
    ASSERT_NE (parameter, nullptr);
    std::thread ([parameter] { parameter->setValue (0.5f); }).join();
    EXPECT_FLOAT_EQ (ModuleGain (*core->mModule), 2.0f);

    core->GetGuiManager()->GetDeferredQueue()->timerCallback();
    EXPECT_DOUBLE_EQ (knob->getValue(), 2.0);
}
