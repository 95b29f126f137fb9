#pragma once

#include "prefs/PrefsPage.h"

#include <functional>
#include <memory>

class PrefsPageHost;

/** The "Account" preferences page: the store account's e-mail, signing in again, the account's web page, the
    software update check and status, the update mode, the toolbar's update item and the store's notifications.
    Refreshes on the store client's sign-in results while it shows, and on a timer while a check or the installer's
    download runs. Message thread. */
class AccountPrefs : public PrefsPage,
                     public juce::ActionListener,
                     public juce::Timer,
                     public juce::Button::Listener
{
public:
    static constexpr int PAGE_WIDTH = 450;
    static constexpr int PAGE_HEIGHT = 370;
    /** Refresh intervals: after "Check For Update", and while the installer downloads. */
    static constexpr int CHECK_REFRESH_MS = 500;
    static constexpr int DOWNLOAD_REFRESH_MS = 250;

    /** "UpdateMode" values. */
    enum UpdateMode
    {
        INSTALL_AUTOMATICALLY = 0,
        ASK_BEFORE_INSTALLING = 1,
        NEVER_INSTALL = 2
    };

    explicit AccountPrefs (PrefsPageHost& host);
    /** Leaves the store client's and the updater's listener lists. */
    ~AccountPrefs() override;

    /** The refresh: the account, then the update status. */
    void UpdatePrefPage() override;
    /** Stops the refresh timer. */
    void OnClose() override;

    void paint (juce::Graphics& g) override;
    void resized() override {}

    void buttonClicked (juce::Button* button) override;
    /** A sign-in result of the store client refreshes a page that shows. */
    void actionListenerCallback (const juce::String& message) override;
    void timerCallback() override;

    /** Opens web addresses; tests replace it. */
    std::function<bool (const juce::String& address)> openAddress;

    std::unique_ptr<juce::GroupComponent> updateGroup;
    std::unique_ptr<juce::Label> userNameLabel;
    std::unique_ptr<juce::TextEditor> emailField;
    std::unique_ptr<juce::TextButton> updateLoginButton;
    std::unique_ptr<juce::ToggleButton> askBeforeToggle;
    std::unique_ptr<juce::TextButton> viewAccountButton;
    std::unique_ptr<juce::TextButton> checkForUpdateButton;
    std::unique_ptr<juce::Label> updateStatusLabel;
    std::unique_ptr<juce::Label> statusCaption;
    std::unique_ptr<juce::ToggleButton> showNotificationsToggle;
    std::unique_ptr<juce::ToggleButton> autoInstallToggle;
    std::unique_ptr<juce::ToggleButton> neverInstallToggle;
    std::unique_ptr<juce::ToggleButton> showOnToolbarToggle;

private:
    /** One of the radio toggles turned on: stores `mode` and lets the editor act on it. */
    void OnUpdateModeChosen (UpdateMode mode, bool updatesAvailable);
    /** The status line's text for the update state now. */
    juce::String ChooseStatus();

    PrefsPageHost& mHost;
    /** The user pressed "Check For Update" on this page. */
    bool mCheckRequested = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AccountPrefs)
};
