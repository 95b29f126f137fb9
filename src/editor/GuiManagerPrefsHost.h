#pragma once

#include "core/base/SafeDialogListener.h"
#include "prefs/PrefsPageHost.h"

#include <memory>

class CableMgr;
class GuiManager;
class KXPreferencePanel;
class SafeDialog;

/** The editor's side of the preferences window: shows it in the GUI manager's modal dialog and serves its pages
    with the preset folder, the caches, the themes, message boxes and the editor's size. Owned by the window, which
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

    /** The dialog's close button: the window stores and announces the settings. */
    bool OnDialogClose (juce::String dialogID) override;

private:
    /** The instance's cable manager, or null. */
    CableMgr* Cables() const;

    GuiManager* mGui;
    KXPreferencePanel& mPanel;
    std::unique_ptr<SafeDialog> mDialog;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuiManagerPrefsHost)
};
