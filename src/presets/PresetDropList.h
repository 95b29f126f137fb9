#pragma once

#include "presets/CategoryListBox.h"
#include "presets/MultiColumnListBox.h"
#include "presets/PresetListBoxModel.h"
#include "presets/PresetSearchHeader.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PresetManager;

/** The drop-down preset browser: the search header above the category column on the left, the selected category's
    presets in columns on the right. It holds no preset data: it shows the preset manager's lists and routes the
    header's requests to the manager. Built once with the manager; opening adds it to a component, closing removes it
    again. While open it hears every mouse move and press of the desktop (category hover, closing on an outside
    click) and follows its parent's size. Message thread. */
class PresetDropList : public juce::Component,
                       public juce::ChangeListener,
                       public juce::ActionListener,
                       public juce::ComponentListener,
                       public juce::ActionBroadcaster
{
public:
    static constexpr int LEFT_COLUMN_WIDTH = 160;
    static constexpr int INITIAL_PREFERRED_WIDTH = 700;
    static constexpr int PREFERRED_HEIGHT = 600;
    /** Space kept free below the panel in its parent. */
    static constexpr int BOTTOM_MARGIN = 20;

    explicit PresetDropList (PresetManager& manager);
    ~PresetDropList() override;

    //==============================================================================
    /** Opens the panel in `parent` at `position` (parent coordinates), fitted into the parent, with the current
        category and preset selected and the search field empty and focused. Nothing happens while it is open. */
    void Open (juce::Component* parent, juce::Point<int> position);
    /** Closes the panel ("preset-drop-hiding" goes out); `clearSearch` also empties the manager's search. Nothing
        happens while it is closed. */
    void HideDropList (bool clearSearch);
    bool IsOpen() const { return getParentComponent() != nullptr; }

    /** Lays the category column and the preset columns out again with the manager's lists, and renews the
        collection choices. While closed the work waits for the next opening. */
    void RefreshAll();
    /** After the manager selected a category: the category row scrolled into view and the current preset selected
        in the columns (scrolled to unless the manager's `bKeepListScroll`). */
    void ShowSelection();
    /** Selects `index` in the preset columns (and as the model's selected row). */
    void SelectPreset (int index, bool noScroll);
    /** Fits the panel into its parent, keeping 1 px free at the right and 20 px at the bottom. */
    void FitToParent();

    //==============================================================================
    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void actionListenerCallback (const juce::String& message) override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    /** A parent deleted while the panel is open closes it first. */
    void componentBeingDeleted (juce::Component& component) override;

    //==============================================================================
    CategoryListBoxModel categoryModel;
    CategoryListBox categoryListBox;
    PresetListBoxModel presetListModel;
    MultiColumnListBox presetColumns;
    PresetSearchHeader searchHeader;

    int preferredWidth = INITIAL_PREFERRED_WIDTH;
    int preferredHeight = PREFERRED_HEIGHT;

private:
    /** The sorted collection names go to the header. */
    void UpdateCollections();
    /** Listens to the desktop's mouse and the manager while open. Each change asks the X server where the pointer
        is, so a list that was never opened changes nothing when it goes. */
    void SetListening (bool on);
    bool listening = false;

    PresetManager& manager;
    bool refreshPending = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetDropList)
};
