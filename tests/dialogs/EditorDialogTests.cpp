/*
 * Drives the plugin's real editor on an X display to check its dialogs, focus, cursors and panel
 * labels. The fixture installs the module package, creates processor and editor, shows the editor
 * on the desktop and tears them down in reverse order. Most tests send real clicks and keys to
 * screen positions, then pump the message loop until the effect shows in the owner's records, a
 * component, the log or a snapshot. Input is asynchronous, so a step that depends on an earlier
 * one has to wait for its effect or rely on X keeping the order.
 */
#include "DialogFixtures.h"
#include "XTestInput.h"

#include "core/interface/KXHost.h"
#include "core/interface/ModuleComponent.h"
#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "displays/KXLabel.h"
#include "editor/GuiManager.h"
#include "gui/KXContainer.h"
#include "gui/SafeDialogManager.h"
#include "gui/SafeMsgDialog.h"
#include "prefs/KXPrefs.h"
#include "support/CapturingLogger.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"

#include <cstring>
#include <memory>

#include <unistd.h>

// The factory function that a JUCE plugin defines for its host. The caller owns the processor it
// returns.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
/** Counts the presses that reach it. */
class Probe : public juce::Component
{
public:
    void mouseDown (const juce::MouseEvent&) override { ++presses; }
    // One opaque, known colour, so a pixel read from a snapshot can be compared with it exactly.
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xFF30A0F0)); }
    int presses = 0;
};

/** A small settings page: what a real modal dialog of the editor holds. */
class SettingsPage : public juce::Component
{
public:
    SettingsPage()
    {
        // Item ids count up from 1, so selecting id 2 below picks "High (2x)".
        quality.addItemList ({ "Normal", "High (2x)", "Ultra (4x)" }, 1);
        quality.setSelectedId (2, juce::dontSendNotification);
        animate.getProperties().set ("style", "custom_checkbox_slider");
        animate.setToggleState (true, juce::dontSendNotification);
        // Buttons with the same group id under one parent exclude each other: turning one on turns
        // the other off.
        for (auto* radio : { &dark, &light })
            radio->setRadioGroupId (1);
        dark.setToggleState (true, juce::dontSendNotification);
        done.onClick = [this] { ++presses; };
        for (auto* c : std::initializer_list<juce::Component*> { &qualityLabel, &quality, &animateLabel, &animate, &dark,
                                                                   &light, &done })
            addAndMakeVisible (c);
        // Comes last because the change of size calls `resized`, which lays out the children. It
        // also gives the page its size before a dialog shows it.
        setSize (320, 160);
    }

    void resized() override
    {
        qualityLabel.setBounds (12, 12, 110, 24);
        quality.setBounds (130, 12, 170, 24);
        animateLabel.setBounds (12, 48, 110, 24);
        animate.setBounds (130, 52, 31, 17);
        dark.setBounds (12, 84, 90, 24);
        light.setBounds (110, 84, 90, 24);
        done.setBounds (230, 124, 70, 24);
    }

    juce::Label qualityLabel { {}, "Quality" }, animateLabel { {}, "Animations" };
    juce::ComboBox quality;
    juce::ToggleButton animate, dark { "Dark" }, light { "Light" };
    juce::TextButton done { "OK" };
    int presses = 0;
};

} // namespace

/** The real editor of an instance that loaded the built module package, on the display named by DISPLAY, driven by
    real X input. Skipped without a display or the X test extension. */
class EditorDialogs : public TempHome
{
protected:
    void SetUp() override
    {
        TempHome::SetUp();
        // A skip or failed assertion here ends the setup, but the teardown still runs, so that has
        // to cope with pointers that were never filled.
        if (! input.IsAvailable())
            GTEST_SKIP() << "needs an X display with the test extension (run under Xvfb)";

        // The package is put in place before the processor is created, so that the new instance
        // finds a module to load.
        const auto package = ProductFolder().getChildFile ("Plugin").getChildFile ("plugindatafile");
        ASSERT_TRUE (package.getParentDirectory().createDirectory());
        ASSERT_TRUE (juce::File (PLINKETT_PACKAGE_PATH).copyFileTo (package));

        processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
        ASSERT_NE (processor->GetCore(), nullptr);
        editor.reset (processor->createEditor());
        ASSERT_NE (editor, nullptr);
        // Without a window on the display there would be nothing for the X events to reach.
        ASSERT_TRUE (ShowOnDesktop (*editor));
        gui = processor->GetCore()->GetGuiManager();
        ASSERT_NE (gui, nullptr);
    }

    void TearDown() override
    {
        // Dialogs still open after a failed test are closed while the editor they are shown in
        // exists. The box goes before the editor, and the editor before its processor, because
        // JUCE requires an editor to be deleted before the processor it belongs to.
        if (auto* manager = SafeDialogManager::getWithoutCreating())
            manager->CloseAllModalDialogs();
        box.reset();
        editor.reset();
        processor.reset();
        // With the processor gone, nothing may keep the shared preferences alive, or they would
        // leak into the next test.
        EXPECT_EQ (KXPrefs::getWithoutCreating(), nullptr);
        TempHome::TearDown();
    }

    /** Waits until the owner has heard `count` answers or close requests. */
    bool WaitForAnswers (size_t count)
    {
        // Counts from the start of the test and takes both kinds together, so a caller in a loop
        // passes the earlier total plus one.
        return PumpMessagesUntil ([&] { return owner.answers.size() + owner.closeRequests.size() >= count; });
    }

    // Sends the click to the component's centre on the screen, which follows any zoom of the
    // editor. It does not wait for delivery, so the caller pumps until it sees the effect.
    void ClickOn (juce::Component& c)
    {
        const auto p = c.getScreenBounds().getCentre();
        input.Click (p.x, p.y);
    }

    /** The colour of the editor at a point of the GUI manager, as drawn. */
    juce::Colour PixelAt (juce::Point<int> inGui)
    {
        // Paints the editor afresh into an image, so the result does not depend on what has
        // reached the screen. The point is then converted from the manager's coordinates to the
        // editor's, which takes in any scaling between them.
        const auto snapshot = editor->createComponentSnapshot (editor->getLocalBounds());
        const auto p = editor->getLocalPoint (gui, inGui);
        return snapshot.getPixelAt (p.x, p.y);
    }

    XTestInput input;
    std::unique_ptr<KxpluginAudioProcessor> processor;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    GuiManager* gui = nullptr;
    RecordingOwner owner;
    std::unique_ptr<SafeMsgDialog> box;
};

// Puts the same box through six rounds, three by mouse and three by key. Yes must give 3, No 2 and
// Cancel 0 either way, and the user data 7 must come back unchanged.
TEST_F (EditorDialogs, YesNoCancelBoxAnswersByClickAndByKey)
{
    box = std::make_unique<SafeMsgDialog> (&owner, gui);

    struct Case
    {
        const char* what;
        const char* button; // clicked, or
        const char* key;    // pressed
        int result;
    };
    const Case cases[] = {
        { "click Yes", "Yes", nullptr, 3 },   { "click No", "No", nullptr, 2 },   { "click Cancel", "Cancel", nullptr, 0 },
        { "key y", nullptr, "y", 3 },         { "key n", nullptr, "n", 2 },       { "key c", nullptr, "c", 0 },
    };

    bool pictureTaken = false;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto before = owner.answers.size();
        box->showYesNoCancelBox ("discard", SafeMsgDialog::QuestionIcon, "Unsaved changes",
                                 "The preset \"Warm Pad\" has changes. Save them before loading another preset?",
                                 {}, {}, {}, juce::var (7));
        auto* frame = box->GetDialog();
        // Showing is not enough: a key sent before the frame or one of its children has the focus
        // would go elsewhere.
        ASSERT_TRUE (PumpMessagesUntil ([&] { return frame->isShowing() && frame->hasKeyboardFocus (true); }));

        if (! pictureTaken)
        {
            SaveSnapshot (*editor, "yes-no-cancel.png");
            pictureTaken = true;
        }

        if (c.button != nullptr)
        {
            juce::Button* target = nullptr;
            // A button has to be showing to be picked, so a hidden one with the same text is
            // passed over.
            for (auto* b : box->buttons)
                if (b->isShowing() && b->getButtonText() == c.button)
                    target = b;
            ASSERT_NE (target, nullptr);
            ClickOn (*target);
        }
        else
        {
            // X may deliver keys by where the pointer is, for example when no window manager has
            // set a focus window, so the pointer is placed over the frame first.
            const auto centre = frame->getScreenBounds().getCentre();
            input.MoveTo (centre.x, centre.y);
            input.PressKey (c.key);
        }

        ASSERT_TRUE (WaitForAnswers (before + 1));
        // The wait also ends on a close request. This check proves that what came was an answer,
        // and just one.
        ASSERT_EQ (owner.answers.size(), before + 1);
        EXPECT_EQ (owner.answers.back().dialogID, "discard");
        EXPECT_EQ (owner.answers.back().result, c.result);
        EXPECT_EQ (owner.answers.back().userData, juce::var (7));
        EXPECT_FALSE (frame->isShowing());
    }
}

TEST_F (EditorDialogs, TextBoxTakesTypingAndReturnAnswersOk)
{
    box = std::make_unique<SafeMsgDialog> (&owner, gui);
    juce::String seen;
    // Reads the text while the answer is being given, so the test sees what an owner would get at
    // that moment.
    owner.whileAnswering = [&] { seen = box->GetTextResult(); };
    box->showGetTextBox ("rename", SafeMsgDialog::NoIcon, "Rename preset", "New name:", "Old name", {}, {});
    // Waits for the text field itself to have the focus, not just the box around it, or the first
    // letters could be lost.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return box->GetTextEditor()->hasKeyboardFocus (false); }));
    SaveSnapshot (*editor, "text-box.png");

    const auto centre = box->GetDialog()->getScreenBounds().getCentre();
    input.MoveTo (centre.x, centre.y);
    for (auto* key : { "b", "a", "s", "s", "Return" })
        input.PressKey (key);

    ASSERT_TRUE (WaitForAnswers (1));
    ASSERT_EQ (owner.answers.size(), 1u);
    EXPECT_EQ (owner.answers[0].result, 1);
    EXPECT_EQ (seen, "bass") << "typing replaced the selected initial text";
}

TEST_F (EditorDialogs, TheTextFieldShowsItsTextCursorUnderThePointer)
{
    // Standard cursors are made on the X server when first shown; the text field's own still shows as the pointer
    // comes over it, and the dialog's other parts show another.
    if (input.ShownCursorSerial() == 0)
        GTEST_SKIP() << "needs the X fixes extension";
    box = std::make_unique<SafeMsgDialog> (&owner, gui);
    box->showGetTextBox ("rename", SafeMsgDialog::NoIcon, "Rename preset", "New name:", "Old name", {}, {});
    auto* field = box->GetTextEditor();
    ASSERT_NE (field, nullptr);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return field->isShowing(); }));

    const auto fieldCentre = field->getScreenBounds().getCentre();
    // Four pixels in from the frame's corner: still on the dialog, but off the text field.
    const auto outside = box->GetDialog()->getScreenBounds().getTopLeft() + juce::Point<int> (4, 4);
    input.MoveTo (outside.x, outside.y);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return input.PointerIsAt (outside.x, outside.y); }));
    // The serial number stands for the cursor the server is showing. Equal numbers count as the
    // same cursor, different ones as a change.
    const auto plainCursor = input.ShownCursorSerial();

    input.MoveTo (fieldCentre.x, fieldCentre.y);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return input.ShownCursorSerial() != plainCursor; }))
        << "the pointer over the text field keeps the cursor it had outside it";
    const auto textCursor = input.ShownCursorSerial();

    // The pointer has to leave and the cursor has to change, otherwise the last check would pass
    // on the cursor that was still showing.
    input.MoveTo (outside.x, outside.y);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return input.ShownCursorSerial() != textCursor; }));
    input.MoveTo (fieldCentre.x, fieldCentre.y);
    EXPECT_TRUE (PumpMessagesUntil ([&] { return input.ShownCursorSerial() == textCursor; }))
        << "the text cursor, once made, is the one shown again";
}

TEST_F (EditorDialogs, TheEditorsWindowNamesItsDropTypesAndActionsToTheServer)
{
    // The window system asks the server for its atoms all at once; each property of a window made with them must
    // still be the one its name says, holding the atoms of the names it lists.
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);
    // On X the native handle is the window's id carried in a pointer, so it is turned back into an
    // integer of pointer size first.
    const auto window = (unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle();
    // Reads a property as a list of atoms and turns each into its name. The order is kept, so the
    // comparisons below check the order as well.
    const auto names = [&] (const char* property) {
        std::vector<std::string> listed;
        for (const auto atom : input.WindowProperty (window, property, "ATOM"))
            listed.push_back (input.AtomName (atom));
        return listed;
    };

    EXPECT_EQ (names ("XdndTypeList"),
               (std::vector<std::string> { "UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "text/uri-list" }));
    EXPECT_EQ (names ("XdndActionList"), (std::vector<std::string> { "XdndActionMove", "XdndActionCopy", "XdndActionLink",
                                                                     "XdndActionAsk", "XdndActionPrivate" }));
    // By the Xdnd convention this property holds the protocol version in the form of an atom, so
    // the number is compared as it is, without a name lookup.
    EXPECT_EQ (input.WindowProperty (window, "XdndAware", "ATOM"), std::vector<unsigned long> { 3 });
    // The editor's window is made inside the test's own process, so its process id is the one
    // expected.
    EXPECT_EQ (input.WindowProperty (window, "_NET_WM_PID", "CARDINAL"), std::vector<unsigned long> { (unsigned long) getpid() });
    // The first value is the XEmbed protocol version, 0; the second holds the flags, where 1 means
    // that the window wants to be mapped.
    EXPECT_EQ (input.WindowProperty (window, "_XEMBED_INFO", "_XEMBED_INFO"), (std::vector<unsigned long> { 0, 1 }));
}

// Follows one probe component through the life of a modal dialog: it takes presses and focus
// before, is dimmed and blocked during, and gets focus, presses and its exact colour back after.
TEST_F (EditorDialogs, ModalDialogDimsTheEditorBlocksItAndEscapeAsksTheOwner)
{
    Probe probe;
    probe.setBounds (20, 60, 80, 40);
    gui->addAndMakeVisible (probe);
    // The probe covers x 20 to 100 and y 60 to 100, so this point lies well inside it.
    const juce::Point<int> insideProbe (60, 90); // a bright colour shows the dimming best
    ASSERT_TRUE (PumpMessagesUntil ([&] { return PixelAt (insideProbe) == juce::Colour (0xFF30A0F0); }));
    const auto undimmed = PixelAt (insideProbe);

    // Shows that the probe does take presses while nothing covers it. Without this, the unchanged
    // count under the dialog would prove nothing.
    ClickOn (probe);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return probe.presses == 1; }));
    probe.setWantsKeyboardFocus (true);
    probe.grabKeyboardFocus();
    ASSERT_TRUE (probe.hasKeyboardFocus (false));

    // Declared before the dialog, so it is destroyed after it and the dialog never outlives its
    // content.
    SettingsPage page;
    SafeDialog dialog (true, false, false);
    // Set before the show, because the owner has to be known by then to hear of it and count it in
    // `shows`.
    dialog.listener = &owner;
    dialog.ShowCentered (gui, &page, "Settings", "Settings");
    ASSERT_TRUE (PumpMessagesUntil ([&] { return dialog.isShowing() && owner.shows == 1; }));
    ASSERT_TRUE (PumpMessagesUntil ([&] { return PixelAt (insideProbe) != undimmed; }));
    SaveSnapshot (*editor, "modal-dialog.png");

    // Dimmed: 0x555555 at 0.6 over what was there.
    const auto dimmed = PixelAt (insideProbe);
    // From 0x30A0F0, or (48, 160, 240), each channel goes six tenths of the way to 85. Red gives
    // 48 + 37 * 0.6, about 70, green 115 and blue 147. The margin of 3 below leaves room for
    // rounding in the blending.
    const auto expected = undimmed.interpolatedWith (juce::Colour (0xFF555555), 0.6f);
    EXPECT_NEAR (dimmed.getRed(), expected.getRed(), 3);
    EXPECT_NEAR (dimmed.getGreen(), expected.getGreen(), 3);
    EXPECT_NEAR (dimmed.getBlue(), expected.getBlue(), 3);

    // A press on the editor behind does not reach it; a press on the dialog does (and proves the first one was
    // handled, as X delivers in order).
    ClickOn (probe);
    ClickOn (page.done);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return page.presses == 1; }));
    // Still the one press from before the dialog was shown.
    EXPECT_EQ (probe.presses, 1);

    // Escape goes to the frame's close button, which asks the owner.
    const auto centre = dialog.getScreenBounds().getCentre();
    input.MoveTo (centre.x, centre.y);
    input.PressKey ("Escape");
    ASSERT_TRUE (WaitForAnswers (1));
    EXPECT_EQ (owner.closeRequests, std::vector<juce::String> { "Settings" });
    EXPECT_FALSE (dialog.isShowing());
    EXPECT_TRUE (probe.hasKeyboardFocus (false)) << "focus returns to where it was before the show";

    ClickOn (probe);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return probe.presses == 2; }));
    // Compared exactly, with no margin: a backdrop left behind, even a faint one, would show here.
    EXPECT_EQ (PixelAt (insideProbe), undimmed);
    gui->removeChildComponent (&probe);
}

TEST_F (EditorDialogs, FocusedButtonsGetThePurpleOutline)
{
    juce::TextButton button ("Focus");
    button.setBounds (20, 120, 80, 24);
    gui->addAndMakeVisible (button);
    button.grabKeyboardFocus();
    ASSERT_TRUE (button.hasKeyboardFocus (true));

    // As large as the button, and drawn into directly, so the pixels come from the look and feel
    // alone and not from what surrounds the button in the editor.
    juce::Image image (juce::Image::ARGB, 80, 24, true);
    {
        juce::Graphics g (image);
        button.getLookAndFeel().drawButtonBackground (g, button, {}, false, false);
    }
    // Half way down the left edge lies the outline. The next check reads the middle of the button,
    // which must keep its grey fill, so the purple is a border and not a new background.
    EXPECT_EQ (image.getPixelAt (0, 12), juce::Colour (0xFF896AA8));
    EXPECT_EQ (image.getPixelAt (40, 12), juce::Colour (0xFF7A7A7A));
    gui->removeChildComponent (&button);
}

TEST_F (EditorDialogs, AZoomedEditorCentresTheBoxAndItsButtonsStillAnswer)
{
    // Both sides grow by the same factor of one and a half, so the editor keeps its proportions.
    editor->setSize (editor->getWidth() * 3 / 2, editor->getHeight() * 3 / 2);
    box = std::make_unique<SafeMsgDialog> (&owner, gui);
    box->showYesNoBox ("zoomed", SafeMsgDialog::QuestionIcon, "Zoomed", "Still in the middle?", {}, {}, {});
    auto* frame = box->GetDialog();
    ASSERT_TRUE (PumpMessagesUntil ([&] { return frame->isShowing(); }));

    const auto onScreen = frame->getScreenBounds();
    const auto editorArea = editor->getScreenBounds();
    EXPECT_NEAR (onScreen.getCentreX(), editorArea.getCentreX(), 2);
    // Half a title height times the zoom of 3/2 is three quarters of a title height on the screen.
    // The margin of 4 allows for rounding on the way.
    EXPECT_NEAR (onScreen.getCentreY(), editorArea.getCentreY() - SafeDialog::TITLE_HEIGHT * 3 / 4, 4)
        << "half a title height above the middle, zoomed";
    // The screen bounds include the zoom while the frame's own width does not, so a frame 200 wide
    // would be about 300 wide on the screen.
    EXPECT_GT (onScreen.getWidth(), frame->getWidth()) << "the box is zoomed with the editor";

    juce::Button* yes = nullptr;
    for (auto* b : box->buttons)
        if (b->isShowing() && b->getButtonText() == "Yes")
            yes = b;
    ASSERT_NE (yes, nullptr);
    // The click goes to the zoomed position, so an answer shows that hit testing follows the zoom
    // too.
    ClickOn (*yes);
    ASSERT_TRUE (WaitForAnswers (1));
    EXPECT_EQ (owner.answers[0].result, 3);
}

TEST_F (EditorDialogs, ThePanelsLabelsTakeRealEditingAndDragging)
{
    // Has to exist before the first edit, as the module's log lines are the proof that it heard of
    // the changes.
    CapturingLogger log;
    auto* container = gui->GetContainer();
    auto* title = dynamic_cast<KXLabel*> (container->GetKXComponentByName ("title").get());
    auto* transpose = dynamic_cast<KXLabel*> (container->GetKXComponentByName ("transpose").get());
    ASSERT_NE (title, nullptr);
    ASSERT_NE (transpose, nullptr);

    // Double-click the title, type over it, press Return: the module hears the new title.
    const auto titleCentre = title->getScreenBounds().getCentre();
    // Two quick clicks on the same spot, with no wait between them, so that JUCE takes them for a
    // double-click.
    input.Click (titleCentre.x, titleCentre.y);
    input.Click (titleCentre.x, titleCentre.y);
    // The label makes its text editor when editing starts, so the test waits for it to exist and
    // to have the focus before it types.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return title->getCurrentTextEditor() != nullptr
                                                 && title->getCurrentTextEditor()->hasKeyboardFocus (false); }));
    title->getCurrentTextEditor()->selectAll();
    for (auto* key : { "d", "u", "s", "k", "Return" })
        input.PressKey (key);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return log.IndexOf ("Plinkett module: title dusk") >= 0; }));
    EXPECT_EQ (title->getText(), "dusk");

    // Drag the transpose entry upwards: 200 pixels sweep its whole range of 48 semitones.
    const auto entry = transpose->getScreenBounds().getCentre();
    input.MoveTo (entry.x, entry.y);
    input.Press();
    // Five moves of 10 pixels go up 50 in all, a quarter of the 200 pixel sweep: 48 * 50 / 200 =
    // 12 semitones.
    for (int step = 1; step <= 5; ++step)
        input.MoveTo (entry.x, entry.y - step * 10);
    input.Release();
    ASSERT_TRUE (PumpMessagesUntil ([&] { return log.IndexOf ("Plinkett module: transpose 12") >= 0; }));
    EXPECT_EQ (transpose->getText(), "12");
}

namespace
{
/** A module-side label record that counts the module's own clicks. */
class ClickCountingLabel : public ModuleLabel
{
public:
    // Writes at most one byte less than the field holds and fills what is left of that with zeros,
    // so the short name ends properly.
    ClickCountingLabel() { std::strncpy (name, "menu label", NAME_BYTES - 1); }
    void LeftButtonUp (int, int, int) override { ++leftReleases; }
    void RightButtonUp (int, int, int) override { ++rightReleases; }
    int leftReleases = 0, rightReleases = 0;
};
} // namespace

TEST_F (EditorDialogs, ControlClickOnALabelAsksForItsMenuInsteadOfEditing)
{
    auto& host = *processor->GetCore()->GetHost();
    // The host is given this record's address, so the record has to outlive the label made for it.
    // The label is freed at the end of the test, before the record goes out of scope.
    ClickCountingLabel record;
    const auto handle = host.ModuleLabel_CreateLabelGUIObject (&record, "Init");
    ASSERT_NE (handle, 0);
    auto* label = dynamic_cast<KXLabel*> (gui->GetContainer()->GetKXComponent (handle).get());
    ASSERT_NE (label, nullptr);
    host.ModuleComponent_SetPosition (handle, 20, 20);
    host.ModuleComponent_SetSize (handle, 120, 24);
    // With this setting a plain click opens the text editor, as the end of the test shows, so the
    // control-click has something to hold back.
    host.ModuleLabel_SetEditable (handle, true, false);
    host.ModuleComponent_SetWantsMouseNotifications (handle, true);
    // Puts the label above whatever else lies at that place in the panel, so the clicks land on
    // it. It does not take the focus.
    label->toFront (false);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return label->isShowing(); }));

    const auto centre = label->getScreenBounds().getCentre();
    input.ClickWithKey (centre.x, centre.y, "Control_L");
    ASSERT_TRUE (PumpMessagesUntil ([&] { return record.rightReleases == 1; }));
    EXPECT_EQ (label->getCurrentTextEditor(), nullptr) << "a control-click is a pop-up click";
    EXPECT_EQ (record.leftReleases, 0);

    input.Click (centre.x, centre.y);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return label->getCurrentTextEditor() != nullptr; }));
    // The one left release belongs to this plain click, since the control-click before it added
    // none.
    EXPECT_EQ (record.leftReleases, 1);
    // Drops the edit without taking over its text, so no editor is open when the label is freed.
    label->hideEditor (true);
    host.ModuleComponent_FreeComponent (handle);
}
