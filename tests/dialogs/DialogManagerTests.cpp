/*
 * Checks how the process-wide dialog manager stacks, blocks and announces modal and modeless
 * dialogs, with no window and no real input. The tests show dialogs on the fixture's plain stage,
 * then look at the manager's lists, the child order of stage and backdrop, and the logged
 * messages. Presses go straight to a dialog's mouse handlers. Announcements arrive asynchronously,
 * so the message loop has to be pumped before they are compared.
 */
#include "DialogFixtures.h"

#include "core/base/MessageConstants.h"
#include "gui/SafeDialogManager.h"
#include "support/TempHome.h"

#include <memory>

namespace
{
/** A dialog with its own content, shown centred on a stage. */
struct ShownDialog
{
    ShownDialog (juce::Component& stage, bool modal, const juce::String& id)
        : dialog (modal, false, false)
    {
        content.setSize (200, 100);
        dialog.ShowCentered (&stage, &content, id, id);
    }

    // Declared before the dialog that shows it, so it is destroyed after the dialog and outlives
    // any use the dialog makes of it.
    juce::Component content;
    SafeDialog dialog;
};
} // namespace

class DialogManager : public DialogTest
{
protected:
    void SetUp() override
    {
        DialogTest::SetUp();
        // Fetched without counting in, which is why the base teardown has an uncounted manager to
        // let go.
        manager = SafeDialogManager::get();
        manager->addActionListener (&messages);
    }

    void TearDown() override
    {
        // Has to come before the base teardown, which may release the manager and leave this
        // pointer dangling.
        manager->removeActionListener (&messages);
        DialogTest::TearDown();
    }

    /** Waits for the asynchronously delivered messages. */
    juce::StringArray Messages (int expected)
    {
        // A timeout is not reported here: the shorter list comes back and the caller's comparison
        // fails. The list runs from the start of the test, so `expected` counts the earlier
        // messages too.
        PumpMessagesUntil ([&] { return messages.messages.size() >= expected; });
        return messages.messages;
    }

    SafeDialogManager* manager = nullptr;
    MessageLog messages;
};

TEST_F (DialogManager, ModalDialogDimsTheStageAndHidesModelessOnesUntilItCloses)
{
    ShownDialog keyboard (stage, false, "MTK");
    EXPECT_TRUE (keyboard.dialog.isVisible());
    EXPECT_TRUE (keyboard.dialog.isAlwaysOnTop());
    EXPECT_EQ (manager->GetBackground(), nullptr);

    {
        ShownDialog box (stage, true, "box");
        auto* backdrop = manager->GetBackground();
        ASSERT_NE (backdrop, nullptr);
        EXPECT_EQ (backdrop->getParentComponent(), &stage);
        EXPECT_EQ (stage.getChildren().getLast(), backdrop) << "the backdrop is the stage's topmost child";
        EXPECT_EQ (backdrop->getBounds(), stage.getLocalBounds());
        EXPECT_FLOAT_EQ (backdrop->opacity, 0.6f);
        EXPECT_EQ (box.dialog.getParentComponent(), backdrop);
        EXPECT_FALSE (keyboard.dialog.isVisible());

        // Presses that miss the dialog land on the backdrop, not on what lies beneath, also after the stage grew.
        EXPECT_EQ (stage.getComponentAt (5, 5), backdrop);
        // The stage grows from 800 by 600, so the point (990, 690) lies outside the old area and
        // hits the backdrop only if that grew along.
        stage.setSize (1000, 700);
        EXPECT_EQ (stage.getComponentAt (990, 690), backdrop);
        // The dialog's bounds are relative to the backdrop. They serve as stage coordinates
        // because the backdrop starts at the stage's origin.
        EXPECT_EQ (stage.getComponentAt (box.dialog.getBounds().getCentre()), &box.content);

        box.dialog.CloseDialog();
        EXPECT_EQ (backdrop->getParentComponent(), nullptr);
        EXPECT_TRUE (keyboard.dialog.isVisible());
        EXPECT_EQ (stage.getChildren().getLast(), &keyboard.dialog);
    }

    EXPECT_EQ (Messages (2), juce::StringArray (SDM_SHOWING_MODAL, SDM_CLOSING_MODAL));
    keyboard.dialog.CloseDialog();
    // A message that must not come cannot be waited for, so the queue is emptied first and the
    // count must still be 2.
    ASSERT_TRUE (PumpPendingMessages());
    EXPECT_EQ (messages.messages.size(), 2) << "modeless dialogs are not announced";
}

TEST_F (DialogManager, OnlyTheFrontModalDialogTakesInput)
{
    ShownDialog back (stage, true, "back");
    ShownDialog front (stage, true, "front");
    auto* backdrop = manager->GetBackground();

    // Index 0 is the front of the list, here the dialog shown last.
    EXPECT_EQ (manager->GetModalDialog (0), &front.dialog);
    EXPECT_TRUE (front.dialog.isEnabled());
    EXPECT_FALSE (back.dialog.isEnabled());
    EXPECT_EQ (backdrop->getChildren().getLast(), &front.dialog);

    // The back dialog neither comes forward nor moves when pressed and dragged.
    const auto backBounds = back.dialog.getBounds();
    // The press starts at (50, 10) and would carry the dialog 80 pixels right and down if it were
    // free to move.
    Drag (back.dialog, { 50, 10 }, { 80, 80 });
    EXPECT_EQ (back.dialog.getBounds(), backBounds);
    EXPECT_EQ (manager->GetModalDialog (0), &front.dialog);

    front.dialog.CloseDialog();
    EXPECT_TRUE (back.dialog.isEnabled());
    EXPECT_EQ (manager->GetNumModalDialogs(), 1);
    back.dialog.CloseDialog();
}

TEST_F (DialogManager, PressingTheFrontModalDialogAnnouncesItAgainWithoutRestacking)
{
    ShownDialog box (stage, true, "box");
    auto* backdrop = manager->GetBackground();
    juce::Component other;
    backdrop->addAndMakeVisible (other); // would move below the dialog if the press restacked
    // Takes in the announcement of the show. The log is not cleared, so the press below has to
    // bring the total to 2.
    Messages (1);

    box.dialog.mouseDown (MouseAt (box.dialog, { 20, 10 }, { 20, 10 }));
    EXPECT_EQ (Messages (2), juce::StringArray (SDM_SHOWING_MODAL, SDM_SHOWING_MODAL));
    EXPECT_EQ (backdrop->getChildren().getLast(), &other);
    box.dialog.CloseDialog();
    backdrop->removeChildComponent (&other);
}

TEST_F (DialogManager, PressingAModelessDialogBringsItForward)
{
    ShownDialog first (stage, false, "first");
    ShownDialog second (stage, false, "second");
    EXPECT_EQ (manager->GetModelessDialog (0), &second.dialog);
    EXPECT_EQ (stage.getChildren().getLast(), &second.dialog);

    // Index 0 and the topmost child must change together: the list order and the drawing order are
    // kept in step.
    first.dialog.mouseDown (MouseAt (first.dialog, { 20, 10 }, { 20, 10 }));
    EXPECT_EQ (manager->GetModelessDialog (0), &first.dialog);
    EXPECT_EQ (stage.getChildren().getLast(), &first.dialog);
    EXPECT_EQ (manager->GetNumModelessDialogs(), 2) << "a dialog is listed once";
}

TEST_F (DialogManager, ZeroOpacityLeavesTheEditorVisibleButBlocked)
{
    manager->SetBackgroundOpacity (0.0f);
    ShownDialog box (stage, true, "login");
    auto* backdrop = manager->GetBackground();
    EXPECT_EQ (backdrop->opacity, 0.0f);

    // The image starts out fully transparent, so an alpha of 0 after painting means that the
    // backdrop drew nothing. It still takes the press at (5, 5) below.
    juce::Image image (juce::Image::ARGB, 20, 20, true);
    {
        juce::Graphics g (image);
        backdrop->paintEntireComponent (g, false);
    }
    EXPECT_EQ (image.getPixelAt (10, 10).getAlpha(), 0);
    EXPECT_EQ (stage.getComponentAt (5, 5), backdrop);

    // The new opacity must reach the backdrop that is already up, not just the next one.
    manager->SetBackgroundOpacity (0.6f);
    EXPECT_FLOAT_EQ (backdrop->opacity, 0.6f);
    box.dialog.CloseDialog();
}

TEST_F (DialogManager, CloseAllModalDialogsClosesEveryOneAndAnnouncesEach)
{
    manager->CloseAllModalDialogs(); // nothing listed: only empties the list
    EXPECT_EQ (manager->GetNumModalDialogs(), 0);

    ShownDialog a (stage, true, "a");
    ShownDialog b (stage, true, "b");
    ShownDialog keyboard (stage, false, "MTK");
    manager->CloseAllModalDialogs();

    EXPECT_EQ (manager->GetNumModalDialogs(), 0);
    EXPECT_EQ (a.dialog.getParentComponent(), nullptr);
    EXPECT_EQ (b.dialog.getParentComponent(), nullptr);
    EXPECT_TRUE (keyboard.dialog.isVisible());
    // Two shows, then two closes. The modeless keyboard was shown in between and adds no message,
    // and it stays visible.
    EXPECT_EQ (Messages (4).joinIntoString ("|"),
               juce::StringArray (SDM_SHOWING_MODAL, SDM_SHOWING_MODAL, SDM_CLOSING_MODAL, SDM_CLOSING_MODAL)
                   .joinIntoString ("|"));
    keyboard.dialog.CloseDialog();
}

TEST_F (DialogManager, WithoutZOrderManagementClosingRestacksNothing)
{
    ShownDialog box (stage, true, "box");
    auto* backdrop = manager->GetBackground();
    // With updates off, a close still takes the dialog off the list, but the empty backdrop stays
    // on the stage until `UpdateZOrder` runs below.
    manager->SetZOrderUpdates (false);
    box.dialog.CloseDialog();
    EXPECT_EQ (backdrop->getParentComponent(), &stage) << "teardown leaves the backdrop where it is";
    EXPECT_EQ (manager->GetNumModalDialogs(), 0);
    manager->SetZOrderUpdates (true);
    manager->UpdateZOrder (&stage);
    EXPECT_EQ (backdrop->getParentComponent(), nullptr);
}
