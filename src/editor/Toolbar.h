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

    /** Removes the items that hold module components; the factory's generic ids start again. */
    void RemoveAllCustomToolbarItems();

private:
    KXToolbarItemFactory& mFactory;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXToolbar)
};
