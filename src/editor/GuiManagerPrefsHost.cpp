/*
 * Carries out what the preferences pages ask for by passing each request on to the GUI manager,
 * the cable manager, the preset database or the store client. Requests for the editor go through
 * one GUI manager pointer that may be null; they then do nothing or answer with an empty, false or
 * null value. Store, preset and settings requests reach shared objects directly, so many of them
 * work without an editor. The dialog is built on the first show, reused by later ones, and hands
 * its close event back to the panel.
 */
#include "editor/GuiManagerPrefsHost.h"

#include "core/ContainerThemeProperties.h"
#include "core/KXCore.h"
#include "displays/SoundManager.h"
#include "editor/GuiManager.h"
#include "editor/Toolbar.h"
#include "gui/KXContainer.h"
#include "gui/KXTooltip.h"
#include "gui/SafeDialog.h"
#include "online/KXInternet.h"
#include "patching/Cable.h"
#include "patching/CableMgr.h"
#include "prefs/KXPreferencePanel.h"
#include "prefs/KXPrefs.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"
#include "store/Catalog.h"
#include "store/Updater.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace
{
constexpr const char* PREFS_DIALOG_ID = "Settings";
} // namespace

std::unique_ptr<PrefsPageHost> MakePrefsPageHost (KXCore* core, KXPreferencePanel& panel)
{
    // A null core still gives a host, one with a null GUI manager, so the caller gets an object
    // either way.
    return std::make_unique<GuiManagerPrefsHost> (core != nullptr ? core->GetGuiManager() : nullptr, panel);
}

GuiManagerPrefsHost::GuiManagerPrefsHost (GuiManager* gui, KXPreferencePanel& panel) : mGui (gui), mPanel (panel) {}

GuiManagerPrefsHost::~GuiManagerPrefsHost()
{
    // The dialog has this host as its listener, so it is closed and destroyed while the host is
    // still whole.
    DeletePrefsDialog();
}

SafeDialog* GuiManagerPrefsHost::GetPrefsDialog() const
{
    // Null before the first show and again after DeletePrefsDialog, so callers must check it.
    return mDialog.get();
}

//==============================================================================
void GuiManagerPrefsHost::ShowPrefsDialog (juce::Component& window, const juce::String& title)
{
    if (mGui == nullptr)
        return;
    // The listener and scaling are set once, when the dialog is built; a show after
    // DeletePrefsDialog builds a new one and sets them again.
    if (mDialog == nullptr)
    {
        mDialog = std::make_unique<SafeDialog> (true, false, false);
        mDialog->listener = this;
        mDialog->scaleToFit = true;
    }
    mDialog->ShowCentered (mGui, &window, title, PREFS_DIALOG_ID);
}

bool GuiManagerPrefsHost::PrefsDialogExists() const
{
    // Only DeletePrefsDialog resets the pointer, so this stays true after the close button: it
    // tells that the dialog was built, not that it is on screen.
    return mDialog != nullptr;
}

bool GuiManagerPrefsHost::PrefsDialogShows (const juce::Component& window) const
{
    // Compares addresses, so another window with equal contents does not count.
    return mDialog != nullptr && mDialog->GetContent() == &window;
}

void GuiManagerPrefsHost::DeletePrefsDialog()
{
    // A second call finds null and returns, so the destructor may follow an explicit delete.
    if (mDialog == nullptr)
        return;
    mDialog->CloseDialog();
    mDialog.reset();
}

bool GuiManagerPrefsHost::OnDialogClose (juce::String)
{
    // The id is ignored because this host listens to a single dialog; the panel's answer goes back
    // to the dialog unchanged.
    return mPanel.OnDialogClose();
}

void GuiManagerPrefsHost::ShowMessageBox (const juce::String& dialogId, const juce::String& title,
                                          const juce::String& message, int icon, const juce::String& toggleText)
{
    if (mGui != nullptr)
        mGui->DoMsgBox (dialogId, title, message, icon, false, {}, toggleText.isNotEmpty(), false, toggleText);
}

//==============================================================================
juce::String GuiManagerPrefsHost::GetUserPresetFolder()
{
    auto* presets = PresetManager::presetDB;
    // An empty string means there is no preset database, not that the folder is unset.
    return presets != nullptr ? presets->GetUserPresetPath() : juce::String();
}

juce::String GuiManagerPrefsHost::GetDefaultPresetFolder()
{
    return PresetDB::GetDefaultPresetFolder();
}

juce::String GuiManagerPrefsHost::GetFactoryPresetFolder()
{
    return PresetDB::GetFactoryPresetFolder();
}

bool GuiManagerPrefsHost::SetUserPresetFolder (const juce::String& path)
{
    auto* presets = PresetManager::presetDB;
    // Without a database nothing is stored and the answer is false.
    return presets != nullptr && presets->SetUserPresetPath (path, true);
}

void GuiManagerPrefsHost::SetFileChooserOpen (bool isOpen)
{
    if (mGui != nullptr)
        mGui->mFileChooserOpen = isOpen;
}

void GuiManagerPrefsHost::ClearStoreAndSoundCaches()
{
    auto* internet = KXInternet::get();
    auto& catalog = internet->mCatalog;

    // Without a GUI manager the module files stay, but the store caches below are still cleared.
    if (mGui != nullptr)
    {
        juce::Logger::writeToLog ("Deleting all plugin files!");
        // A default juce::File means the catalog has no folder set; the local product folder is
        // used then, at machine or user level as the preferences say.
        const auto moduleFolder = catalog.pluginFolder != juce::File()
                                      ? catalog.pluginFolder
                                      : juce::File (Catalog::GetLocalProductFolder (
                                            "Plugin", KXPrefs::get()->ShouldUseCommonMachineLevelArea()));
        // Links inside are removed, never followed. The module runs from memory, so its file may go.
        moduleFolder.deleteRecursively (false);
        juce::Logger::writeToLog ("Done deleting all plugin files!");
    }

    {
        // The flags, the email and the cache change together under the catalog's lock. It is
        // released before the client's lock is taken, so the two are never nested here.
        const juce::ScopedLock sl (catalog.mLock);
        catalog.bCatalogReceived = catalog.bUserProductsReceived = catalog.bStoreViewReceived = false;
        catalog.catalog_email = {};
        catalog.DeleteCache();
    }

    // The store client forgets its last answers and, when signed in, fetches the catalog and products anew.
    {
        const juce::ScopedLock sl (internet->mLock);
        // A default juce::Time is the 1970 epoch, so both checks look long overdue.
        internet->mWebVars.lastCatalogCheck = juce::Time();
        internet->mWebVars.lastProductCheck = juce::Time();
    }
    if (internet->bSignedIn)
    {
        // Running downloads are cancelled before the new fetch starts.
        internet->CancelDownloads();
        juce::WeakReference<juce::Component> requester;
        {
            // The requester is copied under the lock and used after its release, so the lock is
            // not held across Start.
            const juce::ScopedLock sl (internet->mLock);
            requester = internet->lastRequester;
        }
        internet->Start (requester, internet->fetchUserProducts, internet->fetchCatalog, internet->checkAccessToken);
    }

    if (auto* sounds = mGui != nullptr ? mGui->GetCore()->GetSoundManager() : nullptr)
        sounds->ClearThumbnailCache();
}

//==============================================================================
juce::StringArray GuiManagerPrefsHost::GetThemes()
{
    juce::StringArray themes;
    // Without a container the list stays empty; otherwise it keeps the container's own order.
    if (auto* container = mGui != nullptr ? mGui->GetContainer() : nullptr)
        for (int i = 0; i < container->GetNumThemes(); ++i)
            themes.add (container->GetTheme (i));
    return themes;
}

juce::String GuiManagerPrefsHost::GetActiveTheme()
{
    auto* container = mGui != nullptr ? mGui->GetContainer() : nullptr;
    // A property that was never set reads as a void var, whose string is empty, the same answer as
    // having no container.
    return container != nullptr ? container->getProperties()[ContainerThemeProperties::ACTIVE_THEME].toString()
                                : juce::String();
}

juce::String GuiManagerPrefsHost::GetDefaultTheme()
{
    auto* container = mGui != nullptr ? mGui->GetContainer() : nullptr;
    return container != nullptr ? container->getProperties()[ContainerThemeProperties::DEFAULT_THEME].toString()
                                : juce::String();
}

void GuiManagerPrefsHost::SetTooltipDelay (int delayMs)
{
    // Changes the live tooltip manager only; nothing is stored here.
    if (auto* tips = mGui != nullptr ? mGui->GetToolTipManager() : nullptr)
        tips->hoverDelayMs = delayMs;
}

void GuiManagerPrefsHost::EnableMPEMode (bool on)
{
    if (mGui != nullptr)
        mGui->OnEnableMPEMode (on);
}

void GuiManagerPrefsHost::ResetWindowSize()
{
    if (mGui == nullptr)
        return;
    const int width = mGui->GetDefaultWidth(), height = mGui->GetDefaultHeight();
    // The search walks up the parents. A plug-in editor is tried first and only resized, since its
    // place belongs to the host; a plain document window is also centred.
    if (auto* editor = mGui->findParentComponentOfClass<juce::AudioProcessorEditor>())
        editor->setSize (width, height);
    else if (auto* window = mGui->findParentComponentOfClass<juce::DocumentWindow>())
        window->centreWithSize (width, height);
}

CableMgr* GuiManagerPrefsHost::Cables() const
{
    // Of is called with a null core when there is no GUI manager, so it must accept one.
    return CableMgr::Of (mGui != nullptr ? mGui->GetCore() : nullptr);
}

void GuiManagerPrefsHost::SetSignalDensity (double density)
{
    // With a cable manager the value goes there unchecked by this method. Without one it is stored
    // directly, limited to 0 to 1: 1.7 becomes 1.0 and -0.2 becomes 0.0. NaN is turned into 0.0
    // first, because it fails every comparison and would pass through jlimit.
    if (auto* cables = Cables())
    {
        cables->UpdateAntensity (density, true);
        cables->repaint();
    }
    else
        KXPrefs::get()->mSettings.CableSettings.Antensity = juce::jlimit (0.0, 1.0, std::isnan (density) ? 0.0 : density);
}

void GuiManagerPrefsHost::UpdateAllCables()
{
    if (auto* cables = Cables())
    {
        cables->UpdateOtherCablesIfNecessary();
        cables->repaint();
    }
}

void GuiManagerPrefsHost::RebuildAllCables()
{
    if (auto* cables = Cables())
    {
        // Read once, so all cables of this pass follow the same animation choice.
        const bool animate = cables->Prefs().AnimateCables;
        for (auto* cable : cables->GetCables())
            cable->Update (animate, true);
        // One repaint after the loop covers all the updated cables.
        cables->repaint();
    }
}

//==============================================================================
juce::String GuiManagerPrefsHost::GetAccountEmail()
{
    auto* internet = KXInternet::get();
    // The lock is held until the returned copy of the name has been made.
    const juce::ScopedLock sl (internet->mLock);
    return internet->mWebVars.username;
}

bool GuiManagerPrefsHost::IsSignedIn()
{
    return KXInternet::get()->bSignedIn;
}

juce::String GuiManagerPrefsHost::GetStoreAddress()
{
    return KXInternet::get()->GetServerBaseAddress();
}

void GuiManagerPrefsHost::ShowSignInWindow()
{
    if (mGui != nullptr)
        KXInternet::get()->DoLoginWindow (mGui, true);
}

void GuiManagerPrefsHost::RequestUserProducts()
{
    KXInternet::get()->GetUserProducts (mGui);
}

void GuiManagerPrefsHost::SendNotificationsChoice (bool on)
{
    KXInternet::get()->UpdateShowNotifications (on);
}

void GuiManagerPrefsHost::ListenToStore (juce::ActionListener& listener, bool listen)
{
    // Adding a listener may create the store client, but removing one must not: if the client is
    // already gone there is nothing to leave, and get() would bring it back.
    if (listen)
        KXInternet::get()->mStatusBroadcaster.addActionListener (&listener);
    else if (auto* internet = KXInternet::getWithoutCreating())
        internet->mStatusBroadcaster.removeActionListener (&listener);
}

SoftwareUpdater* GuiManagerPrefsHost::Updater() const
{
    return mGui != nullptr ? mGui->GetSoftwareUpdater() : nullptr;
}

bool GuiManagerPrefsHost::ListenToUpdater (juce::ActionListener& listener, bool listen)
{
    auto* updater = Updater();
    // False tells the caller that nothing was added or removed.
    if (updater == nullptr)
        return false;
    if (listen)
        updater->addActionListener (&listener);
    else
        updater->removeActionListener (&listener);
    return true;
}

bool GuiManagerPrefsHost::HasSoftwareUpdater()
{
    return Updater() != nullptr;
}

bool GuiManagerPrefsHost::SoftwareUpdateFound()
{
    auto* updater = Updater();
    return updater != nullptr && updater->HasUpdate();
}

bool GuiManagerPrefsHost::ModuleUpdateFound()
{
    // Any difference counts, not just a higher number: revision 12 with compatible build 10 gives
    // true, as does 14, while 12 or 0 gives false.
    const auto module = KXInternet::get()->mCatalog.GetPluginModuleInfo();
    // A compatible build of 0 means the server has not told one.
    return module.compatibleBuild > 0 && module.compatibleBuild != module.revisionNumber;
}

bool GuiManagerPrefsHost::TidyInstallerDownload()
{
    auto* updater = Updater();
    if (updater == nullptr)
        return false;
    // Tidying comes first, so the answer below describes what is left on disk afterwards.
    updater->TidyInstallerDownload();

    const auto installerId = updater->GetInstallerProductID();
    TCatItem installer;
    // True only for a known installer whose local revision equals the server's and whose file
    // exists. The order matters: GetItemByID fills the item before its revisions and path are
    // read.
    return installerId.isNotEmpty() && KXInternet::get()->mCatalog.GetItemByID (installerId, installer) >= 0
           && installer.revisionNumber == installer.revisionNumberOnServer && Catalog::IsExistingFile (installer.filePath);
}

int GuiManagerPrefsHost::InstallerDownloadPercent()
{
    auto* updater = Updater();
    auto* internet = KXInternet::get();
    // -1 means no download is running, which keeps it apart from a download at 0 percent. The id
    // is tested before the store client is asked about it.
    if (updater == nullptr || updater->GetInstallerProductID().isEmpty()
        || ! internet->IsCurrentlyDownloading (updater->GetInstallerProductID()))
        return -1;
    return internet->PercentDownloaded (updater->GetInstallerProductID());
}

bool GuiManagerPrefsHost::HasUpdatesAvailable()
{
    return mGui != nullptr && mGui->HasUpdatesAvailable();
}

void GuiManagerPrefsHost::ShowUpdateItem (bool show)
{
    if (auto* toolbar = mGui != nullptr ? mGui->GetToolbar() : nullptr)
        toolbar->ShowUpdateItem (show);
}

void GuiManagerPrefsHost::OnUpdateModeChanged()
{
    if (mGui != nullptr)
        mGui->OnUpdateModeChanged();
}
