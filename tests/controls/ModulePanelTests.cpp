#include "ControlsFixture.h"

#include "controls/KXButton.h"
#include "controls/KXScrollbar.h"
#include "controls/KXSlider.h"
#include "controls/KXSwitch.h"
#include "controls/KXToggle.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
/** The built module package in a temporary home, its panel made by the module itself. */
class ModulePanel : public TempHome
{
protected:
    static constexpr double RATE = 48000.0;
    static constexpr int BLOCK = 512;

    void SetUp() override
    {
        TempHome::SetUp();
        const auto target = ProductFolder().getChildFile ("Plugin").getChildFile ("plugindatafile");
        ASSERT_TRUE (target.getParentDirectory().createDirectory());
        ASSERT_TRUE (juce::File (PLINKETT_PACKAGE_PATH).copyFileTo (target));
        processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
        ASSERT_NE (processor->GetCore()->mModule, nullptr) << "the built module loads";
        processor->prepareToPlay (RATE, BLOCK);
    }

    void TearDown() override
    {
        processor.reset();
        TempHome::TearDown();
    }

    template <typename Control>
    Control* Find (const char* name)
    {
        auto* container = processor->GetCore()->GetGuiManager()->GetContainer();
        return dynamic_cast<Control*> (container->GetKXComponentByName (name).get());
    }

    /** The peak of one block that starts with a note. */
    float PeakOfNote (int note = 60)
    {
        juce::AudioBuffer<float> buffer (2, BLOCK);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), 0);
        processor->processBlock (buffer, midi);
        juce::MidiBuffer none;
        processor->processBlock (buffer, none);
        return buffer.getMagnitude (0, BLOCK);
    }

    /** Ends the note and renders until its release is over. */
    void ReleaseAll (int note)
    {
        juce::AudioBuffer<float> buffer (2, BLOCK);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
        processor->processBlock (buffer, midi);
        juce::MidiBuffer none;
        for (int block = 0; block < (int) (RATE * 2.5) / BLOCK; ++block)
            processor->processBlock (buffer, none);
        ASSERT_EQ (buffer.getMagnitude (0, BLOCK), 0.0f);
    }

    void Click (juce::Component& widget)
    {
        const auto e = MakeMouseEvent (widget, { 5, 5 }, { 5, 5 }, juce::ModifierKeys::leftButtonModifier);
        widget.mouseDown (e);
        widget.mouseUp (e);
    }

    CapturingLogger log;
    std::unique_ptr<KxpluginAudioProcessor> processor;
};
} // namespace

TEST_F (ModulePanel, OneOfEachControlWithItsArt)
{
    auto* tone = Find<KXSlider> ("tone");
    auto* octave = Find<KXSwitch> ("octave");
    auto* sine = Find<KXToggle> ("sine");
    auto* mute = Find<KXButton> ("mute");
    auto* release = Find<KXScrollbar> ("release");
    ASSERT_TRUE (tone != nullptr && octave != nullptr && sine != nullptr && mute != nullptr && release != nullptr);
    EXPECT_TRUE (tone->handleImage.HasArt() && tone->trackFilledImage.HasArt());
    EXPECT_EQ (octave->numStates, 3);
    EXPECT_EQ (octave->GetPosition(), 1);
    EXPECT_TRUE (sine->toggledImage.HasArt() && sine->mainImage.HasArt());
    EXPECT_TRUE (mute->mainImage.HasArt());
    EXPECT_TRUE (release->isVisible());
    for (auto* name : { "attack_fast", "attack_medium", "attack_slow" })
        EXPECT_NE (Find<KXToggle> (name), nullptr) << name;
    EXPECT_TRUE (Find<KXToggle> ("attack_fast")->getToggleState());
}

TEST_F (ModulePanel, ControlsDriveTheSound)
{
    Click (*Find<KXToggle> ("attack_slow"));
    const auto slow = PeakOfNote (60);
    ReleaseAll (60);
    Click (*Find<KXToggle> ("attack_fast"));
    const auto fast = PeakOfNote (60);
    ASSERT_GT (fast, 0.0f);
    EXPECT_LT (slow, fast * 0.5f) << "a slow attack is still rising after two blocks";

    auto* mute = Find<KXButton> ("mute");
    const auto e = MakeMouseEvent (*mute, { 5, 5 }, { 5, 5 }, juce::ModifierKeys::leftButtonModifier);
    mute->mouseDown (e);
    EXPECT_EQ (PeakOfNote (62), 0.0f) << "held mute";
    mute->mouseUp (e);
    EXPECT_GT (PeakOfNote (64), 0.0f);
}
