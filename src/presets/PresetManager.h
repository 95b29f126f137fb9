#pragma once

#include "core/base/TPresetStruct.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class KXCore;
class PresetDB;
class PresetSearchHeader;
class SavePresetWindow;

/** The per-instance preset manager; it attaches to the process-wide preset database. Its change message tells
    that the current preset was loaded, saved or cleared. Message thread. */
class PresetManager : public juce::ActionBroadcaster,
                      public juce::ChangeBroadcaster,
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

    /** Loads the preset at `index` of the current category: its file, or its factory twin when the file is gone.
        An index without a preset makes the current index -1 and sends the change message. True when a file was
        applied. */
    bool LoadPreset (int index);
    /** Reads the preset file at `path` and applies it; the record takes its name, location and category. False,
        with a log line, for a file that cannot be read or applied. */
    bool LoadPreset (const juce::String& path, bool deferCompletion);
    /** Writes the current sound to the record's file (whole: temporary sibling, then rename). On success the record
        becomes the current preset and the change message goes out; false, with a log line, otherwise. */
    bool SavePreset (TPresetStruct& record, bool overwrite);
    /** Replaces the current preset by the initial patch and a blank record. */
    void ClearPreset();
    /** Loads the next (+1) or previous (-1) preset of the current category, wrapping round; from no current preset
        the first. */
    void GoToNextPreset (int step);
    /** Whether a factory copy of the current preset exists. */
    bool IsCurrentPresetFactoryPreset() const;

    /** Shows the preset drop-down list below `item` at `position` (toolbar coordinates). The list is not built yet:
        the request is logged. */
    void ShowPresetDropDown (juce::Component* item, juce::Point<int> position);
    /** Whether the preset drop-down list is on screen. */
    bool IsPresetDropDownShowing() const { return false; }

    /** What the instance applies and captures of a preset ("pd" and "mappings" of a preset tree); set by the core
        that owns the manager. `applyPresetTree` answers whether the tree was applied. */
    std::function<bool (const juce::ValueTree& preset)> applyPresetTree;
    std::function<void (juce::ValueTree& preset)> fillPresetTree;
    std::function<void()> applyInitialPatch;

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

    /** Position of the preset file `path` in the current category, -1 when it is not listed. */
    int IndexOfPath (const juce::String& path) const;

    /** Messages of the preset database ("pdb_update_everything", "pdb_update_recent"). */
    void actionListenerCallback (const juce::String& message) override;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
