/*
 * Builds the editor's toolbar, routes its events and copies program state into its items. An
 * item's change message reaches changeListenerCallback, which matches the sender to an item and
 * calls OnToolbarItemClicked; a message from the preset manager refreshes the preset display
 * instead. Each refresh of that display makes a new favourite star, whose clicks come to
 * buttonClicked. Items are looked up by id and class at the moment of use, so a missing one is
 * skipped. Listening is paired with adding and removing: an item is left before it is deleted, and
 * Detach must run while the preset manager still exists.
 */
#include "editor/Toolbar.h"

#include "core/KXCore.h"
#include "core/base/UtilityFunctions.h"
#include "displays/KXLED.h"
#include "editor/CableLookItems.h"
#include "editor/GuiManager.h"
#include "editor/ToolbarArt.h"
#include "editor/ToolbarFactory.h"
#include "editor/ToolbarTempoControl.h"
#include "patching/CableMgr.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"

namespace
{
using Ids = KXToolbarItemFactory;

constexpr int STAR_ART_SIZE = 15;
constexpr int STAR_SIZE = 13;
constexpr int STAR_X = 2;
constexpr int STAR_HALF_HEIGHT = 7;

const juce::Colour STAR_YELLOW { 0xfffde500 };
const juce::Colour STAR_PALE { 0xfffff8c7 };

/** Commands whose keys join the tooltips of their items. */
struct KeyedItem
{
    int commandId;
    int itemId;
    bool isToggle;
};
// Undo and redo need no entry because UpdateToolbar writes their tooltips anew, key included, each
// time. isToggle picks the class the item is cast to; when the cast fails, the tooltip gets no
// key.
const KeyedItem KEYED_ITEMS[] = {
    { GuiManager::CMD_NEW_PRESET, Ids::NEW_PRESET_ID, false },
    { GuiManager::CMD_SAVE_PRESET, Ids::SAVE_PRESET_ID, false },
    { GuiManager::CMD_SHOW_MIDI_MAPPING, Ids::MIDI_ITEM_ID, false },
    { GuiManager::CMD_SHOW_MPE_MAPPING, Ids::MPE_ITEM_ID, false },
    { GuiManager::CMD_NEXT_PRESET, Ids::NEXT_PRESET_ID, false },
    { GuiManager::CMD_PREVIOUS_PRESET, Ids::PREVIOUS_PRESET_ID, false },
    { GuiManager::CMD_SHOW_QWERTY, Ids::QWERTY_ID, false },
    { GuiManager::CMD_SHOW_CABLES, Ids::SHOW_CABLES_ID, true },
    { GuiManager::CMD_MIDI_PANIC, Ids::PANIC_ID, false },
};

} // namespace

const juce::Drawable& KXToolbar::StarDrawing (StarLook look)
{
    auto& drawing = mStarDrawings[(size_t) look];
    if (drawing == nullptr)
    {
        const auto fill = look == StarLook::yellow ? STAR_YELLOW : STAR_PALE;
        drawing = ToolbarArt::MakeDrawable (ToolbarArt::StarArt (look != StarLook::outline, fill));
        // An empty composite stands in when no drawing could be made, so the returned reference is
        // valid and the art is not tried again at each refresh.
        if (drawing == nullptr)
            drawing = std::make_unique<juce::DrawableComposite>();
    }
    return *drawing;
}

KXToolbar::KXToolbar (KXCore* core, KXToolbarItemFactory& factory)
    : mCore (core),
      mFactory (factory)
{
}

KXToolbar::~KXToolbar()
{
    for (int i = 0; i < getNumItems(); ++i)
        StopListening (getItemComponent (i));
    // The star is a child of the preset display but owned by mFavoriteButton. Deleting the display
    // in clear() only detaches it, and reset() then deletes it.
    clear();
    mFavoriteButton.reset();
}

//==============================================================================
void KXToolbar::Populate()
{
    addDefaultItems (mFactory);
    for (int i = 0; i < getNumItems(); ++i)
        Listen (getItemComponent (i));
    if (auto* presets = mCore != nullptr ? mCore->GetPresetManager() : nullptr)
        presets->addChangeListener (this);
}

void KXToolbar::AddKeyTextsToTooltips (juce::ApplicationCommandManager& commands)
{
    for (const auto& keyed : KEYED_ITEMS)
    {
        const auto* info = commands.getCommandForID (keyed.commandId);
        if (info == nullptr || info->defaultKeypresses.isEmpty())
            continue;
        // The first default key is taken here, whereas KeyText reads the current key mapping.
        const auto keyText = " (" + ReplaceWithNiceMenuChars (info->defaultKeypresses.getFirst().getTextDescription()) + ")";
        if (keyed.isToggle)
        {
            if (auto* toggle = FindItemAs<CustomToolbarToggle> (keyed.itemId))
                toggle->mTooltipText = toggle->getTooltip() + keyText;
        }
        else if (auto* button = FindItemAs<CustomToolbarButton> (keyed.itemId))
        {
            button->mTooltipText = button->getTooltip() + keyText;
        }
    }
}

void KXToolbar::Detach (PresetManager* presets)
{
    if (presets != nullptr)
        presets->removeChangeListener (this);
    for (int i = 0; i < getNumItems(); ++i)
        StopListening (getItemComponent (i));
    clear();
    mFavoriteButton.reset();
}

void KXToolbar::Listen (juce::ToolbarItemComponent* item)
{
    // Items that are not change broadcasters fail the cast and are passed over.
    if (auto* broadcaster = dynamic_cast<juce::ChangeBroadcaster*> (item))
        broadcaster->addChangeListener (this);
}

void KXToolbar::StopListening (juce::ToolbarItemComponent* item)
{
    if (auto* broadcaster = dynamic_cast<juce::ChangeBroadcaster*> (item))
        broadcaster->removeChangeListener (this);
}

bool KXToolbar::InsertItem (int itemId, int index)
{
    const int before = getNumItems();
    addItem (mFactory, itemId, index);
    // JUCE's addItem reports nothing, so an unchanged count is the sign that the factory made no
    // item.
    if (getNumItems() == before)
        return false;
    // An index outside the range means the item was appended. With five items before, -1 or 9
    // gives at = 5, the last of six, while 2 stays 2.
    const int at = index < 0 || index >= getNumItems() ? getNumItems() - 1 : index;
    Listen (getItemComponent (at));
    return true;
}

void KXToolbar::RemoveItem (int index)
{
    if (index < 0 || index >= getNumItems())
        return;
    StopListening (getItemComponent (index));
    removeToolbarItem (index);
    resized();
}

juce::ToolbarItemComponent* KXToolbar::FindItem (int itemId) const
{
    const int index = IndexOfItem (itemId);
    return index >= 0 ? getItemComponent (index) : nullptr;
}

int KXToolbar::IndexOfItem (int itemId) const
{
    for (int i = 0; i < getNumItems(); ++i)
        if (getItemId (i) == itemId)
            return i;
    return -1;
}

//==============================================================================
void KXToolbar::resized()
{
    updateAllItemPositions (false);
}

void KXToolbar::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (mCore != nullptr && source == mCore->GetPresetManager())
    {
        UpdateToolbarPresetDisplay();
        return;
    }
    // The sender is known only as a ChangeBroadcaster, so each item is cast to that base before
    // the pointers are compared. The search ends at the match, as the action may change the item
    // list.
    for (int i = 0; i < getNumItems(); ++i)
        if (auto* item = getItemComponent (i); dynamic_cast<juce::ChangeBroadcaster*> (item) == source)
        {
            OnToolbarItemClicked (item);
            return;
        }
}

void KXToolbar::buttonClicked (juce::Button* button)
{
    if (button == nullptr || button != mFavoriteButton.get())
        return;
    auto* presets = mCore != nullptr ? mCore->GetPresetManager() : nullptr;
    auto* database = PresetManager::presetDB;
    if (presets == nullptr || database == nullptr || presets->mCurrentPresetRecord.location.isEmpty())
        return;

    const auto id = presets->mCurrentPresetRecord.id;
    // The queued refresh reads the new state back from the database, so nothing is passed along.
    // The SafePointer covers a toolbar deleted before it runs.
    database->SetFavorite (id, ! database->IsFavorite (id));
    // The star is rebuilt after this click has finished with the button.
    juce::MessageManager::callAsync ([safe = juce::Component::SafePointer<KXToolbar> (this)] {
        if (safe != nullptr)
            safe->UpdateToolbarPresetDisplay();
    });
}

//==============================================================================
juce::String KXToolbar::KeyText (int commandId, bool niceMenuChars) const
{
    // The result starts with a space and is empty without a GUI or a key, so callers can append it
    // unconditionally.
    auto* gui = mCore != nullptr ? mCore->GetGuiManager() : nullptr;
    if (gui == nullptr)
        return {};
    const auto keys = gui->GetCommandManager().getKeyMappings()->getKeyPressesAssignedToCommand (commandId);
    if (keys.isEmpty())
        return {};
    const auto text = keys.getFirst().getTextDescription();
    return " (" + (niceMenuChars ? ReplaceWithNiceMenuChars (text) : text) + ")";
}

void KXToolbar::UpdateToolbar()
{
    JUCE_ASSERT_MESSAGE_THREAD
    auto* gui = mCore != nullptr ? mCore->GetGuiManager() : nullptr;

    if (auto* tempo = FindItemAs<ToolbarTempoControl> (Ids::TEMPO_ID); tempo != nullptr && mCore != nullptr)
        tempo->SetTempoFromOutside ((float) mCore->mStandaloneTempo.load());

    if (gui != nullptr)
    {
        auto& history = gui->GetUndoManager();
        if (auto* undo = FindItemAs<CustomToolbarButton> (Ids::UNDO_ID))
        {
            undo->mTooltipText = juce::translate ("Undo") + " " + history.getUndoDescription()
                                 + KeyText (GuiManager::CMD_UNDO, true);
            undo->setEnabled (history.canUndo());
        }
        if (auto* redo = FindItemAs<CustomToolbarButton> (Ids::REDO_ID))
        {
            redo->mTooltipText = juce::translate ("Redo") + " " + history.getRedoDescription()
                                 + KeyText (GuiManager::CMD_REDO, true);
            redo->setEnabled (history.canRedo());
        }
        if (auto* zoom = FindItemAs<CustomToolbarButton> (Ids::ZOOM_ID))
            zoom->mTooltipText = juce::translate ("Zoom") + " (" + juce::String (gui->GetCurrentZoomPercent()) + "%)";
    }

    if (auto* quality = FindItemAs<CustomToolbarButton> (Ids::QUALITY_ID); quality != nullptr && mCore != nullptr)
    {
        const int factor = mCore->mQuality;
        quality->mTooltipText = juce::translate ("Oversampling Quality") + " (" + juce::String (factor) + "x)";
        // The art is parsed again only when it changes between lit and unlit.
        const bool lit = factor > 1;
        // -1 matches neither state, so the first refresh always sets the art. Going from 1x to 2x
        // changes 0 to 1 and sets it; going from 2x to 4x stays at 1 and keeps it.
        const juce::var shown = quality->getProperties().getWithDefault ("litArt", -1);
        if ((int) shown != (lit ? 1 : 0))
        {
            quality->SetNormalArt (ToolbarArt::QualityNormalArt (lit));
            quality->getProperties().set ("litArt", lit ? 1 : 0);
        }
        quality->repaint();
    }

    if (auto* cables = CableMgr::Of (mCore))
    {
        if (auto* toggle = FindItemAs<CustomToolbarToggle> (Ids::SHOW_CABLES_ID))
        {
            toggle->mIsOn = cables->showCables;
            toggle->repaint();
        }
        if (auto* colour = FindItemAs<CustomToolbarColorPicker> (Ids::CABLE_COLOR_ID))
        {
            colour->mSwatch.mColour = cables->CableColor();
            colour->mSwatch.mRandom = cables->randomColour;
            colour->mSwatch.repaint();
        }
        // dontSendNotification keeps the slider from reporting this as a user's change, which
        // could come back as a new level.
        if (auto* transparency = FindItemAs<CustomTransparencyButton> (Ids::TRANSPARENCY_ID))
            transparency->mPopupSlider.mSlider.setValue (cables->transparencyLevel, juce::dontSendNotification);
    }

    UpdateToolbarPresetDisplay();
}

void KXToolbar::UpdateToolbarPresetDisplay()
{
    auto* display = FindItemAs<ToolbarPresetDisplay> (Ids::PRESET_DISPLAY_ID);
    auto* presets = mCore != nullptr ? mCore->GetPresetManager() : nullptr;
    if (display == nullptr || presets == nullptr)
        return;

    const auto& record = presets->mCurrentPresetRecord;
    auto* database = PresetManager::presetDB;
    const bool favorite = database != nullptr && record.id.isNotEmpty() && database->IsFavorite (record.id);

    if (display->mShowModified != mCore->mPresetModified)
    {
        display->mShowModified = mCore->mPresetModified;
        display->repaint();
    }
    display->mText = record.displayName + (record.bIsEditedFactoryPreset ? "*" : "");
    display->repaint();

    auto star = std::make_unique<juce::DrawableButton> ("fav", juce::DrawableButton::ImageStretched);
    // The resting star shows the present state and the hover star hints at the other: yellow turns
    // pale when a click would unmark, and the outline turns yellow when it would mark.
    const auto& normal = StarDrawing (favorite ? StarLook::yellow : StarLook::outline);
    const auto& over = StarDrawing (favorite ? StarLook::pale : StarLook::yellow);
    star->setImages (&normal, &over, &over);
    star->setSize (STAR_ART_SIZE, STAR_ART_SIZE);
    star->setTooltip (favorite ? juce::translate ("Unfavorite") : juce::translate ("Set As Favorite"));
    display->addAndMakeVisible (*star);
    // These bounds replace the size set above: in a display 30 high the star sits at y = 30 / 2 -
    // 7 = 8 and ends at 21.
    star->setBounds (STAR_X, display->getHeight() / 2 - STAR_HALF_HEIGHT, STAR_SIZE, STAR_SIZE);
    star->addListener (this);
    star->setEnabled (record.location.isNotEmpty());
    // The old star is deleted here and leaves the display through its own destructor. Pointers got
    // from GetFavoriteButton before a refresh are dead after it, and a refresh must not run inside
    // the star's click.
    mFavoriteButton = std::move (star);
}

void KXToolbar::RemoveAllCustomToolbarItems()
{
    // The ids handed out so far run from FIRST_GENERIC_ID up to, but not including, last. Ids
    // whose item is already gone are skipped, and the index is looked up anew each time because
    // removals shift it.
    const int last = mFactory.PeekNextGenericId();
    for (int id = KXToolbarItemFactory::FIRST_GENERIC_ID; id < last; ++id)
    {
        const int index = IndexOfItem (id);
        if (index < 0)
            continue;
        auto* item = getItemComponent (index);
        StopListening (item);
        // Has to precede the removal, which deletes the item: the hosted component belongs to the
        // module's container and must be let go first.
        if (auto* generic = dynamic_cast<CustomGenericToolbarItem*> (item))
            generic->ReleaseContent();
        removeToolbarItem (index);
    }
    // Ids may start over only when the old items are gone; otherwise IndexOfItem could find an old
    // item under a reused id.
    mFactory.ResetGenericIds();
    resized();
}

void KXToolbar::ShowUpdateItem (bool show)
{
    // Acts only when the wish differs from what is shown, so repeated calls neither add a second
    // item nor remove one twice.
    const int index = IndexOfItem (UPDATE_ITEM_ID);
    if (index >= 0 && ! show)
        RemoveItem (index);
    else if (index < 0 && show && InsertItem (UPDATE_ITEM_ID, -1))
        resized();
}

void KXToolbar::FlashMidiActivity()
{
    if (auto* midi = FindItemAs<MIDIButton> (Ids::MIDI_ITEM_ID); midi != nullptr && midi->mLED != nullptr)
        midi->mLED->SetMomentaryBlink (MIDI_BLINK_MS);
}
