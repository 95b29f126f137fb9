/*
 * Drives SafeMsgDialog through its four kinds of box and checks layout, shortcut keys, answers,
 * closing and logging. Show opens a box of a chosen kind, ButtonNamed finds one of its buttons,
 * and Click presses it and runs the message loop until the RecordingOwner has noted an answer. One
 * box object serves many shows within a test, so the tests also prove that nothing from an earlier
 * show lingers. The owner's flags and its hook decide whether a box may close and what happens
 * during an answer.
 */
#include "DialogFixtures.h"

#include "gui/SafeDialogManager.h"
#include "gui/SafeMsgDialog.h"
#include "support/CapturingLogger.h"
#include "support/TempHome.h"

namespace
{
using Box = SafeMsgDialog;

enum class Kind
{
    message,
    yesNo,
    yesNoCancel,
    text
};

// Maps a Kind to its show method with a fixed title. With the optional texts left empty the
// buttons read OK, Yes, No and Cancel, which the tests rely on to find them.
void Show (Box& box, Kind kind, const juce::String& id, const juce::String& message,
           Box::AlertIconType icon = Box::QuestionIcon, juce::var data = {})
{
    switch (kind)
    {
        case Kind::message:     box.showMessageBox (id, icon, "Title", message, {}, data); break;
        case Kind::yesNo:       box.showYesNoBox (id, icon, "Title", message, {}, {}, data); break;
        case Kind::yesNoCancel: box.showYesNoCancelBox (id, icon, "Title", message, {}, {}, {}, data); break;
        case Kind::text:        box.showGetTextBox (id, icon, "Title", message, "initial", data, {}); break;
    }
}

/** The shown button whose text is `text`, or null. */
juce::TextButton* ButtonNamed (Box& box, const juce::String& text)
{
    // Being in box.buttons is not enough: a button must be visible and a direct child of the box,
    // so one that does not belong to the current show is not matched.
    for (auto* b : box.buttons)
        if (b->isVisible() && b->getParentComponent() == &box && b->getButtonText() == text)
            return b;
    return nullptr;
}

const juce::String LONG_MESSAGE =
    "The preset you are about to leave has changes that were never saved. Leaving it now throws those changes "
    "away for good, so take a moment: save it under a new name, keep editing, or let the changes go and move on "
    "to the next sound in the list.";
} // namespace

class MessageBox : public DialogTest
{
protected:
    void TearDown() override
    {
        // Destroys the box while the owner and stage it was given still exist, and before the base
        // class tears anything down.
        box.reset();
        DialogTest::TearDown();
    }

    /** Clicks the button and waits for the answer to arrive. */
    void Click (juce::TextButton* button)
    {
        // A failed ASSERT leaves only this helper, not the calling test, so a test goes on after a
        // failed Click.
        ASSERT_NE (button, nullptr);
        // Waiting for growth, not for a fixed count, lets Click work when earlier answers are
        // still recorded. triggerClick only posts a message, so nothing has happened until the
        // loop runs.
        const auto before = owner.answers.size();
        button->triggerClick();
        ASSERT_TRUE (PumpMessagesUntil ([&] { return owner.answers.size() > before; }));
    }

    // Declared before box, so it also outlives the box in member destruction order.
    RecordingOwner owner;
    std::unique_ptr<Box> box = std::make_unique<Box> (&owner, &stage);
};

TEST_F (MessageBox, LayoutFollowsMessageIconAndTextField)
{
    struct Case
    {
        const char* what;
        Kind kind;
        int icon;
        // A reference, so each case must name a string that outlives the table, as oneWord and
        // LONG_MESSAGE do.
        const juce::String& message;
        int labelX, minWidth;
    };
    const juce::String oneWord ("Saved.");
    // An icon moves the label from x = 20 to 66. The value 9 is no known icon and must lay out as
    // if there were none.
    const Case cases[] = {
        { "one word, no icon", Kind::message, Box::NoIcon, oneWord, 20, 120 },
        { "one word, icon", Kind::message, Box::InfoIcon, oneWord, 66, 120 },
        { "unknown icon value shows none", Kind::message, 9, oneWord, 20, 120 },
        { "text box", Kind::text, Box::NoIcon, oneWord, 20, 250 },
        { "long message", Kind::message, Box::WarningIcon, LONG_MESSAGE, 66, 120 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The same box is shown again for each case without being closed, so the icon or text
        // field of one case must not shift the layout of the next.
        Show (*box, c.kind, "layout", c.message, (Box::AlertIconType) c.icon);
        auto& label = box->GetMessageLabel();

        EXPECT_EQ (label.getX(), c.labelX);
        EXPECT_GE (label.getHeight(), 40);
        EXPECT_LE (label.getWidth(), 500);
        EXPECT_GE (box->getWidth(), c.minWidth);
        EXPECT_GE (box->getHeight(), 80);
        // Only the icon values 1 to 3 have a picture; for others the icon component shrinks to
        // zero width.
        EXPECT_EQ (box->GetIconComponent().getWidth(), c.icon >= 1 && c.icon <= 3 ? Box::ICON_SIZE : 0);
        // The frame adds just its margin on each side, with no resize border.
        EXPECT_EQ (box->GetDialog()->getWidth(), box->getWidth() + 2 * SafeDialog::MARGIN);
        EXPECT_TRUE (box->GetDialog()->IsModal());
        EXPECT_EQ (box->GetDialog()->GetDialogID(), "layout");
    }

    // A long message wraps into balanced lines: wide, several lines high.
    Show (*box, Kind::message, "long", LONG_MESSAGE);
    EXPECT_GT (box->GetMessageLabel().getWidth(), 300);
    // Demands room for at least three lines of text plus four spacings.
    EXPECT_GE (box->GetMessageLabel().getHeight(), 4 * box->spacing + 3 * (int) Box::MESSAGE_FONT_HEIGHT);
}

TEST_F (MessageBox, ButtonsSitInsideTheBoxWithTheirKeysAndDefault)
{
    struct Case
    {
        const char* what;
        Kind kind;
        juce::StringArray texts;
        juce::Array<int> keys;
        juce::String defaultText;
    };
    // A key of 0 means that no shortcut is checked for that button. An empty defaultText means
    // that the text field, not a button, is the default component.
    const Case cases[] = {
        { "message", Kind::message, { "OK" }, { 'o' }, "OK" },
        { "yes/no", Kind::yesNo, { "Yes", "No" }, { 'y', 'n' }, "No" },
        { "yes/no/cancel", Kind::yesNoCancel, { "Yes", "No", "Cancel" }, { 'y', 'n', 'c' }, "Cancel" },
        { "text", Kind::text, { "OK", "Cancel" }, { juce::KeyPress::returnKey, 0 }, "" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Show (*box, c.kind, "keys", "Go?"); // a short question: the buttons decide the width
        int previousRight = 0;
        for (int i = 0; i < c.texts.size(); ++i)
        {
            auto* button = ButtonNamed (*box, c.texts[i]);
            ASSERT_NE (button, nullptr) << c.texts[i];
            EXPECT_GE (button->getX(), box->spacing);
            EXPECT_LE (button->getRight(), box->getWidth());
            // previousRight starts at 0 and then holds the right edge of the button before, so
            // this demands left-to-right order with no overlap.
            EXPECT_GT (button->getX(), previousRight);
            // All buttons share one row, a spacing below the top of the button area.
            EXPECT_EQ (button->getY(), box->buttonsTop + box->spacing);
            previousRight = button->getRight();
            if (c.keys[i] != 0)
            {
                EXPECT_TRUE (button->isRegisteredForShortcut (juce::KeyPress (c.keys[i])));
            }
        }
        if (c.defaultText.isNotEmpty())
            EXPECT_EQ (box->getDefaultComponent(), ButtonNamed (*box, c.defaultText));
        else
            EXPECT_EQ (box->getDefaultComponent(), box->GetTextEditor());
    }
}

TEST_F (MessageBox, EveryButtonAnswersWithItsResultAndClosesTheBox)
{
    struct Case
    {
        Kind kind;
        const char* button;
        int result;
    };
    // The result depends on the button and not on the kind of box: OK gives 1, Yes 3, No 2 and
    // Cancel 0.
    const Case cases[] = {
        { Kind::message, "OK", 1 },    { Kind::yesNo, "Yes", 3 },        { Kind::yesNo, "No", 2 },
        { Kind::yesNoCancel, "Yes", 3 }, { Kind::yesNoCancel, "No", 2 }, { Kind::yesNoCancel, "Cancel", 0 },
        { Kind::text, "OK", 1 },       { Kind::text, "Cancel", 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.button) + " " + juce::String ((int) c.kind));
        // Cleared for each case so that exactly one answer is expected after the click.
        owner.answers.clear();
        Show (*box, c.kind, "answer", "Really?", Box::QuestionIcon, juce::var ("payload"));
        // Fetched before the click because the checks below look at this very frame after it has
        // closed, which relies on closing not deleting it.
        auto* frame = box->GetDialog();
        Click (ButtonNamed (*box, c.button));

        ASSERT_EQ (owner.answers.size(), 1u);
        EXPECT_EQ (owner.answers[0].dialogID, "answer");
        EXPECT_EQ (owner.answers[0].result, c.result);
        EXPECT_EQ (owner.answers[0].userData, juce::var ("payload"));
        EXPECT_EQ (frame->getParentComponent(), nullptr) << "the frame closed";
        EXPECT_FALSE (SafeDialogManager::get()->IsListed (frame));
        EXPECT_EQ (box->GetTextEditor(), nullptr);
    }
}

TEST_F (MessageBox, TextBoxHandsItsTextToTheOwnerWhileItAnswers)
{
    juce::String seen;
    // Runs inside the owner's answer callback, the one moment when the button has been pressed but
    // the text can still be read.
    owner.whileAnswering = [&] { seen = box->GetTextResult(); };
    Show (*box, Kind::text, "rename", "New name:");
    ASSERT_NE (box->GetTextEditor(), nullptr);
    EXPECT_EQ (box->GetTextEditor()->getText(), "initial");
    box->GetTextEditor()->setText ("Deep Space", true);

    Click (ButtonNamed (*box, "OK"));
    // The edited text must arrive, not the "initial" the field was opened with.
    EXPECT_EQ (seen, "Deep Space");
    EXPECT_EQ (box->GetTextResult(), "") << "the field goes with the answer";

    // The next box on the same object has no text field.
    Show (*box, Kind::yesNo, "next", "Sure?");
    EXPECT_EQ (box->GetTextEditor(), nullptr);
    // Two 80-pixel buttons with one spacing between them set the width, unless that is less than
    // the minimum of 120. The text box before it had a minimum of 250, so an old width would show
    // here.
    EXPECT_EQ (box->getWidth(), juce::jmax (120, 2 * 80 + box->spacing));
}

TEST_F (MessageBox, CloseButtonGoesToTheOwnersCloseAndARefusedAnswerKeepsTheBox)
{
    Show (*box, Kind::text, "rename", "New name:");
    auto* frame = box->GetDialog();
    // The frame's close button reports to closeRequests and not to answers, so Click cannot be
    // used: it would wait for an answer that never comes.
    frame->GetCloseButton()->triggerClick();
    ASSERT_TRUE (PumpMessagesUntil ([&] { return ! owner.closeRequests.empty(); }));
    EXPECT_EQ (owner.closeRequests[0], "rename");
    EXPECT_TRUE (owner.answers.empty());
    EXPECT_EQ (frame->getParentComponent(), nullptr);
    EXPECT_EQ (box->GetTextEditor(), nullptr);

    // A refusal is still recorded as an answer, so Click returns as usual and the checks can look
    // at a box that stayed open.
    owner.allowAnswer = false;
    Show (*box, Kind::yesNo, "stay", "Stay open?");
    Click (ButtonNamed (*box, "Yes"));
    EXPECT_NE (box->GetDialog()->getParentComponent(), nullptr);
    EXPECT_NE (ButtonNamed (*box, "Yes"), nullptr);
    EXPECT_NE (ButtonNamed (*box, "No"), nullptr);

    owner.allowClose = false;
    box->GetDialog()->GetCloseButton()->triggerClick();
    // The count is 2 because the accepted close of "rename" is still in the list.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return owner.closeRequests.size() == 2; }));
    EXPECT_NE (box->GetDialog()->getParentComponent(), nullptr) << "the owner refused the close";
}

TEST_F (MessageBox, EachShowLogsAndReplacesTheOpenFrame)
{
    // Created before the first Show so that it catches the lines of both shows.
    CapturingLogger log;
    Show (*box, Kind::message, "first", "One");
    auto* manager = SafeDialogManager::get();
    ASSERT_EQ (manager->GetNumModalDialogs(), 1);

    // Shown while "first" is still open. The count must stay at 1, so the old frame has to leave
    // the manager's list when the new one enters.
    Show (*box, Kind::yesNoCancel, "second", "Two");
    EXPECT_EQ (manager->GetNumModalDialogs(), 1);
    EXPECT_EQ (manager->GetModalDialog (0), box->GetDialog());
    EXPECT_EQ (box->GetDialog()->GetDialogID(), "second");
    EXPECT_GE (log.IndexOf ("MsgDlg: Title. Body => One"), 0);
    EXPECT_GE (log.IndexOf ("MsgDlg: Title. Body => Two"), 0);

    // An owner that shows the next box while it handles an answer keeps that box open.
    owner.whileAnswering = [&] { box->showMessageBox ("third", Box::InfoIcon, "Title", "Three", {}, {}); };
    // The hook opens "third" from inside the answer to "second". The closing that follows an
    // accepted answer must notice the new show, or it would take the new box down.
    Click (ButtonNamed (*box, "Yes"));
    // The hook uses box, so it is removed before box is deleted below.
    owner.whileAnswering = nullptr;
    EXPECT_EQ (box->GetDialog()->GetDialogID(), "third");
    EXPECT_NE (box->GetDialog()->getParentComponent(), nullptr);

    box.reset(); // deleting the box closes and unlists its frame
    EXPECT_EQ (manager->GetNumModalDialogs(), 0);
}
