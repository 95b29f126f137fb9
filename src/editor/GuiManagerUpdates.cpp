/*
 * Decides when the user is asked about updates, when downloads start and whether the toolbar shows
 * its update item. News from the server, a changed update mode and a click on the item each enter
 * through their own method, and the answer to a question ends in OnUpdateQuestionAnswered. They
 * share two memories: the catalog's flag, which lets one question through each time it is raised,
 * and the build numbers last asked about, kept in the settings so that the same builds do not
 * bring the question again.
 */
#include "editor/GuiManager.h"

#include "editor/Toolbar.h"
#include "gui/SafeDialog.h"
#include "gui/SafeMsgDialog.h"
#include "online/KXInternet.h"
#include "prefs/KXPrefs.h"
#include "store/Catalog.h"
#include "store/Updater.h"

namespace
{
const char* const ASK_TO_UPDATE_ID = "askToUpdate";

enum UpdateMode
{
    UPDATE_AUTOMATICALLY = 0,
    UPDATE_AFTER_ASKING = 1,
    UPDATE_NEVER = 2
};

const char* const INSTALL_TITLE = "Install updates?";
const char* const INSTALL_MESSAGE = "Updates are available. Would you like to install them?";
const char* const SOFTWARE_TITLE = "Download software update?";
const char* const SOFTWARE_MESSAGE =
    "A software update is available. Would you like to visit the Brisel Audio website to download it?";

/** Reads and clears the catalog's update-question flag under its lock. */
bool TakeUpdateQuestion (Catalog& catalog)
{
    // Reading and clearing under one lock keeps a flag raised by another thread in between from
    // being lost.
    const juce::ScopedLock sl (catalog.mLock);
    const bool wasSet = catalog.bUpdatesFound;
    catalog.bUpdatesFound = false;
    return wasSet;
}
} // namespace

bool GuiManager::HasUpdatesAvailable()
{
    auto& catalog = KXInternet::get()->mCatalog;
    if (catalog.NumUpdatesToDownload (false) >= 1)
        return true;
    if (mSoftwareUpdater != nullptr && mSoftwareUpdater->HasUpdate())
        return true;
    // Any difference counts, not only a higher number: a compatible build of 120 against revision
    // 118 or 122 is an update, 120 against 120 is none.
    const auto module = catalog.GetPluginModuleInfo();
    // A compatible build of 0 means the server has not told one.
    return module.compatibleBuild > 0 && module.compatibleBuild != module.revisionNumber;
}

bool GuiManager::IsMessageBoxShowing() const
{
    auto* dialog = mMessageDialog != nullptr ? mMessageDialog->GetDialog() : nullptr;
    // A closed frame leaves its parent.
    return dialog != nullptr && dialog->isVisible() && dialog->getParentComponent() != nullptr;
}

void GuiManager::AskUpdateQuestion (const juce::String& title, const juce::String& message)
{
    DoMsgBox (ASK_TO_UPDATE_ID, title, message, SafeMsgDialog::QuestionIcon, true, {});
}

void GuiManager::OnUpdateFromServer()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& settings = KXPrefs::get()->mSettings;
    const int mode = settings.UpdateMode;
    if (mode == UPDATE_NEVER)
        return;

    // Worked out before the early returns below, so the toolbar item is also hidden once nothing
    // waits.
    const bool has = HasUpdatesAvailable();
    if (mToolbar != nullptr)
        mToolbar->ShowUpdateItem (settings.bShouldShowUpdatesOnToolbar && has);
    if (! has)
        return;

    auto& catalog = KXInternet::get()->mCatalog;
    const auto module = catalog.GetPluginModuleInfo();
    const auto installer = catalog.GetInstallerItem();
    // Leaving here comes before the question flag is taken, so in asking mode the flag stays set
    // for a later call. In automatic mode the download is put off as well.
    if (IsMessageBoxShowing())
        return;

    if (mode == UPDATE_AFTER_ASKING)
    {
        // The flag is used up even when both builds turn out to be asked about already; nothing is
        // shown then until it is raised again.
        if (! TakeUpdateQuestion (catalog))
            return;
        // The installer's build is stored from `revisionNumberOnServer`, so that is what is compared.
        if (module.compatibleBuild != settings.lastPluginBuildNumWeAskedAbout
            || installer.revisionNumberOnServer != settings.lastInstallerBuildWeAskedAbout)
            AskUpdateQuestion (juce::translate (INSTALL_TITLE), juce::translate (INSTALL_MESSAGE));
        // Nothing is downloaded or stored in this mode yet: both wait for
        // OnUpdateQuestionAnswered.
        return;
    }

    // The software question comes once per installer build: every start brings the library again.
    const bool askedAboutThisBuild = installer.revisionNumberOnServer == settings.lastInstallerBuildWeAskedAbout;
    // Overwritten only after the comparison above, which needs the old value. With a server build
    // of 8 and 7 stored, the question may come and 8 is stored; the next call finds 8 and stays
    // silent.
    settings.lastPluginBuildNumWeAskedAbout = module.compatibleBuild;
    settings.lastInstallerBuildWeAskedAbout = installer.revisionNumberOnServer;
    if (installer.compatibleBuild != installer.revisionNumberOnServer && ! askedAboutThisBuild)
        AskUpdateQuestion (juce::translate (SOFTWARE_TITLE), juce::translate (SOFTWARE_MESSAGE));
    // Runs whether or not the software question was put, and does not depend on its answer.
    catalog.DownloadAllPurchasedProducts (false);
}

void GuiManager::OnUpdateModeChanged()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto& settings = KXPrefs::get()->mSettings;
    if (! HasUpdatesAvailable())
        return;

    auto* internet = KXInternet::get();
    switch (settings.UpdateMode)
    {
        case UPDATE_AUTOMATICALLY:
            internet->mCatalog.DownloadAllPurchasedProducts (false);
            break;
        case UPDATE_AFTER_ASKING:
        case UPDATE_NEVER:
            // Leaving automatic mode drops update files already fetched, so they are not installed
            // without the user's consent.
            internet->mCatalog.DeleteAnyUpdateFiles();
            if (! settings.bShouldShowUpdatesOnToolbar && mToolbar != nullptr)
                mToolbar->ShowUpdateItem (false);
            // Asking mode fetches the user's products anew. The weak reference turns null if this
            // component is deleted before the reply comes.
            if (settings.UpdateMode == UPDATE_AFTER_ASKING)
                internet->GetUserProducts (juce::WeakReference<juce::Component> (this));
            break;
        default:
            break;
    }
}

void GuiManager::OnUpdateItemClicked()
{
    JUCE_ASSERT_MESSAGE_THREAD
    const int mode = KXPrefs::get()->mSettings.UpdateMode;
    // A click asks whatever builds were asked about before, and even in the never mode, because
    // here the user took the first step.
    if (mode == UPDATE_AFTER_ASKING || mode == UPDATE_NEVER)
    {
        AskUpdateQuestion (juce::translate (INSTALL_TITLE), juce::translate (INSTALL_MESSAGE));
        return;
    }
    if (mSoftwareUpdater != nullptr && mSoftwareUpdater->HasUpdate() && ! IsMessageBoxShowing())
        AskUpdateQuestion (juce::translate (SOFTWARE_TITLE), juce::translate (SOFTWARE_MESSAGE));
    KXInternet::get()->mCatalog.DownloadAllPurchasedProducts (false);
}

void GuiManager::OnUpdateQuestionAnswered (int button)
{
    auto& catalog = KXInternet::get()->mCatalog;
    if (button == SafeMsgDialog::RESULT_YES)
    {
        if (mSoftwareUpdater != nullptr && mSoftwareUpdater->HasUpdate())
            mSoftwareUpdater->DownloadInstallerInWebBrowser();
        catalog.DownloadAllPurchasedProducts (false);
    }
    auto& settings = KXPrefs::get()->mSettings;
    // Stored for every answer, so a refusal also silences the server's question for these builds;
    // a different build number brings it back.
    settings.lastPluginBuildNumWeAskedAbout = catalog.GetPluginModuleInfo().compatibleBuild;
    settings.lastInstallerBuildWeAskedAbout = catalog.GetInstallerItem().revisionNumberOnServer;
}
