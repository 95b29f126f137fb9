/*
 * Loads the built package through a real plug-in instance and checks the art its gain knob ends up
 * with. The fixture installs the package into a temporary home, creates the processor and expects
 * the module to be loaded by then. The test first looks at the loaded state entries, then at
 * rendered pixels, so it covers both loading and drawing.
 */
#include "controls/KXKnob.h"
#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "editor/GuiManager.h"
#include "gui/KXContainer.h"
#include "prefs/KXPrefs.h"
#include "support/CapturingLogger.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
class ModuleArtwork : public TempHome
{
protected:
    void SetUp() override
    {
        TempHome::SetUp();
        // The package has to be in place before the processor is created, because the next check
        // expects the module to be loaded as soon as the constructor returns.
        ASSERT_TRUE (InstallBuiltPackage());
        processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
        ASSERT_NE (processor->GetCore()->mModule, nullptr) << "the built module loads";
    }

    void TearDown() override
    {
        // The processor goes first, while the temporary home it was started in still exists.
        processor.reset();
        TempHome::TearDown();
    }

    KXKnob* FindKnob (const juce::String& name)
    {
        auto* container = processor->GetCore()->GetGuiManager()->GetContainer();
        // Gives null both when no component has this name and when it is not a KXKnob, so callers
        // check the result.
        return dynamic_cast<KXKnob*> (container->GetKXComponentByName (name).get());
    }

    static juce::Colour CentreOfPointer (KXKnob& knob)
    {
        // The pointer cap rotates with the value; its hub stays at the centre.
        const auto image = knob.createComponentSnapshot (knob.getLocalBounds(), false);
        return image.getPixelAt (image.getWidth() / 2, image.getHeight() / 2);
    }

    CapturingLogger log;
    std::unique_ptr<KxpluginAudioProcessor> processor;
};
} // namespace

TEST_F (ModuleArtwork, GainKnobDrawsFourStateArtFromThePackage)
{
    auto* knob = FindKnob ("gain");
    ASSERT_NE (knob, nullptr);
    EXPECT_EQ (knob->currentSkinName, "plinkett-knob");

    // Both layers must carry two sets, 128 wide in full and 64 wide in low quality, with all four
    // states loaded in each. A state that merely fell back to the normal art would fail here.
    for (auto* layer : { &knob->backImage, &knob->topImage })
    {
        EXPECT_TRUE (layer->hasFull);
        EXPECT_TRUE (layer->hasLow);
        EXPECT_EQ (layer->fullBounds.getWidth(), 128);
        EXPECT_EQ (layer->lowBounds.getWidth(), 64);
        for (auto state : { IMAGE_STATE_NORMAL, IMAGE_STATE_HOVER, IMAGE_STATE_PUSHED, IMAGE_STATE_DISABLED })
        {
            EXPECT_TRUE (layer->Entry (state, true).loaded) << state;
            EXPECT_TRUE (layer->Entry (state, false).loaded) << state;
        }
    }

    const auto normal = CentreOfPointer (*knob);
    EXPECT_EQ (normal.getAlpha(), 255);

    // The knob is disabled only for the snapshot and enabled again before the checks.
    knob->setEnabled (false);
    const auto disabled = CentreOfPointer (*knob);
    knob->setEnabled (true);
    EXPECT_NE (normal, disabled) << "the disabled art is drawn";
    EXPECT_EQ (disabled.getRed(), disabled.getGreen()) << "the disabled art is grey";
    EXPECT_EQ (disabled.getGreen(), disabled.getBlue());

    // Hover art differs from the normal art at the rim.
    const juce::Rectangle<int> area (0, 0, 64, 64);
    // Paints the back layer alone into a 64 by 64 image and samples (32, 2), two pixels below the
    // top edge, where the rim lies.
    auto paintState = [&] (ImageState state) {
        juce::Image image (juce::Image::ARGB, 64, 64, true);
        juce::Graphics g (image);
        knob->backImage.Paint (g, state, false, 0.0f, &area);
        return image.getPixelAt (32, 2);
    };
    EXPECT_NE (paintState (IMAGE_STATE_HOVER), paintState (IMAGE_STATE_NORMAL));
}
