#include "../online/StoreEditorFixture.h"

#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "editor/GuiManager.h"
#include "editor/GuiManagerPrefsHost.h"
#include "editor/LoginWindow.h"
#include "gui/SafeDialog.h"
#include "online/KXInternet.h"
#include "prefs/AccountPrefs.h"
#include "prefs/KXPreferencePanel.h"
#include "prefs/KXPrefs.h"
#include "store/Catalog.h"
#include "store/Updater.h"
#include "support/CapturingLogger.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"

/** The preferences window's "Account" page of an instance that signed in to the stand-in store as it started. */
class AccountPage : public StoreEditorFixture
{
protected:
    bool SignedInAtStart() const override { return true; }

    void SetUp() override
    {
        StoreEditorFixture::SetUp();
        // A skip or a failed ASSERT in the base only returns from the base's SetUp, so the state
        // is asked for here. Without this the wait below would run on a client that may not be set
        // up.
        if (IsSkipped() || HasFatalFailure())
            return;
        // The sign-in flag can turn true while start-up requests are still to come; waiting for
        // the notifications request keeps that one out of a test's own counting.
        ASSERT_TRUE (PumpMessagesUntil ([&] { return client->bSignedIn.load() && store.Paths().contains ("/api/notifications"); }));
        panel = KXPreferencePanel::ForCore (processor->GetCore());
        ASSERT_NE (panel, nullptr);
    }

    /** Opens the preferences window on the "Account" page with a real click on its button. */
    AccountPrefs* OpenAccountPage()
    {
        panel->Open();
        if (! PumpMessagesUntil ([&] { return ShownInEditor (*panel); }))
            return nullptr;
        PumpPendingMessages();
        juce::Component* button = nullptr;
        // Name and type must both match, so a child named "Account" that is not a DrawableButton
        // is passed over. With no match the caller gets nullptr.
        for (auto* child : panel->getChildren())
            if (child->getName() == "Account" && dynamic_cast<juce::DrawableButton*> (child) != nullptr)
                button = child;
        if (button == nullptr)
            return nullptr;
        ClickAndWait (*button, [&] { return dynamic_cast<AccountPrefs*> (panel->GetCurrentPage()) != nullptr; });
        auto* page = dynamic_cast<AccountPrefs*> (panel->GetCurrentPage());
        // Addresses are recorded in place of being opened, and true reports success to the page.
        // The hook belongs to this page object, so a page built later has to be hooked again.
        if (page != nullptr)
            page->openAddress = [this] (const juce::String& address) {
                opened.add (address);
                return true;
            };
        return page;
    }

    KXPreferencePanel* panel = nullptr;
};

TEST_F (AccountPage, ShowsTheAccountSignsInAgainAndStoresTheUpdateAndNotificationChoices)
{
    auto& settings = KXPrefs::get()->mSettings;
    // Set before the page opens, because its toggles are expected to show these values at once.
    // They also make each later click a real change, such as the toolbar choice going from true to
    // false.
    settings.UpdateMode = AccountPrefs::INSTALL_AUTOMATICALLY;
    settings.bShouldShowUpdatesOnToolbar = true;
    settings.bLocalWantsNotifications = true;

    auto* page = OpenAccountPage();
    ASSERT_NE (page, nullptr);
    EXPECT_EQ (page->emailField->getText(), store.email);
    EXPECT_TRUE (page->viewAccountButton->isEnabled());
    EXPECT_TRUE (page->autoInstallToggle->getToggleState());
    EXPECT_TRUE (page->updateStatusLabel->getText().isEmpty()) << "a fresh page without updates says nothing";
    SaveSnapshot (*editor, "account-page.png");

    ASSERT_TRUE (ClickAndWait (*page->viewAccountButton, [&] { return opened.size() == 1; }));
    EXPECT_EQ (opened[0], store.BaseAddress() + "/my/settings");

    // The modes form a radio group: choosing one must store its mode and also switch off the
    // toggle chosen before it.
    ASSERT_TRUE (ClickAndWait (*page->neverInstallToggle, [&] { return settings.UpdateMode == AccountPrefs::NEVER_INSTALL; }));
    EXPECT_FALSE (page->autoInstallToggle->getToggleState());
    ASSERT_TRUE (ClickAndWait (*page->askBeforeToggle, [&] { return settings.UpdateMode == AccountPrefs::ASK_BEFORE_INSTALLING; }));
    EXPECT_FALSE (page->neverInstallToggle->getToggleState());
    ASSERT_TRUE (ClickAndWait (*page->showOnToolbarToggle, [&] { return ! settings.bShouldShowUpdatesOnToolbar; }));

    // Notifications off reach the store's account settings.
    ASSERT_TRUE (ClickAndWait (*page->showNotificationsToggle, [&] { return ! store.allowNotifications.load(); }));
    EXPECT_FALSE (settings.bLocalWantsNotifications);

    // The check: the library is asked for at once, the answer shown at the timer's refresh.
    const int libraryRequests = store.Paths().size();
    // Not waited for by the click itself, since the text arrives only with a later timer tick. The
    // timer must then have stopped, or the page would go on refreshing with nothing left to
    // report.
    ClickOn (*page->checkForUpdateButton);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return page->updateStatusLabel->getText() == "No Update Found."; }));
    EXPECT_TRUE (page->updateStatusLabel->isEnabled());
    EXPECT_FALSE (page->isTimerRunning());
    EXPECT_TRUE (store.Paths().size() > libraryRequests);
    SaveSnapshot (*editor, "account-checked.png");

    // "Update Login Info" opens the sign-in window even while signed in; it signs in again.
    ASSERT_TRUE (ClickAndWait (*page->updateLoginButton, [&] {
        auto* window = Window();
        return window != nullptr && window->IsShown() && ShownInEditor (*window);
    }));
    auto& window = *Window();
    EXPECT_TRUE (window.instructionsLabel.getText().isEmpty());
    EXPECT_EQ (window.emailEditor.getText(), store.email);
    ASSERT_TRUE (PumpPendingMessages());
    SaveSnapshot (*editor, "account-signin-again.png");
    // Counts token requests by exact path. The start-up sign-in is already among them, so the
    // check compares with the count taken just before the click.
    auto signIns = [this] {
        int count = 0;
        for (const auto& path : store.Paths())
            count += path == "/oauth/token" ? 1 : 0;
        return count;
    };
    const int signInsBefore = signIns();
    // bSignedIn may still be true from the start-up, so the window's closing marks the end, and
    // the request count then proves a new sign-in.
    ASSERT_TRUE (ClickAndWait (window.loginButton, [&] { return ! window.IsShown() && client->bSignedIn.load(); }));
    EXPECT_EQ (signIns(), signInsBefore + 1) << "a second sign-in went out";
    EXPECT_EQ (page->emailField->getText(), store.email);

    // Closing the window writes the choices.
    auto& host = dynamic_cast<GuiManagerPrefsHost&> (panel->GetHost());
    ASSERT_TRUE (ClickAndWait (*host.GetPrefsDialog()->GetCloseButton(), [&] { return ! ShownInEditor (*panel); }));
    const auto written = ReadSettingsFile();
    EXPECT_EQ (written["UpdateMode"].getIntValue(), AccountPrefs::ASK_BEFORE_INSTALLING);
    EXPECT_FALSE (written["bShouldShowUpdatesOnToolbar"].getIntValue() != 0);
    EXPECT_FALSE (written["bLocalWantsNotifications"].getIntValue() != 0);
}

// Builds a page per stored mode without opening the window, since construction alone picks the
// toggle. Modes 0, 1 and 2 each have their own; 7 and -1 lie outside that range and end on the
// same toggle as 2.
TEST_F (AccountPage, UpdateModeSettingPicksTheRadioToggle)
{
    struct Case
    {
        int mode;
        const char* toggleOn;
    };
    const Case cases[] = { { 0, "Auto Install Updates" },
                           { 1, "Ask Before Updating" },
                           { 2, "Do Not Install Updates" },
                           { 7, "Do Not Install Updates" },
                           { -1, "Do Not Install Updates" } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        KXPrefs::get()->mSettings.UpdateMode = c.mode;
        AccountPrefs page (panel->GetHost());
        // Every lit radio toggle is collected, so two at once or none fails as well as the wrong
        // one. Toggles with group id 0 are independent choices and are left out.
        juce::StringArray on;
        for (auto* child : page.getChildren())
            if (auto* toggle = dynamic_cast<juce::ToggleButton*> (child); toggle != nullptr && toggle->getRadioGroupId() != 0)
                if (toggle->getToggleState())
                    on.add (toggle->getName());
        EXPECT_EQ (on, juce::StringArray (c.toggleOn));
    }
}

TEST_F (AccountPage, RefreshTidiesTheInstallerAndFollowsItsDownload)
{
    const juce::String installerId = "7427";
    KXPrefs::get()->mOtherSystemInstallerProductID = installerId;
    ASSERT_EQ (gui->GetSoftwareUpdater()->GetInstallerProductID(), installerId);
    auto& catalog = client->mCatalog;

    const auto oldInstaller = juce::File (Catalog::GetProductDownloadFolder (installerId)).getChildFile ("installer.run");
    ASSERT_TRUE (oldInstaller.getParentDirectory().createDirectory() && oldInstaller.replaceWithText ("old installer"));
    TCatItem installer;
    installer.productID = installerId;
    installer.name = "Installer";
    // Local revision 3 against 4 on the server, with a file path left over. Building the page must
    // clear the path, delete the file and raise 3 to 4.
    installer.revisionNumber = 3;
    installer.revisionNumberOnServer = 4;
    installer.filePath = oldInstaller.getFullPathName();
    catalog.UpdateItem (installer, false);

    {
        // No newer version on offer: the old download goes and the installer counts as current.
        CapturingLogger log;
        AccountPrefs page (panel->GetHost());
        EXPECT_GE (log.IndexOf ("Clearing filepath and deleting file (if there) for old installer"), 0);
        EXPECT_FALSE (oldInstaller.exists());
        TCatItem after;
        // Reads a fresh copy from the catalog; the local `installer` still holds the old path and
        // revision 3.
        ASSERT_GE (catalog.GetItemByID (installerId, after), 0);
        EXPECT_TRUE (after.filePath.isEmpty());
        EXPECT_EQ (after.revisionNumber, 4);
        EXPECT_TRUE (page.updateStatusLabel->getText().isEmpty());
    }

    // While the installer downloads, the status counts and the check waits; the timer brings it back.
    {
        // The queue is shared with the client, so it is changed under the client's lock, which is
        // let go before the page is built.
        const juce::ScopedLock sl (client->mLock);
        client->downloadPool.queue.add (installer);
    }
    AccountPrefs page (panel->GetHost());
    EXPECT_EQ (page.updateStatusLabel->getText(), "Downloading...(0%)");
    EXPECT_FALSE (page.checkForUpdateButton->isEnabled());
    EXPECT_EQ (page.getTimerInterval(), AccountPrefs::DOWNLOAD_REFRESH_MS);
    {
        const juce::ScopedLock sl (client->mLock);
        client->downloadPool.queue.clear();
    }
    // The emptied queue is noticed at a timer tick, so messages must run until the page has
    // stopped its timer.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return ! page.isTimerRunning(); }));
    EXPECT_TRUE (page.updateStatusLabel->getText().isEmpty());
    EXPECT_TRUE (page.checkForUpdateButton->isEnabled());
}
