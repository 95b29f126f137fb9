#include "editor/GuiManager.h"

#include "core/base/FileLayer.h"
#include "core/KXCore.h"
#include "editor/GuiManagerViewport.h"
#include "editor/Toolbar.h"
#include "gui/KXContainer.h"
#include "gui/SafeDialogManager.h"
#include "gui/SafeMsgDialog.h"
#include "midi/TabbedPanel.h"
#include "prefs/KXPrefs.h"
#include "store/WebStatusNoticeWindow.h"

#include <cmath>

namespace
{
/** The message box's warning icon, as the preset save shows it. */
constexpr int NOTICE_ICON_WARNING = 2;
/** Timer 5 looks this often for a notice the file layer queued (a change of the musician's that could not be
    saved), and shows it in the message box, once the interface has been seen. */
constexpr int NOTICE_TIMER = 5;
constexpr int NOTICE_INTERVAL_MS = 250;

constexpr int STATUS_BANNER_HEIGHT = 16;
/** The zoom viewport keeps this many pixels free on every side. */
constexpr int VIEWPORT_INSET = 1;

/** Width of the edge zones that scroll, and the largest step per tick, in pixels. */
constexpr int AUTO_SCROLL_ZONE = 30;
constexpr int AUTO_SCROLL_MAX_STEP = 40;

/** Glide progress per tick, and the progress from which the glide lands on its target: ten ticks from 0. */
constexpr double GLIDE_STEP = 0.1;
constexpr double GLIDE_SNAP = 0.95;
} // namespace

void GuiManager::resized()
{
    const int width = getWidth(), height = getHeight();
    if (width <= 0)
        return;

    auto free = getLocalBounds();
    const bool moduleLoaded = mCore != nullptr && mCore->mModule != nullptr;

    if (mToolbar != nullptr && (moduleLoaded || mZoomViewport != nullptr) && mToolbar->isVisible())
        mToolbar->setBounds (free.removeFromTop (juce::jmin (height, TOOLBAR_HEIGHT)));

    if (mTabWindow != nullptr)
        mTabWindow->setBounds (free.removeFromLeft (juce::jmin (free.getWidth(), TAB_PANEL_WIDTH)));

    if (mZoomViewport != nullptr)
        mZoomViewport->setBounds (free.reduced (VIEWPORT_INSET));
    else if (mContainer != nullptr)
        mContainer->setBounds (free);

    if (mStatusBanner != nullptr)
    {
        const int bannerHeight = juce::jmin (height, STATUS_BANNER_HEIGHT);
        const juce::Rectangle<int> banner (0, height - bannerHeight, width, bannerHeight);
        const bool moved = mStatusBanner->getBounds() != banner;
        mStatusBanner->setBounds (banner);
        mStatusBanner->toFront (false);
        // A banner still sliding in would land in the old place.
        if (moved && mContainer != nullptr && ! mContainer->mLayouts.isEmpty())
            mStatusBanner->GetAnimator().cancelAllAnimations (true);
    }

    if (auto* dialogs = SafeDialogManager::getWithoutCreating())
        if (auto* background = dialogs->GetBackground())
            background->setSize (width, height);

    if (moduleLoaded && mEditorReady)
    {
        mCore->mZoom = GetCurrentZoom();
        KXPrefs::get()->mSettings.lastPluginZoom = mCore->mZoom;
    }
}

void GuiManager::paint (juce::Graphics&)
{
    if (! bInterfaceHasBeenSeen)
    {
        mNotificationsPending = true;
        triggerAsyncUpdate();
        startTimer (NOTICE_TIMER, NOTICE_INTERVAL_MS);
    }
    bInterfaceHasBeenSeen = true;
}

//==============================================================================
void GuiManager::timerCallback (int timerId)
{
    if (timerId == GLIDE_TIMER)
    {
        mGlideProgress += GLIDE_STEP;
        if (mGlideProgress >= GLIDE_SNAP)
            mGlideProgress = 1.0;

        if (mZoomViewport == nullptr)
        {
            stopTimer (GLIDE_TIMER);
            return;
        }

        if (mZoomViewport->getViewedComponent() != nullptr)
        {
            const auto p = (float) mGlideProgress;
            const auto distance = (mGlideEnd - mGlideStart).toFloat();
            mZoomViewport->setViewPosition (mGlideStart.x + (int) (distance.x * p),
                                            mGlideStart.y + (int) (distance.y * p));
        }

        if (mGlideProgress >= 1.0)
            stopTimer (GLIDE_TIMER);
    }
    else if (timerId == AUTO_SCROLL_TIMER)
    {
        if (mZoomViewport == nullptr || juce::Desktop::getInstance().getNumDraggingMouseSources() == 0)
            return;
        AutoScrollFor (getLocalPoint (
            nullptr, juce::Desktop::getInstance().getMainMouseSource().getScreenPosition().roundToInt()));
    }
    else if (timerId == NOTICE_TIMER)
    {
        // One at a time, and only in an editor the musician sees; the next waits for the next tick.
        juce::String title, text;
        if (mEditorReady && ! mIsShutDown && FileLayer::HasNotice() && mMessageDialog != nullptr
            && ! mMessageDialog->isShowing() && FileLayer::TakeNotice (title, text))
            DoMsgBox ("fileNotSaved", title, text, NOTICE_ICON_WARNING, false, {});
    }
    else if (timerId == RELOAD_TIMER)
    {
        stopTimer (RELOAD_TIMER);
        const double waitedMs = juce::Time::getMillisecondCounterHiRes() - mReloadRequestedAtMs;
        if (waitedMs < RELOAD_DELAY_MS)
        {
            startTimer (RELOAD_TIMER, juce::jmax (1, (int) std::ceil (RELOAD_DELAY_MS - waitedMs)));
            return;
        }
        ReloadPlugin (false);
    }
}

void GuiManager::EnableAutoScroll (bool on)
{
    if (mZoomViewport == nullptr)
        return;

    if (on)
    {
        // A resting mouse keeps producing drag events, so the cable follows the scrolled panel.
        juce::Desktop::getInstance().beginDragAutoRepeat (AUTO_SCROLL_INTERVAL_MS);
        startTimer (AUTO_SCROLL_TIMER, AUTO_SCROLL_INTERVAL_MS);
    }
    else
    {
        juce::Desktop::getInstance().beginDragAutoRepeat (0);
        stopTimer (AUTO_SCROLL_TIMER);
    }
}

int GuiManager::AutoScrollStep (int mouse, int viewSize, int contentStart, int contentSize)
{
    if (mouse < AUTO_SCROLL_ZONE)
        return juce::jmin (AUTO_SCROLL_ZONE - mouse, -contentStart, AUTO_SCROLL_MAX_STEP);
    if (mouse <= viewSize - AUTO_SCROLL_ZONE)
        return juce::jmin (0, -contentStart);
    return juce::jmax (viewSize - AUTO_SCROLL_ZONE - mouse, viewSize - (contentStart + contentSize),
                       -AUTO_SCROLL_MAX_STEP);
}

void GuiManager::AutoScrollFor (juce::Point<int> mouse)
{
    if (mZoomViewport == nullptr || mContainer == nullptr)
        return;

    auto& viewport = *mZoomViewport;
    const bool showsPanel = viewport.getViewedComponent() != nullptr;
    // The panel's place in the viewport after its zoom; its top left is the negated view position.
    const auto panel = mContainer->getBoundsInParent();

    int dx = 0, dy = 0;
    if (viewport.getHorizontalScrollBar().isVisible() || ! showsPanel || panel.getX() < 0
        || panel.getRight() > viewport.getWidth())
        dx = AutoScrollStep (mouse.x, viewport.getMaximumVisibleWidth(), panel.getX(), panel.getWidth());
    if (viewport.getVerticalScrollBar().isVisible() || ! showsPanel || panel.getY() < 0
        || panel.getBottom() > viewport.getHeight())
        dy = AutoScrollStep (mouse.y, viewport.getMaximumVisibleHeight(), panel.getY(), panel.getHeight());

    if ((dx != 0 || dy != 0) && showsPanel)
        viewport.setViewPosition (viewport.getViewPositionX() - dx, viewport.getViewPositionY() - dy);
}
