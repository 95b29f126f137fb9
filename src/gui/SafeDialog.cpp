/*
 * Runs a dialog frame that is a child component of the editor: it places itself around a content
 * component, paints title bar and body, and turns mouse drags into moves or resizes. ShowCentered
 * leads into ShowAt, which attaches the content, works out the bounds, registers with
 * SafeDialogManager and leaves the focus change to handleAsyncUpdate; CloseDialog detaches it all
 * and leaves the object ready for another show. A press stores the start bounds and the frame part
 * under the mouse, and the drag handlers compute from those, so mouseDown has to come before
 * mouseDrag.
 */
#include "gui/SafeDialog.h"

#include "gui/SafeDialogManager.h"

#include <cmath>

namespace
{
/** Mean absolute scale of a component's own transform; 1 without one. */
double ScaleOf (const juce::Component& component)
{
    const auto t = component.getTransform();
    return (std::abs (t.mat00) + std::abs (t.mat11)) / 2.0;
}

/** Colours the look and feel has not set fall back to the instrument's palette, so a frame drawn before the shared
    look and feel exists still reads. */
juce::Colour FrameColour (const juce::Component& c, int colourId, juce::uint32 fallback)
{
    if (c.isColourSpecified (colourId) || c.getLookAndFeel().isColourSpecified (colourId))
        return c.findColour (colourId);
    return juce::Colour (fallback);
}

constexpr juce::uint32 FALLBACK_TITLE_BAR = 0xFF896AA8;
constexpr juce::uint32 FALLBACK_TITLE_TEXT = 0xFF010101;
constexpr juce::uint32 FALLBACK_BODY = 0xFF282828;
constexpr juce::uint32 FRAME_OUTLINE = 0xFF808080;
constexpr juce::uint32 CROSS_DARK = 0xFF1E1E1E;
constexpr juce::uint32 CROSS_HOVER = 0xFFFFF200;
constexpr juce::uint32 CROSS_PRESSED = 0xFF7A7B7B;
constexpr juce::uint32 SQUARE_NEAR_BLACK = 0xFF0A0A0A;
constexpr int TITLE_TEXT_INSET = 5;
} // namespace

SafeDialog::SafeDialog (bool isModal, bool shouldTrackContent, bool isResizable)
    : modal (isModal), resizable (isResizable), trackContent (shouldTrackContent), closeButton (MakeCloseButton())
{
    closeButton->addListener (this);
    // Escape works as a click on the close button, so it runs through buttonClicked and the
    // listener can refuse it there.
    closeButton->addShortcut (juce::KeyPress (juce::KeyPress::escapeKey));
    addAndMakeVisible (*closeButton);
    setFocusContainerType (FocusContainerType::keyboardFocusContainer);
    setVisible (false);
}

SafeDialog::~SafeDialog()
{
    // A queued handleAsyncUpdate must not run on a dialog that is being destroyed.
    cancelPendingUpdate();

    // The content may have been deleted or detached already; CloseDialog is then skipped and the
    // steps below do the unhooking. After a CloseDialog they find the content pointer null and the
    // manager entry gone.
    if (auto* c = content.getComponent(); c != nullptr && c->getParentComponent() != nullptr)
        CloseDialog();

    // Whatever path deletes a dialog, the manager must not keep a pointer to it.
    if (auto* manager = SafeDialogManager::getWithoutCreating(); manager != nullptr && manager->IsListed (this))
        manager->OnCloseDialog (this);

    if (auto* h = host.getComponent())
        h->removeComponentListener (this);

    if (auto* c = content.getComponent())
    {
        if (trackContent)
            c->removeComponentListener (this);
        if (auto* p = c->getParentComponent())
            p->removeChildComponent (c);
    }

    closeButton.reset();
}

//==============================================================================
juce::Image SafeDialog::MakeCloseImage (int state)
{
    juce::Image image (juce::Image::ARGB, CLOSE_BUTTON_SIZE, CLOSE_BUTTON_SIZE, true);
    juce::Graphics g (image);

    auto cross = juce::Colour (CROSS_DARK);
    if (state != 0)
    {
        g.setColour (juce::Colour (SQUARE_NEAR_BLACK));
        g.fillRect (image.getBounds().reduced (3));
        cross = juce::Colour (state == 1 ? CROSS_HOVER : CROSS_PRESSED);
    }

    constexpr float armInset = 10.0f;
    constexpr float thickness = 2.4f;
    const float far = (float) CLOSE_BUTTON_SIZE - armInset;
    g.setColour (cross);
    g.drawLine (armInset, armInset, far, far, thickness);
    g.drawLine (far, armInset, armInset, far, thickness);
    return image;
}

std::unique_ptr<juce::ImageButton> SafeDialog::MakeCloseButton()
{
    auto button = std::make_unique<juce::ImageButton> ("Go Away");
    button->setImages (false, true, true,
                       MakeCloseImage (0), 1.0f, juce::Colours::transparentWhite,
                       MakeCloseImage (1), 1.0f, juce::Colours::transparentWhite,
                       MakeCloseImage (2), 1.0f, juce::Colours::transparentWhite);
    button->setSize (CLOSE_BUTTON_SIZE, CLOSE_BUTTON_SIZE);
    button->setWantsKeyboardFocus (false);
    button->setMouseClickGrabsKeyboardFocus (false);
    return button;
}

//==============================================================================
void SafeDialog::ShowCentered (juce::Component* parent, juce::Component* contentToShow, const juce::String& newTitle,
                               const juce::String& newDialogID)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (parent == nullptr || contentToShow == nullptr)
        return;

    previousFocus = juce::Component::getCurrentlyFocusedComponent();
    // Set before ShowAt, whose closing UpdateForDefChange (true) then replaces the x and y worked
    // out below with ones taken from the host's size. The width and height passed on still count
    // for a dialog that does not track its content.
    centred = true;

    const double s = ScaleOf (*parent);
    const int h = titleHeight + contentToShow->getHeight();
    int x = (int) (s * (parent->getX() + parent->getWidth() / 2 - contentToShow->getWidth() / 2));
    int y = (int) (s * (parent->getY() + parent->getHeight() / 2 - h / 2));
    if (x < 1)
        x = 0;
    if (y < 1)
        y = 0;

    ShowAt (parent, contentToShow, newTitle, { x, y, contentToShow->getWidth(), h }, newDialogID);
}

void SafeDialog::ShowAt (juce::Component* parent, juce::Component* contentToShow, const juce::String& newTitle,
                         juce::Rectangle<int> bounds, const juce::String& newDialogID)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (parent == nullptr || contentToShow == nullptr)
        return;

    const int b = GetActiveBorder();

    // The shrinking transform of an earlier show has to go first, or the screen bounds measured
    // further down would already include it and the new scale would come out wrong.
    if (scaleToFit)
        setTransform ({});

    // Recorded before the dialog can take the focus, which happens later in handleAsyncUpdate;
    // CloseDialog gives it back if this component still exists and is showing.
    previousFocus = juce::Component::getCurrentlyFocusedComponent();
    title = newTitle;

    // A dialog shown again may land in another host. The old one would otherwise keep a listener
    // that the destructor, which knows only the current host, does not remove.
    if (auto* oldHost = host.getComponent())
        oldHost->removeComponentListener (this);
    host = SafeDialogManager::FindStage (parent);
    if (auto* h = host.getComponent())
        h->addComponentListener (this);

    setVisible (true);
    parent->addAndMakeVisible (this);

    if (trackContent)
        contentToShow->addComponentListener (this);

    content = contentToShow;
    addAndMakeVisible (contentToShow);
    contentToShow->setTopLeftPosition (margin + b, margin + titleHeight);

    if (! modal)
        setAlwaysOnTop (true);

    dialogID = newDialogID;

    juce::Rectangle<int> area = bounds;
    // A tracking dialog takes its size from the content. In an 800 by 600 host, centred content of
    // 300 by 171 gives h = 200 and the position (250, 200).
    if (trackContent)
    {
        const int w = contentToShow->getWidth();
        const int h = contentToShow->getHeight() + titleHeight;
        juce::Point<int> position = bounds.getPosition();
        if (centred && host != nullptr)
            position = { juce::jmax (0, host->getWidth() / 2 - w / 2), juce::jmax (0, host->getHeight() / 2 - h / 2) };
        area = { position.x, position.y, w, h };
    }
    // The drag border lies left, right and below but not above, so b counts twice in the width and
    // once in the height: 300 by 200 becomes 302 by 202, or 314 by 208 when resizable. ResizeBy
    // and componentMovedOrResized use the same sums and must stay in step.
    area.setSize (area.getWidth() + 2 * margin + (resizable ? 2 * b : 0),
                  area.getHeight() + 2 * margin + (resizable ? b : 0));

    if (host != nullptr && host.getComponent() != parent)
    {
        // getLocalArea below multiplies the size by the parent's own scale, so it is divided out
        // here first: with a scale of 2, a width of 400 becomes 200 and comes back as 400.
        const double s = ScaleOf (*parent);
        area.setSize ((int) (area.getWidth() / s), (int) (area.getHeight() / s));
    }

    if (auto* h = host.getComponent())
        area = h->getLocalArea (parent, area);
    setBounds (area);

    if (scaleToFit)
    {
        if (auto* h = host.getComponent())
        {
            const auto hostOnScreen = h->getScreenBounds();
            const auto dialogOnScreen = getScreenBounds();
            if (hostOnScreen.getWidth() > 0
                && (dialogOnScreen.getHeight() > hostOnScreen.getHeight()
                    || dialogOnScreen.getWidth() > hostOnScreen.getWidth()))
            {
                const double s = juce::jmin ((double) hostOnScreen.getHeight() / dialogOnScreen.getHeight(),
                                             (double) hostOnScreen.getWidth() / dialogOnScreen.getWidth());
                if (s > 0.0)
                    setTransform (juce::AffineTransform::scale ((float) s));
                setTopLeftPosition (getX(), 0);
            }
        }
    }

    // Needs the parent set above, because the manager finds the stage through it. Focus and the
    // listener's OnSafeDialogShow wait for the message loop, so the caller's code after the show
    // runs first.
    SafeDialogManager::get()->OnShowDialog (this);
    UpdateForDefChange (true);
    triggerAsyncUpdate();
}

void SafeDialog::CloseDialog()
{
    JUCE_ASSERT_MESSAGE_THREAD

    centred = false;

    if (auto* c = content.getComponent())
    {
        if (auto* p = c->getParentComponent())
            p->removeChildComponent (c);
        if (trackContent)
            c->removeComponentListener (this);
    }
    content = nullptr;

    if (auto* h = host.getComponent())
        h->removeComponentListener (this);

    // Comes before the frame leaves its parent: the manager reaches the stage through that parent
    // and would skip the restack without it, leaving the backdrop up after the last modal dialog.
    if (auto* manager = SafeDialogManager::getWithoutCreating())
        manager->OnCloseDialog (this);

    if (auto* p = getParentComponent())
        p->removeChildComponent (this);

    // After the manager has restacked: the last modal dialog's closing shows the non-modal ones again, and the
    // focus may go back into one of them.
    if (auto* focus = previousFocus.getComponent(); focus != nullptr && focus->isShowing())
        focus->grabKeyboardFocus();
}

void SafeDialog::UpdateForDefChange (bool force)
{
    auto* h = host.getComponent();
    if (h == nullptr)
        return;

    // The dialog lives inside the host, so the host's transform (the editor's zoom) applies to the dialog too:
    // its place is worked out in the host's own, unzoomed units.
    const int hostW = h->getWidth();
    const int hostH = h->getHeight();
    const int w = getWidth();
    const int hgt = getHeight();
    int x = getX();
    int y = getY();

    if (centred && (modal || force))
    {
        x = juce::jmax (0, hostW / 2 - w / 2);
        y = juce::jmax (0, hostH / 2 - (titleHeight + hgt) / 2);
    }

    // Keeps KEEP_INSIDE pixels of the painted frame within the host, the drag border not counted.
    // With e = 46, a host 800 wide and a dialog 314 wide, x = 780 goes back to 754, and x = -300
    // becomes -268, which leaves the right edge at 46.
    const int e = KEEP_INSIDE + GetActiveBorder();
    if (x + e > hostW)
        x = hostW - e;
    if (y + KEEP_INSIDE > hostH)
        y = hostH - KEEP_INSIDE;
    if (x + e - w < 0 && x <= e - w)
        x = e - w;
    // Last, so that it wins over the bottom limit: in a host only 30 high that limit gives y =
    // -10, and part of the title bar would lie above the top.
    y = juce::jmax (0, y);

    setBounds (x, y, w, hgt);
}

//==============================================================================
void SafeDialog::UpdateMouseLocation (juce::Point<int> p)
{
    const int w = getWidth();
    const int h = getHeight();
    const int b = borderWidth;
    Mouse_Location location = ML_NONE;

    // The title bar is tested first and takes the full width, so the side borders beside it move
    // the dialog instead of resizing it. Below it the corner goes before the edges it overlaps; at
    // the lower left the left edge wins while the width may change.
    if (p.y <= titleHeight)
    {
        location = ML_TITLE;
    }
    else if (resizable)
    {
        const bool canH = listener == nullptr || listener->CanResizeHorizontally();
        const bool canV = listener == nullptr || listener->CanResizeVertically();

        if (canH && canV && p.y >= h - b && p.x >= w - b)
            location = ML_CORNER;
        else if (canH)
        {
            if (p.x >= w - b)
                location = ML_RIGHT;
            else if (p.x >= 0 && p.x <= b)
                location = ML_LEFT;
            else if (canV && p.y >= h - b)
                location = ML_BOTTOM;
        }
        else if (canV && p.y >= h - b)
            location = ML_BOTTOM;
    }

    mouseLocation = location;
    SetCursorForLocation (location);
}

void SafeDialog::SetCursorForLocation (Mouse_Location location)
{
    switch (location)
    {
        case ML_LEFT:
        case ML_RIGHT:  setMouseCursor (juce::MouseCursor::RightEdgeResizeCursor); break;
        case ML_BOTTOM: setMouseCursor (juce::MouseCursor::BottomEdgeResizeCursor); break;
        case ML_CORNER: setMouseCursor (juce::MouseCursor::BottomRightCornerResizeCursor); break;
        case ML_NONE:
        case ML_TITLE:
        default:
            setMouseCursor (getParentComponent() != nullptr ? getParentComponent()->getMouseCursor()
                                                            : juce::MouseCursor::NormalCursor);
            break;
    }
}

void SafeDialog::mouseMove (const juce::MouseEvent& e)
{
    UpdateMouseLocation (e.getPosition());
}

void SafeDialog::mouseUp (const juce::MouseEvent& e)
{
    UpdateMouseLocation (e.getPosition());
}

void SafeDialog::mouseDown (const juce::MouseEvent& e)
{
    // A modal dialog behind the front one is disabled: it neither comes forward nor starts a drag.
    if (! isEnabled())
        return;

    dragStartPosition = getPosition();
    dragStartBounds = getBounds();
    UpdateMouseLocation (e.getMouseDownPosition());
    SafeDialogManager::get()->OnShowDialog (this);
}

void SafeDialog::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled() || mouseLocation == ML_NONE)
        return;

    const auto offset = e.getOffsetFromDragStart();
    if (mouseLocation == ML_TITLE)
        MoveTo (offset);
    else
        ResizeBy (offset);
}

void SafeDialog::MoveTo (juce::Point<int> offset)
{
    auto position = dragStartPosition + offset;

    if (auto* h = host.getComponent())
    {
        const int w = getWidth();
        const int hostW = h->getWidth();
        const int hostH = h->getHeight();

        // Keeps 40 pixels inside at either side. With w = 302 and hostW = 800 the lowest x is
        // -262, and the nested limit works out as 1022 + 40 - 302 = 760, which is hostW -
        // KEEP_INSIDE.
        if (position.x < KEEP_INSIDE - w)
            position.x = KEEP_INSIDE - w;
        else
            position.x = juce::jmin (position.x,
                                     juce::jmax (0, juce::jmax (0, hostW + 2 * w - 2 * KEEP_INSIDE) - w)
                                         + KEEP_INSIDE - w);

        if (position.y < 0)
            position.y = 0;
        else
            position.y = juce::jmin (position.y, juce::jmax (0, juce::jmax (0, hostH) - titleHeight));
    }

    setTopLeftPosition (position);
}

void SafeDialog::ResizeBy (juce::Point<int> offset)
{
    int dx = offset.x;
    int dy = offset.y;
    if (mouseLocation == ML_LEFT || mouseLocation == ML_RIGHT)
        dy = 0;
    if (mouseLocation == ML_BOTTOM)
        dx = 0;

    juce::Rectangle<int> minSize;
    juce::Rectangle<int> maxSize (0, 0, SafeDialogListener::MAX_CONTENT_SIZE, SafeDialogListener::MAX_CONTENT_SIZE);
    if (listener != nullptr)
    {
        minSize = listener->GetMinSize();
        maxSize = listener->GetMaxSize();
    }

    const int b = borderWidth;
    // Takes the frame off again to get the content size at the press: 314 by 208 with margin 1,
    // border 6 and title 29 gives 300 by 171. The listener's limits apply to this size, not to the
    // frame.
    int cw = juce::jmax (0, dragStartBounds.getWidth() - 2 * margin);
    if (resizable)
        cw = juce::jmax (0, cw - 2 * b);
    int ch = juce::jmax (0, juce::jmax (0, dragStartBounds.getHeight() - 2 * margin) - titleHeight);
    if (resizable)
        ch = juce::jmax (0, ch - b);

    // On the left edge a positive dx narrows the content. The limit is applied to dx because dx
    // also moves x further down: content 300 wide with a minimum of 200 and dx = 150 ends at dx =
    // 100 and cw = 200, and the right edge stays put.
    if (mouseLocation == ML_LEFT)
    {
        if (cw - dx < minSize.getWidth())
            dx = cw - minSize.getWidth();
        else if (cw - dx > maxSize.getWidth())
            dx = cw - maxSize.getWidth();
        cw = juce::jmax (0, cw - dx);
    }
    else
    {
        if (cw + dx < minSize.getWidth())
            dx = minSize.getWidth() - cw;
        else if (cw + dx > maxSize.getWidth())
            dx = maxSize.getWidth() - cw;

        if (ch + dy < minSize.getHeight())
            dy = minSize.getHeight() - ch;
        else if (ch + dy > maxSize.getHeight())
            dy = maxSize.getHeight() - ch;

        cw += dx;
        ch += dy;
    }

    // This method does not size the content itself but hands the listener the new rectangle in
    // dialog coordinates. That callback may delete the dialog, hence the weak reference tested
    // before a member is touched again.
    const juce::WeakReference<SafeDialog> alive (this);
    if (listener != nullptr)
        listener->OnDialogUserResize ({ margin + b, margin + titleHeight, cw, ch });
    if (alive == nullptr)
        return;

    const int x = mouseLocation == ML_LEFT ? dragStartBounds.getX() + dx : dragStartBounds.getX();
    int width = juce::jmax (0, cw + 2 * margin);
    if (resizable)
        width = juce::jmax (0, width + 2 * b);
    int height = juce::jmax (0, juce::jmax (0, ch + 2 * margin) + titleHeight);
    if (resizable)
        height = juce::jmax (0, height + b);

    setBounds (x, dragStartBounds.getY(), width, height);
}

//==============================================================================
void SafeDialog::paint (juce::Graphics& g)
{
    // The border band is left unpainted, so the parent shows through it although it still takes
    // the mouse. A resizable frame of 314 by 208 paints 302 by 202, starting at x = 6.
    const int b = GetActiveBorder();
    const int x0 = b;
    const int frameW = getWidth() - 2 * b;
    const int frameH = getHeight() - b;
    const int barH = juce::jmin (titleHeight, frameH);

    g.setColour (FrameColour (*this, titleBarColourId, FALLBACK_TITLE_BAR));
    g.fillRect (x0, 0, frameW, barH);

    g.setColour (FrameColour (*this, titleTextColourId, FALLBACK_TITLE_TEXT));
    g.drawText (title, juce::Rectangle<int> (x0 + TITLE_TEXT_INSET, 1, juce::jmax (0, frameW - 2 * TITLE_TEXT_INSET),
                                             juce::jmax (0, barH - 2)),
                juce::Justification::centredLeft, true);

    g.setColour (FrameColour (*this, backgroundColourId, FALLBACK_BODY));
    g.fillRect (x0, barH, frameW, frameH - barH);

    g.setColour (juce::Colour (FRAME_OUTLINE));
    g.drawRect (x0, 0, frameW, barH, 1);
    g.drawRect (x0, 0, frameW, frameH, 1);
}

void SafeDialog::resized()
{
    // Leaves one pixel for the frame outline: at a width of 314 with border 6 the button starts at
    // 278.
    if (closeButton != nullptr)
        closeButton->setTopLeftPosition ((getWidth() - GetActiveBorder()) - closeButton->getWidth() - 1, 0);
}

void SafeDialog::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    if (! wasResized)
        return;

    if (&component == host.getComponent())
    {
        UpdateForDefChange (false);
    }
    else if (trackContent && &component == content.getComponent())
    {
        const int b = GetActiveBorder();
        int w = component.getWidth() + 2 * margin + 2 * b;
        int h = component.getHeight() + 2 * margin + titleHeight + b;
        if (resizable)
        {
            w = juce::jmax (0, w);
            h = juce::jmax (0, h);
        }
        setSize (w, h);
    }
}

void SafeDialog::buttonClicked (juce::Button* button)
{
    if (button != closeButton.get())
        return;

    // OnDialogClose may delete the dialog, so alive is tested before CloseDialog is called.
    // Without a listener the dialog simply closes.
    const juce::WeakReference<SafeDialog> alive (this);
    const bool mayClose = listener == nullptr || listener->OnDialogClose (dialogID);
    if (mayClose && alive != nullptr)
        CloseDialog();
}

void SafeDialog::handleAsyncUpdate()
{
    // A dialog closed before this turn of the message loop announces no show.
    if (getParentComponent() == nullptr)
        return;

    // The frame itself does not ask for keyboard focus, so JUCE passes it on to a child that does.
    grabKeyboardFocus();
    if (listener != nullptr)
        listener->OnSafeDialogShow();
}
