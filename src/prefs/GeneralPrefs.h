#pragma once

#include "prefs/PrefsPage.h"

#include <memory>

class PrefsPageHost;

/** The "General" preferences page: the user preset folder (typed, browsed or reset to the default), undo for mouse
    edits, the usage log with a button that shows its folder, and clearing every cache of the product. Message
    thread. */
class GeneralPrefs : public PrefsPage,
                     public juce::Button::Listener,
                     public juce::Label::Listener
{
public:
    static constexpr int PAGE_WIDTH = 600;
    static constexpr int PAGE_HEIGHT = 400;

    explicit GeneralPrefs (PrefsPageHost& host);
    ~GeneralPrefs() override;

    void UpdatePrefPage() override;
    void paint (juce::Graphics& g) override;
    void resized() override {}

    void editorShown (juce::Label* label, juce::TextEditor& editor) override;
    void buttonClicked (juce::Button* button) override;
    void labelTextChanged (juce::Label* label) override;

    /** Clears the log folder, the module folder, the catalog cache and the waveform thumbnails, restarts the store
        client's fetches when signed in, and tells the user. */
    void ClearCache();

    /** The folder the label shows: the user preset folder, or the default one. */
    juce::String CurrentPresetFolder();

    /** Whether a typed folder can be the user preset folder: an absolute path outside the factory folder
        `factoryFolder`, whose nearest existing part is a folder (so it exists or can be made). */
    static bool IsUsableTypedFolder (const juce::String& path, const juce::String& factoryFolder);

    std::unique_ptr<juce::GroupComponent> presetGroup;
    std::unique_ptr<juce::ToggleButton> undoToggle;
    std::unique_ptr<juce::TextButton> clearCacheButton;
    std::unique_ptr<juce::ToggleButton> logToggle;
    std::unique_ptr<juce::TextButton> showLogButton;
    std::unique_ptr<juce::Label> folderLabel;
    std::unique_ptr<juce::TextButton> chooseFolderButton;
    std::unique_ptr<juce::TextButton> defaultFolderButton;
    std::unique_ptr<juce::ToggleButton> loadLastPresetToggle;

private:
    void ChooseFolder();
    /** Applies `path` as the user preset folder; shows the folder-error box when refused. */
    bool ApplyPresetFolder (const juce::String& path);
    void ShowFolderError();
    PrefsPageHost& mHost;
    std::unique_ptr<juce::FileChooser> mChooser;
    /** The folder chooser is open: the editor holds the module's boxes back meanwhile. */
    bool chooserOpen = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GeneralPrefs)
};
