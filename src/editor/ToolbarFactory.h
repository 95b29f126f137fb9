#pragma once

#include "editor/ToolbarItems.h"

#include <juce_gui_basics/juce_gui_basics.h>

class KXCore;

/** The one place that knows the toolbar's item ids: which exist, which the product offers, which form the default
    toolbar, and how each is built. Ids 10000 to 10500 are generic items for the module's components. Message
    thread. */
class KXToolbarItemFactory : public juce::ToolbarItemFactory
{
public:
    enum ItemIds
    {
        NEW_PRESET_ID = 3,
        LOAD_PRESET_ID = 4,
        SAVE_PRESET_ID = 5,
        PRESET_DISPLAY_ID = 6,
        PREVIOUS_PRESET_ID = 7,
        NEXT_PRESET_ID = 8,
        UNDO_ID = 9,
        REDO_ID = 10,
        SETTINGS_ID = 11,
        ZOOM_ID = 12,
        QUALITY_ID = 13,
        MIDI_ITEM_ID = 14,
        MPE_ITEM_ID = 15,
        TEMPO_ID = 16,
        TRANSPARENCY_ID = 17,
        CABLE_COLOR_ID = 18,
        SHOW_CABLES_ID = 19,
        QWERTY_ID = 20,
        PANIC_ID = 21,
        CART_ID = 22,
        HELP_ID = 23,
        UPDATE_ID = 24,
        CONVERT_ID = 25,
        TEST_ID = 26
    };
    static constexpr int FIRST_GENERIC_ID = 10000;
    static constexpr int LAST_GENERIC_ID = 10500;
    static constexpr float MIN_TEMPO = 1.0f, MAX_TEMPO = 450.0f, DEFAULT_TEMPO = 120.0f;

    /** `core` is handed to the items that need it (preset display, MIDI learn button, transparency item); it may be
        null. */
    explicit KXToolbarItemFactory (KXCore* core = nullptr) : mCore (core) {}

    /** The offered ids, in the palette's order, gated by the product switches of the preferences. */
    void getAllToolbarItemIds (juce::Array<int>& ids) override;
    /** The default toolbar, gated by the product switches, ending in a flexible spacer. */
    void getDefaultItemSet (juce::Array<int>& ids) override;
    /** A new item for `itemId` (the caller owns it), or null for an id without an item. The transparency item starts
        at the cable manager's level (the manager's default level without one). */
    juce::ToolbarItemComponent* createItem (int itemId) override;

    /** Hands out the next generic item id; it counts on past 10500, where no item can be made any more. */
    int NextGenericId() { return mNextGenericItemId++; }
    /** The id the next moved component would get; ids below it may be on the toolbar. */
    int PeekNextGenericId() const { return mNextGenericItemId; }
    /** Starts the generic ids again at FIRST_GENERIC_ID, once their items are gone. */
    void ResetGenericIds() { mNextGenericItemId = FIRST_GENERIC_ID; }

    static bool IsGenericId (int itemId) { return itemId >= FIRST_GENERIC_ID && itemId <= LAST_GENERIC_ID; }

private:
    KXCore* mCore;
    int mNextGenericItemId = FIRST_GENERIC_ID;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXToolbarItemFactory)
};
