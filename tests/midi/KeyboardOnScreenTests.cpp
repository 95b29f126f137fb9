#include "dialogs/DeliveredInput.h"

#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "editor/GuiManager.h"
#include "gui/KXContainer.h"
#include "midi/ControlMappingManager.h"
#include "midi/KXKeyboard.h"
#include "prefs/KXPrefs.h"
#include "support/CapturingLogger.h"
#include "support/TempHome.h"

#include <memory>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

/** The real editor of an instance that loaded the built module package, on the display named by DISPLAY; the
    module's panel keyboard is played with real X input. Skipped without a display or the X test extension. */
class KeyboardOnScreen : public TempHome
{
protected:
    static constexpr double RATE = 48000.0;
    static constexpr int BLOCK = 512;
    /** Longer than the module's slowest release after a note ends. */
    static constexpr double RELEASE_SECONDS = 3.0;

    void SetUp() override
    {
        TempHome::SetUp();
        if (! input.IsAvailable())
            GTEST_SKIP() << "needs an X display with the test extension (run under Xvfb)";
        ASSERT_TRUE (InstallBuiltPackage());
        processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
        ASSERT_NE (processor->GetCore()->mModule, nullptr) << "the built module loads";
        processor->prepareToPlay (RATE, BLOCK);

        editor.reset (processor->createEditor());
        ASSERT_NE (editor, nullptr);
        ASSERT_TRUE (ShowOnDesktop (*editor));
        auto* container = processor->GetCore()->GetGuiManager()->GetContainer();
        control = dynamic_cast<KXKeyboard*> (container->GetKXComponentByName ("keyboard").get());
        ASSERT_NE (control, nullptr) << "the module puts a keyboard on its panel";
        mouse = std::make_unique<DeliveredInput> (input, *editor);
    }

    void TearDown() override
    {
        mouse.reset();
        editor.reset();
        processor.reset();
        EXPECT_EQ (KXPrefs::getWithoutCreating(), nullptr);
        TempHome::TearDown();
    }

    MyKeyboardComponent& Keys() { return control->GetKeyboard(); }

    /** A point on the key, on screen, near its front edge where only that key lies. */
    juce::Point<int> ScreenPointOf (int note)
    {
        const auto key = Keys().getRectangleForKey (note);
        const juce::Point<float> local { key.getCentreX(), key.getBottom() - 6.0f };
        return Keys().localPointToGlobal (local).roundToInt();
    }

    /** The key's colour as drawn, at the same point. */
    juce::Colour PixelOf (int note)
    {
        const auto key = Keys().getRectangleForKey (note);
        const auto snapshot = Keys().createComponentSnapshot (Keys().getLocalBounds());
        return snapshot.getPixelAt (juce::roundToInt (key.getCentreX()), juce::roundToInt (key.getBottom() - 6.0f));
    }

    /** The peak of the blocks rendered for `seconds`, of their last block when `lastOnly`. */
    float Render (double seconds, juce::MidiBuffer midi = {}, bool lastOnly = false)
    {
        juce::AudioBuffer<float> buffer (2, BLOCK);
        float peak = 0.0f;
        for (int block = 0; block < juce::jmax (1, (int) (seconds * RATE) / BLOCK); ++block)
        {
            processor->processBlock (buffer, midi);
            midi.clear();
            const auto magnitude = buffer.getMagnitude (0, BLOCK);
            peak = lastOnly ? magnitude : juce::jmax (peak, magnitude);
        }
        return peak;
    }

    XTestInput input;
    CapturingLogger log;
    std::unique_ptr<KxpluginAudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    /** Mouse steps that wait until the editor has them. */
    std::unique_ptr<DeliveredInput> mouse;
    KXKeyboard* control = nullptr;
};

TEST_F (KeyboardOnScreen, ClickedKeysPlayTheModuleAndLight)
{
    ASSERT_EQ (Render (0.1), 0.0f);
    ASSERT_TRUE (mouse->MoveOutside ({ 5, 5 })); // off the editor: no key is hovered
    ASSERT_TRUE (PumpPendingMessages());
    const auto unlit = PixelOf (60);
    const auto at = ScreenPointOf (60);
    input.MoveTo (at.x, at.y);
    input.Press();
    ASSERT_TRUE (PumpMessagesUntil ([&] { return Keys().IsNoteOn (1, 60); }));
    EXPECT_TRUE (control->GetKeyState().isNoteOn (1, 60));
    EXPECT_GT (Render (0.2), 0.0f) << "the module heard the key (39) and plays it";
    EXPECT_NE (PixelOf (60).getARGB(), unlit.getARGB()) << "the key is drawn lit";

    input.Release();
    ASSERT_TRUE (PumpMessagesUntil ([&] { return ! Keys().IsNoteOn (1, 60); }));
    input.MoveTo (5, 5);
    EXPECT_TRUE (PumpMessagesUntil ([&] { return PixelOf (60).getARGB() == unlit.getARGB(); }));
    EXPECT_EQ (Render (RELEASE_SECONDS, {}, true), 0.0f) << "the module heard the release (40)";
}

TEST_F (KeyboardOnScreen, NotesTheModulePlaysLightAndClear)
{
    ASSERT_TRUE (mouse->MoveOutside ({ 5, 5 }));
    ASSERT_TRUE (PumpPendingMessages());
    const auto unlit = PixelOf (64);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.9f), 0);
    EXPECT_GT (Render (0.1, midi), 0.0f);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return Keys().IsNoteOn (1, 64); }));
    EXPECT_NE (PixelOf (64).getARGB(), unlit.getARGB());

    midi.clear();
    midi.addEvent (juce::MidiMessage::noteOff (1, 64), 0);
    Render (0.05, midi);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return ! Keys().IsNoteOn (1, 64); }));
    EXPECT_FALSE (control->GetKeyState().isNoteOn (1, 64));
    EXPECT_EQ (PixelOf (64).getARGB(), unlit.getARGB());
}

TEST_F (KeyboardOnScreen, SustainHoldsTheReleasedKeyUntilItEnds)
{
    Keys().SetHoldNoteOffs (true);
    const auto at = ScreenPointOf (62);
    input.Click (at.x, at.y);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return Keys().IsNoteOn (1, 62) && ! control->GetKeyState().isNoteOn (1, 62); }));
    // A check that the held note is not let go: the fixed wait is the time allowed for a wrong release.
    PumpMessagesFor (100);
    EXPECT_TRUE (Keys().IsNoteOn (1, 62)) << "released, but held";
    EXPECT_GT (Render (RELEASE_SECONDS, {}, true), 0.0f) << "the module never heard the release";

    Keys().SetHoldNoteOffs (false);
    const auto sounding = Keys().GetSoundingNotes();
    for (auto& entry : sounding)
        Keys().handleNoteOff (&control->GetKeyState(), entry.getChannel(), entry.getNoteNumber(), 0.0f);
    EXPECT_FALSE (Keys().IsNoteOn (1, 62));
    EXPECT_EQ (Render (RELEASE_SECONDS, {}, true), 0.0f);
}

TEST_F (KeyboardOnScreen, MappedComputerKeysPlayFromMiddleC)
{
    struct Heard : MyMidiKeyboardStateListener
    {
        void handleNoteOn (MyMidiKeyboardState*, int, int note, float) override { notes.add ("on " + juce::String (note)); }
        void handleNoteOff (MyMidiKeyboardState*, int, int note, float) override { notes.add ("off " + juce::String (note)); }
        juce::StringArray notes;
    } heard;

    // A click gives the keys the focus (and plays one note).
    const auto at = ScreenPointOf (48);
    input.Click (at.x, at.y);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return Keys().hasKeyboardFocus (false) && Keys().GetSoundingNotes().isEmpty(); }));

    control->GetKeyState().addListener (&heard);
    input.PressKey ("a");
    input.PressKey ("d");
    const bool played = PumpMessagesUntil ([&] { return heard.notes.size() >= 4; });
    control->GetKeyState().removeListener (&heard);
    ASSERT_TRUE (played);
    EXPECT_EQ (heard.notes.joinIntoString (", "), "on 60, off 60, on 64, off 64") << "a = C, d = E";
}

TEST_F (KeyboardOnScreen, AComputerKeyTypedInTheEditorIsLearntForAKnobAndThenDrivesIt)
{
    auto* mappings = processor->GetCore()->GetControlMappingManager();
    auto* knob = processor->GetCore()->GetContainer()->GetKXComponentByName ("gain").get();
    ASSERT_NE (knob, nullptr);
    const auto centre = editor->getScreenBounds().getCentre();
    input.MoveTo (centre.x, centre.y);

    mappings->SetLearnMode (true);
    ASSERT_TRUE (mappings->SetLearnControl (knob, false));
    input.PressKey ("k");
    ASSERT_TRUE (PumpMessagesUntil ([&] { return mappings->NumMappings() == 1; }));
    mappings->SetLearnMode (false);
    CorvaneMapping::MapData record;
    ASSERT_TRUE (mappings->GetMapping (0, record));
    EXPECT_EQ (record.controlType, MAP_TYPE_KEYBOARD);
    record.min = 0.25;
    record.max = 0.75;
    mappings->UpdateMapping (record);

    // Held, the knob takes the top of the range; released, the bottom.
    knob->thread_safe_SetComponentNormalizedValue (0.5, true, true, true);
    input.KeyDown ("k");
    EXPECT_TRUE (PumpMessagesUntil ([&] { return knob->GetComponentNormalizedValue() == 0.75; }));
    input.KeyUp ("k");
    EXPECT_TRUE (PumpMessagesUntil ([&] { return knob->GetComponentNormalizedValue() == 0.25; }));
}
