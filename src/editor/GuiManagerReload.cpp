#include "editor/GuiManager.h"

#include "core/AutomationParam.h"
#include "core/interface/KXHost.h"
#include "core/interface/KXModule.h"
#include "core/KXCore.h"
#include "core/ModuleText.h"
#include "core/PluginProcessor.h"
#include "editor/PluginEditor.h"
#include "editor/Toolbar.h"
#include "gui/KXContainer.h"
#include "gui/KXLayout.h"
#include "gui/SafeDialog.h"
#include "gui/SafeDialogManager.h"
#include "midi/MPEManager.h"
#include "online/KXInternet.h"
#include "patching/CableMgr.h"
#include "prefs/KXPrefs.h"
#include "store/Catalog.h"
#include "store/Updater.h"
#include "store/WebStatusNoticeWindow.h"

#include <cstring>
#include <map>

namespace
{
/** How long the status banner tells of an installed update. */
constexpr int UPDATE_NOTICE_MS = 10000;
/** Added before rounding the window size, so that an exact half rounds up on every platform. */
constexpr double SIZE_ROUNDING_NUDGE = 1.5e-8;
/** Message box icon: warning. */
constexpr int ICON_WARNING = 2;

void Log (const juce::String& line)
{
    juce::Logger::writeToLog (line);
}

using ParametersByName = std::map<juce::String, AutoParameter*>;

/** Takes the host's parameters from the controls, remembered under each control's name (a later control of the same
    name wins, in registry order). The parameters keep their names while they are bound to nothing. */
ParametersByName DetachAutomationParameters (KXContainer& container)
{
    ParametersByName detached;
    for (int i = 0; i < container.GetNumKXComponents(); ++i)
        if (auto control = container.GetKXComponentAt (i))
            if (auto* parameter = control->autoParameter.load(); parameter != nullptr && parameter->IsPublished())
                detached[control->name] = parameter;

    for (auto* parameter : container.mPlaceholderParameters)
        parameter->SetComponent (nullptr);
    return detached;
}

/** Gives every control of the new panel the parameter its name had: a control the new module renamed leaves its old
    parameter unbound, one it gave another automation index keeps its parameter. */
void RebindAutomationParameters (KXContainer& container, const ParametersByName& detached)
{
    for (int i = 0; i < container.GetNumKXComponents(); ++i)
        if (auto control = container.GetKXComponentAt (i))
            if (const auto found = detached.find (control->name); found != detached.end())
                found->second->SetComponent (control.get());
}

/** Points every MPE assignment at the control of its name on the new panel; an assignment whose control has gone
    keeps its id and points at nothing. */
void RebindMPEAssignments (KXCore& core, KXContainer& container)
{
    auto* mpe = core.GetMPEManager();
    if (mpe == nullptr)
        return;
    const juce::ScopedLock sl (mpe->mLock);
    for (int i = mpe->mappings.size(); --i >= 0;)
    {
        auto& assignment = mpe->mappings.getReference (i);
        auto control = container.GetKXComponentByName (assignment.controlName);
        assignment.component = control.get();
        if (control != nullptr)
            assignment.controlID = control->id;
    }
}
} // namespace

//==============================================================================
void GuiManager::OnSuccessfulCodeRezLoad()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* prefs = KXPrefs::get();

    if (mToolbar != nullptr && ! mToolbar->isVisible())
    {
        mToolbar->setVisible (true);
        resized();
    }

    OnEnableMPEMode (prefs->mSettings.bMPEMode);

    // A host state that arrived before the module is applied by the core's next update.
    if (mCore->mKeptPluginState.isValid())
        mCore->TriggerStateUpdate();

    // A software update known at load: ask the user (the store client's update-question flag).
    if (mSoftwareUpdater != nullptr && mSoftwareUpdater->HasUpdate())
    {
        auto& catalog = KXInternet::get()->mCatalog;
        {
            const juce::ScopedLock sl (catalog.mLock);
            catalog.bUpdatesFound = true;
        }
        OnUpdateFromServer();
    }

    mCore->mGlobalMappingsPending = true;
    mCore->TriggerStateUpdate();

    // A single theme is the one the panel was built with.
    const auto& theme = prefs->mSettings.activeTheme;
    if (mContainer != nullptr && mContainer->GetNumThemes() >= 2 && theme.isNotEmpty())
        mContainer->SetActiveTheme (theme);

    if (auto* cables = CableMgr::Of (mCore))
        cables->OnPrefsChanged();

    if (auto* mpe = mCore->GetMPEManager())
        mpe->NotifyPluginMPESettings();
}

//==============================================================================
void GuiManager::ReloadPlugin (bool deferred)
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (mCore == nullptr || mIsShutDown)
        return;

    // An update that cannot be used is refused before anything of the running module is taken down.
    if (deferred)
    {
        juce::String why;
        if (! KXInternet::get()->mCatalog.CheckPluginUpdate (why))
        {
            DoMsgBox ("ModuleUpdateRefused", juce::translate ("Update not installed"),
                      why + "\n" + juce::translate ("The current version of") + " " + KXPrefs::get()->mProductName + " "
                          + juce::translate ("keeps running."),
                      ICON_WARNING, false, {});
            return;
        }
    }

    Log ("GuiManager::ReloadPlugin(" + juce::String (deferred ? "true" : "false") + ")");
    juce::PopupMenu::dismissAllActiveMenus();

    // This editor's dialogs close, the most recent first; other instances keep theirs.
    if (auto* dialogs = SafeDialogManager::getWithoutCreating())
    {
        juce::Array<SafeDialog*> open;
        for (int i = 0; i < dialogs->GetNumModelessDialogs(); ++i)
            open.add (dialogs->GetModelessDialog (i));
        for (int i = 0; i < dialogs->GetNumModalDialogs(); ++i)
            open.add (dialogs->GetModalDialog (i));
        for (int i = open.size(); --i >= 0;)
            if (auto* dialog = open.getUnchecked (i); dialogs->IsListed (dialog)
                                                      && SafeDialogManager::FindStage (dialog) == this)
                dialog->CloseDialog();
    }

    if (mToolbar != nullptr)
        mToolbar->RemoveAllCustomToolbarItems();
    mDropFileExtensions.clear();

    if (deferred)
    {
        mReloadRequestedAtMs = juce::Time::getMillisecondCounterHiRes();
        startTimer (RELOAD_TIMER, RELOAD_DELAY_MS);
        return;
    }
    ExchangeModule();
}

void GuiManager::ExchangeModule()
{
    auto* container = mContainer;
    auto* host = mCore->GetHost();
    auto* processor = mCore->GetProcessor();
    if (container == nullptr || host == nullptr)
        return;

    auto* prefs = KXPrefs::get();
    auto& catalog = KXInternet::get()->mCatalog;

    // The update may have changed during the delay: a bad one is refused, the installed package loads again.
    juce::String refusedWhy;
    const bool refused = ! catalog.CheckPluginUpdate (refusedWhy);

    const double scale = GetCurrentZoom();

    // The whole state, so that it survives whatever the exchange does: applied to the new module, or kept as the
    // instance's state (the host saves it) until a module loads. Values the host or a learnt controller sets from
    // here on land on parameters bound to nothing, or on controls about to go: they are numbered after the capture,
    // and win over it once it is applied. Values posted before it are in it.
    const auto capturedAt = AutoParameter::CaptureNow();
    container->ApplyPostedValues();
    juce::ValueTree captured ("savedState");
    mCore->SavePluginState (captured);
    KXCore::AtChangePhase (KXCore::ChangePhase::captured);

    // One change of the instance from here to the end: a host's save on its own thread meanwhile gets the state
    // captured above (published with it, unless a host's restore waits, which stays the state) and never calls the
    // module, which no other thread is inside of while it is stopped, freed and loaded again.
    const KXCore::ScopedWholesaleChange wholesale (*mCore, false);
    const KXCore::ScopedModuleExchange exchange (*mCore);

    // The old module hears MPE go back to its defaults before it stops; the captured state brings the assignments
    // and the pitch settings back to the new one.
    if (auto* mpe = mCore->GetMPEManager())
    {
        mpe->ResetForPreset();
        mpe->SetPitchUsePitchBend (true, false, false);
        UpdateMPETab();
    }

    container->SetSizingEnabled (false);

    // From here no audio block reaches the module. The lock is held only to set the flag: a block in flight holds
    // it, so once it is released no block is inside the module.
    {
        const juce::ScopedLock sl (host->lock);
        host->isLoading = 1;
    }

    // Nothing stays bound to a component that is about to go; the new panel's controls take the parameters back
    // by name after the load. Only now that no other thread is inside the module and no block runs: a module call on
    // a host's thread (a restore handing the module its state) reads a control's parameter and calls through it,
    // and unbinding may free a parameter the control owns.
    const auto detached = DetachAutomationParameters (*container);

    if (auto* module = mCore->mModule.load())
        module->Stop();

    const auto theme = container->mResourceTree.activeThemeName;
    container->OnShutDown();

    KXCore::AtChangePhase (KXCore::ChangePhase::exchanging);
    const auto update = catalog.ReadyUpdatedPluginForLoadingIfAvailable();
    container->mParametersRebindByName = true;
    bool loaded = container->LoadExistingCodeRezFile();
    bool wentBack = false;
    if (update == Catalog::PluginUpdateInstalled)
    {
        if (! loaded && catalog.RestorePreviousPlugin())
        {
            wentBack = true;
            loaded = container->LoadExistingCodeRezFile();
        }
        catalog.DiscardPreviousPlugin();
    }
    container->mParametersRebindByName = false;

    if (loaded)
    {
        RebindAutomationParameters (*container, detached);
        container->NoteBindingChanged();
        // As a host restore: the controls take the values without reporting gestures, then the values set since the
        // capture, and the parameters follow.
        if (processor != nullptr)
        {
            processor->ApplyRestoredState (captured, true, false, capturedAt, false);
        }
        else
        {
            mCore->SetRestoringState (true);
            mCore->LoadPluginState (captured);
            if (auto* mappings = mCore->GetControlMappings())
                mappings->GiveLearntSince (capturedAt);
            container->ApplyValuesSetSince (capturedAt);
            container->SyncParametersToControls();
            mCore->SetRestoringState (false);
        }
        // The window keeps its tab window and zoom: the reload sizes it below, no delayed zoom follows.
        mDelayedZoomPending = false;
        if (auto* mpe = mCore->GetMPEManager())
            mpe->NotifyPluginMPESettings();
        if (processor != nullptr)
            processor->updateHostDisplay (juce::AudioProcessorListener::ChangeDetails()
                                              .withLatencyChanged (true)
                                              .withParameterInfoChanged (true)
                                              .withProgramChanged (true));
        if (update == Catalog::PluginUpdateInstalled && ! wentBack && mStatusBanner != nullptr)
            mStatusBanner->ShowCustomMessage (juce::translate ("A new update of ") + prefs->mProductName
                                                  + juce::translate (" has been installed."),
                                              UPDATE_NOTICE_MS);
    }
    else
    {
        mCore->mKeptPluginState = captured;
        mCore->mKeptPluginStateSince = capturedAt;
    }

    {
        const juce::ScopedLock sl (host->lock);
        host->isLoading = 0;
    }
    container->SetSizingEnabled (true);

    SizeWindowForLayout (scale);

    if (loaded)
    {
        container->SetActiveTheme (theme);
        // A mapping learnt while the module was away, and the control armed for learning, name the old controls.
        if (auto* mappings = mCore->GetControlMappings())
            mappings->RebindToPanel();
        RebindMPEAssignments (*mCore, *container);
        // An update that was waiting is installed now; the item says whether anything else waits.
        if (mToolbar != nullptr)
            mToolbar->ShowUpdateItem (HasUpdatesAvailable());
    }

    if (refused)
        DoMsgBox ("ModuleUpdateRefused", juce::translate ("Update not installed"), refusedWhy, ICON_WARNING, false, {});
    else if (! loaded)
        DoMsgBox ("ModuleReloadFailed", juce::translate ("Module not loaded"),
                  prefs->mProductName + " " + juce::translate ("could not be loaded. Your sound is kept and comes back "
                                                               "when the module loads."),
                  ICON_WARNING, false, {});
    else if (wentBack)
        DoMsgBox ("ModuleReloadFailed", juce::translate ("Update not installed"),
                  juce::translate ("The update of") + " " + prefs->mProductName + " "
                      + juce::translate ("could not be loaded. The previous version runs again."),
                  ICON_WARNING, false, {});

    Log ("GuiManager::ReloadPlugin() done, module " + juce::String (loaded ? "loaded" : "not loaded"));
}

void GuiManager::SizeWindowForLayout (double scale)
{
    auto* container = mContainer;
    auto* host = mCore->GetHost();
    if (container == nullptr || host == nullptr || container->mLayouts.isEmpty())
        return;

    // 8-bit text, as the layouts' own names are read.
    const auto layoutName = FromModuleField (host->currentLayoutName, sizeof (host->currentLayoutName));
    auto* layout = container->GetLayout (layoutName);
    if (layout == nullptr)
        return;

    if (scale > 0.0)
    {
        const int width = layout->GetWidth() + (HasTabPanel() ? TAB_PANEL_WIDTH : 0);
        const int height = layout->GetHeight();
        container->SetPanelSize ({ 0, 0, layout->GetWidth(), layout->GetHeight() });

        KxpluginAudioProcessorEditor::ResizeWindowHolding (
            *this, mCore->GetProcessor(), juce::roundToInt (width * scale + SIZE_ROUNDING_NUDGE),
            juce::roundToInt ((height + TOOLBAR_HEIGHT) * scale + SIZE_ROUNDING_NUDGE));
    }

    if (auto* again = container->GetLayout (layoutName))
        again->ShowLayout();

    // The zoom as it was, not as the rounded window size gives it back.
    if (scale > 0.0)
        KXPrefs::get()->mSettings.lastPluginZoom = scale;
}
