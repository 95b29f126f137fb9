#include "QwertyPanelFixture.h"

#include "dialogs/XTestInput.h"

#include "core/KXCore.h"
#include "editor/GuiManager.h"
#include "gui/SafeDialog.h"
#include "gui/SafeDialogManager.h"
#include "midi/KXKeyboard.h"
#include "midi/MTK.h"

#include <algorithm>

/** The real editor on the display named by DISPLAY, its QWERTY panel opened as the editor's command opens it and
    played with real X key and mouse input. The panel's MIDI is written down on its way to the processor. Skipped
    without a display or the X test extension. */
class QwertyPanelOnScreen : public QwertyPanelFixture
{
protected:
    void SetUp() override
    {
        QwertyPanelFixture::SetUp();
        if (HasFatalFailure())
            return;
        if (! input.IsAvailable())
            GTEST_SKIP() << "needs an X display with the test extension (run under Xvfb)";

        editor.reset (processor->createEditor());
        ASSERT_NE (editor, nullptr);
        ASSERT_TRUE (ShowOnDesktop (*editor));

        OpenPanel();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE (PumpMessagesUntil ([&] { return panel->hasKeyboardFocus (false); }))
            << "the shown dialog gives the panel the keyboard focus";
        recorder.forwardTo = processor.get();
        panel->GetKeyboard().SetMidiListener (&recorder);
    }

    void TearDown() override
    {
        editor.reset();
        QwertyPanelFixture::TearDown();
    }

    bool Heard (const juce::String& text, int timeoutMs = EVENT_DEADLINE_MS)
    {
        return PumpMessagesUntil ([&] { return recorder.heard.contains (text); }, timeoutMs);
    }

    /** The velocity of the note the module's own keyboard shows as sounding, -1 when it shows none. */
    int ModuleShows (int note)
    {
        for (auto& entry : ModuleKeyboard().GetKeyboard().GetSoundingNotes())
            if (entry.getNoteNumber() == note)
                return entry.getVelocity();
        return -1;
    }

    /** The pitch of the module's steady sound after `settleSeconds`. */
    double PlayedFrequency (double settleSeconds = 0.4)
    {
        Render (settleSeconds);
        return EstimateFrequency (Render (0.1), RATE);
    }

    juce::StringArray BendValues() const
    {
        juce::StringArray values;
        for (auto& text : recorder.heard)
            if (text.startsWith ("bend "))
                values.add (text.fromFirstOccurrenceOf (" ", false, false));
        return values;
    }

    XTestInput input;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    RecordingMidiListener recorder;
};

TEST_F (QwertyPanelOnScreen, TypedKeysPlayTheModuleAtTheSetOctaveAndVelocity)
{
    EXPECT_TRUE (log.IndexOf ("Showing MTK") >= 0);
    input.KeyDown ("a");
    ASSERT_TRUE (Heard ("on 60 90"));
    EXPECT_NEAR (PlayedFrequency(), NoteFrequency (60.0), 1.5);
    EXPECT_TRUE (PumpMessagesUntil ([&] { return ModuleShows (60) == 90; })) << "the module's block held note 60 at 90";
    input.KeyUp ("a");
    ASSERT_TRUE (Heard ("off 60"));

    input.PressKey ("x");
    ASSERT_TRUE (PumpMessagesUntil ([&] { return panel->GetOctave() == 6; }));
    panel->GetVelocitySlider().setValue (127.0, juce::sendNotificationSync);
    input.KeyDown ("w");
    ASSERT_TRUE (Heard ("on 73 127"));
    EXPECT_NEAR (PlayedFrequency(), NoteFrequency (73.0), 2.5);
    EXPECT_TRUE (PumpMessagesUntil ([&] { return ModuleShows (73) == 127; }));
    input.KeyUp ("w");
    ASSERT_TRUE (Heard ("off 73"));

    input.PressKey ("c");
    ASSERT_TRUE (PumpMessagesUntil ([&] { return panel->GetOctave() == 5; })) << "a step down crosses the octave";
    input.PressKey ("a");
    EXPECT_TRUE (Heard ("on 71 127"));
}

TEST_F (QwertyPanelOnScreen, BendAndModulationKeysReachTheModule)
{
    input.KeyDown ("a");
    ASSERT_TRUE (Heard ("on 60 90"));
    recorder.heard.clear();

    input.KeyDown ("equal");
    ASSERT_TRUE (Heard ("bend 16383"));
    auto values = BendValues();
    EXPECT_EQ (values.size(), 19) << values.joinIntoString (" ");
    EXPECT_EQ (values[0], "8601") << "the ramp climbs 0.05 every 10 ms";
    EXPECT_EQ (panel->GetBendSlider().getValue(), 1.0);
    EXPECT_NEAR (PlayedFrequency (0.2), NoteFrequency (62.0), 2.0) << "bent up two semitones";

    recorder.heard.clear();
    input.KeyUp ("equal");
    ASSERT_TRUE (Heard ("bend 8192"));
    EXPECT_EQ (BendValues().size(), 19);
    EXPECT_NEAR (PlayedFrequency (0.2), NoteFrequency (60.0), 1.5);

    input.PressKey ("9");
    ASSERT_TRUE (Heard ("cc1 127"));
    EXPECT_EQ (panel->GetModulationSlider().getValue(), 1.0);
    Render (0.05);
    auto peaks = BlockPeaks (Render (0.6), BLOCK);
    EXPECT_LT (*std::min_element (peaks.begin(), peaks.end()) / *std::max_element (peaks.begin(), peaks.end()), 0.6f)
        << "full modulation gives a deep tremolo";

    input.PressKey ("5");
    ASSERT_TRUE (Heard ("cc1 69"));
    input.PressKey ("0");
    ASSERT_TRUE (Heard ("cc1 0"));
    Render (0.05);
    peaks = BlockPeaks (Render (0.4), BLOCK);
    EXPECT_GT (*std::min_element (peaks.begin(), peaks.end()) / *std::max_element (peaks.begin(), peaks.end()), 0.95f);
    input.KeyUp ("a");
    ASSERT_TRUE (Heard ("off 60"));
}

TEST_F (QwertyPanelOnScreen, TabSustainsAndShiftTabLocksIt)
{
    auto& keys = panel->GetKeyboard().GetKeyboard();
    input.KeyDown ("Tab");
    ASSERT_TRUE (PumpMessagesUntil ([&] { return keys.GetHoldNoteOffs(); }));
    input.PressKey ("a");
    input.PressKey ("d");
    ASSERT_TRUE (Heard ("on 64 90"));
    // A check that no note-off comes: the fixed wait is the time allowed for a wrong one.
    PumpMessagesFor (100);
    EXPECT_EQ (recorder.heard.joinIntoString (", "), "on 60 90, on 64 90") << "released keys keep sounding";
    input.KeyUp ("Tab");
    ASSERT_TRUE (Heard ("off 60"));
    EXPECT_EQ (recorder.heard.joinIntoString (", "), "on 60 90, on 64 90, off 64, off 60") << "newest first";
    EXPECT_TRUE (panel->hasKeyboardFocus (false)) << "Tab does not move the focus away";

    input.KeyDown ("Shift_L");
    input.PressKey ("Tab");
    input.KeyUp ("Shift_L");
    ASSERT_TRUE (PumpMessagesUntil ([&] { return panel->IsSustainLocked() && keys.GetHoldNoteOffs(); }));
    input.PressKey ("Tab");
    // A check that Tab changes nothing: the fixed wait is the time allowed for a wrong change.
    PumpMessagesFor (100);
    EXPECT_TRUE (keys.GetHoldNoteOffs()) << "Tab alone does nothing while locked";

    input.KeyDown ("Shift_L");
    input.PressKey ("Tab");
    input.KeyUp ("Shift_L");
    EXPECT_TRUE (PumpMessagesUntil ([&] { return ! panel->IsSustainLocked() && ! keys.GetHoldNoteOffs(); }));
}

TEST_F (QwertyPanelOnScreen, ClosingAndReopeningKeepsThePlace)
{
    auto* dialog = panel->GetDialog();
    const auto start = dialog->getPosition();
    const auto width = dialog->getWidth();
    const auto grip = dialog->localPointToGlobal (juce::Point<int> (60, 10));
    input.MoveTo (grip.x, grip.y);
    input.Press();
    input.MoveTo (grip.x + 30, grip.y + 20);
    input.MoveTo (grip.x + 90, grip.y + 60);
    input.Release();
    ASSERT_TRUE (PumpMessagesUntil ([&] { return dialog->getPosition() == start + juce::Point<int> (90, 60); }));

    const auto close = dialog->GetCloseButton()->getScreenBounds().getCentre();
    input.Click (close.x, close.y);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return ! panel->IsOpen(); }));

    gui->ToggleMTK();
    ASSERT_TRUE (PumpMessagesUntil ([&] { return dialog->isShowing(); }));
    EXPECT_EQ (dialog->getPosition(), start + juce::Point<int> (90, 60));
    EXPECT_EQ (dialog->getWidth(), width);
}

TEST_F (QwertyPanelOnScreen, KeysDoNothingWhileAMessageBoxIsOpen)
{
    gui->DoMsgBox ("qwertyTest", "Title", "Message", 0, false, {});
    ASSERT_TRUE (PumpMessagesUntil ([&] { return panel->IsSuspended(); }));
    input.PressKey ("a");
    input.PressKey ("9");
    // A check that nothing is played: the fixed wait is the time allowed for a wrong note.
    PumpMessagesFor (200);
    EXPECT_TRUE (recorder.heard.isEmpty()) << recorder.heard.joinIntoString (", ");

    SafeDialogManager::get()->CloseAllModalDialogs();
    ASSERT_TRUE (PumpMessagesUntil ([&] { return ! panel->IsSuspended() && panel->hasKeyboardFocus (false); }));
    input.PressKey ("a");
    EXPECT_TRUE (Heard ("on 60 90"));
}

TEST_F (QwertyPanelOnScreen, KeysHeldWhenTheFocusLeavesAreReleased)
{
    // Counts the key releases the other window receives once it has the focus.
    struct KeyUps : juce::KeyListener
    {
        bool keyPressed (const juce::KeyPress&, juce::Component*) override { return false; }
        bool keyStateChanged (bool isKeyDown, juce::Component*) override
        {
            count += isKeyDown ? 0 : 1;
            return false;
        }
        int count = 0;
    } keyUps;

    // Another window of the program, away from the editor, that takes the focus when clicked.
    juce::TextEditor elsewhere;
    elsewhere.addKeyListener (&keyUps);
    const auto editorArea = editor->getScreenBounds();
    elsewhere.setBounds (editorArea.getX(), editorArea.getBottom() + 40, 200, 40);
    elsewhere.addToDesktop (0);
    elsewhere.setVisible (true);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return elsewhere.isShowing(); }));
    ASSERT_TRUE (PumpMessagesUntil ([&] { return panel->hasKeyboardFocus (false); })) << "the panel keeps the keys";

    input.KeyDown ("Tab");
    input.KeyDown ("a");
    input.KeyDown ("equal");
    ASSERT_TRUE (Heard ("on 60 90"));
    ASSERT_TRUE (Heard ("bend 16383"));
    EXPECT_TRUE (panel->GetKeyboard().GetKeyboard().GetHoldNoteOffs());

    const auto away = elsewhere.getScreenBounds().getCentre();
    input.Click (away.x, away.y);
    EXPECT_TRUE (Heard ("off 60")) << "the note does not hang: " << recorder.heard.joinIntoString (", ");
    EXPECT_TRUE (Heard ("bend 8192")) << "the bend returns to the centre";
    EXPECT_FALSE (panel->GetKeyboard().GetKeyboard().GetHoldNoteOffs()) << "the held Tab's sustain ends";

    // The keys going up away from the editor change nothing more; back in the editor they play again.
    keyUps.count = 0;
    input.KeyUp ("a");
    input.KeyUp ("equal");
    input.KeyUp ("Tab");
    // Delivered to the other window before the clearing, so a wrong note they played would be heard below.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return keyUps.count >= 3; })) << "the other window has the key-ups";
    recorder.heard.clear();
    const auto grip = panel->GetDialog()->localPointToGlobal (juce::Point<int> (60, 10));
    input.Click (grip.x, grip.y);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return gui->hasKeyboardFocus (true); }));
    input.PressKey ("a");
    EXPECT_TRUE (Heard ("on 60 90"));
    EXPECT_TRUE (Heard ("off 60"));
    elsewhere.removeKeyListener (&keyUps);
    elsewhere.removeFromDesktop();
}
