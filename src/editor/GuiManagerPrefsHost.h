#pragma once

#include "core/base/SafeDialogListener.h"
#include "prefs/PrefsPageHost.h"

#include <memory>

class CableMgr;
class GuiManager;
class KXPreferencePanel;
class SafeDialog;
class SoftwareUpdater;

/** The editor's side of the preferences window: shows it in the GUI manager's modal dialog and serves its pages
    with the preset folder, the caches, the themes, message boxes, the editor's size and the store account. Owned by the window, which
    the GUI manager owns. Message thread. */
class GuiManagerPrefsHost : public PrefsPageHost,
                            public SafeDialogListener
{
public:
    /** `gui` is the instance's GUI manager (null gives a host that shows nothing); `panel` the window whose close
        button the dialog reports to. */
    GuiManagerPrefsHost (GuiManager* gui, KXPreferencePanel& panel);
    ~GuiManagerPrefsHost() override;

    SafeDialog* GetPrefsDialog() const;

    void ShowPrefsDialog (juce::Component& window, const juce::String& title) override;
    bool PrefsDialogExists() const override;
    bool PrefsDialogShows (const juce::Component& window) const override;
    void DeletePrefsDialog() override;
    void ShowMessageBox (const juce::String& dialogId, const juce::String& title, const juce::String& message, int icon,
                         const juce::String& toggleText) override;

    juce::String GetUserPresetFolder() override;
    juce::String GetDefaultPresetFolder() override;
    juce::String GetFactoryPresetFolder() override;
    bool SetUserPresetFolder (const juce::String& path) override;
    void SetFileChooserOpen (bool isOpen) override;
    void ClearStoreAndSoundCaches() override;

    juce::StringArray GetThemes() override;
    juce::String GetActiveTheme() override;
    juce::String GetDefaultTheme() override;
    void SetTooltipDelay (int delayMs) override;
    void EnableMPEMode (bool on) override;
    void ResetWindowSize() override;
    void SetSignalDensity (double density) override;
    void UpdateAllCables() override;
    void RebuildAllCables() override;

    juce::String GetAccountEmail() override;
    bool IsSignedIn() override;
    juce::String GetStoreAddress() override;
    void ShowSignInWindow() override;
    void RequestUserProducts() override;
    void SendNotificationsChoice (bool on) override;
    void ListenToStore (juce::ActionListener& listener, bool listen) override;
    bool ListenToUpdater (juce::ActionListener& listener, bool listen) override;
    bool HasSoftwareUpdater() override;
    bool SoftwareUpdateFound() override;
    bool ModuleUpdateFound() override;
    bool TidyInstallerDownload() override;
    int InstallerDownloadPercent() override;
    bool HasUpdatesAvailable() override;
    void ShowUpdateItem (bool show) override;
    void OnUpdateModeChanged() override;

    /** The dialog's close button: the window stores and announces the settings. */
    bool OnDialogClose (juce::String dialogID) override;

private:
    /** The instance's cable manager, or null. */
    CableMgr* Cables() const;
    /** The GUI manager's software-update checker, or null. */
    SoftwareUpdater* Updater() const;

    GuiManager* mGui;
    KXPreferencePanel& mPanel;
    std::unique_ptr<SafeDialog> mDialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuiManagerPrefsHost)
};
