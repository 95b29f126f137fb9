#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class KXCore;
class KXPreferencePanel;

/** What the preferences window and its pages need of the editor they belong to: the dialog that shows the window,
    message boxes, the preset folder, the caches, the panel's themes, the editor's size and the store account. The
    editor side provides it (`MakePrefsPageHost`); the pages reach nothing above the preferences any other way.
    Message thread. */
class PrefsPageHost
{
public:
    virtual ~PrefsPageHost() = default;

    //==============================================================================
    /** Shows `window` in the modal in-editor dialog titled `title`, centred over the editor, shrunk to fit it;
        makes the dialog on first use. The dialog's close button calls `KXPreferencePanel::OnDialogClose`. */
    virtual void ShowPrefsDialog (juce::Component& window, const juce::String& title) = 0;
    /** Whether the dialog exists, and whether it still shows `window`. */
    virtual bool PrefsDialogExists() const = 0;
    virtual bool PrefsDialogShows (const juce::Component& window) const = 0;
    /** Closes and deletes the dialog, when there is one. */
    virtual void DeletePrefsDialog() = 0;

    /** A message box with one button, answered by nobody; `icon` is the message-box icon kind (2 warning,
        3 information). With `toggleText` the box carries a check box. */
    virtual void ShowMessageBox (const juce::String& dialogId, const juce::String& title, const juce::String& message,
                                 int icon, const juce::String& toggleText = {}) = 0;

    //==============================================================================
    // General page.
    /** The user preset folder, or empty when none is set. */
    virtual juce::String GetUserPresetFolder() = 0;
    virtual juce::String GetDefaultPresetFolder() = 0;
    virtual juce::String GetFactoryPresetFolder() = 0;
    /** Makes `path` the user preset folder; false when it is refused. */
    virtual bool SetUserPresetFolder (const juce::String& path) = 0;
    /** Marks a native file chooser as open or closed. */
    virtual void SetFileChooserOpen (bool isOpen) = 0;
    /** Clears the caches beyond the log: the module folder, the catalog cache, the store client's last answers
        (fetching anew when signed in) and the waveform thumbnails, in this order. */
    virtual void ClearStoreAndSoundCaches() = 0;

    //==============================================================================
    // Interface page.
    /** The panel's theme names in order; empty without a loaded panel. */
    virtual juce::StringArray GetThemes() = 0;
    virtual juce::String GetActiveTheme() = 0;
    virtual juce::String GetDefaultTheme() = 0;
    /** The delay before a value bubble opens over a resting mouse. */
    virtual void SetTooltipDelay (int delayMs) = 0;
    virtual void EnableMPEMode (bool on) = 0;
    /** Gives the editor window the panel's natural size. */
    virtual void ResetWindowSize() = 0;

    //==============================================================================
    // Cables page. Without a cable manager the settings change alone.
    /** Stores the signal-dot density (clamped to 0..1) and switches the dots on or off. */
    virtual void SetSignalDensity (double density) = 0;
    /** Updates every cable once from the settings and repaints them. */
    virtual void UpdateAllCables() = 0;
    /** Rebuilds every cable's shape (after a thickness change), animating when the settings say so, and repaints. */
    virtual void RebuildAllCables() = 0;

    //==============================================================================
    // Account page: the store client, the catalog, the software updater and the toolbar.
    /** The account e-mail the store client holds (empty when none), and whether it is signed in. */
    virtual juce::String GetAccountEmail() = 0;
    virtual bool IsSignedIn() = 0;
    /** The web address of the store server in use (normal or test), without a trailing "/". */
    virtual juce::String GetStoreAddress() = 0;
    /** Opens the store's sign-in window over the editor, also while signed in. */
    virtual void ShowSignInWindow() = 0;
    /** Asks the store for the user's products. */
    virtual void RequestUserProducts() = 0;
    /** Records the notifications choice in the preferences (awaiting the store's confirmation) and sends it to the
        store. */
    virtual void SendNotificationsChoice (bool on) = 0;
    /** Starts or stops `listener` hearing the store client's status messages. */
    virtual void ListenToStore (juce::ActionListener& listener, bool listen) = 0;
    /** Starts or stops `listener` hearing the software updater; false, doing nothing, once there is no updater. */
    virtual bool ListenToUpdater (juce::ActionListener& listener, bool listen) = 0;
    virtual bool HasSoftwareUpdater() = 0;
    /** Whether the store offers a newer version of the running software. */
    virtual bool SoftwareUpdateFound() = 0;
    /** Whether the server's compatible build of the module differs from the installed one. */
    virtual bool ModuleUpdateFound() = 0;
    /** Has the software updater tidy the installer's download in the catalog (files go only inside the product's
        own folders). True when the latest installer lies on disk; false without an installer product. */
    virtual bool TidyInstallerDownload() = 0;
    /** The percentage of the installer's download while it runs (0 while queued); -1 when none runs. */
    virtual int InstallerDownloadPercent() = 0;
    /** Whether any product download, software update or newer module build waits. */
    virtual bool HasUpdatesAvailable() = 0;
    /** Shows or removes the toolbar's update item. */
    virtual void ShowUpdateItem (bool show) = 0;
    /** The update mode changed: the editor downloads or tidies by it. */
    virtual void OnUpdateModeChanged() = 0;
};

/** The editor's host for `panel`, the preferences window of the instance of `core`. Defined by the editor side. */
std::unique_ptr<PrefsPageHost> MakePrefsPageHost (KXCore* core, KXPreferencePanel& panel);
