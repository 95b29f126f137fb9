// The preset manager's category lists: rebuilt from the database under the collection, type and search filters.

#include "presets/PresetManager.h"
#include "core/KXCore.h"
#include "core/PluginProcessor.h"

#include "core/base/MessageConstants.h"
#include "presets/PresetDB.h"
#include "presets/PresetDropList.h"
#include "presets/PresetInstance.h"

#include <algorithm>

namespace
{
/** Natural order of display names ignoring case; runs of digits compare by value. */
bool PresetAlphabetizerNew (const TPresetStruct& a, const TPresetStruct& b)
{
    // "Pad 2" comes before "Pad 10". Equal names give false both ways, as the sort requires.
    return a.displayName.compareNatural (b.displayName, false) < 0;
}

bool HasText (const juce::String& text)
{
    return text.containsNonWhitespaceChars();
}

/** The search rule on the three texts a record is searched by; `ignoreCase` off when texts and words are both in
    lower case already. */
bool TextsMatch (const juce::StringArray& words, const juce::String& category, const juce::String& keywords,
                 const juce::String& displayName, bool ignoreCase = true)
{
    if (words.isEmpty())
        return true;
    // All words must occur in the same text: "warm pad" finds the name "Warm Pad 3", but not the
    // name "Warm Strings" in the category "Pad". Empty texts are passed over.
    for (const auto* candidate : { &category, &keywords, &displayName })
    {
        if (! HasText (*candidate))
            continue;
        bool all = true;
        for (const auto& word : words)
            if (ignoreCase ? ! candidate->containsIgnoreCase (word) : ! candidate->contains (word))
            {
                all = false;
                break;
            }
        if (all)
            return true;
    }
    return false;
}
} // namespace

//==============================================================================
int PresetManager::GetCatPresetList (const juce::String& name, bool listIt, bool)
{
    // Finds or creates a category by its exact name. `listIt` counts only on creation: a category
    // that exists already is not added to the visible names here.
    for (size_t i = 0; i < mCategories.size(); ++i)
        if (mCategories[i].name == name)
            return (int) i;
    // Growing the vector can move the categories, so callers keep the returned index rather than a
    // reference across calls. The index itself holds until the categories are sorted or cleared.
    mCategories.push_back ({ name, {} });
    if (listIt)
        categoryNames.add (name);
    return (int) mCategories.size() - 1;
}

bool PresetManager::MatchesSearch (const TPresetStruct& preset) const
{
    // Works on the record's texts and the words as typed, so case is ignored here. It serves
    // favourites and recents, which come straight from the database without the lower-case copies
    // of the list entries.
    return TextsMatch (searchTokens, preset.category, preset.keywords, preset.displayName);
}

void PresetManager::SetSearchString (const juce::String& text)
{
    if (text == searchText)
        return;
    searchTokens.clear();
    categoryCounts.clear();
    // Pieces without visible characters are dropped, so repeated spaces add no words. A text of
    // spaces alone leaves no words, and then each preset matches.
    for (const auto& piece : juce::StringArray::fromTokens (text, " ", {}))
        if (HasText (piece))
            searchTokens.add (piece.trim());
    // Stored before the rebuild, which reads both the text and the words.
    searchText = text;
    RebuildAll (selectedCollection);
}

void PresetManager::ShowPresetsOfType (int type)
{
    if (presetTypeFilter == type)
        return;
    presetTypeFilter = type;
    RebuildAll (selectedCollection);
}

void PresetManager::UpdateListEntries (const juce::String& collection)
{
    if (presetDB == nullptr)
    {
        listEntries.clear();
        listCategories.clear();
        listEntriesValid = false;
        return;
    }

    // The generation is read under the lock, before the copy: a later change shows as a newer generation.
    const juce::ScopedLock sl (presetDB->GetLock());
    const auto generation = presetDB->GetGeneration();
    // The entries depend only on the collection and the database generation. A new search or type
    // filter therefore reuses them and only filters again, without walking the database.
    if (listEntriesValid && listCollection == collection && listGeneration == generation)
        return;

    listEntries.clear();
    listCategories.clear();
    int first = 0, last = presetDB->NumCollections();
    // An empty name, the name for all collections or a name the database does not know leaves the
    // range at all collections.
    if (collection != COLLECTION_ALL && collection.isNotEmpty())
        if (const int only = presetDB->GetCollectionIndex (collection); only >= 0)
        {
            first = only;
            last = only + 1;
        }

    static const juce::Identifier fakeDeleted ("bFakeDeleted");
    const auto factoryFolder = PresetDB::GetFactoryPresetFolder();
    PresetPaths::FolderListings files;
    for (int c = first; c < last; ++c)
    {
        const auto tree = presetDB->GetCollection (c).presetTree;
        for (int k = 0; k < tree.getNumChildren(); ++k)
        {
            const auto categoryNode = tree.getChild (k);
            // Noted before the presets are looked at, so a category whose presets are all skipped
            // still gets a list, though an empty one.
            listCategories.addIfNotAlreadyThere (categoryNode.getType().toString());
            for (int p = 0; p < categoryNode.getNumChildren(); ++p)
            {
                if ((bool) categoryNode.getChild (p).getProperty (fakeDeleted, false))
                    continue;
                ListEntry entry;
                if (! presetDB->GetPresetInfo (c, k, p, entry.record, factoryFolder, &files)
                    || entry.record.location.isEmpty() || entry.record.bIsDeletedFactoryPreset)
                    continue;
                // Lowered once here, so a search can compare plain text instead of folding case
                // for each entry and word.
                entry.category = entry.record.category.toLowerCase();
                entry.keywords = entry.record.keywords.toLowerCase();
                entry.displayName = entry.record.displayName.toLowerCase();
                listEntries.push_back (std::move (entry));
            }
        }
    }

    // Sorted once here: every list filtered from this keeps the order, and equal names keep database order.
    std::stable_sort (listEntries.begin(), listEntries.end(), [] (const ListEntry& a, const ListEntry& b) {
        return PresetAlphabetizerNew (a.record, b.record);
    });
    listCollection = collection;
    listGeneration = generation;
    listEntriesValid = true;
}

void PresetManager::RebuildAll (const juce::String& collection)
{
    // The current category is remembered by name, because its index means nothing once the lists
    // are cleared, filled and sorted again.
    JUCE_ASSERT_MESSAGE_THREAD
    const auto remembered = juce::isPositiveAndBelow (mCurrentCategory, (int) mCategories.size())
                                ? mCategories[(size_t) mCurrentCategory].name
                                : juce::String();
    // While this is set, RebuildRecentList and SetCategory neither publish the programs nor
    // refresh the browser, since the lists are still incomplete. Both are done once at the end,
    // and the old value returns on leaving.
    const juce::ScopedValueSetter<bool> rebuilding (rebuildingLists, true);
    mCategories.clear();
    categoryNames.clear();
    const int allIndex = GetCatPresetList (ALL_CATEGORY, true);
    categoryCounts.clear();

    UpdateListEntries (collection);
    std::unordered_map<juce::String, int> listIndex;
    // Created unlisted: the name becomes visible only when a preset of the category passes the
    // filters below.
    for (const auto& name : listCategories)
        listIndex[name] = GetCatPresetList (name, false);

    const bool searching = searchText.isNotEmpty();
    juce::StringArray words;
    for (const auto& token : searchTokens)
        words.add (token.toLowerCase());

    // Without filters each entry lands in this list, so its final size is known.
    if (! searching && presetTypeFilter == PRESET_TYPE_ALL)
        mCategories[(size_t) allIndex].presets.ensureStorageAllocated ((int) listEntries.size());
    int total = 0;
    for (const auto& entry : listEntries)
    {
        const auto& record = entry.record;
        if (presetTypeFilter != PRESET_TYPE_ALL && presetTypeFilter != record.presetType)
            continue;
        if (searching && ! TextsMatch (words, entry.category, entry.keywords, entry.displayName, false))
            continue;
        const auto found = listIndex.find (record.category);
        // A record can name a category that is no node of the database tree; it gets its list
        // here.
        const int index = found != listIndex.end() ? found->second : GetCatPresetList (record.category, false);
        mCategories[(size_t) index].presets.add (record);
        mCategories[(size_t) allIndex].presets.add (record);
        // The count starts at 0, so the first preset that passes lists the name, and later ones
        // only count. Two "Bass" presets and one "Lead" give counts of 2 and 1, each name listed
        // once, and a total of 3.
        if (categoryCounts[record.category]++ == 0)
            categoryNames.add (record.category);
        ++total;
    }
    if (total > 0)
        categoryCounts[ALL_CATEGORY] = total;

    // Recents and favourites follow the search only; the collection and type filters do not apply
    // to them. They are added after the loop, so they do not count towards the total.
    RebuildRecentList();

    const int favoriteIndex = GetCatPresetList (FAVORITE_CATEGORY, true);
    if (presetDB != nullptr)
    {
        // Looked up together: one at a time, thousands of favourites would each walk the whole database.
        juce::StringArray ids;
        for (const auto& favorite : presetDB->GetFavorites())
            ids.add (favorite.id);
        for (const auto& record : presetDB->GetPresetsByIDs (ids))
            if (! record.bIsDeletedFactoryPreset && (! searching || MatchesSearch (record)))
                mCategories[(size_t) favoriteIndex].presets.add (record);
    }
    categoryCounts[FAVORITE_CATEGORY] = mCategories[(size_t) favoriteIndex].presets.size();

    // From here on the indices taken above no longer hold, so the category is looked up by name
    // again.
    std::stable_sort (mCategories.begin(), mCategories.end(), [] (const Category& a, const Category& b) {
        return a.name.compareIgnoreCase (b.name) < 0;
    });
    categoryNames.sortNatural();

    // A search can leave the remembered category without presets and so without a listed name; the
    // list of all presets then takes its place.
    SetCategory (categoryNames.contains (remembered) ? remembered : juce::String (ALL_CATEGORY));
    // The columns are laid out first, as the selection below refers to rows of the new lists.
    mBrowser->RefreshAll();
    RefindCurrentPreset();
    if (mCurrentPreset >= 0)
        mBrowser->SelectPreset (mCurrentPreset, bKeepListScroll);
    PublishPrograms();
    sendChangeMessage();
}

void PresetManager::RebuildRecentList()
{
    // The index is taken before the reference, because creating the category may move the others.
    // The list is emptied since this also runs alone, when only the recents changed.
    const int recentIndex = GetCatPresetList (RECENT_CATEGORY, true);
    auto& list = mCategories[(size_t) recentIndex].presets;
    list.clear();
    if (presetDB != nullptr)
    {
        juce::StringArray ids;
        for (const auto& recent : presetDB->GetRecents())
            ids.add (recent.presetID);
        for (const auto& record : presetDB->GetPresetsByIDs (ids))
            if (! record.bIsDeletedFactoryPreset && (searchText.isEmpty() || MatchesSearch (record)))
                list.add (record);
    }
    categoryCounts[RECENT_CATEGORY] = list.size();
    // Recents may be the current category, so the published names can be out of date. During a
    // full rebuild the indices are not final, and RebuildAll publishes later.
    if (! rebuildingLists)
        PublishPrograms();
}

void PresetManager::RefindCurrentPreset()
{
    // The id goes first, as it survives a changed path; the location helps a record whose id is
    // not found. When both fail the record is kept, so a later list that holds the preset can find
    // it again.
    int index = GetPresetIndexFromID (mCurrentPresetRecord.id);
    if (index < 0)
        index = GetPresetIndexFromFilePath (mCurrentPresetRecord.location);
    if (index >= 0)
    {
        mCurrentPreset = index;
        // Takes over the listed copy, so changed details such as name or category reach the
        // current record.
        GetPresetInfo (index, mCurrentPresetRecord);
    }
}

void PresetManager::SetCategory (const juce::String& name)
{
    if (name.isEmpty())
        return;
    // A name without a list gets an empty one. The current preset becomes -1 when the new category
    // does not hold it, while its record stays.
    mCurrentCategory = GetCatPresetList (name, true);
    mCurrentPreset = GetPresetIndexFromID (mCurrentPresetRecord.id);
    if (! rebuildingLists)
    {
        PublishPrograms();
        mBrowser->RefreshAll();
        mBrowser->ShowSelection();
    }
}

//==============================================================================
int PresetManager::GetPresetIndexFromID (const juce::String& id, bool) const
{
    // An empty id must not be searched for: it would match the first record that has none.
    if (! juce::isPositiveAndBelow (mCurrentCategory, (int) mCategories.size()) || id.isEmpty())
        return -1;
    const auto& presets = mCategories[(size_t) mCurrentCategory].presets;
    for (int i = 0; i < presets.size(); ++i)
        if (presets.getReference (i).id == id)
            return i;
    return -1;
}

int PresetManager::GetPresetIndexFromFilePath (const juce::String& path) const
{
    if (! juce::isPositiveAndBelow (mCurrentCategory, (int) mCategories.size()) || path.isEmpty())
        return -1;
    // File identity follows the platform: JUCE compares paths case-sensitively where the file system does. Listed
    // locations are full paths already, so the text is compared first; a File is made of each only when none
    // matches (a location spelled differently).
    const juce::File file (path);
    const auto& fullPath = file.getFullPathName();
    const auto& presets = mCategories[(size_t) mCurrentCategory].presets;
    for (int i = 0; i < presets.size(); ++i)
        if (presets.getReference (i).location == fullPath)
            return i;
    for (int i = 0; i < presets.size(); ++i)
        if (juce::File (presets.getReference (i).location) == file)
            return i;
    return -1;
}

void PresetManager::GetPresetInfo (int index, TPresetStruct& preset) const
{
    // An index out of range gives a default record rather than an error, so callers test for an
    // empty location or id.
    if (juce::isPositiveAndBelow (mCurrentCategory, (int) mCategories.size())
        && juce::isPositiveAndBelow (index, mCategories[(size_t) mCurrentCategory].presets.size()))
        preset = mCategories[(size_t) mCurrentCategory].presets.getReference (index);
    else
        preset = TPresetStruct();
}

std::shared_ptr<const PresetManager::Programs> PresetManager::GetPrograms() const
{
    // The lock covers only the copying of the pointer. The reader then owns a share of a list that
    // is no longer changed, however often a newer one is published.
    const juce::SpinLock::ScopedLockType sl (programsLock);
    return publishedPrograms;
}

void PresetManager::PublishPrograms()
{
    // Builds a complete new copy before taking the lock. Names follow the order of the current
    // category, so a position there is also the preset's index.
    JUCE_ASSERT_MESSAGE_THREAD
    auto programs = std::make_shared<Programs>();
    if (juce::isPositiveAndBelow (mCurrentCategory, (int) mCategories.size()))
    {
        const auto& presets = mCategories[(size_t) mCurrentCategory].presets;
        programs->names.ensureStorageAllocated (presets.size());
        for (const auto& preset : presets)
            programs->names.add (preset.displayName);
    }
    programs->categories.ensureStorageAllocated ((int) mCategories.size());
    for (const auto& category : mCategories)
        programs->categories.add (category.name);

    std::shared_ptr<const Programs> previous = std::move (programs);
    {
        // Only the pointers are swapped under the lock, so readers never wait for strings to be
        // copied or freed.
        const juce::SpinLock::ScopedLockType sl (programsLock);
        std::swap (publishedPrograms, previous);
    }
    // A VST3 host lists the programs and hears of a new list. Only there: an LV2 host has no list to change, and its
    // instances are made on the host's thread while this, the plug-in's own message thread, would walk the listeners.
    auto* processor = mCore != nullptr ? mCore->GetProcessor() : nullptr;
    // The first publication counts as a change. Afterwards only the preset names are compared, so
    // a change in the categories alone is not reported.
    if (processor != nullptr && processor->wrapperType == juce::AudioProcessor::wrapperType_VST3
        && (previous == nullptr || previous->names != GetPrograms()->names))
        processor->updateHostDisplay (juce::AudioProcessorListener::ChangeDetails().withProgramChanged (true));
    // The old copy goes here, outside the lock, unless a reader still holds it.
}

int PresetManager::NumPresetsInCurrentCategory() const
{
    if (! juce::isPositiveAndBelow (mCurrentCategory, (int) mCategories.size()))
        return 0;
    return mCategories[(size_t) mCurrentCategory].presets.size();
}

//==============================================================================
bool PresetManager::LoadPreset (int index, std::uint64_t capturedAt)
{
    // A load asked for while another is running is refused, not queued.
    JUCE_ASSERT_MESSAGE_THREAD
    if (bLoadingPreset)
        return false;
    // False here only means not yet: the answer to the question loads the preset later.
    if (mInstance != nullptr && mInstance->AskToSaveBeforeLoad (index))
        return false;

    TPresetStruct record;
    GetPresetInfo (index, record);
    // This is also the way out for an index beyond the list, as in an empty category: nothing
    // stays selected and listeners are told.
    if (record.location.isEmpty())
    {
        mCurrentPreset = -1;
        sendChangeMessage();
        return false;
    }

    auto location = record.location;
    // When the recorded file is gone, the factory path for it is tried; an empty result ends the
    // load.
    if (! juce::File (location).existsAsFile())
        location = PresetDB::GetFactoryPresetPath (location);
    if (location.isEmpty() || ! LoadPreset (location, true, capturedAt))
        return false;

    // A file that is not listed (a factory twin, a file of another category) still becomes the listed preset.
    if (mCurrentPresetRecord.id.isEmpty() || mCurrentPreset < 0)
    {
        mCurrentPresetRecord = record;
        mCurrentPresetRecord.location = location;
        RecordChanged();
    }
    if (presetDB != nullptr && mCurrentPresetRecord.id.isNotEmpty())
        presetDB->AddRecentPreset (mCurrentPresetRecord.id, true);
    // Looked up only now, because the id may just have been taken from the list's record. A preset
    // without an id cannot be found this way and keeps the index it was asked for with.
    mCurrentPreset = GetPresetIndexFromID (mCurrentPresetRecord.id);
    if (mCurrentPreset < 0 && record.id.isEmpty())
        mCurrentPreset = index;
    AnnounceSoundChanged();
    sendActionMessage (PRESET_LOADED);
    mBrowser->RefreshAll();
    // The refresh lays the columns out anew: the loaded preset is selected again (next and previous included).
    SelectListRow (mCurrentPreset);
    return true;
}

void PresetManager::GoToNextPreset (int step)
{
    // Steps wrap at both ends: with 10 presets, 9 + 1 gives 0 and 0 - 1 gives 9. The excess is not
    // carried over, so 8 + 5 also gives 0. With no current preset the first one is loaded,
    // whatever the step.
    const int count = NumPresetsInCurrentCategory();
    int target = 0;
    if (mCurrentPreset != -1)
    {
        target = mCurrentPreset + step;
        if (target >= count)
            target = 0;
        else if (target < 0)
            target = count - 1;
    }
    LoadPreset (target);
}

void PresetManager::actionListenerCallback (const juce::String& message)
{
    // Taken before the lists change, as a rebuild sets the current index anew and may leave it at
    // -1.
    const int remembered = mCurrentPreset;
    if (message == PDB_UPDATE_EVERYTHING)
    {
        RebuildAll (selectedCollection);
        RefindAfterUpdate (remembered);
    }
    else if (message == PDB_UPDATE_RECENT)
    {
        RebuildRecentList();
        RefindAfterUpdate (remembered);
    }
    else if (message == SHOWING_DROP_PRESETS)
    {
        sendActionMessage (message);
    }
    else if (message == HIDING_DROP_PRESETS)
    {
        // Listeners hear of the closing before the search is cleared. Clearing rebuilds the lists
        // only if there was a search text.
        sendActionMessage (message);
        SetSearchString ({});
    }
}
