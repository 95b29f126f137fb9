/*
 * Drives the QWERTY panel without a window, by calling its methods and button handlers and by
 * passing it made-up key and mouse events. Its output is checked either by a recorder set as the
 * panel's MIDI listener or by following it through the processor to the rendered sound. Some
 * effects happen within the call, such as note-offs when sustain ends; others arrive through the
 * message queue, such as readout text, suspension and the preset browser's messages, and need
 * messages pumped before they are checked. Showing the panel sets its listener again, so a
 * recorder has to be attached afterwards.
 */
#include "QwertyPanelFixture.h"

#include "controls/ControlsFixture.h"
#include "core/KXCore.h"
#include "core/base/MessageConstants.h"
#include "editor/GuiManager.h"
#include "gui/SafeDialog.h"
#include "gui/SafeDialogManager.h"
#include "gui/SafeMsgDialog.h"
#include "midi/KXKeyboard.h"
#include "midi/MTK.h"
#include "midi/SpecialMTKFrame.h"
#include "presets/PresetManager.h"
#include "support/AllocationCounter.h"

#include <algorithm>
#include <thread>

namespace
{
/** The panel on an editor root of 900 x 600 that no window shows. */
class QwertyPanel : public QwertyPanelFixture
{
protected:
    void SetUp() override
    {
        QwertyPanelFixture::SetUp();
        // A failed ASSERT in the base SetUp only leaves that function, so without this check the
        // code below could use a null gui.
        if (HasFatalFailure())
            return;
        // The root gets its size before the panel opens, because the first showing centres the
        // dialog in it.
        gui->setSize (900, 600);
        OpenPanel();
    }

    MyKeyboardComponent& Keys() { return panel->GetKeyboard().GetKeyboard(); }

    /** The map as "character offset" pairs, lowest offset first. */
    juce::String Mapping()
    {
        juce::StringArray pairs;
        for (int offset = 0; offset < 128; ++offset)
            if (Keys().HasKeyPressLabel (offset))
                pairs.add (juce::String::charToString (Keys().GetKeyPressLabel (offset).getKeyCode())
                           + juce::String (offset));
        return pairs.joinIntoString (" ");
    }

    int LowestNote()
    {
        int lo = 0, hi = 0;
        Keys().GetKeyPressLabelRange (lo, hi);
        // The map holds offsets from the octave's C, so base 11 in octave 4 gives 11 + 48 = 59.
        return lo + 12 * panel->GetOctave();
    }

    /** Plays a note on the panel's keys as a held computer key would. */
    void Play (int note, bool on)
    {
        if (on)
            Keys().getState().noteOn (Keys().getMidiChannel(), note, Keys().getVelocity());
        else
            Keys().getState().noteOff (Keys().getMidiChannel(), note, 0.0f);
    }

    void ClickClose() { panel->GetDialog()->buttonClicked (panel->GetDialog()->GetCloseButton()); }

    RecordingMidiListener recorder;
};
} // namespace

TEST_F (QwertyPanel, MapsTheLetterRowsLikeAPianoFromTheBase)
{
    EXPECT_EQ (panel->GetOctave(), 5);
    EXPECT_EQ (Keys().getKeyPressBaseOctave(), 5);
    // Lower-case letters fall on white keys and capitals on black ones. Offsets 0 to 16 in octave
    // 5 are notes 60 to 76.
    EXPECT_EQ (Mapping(), "a0 W1 s2 E3 d4 f5 T6 g7 Y8 h9 U10 j11 k12 O13 l14 P15 ;16")
        << "seventeen notes from middle C; offset 17 has no key";
    // KeyPress compares letters without regard to case but does compare modifiers, so "w" finds W
    // while Shift+A finds nothing.
    EXPECT_TRUE (Keys().keyPressed (juce::KeyPress ('w', {}, 'w'))) << "the same key as 'W'";
    EXPECT_FALSE (Keys().keyPressed (juce::KeyPress ('a', juce::ModifierKeys::shiftModifier, 'A')));

    panel->SetUpKeyMapping (4);
    // Starting on E, the home row still takes the white keys. There is no black key between E and
    // F, so W drops out and the letter E gets offset 6; Y and O drop out in the same way at the
    // next two gaps. The map still has seventeen keys, 4 to 20.
    EXPECT_EQ (Mapping(), "a4 s5 E6 d7 R8 f9 T10 g11 h12 U13 j14 I15 k16 l17 P18 ;19 {20");

    // The readout text is filled in through the message queue, so it has to be waited for.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return panel->GetVelocityReadout().getText() == "90"; }));
    EXPECT_EQ (panel->GetVelocity(), 90);
    EXPECT_FALSE (Keys().getVelocityFromPosition());
    EXPECT_FLOAT_EQ (Keys().getVelocity(), 90.0f / 127.0f);
}

TEST_F (QwertyPanel, OctavesAndStepsStayInsideTheirLimits)
{
    struct Case
    {
        const char* what;
        int octave, base;
        std::function<void (MTK&)> act;
        int expectedOctave, expectedLowestNote;
    };
    // The lowest note is 12 * octave + base. A step down from 60 gives 59, which is octave 4 with
    // base 11. The limits are note 0 at the bottom and 8 * 12 + 11 = 107 at the top, and a move
    // beyond them leaves both values as they were.
    const Case cases[] = {
        { "octave up", 5, 0, [] (MTK& p) { p.ChangeByOctave (1); }, 6, 72 },
        { "octave up at 8", 8, 0, [] (MTK& p) { p.ChangeByOctave (1); }, 8, 96 },
        { "Octave Up button at 8", 8, 0, [] (MTK& p) { p.buttonClicked (&p.GetOctaveButton (true)); }, 8, 96 },
        { "octave down at 0", 0, 0, [] (MTK& p) { p.ChangeByOctave (-1); }, 0, 0 },
        { "step up", 5, 0, [] (MTK& p) { p.ChangeByStep (1); }, 5, 61 },
        { "Step Down button crosses down", 5, 0, [] (MTK& p) { p.buttonClicked (&p.GetStepButton (false)); }, 4, 59 },
        { "step up crosses up", 4, 11, [] (MTK& p) { p.ChangeByStep (1); }, 5, 60 },
        { "step down at the bottom", 0, 0, [] (MTK& p) { p.ChangeByStep (-1); }, 0, 0 },
        { "step up past octave 8", 8, 11, [] (MTK& p) { p.ChangeByStep (1); }, 8, 107 },
        { "step up to 107", 8, 10, [] (MTK& p) { p.ChangeByStep (1); }, 8, 107 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each row starts from wherever the row before it ended, so both octave and base are set
        // again. The octave is reached by the difference, for example 8 - 6 = 2.
        panel->ChangeByOctave (c.octave - panel->GetOctave());
        panel->SetUpKeyMapping (c.base);
        c.act (*panel);
        EXPECT_EQ (panel->GetOctave(), c.expectedOctave);
        EXPECT_EQ (Keys().getKeyPressBaseOctave(), c.expectedOctave);
        EXPECT_EQ (LowestNote(), c.expectedLowestNote);
    }
}

TEST_F (QwertyPanel, BendAndModulationGoToTheListenerOnChannelOne)
{
    // Work still queued from SetUp is delivered before the recorder is attached, so none of it can
    // end up in the recorded text.
    ASSERT_TRUE (PumpPendingMessages());
    panel->GetKeyboard().SetMidiListener (&recorder);
    panel->SendPitchBendMessage (-1.0f);
    panel->SendPitchBendMessage (0.0f);
    panel->SendPitchBendMessage (1.0f);
    // The values follow 8192 + 8192 * bend, held to the 14-bit maximum: 1.0 would give 16384, and
    // 16383 is sent.
    EXPECT_EQ (recorder.heard.joinIntoString (", "), "bend 0, bend 8192, bend 16383");
    EXPECT_EQ (panel->GetBendSlider().getValue(), 1.0);

    recorder.heard.clear();
    // Twelve values give ten messages: the leading 0 equals the starting value and the second 1.0
    // repeats the first. Values are cut, not rounded: 0.11 * 127 = 13.97 goes out as 13.
    const float digits[] = { 0.0f, 0.11f, 0.22f, 0.33f, 0.44f, 0.55f, 0.66f, 0.77f, 0.88f, 1.0f, 1.0f, 0.0f };
    for (auto value : digits)
        panel->SendModulationMessage (value);
    EXPECT_EQ (recorder.heard.joinIntoString (", "),
               "cc1 13, cc1 27, cc1 41, cc1 55, cc1 69, cc1 83, cc1 97, cc1 111, cc1 127, cc1 0")
        << "an unchanged value sends nothing";

    // The bend slider sends at once; letting go springs it back through the same rule.
    recorder.heard.clear();
    panel->GetBendSlider().setValue (0.5, juce::sendNotificationSync);
    panel->sliderDragEnded (&panel->GetBendSlider());
    // The first bend is sent inside setValue, but the return to the centre may come through the
    // message queue, so the test waits for the second entry.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return recorder.heard.size() == 2; }));
    EXPECT_EQ (recorder.heard.joinIntoString (", "), "bend 12288, bend 8192");

    // Without a listener nothing goes out and the sliders keep their values.
    recorder.heard.clear();
    panel->GetKeyboard().SetMidiListener (nullptr);
    panel->SendPitchBendMessage (0.7f);
    panel->SendModulationMessage (0.5f);
    EXPECT_TRUE (recorder.heard.isEmpty());
    // Both sliders were at 0 before these calls, so 0 here means the refused values did not stick.
    // The last modulation stays 0 too; otherwise the same value sent later to a new listener would
    // count as unchanged.
    EXPECT_EQ (panel->GetBendSlider().getValue(), 0.0);
    EXPECT_EQ (panel->GetModulationSlider().getValue(), 0.0);
    EXPECT_EQ (panel->GetLastModulation(), 0.0f);
}

TEST_F (QwertyPanel, VelocitySliderSetsTheNoteVelocity)
{
    panel->GetKeyboard().SetMidiListener (&recorder);
    // The slider's value reaches the keys as a fraction of 127 and is turned back into a whole
    // number in the message. 1 and 127 test that both ends survive the round trip.
    for (auto value : { 1, 127, 64 })
    {
        panel->GetVelocitySlider().setValue (value, juce::sendNotificationSync);
        Play (60, true);
        Play (60, false);
    }
    EXPECT_EQ (recorder.heard.joinIntoString (", "), "on 60 1, off 60, on 60 127, off 60, on 60 64, off 60");
    EXPECT_EQ (panel->GetVelocityReadout().getText(), "64");
}

TEST_F (QwertyPanel, SustainHoldsNoteOffsUntilSwitchedOffNewestFirst)
{
    panel->GetKeyboard().SetMidiListener (&recorder);
    panel->buttonClicked (&panel->GetSustainButton());
    EXPECT_TRUE (Keys().GetHoldNoteOffs());
    Play (60, true);
    Play (64, true);
    Play (60, false);
    Play (64, false);
    Play (67, true); // still held when sustain ends
    EXPECT_EQ (recorder.heard.joinIntoString (", "), "on 60 90, on 64 90, on 67 90");

    // The note-offs go out before this call returns, so no messages are pumped. They run back from
    // the last note started, and 67 is ended as well although its key is still down.
    panel->buttonClicked (&panel->GetSustainButton());
    EXPECT_EQ (recorder.heard.joinIntoString (", "), "on 60 90, on 64 90, on 67 90, off 67, off 64, off 60");
    EXPECT_TRUE (Keys().GetSoundingNotes().isEmpty());
    Play (67, false);
    EXPECT_EQ (recorder.heard.size(), 6) << "a key released after its note ended sends nothing more";
}

TEST_F (QwertyPanel, CloseButtonEndsSustainedNotesHidingKeepsThem)
{
    panel->GetKeyboard().SetMidiListener (&recorder);
    panel->SetSustain (true);
    Play (62, true);
    Play (62, false);

    // Hidden through the editor: sustain, octave and map stay, the listener goes.
    gui->ShowMTK (false);
    EXPECT_FALSE (panel->IsOpen());
    EXPECT_TRUE (Keys().GetHoldNoteOffs());
    EXPECT_EQ (panel->GetKeyboard().GetMidiListener(), nullptr);
    EXPECT_EQ (recorder.heard.joinIntoString (", "), "on 62 90");

    gui->ShowMTK (true);
    EXPECT_EQ (panel->GetKeyboard().GetMidiListener(), processor.get());
    // Showing the panel made the processor its listener again. Without this line the note-off for
    // 62, held back since before the panel was hidden, would go to the processor and not be
    // recorded.
    panel->GetKeyboard().SetMidiListener (&recorder);
    ClickClose();
    EXPECT_FALSE (panel->IsOpen());
    // The close button ends sustain, while hiding through the editor left it on above. That
    // difference is what the two halves of this test compare.
    EXPECT_FALSE (Keys().GetHoldNoteOffs());
    EXPECT_EQ (recorder.heard.joinIntoString (", "), "on 62 90, off 62");
}

TEST_F (QwertyPanel, ComesBackWhereItWasAndStaysReachable)
{
    auto* dialog = panel->GetDialog();
    ASSERT_NE (dialog, nullptr);
    EXPECT_TRUE (log.IndexOf ("Showing MTK") >= 0);
    EXPECT_EQ (dialog->getParentComponent(), gui);
    EXPECT_EQ (dialog->GetTitle(), "QWERTY Keyboard");
    // One pixel of tolerance allows for halving odd widths in whole numbers.
    EXPECT_NEAR (dialog->getBounds().getCentreX(), gui->getWidth() / 2, 1) << "centred on the first showing";

    dialog->setTopLeftPosition (120, 300);
    const auto width = dialog->getWidth();
    ClickClose();
    EXPECT_FALSE (panel->IsOpen());
    gui->ToggleMTK();
    ASSERT_TRUE (panel->IsOpen());
    // The same dialog object is used after closing and reopening, so the pointer taken at the
    // start still serves.
    EXPECT_EQ (dialog->getPosition(), juce::Point<int> (120, 300));
    EXPECT_EQ (dialog->getWidth(), width);

    // Dragged mostly out of the editor, it comes back with 40 pixels of its frame inside.
    dialog->setTopLeftPosition (-dialog->getWidth() + 10, gui->getHeight() - 5);
    gui->ToggleMTK();
    EXPECT_FALSE (panel->IsOpen());
    EXPECT_TRUE (log.IndexOf ("Hiding MTK") >= 0);
    gui->ToggleMTK();
    EXPECT_EQ (dialog->getRight() - dialog->GetActiveBorder(), 40);
    // The dialog was left at y = 595 in a root 600 high, with only 5 pixels showing; it returns at
    // 560. Sideways the border is left out of the 40 pixels, so that much of the visible frame can
    // be grabbed.
    EXPECT_EQ (dialog->getY(), gui->getHeight() - 40);
}

TEST_F (QwertyPanel, StepsAsideForThePresetBrowser)
{
    auto* presets = processor->GetCore()->GetPresetManager();
    auto* dialog = panel->GetDialog();
    dialog->setTopLeftPosition (200, 150);

    presets->sendActionMessage (SHOWING_DROP_PRESETS);
    // Action messages are delivered later on the message thread, so the dialog leaves its parent
    // only once messages are pumped.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return dialog->getParentComponent() == nullptr; }));
    EXPECT_TRUE (panel->IsSuspended());
    EXPECT_TRUE (panel->IsOpen()) << "suspended counts as open";
    // False means the key was not used, although "a" is mapped; it remains available to other
    // components.
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress ('a', {}, 'a'), gui));

    presets->sendActionMessage (HIDING_DROP_PRESETS);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return dialog->getParentComponent() == gui; }));
    EXPECT_FALSE (panel->IsSuspended());
    EXPECT_EQ (dialog->getPosition(), juce::Point<int> (200, 150));

    // A panel hidden before the browser opens stays hidden after it closes.
    gui->ShowMTK (false);
    presets->sendActionMessage (SHOWING_DROP_PRESETS);
    presets->sendActionMessage (HIDING_DROP_PRESETS);
    // Nothing should change here, so there is no condition to wait for. Emptying the queue makes
    // sure both messages were handled before the checks.
    ASSERT_TRUE (PumpPendingMessages()) << "both messages delivered";
    EXPECT_FALSE (panel->IsOpen());
    EXPECT_EQ (dialog->getParentComponent(), nullptr);
}

TEST_F (QwertyPanel, HidingWhileTheBrowserHasItSuspendedLetsTheNextToggleShowIt)
{
    processor->GetCore()->GetPresetManager()->sendActionMessage (SHOWING_DROP_PRESETS);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return panel->IsSuspended(); }));
    // A suspended panel counts as open, so this toggle hides it. It has to end the suspension too,
    // or the next toggle would not bring the dialog back while the browser is still showing.
    gui->ToggleMTK();
    EXPECT_FALSE (panel->IsOpen());
    gui->ToggleMTK();
    EXPECT_TRUE (panel->IsOpen());
    EXPECT_EQ (panel->GetDialog()->getParentComponent(), gui);
}

TEST_F (QwertyPanel, AModalDialogSuspendsTheKeysUntilItCloses)
{
    gui->DoMsgBox ("qwertyTest", "Title", "Message", 0, false, {});
    ASSERT_TRUE (PumpMessagesUntil ([&] { return panel->IsSuspended(); }));
    EXPECT_TRUE (panel->IsOpen());
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress ('a', {}, 'a'), gui));
    EXPECT_FALSE (panel->keyStateChanged (true, gui));

    SafeDialogManager::get()->CloseAllModalDialogs();
    ASSERT_TRUE (PumpMessagesUntil ([&] { return ! panel->IsSuspended(); }));
    EXPECT_TRUE (panel->keyPressed (juce::KeyPress ('a', {}, 'a'), gui));
    EXPECT_TRUE (panel->keyPressed (juce::KeyPress (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0), gui));
    // "b" is not one of the panel's keys, so it is passed on even when the panel is active.
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress ('b', {}, 'b'), gui));
}

TEST_F (QwertyPanel, WidensWithinLimitsCollapsesAndKeepsTheScrollPosition)
{
    EXPECT_EQ (panel->GetMinSize().getWidth(), 400);
    EXPECT_EQ (panel->GetMaxSize().getWidth(), 1530);
    EXPECT_EQ (panel->GetMinSize().getHeight(), 115);
    EXPECT_EQ (panel->GetMaxSize().getHeight(), 115);
    EXPECT_FALSE (panel->CanResizeVertically());

    auto& frame = panel->GetKeyboardFrame();
    auto& view = panel->GetView();
    // The frame starts at 163 and leaves 10 pixels on the right, so the panel opens 163 + 345 + 10
    // = 518 wide. The view is 38 narrower than the frame, and the scroll bar lines up with it, 19
    // pixels in from the frame's left edge.
    EXPECT_EQ (frame.getBounds(), juce::Rectangle<int> (163, 10, 345, 86));
    EXPECT_EQ (view.getWidth(), 307);
    EXPECT_EQ (panel->GetScrollBar().getBounds(), juce::Rectangle<int> (182, 98, 307, 10));

    // A real drag of the dialog's right border, far beyond the limit.
    auto* dialog = panel->GetDialog();
    // Two pixels inside the right edge is on the resizing border. The drag also moves 40 pixels
    // down, to show that the height does not follow.
    const juce::Point<int> edge (dialog->getWidth() - 2, dialog->getHeight() / 2);
    dialog->mouseDown (MakeMouseEvent (*dialog, edge, edge, juce::ModifierKeys::leftButtonModifier));
    dialog->mouseDrag (MakeMouseEvent (*dialog, edge + juce::Point<int> (2000, 40), edge,
                                       juce::ModifierKeys::leftButtonModifier, true));
    dialog->mouseUp (MakeMouseEvent (*dialog, edge + juce::Point<int> (2000, 40), edge,
                                     juce::ModifierKeys::leftButtonModifier, true));
    EXPECT_EQ (panel->getWidth(), 1530);
    EXPECT_EQ (panel->getHeight(), 115);
    EXPECT_EQ (frame.getWidth(), 1530 - 163 - 10);
    EXPECT_EQ (view.getWidth(), frame.getWidth() - 38);
    EXPECT_EQ (panel->GetScrollBar().getWidth(), frame.getWidth() - 38);

    // The relative scroll position survives a resize.
    panel->setSize (800, 115);
    // 1344 is the full width of the scrolled keys. At panel width 800 the view is 589 wide, so
    // half of the 755 hidden pixels is 377. At 600 the view is 389 wide and the middle moves to
    // 477; keeping the old pixel position would fail the check.
    const auto scrollable = 1344 - view.getWidth();
    view.setViewPosition (scrollable / 2, 0);
    panel->setSize (600, 115);
    EXPECT_NEAR (view.getViewPositionX(), (1344 - view.getWidth()) / 2, 1);

    panel->buttonClicked (&panel->GetTab (false));
    EXPECT_EQ (frame.getX(), 18);
    // Collapsing the left part moves the frame from 163 to 18 and gives it those 145 pixels: 427 +
    // 145 = 572. Its right edge stays 10 pixels from the panel's.
    EXPECT_EQ (frame.getWidth(), 600 - 163 - 10 + 145);
    panel->buttonClicked (&panel->GetTab (true));
    EXPECT_EQ (frame.getX(), 163);
}

TEST_F (QwertyPanel, WheelAndScrollBarMoveTheKeys)
{
    auto& view = panel->GetView();
    const auto start = view.getViewPositionX();
    auto& keys = Keys();
    const auto at = keys.getLocalBounds().getCentre();
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -0.5f;
    keys.mouseWheelMove (MakeMouseEvent (keys, at, at, {}), wheel);
    EXPECT_EQ (view.getViewPositionX(), start + 18);
    // The view moves within the wheel call, while the scroll bar may follow through the message
    // queue. In the other direction, setting the bar with a synchronous notification moves the
    // view at once.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return (int) panel->GetScrollBar().getCurrentRangeStart() == start + 18; }));
    wheel.deltaY = 0.5f;
    keys.mouseWheelMove (MakeMouseEvent (keys, at, at, {}), wheel);
    EXPECT_EQ (view.getViewPositionX(), start);

    panel->GetScrollBar().setCurrentRangeStart (0.0, juce::sendNotificationSync);
    EXPECT_EQ (view.getViewPositionX(), 0);
}

TEST_F (QwertyPanel, KeepsTheMappedKeysInViewAndMarksThem)
{
    auto& view = panel->GetView();
    const auto visible = [&] {
        const auto span = panel->GetHolder().GetMappedSpan();
        return span.getStart() >= (float) view.getViewPositionX()
               && span.getEnd() <= (float) (view.getViewPositionX() + view.getViewWidth());
    };
    const auto width = Keys().getWhiteKeyWidth();
    EXPECT_TRUE (visible());
    // The span runs from the left edge of the lowest mapped key to the right edge of the highest,
    // notes 60 and 76 in the opening state.
    EXPECT_EQ (panel->GetHolder().GetMappedSpan(),
               juce::Range<float> (Keys().getKeyPosition (60, width).getStart(), Keys().getKeyPosition (76, width).getEnd()));

    const auto before = panel->GetHolder().GetMappedSpan();
    panel->ChangeByOctave (2);
    EXPECT_TRUE (visible());
    // An octave is seven white keys, so two octaves move the span by fourteen key widths.
    EXPECT_FLOAT_EQ (panel->GetHolder().GetMappedSpan().getStart(), before.getStart() + 2 * 7 * width);
    panel->ChangeByStep (1);
    // Octave 7 starts at note 84, and one step up makes it 85. That is a black key, so its edge is
    // asked for rather than counted in white key widths.
    EXPECT_FLOAT_EQ (panel->GetHolder().GetMappedSpan().getStart(), Keys().getKeyPosition (85, width).getStart());
    // From octave 7 this asks for -1, below the lower limit, so the view has to follow a move that
    // cannot be carried out in full.
    panel->ChangeByOctave (-8);
    EXPECT_TRUE (visible());

    // The strip shows the mark in purple over the keys that the letters play, grey elsewhere.
    const auto snapshot = panel->GetHolder().createComponentSnapshot (panel->GetHolder().getLocalBounds());
    const auto span = panel->GetHolder().GetMappedSpan();
    // Both points are taken from the span itself, so they do not depend on where the keys ended
    // up: 50 pixels after its start is inside the mark, 30 after its end is outside.
    EXPECT_EQ (snapshot.getPixelAt ((int) span.getStart() + 50, 4).getARGB(), SpecialMTKFrame::MAPPED_COLOUR);
    EXPECT_EQ (snapshot.getPixelAt ((int) span.getEnd() + 30, 12).getARGB(), SpecialMTKFrame::STRIP_COLOUR);
}

TEST_F (QwertyPanel, ResetRestoresThePlayingDefaults)
{
    panel->ChangeByOctave (2);
    panel->ChangeByStep (3);
    panel->GetVelocitySlider().setValue (20, juce::sendNotificationSync);
    panel->GetKeyboard().SetMidiListener (&recorder);
    panel->SendModulationMessage (0.5f);
    panel->SetSustain (true);

    panel->buttonClicked (&panel->GetResetButton());
    // Velocity and modulation may settle through the message queue, so both are waited for before
    // the rest is checked.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return panel->GetVelocity() == 90 && panel->GetLastModulation() == 0.0f; }));
    EXPECT_EQ (panel->GetOctave(), 5);
    EXPECT_EQ (LowestNote(), 60);
    EXPECT_FALSE (Keys().GetHoldNoteOffs());
    // 0.5 * 127 = 63.5 is cut to 63. The reset must also send the 0, or the module would keep its
    // modulation while the panel shows none.
    EXPECT_EQ (recorder.heard.joinIntoString (", "), "cc1 63, cc1 0");
}

TEST_F (QwertyPanel, PlayedNotesBendAndModulationReachTheModuleWithoutAllocating)
{
    ASSERT_EQ (panel->GetKeyboard().GetMidiListener(), processor.get());
    ASSERT_TRUE (PumpPendingMessages());
    // The note and the bend are sent from this thread before the audio thread starts, so they have
    // to wait in the processor until its first block.
    Play (69, true);
    panel->SendPitchBendMessage (1.0f);

    std::vector<float> bent, steady;
    // A starting value of -1 cannot pass for a count of zero if the thread never reaches its
    // assignment.
    long allocations = -1;
    std::thread ([&] {
        juce::AudioBuffer<float> buffer (2, BLOCK);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);
        const ScopedAllocationCount count;
        // 0.6 s gives 112 whole blocks. The buffer passed in stays empty, so any sound comes from
        // the panel's note and not from the host's MIDI.
        for (int block = 0; block < (int) (0.6 * RATE) / BLOCK; ++block)
        {
            processor->processBlock (buffer, midi);
            midi.clear();
        }
        allocations = count.Count();
    }).join();
    EXPECT_EQ (allocations, 0) << "the panel's MIDI crosses to the module without allocating";

    bent = Render (0.1);
    // Note 69 is 440 Hz and 71 is about 493.9 Hz. The 2 Hz allowed is far less than a semitone
    // here, so a wrong bend range would show.
    EXPECT_NEAR (EstimateFrequency (bent, RATE), NoteFrequency (71.0), 2.0) << "bent up two semitones";
    ASSERT_TRUE (PumpMessagesUntil ([&] { return ModuleKeyboard().IsNoteOn (1, 69); }))
        << "the module's own keyboard lights the note of its block";

    panel->SendPitchBendMessage (0.0f);
    panel->SendModulationMessage (1.0f);
    // This short render is thrown away, so the change of bend and modulation is not part of what
    // is measured.
    Render (0.05);
    const auto peaks = BlockPeaks (Render (0.6), BLOCK);
    const auto [low, high] = std::minmax_element (peaks.begin(), peaks.end());
    // A block lasts about 5 ms, so the block peaks trace the rise and fall of the volume. Below
    // 0.6 the quietest block has less than 60% of the loudest one's peak.
    EXPECT_LT (*low / *high, 0.6f) << "full modulation makes a deep tremolo";
    steady = Render (0.1);
    EXPECT_NEAR (EstimateFrequency (steady, RATE), NoteFrequency (69.0), 2.0);

    panel->SendModulationMessage (0.0f);
    Render (0.05);
    const auto flat = BlockPeaks (Render (0.4), BLOCK);
    const auto [flatLow, flatHigh] = std::minmax_element (flat.begin(), flat.end());
    EXPECT_GT (*flatLow / *flatHigh, 0.95f) << "no modulation, no tremolo";
}

TEST_F (QwertyPanel, DrawsInTheOswaldTypefaceCarriedByTheProgram)
{
    const auto& font = panel->GetPanelFont();
    ASSERT_NE (font.getTypefacePtr(), nullptr);
    EXPECT_EQ (font.getTypefacePtr()->getName(), "Oswald");
    EXPECT_EQ (font.getTypefacePtr()->getStyle(), "Regular");
    EXPECT_FLOAT_EQ (font.getHeight(), 20.0f);
    // The key labels (bold) and any other font named "Oswald" draw in it too.
    EXPECT_EQ (font.boldened().getTypefacePtr()->getName(), "Oswald");
    EXPECT_EQ (juce::Font ("Oswald", 12.0f, juce::Font::plain).getTypefacePtr()->getName(), "Oswald");

    // Not the narrow system font that stood in for it: the glyphs have widths of their own.
    const juce::Font narrow ("Liberation Sans Narrow", font.getHeight(), juce::Font::plain);
    // If this font were absent, a substitute would be measured instead and the comparison would
    // prove nothing, so the test stops here.
    ASSERT_EQ (narrow.getTypefacePtr()->getName(), "Liberation Sans Narrow");
    const juce::String glyphs ("QWERTYUIOPASDFGHJKLZXCVBNM0123456789");
    int differing = 0;
    for (auto c : glyphs)
    {
        const auto text = juce::String::charToString (c);
        if (std::abs (font.getStringWidthFloat (text) - narrow.getStringWidthFloat (text)) > 0.25f)
            ++differing;
    }
    // A quarter pixel is allowed for rounding. Some glyphs may happen to match in width, so it is
    // enough that more than half of the 36 differ, at least 19.
    EXPECT_GT (differing, glyphs.length() / 2);
}
