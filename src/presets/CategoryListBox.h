#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class CategoryListBox;
class PresetManager;

/** The model of the preset browser's category column: one row per name of the manager's `categoryNames`, the
    current category and the hover row highlighted, match counts while a search is active. A plain click selects the
    category and sends a change message (the browser listens); a right click, Ctrl-click or long touch opens the
    category menu (delete the category, restore all factory presets). Reads the manager afresh on every call.
    Message thread. */
class CategoryListBoxModel : public juce::ListBoxModel,
                             public juce::ChangeBroadcaster
{
public:
    explicit CategoryListBoxModel (PresetManager& manager);

    /** The list it serves, for the hover row; may stay null. */
    void SetListBox (CategoryListBox* list) { listBox = list; }

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void deleteKeyPressed (int) override {}
    /** Return selects the category, as a click does. */
    void returnKeyPressed (int row) override;

    /** The text of a row: the name, with " (count)" while a search is active. */
    juce::String RowText (int row) const;

    /** The category menu's items for the category `name`: 1 "Delete Category" (disabled for the pseudo categories),
        a separator, 3 "Restore All Factory Presets". */
    static juce::PopupMenu MakeCategoryMenu (const juce::String& name);
    /** Acts on the category menu's choice for `name` (0: dismissed). */
    void OnCategoryMenuChoice (int choice, const juce::String& name);

private:
    juce::String NameOfRow (int row) const;
    void SelectCategory (int row);

    PresetManager& manager;
    CategoryListBox* listBox = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CategoryListBoxModel)
};

/** The browser's one-column category list, named "Category List Box", with the row under the mouse. */
class CategoryListBox : public juce::ListBox
{
public:
    explicit CategoryListBox (CategoryListBoxModel& model);

    /** The row under the mouse or last right-clicked, -1 for none. */
    int hoverRow = -1;

    /** Moves the hover row, repainting the old and the new row. */
    void SetHoverRow (int row);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CategoryListBox)
};

/** Whether a click opens a context menu: the right button or Ctrl, or a touch held still (at
    most half a pixel) for at least one second. */
bool IsContextMenuClick (const juce::MouseEvent& e);
