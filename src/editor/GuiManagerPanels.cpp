#include "editor/GuiManager.h"

#include "core/KXCore.h"
#include "core/base/MessageConstants.h"
#include "editor/Toolbar.h"
#include "midi/MTK.h"
#include "midi/TabbedPanel.h"
#include "patching/CableMgr.h"
#include "prefs/KXPrefs.h"

// What the commands, the toolbar and the action messages ask of the side tab window, the QWERTY panel and cables.

int GuiManager::GetTabPage() const
{
    return mTabWindow != nullptr ? (int) mCore->mLastTab : -1;
}

int GuiManager::GetCurrentTab() const
{
    const auto* tabs = mTabWindow != nullptr ? mTabWindow->GetTabs() : nullptr;
    return tabs != nullptr ? tabs->getCurrentTabIndex() : -1;
}

bool GuiManager::IsMTKShown() const
{
    return mMTK != nullptr && mMTK->IsOpen();
}

bool GuiManager::ToggleCables()
{
    // Only a product with cables builds a cable manager.
    auto* cables = CableMgr::Of (mCore);
    if (cables == nullptr)
        return false;
    cables->ShowCables (! cables->showCables);
    if (mToolbar != nullptr)
        mToolbar->UpdateToolbar();
    return true;
}
