/*
 * Holds the panel's size, background art, overlays and the progress bar shown while the module
 * itself downloads. Controls entering the registry get the container as a mouse listener, and
 * those leaving it are also dropped from the layouts, so the two hooks must stay a pair. Sizing
 * runs from `SetInitialSize` through `FitPanelToScreen` to `setBounds`, whose `resized` call
 * refits the children, and ends with a message to the listeners. Store messages arrive in
 * `actionListenerCallback`, which starts the timer that moves the bar and finally removes it. The
 * overlay, animation and bar can be null, so they are tested before use.
 */
#include "gui/KXContainer.h"

#include "core/AutomationParam.h"
#include "core/base/MessageConstants.h"
#include "core/interface/KXModule.h"
#include "core/KXCore.h"
#include "core/loading/MemoryLoader.h"
#include "core/PluginProcessor.h"
#include "gui/KXLayout.h"
#include "gui/ResourceManager.h"
#include "online/KXInternet.h"
#include "prefs/KXPrefs.h"
#include "presets/PresetManager.h"

namespace
{
/** The side tab panel and the toolbar, which the editor adds around the panel. */
constexpr int TAB_PANEL_WIDTH = KXInstanceView::TAB_PANEL_WIDTH;
constexpr int TOOLBAR_HEIGHT = KXInstanceView::TOOLBAR_HEIGHT;
/** Room left around a panel fitted to the screen. */
constexpr int SCREEN_MARGIN_WIDTH = 15;
constexpr int SCREEN_MARGIN_HEIGHT = 30;
// Both factors apply to the requested panel size, not the fitted one: 1000 x 600 may go from 450 x
// 270 up to 1700 x 1020.
constexpr double MINIMUM_SIZE_FACTOR = 0.45;
constexpr double MAXIMUM_SIZE_FACTOR = 1.7;
constexpr int BACKGROUND_TILE_SIZE = 100;

/** The installation progress bar: its size, how far below the centre it sits, the grey level of its text (which
    the shared look and feel reads) and how often it follows the download. */
constexpr int INSTALLATION_BAR_WIDTH = 300;
constexpr int INSTALLATION_BAR_HEIGHT = 25;
constexpr int INSTALLATION_BAR_DROP = 30;
constexpr int INSTALLATION_TEXT_GREY = 210;
constexpr int INSTALLATION_POLL_MS = 50;

/** The user area of the main display; empty without a display. */
juce::Rectangle<int> MainDisplayUserArea()
{
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return display->userArea;
    return {};
}
} // namespace

PanelContainer MakePanelContainer (KXCore& core)
{
    auto container = std::make_unique<KXContainer> (&core);
    // The plain pointer is taken before the move, which leaves `container` empty.
    auto* component = container.get();
    return { std::move (container), component };
}

KXContainer::KXContainer (KXCore* core)
    : PanelModel (core),
      KXComponent (core, this),
      mBackgroundTile (MakeBackgroundTile())
{
    // This already calls `resized`, which copes because the overlay, the animation and the bar are
    // still null.
    setSize (INITIAL_WIDTH, INITIAL_HEIGHT);

    auto* internet = KXInternet::get();
    internet->mStatusBroadcaster.addActionListener (this);
    internet->mResultBroadcaster.addActionListener (this);
}

KXContainer::~KXContainer()
{
    // Both timers stop while the members their callbacks use still exist.
    stopTimer (ModuleProperties::WATCH_TIMER_ID);
    stopTimer (INSTALLATION_TIMER_ID);
    // The broadcasters hold plain pointers to this object, so it must leave both lists. Asking
    // without creating keeps a late teardown from making the store client anew.
    if (auto* internet = KXInternet::getWithoutCreating())
    {
        internet->mStatusBroadcaster.removeActionListener (this);
        internet->mResultBroadcaster.removeActionListener (this);
    }
    // Explicit resets fix the order: the cables go before the loader of the module library, and
    // the children detach while the container is still whole.
    mCableOverlay.reset();
    mLoader.reset();
    mBusyAnimation.reset();
}

//==============================================================================
void KXContainer::OnComponentAdded (KXComponent& component)
{
    // The container must not listen to itself, and a component without a widget has nothing to
    // listen to. The `true` includes nested children, which is why `mouseMove` checks where an
    // event came from.
    if (component.widget != nullptr && component.widget != this)
        component.widget->addMouseListener (this, true);
}

void KXContainer::OnComponentRemoved (KXComponent& component)
{
    if (component.widget != nullptr && component.widget != this)
        component.widget->removeMouseListener (this);
    // Layouts refer to components by pointer, so each one has to forget this component now.
    for (auto* layout : mLayouts)
        layout->RemoveChild (&component);
}

void KXContainer::RepaintAll()
{
    for (int i = 0; i < GetNumKXComponents(); ++i)
        if (auto component = GetKXComponentAt (i))
            if (component->widget != nullptr)
                component->thread_safe_repaint ({}, false);
    thread_safe_repaint ({}, false);
}

void KXContainer::OnPrefsChanged()
{
    for (int i = 0; i < GetNumKXComponents(); ++i)
        if (auto component = GetKXComponentAt (i))
            component->FollowPreferences();

    // Themes that differ only in case count as the same, so "Dark" against "dark" sends the module
    // no notification. An empty preference may pass this test, but `SetActiveTheme` ignores it.
    const auto& preferred = KXPrefs::get()->mSettings.activeTheme;
    if (! preferred.equalsIgnoreCase (mResourceTree.activeThemeName) && mCore != nullptr && mCore->mModule != nullptr)
        SetActiveTheme (preferred);
    RepaintAll();
}

//==============================================================================
juce::Rectangle<int> KXContainer::FitPanelToScreen (int width, int height, int screenWidth, int screenHeight,
                                                    bool tabPanelOpen, bool hasToolbar)
{
    const juce::Rectangle<int> panel (0, 0, width, height);
    // Without a display there is nothing to fit to; fitting to an empty area would give a negative size.
    if (screenWidth <= 0 || screenHeight <= 0)
        return panel;
    if (width <= screenWidth && height - SCREEN_MARGIN_HEIGHT <= screenHeight)
        return panel;

    const double aspect = (double) (width + (tabPanelOpen ? TAB_PANEL_WIDTH : 0))
                          / (double) (height + (hasToolbar ? TOOLBAR_HEIGHT : 0));
    const int availableWidth = screenWidth - SCREEN_MARGIN_WIDTH;
    const int availableHeight = screenHeight - SCREEN_MARGIN_HEIGHT;
    // The height the panel would have if it took the whole available width.
    const int fullWidthHeight = (int) (availableWidth / aspect);

    // Width decides if the resulting height fits, otherwise height does. With no tab panel or
    // toolbar, 1600 x 900 on a 1280 x 720 area has 1265 x 690 available; full width would need a
    // height of 711, so the result is 1226 x 690.
    if (availableHeight >= fullWidthHeight)
        return { 0, 0, availableWidth, fullWidthHeight };
    return { 0, 0, (int) (availableHeight * aspect), availableHeight };
}

void KXContainer::SetInitialSize (int width, int height, bool layoutChange)
{
    // With sizing disabled the bounds, the zoom limits and the stored panel size all stay as they
    // were, and no message goes out.
    if (! mSizingEnabled)
        return;

    juce::Logger::writeToLog ("Setting plugin content size to " + juce::String (width) + " x "
                              + juce::String (height));

    // Without a view the panel is measured as if it had neither tab panel nor toolbar.
    auto* view = mCore != nullptr ? mCore->GetView() : nullptr;
    const bool tabPanelOpen = view != nullptr && view->HasTabPanel();
    const bool hasToolbar = view != nullptr && view->HasToolbar();

    // Keeps the requested size even when the bounds set below are reduced to fit the screen.
    mPanelSize = { 0, 0, width, height };
    auto size = mPanelSize;

    if (! layoutChange)
    {
        const auto screen = MainDisplayUserArea();
        size = FitPanelToScreen (width, height, screen.getWidth(), screen.getHeight(), tabPanelOpen, hasToolbar);
        if (size != mPanelSize)
            juce::Logger::writeToLog (
                "KXContainer::SetInitialSize() Initial show and fx window was bigger than screen -> resizing to "
                + juce::String (size.getWidth()) + " x " + juce::String (size.getHeight()));
    }

    setBounds (getX(), getY(), size.getWidth(), size.getHeight());

    mMinimumSize.setSize ((int) (MINIMUM_SIZE_FACTOR * width), (int) (MINIMUM_SIZE_FACTOR * height));
    mMaximumSize.setSize ((int) (MAXIMUM_SIZE_FACTOR * width), (int) (MAXIMUM_SIZE_FACTOR * height));

    // A layout change resizes an open editor itself (`KXLayout::ShowLayout`); the editor only hears of it.
    sendActionMessage (layoutChange ? CHANGING_LAYOUT : PLUGIN_INITIAL_RESIZE);
}

//==============================================================================
void KXContainer::OnLoadSkin (SkinObj&)
{
    // Clearing first gives up the previous skin's art, so a skin lacking an item does not show the
    // old one.
    mBackground.ClearAll();
    mBackground.ownerComponent = this;

    // Each state entry keeps the reference taken here until the artwork is cleared.
    auto loadArt = [this] (const char* item, bool full) {
        const auto rezId = skin.GetItemRezID ("background", item);
        // A record that fails to load gives its reference back at once, since no state entry will
        // hold it.
        if (auto* record = ResourceManager::FindResource (rezId, true))
            if (! mBackground.LoadCorvResourceToState (record, full, rezId))
                ResourceManager::UnloadResource (rezId);
    };
    loadArt ("back", false);
    loadArt ("back hi-res", true);
}

juce::Uuid KXContainer::GetSkinIDFromThemeMapValue (const juce::String& text)
{
    return ResourceManager::IdFromText (text);
}

//==============================================================================
void KXContainer::actionListenerCallback (const juce::String& message)
{
    if (message == CW_RESULT_LOGGED_IN)
        KXPrefs::get()->SaveAppProps();

    // The bar follows the module product wherever it is in the download queue, so it never outlives the module's
    // download when other products take the first slot.
    if (message == CW_DOWNLOADING_PRODUCT && (mCore == nullptr || mCore->mModule == nullptr))
    {
        // The message names no product, so the bar appears for any download; the first poll
        // removes it if the module's own is not running.
        ShowInstallationProgress();
        // Starting a running timer again would reset its countdown, so frequent messages could
        // hold off the poll.
        if (! isTimerRunning (INSTALLATION_TIMER_ID))
            startTimer (INSTALLATION_TIMER_ID, INSTALLATION_POLL_MS);
    }

    if (mBusyAnimation != nullptr)
    {
        if (message == CW_LOGGING_IN || message == CW_CHECKING_LOGIN)
            mBusyAnimation->OnSigningIn (true);
        else if (message == CW_RESULT_LOGIN_FAILED)
            mBusyAnimation->OnSigningIn (false);
    }
}

void KXContainer::timerCallback (int timerId)
{
    if (timerId == ModuleProperties::WATCH_TIMER_ID)
        mProperties.CheckForChanges();
    else if (timerId == INSTALLATION_TIMER_ID)
        FollowInstallationProgress();
}

void KXContainer::ShowInstallationProgress()
{
    if (mInstallationProgressBar != nullptr)
        return;
    // The bar keeps a reference to `mInstallationProgress` and reads it by itself, so writing the
    // number is enough to move it. The number must outlive the bar, which the member order in the
    // class ensures.
    mInstallationProgressBar = std::make_unique<juce::ProgressBar> (mInstallationProgress);
    auto& bar = *mInstallationProgressBar;
    bar.setPercentageDisplay (true);
    bar.setTextToDisplay ("Completing Installation");
    bar.getProperties().set ("text-color-val", INSTALLATION_TEXT_GREY);
    bar.setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xff17b4b4));
    bar.setColour (juce::ProgressBar::backgroundColourId, juce::Colour (0xff332e34));
    addAndMakeVisible (bar);
    PlaceInstallationProgressBar();
}

void KXContainer::FollowInstallationProgress()
{
    auto* internet = KXInternet::get();
    const auto& moduleId = KXPrefs::get()->mModuleProductID;
    const int percent = internet->PercentDownloaded (moduleId);
    // While the download runs, 45 percent becomes 0.45. At 100, or once the product is no longer
    // downloading, the timer stops and the bar is deleted; a later download message can start both
    // again.
    if (internet->IsCurrentlyDownloading (moduleId) && percent < 100)
    {
        mInstallationProgress = percent / 100.0;
        return;
    }
    stopTimer (INSTALLATION_TIMER_ID);
    mInstallationProgressBar.reset();
}

void KXContainer::PlaceInstallationProgressBar()
{
    if (mInstallationProgressBar == nullptr)
        return;
    mInstallationProgressBar->setSize (INSTALLATION_BAR_WIDTH, INSTALLATION_BAR_HEIGHT);
    // In a 700 x 450 container the centre is (350, 225), so the bar is centred on (350, 255).
    mInstallationProgressBar->setCentrePosition (getLocalBounds().getCentre().translated (0, INSTALLATION_BAR_DROP));
}

//==============================================================================
void KXContainer::paint (juce::Graphics& g)
{
    if (mBackground.HasArt())
    {
        mBackground.Paint (g, IMAGE_STATE_NORMAL, false, 0.0f, nullptr);
        return;
    }
    // The tiles are anchored at the container's origin, so a partial repaint lines up with what is
    // already drawn, and only the clip area is filled.
    g.setTiledImageFill (mBackgroundTile, 0, 0, 1.0f);
    g.fillRect (g.getClipBounds());
}

void KXContainer::resized()
{
    // Only the size follows the container; the animation keeps its own position.
    if (mBusyAnimation != nullptr)
        mBusyAnimation->setBounds (mBusyAnimation->getX(), mBusyAnimation->getY(), getWidth(), getHeight());
    if (mCableOverlay != nullptr)
        mCableOverlay->setBounds (0, 0, getWidth(), getHeight());
    PlaceInstallationProgressBar();
}

void KXContainer::mouseMove (const juce::MouseEvent& e)
{
    // The container also hears its registered components' moves; jacks and controls report their own.
    if (mCableOverlay != nullptr && e.originalComponent == this)
        mCableOverlay->HandleMouseMoveCableLogic (e);
}

void KXContainer::SetCableOverlay (std::unique_ptr<KXCableOverlay> overlay)
{
    // The assignment deletes the previous overlay, which takes itself off the container as it
    // goes.
    mCableOverlay = std::move (overlay);
    if (mCableOverlay == nullptr)
        return;
    addAndMakeVisible (*mCableOverlay);
    // Keeps the overlay above controls that are added after it.
    mCableOverlay->setAlwaysOnTop (true);
    mCableOverlay->setBounds (0, 0, getWidth(), getHeight());
}

juce::Image KXContainer::MakeBackgroundTile()
{
    // A plain dark tile with a faint bevel, so that tiles meet without a seam.
    juce::Image tile (juce::Image::RGB, BACKGROUND_TILE_SIZE, BACKGROUND_TILE_SIZE, false);
    juce::Graphics g (tile);
    // The image is created uncleared, so this fill has to cover every pixel.
    g.fillAll (juce::Colour (0xff2a272b));
    g.setColour (juce::Colour (0xff312e33));
    // Only the top and left edges are lightened; the neighbouring tiles supply the other two, so
    // the lines stay one pixel thick.
    g.drawHorizontalLine (0, 0.0f, (float) BACKGROUND_TILE_SIZE);
    g.drawVerticalLine (0, 0.0f, (float) BACKGROUND_TILE_SIZE);
    return tile;
}
