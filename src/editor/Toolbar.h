#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KXToolbarItemFactory;
class PresetManager;

/** The editor's toolbar. Message thread. */
class KXToolbar : public juce::Toolbar
{
public:
    explicit KXToolbar (KXToolbarItemFactory& factory);
    ~KXToolbar() override;

    /** Adds the factory's default items. */
    void Populate();

    /** Stops listening to the preset manager and the items, then removes every item (instance shutdown). */
    void Detach (PresetManager* presets);

    /** Refreshes the items. */
    void UpdateToolbar();

    /** Removes and deletes the items that host module components and starts their ids again. The components stay
        the container's. */
    void RemoveAllCustomToolbarItems();

    /** Shows or removes the "Update Available!" item. */
    void ShowUpdateItem (bool show);
    bool IsShowingUpdateItem() const { return mShowingUpdateItem; }

    /** One short blink of the MIDI item's activity light; nothing without a MIDI item. */
    void FlashMidiActivity();

private:
    KXToolbarItemFactory& mFactory;
    bool mShowingUpdateItem = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXToolbar)
};
