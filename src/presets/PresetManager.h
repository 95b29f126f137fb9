#pragma once

#include "core/base/TPresetStruct.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

class KXCore;
class PresetDB;
class PresetSearchHeader;
class SavePresetWindow;

/** The per-instance preset manager; it attaches to the process-wide preset database. Message thread. */
class PresetManager : public juce::ActionBroadcaster,
                      private juce::ActionListener
{
public:
    PresetManager (KXCore* core, const juce::String& presetExtension);
    ~PresetManager() override;

    /** Hides the preset-type controls of the save window and the search header (instruments have no FX presets). */
    void HidePresetTypeControls();

    PresetSearchHeader& GetSearchHeader() { return *mSearchHeader; }
    SavePresetWindow& GetSaveWindow() { return *mSaveWindow; }

    /** The process-wide preset database; null before the first manager is made and after the last one went. */
    static PresetDB* presetDB;

    /** One category of the browser's list with its presets, in the category's order. */
    struct Category
    {
        juce::String name;
        juce::Array<TPresetStruct> presets;
    };

    /** The number of presets in the current category; 0 when the current category index is outside the list. */
    int NumPresetsInCurrentCategory() const;

    std::vector<Category> mCategories;
    int mCurrentCategory = 0;
    int mCurrentPreset = -1;
    /** The current preset's record. */
    TPresetStruct mCurrentPresetRecord;
    /** Raised only while the host's plug-in state is being restored. */
    bool mLoadingHostState = false;

private:
    KXCore* mCore;
    juce::String mPresetExtension;
    std::unique_ptr<PresetSearchHeader> mSearchHeader;
    std::unique_ptr<SavePresetWindow> mSaveWindow;

    /** Messages of the preset database ("pdb_update_everything", "pdb_update_recent"). */
    void actionListenerCallback (const juce::String& message) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
