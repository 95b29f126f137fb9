/*
 * Builds the account page and keeps its e-mail and update status current by asking the host again
 * on every refresh. Sign-in results, timer ticks and a press of the check button all lead to
 * UpdatePrefPage(), which has ChooseStatus() pick the status text. That choice also starts or
 * stops the timer and switches the check button, so it must run for polling to end. Clicks go
 * either to the host or into the shared preferences, and the toggles are set from those
 * preferences once, in the constructor.
 */
#include "prefs/AccountPrefs.h"

#include "core/base/MessageConstants.h"
#include "core/base/UtilityFunctions.h"
#include "prefs/KXPrefs.h"
#include "prefs/PrefsPageHost.h"
#include "prefs/PrefsPageWidgets.h"

namespace
{
constexpr int UPDATE_RADIO_GROUP = 1;
constexpr juce::uint32 EMAIL_BACKGROUND = 0xFF31353A;
const char* const ACCOUNT_SETTINGS_PATH = "/my/settings";
const char* const NO_UPDATE_FOUND = "No Update Found.";

/** Whether `c` and its parents are visible up to a window on the desktop; asks the window system nothing. */
bool IsOnScreen (const juce::Component& c)
{
    // The first visible ancestor that is on the desktop settles the answer. A chain that ends
    // without one counts as off screen, as with a page not yet placed in a window.
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
        if (! p->isVisible())
            return false;
        else if (p->isOnDesktop())
            return true;
    return false;
}
} // namespace

AccountPrefs::AccountPrefs (PrefsPageHost& host) : openAddress (OpenFolderOrAddress), mHost (host)
{
    using PrefsPageWidgets::Add;
    const auto right = juce::Justification::centredRight;

    Add (*this, updateGroup, new juce::GroupComponent ({}, juce::translate ("Software Update")), "new group", { 16, 80, 384, 192 });
    Add (*this, userNameLabel, PrefsPageWidgets::MakeLabel (juce::translate ("Email:"), right), "User Name Label", { 16, 16, 80, 24 });

    auto& email = Add (*this, emailField, new juce::TextEditor(), "Email", { 104, 16, 296, 24 });
    email.setMultiLine (false);
    email.setReturnKeyStartsNewLine (false);
    email.setReadOnly (true);
    email.setScrollbarsShown (false);
    email.setCaretVisible (false);
    email.setPopupMenuEnabled (false);
    email.setColour (juce::TextEditor::textColourId, juce::Colours::white);
    email.setColour (juce::TextEditor::backgroundColourId, juce::Colour (EMAIL_BACKGROUND));

    Add (*this, updateLoginButton, new juce::TextButton (juce::translate ("Update Login Info")), "Update Login", { 104, 48, 136, 24 });
    Add (*this, askBeforeToggle, new juce::ToggleButton (juce::translate ("Ask Before Installing Updates")), "Ask Before Updating", { 40, 184, 256, 24 });
    Add (*this, viewAccountButton, new juce::TextButton (juce::translate ("View Account Settings")), "viewAccount", { 248, 48, 152, 24 });
    Add (*this, checkForUpdateButton, new juce::TextButton (juce::translate ("Check For Update")), "check for update", { 43, 104, 150, 24 });

    Add (*this, updateStatusLabel, PrefsPageWidgets::MakeLabel (juce::translate ("Update Not Found"), juce::Justification::centredLeft), "update status", { 88, 132, 208, 24 });
    updateStatusLabel->setFont (juce::Font (PrefsPageWidgets::LABEL_FONT_HEIGHT, juce::Font::bold));
    Add (*this, statusCaption, PrefsPageWidgets::MakeLabel (juce::translate ("Status:"), right), "Status Label", { 32, 132, 62, 24 });

    Add (*this, showNotificationsToggle, new juce::ToggleButton (juce::translate ("Show Notifications From Brisel Audio")), "Show Notifications", { 16, 280, 432, 24 });
    Add (*this, autoInstallToggle, new juce::ToggleButton (juce::translate ("Automatically Install Updates")), "Auto Install Updates", { 40, 160, 256, 24 });
    Add (*this, neverInstallToggle, new juce::ToggleButton (juce::translate ("Never Install Updates")), "Do Not Install Updates", { 40, 208, 256, 24 });
    Add (*this, showOnToolbarToggle, new juce::ToggleButton ("Show Updates On Toolbar"), "Show Updates On Toolbar", { 40, 234, 328, 24 });

    // Within one group JUCE switches the other radios off when one goes on, and a user's click
    // also sends buttonClicked() for the one that went off.
    for (auto* radio : { askBeforeToggle.get(), autoInstallToggle.get(), neverInstallToggle.get() })
        radio->setRadioGroupId (UPDATE_RADIO_GROUP);
    juce::Button* const buttons[] = { updateLoginButton.get(), askBeforeToggle.get(), viewAccountButton.get(),
                                      checkForUpdateButton.get(), showNotificationsToggle.get(), autoInstallToggle.get(),
                                      neverInstallToggle.get(), showOnToolbarToggle.get() };
    for (auto* button : buttons)
        button->addListener (this);

    setSize (PAGE_WIDTH, PAGE_HEIGHT);

    mHost.ListenToUpdater (*this, true);
    UpdatePrefPage();
    mHost.ListenToStore (*this, true);

    // The toggles already have this page as listener, so they are set without notification;
    // otherwise opening the page would act as if the user had clicked. UpdatePrefPage() doesn't
    // touch them, so later refreshes leave them as they are.
    const auto& s = KXPrefs::get()->mSettings;
    showNotificationsToggle->setToggleState (s.bLocalWantsNotifications, juce::dontSendNotification);
    showOnToolbarToggle->setToggleState (s.bShouldShowUpdatesOnToolbar, juce::dontSendNotification);
    // A stored mode other than the first two values shows as "Never Install Updates".
    auto& modeToggle = s.UpdateMode == INSTALL_AUTOMATICALLY   ? autoInstallToggle
                       : s.UpdateMode == ASK_BEFORE_INSTALLING ? askBeforeToggle
                                                               : neverInstallToggle;
    modeToggle->setToggleState (true, juce::dontSendNotification);
}

AccountPrefs::~AccountPrefs()
{
    stopTimer();
    // Takes back both registrations made in the constructor, in reverse order.
    mHost.ListenToStore (*this, false);
    mHost.ListenToUpdater (*this, false);
}

//==============================================================================
void AccountPrefs::UpdatePrefPage()
{
    emailField->setText (mHost.GetAccountEmail(), false);
    viewAccountButton->setEnabled (mHost.IsSignedIn());
    // Without an updater the status label, the check button and the timer stay as they are; only
    // the account part above is refreshed.
    if (! mHost.HasSoftwareUpdater())
        return;

    const auto status = ChooseStatus();
    // The label is enabled for this one text and greyed for the others. The comparison is by
    // content, so the constant must stay the one ChooseStatus() returns.
    updateStatusLabel->setEnabled (status == NO_UPDATE_FOUND);
    updateStatusLabel->setText (status, juce::dontSendNotification);
}

// More than a getter: besides choosing the text it sets the timer and the check button to match
// the download state. A running download wins over an update that is ready or found.
juce::String AccountPrefs::ChooseStatus()
{
    // Asked on every refresh, before the download percentage, even when that percentage then
    // decides the text.
    const bool readyOnDisk = mHost.TidyInstallerDownload();
    const bool softwareUpdate = mHost.SoftwareUpdateFound();
    const bool moduleUpdate = mHost.ModuleUpdateFound();

    // A negative percentage means no download; 0 already counts as one. With 42 the text is
    // "Downloading...(42%)".
    if (const int percent = mHost.InstallerDownloadPercent(); percent >= 0)
    {
        // Only an idle timer is started, so the refreshes that the timer itself causes don't
        // restart it each time.
        if (! isTimerRunning())
        {
            checkForUpdateButton->setEnabled (false);
            startTimer (DOWNLOAD_REFRESH_MS);
        }
        return "Downloading...(" + juce::String (percent) + "%)";
    }

    // No download is running, so polling ends here and the button works again. After a press of
    // the check button this is what stops the timer at its first tick, unless a download has begun
    // by then.
    stopTimer();
    checkForUpdateButton->setEnabled (true);
    // Needs both: an installer on disk without a found software update doesn't count as ready, and
    // a module update alone gives "Update Found!" below.
    if (softwareUpdate && readyOnDisk)
        return "Update Ready To Install.";
    if (softwareUpdate || moduleUpdate)
        return "Update Found!";
    // Stays empty until the user has asked for a check, so a freshly opened page doesn't claim a
    // search that nobody started.
    return mCheckRequested ? NO_UPDATE_FOUND : "";
}

void AccountPrefs::OnClose()
{
    stopTimer();
}

void AccountPrefs::timerCallback()
{
    UpdatePrefPage();
}

void AccountPrefs::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (BACKGROUND));
}

void AccountPrefs::actionListenerCallback (const juce::String& message)
{
    // A hidden page skips the refresh; the message is not kept for later.
    if (! IsOnScreen (*this))
        return;
    if (message == CW_RESULT_LOGGED_IN || message == CW_RESULT_LOGIN_FAILED || message == CW_RESULT_NO_INTERNET)
        UpdatePrefPage();
}

//==============================================================================
void AccountPrefs::buttonClicked (juce::Button* button)
{
    const bool updatesAvailable = mHost.HasUpdatesAvailable();
    auto& s = KXPrefs::get()->mSettings;
    const bool on = button->getToggleState();

    if (button == updateLoginButton.get())
    {
        mHost.ShowSignInWindow();
    }
    else if (button == viewAccountButton.get())
    {
        openAddress (mHost.GetStoreAddress() + ACCOUNT_SETTINGS_PATH);
    }
    else if (button == checkForUpdateButton.get())
    {
        mHost.RequestUserProducts();
        // The order matters. This refresh can stop the timer, so the timer is started after it.
        // The flag is set last, so a first press doesn't show "No Update Found." at once; the tick
        // 500 ms later does, if nothing has turned up.
        UpdatePrefPage();
        startTimer (CHECK_REFRESH_MS);
        mCheckRequested = true;
    }
    else if (button == showNotificationsToggle.get())
    {
        // The store client records the choice and sends it in one step, under the lock its worker uses for it.
        mHost.SendNotificationsChoice (on);
    }
    else if (button == autoInstallToggle.get() && on)
    {
        // The test for `on` in the radio branches drops the click JUCE sends for the radio being
        // switched off. Without it, going from automatic to ask would first apply the automatic
        // mode again.
        OnUpdateModeChosen (INSTALL_AUTOMATICALLY, updatesAvailable);
    }
    else if (button == askBeforeToggle.get() && on)
    {
        OnUpdateModeChosen (ASK_BEFORE_INSTALLING, updatesAvailable);
    }
    else if (button == neverInstallToggle.get() && on)
    {
        OnUpdateModeChosen (NEVER_INSTALL, updatesAvailable);
    }
    else if (button == showOnToolbarToggle.get())
    {
        // Here the item shows only in the ask mode: with updates waiting and the toggle on, the
        // automatic mode still passes false.
        s.bShouldShowUpdatesOnToolbar = on;
        mHost.ShowUpdateItem (on && updatesAvailable && s.UpdateMode == ASK_BEFORE_INSTALLING);
    }
}

void AccountPrefs::OnUpdateModeChosen (UpdateMode mode, bool updatesAvailable)
{
    auto& s = KXPrefs::get()->mSettings;
    // Stored before the host is called, so whatever reads the preferences from there on finds the
    // new mode.
    s.UpdateMode = mode;
    // NEVER_INSTALL makes no call for the toolbar item here; the host only hears of the mode
    // change below.
    if (mode != NEVER_INSTALL)
        mHost.ShowUpdateItem (updatesAvailable && s.bShouldShowUpdatesOnToolbar);
    mHost.OnUpdateModeChanged();
}
