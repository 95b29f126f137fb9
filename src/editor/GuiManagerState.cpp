/*
 * Passes state saves and restores on to the core, and answers questions about the window's size
 * limits and zoom. The sizes are built from the container's panel and carry no zoom; the zoom is
 * read from this component's own transform, so it tells what is on screen rather than what is
 * stored.
 */
#include "editor/GuiManager.h"

#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "gui/KXContainer.h"
#include "prefs/KXPrefs.h"
#include "presets/PresetManager.h"

#include <iostream>

//==============================================================================
void GuiManager::SavePluginStateToValueTree (juce::ValueTree& tree)
{
    mCore->SavePluginState (tree);
}

void GuiManager::LoadPluginStateFromValueTree (juce::ValueTree& tree)
{
    mCore->LoadPluginState (tree);
}

//==============================================================================
int GuiManager::GetDefaultWidth() const
{
    const int panelWidth = mContainer != nullptr ? mContainer->GetPanelSize().getWidth() : KXContainer::INITIAL_WIDTH;
    if (! HasTabPanel())
        return panelWidth;
    std::cerr << "GuiManager::GetDefaultWidth() has control tab so adding CONTROLLER_WINDOW_WIDTH" << std::endl;
    return panelWidth + TAB_PANEL_WIDTH;
}

int GuiManager::GetDefaultHeight() const
{
    const int panelHeight = mContainer != nullptr ? mContainer->GetPanelSize().getHeight() : KXContainer::INITIAL_HEIGHT;
    return panelHeight + (mToolbar != nullptr ? TOOLBAR_HEIGHT : 0);
}

juce::Rectangle<int> GuiManager::GetMinSize() const
{
    return mContainer != nullptr ? mContainer->GetMinimumSize() : juce::Rectangle<int>();
}

juce::Rectangle<int> GuiManager::GetMaxSize() const
{
    if (mContainer == nullptr)
        return {};
    const auto maximum = mContainer->GetMaximumSize();
    // Room for the tab panel and toolbar is allowed even while neither is there; the minimum above
    // adds neither.
    return maximum.withSize (maximum.getWidth() + TAB_PANEL_WIDTH, maximum.getHeight() + TOOLBAR_HEIGHT);
}

double GuiManager::GetCurrentZoom() const
{
    if (! isTransformed())
        return 1.0;
    const auto transform = getTransform();
    // Absolute values keep a mirrored axis from cancelling the other: -1.5 and 1.5 give 1.5, not
    // 0.
    return (std::abs (transform.mat00) + std::abs (transform.mat11)) * 0.5;
}
