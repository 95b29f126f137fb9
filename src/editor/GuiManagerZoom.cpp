/*
 * Handles two separate zooms. ZoomToComponent scales the panel inside a scrolling viewport and
 * moves the view to one component, leaving the window's size alone; SetZoom resizes the whole
 * window and can remember the factor in the settings. The viewport exists only while the panel is
 * zoomed in, and the panel moves between it and this component without changing owner. Glides
 * between components are only set up here, through the start, end and progress fields and a timer.
 */
#include "editor/GuiManager.h"

#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "editor/GuiManagerViewport.h"
#include "editor/PluginEditor.h"
#include "editor/Toolbar.h"
#include "editor/ToolbarFactory.h"
#include "gui/KXContainer.h"
#include "prefs/KXPrefs.h"
#include "presets/PresetDropList.h"
#include "presets/PresetManager.h"

#include <cmath>

namespace
{
/** Zoom factors this close to 1 size the window to the natural size exactly. */
constexpr double NATURAL_ZOOM_TOLERANCE = 0.01;
// The two limits bound the value stepped from, so the results stay between 60 - 10 = 50 and 140 +
// 10 = 150 percent.
constexpr int LARGEST_ZOOM_STEP_FROM = 140;
constexpr int SMALLEST_ZOOM_STEP_FROM = 60;
constexpr int ZOOM_STEP_PERCENT = 10;

/** Mean of the absolute scale factors of a component's transform; 1 without one. */
double ZoomOf (const juce::Component& component)
{
    if (! component.isTransformed())
        return 1.0;
    const auto t = component.getTransform();
    return (std::abs (t.mat00) + std::abs (t.mat11)) * 0.5;
}
} // namespace

juce::Viewport* GuiManager::GetZoomViewport() const
{
    return mZoomViewport.get();
}

bool GuiManager::ShowPresetBrowser()
{
    auto* item = mToolbar != nullptr ? mToolbar->FindItem (KXToolbarItemFactory::PRESET_DISPLAY_ID) : nullptr;
    if (mPresetManager == nullptr || item == nullptr || item->getParentComponent() == nullptr)
        return false;
    // The item's bounds are relative to its parent, so the corner is converted to this component's
    // coordinates before the list is placed there.
    const auto corner = getLocalPoint (item->getParentComponent(), item->getBounds().getBottomLeft());
    mPresetManager->ShowPresetDropDown (this, corner);
    return true;
}

void GuiManager::ZoomToComponent (juce::int64 handle, double zoom)
{
    // The browser would float over a panel that moves under it: hidden while zooming, then opened again.
    const bool browserWasOpen = mPresetManager != nullptr && mPresetManager->IsPresetDropDownShowing();
    if (browserWasOpen)
        mPresetManager->GetBrowser().HideDropList (false);
    ZoomPanel (handle, zoom);
    // The order of the tests matters: the browser is opened only if it was open before and is not
    // showing now, and focus moves only if opening it worked.
    if (browserWasOpen && ! mPresetManager->IsPresetDropDownShowing() && ShowPresetBrowser())
        mPresetManager->GetBrowser().presetColumns.grabKeyboardFocus();
}

void GuiManager::ZoomPanel (juce::int64 handle, double zoom)
{
    if (mContainer == nullptr)
        return;

    // A zoom that is not a number compares unequal to 1.0, so it goes on to the zoom-in path and
    // is refused by the finite check there.
    const bool zoomIn = handle != 0 && ! (zoom == 1.0);
    if (! zoomIn)
    {
        // Stopped before the viewport goes, since the glide has nothing to move without it.
        stopTimer (GLIDE_TIMER);
        if (mZoomViewport != nullptr)
        {
            EnableAutoScroll (false);
            // The viewport's destructor lets go of the panel without deleting it, so the panel can
            // be added back as a direct child.
            mZoomViewport.reset();
            addAndMakeVisible (*mContainer);
            resized();
        }
        mContainer->setTransform ({});
        return;
    }

    auto component = mContainer->GetKXComponent (handle);
    if (component == nullptr || component->widget == nullptr || ! std::isfinite (zoom) || zoom <= 0.0)
        return;

    // Read before the new transform is set; it decides below between gliding and jumping.
    const double currentZoom = ZoomOf (*mContainer);
    if (mZoomViewport == nullptr)
    {
        mZoomViewport = std::make_unique<GuiManagerViewport> (mCore);
        removeChildComponent (mContainer);
        mZoomViewport->setViewedComponent (mContainer, false);
        mZoomViewport->setScrollBarsShown (true, true, true, true);
        addAndMakeVisible (*mZoomViewport);
        // Gives the new viewport its bounds before a view position is set, as positions are
        // limited by its size.
        resized();
    }

    mContainer->setTransform (juce::AffineTransform::scale ((float) zoom));

    // Centred on the component where the panel allows it, in scaled panel pixels, truncated as the module expects.
    const auto* widget = component->widget;
    // With a panel 800 wide, zoom 2 and a widget 100 wide at x = 300, the offset is (400 - 100) *
    // 0.5 = 150 and the target (300 - 150) * 2 = 300. The view then spans 150 to 550 of the
    // unscaled panel, with the widget's middle at 350.
    const juce::Point<int> offset ((int) ((mContainer->getWidth() / zoom - widget->getWidth()) * 0.5),
                                   (int) ((mContainer->getHeight() / zoom - widget->getHeight()) * 0.5));
    const auto target = ((widget->getPosition() - offset).toDouble() * zoom).toInt();

    // At an unchanged scale the old and new positions are in the same pixels and can be glided
    // between. After a change of scale the old position means another place, so the view jumps.
    if (currentZoom == zoom)
    {
        mGlideStart = mZoomViewport->getViewPosition();
        mGlideEnd = target;
        mGlideProgress = 0.0;
        startTimer (GLIDE_TIMER, GLIDE_INTERVAL_MS);
    }
    else
    {
        stopTimer (GLIDE_TIMER);
        mZoomViewport->setViewPosition (target);
    }
}

//==============================================================================
int GuiManager::GetCurrentZoomPercent() const
{
    return (int) (GetCurrentZoom() * 100.0 + 0.5);
}

int GuiManager::ZoomInPercent (int percent)
{
    // The step is added to the percentage as it is, without snapping to tens: 97 gives 107, while
    // 145 is first cut to 140 and gives 150.
    return juce::jmin (percent, LARGEST_ZOOM_STEP_FROM) + ZOOM_STEP_PERCENT;
}

int GuiManager::ZoomOutPercent (int percent)
{
    return juce::jmax (percent, SMALLEST_ZOOM_STEP_FROM) - ZOOM_STEP_PERCENT;
}

void GuiManager::SetZoom (double zoom, bool remember)
{
    JUCE_ASSERT_MESSAGE_THREAD
    juce::Logger::writeToLog ("GuiManager::SetZoom(" + juce::String (zoom) + "," + (remember ? "true" : "false")
                              + ")");

    const auto panel = mContainer != nullptr ? mContainer->GetPanelSize()
                                             : juce::Rectangle<int> (KXContainer::INITIAL_WIDTH,
                                                                     KXContainer::INITIAL_HEIGHT);
    const bool toolbarInPlace = mToolbar != nullptr && mToolbar->getParentComponent() != nullptr;
    const double naturalWidth = panel.getWidth() + (HasTabPanel() ? TAB_PANEL_WIDTH : 0);
    const double naturalHeight = panel.getHeight() + (toolbarInPlace ? TOOLBAR_HEIGHT : 0);

    double width = naturalWidth, height = panel.getHeight() + TOOLBAR_HEIGHT;
    if (std::abs (zoom - 1.0) > NATURAL_ZOOM_TOLERANCE)
    {
        width = naturalWidth * zoom;
        // The height follows from the width through the natural proportions: 1000 by 500 at zoom
        // 1.5 gives 1500 / 2 = 750. The test avoids dividing by a height of zero.
        height = naturalHeight > 0.0 ? width / (naturalWidth / naturalHeight) : 0.0;
    }
    juce::Logger::writeToLog ("GuiManager::SetZoom updated zoom size = " + juce::String (zoom));

    KxpluginAudioProcessorEditor::ResizeWindowHolding (*this, mCore != nullptr ? mCore->GetProcessor() : nullptr,
                                                       (int) (width + 0.5), (int) (height + 0.5));

    // Callers that only reapply a kept zoom, such as ApplyDelayedZoom, pass false and leave the
    // setting as it was. The requested factor is stored, not one worked back from the rounded
    // size.
    if (remember)
        KXPrefs::get()->mSettings.lastPluginZoom = zoom;
    juce::Logger::writeToLog ("GuiManager::SetZoom() Exit");
}
