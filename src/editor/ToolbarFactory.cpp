/*
 * Decides which toolbar items a product offers, which of them form its default toolbar, and which
 * component stands behind each id. Both lists start with the same leading items and then read
 * further switches from KXPrefs, which must exist by then because the pointer is used directly.
 * The order in which ids are appended is the order on screen. createItem does not look at the
 * switches, so it also builds ids that neither list contains, such as TEMPO_ID or CONVERT_ID.
 */
#include "editor/ToolbarFactory.h"

#include "editor/CableLookItems.h"
#include "editor/ToolbarTempoControl.h"
#include "patching/CableMgr.h"
#include "prefs/KXPrefs.h"

namespace
{
// Keeps the given order and does not look for duplicates, so each id should be passed once per
// list.
void Append (juce::Array<int>& ids, std::initializer_list<int> more)
{
    for (const int id : more)
        ids.add (id);
}

/** The presets, undo, settings and zoom items that both lists begin with. */
void AppendLeadingItems (juce::Array<int>& ids, const KXPrefs& prefs)
{
    using Ids = KXToolbarItemFactory;
    // The preset items come as a group: the display sits between the save button and the two
    // arrows.
    if (prefs.mHasPresetItems)
        Append (ids, { Ids::NEW_PRESET_ID, Ids::SAVE_PRESET_ID, Ids::PRESET_DISPLAY_ID, Ids::PREVIOUS_PRESET_ID,
                       Ids::NEXT_PRESET_ID });
    if (prefs.mHasUndoItems)
        Append (ids, { Ids::UNDO_ID, Ids::REDO_ID });
    // Settings has no switch, so both lists always contain it.
    ids.add (Ids::SETTINGS_ID);
    if (prefs.mHasZoomItem)
        ids.add (Ids::ZOOM_ID);
}
} // namespace

void KXToolbarItemFactory::getAllToolbarItemIds (juce::Array<int>& ids)
{
    const auto* prefs = KXPrefs::get();
    AppendLeadingItems (ids, *prefs);
    Append (ids, { MIDI_ITEM_ID, PANIC_ID, MPE_ITEM_ID, TRANSPARENCY_ID, CABLE_COLOR_ID, SHOW_CABLES_ID });
    if (prefs->mHasQWERTYKeyboard)
        ids.add (QWERTY_ID);
    if (prefs->mHasOversamplingItem)
        ids.add (QUALITY_ID);
    // The separator and spacer ids belong to JUCE, whose toolbar builds those items itself without
    // calling createItem.
    Append (ids, { CART_ID, HELP_ID, UPDATE_ID, separatorBarId, spacerId, flexibleSpacerId });
    // Both ends are included, which makes 501 ids. The range has to match IsGenericId, or the list
    // would name ids that createItem answers with null.
    for (int id = FIRST_GENERIC_ID; id <= LAST_GENERIC_ID; ++id)
        ids.add (id);
}

void KXToolbarItemFactory::getDefaultItemSet (juce::Array<int>& ids)
{
    const auto* prefs = KXPrefs::get();
    AppendLeadingItems (ids, *prefs);
    // The default set is narrower than the palette: the MIDI item depends on its own switch, the
    // panic button on the product being an instrument, and the cable items on the product having
    // cables.
    if (prefs->mHasMIDILearnItem)
        ids.add (MIDI_ITEM_ID);
    if (prefs->mIsInstrument)
        ids.add (PANIC_ID);
    if (prefs->mHasCables)
        Append (ids, { TRANSPARENCY_ID, CABLE_COLOR_ID, SHOW_CABLES_ID });
    // The keyboard needs both switches here, while in the palette mHasQWERTYKeyboard alone is
    // enough.
    if (prefs->mIsInstrument && prefs->mHasQWERTYKeyboard)
        ids.add (QWERTY_ID);
    if (prefs->mHasOversamplingItem)
        ids.add (QUALITY_ID);
    // The flexible spacer takes up the remaining length, so the items before it stay packed at the
    // start.
    Append (ids, { HELP_ID, flexibleSpacerId });
}

// Returns a raw pointer that JUCE's toolbar takes over. For the plain buttons the id also selects
// the art, through ToolbarArt, so two buttons differ in looks only by their id; the text is the
// label.
juce::ToolbarItemComponent* KXToolbarItemFactory::createItem (int itemId)
{
    switch (itemId)
    {
        case NEW_PRESET_ID:
            return new CustomToolbarButton (itemId, juce::translate ("New Preset"));
        case LOAD_PRESET_ID:
            return new CustomToolbarButton (itemId, juce::translate ("Load Preset"));
        case SAVE_PRESET_ID:
            return new CustomToolbarButton (itemId, juce::translate ("Save Preset"));
        case PRESET_DISPLAY_ID:
            // The core may be null; ToolbarPresetDisplay checks it before asking for the preset
            // manager.
            return new ToolbarPresetDisplay (itemId, "Preset", mCore);
        case PREVIOUS_PRESET_ID:
            return new CustomToolbarButton (itemId, juce::translate ("Previous Preset"));
        case NEXT_PRESET_ID:
            return new CustomToolbarButton (itemId, juce::translate ("Next Preset"));
        case UNDO_ID:
            return new CustomToolbarButton (itemId, juce::translate ("Undo"));
        case REDO_ID:
            return new CustomToolbarButton (itemId, juce::translate ("Redo"));
        case SETTINGS_ID:
            return new CustomToolbarButton (itemId, juce::translate ("Settings"));
        case ZOOM_ID:
            return new CustomToolbarButton (itemId, juce::translate ("Zoom"));
        case QUALITY_ID:
            return new CustomToolbarButton (itemId, juce::translate ("Oversampling Quality"));
        case MIDI_ITEM_ID:
            return new MIDIButton (itemId, juce::translate ("MIDI Learn"), mCore);
        case MPE_ITEM_ID:
            return new CustomToolbarButton (itemId, juce::translate ("MPE"));
        case TEMPO_ID:
            return new ToolbarTempoControl (itemId, juce::translate ("TempoControl"), MIN_TEMPO, MAX_TEMPO,
                                            DEFAULT_TEMPO);
        case TRANSPARENCY_ID:
        {
            // Only a product with cables offers the item, and only there does the instance have a cable manager.
            const auto* cables = CableMgr::Of (mCore);
            // The starting level is read once, when the item is built.
            return new CustomTransparencyButton (itemId, juce::translate ("Transparency"), mCore,
                                                 cables != nullptr ? cables->transparencyLevel
                                                                   : CableMgr::DEFAULT_TRANSPARENCY_LEVEL);
        }
        case CABLE_COLOR_ID:
            return new CustomToolbarColorPicker (itemId, juce::translate ("Cable Color"));
        case SHOW_CABLES_ID:
            return new CustomToolbarToggle (itemId, juce::translate ("Show/Hide Cables"));
        case QWERTY_ID:
            return new CustomToolbarButton (itemId, juce::translate ("QWERTY Keyboard"));
        case PANIC_ID:
            return new CustomToolbarButton (itemId, juce::translate ("MIDI Panic!"));
        case CART_ID:
            return new ShoppingCartButton (itemId, juce::translate ("Show Cart"));
        case HELP_ID:
            return new CustomToolbarButton (itemId, juce::translate ("Help"));
        case UPDATE_ID:
            return new CustomToolbarButton (itemId, juce::translate ("Update Available!"));
        case CONVERT_ID:
            return new CustomToolbarButton (itemId, juce::translate ("Convert From Corvane Presets"));
        case TEST_ID:
            return new CustomToolbarButton (itemId, juce::translate ("Test"));
        default:
            break;
    }
    // Generic ids are a range and so are tested after the switch. The new item is empty until
    // SetContent gives it a component.
    if (IsGenericId (itemId))
        return new CustomGenericToolbarItem (itemId);
    return nullptr;
}
