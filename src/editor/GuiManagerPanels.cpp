#include "editor/GuiManager.h"

#include "core/KXCore.h"
#include "core/base/MessageConstants.h"
#include "editor/Toolbar.h"
#include "prefs/KXPrefs.h"

// The side tab window's pages, the QWERTY panel and the module reload grow from these entry points; the commands,
// the toolbar and the action messages call only them.

void GuiManager::ShowTabWindow (bool show, int page, bool announce)
{
    auto& core = *mCore;
    if (show)
    {
        if (mTabWindow == nullptr)
        {
            juce::Logger::writeToLog ("Showing Tab Window + tab =" + juce::String (page));
            mTabWindow = std::make_unique<juce::Component> ("Tab Window");
            addAndMakeVisible (*mTabWindow);
            core.mShowTab = true;
            core.mLastTab = page;
            resized();
            if (announce)
                sendActionMessage (TAB_PANEL_SHOWN);
        }
        else if (core.mLastTab != page)
        {
            juce::Logger::writeToLog ("Switching to tab " + juce::String (page));
            core.mLastTab = page;
        }
        return;
    }

    if (mTabWindow == nullptr)
        return;
    juce::Logger::writeToLog ("Hiding Tab Window");
    mTabWindow.reset();
    core.mShowTab = false;
    resized();
    if (announce)
        sendActionMessage (TAB_PANEL_HIDDEN);
}

int GuiManager::GetTabPage() const
{
    return mTabWindow != nullptr ? mCore->mLastTab : -1;
}

void GuiManager::ShowMTK (bool show)
{
    mQwertyShown = show;
}

bool GuiManager::IsMTKShown() const
{
    return mQwertyShown;
}

bool GuiManager::ToggleCables()
{
    // Only a product with cables builds a cable manager; this one has none.
    return false;
}

void GuiManager::ReloadPlugin (bool deferred)
{
    juce::Logger::writeToLog ("GuiManager::ReloadPlugin(" + juce::String (deferred ? "true" : "false") + ")");
    if (mToolbar != nullptr)
        mToolbar->RemoveAllCustomToolbarItems();
    mDropFileExtensions.clear();
}
