#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class KXCore;
class KXToolbarItemFactory;
class PresetManager;

/** The strip of items along the top of the editor: preset buttons and the preset name display with its favourite
    star, undo and redo, settings, zoom, quality, MIDI learn, MPE, QWERTY keyboard, panic, help, the update notice and
    the items that host module components. Items report clicks with change messages; `OnToolbarItemClicked` acts on
    them by id. Message thread. */
class KXToolbar : public juce::Toolbar,
                  public juce::ChangeListener,
                  public juce::Button::Listener
{
public:
    /** `factory` (borrowed) builds the items; it lives as long as the toolbar. */
    KXToolbar (KXCore* core, KXToolbarItemFactory& factory);
    ~KXToolbar() override;

    //==============================================================================
    /** Adds the factory's default items and listens to the preset manager and to every item that reports clicks. */
    void Populate();

    /** Appends the key of each command that has a toolbar item to that item's tooltip, as " (key)". Items that are
        not on the toolbar now (the MPE item while MPE mode is off) get none. */
    void AddKeyTextsToTooltips (juce::ApplicationCommandManager& commands);

    /** Stops listening to the preset manager and the items, then removes every item (instance shutdown). */
    void Detach (PresetManager* presets);

    //==============================================================================
    /** Refreshes the items: tempo, undo and redo tooltips and states, zoom and quality tooltips, the quality art,
        the cable items and the preset display. */
    void UpdateToolbar();

    /** Refreshes the preset display's name, modified look and favourite star. */
    void UpdateToolbarPresetDisplay();

    /** Removes and deletes the items that host module components (giving the components back to where they came
        from) and starts their ids again. The components stay the container's. */
    void RemoveAllCustomToolbarItems();

    /** Shows (appended at the end) or removes the "Update Available!" item. */
    void ShowUpdateItem (bool show);
    bool IsShowingUpdateItem() const { return FindItem (UPDATE_ITEM_ID) != nullptr; }

    /** One short blink of the MIDI item's activity light; nothing without a MIDI item. */
    void FlashMidiActivity();

    //==============================================================================
    /** Inserts the factory's item `itemId` at `index` (-1 appends) and listens to it. False when the factory makes
        no item for the id. */
    bool InsertItem (int itemId, int index);
    /** Stops listening to the item at `index`, then removes and deletes it. */
    void RemoveItem (int index);

    /** The first item with `itemId` in toolbar order, or null. */
    juce::ToolbarItemComponent* FindItem (int itemId) const;
    /** The first item with `itemId` when it is of class `Item`; otherwise (also when another class comes first) null. */
    template <typename Item>
    Item* FindItemAs (int itemId) const
    {
        return dynamic_cast<Item*> (FindItem (itemId));
    }
    int IndexOfItem (int itemId) const;

    /** The favourite star inside the preset display, rebuilt at every display refresh. */
    juce::DrawableButton* GetFavoriteButton() const { return mFavoriteButton.get(); }

    /** Acts on a click of `item` by its id. */
    void OnToolbarItemClicked (juce::ToolbarItemComponent* item);

    //==============================================================================
    void resized() override;
    void buttonClicked (juce::Button* button) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;

    //==============================================================================
    /** Shows a menu attached to `attachTo` and reports the chosen id (0 when dismissed) on the message thread. */
    using MenuPresenter = std::function<void (const juce::PopupMenu& menu, juce::Component* attachTo,
                                              std::function<void (int)> onChosen)>;
    /** Replaces the on-screen popup menus of the toolbar (tests); an empty function returns to the popup. */
    static void SetMenuPresenterForTesting (MenuPresenter presenter);

    /** Opens an http or https address; anything else is refused with a log line. */
    using AddressOpener = std::function<bool (const juce::String& address)>;
    /** Replaces the browser launch (tests); an empty function returns to the system's opener. */
    static void SetAddressOpenerForTesting (AddressOpener opener);

    /** The maker's documentation address, used when the bundle has no help address of its own. */
    static constexpr const char* MAKER_HELP_ADDRESS = "https://www.briselaudio.com/support/";
    static constexpr int UPDATE_ITEM_ID = 24;
    static constexpr int MIDI_BLINK_MS = 30;

    /** Ids of the Zoom menu's first entries; the zoom levels follow as percent + 1. */
    static constexpr int ZOOM_TO_NORMAL_ID = 1001, ZOOM_IN_ID = 1002, ZOOM_OUT_ID = 1003;

private:
    void Listen (juce::ToolbarItemComponent* item);
    void StopListening (juce::ToolbarItemComponent* item);

    // Actions of items with menus, windows or choosers (ToolbarActions.cpp).
    void ShowZoomMenu (juce::ToolbarItemComponent* item);
    void ShowQualityMenu (juce::ToolbarItemComponent* item);
    void ChoosePresetFile();
    void OpenHelp();
    void OnTempoItemClicked (juce::ToolbarItemComponent* item);
    void ShowMenu (const juce::PopupMenu& menu, juce::ToolbarItemComponent* item, std::function<void (int)> onChosen);
    /** The key text of a command: " (" + its first key + ")", or empty without keys. */
    juce::String KeyText (int commandId, bool niceMenuChars) const;

    /** The favourite star's three looks: an outline, filled yellow, filled pale. */
    enum class StarLook { outline, yellow, pale };
    /** The star drawn in `look`, made on first use: the favourite button, made anew at each preset change, copies it. */
    const juce::Drawable& StarDrawing (StarLook look);

    KXCore* mCore;
    KXToolbarItemFactory& mFactory;
    std::unique_ptr<juce::DrawableButton> mFavoriteButton;
    std::array<std::unique_ptr<juce::Drawable>, 3> mStarDrawings;
    std::unique_ptr<juce::FileChooser> mFileChooser;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXToolbar)
};
