#pragma once

#include "core/base/SafeDialogListener.h"
#include "core/base/TPresetStruct.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class PresetManager;

/** A combo box that declines every key, so arrow keys and Return reach its window; its text editor, opened by a
    click, still takes typing. */
class ComboBox_IgnoreKeys : public juce::ComboBox
{
public:
    using juce::ComboBox::ComboBox;
    bool keyPressed (const juce::KeyPress&) override { return false; }
};

/** The content of the window in which the user names, files and types a preset before it is saved: collection,
    category, name, keywords and type. `DoSaveWindow` fills it from the preset manager; Save works out the target
    file, asks before overwriting an existing one and hands the record to the manager's saving. The frame and the
    overwrite question belong to the editor, reached through `onClose` and `onAskOverwrite`; the question's answer
    comes back through `OnSafeMsgButtonClicked`. Message thread. */
class SavePresetWindow : public juce::Component,
                         public SafeDialogListener,
                         private juce::AsyncUpdater,
                         private juce::ComboBox::Listener,
                         private juce::Button::Listener
{
public:
    static constexpr int WIDTH = 425;
    static constexpr int HEIGHT = 310;
    /** The frame's place in the editor; its height adds the title bar's. */
    static constexpr int FRAME_X = 115;
    static constexpr int FRAME_Y = 40;
    static constexpr int FRAME_EXTRA_HEIGHT = 31;
    static constexpr const char* DIALOG_ID = "SavePreset";
    static constexpr const char* OVERWRITE_ID = "saveOverExisting";

    explicit SavePresetWindow (PresetManager& manager);
    ~SavePresetWindow() override;

    /** Hides the "Type:" label and its two preset-type buttons. */
    void HidePresetTypeControls();

    /** Fills every field from the preset manager and arranges the initial keyboard focus; the caller shows the frame. */
    void DoSaveWindow (juce::Component* unused = nullptr);
    /** Refills the category choices (the chosen collection does not change them) and shows the default category. */
    void OnNewCollectionChosen();
    /** Save: hands the record to the manager and closes, or asks first when the file exists. Empty category or name
        does nothing. */
    void Save();
    /** The overwrite question's answer: Yes (3) saves and closes; anything else leaves the window open. */
    bool OnSafeMsgButtonClicked (const juce::String& dialogId, int button, const juce::var&);
    /** The frame's close button: the window closes without a save, so no preset waits to be loaded any more. */
    bool OnDialogClose (juce::String dialogId) override;

    /** Closes the frame. */
    std::function<void()> onClose;
    /** Asks "Overwrite existing preset?" with Yes, No and Cancel, id "saveOverExisting". */
    std::function<void()> onAskOverwrite;

    juce::Label mCollectionLabel { {}, "Collection:" };
    ComboBox_IgnoreKeys mCollection { "Collection" };
    juce::Label mCategoryLabel { {}, "Category:" };
    juce::ComboBox mCategory { "Category" };
    juce::Label mNameLabel { {}, "Name:" };
    juce::TextEditor mName { "Name" };
    juce::Label mKeywordsLabel { {}, "Keywords:" };
    juce::TextEditor mKeywords { "Keywords" };
    juce::Label mTypeLabel { {}, "Type:" };
    juce::ToggleButton mEffectType { "Effect" };
    juce::ToggleButton mInstrumentType { "Instrument" };
    juce::TextButton mSave { "Save" };
    juce::TextButton mCancel { "Cancel" };

    /** The record Save hands over (kept while the overwrite question is open). */
    TPresetStruct recordToSave;
    /** The current preset as listed, refreshed on every show. */
    TPresetStruct currentListed;

    //==============================================================================
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;

private:
    void handleAsyncUpdate() override;
    void comboBoxChanged (juce::ComboBox* combo) override;
    void buttonClicked (juce::Button* button) override;
    /** Hands `recordToSave` to the manager's saving and closes the window, whatever the result. */
    void SavePresetInternal();
    void Close();
    void ClearPendingLoad();

    static constexpr int PRESET_TYPE_RADIO_GROUP = 1;

    PresetManager& manager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SavePresetWindow)
};
