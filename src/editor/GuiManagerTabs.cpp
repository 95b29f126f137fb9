#include "editor/GuiManager.h"

#include "core/base/MessageConstants.h"
#include "core/base/ThreadRules.h"
#include "core/interface/KXModule.h"
#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "editor/Toolbar.h"
#include "editor/ToolbarFactory.h"
#include "gui/KXContainer.h"
#include "midi/ControlMappingManager.h"
#include "midi/MPEManager.h"
#include "midi/TabbedPanel.h"
#include "prefs/KXPrefs.h"

namespace
{
void Log (const juce::String& line)
{
    juce::Logger::writeToLog (line);
}
} // namespace

//==============================================================================
void GuiManager::ShowTabWindow (bool show, KXTabPages page, bool announce)
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* prefs = KXPrefs::get();
    const bool choosesPage = page == TAB_MIDI || page == TAB_MPE;

    if (mTabWindow == nullptr && show)
    {
        Log ("Showing Tab Window + tab =" + juce::String ((int) page));
        mTabWindow = std::make_unique<TabbedPanel> (mCore);
        addAndMakeVisible (*mTabWindow);
        if (announce)
            sendActionMessage (TAB_PANEL_SHOWN);
        if (choosesPage)
        {
            mTabWindow->SelectPage (page);
            prefs->mSettings.lastTabShowing = page;
        }
        resized();
    }
    else if (mTabWindow != nullptr && ! show)
    {
        Log ("Hiding Tab Window");
        mTabWindow.reset();
        if (auto* mappings = mCore->GetControlMappingManager(); mappings != nullptr && mappings->IsLearning())
            mappings->SetLearnMode (false);
        if (announce)
            sendActionMessage (TAB_PANEL_HIDDEN);
        resized();
    }
    else if (mTabWindow != nullptr && show)
    {
        Log ("Switching to tab " + juce::String ((int) page));
        if (choosesPage)
            mTabWindow->SelectPage (page);
    }

    mCore->mShowTab = show;
    mCore->mLastTab = page;
}

void GuiManager::OnEnableMPEMode (bool on)
{
    JUCE_ASSERT_MESSAGE_THREAD
    // A product without MPE never enters MPE mode, whatever a state or the settings say.
    const bool supported = KXPrefs::get()->mSupportsMPE;
    on = on && supported;

    Log ("MPE Mode = " + juce::String (on ? "true" : "false"));
    mCore->mUsingMPEInPreset = on;

    if (mToolbar != nullptr)
    {
        const int mpeIndex = mToolbar->IndexOfItem (KXToolbarItemFactory::MPE_ITEM_ID);
        if (on && mpeIndex < 0)
        {
            const int midiIndex = mToolbar->IndexOfItem (KXToolbarItemFactory::MIDI_ITEM_ID);
            mToolbar->InsertItem (KXToolbarItemFactory::MPE_ITEM_ID, midiIndex >= 0 ? midiIndex + 1 : 0);
            mToolbar->resized();
        }
        else if (! on && mpeIndex >= 0)
        {
            mToolbar->RemoveItem (mpeIndex);
        }
    }

    if (mTabWindow != nullptr)
    {
        mTabWindow->BuildPages (on);
        if (on)
            mTabWindow->SelectPage (TAB_MPE);
    }

    if (auto* module = mCore->mModule.load(); module != nullptr && supported)
    {
        module->Notify (nullptr, MPEManager::NOTIFY_MPE_MODE, 0, 0, 0, on ? 1.0 : 0.0, nullptr);
        module->Notify (nullptr, MPEManager::NOTIFY_ASSIGNMENTS, 0, 0, 0, 0.0, nullptr);
    }

    if (mContainer != nullptr)
        mContainer->RepaintAll();
}

//==============================================================================
void GuiManager::OnRestoredTabAndZoom()
{
    // A view on screen keeps its tab window and zoom: only the kept values changed.
    if (ThreadRules::IsMessageThread() && isShowing())
        return;
    // Without an editor window the next one applies the kept values when it opens.
    auto* processor = mCore->GetProcessor();
    if (processor == nullptr || processor->getActiveEditor() == nullptr)
        return;
    mDelayedZoomPending = true;
    triggerAsyncUpdate();
}

void GuiManager::ApplyDelayedZoom()
{
    // Read first: laying the tab window out records the window's current zoom.
    const double zoom = mCore->mZoom;
    Log ("Doing delayed zoom of " + juce::String (zoom));
    // SetZoom sizes the window with the tab window in it, so the window is not widened for it a second time.
    ShowTabWindow (mCore->mShowTab, (KXTabPages) mCore->mLastTab.load(), false);
    SetZoom (zoom, false);
}

void GuiManager::UpdateMPETab()
{
    if (mTabWindow != nullptr)
        mTabWindow->UpdateMPE();
}
