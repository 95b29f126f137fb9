/*
 * Runs the built module package in a real processor and checks the keyboard its panel creates,
 * first the range, sizes and labels the module gives it, then the exchange of notes with the audio
 * thread. The package has to be installed before the processor is made, because the module is
 * expected to be loaded as soon as the factory returns. Panel keys are played on the test's
 * thread, blocks are processed on another, and the keys show the result once messages are pumped.
 */
#include "controls/ControlsFixture.h"

#include "midi/KXKeyboard.h"
#include "support/AllocationCounter.h"

#include <array>
#include <thread>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
/** The built module package in a temporary home, its panel (keyboard included) made by the module itself. */
class PanelKeyboard : public TempHome
{
protected:
    static constexpr double RATE = 48000.0;
    static constexpr int BLOCK = 256;

    void SetUp() override
    {
        TempHome::SetUp();
        ASSERT_TRUE (InstallBuiltPackage());
        processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
        ASSERT_NE (processor->GetCore()->mModule, nullptr) << "the built module loads";
        processor->prepareToPlay (RATE, BLOCK);
        auto* container = processor->GetCore()->GetGuiManager()->GetContainer();
        // A borrowed pointer: it is valid only while the processor lives, and it is null if the
        // component is missing or of another type.
        control = dynamic_cast<KXKeyboard*> (container->GetKXComponentByName ("keyboard").get());
        ASSERT_NE (control, nullptr);
    }

    void TearDown() override
    {
        processor.reset();
        TempHome::TearDown();
    }

    CapturingLogger log;
    std::unique_ptr<KxpluginAudioProcessor> processor;
    KXKeyboard* control = nullptr;
};
} // namespace

TEST_F (PanelKeyboard, TheModuleShapesItsKeyboardFromItsSkin)
{
    auto& keys = control->GetKeyboard();
    EXPECT_EQ (keys.getLowestKey(), 48);
    EXPECT_EQ (keys.getHighestKey(), 84);
    EXPECT_EQ (keys.getWhiteKeyWidth(), 24.0f) << "from the skin's shapes";
    EXPECT_FALSE (keys.IsSkinned()) << "no key artwork: drawn in colours";
    EXPECT_EQ (keys.findColour (MyMidiKeyboardComponent::whiteKeyColourId).getARGB(), 0xFFF4F1EAu);
    EXPECT_EQ (keys.GetNoteText (60), "C3");
    EXPECT_TRUE (keys.GetShowKeyPressMappingsOnKeys());
    EXPECT_TRUE (keys.HasKeyPressLabel (0));
    EXPECT_EQ (keys.getKeyPressBaseOctave(), 5);
}

TEST_F (PanelKeyboard, KeysAndBlockNotesPassTheAudioThreadWithoutAllocating)
{
    // A key played on the panel waits for the audio thread; the block's notes go back to the keys.
    auto& keys = control->GetKeyboard();
    // Note 67 is a white key. Five pixels above the bottom edge the point lies below the black
    // keys, so it hits that key alone.
    const auto at = keys.getRectangleForKey (67).getCentre().toInt().withY (keys.getHeight() - 5);
    keys.mouseDown (MakeMouseEvent (keys, at, at, juce::ModifierKeys::leftButtonModifier));
    keys.mouseUp (MakeMouseEvent (keys, at, at, juce::ModifierKeys::leftButtonModifier));

    std::array<juce::MidiBuffer, 4> blocks;
    for (auto& midi : blocks)
        midi.ensureSize (1024);
    blocks[0].addEvent (juce::MidiMessage::noteOn (1, 60, 0.9f), 0);
    blocks[2].addEvent (juce::MidiMessage::noteOff (1, 60), 10);
    blocks[2].addEvent (juce::MidiMessage::noteOn (2, 72, 0.5f), 20);

    long allocations = -1;
    float peak = 0.0f;
    std::thread ([&] {
        juce::AudioBuffer<float> buffer (2, BLOCK);
        // Counting starts after the audio buffer is built, and the MIDI buffers were given their
        // space earlier, so only processBlock and the peak search are measured.
        const ScopedAllocationCount count;
        for (auto& midi : blocks)
        {
            processor->processBlock (buffer, midi);
            peak = juce::jmax (peak, buffer.getMagnitude (0, BLOCK));
        }
        allocations = count.Count();
    }).join();
    EXPECT_EQ (allocations, 0);
    EXPECT_GT (peak, 0.0f);

    EXPECT_TRUE (PumpMessagesUntil ([&] { return keys.IsNoteOn (2, 72) && ! keys.IsNoteOn (1, 60); }));
}
