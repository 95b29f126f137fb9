#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class MultiColumnListBox;

/** One column's window onto the rows `firstRow` .. `lastRow` (inclusive) of the full model. */
class LimitedListModel : public juce::ListBoxModel
{
public:
    LimitedListModel (juce::ListBoxModel& fullModel, MultiColumnListBox& owner, int firstRow, int lastRow);

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    /** Clears the other columns' selections, then hands the click on with the full model's row. */
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void listBoxItemDoubleClicked (int row, const juce::MouseEvent& e) override;
    void deleteKeyPressed (int lastRowSelected) override;
    void returnKeyPressed (int lastRowSelected) override;
    juce::String getTooltipForRow (int row) override;

    int GetFirstRow() const { return firstRow; }

private:
    juce::ListBoxModel& fullModel;
    MultiColumnListBox& owner;
    const int firstRow, lastRow;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LimitedListModel)
};

/** A viewport that never consumes a key, so arrow keys reach the list instead of scrolling, and never scrolls by
    the wheel itself: the list moves a whole column per notch. */
class NoKeyViewPort : public juce::Viewport
{
public:
    bool keyPressed (const juce::KeyPress&) override { return false; }
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override {}
    void visibleAreaChanged (const juce::Rectangle<int>&) override
    {
        if (onVisibleAreaChanged != nullptr)
            onVisibleAreaChanged();
    }

    std::function<void()> onVisibleAreaChanged;
};

/** One long list shown as side-by-side columns, filled top to bottom then left to right with as many rows per
    column as fit the height, scrolled sideways a column at a time. Each column is a list box on a window of the full
    model. Rebuilt by `OnNewSize` whenever the size or the full model's row count changes; the owner selects again
    through `selectItem` afterwards. A column's list box is made when the column first comes into view (or is asked
    for): ten thousand rows make hundreds of columns, too many to build on every keystroke. Message thread. */
class MultiColumnListBox : public juce::Component
{
public:
    static constexpr int DEFAULT_COLUMN_WIDTH = 225;
    static constexpr int DEFAULT_ROW_HEIGHT = 24;

    /** `fullModel` is not owned and must outlive the list. */
    explicit MultiColumnListBox (juce::ListBoxModel& fullModel);
    ~MultiColumnListBox() override;

    //==============================================================================
    /** Rebuilds every column for the current size and row count; the columns' selections are lost. */
    void OnNewSize();
    /** Selects `index` of the full model in its column (nothing for a negative or out-of-range index) and scrolls it
        into view unless `noScroll`. The third flag has no effect. */
    void selectItem (int index, bool noScroll, bool unused = false);
    /** Every column list box updates its content. */
    void UpdateColumnsContent();

    int GetSelectedItem() const { return selectedItem; }
    int GetHoverRow() const { return hoverRow; }
    void SetHoverRow (int row) { hoverRow = row; }
    int GetRowsPerColumn() const { return rowsPerColumn; }
    int GetNumColumns() const { return columnModels.size(); }
    /** The list box of a column, made now when it was not yet; null for an index out of range. */
    juce::ListBox* GetColumn (int index);
    LimitedListModel* GetColumnModel (int index) const { return columnModels[index]; }
    juce::Viewport& GetViewport() { return viewport; }
    int GetColumnWidth() const { return columnWidth; }
    int GetRowHeight() const { return rowHeight; }

    void SetColumnWidth (int width)
    {
        columnWidth = juce::jmax (1, width);
        viewport.setSingleStepSizes (columnWidth, 1);
    }
    void SetRowHeight (int height) { rowHeight = juce::jmax (1, height); }
    void SetOutlineThickness (int thickness) { outlineThickness = juce::jmax (0, thickness); }
    void SetKeyboardNavigation (bool on) { keyboardNavigation = on; }
    void SetSelectOnMouseDown (bool on) { selectOnMouseDown = on; }

    /** A column was clicked at full-model row `row`: every other column's selection goes. */
    void ClearOtherSelections (int row);

    //==============================================================================
    void mouseMove (const juce::MouseEvent& e) override;
    /** Reached from its columns (as their mouse listener and as their parent): the wheel is taken once per event,
        from the desktop, where every wheel event arrives exactly once while the list shows. */
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;
    /** One wheel event: the view moves one column, left for a positive vertical delta, aligned to a column. Events
        that did not start on the list or inside it are ignored. */
    void ScrollByWheel (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel);
    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;
    /** Arrow keys move the selection (loading through the full model's return key) while keyboard navigation is on.
        Before the first layout, or on an empty list, no key is consumed. */
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

private:
    /** The new selection for an arrow key, or `selected` when the key changes nothing. */
    int NavigationTarget (const juce::KeyPress& key, int selected) const;
    /** Makes the list boxes of the columns in view and of one column either side. */
    void MakeVisibleColumns();

    /** The list's own listener on the desktop: mouse moves for the hover row, and the wheel. */
    struct DesktopListener : juce::MouseListener
    {
        explicit DesktopListener (MultiColumnListBox& o) : owner (o) {}
        void mouseMove (const juce::MouseEvent& e) override { owner.mouseMove (e); }
        void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override
        {
            owner.ScrollByWheel (e, wheel);
        }
        MultiColumnListBox& owner;
    };

    juce::ListBoxModel& fullModel;
    DesktopListener desktopListener { *this };
    NoKeyViewPort viewport;
    juce::Component content;
    juce::OwnedArray<juce::ListBox> columnBoxes;
    juce::OwnedArray<LimitedListModel> columnModels;
    int columnWidth = DEFAULT_COLUMN_WIDTH;
    int rowHeight = DEFAULT_ROW_HEIGHT;
    int rowsPerColumn = 0;
    int columnHeight = 0;
    int hoverRow = -1;
    int selectedItem = -1;
    juce::Component::SafePointer<juce::ListBox> hoveredList;
    int outlineThickness = 0;
    bool selectOnMouseDown = true;
    bool keyboardNavigation = false;
    bool listeningGlobally = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MultiColumnListBox)
};
