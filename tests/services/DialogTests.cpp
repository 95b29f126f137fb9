/*
 * Drives the dialogs, menus, file choosers and about box that a module opens through its host, and
 * checks what comes back to the module. Message, question and text boxes return while still on
 * screen, so a test opens one, presses a button through the fixture and then reads the module's
 * recorded notices. Menus and choosers hold the caller until they are answered, so their input has
 * to be queued on the message loop before the call. Calls from another thread and calls while a
 * chooser is open must show nothing.
 */
#include "ServicesFixture.h"

#include "editor/AboutBox.h"
#include "editor/ModuleDialogs.h"
#include "gui/SafeDialog.h"
#include "gui/SafeMsgDialog.h"

#include <thread>

class ModuleBoxes : public ServicesTest
{
protected:
    KXHost& Host() { return *First().host; }
    RecordingModule& Module() { return First().module; }
    // Both dialog objects are dereferenced even when nothing is on screen; whether a box is open
    // shows in GetDialog() being null or not.
    SafeMsgDialog& MessageDialog() { return *First().Gui().GetMessageDialog(); }
    SafeMsgDialog& TextDialog() { return *First().Gui().GetTextDialog(); }

    /** Clicks the shown button whose result is `result`, as the user would. */
    static void Answer (SafeMsgDialog& box, int result)
    {
        // A button's component ID holds its result as decimal text. Hidden buttons are passed
        // over, so a result that the current box doesn't offer ends in the failure below instead
        // of a click.
        for (auto* button : box.buttons)
            if (button->isVisible() && button->getComponentID().getIntValue() == result)
            {
                box.buttonClicked (button);
                return;
            }
        ADD_FAILURE() << "no visible button answers " << result;
    }
};

TEST_F (ModuleBoxes, QuestionAnswersComeBackAsNotification48WithTheKey)
{
    struct Case
    {
        int button;
        double expected;
    };
    for (auto c : { Case { SafeMsgDialog::RESULT_YES, 1.0 }, Case { SafeMsgDialog::RESULT_NO, 0.0 } })
    {
        SCOPED_TRACE (c.button);
        // Without this the second round would still hold the first answer, and both the size check
        // and notices[0] would be wrong.
        Module().notices.clear();
        // A key byte of 0x80 or above comes back in its UTF-8 form.
        Host().KXModule_ShowQuestionBox ("save-\xe9", "Save?", "Save the sound first?");
        ASSERT_NE (MessageDialog().GetDialog(), nullptr);
        EXPECT_EQ (MessageDialog().GetMessageLabel().getText(), "Save the sound first?");
        Answer (MessageDialog(), c.button);

        ASSERT_EQ (Module().notices.size(), 1u);
        EXPECT_EQ (Module().notices[0].code, NOTIFY_QUESTION_ANSWERED);
        EXPECT_EQ (Module().notices[0].d, c.expected);
        // The single byte 0xE9 is read as the character U+00E9, whose UTF-8 form is the two bytes
        // C3 A9, so the returned key is one byte longer than the one passed in.
        EXPECT_EQ (Module().notices[0].texts, juce::StringArray { juce::String (juce::CharPointer_UTF8 ("save-\xc3\xa9")) });
    }
}

TEST_F (ModuleBoxes, TextBoxSendsTheEntryOnlyWhenConfirmed)
{
    Host().KXModule_GetTextDialog ("rename", MESSAGE_BOX_INFORMATION, "Rename", "New name:", "Old");
    ASSERT_NE (TextDialog().GetTextEditor(), nullptr);
    EXPECT_EQ (TextDialog().GetTextEditor()->getText(), "Old");
    // An emptied field that is confirmed still counts as an entry: the notice carries the key and
    // an empty second text.
    TextDialog().GetTextEditor()->setText ("");
    Answer (TextDialog(), SafeMsgDialog::RESULT_OK);
    ASSERT_EQ (Module().notices.size(), 1u);
    EXPECT_EQ (Module().notices[0].code, NOTIFY_TEXT_ENTERED);
    // The outer parentheses keep the macro from splitting its argument at the comma inside the
    // braces.
    EXPECT_EQ (Module().notices[0].texts, (juce::StringArray { "rename", "" }));

    Host().KXModule_GetTextDialog ("rename", MESSAGE_BOX_INFORMATION, "Rename", "New name:", "Old");
    Answer (TextDialog(), SafeMsgDialog::RESULT_CANCEL);
    // The notices were not cleared, so a count that stays at 1 shows that cancelling added
    // nothing.
    EXPECT_EQ (Module().notices.size(), 1u);
}

TEST_F (ModuleBoxes, MessageBoxHasOneOkButtonAndNoAnswer)
{
    Host().KXModule_ShowMessageBox (MESSAGE_BOX_WARNING, "Note", "Done.");
    int shown = 0;
    for (auto* button : MessageDialog().buttons)
        shown += button->isVisible() ? 1 : 0;
    EXPECT_EQ (shown, 1);
    Answer (MessageDialog(), SafeMsgDialog::RESULT_OK);
    EXPECT_TRUE (Module().notices.empty());
    EXPECT_EQ (log.IndexOf ("MsgDlg: Note. Body => Done.") >= 0, true);
}

TEST_F (ModuleBoxes, NoBoxWhileAChooserIsOpenOrOffTheMessageThread)
{
    // Setting the flag by hand imitates an open chooser, so this test needs no real chooser
    // window.
    First().Gui().mFileChooserOpen = true;
    Host().KXModule_ShowQuestionBox ("k", "T", "M");
    Host().KXModule_GetTextDialog ("k", MESSAGE_BOX_NO_ICON, "T", "M", "");
    EXPECT_EQ (MessageDialog().GetDialog(), nullptr);
    EXPECT_EQ (TextDialog().GetDialog(), nullptr);
    // With the flag cleared, only the calling thread can be the reason why the next box stays
    // away.
    First().Gui().mFileChooserOpen = false;

    std::thread other ([&] { Host().KXModule_ShowMessageBox (MESSAGE_BOX_NO_ICON, "T", "M"); });
    other.join();
    EXPECT_EQ (MessageDialog().GetDialog(), nullptr);
}

TEST_F (ModuleBoxes, ChooserWithoutResultBufferIsRefusedAndBlocksNothing)
{
    EXPECT_FALSE (Host().KXModule_ShowOpenFileDialog ("Open", "", "*.wav", nullptr));
    EXPECT_FALSE (Host().KXModule_ShowSaveFileDialog ("Save", "", "*.wav", nullptr));
    EXPECT_FALSE (First().Gui().mFileChooserOpen);

    char result[16] = "unchanged";
    // Starts as true so that the false checked below must have come from the call.
    bool answered = true;
    std::thread other ([&] { answered = Host().KXModule_ShowOpenFileDialog ("Open", "", "", result); });
    other.join();
    EXPECT_FALSE (answered);
    EXPECT_STREQ (result, "unchanged");

    // A chooser flag left set by the refused calls would keep this box from opening.
    Host().KXModule_ShowQuestionBox ("k", "T", "M");
    EXPECT_NE (MessageDialog().GetDialog(), nullptr);
}

TEST_F (ModuleBoxes, WhatAChooserAnswerMayHandBack)
{
    const auto folder = home.getChildFile ("sounds");
    ASSERT_TRUE (folder.createDirectory());
    const auto existing = folder.getChildFile ("kick.wav");
    ASSERT_TRUE (existing.create());
    const auto fresh = folder.getChildFile ("new.wav");
    // The parent folder is never created, which is what separates this case from `fresh`.
    const auto nowhere = home.getChildFile ("missing").getChildFile ("new.wav");

    struct Case
    {
        const char* what;
        juce::File chosen;
        bool open, save;
    };
    const Case cases[] = {
        { "existing file", existing, true, true },
        { "existing folder", folder, true, true },
        { "new name in an existing folder", fresh, false, true },
        { "new name in a missing folder", nowhere, false, false },
        { "nothing chosen", juce::File(), false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The second argument is false for opening and true for saving. Only the new name in an
        // existing folder tells them apart: opening needs something that exists, saving just needs
        // the parent folder.
        EXPECT_EQ (ModuleDialogs::AcceptsChosenFile (c.chosen, false), c.open);
        EXPECT_EQ (ModuleDialogs::AcceptsChosenFile (c.chosen, true), c.save);
    }

    EXPECT_EQ (ModuleDialogs::StartingPlace (folder.getFullPathName()), folder);
    // A missing, relative or empty path gives an empty File rather than a nearby folder.
    EXPECT_EQ (ModuleDialogs::StartingPlace (nowhere.getFullPathName()), juce::File());
    EXPECT_EQ (ModuleDialogs::StartingPlace ("relative/path"), juce::File());
    EXPECT_EQ (ModuleDialogs::StartingPlace (""), juce::File());
}

TEST_F (ModuleBoxes, MenuCallsOffTheMessageThreadOrWithoutItemsAnswerMinusOne)
{
    const char* items[] = { "A", "B" };
    // Zero would be a valid menu index, so -1 can't be mistaken for the starting value.
    int answer = 0;
    std::thread other ([&] { answer = Host().KXModule_ShowDropDownMenu (items, 2, 0, 0); });
    other.join();
    EXPECT_EQ (answer, -1);
    // The count decides, not the array: two items passed with a count of 0 make an empty menu.
    EXPECT_EQ (Host().KXModule_ShowDropDownMenu (items, 0, 0, 0), -1);
    const char* onlySkipped[] = { "{skip}" };
    EXPECT_EQ (Host().KXModule_ShowDropDownMenu (onlySkipped, 1, 0, 0), -1);
}

TEST_F (ModuleBoxes, AboutBoxIsMadeOnceAndShownOverTheGuiManager)
{
    Host().KXModule_ShowAbout();
    // The cast gives null both when no box was made and when it is of another type, so one check
    // covers both.
    auto* box = dynamic_cast<AboutBox*> (First().Gui().mAboutBox.get());
    ASSERT_NE (box, nullptr);
    ASSERT_NE (box->dialog, nullptr);
    EXPECT_EQ (box->dialog->GetDialogID(), "aboutBox");
    EXPECT_EQ (box->dialog->GetTitle(), "About Plinkett 72Q");
    EXPECT_EQ (box->productLabel.getText(), "Plinkett 72Q");
    EXPECT_EQ (box->linkButton.getButtonText(), "Learn More");

    Host().KXModule_ShowAbout();
    // The same address after a second call shows that the box was kept and not rebuilt.
    EXPECT_EQ (First().Gui().mAboutBox.get(), box);
}

namespace
{
// Looks only at the DISPLAY variable, so the tests relying on it are skipped wherever that is
// unset or empty.
bool HasDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

/** Presses keys in the open menu window once the message loop runs inside the menu call. */
void PressInMenuSoon (std::vector<int> keyCodes)
{
    // The key codes are captured by value because this function has returned by the time the
    // callback runs. Call it before the menu call, which doesn't return until the menu closes.
    juce::MessageManager::callAsync ([keyCodes] {
        for (int i = juce::Desktop::getInstance().getNumComponents(); --i >= 0;)
            if (auto* window = juce::Desktop::getInstance().getComponent (i))
                if (window->getName() == "menu")
                {
                    // All keys go to the same window, so a key that closes the menu belongs last.
                    for (auto key : keyCodes)
                        window->keyPressed (juce::KeyPress (key));
                    return;
                }
        ADD_FAILURE() << "no menu window is open";
    });
}
} // namespace

TEST_F (ModuleBoxes, MenuAnswersTheChosenIndexOrMinusOneWhenDismissed)
{
    if (! HasDisplay())
        GTEST_SKIP() << "a menu window needs a display";

    const auto knob = MakeKnob (First(), "Anchor");
    const char* items[] = { "A", "{skip}", "C" };

    // Queued first, since the next call blocks and the dismissal can only run from the loop inside
    // it.
    juce::MessageManager::callAsync ([] { juce::PopupMenu::dismissAllActiveMenus(); });
    EXPECT_EQ (Host().KXModule_ShowDropDownMenu (items, 3, 2, knob), -1);

    // Down twice reaches C past the skipped index; Return chooses it. An unknown handle opens at the mouse.
    PressInMenuSoon ({ juce::KeyPress::downKey, juce::KeyPress::downKey, juce::KeyPress::returnKey });
    // The answer counts skipped entries: C is the second visible row but has index 2 in the array.
    EXPECT_EQ (Host().KXModule_ShowDropDownMenu (items, 3, 2, 999999), 2);
}

TEST_F (ModuleBoxes, ChooserWaitsForItsAnswerAndFlagsItselfMeanwhile)
{
    if (! HasDisplay())
        GTEST_SKIP() << "a chooser window needs a display";
    // Cancelling modal components reaches only windows of this process, so an external chooser
    // would stay open and the call would keep waiting.
    if (juce::File ("/usr/bin/zenity").exists() || juce::File ("/usr/bin/kdialog").exists())
        GTEST_SKIP() << "the system's own chooser runs as another process";

    bool flagWhileOpen = false;
    // Runs inside the chooser call, while the chooser is on screen: the user cancels it.
    juce::MessageManager::callAsync ([&] {
        // The flag must be read before the cancel, as it is expected to be false again once the
        // call returns.
        flagWhileOpen = First().Gui().mFileChooserOpen;
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    });

    char result[4096] = "unchanged";
    EXPECT_FALSE (Host().KXModule_ShowSaveFileDialog ("Save", home.getFullPathName().toRawUTF8(), "*.wav", result));
    EXPECT_TRUE (flagWhileOpen);
    EXPECT_FALSE (First().Gui().mFileChooserOpen);
    EXPECT_STREQ (result, "unchanged");
}
