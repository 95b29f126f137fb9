// The preset manager's questions and their answers, the context menu of a preset row, and the collection choice.

#include "presets/PresetManager.h"

#include "core/base/MessageConstants.h"
#include "core/base/OutsideText.h"
#include "core/base/UtilityFunctions.h"
#include "presets/PresetDB.h"
#include "presets/PresetDropList.h"
#include "presets/PresetInstance.h"
#include "presets/PresetPaths.h"
#include "presets/PresetSearchHeader.h"

#include <algorithm>

namespace
{
// Carries out what the user picks in a preset row's context menu and answers in question boxes,
// and keeps the list in step with the database. The menu is asynchronous, so its choice arrives
// later with a copy of the record. Showing, marking as favorite and restoring one preset happen at
// once; deleting and the wider restores first go through Ask, which sends out a dialog id and a
// payload. The answer handler picks its branch by that id and reads the payload in the form that
// branch expects, so both sides must agree on it. Changes to presets end in RebuildAll or a
// database message.
constexpr int BUTTON_CANCEL = 0;
constexpr int BUTTON_NO = 2;
constexpr int BUTTON_YES = 3;
constexpr int ICON_QUESTION = 1;

/** The context menu's texts by item id minus 1; an empty text is a separator. */
constexpr int MENU_TEXT_BYTES = 128;
constexpr char PRESET_MENU_TEXTS[][MENU_TEXT_BYTES] = { "Show File",
                                                        "Show In Original Category",
                                                        "Favorite",
                                                        "",
                                                        "Delete",
                                                        "",
                                                        "Restore Factory Preset",
                                                        "Restore All From Factory In Collection",
                                                        "Restore All From Factory" };
// The ids 4 and 6 are left out because those places in the text table hold the separators. A new
// item has to be added to both, or MenuText returns a neighbour's text. 0 stays free too: JUCE
// reports it when a menu is dismissed.
enum MenuItem
{
    SHOW_FILE = 1,
    SHOW_IN_CATEGORY = 2,
    FAVORITE = 3,
    DELETE_PRESET = 5,
    RESTORE_PRESET = 7,
    RESTORE_COLLECTION = 8,
    RESTORE_ALL = 9
};

juce::String MenuText (int itemId)
{
    // The id must be one of the enum's values, since the index is not checked. DELETE_PRESET, 5,
    // reads index 4, "Delete".
    return juce::String (juce::CharPointer_ASCII (PRESET_MENU_TEXTS[itemId - 1]));
}

bool IsPseudoCategory (const juce::String& name)
{
    // These lists gather presets from elsewhere, so they cannot be deleted as categories, and
    // their rows get the menu item that leads to the preset's own category.
    return name == ALL_CATEGORY || name == RECENT_CATEGORY || name == FAVORITE_CATEGORY;
}

juce::String Quoted (const juce::String& text)
{
    return "\"" + text + "\"";
}
} // namespace

//==============================================================================
bool PresetManager::OnSafeMsgButtonClicked (const juce::String& dialogId, int button, const juce::var& payload)
{
    // The payload's form depends on the id: a list row for "load", a category name for
    // "del_category", an array or a plain preset id for "del_preset", and a collection name or an
    // empty string for "restore_factory". "load" comes first because each of its three outcomes
    // does something; for the other ids only Yes does.
    JUCE_ASSERT_MESSAGE_THREAD
    if (dialogId == "load")
    {
        if (button == BUTTON_NO)
        {
            ClearModifiedMarks();
            LoadPreset ((int) payload);
        }
        else if (button == BUTTON_YES)
        {
            // The clicked preset is remembered by its id too: the save may list a new preset before it.
            pendingLoadIndex = (int) payload;
            TPresetStruct waiting;
            GetPresetInfo (pendingLoadIndex, waiting);
            pendingLoadId = waiting.id;
            // Yes does not load anything here: the row and id stored above keep the clicked preset
            // waiting while the user saves.
            if (mInstance != nullptr)
                mInstance->OpenSaveWindow();
        }
        else
        {
            // The listed preset the user clicked is not loaded: the list shows the current one again.
            mCurrentPreset = GetPresetIndexFromID (mCurrentPresetRecord.id);
            SelectListRow (mCurrentPreset);
            if (presetDB != nullptr)
                presetDB->RequestScan();
        }
        return true;
    }

    // For the remaining questions, No and Cancel change nothing, and without a database there is
    // nothing to act on.
    if (button != BUTTON_YES || presetDB == nullptr)
        return true;

    if (dialogId == "del_category")
    {
        DeleteCategory (payload.toString());
        // Set before the rebuild, because SelectListRow passes this flag on to the browser.
        bKeepListScroll = true;
        RebuildAll (selectedCollection);
    }
    else if (dialogId == "del_preset")
    {
        bKeepListScroll = true;
        // The entry the user chose: its collection and category with its id, not the first entry sharing the id.
        TPresetStruct record;
        bool found = false;
        // The context menu sends an array of id, collection and category. Any other payload is
        // taken as a plain id and looked up in the database.
        if (payload.isArray() && payload.size() >= 3)
        {
            record.id = payload[0].toString();
            record.collection = payload[1].toString();
            record.category = payload[2].toString();
            // An entry without an id is not deleted; the lists are still rebuilt below.
            found = record.id.isNotEmpty();
        }
        else
        {
            found = presetDB->GetPresetByID (payload.toString(), record);
        }
        if (found)
            presetDB->DeletePreset (record, true);
        RebuildAll (selectedCollection);
    }
    else if (dialogId == "restore_factory")
    {
        bKeepListScroll = true;
        const auto collection = payload.toString();
        // An empty name stands for all collections; that is what the RESTORE_ALL menu item sends.
        if (collection.isNotEmpty())
            presetDB->RestoreCollectionFromFactory (collection, true);
        else
            presetDB->RestoreAllFromFactory();
        RebuildAll (selectedCollection);
    }
    return true;
}

bool PresetManager::OnDialogClose (const juce::String& dialogId)
{
    // Closing the "load" question is not treated as Cancel, whose branch would reselect the
    // current preset and request a scan. For other ids the close is passed on as Cancel, which
    // changes nothing.
    if (dialogId == "load")
        return true;
    return OnSafeMsgButtonClicked (dialogId, BUTTON_CANCEL, {});
}

void PresetManager::Ask (const juce::String& id, const juce::String& title, const juce::String& message,
                         const juce::var& payload, int icon)
{
    // Without an instance no question appears, so the action that depends on its answer does not
    // take place.
    if (mInstance != nullptr)
        mInstance->AskPresetQuestion (id, icon, title, message, false, payload);
}

void PresetManager::SelectListRow (int row)
{
    // A row of -1 is passed on as it is; callers use it when the preset is not in the shown list.
    // The scroll flag is only read here, not reset.
    mBrowser->SelectPreset (row, bKeepListScroll);
}

void PresetManager::DeleteCategory (const juce::String& name)
{
    if (presetDB == nullptr || IsPseudoCategory (name))
        return;
    // Only a name found in the manager's current category list goes further, so a category that
    // has disappeared since the question was asked is left alone.
    const bool listed = std::any_of (mCategories.begin(), mCategories.end(),
                                     [&] (const Category& category) { return category.name == name; });
    if (! listed)
        return;

    // Held over the index lookup and the whole loop, so that the collection indices keep meaning
    // the same collections while categories are deleted.
    const juce::ScopedLock sl (presetDB->GetLock());
    // The range is half open and starts as all collections. If one particular collection is
    // selected and found, say at index 2, it shrinks to 2 up to 3 and the loop runs once.
    int first = 0, last = presetDB->NumCollections();
    if (const int only = presetDB->GetCollectionIndex (selectedCollection);
        selectedCollection != COLLECTION_ALL && only >= 0)
    {
        first = only;
        last = only + 1;
    }
    bool changed = false;
    // The call stands left of the ||, so it runs for each collection in the range. The other way
    // round, the first success would skip the category in the collections after it.
    for (int c = first; c < last; ++c)
        changed = presetDB->DeleteCategory (c, name) || changed;
    // One message after the loop covers all collections, and none is sent if nothing was deleted.
    if (changed)
        presetDB->sendActionMessage (PDB_UPDATE_EVERYTHING);
}

//==============================================================================
juce::PopupMenu PresetManager::MakePresetContextMenu (const TPresetStruct& preset) const
{
    // The range check comes first because the current category index may not point into the list.
    const bool pseudo = juce::isPositiveAndBelow (mCurrentCategory, (int) mCategories.size())
                        && IsPseudoCategory (mCategories[(size_t) mCurrentCategory].name);
    const bool favorite = presetDB != nullptr && presetDB->IsFavorite (preset.id);

    juce::PopupMenu menu;
    menu.addItem (SHOW_FILE, MenuText (SHOW_FILE));
    // Offered only in the pseudo-categories; elsewhere the row is already shown in its category.
    if (pseudo)
        menu.addItem (SHOW_IN_CATEGORY, juce::translate (MenuText (SHOW_IN_CATEGORY)));
    // The last two arguments are enabled and ticked: the item can be chosen either way, and the
    // tick shows the present state.
    menu.addItem (FAVORITE, MenuText (FAVORITE), true, favorite);
    menu.addSeparator();
    menu.addItem (DELETE_PRESET, MenuText (DELETE_PRESET));
    menu.addSeparator();
    // Greyed out unless the record is marked as an edited factory preset.
    menu.addItem (RESTORE_PRESET, MenuText (RESTORE_PRESET), preset.bIsEditedFactoryPreset);
    // Built here rather than taken from the table, since it names the collection. The delete
    // question in OnPresetMenuChoice quotes this item's wording, so the two should change
    // together.
    menu.addItem (RESTORE_COLLECTION, "Restore All Factory Presets From Collection '" + preset.collection + "'");
    menu.addItem (RESTORE_ALL, MenuText (RESTORE_ALL));
    return menu;
}

void PresetManager::ShowPresetContextMenu (juce::Point<int> screenPosition, TPresetStruct& preset)
{
    JUCE_ASSERT_MESSAGE_THREAD
    bShowingPresetMenu = true;
    // Menus are asynchronous here: the choice acts on a copy, since the caller's record may be gone by then.
    auto chosenFor = std::make_shared<TPresetStruct> (preset);
    // The manager may be destroyed while the menu is open; the weak reference is then null and the
    // callback does nothing.
    juce::WeakReference<PresetManager> self (this);
    MakePresetContextMenu (preset).showMenuAsync (
        juce::PopupMenu::Options().withTargetScreenArea ({ screenPosition.x, screenPosition.y, 1, 1 }),
        [self, chosenFor] (int itemId) {
            if (auto* manager = self.get())
            {
                // A dismissed menu also arrives here, with id 0, which matches no case, so the
                // flag is cleared in that case too. It stays true while the choice is being
                // handled.
                manager->OnPresetMenuChoice (itemId, *chosenFor);
                manager->bShowingPresetMenu = false;
            }
        });
}

void PresetManager::OnPresetMenuChoice (int itemId, TPresetStruct& preset)
{
    // The record is taken by non-const reference because restoring a single preset rewrites its
    // name, location and flags.
    JUCE_ASSERT_MESSAGE_THREAD
    switch (itemId)
    {
        case SHOW_FILE:
            // The folder, not the file: opening the file would hand a preset to whatever application claims it.
            if (preset.location.isNotEmpty())
                OpenFolderOrAddress (juce::File (preset.location).getParentDirectory().getFullPathName());
            break;

        case SHOW_IN_CATEGORY:
        {
            // The category has to be switched first, since the search below reads the list of the
            // current category.
            SetCategory (preset.category);
            int row = -1;
            if (juce::isPositiveAndBelow (mCurrentCategory, (int) mCategories.size()))
            {
                const auto& presets = mCategories[(size_t) mCurrentCategory].presets;
                // Runs from the end and stops at the first hit, so among equal names the last row
                // wins: with matches at rows 1 and 3 the result is 3. Without a match row stays
                // -1.
                for (int i = presets.size(); --i >= 0 && row < 0;)
                    if (presets.getReference (i).name == preset.name)
                        row = i;
            }
            SelectListRow (row);
            break;
        }

        case FAVORITE:
            bKeepListScroll = true;
            // Toggles the mark by asking the database for its present state, not by trusting the
            // copied record.
            if (presetDB != nullptr)
                presetDB->SetFavorite (preset.id, ! presetDB->IsFavorite (preset.id));
            break;

        case DELETE_PRESET:
        {
            // This decides only the wording of the question; the id and payload are the same in
            // both cases. A preset counts as factory if its own file is one or if it has a factory
            // counterpart.
            const bool factory = PresetDB::IsFactoryPreset (preset.location)
                                 || PresetDB::HasFactoryPreset (preset.location);
            const auto name = Quoted (preset.displayName);
            const auto message = factory
                                     ? "The " + name + " preset will be deleted.  Since this is a factory preset, you "
                                           "can restore it in the future by right clicking and choosing 'Restore All "
                                           "Factory Presets From Collection " + preset.collection
                                           + "'.  Are you sure you want to proceed?"
                                     : "The " + name + " preset will be deleted and cannot be undone. Are you sure "
                                                       "you want to delete it?";
            // The order matters: the answer handler reads id, collection and category by position.
            juce::Array<juce::var> entry { preset.id, preset.collection, preset.category };
            Ask ("del_preset", "Delete " + name + " ?", message, entry);
            break;
        }

        case RESTORE_PRESET:
            RestoreFactoryPreset (preset);
            break;

        case RESTORE_COLLECTION:
            Ask ("restore_factory", "Restore " + Quoted (preset.collection) + " presets?",
                 Quoted (preset.collection) + " factory presets will be restored. Are you sure you want to proceed?",
                 preset.collection);
            break;

        case RESTORE_ALL:
            Ask ("restore_factory", "Restore all factory presets?",
                 "All presets will be factory restored. Are you sure you want to proceed?", juce::String());
            break;

        default:
            break;
    }
}

void PresetManager::RestoreFactoryPreset (TPresetStruct& preset)
{
    // Puts the factory file back in place of the user's edited one: the record is pointed at the
    // factory file, the edited file is deleted, and the record goes back to the database.
    bKeepListScroll = true;
    const juce::File file (preset.location);
    if (presetDB != nullptr && preset.location.isNotEmpty() && file.existsAsFile())
    {
        // The counterpart is found by the last three parts of the path: a file at Keys/Soft/Pad is
        // looked for as Keys/Soft/Pad below the factory folder, each part first made a legal file
        // name.
        const auto category = file.getParentDirectory();
        auto twin = juce::File (PresetDB::GetFactoryPresetFolder())
                        .getChildFile (PresetPaths::LegalPathComponent (category.getParentDirectory().getFileName()))
                        .getChildFile (PresetPaths::LegalPathComponent (category.getFileName()))
                        .getChildFile (PresetPaths::LegalPathComponent (file.getFileName()));
        // The record may already point at the factory file: that one is never deleted.
        if (twin.existsAsFile() && twin != file && ! PresetDB::IsFactoryPreset (preset.location))
        {
            // The name is read from inside the factory file, because the record still carries the
            // edited preset's name.
            preset.name = preset.displayName = PresetDB::GetPresetNameFromInsideFile (twin);
            preset.location = twin.getFullPathName();
            preset.bIsEditedFactoryPreset = false;
            preset.bIsDeletedFactoryPreset = false;
            // A failed deletion is only logged; the record already points at the factory file and
            // is still added below.
            if (! file.deleteFile())
                juce::Logger::writeToLog ("Failed to restore factory preset by deleting file " + OutsideText::NameForLog (file));
        }
        // Also reached when no usable counterpart was found; the record is then added with its
        // fields unchanged.
        presetDB->AddPreset (preset);
    }
    RebuildAll (selectedCollection);
}

//==============================================================================
int PresetManager::GetPresetIndexFromName (const juce::String& displayName) const
{
    // Searches only the current category and returns the first row with that display name, or -1
    // if there is none or no valid category.
    if (! juce::isPositiveAndBelow (mCurrentCategory, (int) mCategories.size()))
        return -1;
    const auto& presets = mCategories[(size_t) mCurrentCategory].presets;
    for (int i = 0; i < presets.size(); ++i)
        if (presets.getReference (i).displayName == displayName)
            return i;
    return -1;
}

void PresetManager::SetCollection (const juce::String& collection)
{
    // COLLECTION_ALL, the collection already selected and unknown names are ignored, so repeated
    // calls cause no further rebuild.
    if (collection == COLLECTION_ALL || collection == selectedCollection || presetDB == nullptr
        || presetDB->GetCollectionIndex (collection) < 0)
        return;
    auto& header = GetSearchHeader();
    // The notification is asynchronous, so listeners run after selectedCollection has been set
    // below. If the box is not showing, the name is left with the header as pending instead.
    if (header.mCollections.isShowing())
        header.mCollections.setText (collection, juce::sendNotificationAsync);
    else
        header.pendingCollection = collection;
    selectedCollection = collection;
    RebuildAll (collection);
}

juce::StringArray PresetManager::GetCollectionStrings() const
{
    juce::StringArray names;
    if (presetDB == nullptr)
        return names;
    // Covers both the generation and the walk over the collections, so the cached names belong to
    // the generation stored with them.
    const juce::ScopedLock sl (presetDB->GetLock());
    // Kept while the database stays as it was: the browser asks on every rebuild of the lists (each search
    // keystroke), and finding the factory collections looks at their folders.
    const auto generation = presetDB->GetGeneration();
    if (collectionNamesValid && collectionNamesGeneration == generation)
        return collectionNames;
    const juce::File factoryFolder (PresetDB::GetFactoryPresetFolder());
    for (int c = 0; c < presetDB->NumCollections(); ++c)
    {
        const auto collection = presetDB->GetCollection (c);
        // A collection with a folder among the factory presets is left out if all its categories
        // together hold no preset: counts of 0, 0 and 0 drop it, 0, 2 and 0 keep it. Other
        // collections are listed even when empty.
        if (factoryFolder.getChildFile (collection.folderName).isDirectory())
        {
            int entries = 0;
            for (int k = 0; k < collection.presetTree.getNumChildren(); ++k)
                entries += presetDB->NumPresets (c, k);
            if (entries == 0)
                continue;
        }
        names.add (collection.name);
    }
    collectionNames = names;
    collectionNamesGeneration = generation;
    // Needed besides the generation number, to tell a cache that was never filled from one that
    // matches.
    collectionNamesValid = true;
    return names;
}

void PresetManager::RefindAfterUpdate (int remembered)
{
    if (mCurrentPresetRecord.id.isEmpty())
        return;
    // The id is tried first, and the display name only if the id is not in the list. If both fail,
    // mCurrentPreset becomes -1.
    int index = GetPresetIndexFromID (mCurrentPresetRecord.id);
    if (index == -1)
        index = GetPresetIndexFromName (mCurrentPresetRecord.displayName);
    mCurrentPreset = index;
    // Listeners are told only when the preset is still listed but in another row: from 4 to 6
    // sends a message, from 4 to 4 or to -1 does not.
    if (index != remembered && index >= 0)
        sendChangeMessage();
}
