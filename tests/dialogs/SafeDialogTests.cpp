/*
 * Shows SafeDialog frames around plain components on the fixture's 800 by 600 stage and checks
 * their geometry, mouse handling, owner callbacks and place in the SafeDialogManager. Mouse events
 * are handed straight to the dialog, so moves and resizes take effect at once. Show announcements
 * and close clicks travel through the message loop and need pumping before they can be checked.
 * The content stays owned by the test: a dialog only borrows it while it is showing. Most expected
 * sizes derive from the title height, margin and border width.
 */
#include "DialogFixtures.h"

#include "gui/SafeDialogManager.h"
#include "support/TempHome.h"

#include <memory>

namespace
{
// The sizes written out below fix these values: content of 300 by 200 gives a fixed frame of 302
// by 231 and a resizable one of 314 by 237, so T is 29, M is 1 and B is 6.
constexpr int T = SafeDialog::TITLE_HEIGHT;
constexpr int M = SafeDialog::MARGIN;
constexpr int B = SafeDialog::BORDER_WIDTH;

/** A content component of a given size. */
std::unique_ptr<juce::Component> Content (int w, int h)
{
    auto c = std::make_unique<juce::Component>();
    // The size matters because ShowCentered has no bounds argument and the frame is built around
    // the content.
    c->setSize (w, h);
    return c;
}
} // namespace

class DialogFrame : public DialogTest {};

TEST_F (DialogFrame, FrameWrapsItsContentAndCentresInItsHost)
{
    struct Case
    {
        const char* what;
        bool resizable;
        int width, height, contentX, contentY;
    };
    // A resizable frame adds its border on the left, right and bottom but not at the top. The
    // width therefore grows by 2 * B and the height by one B, and contentY is the same in both
    // cases.
    const Case cases[] = {
        { "fixed", false, 300 + 2 * M, 200 + 2 * M + T, M, M + T },
        { "resizable", true, 300 + 2 * M + 2 * B, 200 + 2 * M + T + B, M + B, M + T },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Declared before the dialog, so the content outlives the frame that borrows it.
        auto content = Content (300, 200);
        SafeDialog dialog (true, false, c.resizable);
        dialog.ShowCentered (&stage, content.get(), "Title", "frame");

        EXPECT_EQ (dialog.getWidth(), c.width);
        EXPECT_EQ (dialog.getHeight(), c.height);
        EXPECT_EQ (content->getPosition(), juce::Point<int> (c.contentX, c.contentY));
        EXPECT_EQ (content->getParentComponent(), &dialog);
        // Centred on the host, half a title height above the exact centre.
        EXPECT_EQ (dialog.getX(), 400 - c.width / 2);
        // For the fixed frame this is 300 - (29 + 231) / 2 = 170, and for the resizable one 300 -
        // (29 + 237) / 2 = 167.
        EXPECT_EQ (dialog.getY(), 300 - (T + c.height) / 2);
        EXPECT_EQ (dialog.GetHost(), &stage);
        EXPECT_EQ (dialog.GetCloseButton()->getRight(), c.width - dialog.GetActiveBorder() - 1);
        dialog.CloseDialog();
        // Closing hands the content back without a parent, so it can be shown again or deleted by
        // its owner.
        EXPECT_EQ (content->getParentComponent(), nullptr);
    }
}

TEST_F (DialogFrame, ShowIsAnnouncedToTheOwnerAfterTheCallerReturns)
{
    RecordingOwner owner;
    auto content = Content (100, 50);
    SafeDialog dialog (false, false, false);
    dialog.listener = &owner;
    dialog.ShowAt (&stage, content.get(), "Later", { 10, 10, 100, 50 + T }, "later");

    // Still 0 because the announcement waits for the message loop. An owner can therefore finish
    // its own setup after ShowAt returns.
    EXPECT_EQ (owner.shows, 0);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return owner.shows == 1; }));

    // A dialog closed before its turn of the message loop announces nothing.
    dialog.CloseDialog();
    dialog.ShowAt (&stage, content.get(), "Later", { 10, 10, 100, 50 + T }, "later");
    dialog.CloseDialog();
    // Drains what is queued instead of waiting for a condition, since the point is that no further
    // announcement arrives.
    ASSERT_TRUE (PumpPendingMessages());
    EXPECT_EQ (owner.shows, 1);
}

TEST_F (DialogFrame, MouseLocationFollowsTitleBordersAndResizeFreedom)
{
    RecordingOwner keyboardPanel; // follows its content's height: no vertical resizing
    keyboardPanel.canResizeVertically = false;

    // The cases sit on the limits, which are inclusive. Row 29 still belongs to the title and row
    // 30 does not; the left border reaches x = 6, the right one starts at 314 - 6 = 308 and the
    // bottom one at 237 - 6 = 231. The corner wins where right and bottom meet, unless the owner
    // forbids vertical resizing, which leaves only the right border.
    struct Case
    {
        const char* what;
        bool resizable;
        SafeDialogListener* listener;
        juce::Point<int> at;
        SafeDialog::Mouse_Location expected;
    };
    // Resizable frame: 314 by 237; fixed frame: 302 by 231.
    const Case cases[] = {
        { "last title row", true, nullptr, { 150, T }, SafeDialog::ML_TITLE },
        { "first row below the title", true, nullptr, { 150, T + 1 }, SafeDialog::ML_NONE },
        { "left border", true, nullptr, { B, 100 }, SafeDialog::ML_LEFT },
        { "right border", true, nullptr, { 314 - B, 100 }, SafeDialog::ML_RIGHT },
        { "bottom border", true, nullptr, { 150, 237 - B }, SafeDialog::ML_BOTTOM },
        { "corner", true, nullptr, { 312, 235 }, SafeDialog::ML_CORNER },
        { "fixed frame, title", false, nullptr, { 150, 10 }, SafeDialog::ML_TITLE },
        { "fixed frame, left edge", false, nullptr, { 1, 100 }, SafeDialog::ML_NONE },
        { "fixed frame, corner", false, nullptr, { 300, 229 }, SafeDialog::ML_NONE },
        { "no vertical resizing, bottom", true, &keyboardPanel, { 150, 235 }, SafeDialog::ML_NONE },
        { "no vertical resizing, left", true, &keyboardPanel, { 2, 100 }, SafeDialog::ML_LEFT },
        { "no vertical resizing, corner is the right border", true, &keyboardPanel, { 312, 235 },
          SafeDialog::ML_RIGHT },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto content = Content (300, 200);
        SafeDialog dialog (false, false, c.resizable);
        dialog.listener = c.listener;
        dialog.ShowAt (&stage, content.get(), "Where", { 50, 50, 300, 200 + T }, "where");
        // Calls the handler directly, so the location can be read at once without running the
        // message loop.
        dialog.mouseMove (MouseAt (dialog, c.at, c.at));
        EXPECT_EQ (dialog.GetMouseLocation(), c.expected);
        dialog.CloseDialog();
    }
}

TEST_F (DialogFrame, MovingKeepsPartOfTheDialogInsideTheHost)
{
    auto content = Content (300, 200);
    SafeDialog dialog (false, false, true); // 314 by 237
    dialog.ShowAt (&stage, content.get(), "Move", { 100, 100, 300, 200 + T }, "move");
    // The expected positions below count from this start, so a shifted start would make them all
    // meaningless.
    ASSERT_EQ (dialog.getPosition(), juce::Point<int> (100, 100));

    struct Case
    {
        const char* what;
        juce::Point<int> offset;
        juce::Point<int> expected;
    };
    // The limits differ by side. Left and right keep 40 pixels visible, giving x = -274 and 760.
    // Upwards the frame stops at 0, and downwards at 600 - 29 = 571, so the title can still be
    // grabbed.
    const Case cases[] = {
        { "plain move", { 30, -20 }, { 130, 80 } },
        { "far left: 40 pixels stay inside", { -5000, 0 }, { 40 - 314, 100 } },
        { "far right", { 5000, 0 }, { 800 - 40, 100 } },
        { "far up", { 0, -5000 }, { 100, 0 } },
        { "far down: the title bar stays inside", { 0, 5000 }, { 100, 600 - T } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case starts from the same place, as the drag before it has moved the dialog.
        dialog.setTopLeftPosition (100, 100);
        // Row 10 lies in the title, which makes this drag a move and not a resize.
        Drag (dialog, { 150, 10 }, c.offset);
        EXPECT_EQ (dialog.getPosition(), c.expected);
        EXPECT_EQ (dialog.getWidth(), 314);
    }

    // A drag that starts below the title of a resizable frame, away from the borders, does nothing.
    dialog.setTopLeftPosition (100, 100);
    Drag (dialog, { 150, 100 }, { 50, 50 });
    EXPECT_EQ (dialog.getBounds(), juce::Rectangle<int> (100, 100, 314, 237));
}

TEST_F (DialogFrame, ResizingRespectsTheOwnersLimits)
{
    RecordingOwner owner;
    // The limits are content sizes, not frame sizes: a content minimum of 400 means a frame of 400
    // + 2 + 12 = 414 pixels.
    owner.minSize = { 0, 0, 400, 100 };
    owner.maxSize = { 0, 0, 1530, 100 };
    owner.canResizeVertically = false;
    auto content = Content (400, 100);
    SafeDialog dialog (false, false, true); // 414 by 137
    dialog.listener = &owner;
    dialog.ShowAt (&stage, content.get(), "Keys", { 100, 100, 400, 100 + T }, "MTK");
    const int right = dialog.getRight();

    // At its minimum width the left edge stops and the right edge stays.
    Drag (dialog, { 2, 60 }, { 50, 0 });
    // Dragging the left edge 50 pixels inwards would make the frame 364 wide, so nothing may
    // change. Moving x without stopping the width would push the whole dialog to the right.
    EXPECT_EQ (dialog.getBounds(), juce::Rectangle<int> (100, 100, 414, 137));
    // The owner is told once even though the size stayed the same.
    ASSERT_EQ (owner.resizes.size(), 1u);
    EXPECT_EQ (owner.resizes.back(), juce::Rectangle<int> (M + B, M + T, 400, 100));

    Drag (dialog, { 2, 60 }, { -60, 0 });
    // The left edge moves from 100 to 40 and the width grows from 414 to 474, leaving 460 for the
    // content.
    EXPECT_EQ (dialog.getX(), 40);
    EXPECT_EQ (dialog.getRight(), right);
    EXPECT_EQ (owner.resizes.back(), juce::Rectangle<int> (M + B, M + T, 460, 100));

    // The right border stops at the maximum.
    Drag (dialog, { dialog.getWidth() - 2, 60 }, { 5000, 0 });
    // That is 1544 pixels, far wider than the 800-pixel stage: the owner's maximum limits the
    // width here, not the host.
    EXPECT_EQ (dialog.getWidth(), 1530 + 2 * M + 2 * B);
    EXPECT_EQ (dialog.getX(), 40);

    // The bottom border is not offered.
    const auto before = dialog.getBounds();
    // Two pixels above the lower edge is inside the bottom border, where a vertically resizable
    // frame would grow.
    Drag (dialog, { 200, dialog.getHeight() - 2 }, { 0, 80 });
    EXPECT_EQ (dialog.getBounds(), before);
}

TEST_F (DialogFrame, HostResizeRecentresModalDialogsAndOnlyLimitsOthers)
{
    auto modalContent = Content (300, 200);
    auto modelessContent = Content (300, 200);
    SafeDialog modal (true, false, false), modeless (false, false, false); // both 302 by 231
    modal.ShowCentered (&stage, modalContent.get(), "Modal", "m");
    modeless.ShowCentered (&stage, modelessContent.get(), "Modeless", "n");
    // Centred at first like the modal one, at 400 - 151 and 300 - 130, so the two only part ways
    // when the host changes.
    ASSERT_EQ (modeless.getPosition(), juce::Point<int> (249, 170));

    stage.setSize (1000, 800);
    // The new centre gives x = 349 and y = 270. The modeless dialog still fits, so it keeps the
    // place the user may have given it.
    EXPECT_EQ (modal.getPosition(), juce::Point<int> (500 - 151, 400 - (T + 231) / 2));
    EXPECT_EQ (modeless.getPosition(), juce::Point<int> (249, 170));

    stage.setSize (200, 150);
    // The old position of 249, 170 lies outside the smaller stage. It is pulled in until 40 pixels
    // show in both directions; unlike a downward drag, the vertical limit here is 40 and not the
    // title height.
    EXPECT_EQ (modeless.getPosition(), juce::Point<int> (200 - 40, 150 - 40));
    modal.CloseDialog();
    modeless.CloseDialog();
}

TEST_F (DialogFrame, AZoomedHostStillCentresItsDialogs)
{
    // The editor's zoom is the host's transform; the dialog, inside the host, is zoomed with it.
    stage.setTransform (juce::AffineTransform::scale (1.5f));
    auto content = Content (300, 200);
    SafeDialog dialog (true, false, false); // 302 by 231
    dialog.ShowCentered (&stage, content.get(), "Zoomed", "zoom");
    // The same numbers as without zoom: positions are in the host's own coordinates, so the factor
    // 1.5 must not enter the sum.
    EXPECT_EQ (dialog.getPosition(), juce::Point<int> (400 - 151, 300 - (T + 231) / 2));

    stage.setSize (1000, 700);
    // The resized host is again measured unscaled, giving 349 and 350 - 130 = 220.
    EXPECT_EQ (dialog.getPosition(), juce::Point<int> (500 - 151, 350 - (T + 231) / 2));
    dialog.CloseDialog();
}

TEST_F (DialogFrame, TrackedContentResizesTheFrameAndScaleToFitShrinksLargeDialogs)
{
    auto content = Content (200, 100);
    SafeDialog tracking (false, true, false);
    // Width and height are passed as 0, so the frame has to take its size from the content: 200 +
    // 2 by 100 + 29 + 2.
    tracking.ShowAt (&stage, content.get(), "Track", { 20, 30, 0, 0 }, "track");
    EXPECT_EQ (tracking.getBounds(), juce::Rectangle<int> (20, 30, 202, 100 + T + 2));
    content->setSize (260, 140);
    // Follows as soon as the content is resized, with no pumping, and keeps the top-left corner in
    // place.
    EXPECT_EQ (tracking.getBounds(), juce::Rectangle<int> (20, 30, 262, 140 + T + 2));
    tracking.CloseDialog();

    auto large = Content (1000, 700);
    SafeDialog shrinking (false, false, false);
    shrinking.scaleToFit = true;
    shrinking.ShowAt (&stage, large.get(), "Large", { 0, 50, 1000, 700 + T }, "large");
    // The frame is 1002 by 731. Width needs 800 / 1002, about 0.80, and height 600 / 731, about
    // 0.82; the smaller factor applies to both axes so that the whole frame fits undistorted.
    const float expected = 800.0f / 1002.0f;
    EXPECT_NEAR (shrinking.getTransform().mat00, expected, 1.0e-4);
    EXPECT_NEAR (shrinking.getTransform().mat11, expected, 1.0e-4);
    // The requested y of 50 is given up: scaled, the frame is about 584 pixels high and would run
    // past the 600-pixel stage from there.
    EXPECT_EQ (shrinking.getY(), 0);
    shrinking.CloseDialog();
}

TEST_F (DialogFrame, CloseButtonAsksTheOwner)
{
    RecordingOwner owner;
    // The first click is refused and the second accepted on the same dialog, so a refusal must
    // leave it able to ask again.
    owner.allowClose = false;
    auto content = Content (120, 60);
    SafeDialog dialog (true, false, false);
    dialog.listener = &owner;
    dialog.ShowCentered (&stage, content.get(), "Ask", "ask");

    dialog.GetCloseButton()->triggerClick();
    ASSERT_TRUE (PumpMessagesUntil ([&] { return owner.closeRequests.size() == 1; }));
    EXPECT_EQ (owner.closeRequests[0], "ask");
    EXPECT_NE (dialog.getParentComponent(), nullptr) << "a refused close leaves the dialog showing";
    EXPECT_TRUE (SafeDialogManager::get()->IsListed (&dialog));

    owner.allowClose = true;
    dialog.GetCloseButton()->triggerClick();
    ASSERT_TRUE (PumpMessagesUntil ([&] { return owner.closeRequests.size() == 2; }));
    // Once the request is granted, the dialog leaves the host, releases its content and drops off
    // the manager's list.
    EXPECT_EQ (dialog.getParentComponent(), nullptr);
    EXPECT_EQ (content->getParentComponent(), nullptr);
    EXPECT_FALSE (SafeDialogManager::get()->IsListed (&dialog));
}

TEST_F (DialogFrame, ADeletedDialogLeavesTheManagerWhateverDeletesIt)
{
    auto* manager = SafeDialogManager::get();
    {
        auto content = Content (100, 100);
        SafeDialog dialog (true, false, false);
        dialog.ShowCentered (&stage, content.get(), "Gone", "gone");
        // Makes sure the dialog was listed, or the count of 0 after the block would prove nothing.
        ASSERT_EQ (manager->GetNumModalDialogs(), 1);
        content.reset(); // the owner deletes the content first, then the dialog
    }
    // CloseDialog was never called, so the dialog's destructor must take it off the list, and must
    // do so without touching the content already deleted.
    EXPECT_EQ (manager->GetNumModalDialogs(), 0);
    // The background object is kept for later modal dialogs and only detached from its host.
    ASSERT_NE (manager->GetBackground(), nullptr);
    EXPECT_EQ (manager->GetBackground()->getParentComponent(), nullptr) << "nothing modal is left to dim for";

    // The manager keeps working: another modal dialog comes and goes.
    auto content = Content (100, 100);
    SafeDialog next (true, false, false);
    next.ShowCentered (&stage, content.get(), "Next", "next");
    EXPECT_EQ (manager->GetModalDialog (0), &next);
    // The dialog is a local variable, so closing it through the manager must not delete it.
    manager->CloseAllModalDialogs();
    EXPECT_EQ (manager->GetNumModalDialogs(), 0);
}
