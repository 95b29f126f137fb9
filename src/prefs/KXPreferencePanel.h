#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

class KXCore;
class PrefPage;
class PrefsPageHost;
class PluginPrefsPage;

/** The preferences window: a row of page buttons over the selected page, shown in the modal in-editor dialog
    "Settings". One per GUI manager. Offers the built-in pages and the pages the module registers through the host
    interface, before or after the built-in ones. A page's component exists only while the page is selected.
    Closing the dialog tells the page, remembers its name in "lastPrefPage", announces "Prefs_Changed" and writes
    the settings file. Message thread. */
class KXPreferencePanel : public juce::PreferencesPanel
{
public:
    static constexpr int BUTTON_SIZE = 64;
    static constexpr int WINDOW_WIDTH = 500;
    static constexpr int WINDOW_HEIGHT = 400;

    /** The window of the instance of `core`, made by its GUI manager's initialisation. */
    explicit KXPreferencePanel (KXCore* core);
    /** Deletes a dialog that still exists; the module's pages are only forgotten (they belong to the module). */
    ~KXPreferencePanel() override;

    //==============================================================================
    /** Opens the window over the editor: adds the page buttons the first time, shows the dialog, refreshes the page
        shown and selects the remembered page. */
    void Open();

    /** The page factory: a new component for `pageName`, owned by the panel from then on, or null. */
    juce::Component* createComponentForPage (const juce::String& pageName) override;

    /** The dialog's close button: tells the shown page, stores and announces the settings, writes them. Returns
        true, so the dialog closes. */
    bool OnDialogClose();

    /** Adds one page button per registered module page, in registration order, with the page's own icons. */
    void AddCustomPages();

    //==============================================================================
    // The module's pages (host interface operations 292-294).
    /** Appends `page`; no check for null or repeats. */
    void RegisterModulePage (PrefPage* page) { mModulePages.add (page); }
    /** Removes the first occurrence of `page`; the page is not deleted. A copy of it on show stops relaying to it
        once the page is no longer registered. */
    void UnregisterModulePage (PrefPage* page);
    /** Module pages before the built-in ones; has an effect only before the first opening. */
    void SetModulePagesFirst (bool first) { mModulePagesFirst = first; }

    const juce::Array<PrefPage*>& GetModulePages() const { return mModulePages; }
    /** The component of the page shown, or null. */
    juce::Component* GetCurrentPage() const;

    /** The window of the instance of `core`, or null. Message thread. */
    static KXPreferencePanel* ForCore (const KXCore* core);
    /** The editor side that shows the window and serves its pages. */
    PrefsPageHost& GetHost() const { return *mHost; }

    /** A module page's title: its text as UTF-8 (8-bit when the bytes are not UTF-8); empty for null. */
    static juce::String ModulePageTitle (PrefPage& page);

private:
    /** Adds the buttons of the built-in pages (and the module's, around them) once. */
    void AddPages();

    juce::OwnedArray<juce::Drawable> mPageIcons;
    KXCore* mCore;
    std::unique_ptr<PrefsPageHost> mHost;
    /** The next live window of the process, for `ForCore`. */
    KXPreferencePanel* mNextPanel = nullptr;
    juce::String mLastPageName;
    juce::Array<PrefPage*> mModulePages;
    bool mPagesAdded = false;
    bool mModulePagesFirst = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXPreferencePanel)
};
