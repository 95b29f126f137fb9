#pragma once

#include "core/base/TPresetStruct.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class KXCore;
class PresetDB;
class PresetDropList;
class InstancePresetModel;
class PresetInstance;
class PresetSearchHeader;
class SavePresetWindow;

/** The per-instance preset manager: the current preset, the preset file writer and readers, saving, and the
    category lists of the browser and the host's programs, built from the process-wide preset database under the
    collection, type and search filters. It attaches to the database and rebuilds its lists on the database's update
    messages. Its change message tells that the current preset or the lists changed; `TakeSoundChange` tells the two
    apart. Message thread, but for the program snapshot (`GetPrograms`), which any thread may read.

    Accessors other views read: `mCurrentPresetRecord` (the current preset: its `displayName` is the name shown),
    `mCurrentPreset` (its index in the current category, -1 when not listed), `IsFavorite()` / `SetFavorite()` for the
    current preset; the modified flag is the core's `mPresetModified`. */
class PresetManager : public juce::ActionBroadcaster,
                      public juce::ChangeBroadcaster,
                      private juce::ActionListener,
                      private juce::AsyncUpdater
{
public:
    PresetManager (KXCore* core, const juce::String& presetExtension);
    ~PresetManager() override;

    /** Hides the preset-type controls of the save window and the search header (instruments have no FX presets). */
    void HidePresetTypeControls();

    PresetSearchHeader& GetSearchHeader();
    /** The drop-down browser, built with the manager and kept for its whole life. */
    PresetDropList& GetBrowser() { return *mBrowser; }
    /** The save window, built when it is first asked for (most instances never save a preset). */
    SavePresetWindow& GetSaveWindow();

    /** The editor of the instance: its tooltips, repaints, questions and save window; null detaches it (then the
        manager asks nothing and shows nothing). Presets are read and written through the core's model whether an
        editor is attached or not. The editor must outlive its attachment. */
    void SetInstance (PresetInstance* instance) { mInstance = instance; }

    /** The process-wide preset database; null before the first manager is made and after the last one went. */
    static PresetDB* presetDB;

    /** One category of the browser's list with its presets, in list order. */
    struct Category
    {
        juce::String name;
        juce::Array<TPresetStruct> presets;
    };

    /** The preset-type filter: 0 all, 1 effects, 2 instruments. */
    enum TPresetType : int
    {
        PRESET_TYPE_ALL = 0,
        PRESET_TYPE_FX = 1,
        PRESET_TYPE_INSTRUMENT = 2
    };

    //==============================================================================
    // Preset trees and files (PresetManager.cpp).

    /** Writes the whole sound into `tree`: the record's root properties, "pd", "mpe", "cables" and "mappings".
        `clearModified` clears the editor's dirty flag afterwards; `allMappings` writes the global mappings too. */
    void SavePreset (juce::ValueTree& tree, TPresetStruct& preset, bool clearModified, bool allMappings);
    /** Applies a preset tree (any root type). True when it was valid and had "pd". With `deferCompletion` a
        successful load stays marked as loading until the asynchronous completion has run. The load takes its place in
        the one order of values as it begins, or at `capturedAt` when not 0 (a program change as its block came):
        every value given after that wins over the preset, and every value given before it gives way. */
    bool LoadPreset (juce::ValueTree& tree, bool deferCompletion, std::uint64_t capturedAt = 0);
    /** Reads the preset file at `path` (bounded) and applies it; the record takes its location and, when it is
        listed in the current category, that entry. False, with a log line, when it cannot be read or applied, or
        while another load is being applied. */
    bool LoadPreset (const juce::String& path, bool deferCompletion, std::uint64_t capturedAt = 0);
    /** The same for a file whose tree its caller has read already with PresetFileReader: it is not read again. */
    bool LoadReadPreset (const juce::String& path, juce::ValueTree& tree, bool deferCompletion,
                         std::uint64_t capturedAt = 0);
    /** Replaces the sound by the initial patch and the record by an empty one. */
    void ClearPreset();

    /** The user path for collection / category / name (each one legal path component); with `preferExisting` its
        factory twin when only that exists as a file. */
    juce::String GetFilePathForSave (const juce::String& collection, const juce::String& category,
                                     const juce::String& name, bool preferExisting) const;
    /** Writes the sound to the record's `location` (a factory preset becomes a user copy) whole: a temporary
        sibling, then a rename, so a failed save leaves the old file and the database as they were and is reported
        to the user. On success the file is registered in the database and the recents, and becomes the current
        preset, and "saved_preset" is broadcast. True when the file was written. */
    bool SavePreset (TPresetStruct& preset, bool selectSaved);
    /** Clears the editor's "ignore the next undo change" flag and its dirty flag (refreshing the toolbar when it
        was set): the sound is the one just saved or about to be replaced. */
    void ClearModifiedMarks();
    /** Sends the change message for a change of the sound itself (a load, a save, a new preset), which the editor
        answers by clearing its modified mark. Every other change message tells of the lists alone (rebuilds,
        searches, filters, favourites, scans) and leaves the mark as it is. */
    void AnnounceSoundChanged();
    /** Whether `AnnounceSoundChanged` ran since the last call: the editor's change callback takes it (one callback
        may stand for several change messages). */
    bool TakeSoundChange() { return soundChanged.exchange (false); }
    /** Whether a factory preset exists at the factory twin of the current record's user path. */
    bool IsCurrentPresetFactoryPreset() const;

    /** Opens the preset browser as a child of `parent` at `position` (parent coordinates); nothing while it is open. */
    void ShowPresetDropDown (juce::Component* parent, juce::Point<int> position);
    /** Whether the preset browser is open. */
    bool IsPresetDropDownShowing() const;

    //==============================================================================
    // Lists and filters (PresetLists.cpp).

    /** Rebuilds every category list from the database under the filters; `collection` "<All Collections>", empty
        or unknown means every collection. */
    void RebuildAll (const juce::String& collection);
    /** Rebuilds "<Recent>" only; refreshes and broadcasts nothing. */
    void RebuildRecentList();
    /** Index of the list named exactly `name`, appending an empty one (shown in the column when `listIt`). */
    int GetCatPresetList (const juce::String& name, bool listIt, bool unused = false);
    /** Whether one of the record's category, keywords and display name contains every search word, ignoring case;
        true when there are no search words. */
    bool MatchesSearch (const TPresetStruct& preset) const;
    /** Selects a category by name (a name without a list gets an empty one); an empty name changes nothing. */
    void SetCategory (const juce::String& name);
    /** Takes a search text: the words are its blank-separated pieces; rebuilds when it changed. */
    void SetSearchString (const juce::String& text);
    /** Takes a preset-type filter (`TPresetType`); rebuilds when it changed. */
    void ShowPresetsOfType (int type);

    int GetPresetIndexFromID (const juce::String& id, bool unused = false) const;
    /** First index in the current category whose location equals `path`, ignoring case; -1 when none. */
    int GetPresetIndexFromFilePath (const juce::String& path) const;
    /** A copy of the entry at `index` of the current category, or an empty record. */
    void GetPresetInfo (int index, TPresetStruct& preset) const;

    /** The number of presets in the current category; 0 when the current category index is outside the list. */
    int NumPresetsInCurrentCategory() const;

    /** What the host's program calls and the module's category question read from other threads: a copy of the
        lists' names, made by the message thread whenever the lists or the selected category change. */
    struct Programs
    {
        /** Display names of the selected category's presets, in list order. */
        juce::StringArray names;
        /** Names of every category list, pseudo categories and unlisted ones included. */
        juce::StringArray categories;
    };
    /** The last published copy; never null. Any thread: the copy is never changed once published. */
    std::shared_ptr<const Programs> GetPrograms() const;

    /** Loads the preset at `index` of the current category: its file, or its factory twin when the file is gone.
        Asks first when the preset is modified and the settings say so. True when a file was applied. `capturedAt` as
        for a tree. */
    bool LoadPreset (int index, std::uint64_t capturedAt = 0);
    /** Completes a deferred load that only waits for its completion message, so a later word (a program change) is
        not refused for it. Message thread. */
    void CompletePendingLoad();
    /** Loads the next (+1) or previous (-1) preset of the current category, wrapping round; from no current preset
        the first. */
    void GoToNextPreset (int step);

    /** Favourite state of the current preset; false without an id or a database. */
    bool IsFavorite() const;
    /** Marks or unmarks the current preset as a favourite. */
    void SetFavorite (bool on);

    //==============================================================================
    // Questions, answers, the preset context menu and the collection choice (PresetManagerMenus.cpp). Message thread.

    /** The answer to one of the manager's questions: "load" (payload: the list index), "del_category" (the category
        name), "del_preset" (id, collection and category of the entry), "restore_factory" (a collection name, empty
        for all). Buttons: Cancel 0, No 2, Yes 3. Always true. */
    bool OnSafeMsgButtonClicked (const juce::String& dialogId, int button, const juce::var& payload);
    /** A question closed without a button: "load" changes nothing; any other id is answered as Cancel. */
    bool OnDialogClose (const juce::String& dialogId);

    /** Shows the context menu of a preset row at `screenPosition` and acts on the choice when it is made. */
    void ShowPresetContextMenu (juce::Point<int> screenPosition, TPresetStruct& preset);
    /** The context menu for `preset`: items 1 to 9, separators at 4 and 6. */
    juce::PopupMenu MakePresetContextMenu (const TPresetStruct& preset) const;
    /** Acts on a menu choice for `preset` (0: none), which a single factory restore changes in place. */
    void OnPresetMenuChoice (int itemId, TPresetStruct& preset);

    /** Index of the first preset of the current category whose display name is exactly `displayName`; -1 when none. */
    int GetPresetIndexFromName (const juce::String& displayName) const;
    /** Selects a collection of the database for the lists; "<All Collections>", the current one and unknown names
        change nothing. */
    void SetCollection (const juce::String& collection);
    /** The database's collection names in database order, without factory collections that hold no entry. */
    juce::StringArray GetCollectionStrings() const;
    /** Asks one of the questions above in the manager's message box; `icon`: 1 question, 2 warning. */
    void AskQuestion (const juce::String& id, int icon, const juce::String& title, const juce::String& message,
                      const juce::var& payload)
    {
        Ask (id, title, message, payload, icon);
    }

    /** The list index the "load" question's Yes will load once the save window has saved; -1 for none. */
    int pendingLoadIndex = -1;
    /** The id of the preset at `pendingLoadIndex` when the question was answered: found again after the save. */
    juce::String pendingLoadId;
    /** Set once an edit from the menu or a question should leave the browser's scroll position alone; the browser
        reads it whenever it selects the current preset. */
    bool bKeepListScroll = false;
    /** The preset columns select `row` (and the list model takes it as its selected row), scrolling to it unless
        `bKeepListScroll`. */
    void SelectListRow (int row);

    //==============================================================================
    /** The category lists of the last rebuild (real categories and the three pseudo ones). */
    std::vector<Category> mCategories;
    /** Index into `mCategories` of the selected category. */
    int mCurrentCategory = 0;
    /** Index of the current preset in the selected category, -1 when it is not listed. Written on the message
        thread; the host's program calls read it from theirs. */
    std::atomic<int> mCurrentPreset { -1 };
    /** The current preset's record. */
    TPresetStruct mCurrentPresetRecord;
    /** Raised only while the host's plug-in state is being restored. */
    bool mLoadingHostState = false;

    /** Names the category column shows, in natural order ignoring case. */
    juce::StringArray categoryNames;
    /** Presets listed per category name in the last rebuild. */
    std::unordered_map<juce::String, int> categoryCounts;
    int presetTypeFilter = PRESET_TYPE_ALL;
    juce::String searchText;
    juce::StringArray searchTokens;
    /** The browser's collection choice for rebuilds; empty or "<All Collections>" means all. */
    juce::String selectedCollection;

    /** Set while a preset tree is being applied, and for a deferred load until its completion. */
    bool bLoadingPreset = false;
    bool bLoadCompletionPending = false;
    /** Set while a preset or category context menu is open: the browser then ignores clicks outside itself. */
    bool bShowingPresetMenu = false;
    /** Offered by the save window: from the last preset loaded or saved. */
    juce::String lastKeywords;
    juce::String lastCategory;
    int lastPresetType = 0;

private:
    /** One listable entry of the database under the collection choice, with its searched texts in lower case. */
    struct ListEntry
    {
        TPresetStruct record;
        juce::String category, keywords, displayName;
    };

    /** Reads the collection range's listable entries from the database, sorted by display name, unless the copy
        kept from the last rebuild is still current (same collection, same database generation). Filters and search
        words then only walk that copy, so a keystroke neither reads the database nor touches the disk. */
    void UpdateListEntries (const juce::String& collection);

    /** The database's messages ("pdb_update_everything", "pdb_update_recent") and the browser's show and hide
        messages, which go on to the manager's own listeners. */
    void actionListenerCallback (const juce::String& message) override;
    /** Completion of a deferred load, after the load's own messages were delivered. */
    void handleAsyncUpdate() override;

    /** Deletes the user files of a category in the collection range and hides entries of factory presets. */
    void DeleteCategory (const juce::String& name);
    /** Points the record at its factory twin, deleting the user's edited copy, and registers it. */
    void RestoreFactoryPreset (TPresetStruct& preset);
    /** Asks one of the manager's questions through the instance; nothing without one. */
    void Ask (const juce::String& id, const juce::String& title, const juce::String& message, const juce::var& payload,
              int icon = 1);
    /** After a database update: the current preset's index again, by id, else by display name; a change message
        when it differs from `remembered` (the index before the update) and is listed. */
    void RefindAfterUpdate (int remembered);

    /** Removes assignments and returns to the default pitch-bend settings. */
    void ResetMPE();
    /** Finds the current preset again in the selected category after a rebuild. */
    void RefindCurrentPreset();
    /** Adds the preset's own value lists to the current category's lists; see RebuildAll. */
    void AddToLists (const TPresetStruct& preset, int categoryIndex, int allIndex);
    /** Writes the tree whole to `target`; false with a reason. */
    static bool WriteWhole (const juce::ValueTree& tree, const juce::File& target, juce::String& error);

    // The last answer of GetCollectionStrings and the database generation it was made in.
    mutable juce::StringArray collectionNames;
    mutable juce::uint64 collectionNamesGeneration = 0;
    mutable bool collectionNamesValid = false;

    std::vector<ListEntry> listEntries;
    juce::StringArray listCategories;       // category names of the collection range, in database order
    juce::String listCollection;
    juce::uint64 listGeneration = 0;
    bool listEntriesValid = false;

    KXCore* mCore;
    PresetInstance* mInstance = nullptr;
    /** The instance's model the manager reads and writes presets through; null without an instance. */
    InstancePresetModel* Model() const;

public:
    /** The current preset's record changed outside a load: the host's saves on other threads hold it at once.
        Message thread. */
    void RecordChanged();

private:
    juce::String mPresetExtension;
    std::unique_ptr<PresetDropList> mBrowser;
    /** Set while RebuildAll runs: it refreshes the browser once at its end. */
    bool rebuildingLists = false;
    /** Set by AnnounceSoundChanged, taken by the editor's change callback. */
    std::atomic<bool> soundChanged { false };

    /** Publishes the names of the lists as they are now for `GetPrograms`. Message thread. */
    void PublishPrograms();
    /** Guards `publishedPrograms` (the pointer only; what it points to never changes). Held for a pointer copy. */
    mutable juce::SpinLock programsLock;
    std::shared_ptr<const Programs> publishedPrograms = std::make_shared<const Programs>();
    std::unique_ptr<SavePresetWindow> mSaveWindow;
    /** Set by HidePresetTypeControls: a save window built later hides them too. */
    bool mPresetTypeControlsHidden = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (PresetManager)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetManager)
};
