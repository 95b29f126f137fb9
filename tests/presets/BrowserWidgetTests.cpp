// The preset browser's general widgets on their own: the multi-column list with a plain model, the search field.

#include "presets/MultiColumnListBox.h"
#include "presets/SearchEditBox.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace
{
/** A list of `rows` rows that records what the columns hand on. */
struct CountingModel : juce::ListBoxModel
{
    int getNumRows() override { return rows; }
    void paintListBoxItem (int row, juce::Graphics&, int, int, bool) override { painted.add (row); }
    void listBoxItemClicked (int row, const juce::MouseEvent&) override { clicked.add (row); }
    void returnKeyPressed (int row) override { returned.add (row); }

    int rows = 0;
    // These hold row numbers of the whole list, not of a column, so a test sees whether a column
    // added its first row before passing a call on.
    juce::Array<int> painted, clicked, returned;
};

juce::MouseEvent MouseAt (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods = {})
{
    // The event is a single click without a drag. Its position is in the coordinates of `target`,
    // which is also both the receiving and the originating component.
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &target, &target, now, position, now, 1, false };
}

/** Column sizes of the list, in rows. */
juce::Array<int> ColumnSizes (MultiColumnListBox& list)
{
    // Asks each column's own model, so the result shows how the rows were divided: 9 rows at 4 to
    // a column give 4, 4 and 1.
    juce::Array<int> sizes;
    for (int i = 0; i < list.GetNumColumns(); ++i)
        sizes.add (list.GetColumnModel (i)->getNumRows());
    return sizes;
}
} // namespace

TEST (MultiColumnListBox, LayoutFitsRowsToTheHeightAndColumnsToTheRows)
{
    const int scrollbar = juce::LookAndFeel::getDefaultLookAndFeel().getDefaultScrollbarWidth();
    struct Case
    {
        const char* name;
        int width, height, outline, rows;
        int rowsPerColumn;
        juce::Array<int> columns;
    };
    // Rows are 24 pixels high: (100 - 2) / 24 gives 4, 30 / 24 gives 1, and 5 / 24 gives 0, which
    // is raised to 1. In the last case the scrollbar leaves 24 * 4 - 1 = 95 pixels, one short of
    // four rows, so each column holds 3 and 12 rows need four columns.
    const Case cases[] = {
        { "empty list: one empty column", 900, 100, 1, 0, 4, { 0 } },
        { "height 100, outline 1: 98 / 24 rows", 900, 100, 1, 9, 4, { 4, 4, 1 } },
        { "exact multiple", 900, 100, 1, 8, 4, { 4, 4 } },
        { "lower than two rows", 900, 30, 0, 3, 1, { 1, 1, 1 } },
        { "lower than one row", 900, 5, 0, 2, 1, { 1, 1 } },
        { "wider than the list: rows above the scrollbar", 300, 24 * 4 + scrollbar - 1, 0, 12,
          3, { 3, 3, 3, 3 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        CountingModel model;
        model.rows = c.rows;
        MultiColumnListBox list (model);
        // Set before the size, so that the layout made by setSize already takes the outline off.
        list.SetOutlineThickness (c.outline);
        list.setSize (c.width, c.height);
        EXPECT_EQ (list.GetRowsPerColumn(), c.rowsPerColumn);
        EXPECT_EQ (ColumnSizes (list), c.columns);
        for (int i = 0; i < list.GetNumColumns(); ++i)
        {
            auto* column = list.GetColumn (i);
            EXPECT_EQ (column->getName(), "list box " + juce::String (i));
            EXPECT_EQ (column->getX(), i * MultiColumnListBox::DEFAULT_COLUMN_WIDTH);
            // Each column is a pixel wider than the step between columns, so neighbours overlap by
            // that pixel.
            EXPECT_EQ (column->getWidth(), MultiColumnListBox::DEFAULT_COLUMN_WIDTH + 1);
            // Columns take the full height inside the outline, even when a scrollbar leaves room
            // for fewer rows.
            EXPECT_EQ (column->getHeight(), juce::jmax (1, c.height - 2 * c.outline));
        }
        EXPECT_EQ (list.GetViewport().getBounds(),
                   juce::Rectangle<int> (c.outline, c.outline, c.width - 2 * c.outline, c.height - 2 * c.outline));
    }
}

TEST (MultiColumnListBox, ArrowKeysMoveAcrossRowsAndColumns)
{
    // 9 rows in columns of 4: 0-3, 4-7, 8.
    struct Case
    {
        const char* name;
        int selected;
        int key;
        int expected; // -2: not consumed
    };
    // Left and right move by a whole column, here 4 rows: 6 - 4 = 2 and 1 + 4 = 5. From 7 the
    // target would be 11, past the end, so the last row 8 is taken. With no column on that side
    // the key is not consumed, whereas up and down wrap round.
    const Case cases[] = {
        { "up", 5, juce::KeyPress::upKey, 4 },
        { "up from the first row wraps", 0, juce::KeyPress::upKey, 8 },
        { "up with nothing selected goes to the last", -1, juce::KeyPress::upKey, 8 },
        { "down", 3, juce::KeyPress::downKey, 4 },
        { "down from the last wraps", 8, juce::KeyPress::downKey, 0 },
        { "left", 6, juce::KeyPress::leftKey, 2 },
        { "left in the first column", 2, juce::KeyPress::leftKey, -2 },
        { "right", 1, juce::KeyPress::rightKey, 5 },
        { "right into a shorter column takes its last row", 7, juce::KeyPress::rightKey, 8 },
        { "right in the last column", 8, juce::KeyPress::rightKey, -2 },
        { "another key", 3, 'a', -2 },
    };
    CountingModel model;
    model.rows = 9;
    MultiColumnListBox list (model);
    list.SetOutlineThickness (1);
    list.SetKeyboardNavigation (true);
    // This size gives 4 rows per column; without a layout the keys would do nothing, as the next
    // test shows.
    list.setSize (900, 100);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Passing true selects without scrolling, and -1 leaves nothing selected.
        list.selectItem (c.selected, true);
        model.returned.clear();
        const bool consumed = list.keyPressed (juce::KeyPress (c.key));
        EXPECT_EQ (consumed, c.expected != -2);
        EXPECT_EQ (list.GetSelectedItem(), consumed ? c.expected : juce::jmax (-1, c.selected));
        // A key that moves the selection also reports returnKeyPressed for the new row, once. A
        // key that is not consumed reports nothing.
        EXPECT_EQ (model.returned, consumed ? juce::Array<int> { c.expected } : juce::Array<int>());
    }

    list.SetKeyboardNavigation (false);
    EXPECT_FALSE (list.keyPressed (juce::KeyPress (juce::KeyPress::downKey)));
}

TEST (MultiColumnListBox, KeysBeforeTheFirstLayoutOrOnAnEmptyListDoNothing)
{
    CountingModel model;
    model.rows = 5;
    // Never given a size, so there are rows in the model but no columns yet for the keys to move
    // in.
    MultiColumnListBox unlaidOut (model);
    unlaidOut.SetKeyboardNavigation (true);
    for (const int key : { juce::KeyPress::upKey, juce::KeyPress::downKey, juce::KeyPress::leftKey,
                           juce::KeyPress::rightKey })
        EXPECT_FALSE (unlaidOut.keyPressed (juce::KeyPress (key)));

    CountingModel empty;
    MultiColumnListBox emptyList (empty);
    emptyList.SetKeyboardNavigation (true);
    // This list does have a layout but no rows, so wrapping round has no row to end on.
    emptyList.setSize (500, 100);
    for (const int key : { juce::KeyPress::upKey, juce::KeyPress::downKey, juce::KeyPress::leftKey,
                           juce::KeyPress::rightKey })
        EXPECT_FALSE (emptyList.keyPressed (juce::KeyPress (key)));
    EXPECT_TRUE (model.returned.isEmpty() && empty.returned.isEmpty());
    EXPECT_EQ (emptyList.GetSelectedItem(), -1);
}

TEST (MultiColumnListBox, SelectingScrollsItsColumnIntoView)
{
    CountingModel model;
    model.rows = 100; // 25 columns of 4
    MultiColumnListBox list (model);
    list.SetOutlineThickness (1);
    // The scrollbar's thickness is added to the height, so that after it and the outline are taken
    // off 98 pixels are left, enough for four rows.
    list.setSize (500, 100 + juce::LookAndFeel::getDefaultLookAndFeel().getDefaultScrollbarWidth());
    ASSERT_EQ (list.GetRowsPerColumn(), 4);
    auto& view = list.GetViewport();

    // Row 41 is 10 * 4 + 1, that is row 1 of column 10, and the view moves until that column is at
    // its left edge.
    list.selectItem (41, false);
    EXPECT_EQ (list.GetSelectedItem(), 41);
    EXPECT_EQ (view.getViewPositionX(), 10 * MultiColumnListBox::DEFAULT_COLUMN_WIDTH);
    EXPECT_TRUE (list.GetColumn (10)->isRowSelected (1));

    list.selectItem (3, true);
    EXPECT_EQ (view.getViewPositionX(), 10 * MultiColumnListBox::DEFAULT_COLUMN_WIDTH) << "not scrolled";
    EXPECT_FALSE (list.GetColumn (10)->isRowSelected (1)) << "the old row is deselected";
    EXPECT_TRUE (list.GetColumn (0)->isRowSelected (3));

    // Row 99 is in column 24, the last one. Its left edge lies beyond the furthest scroll
    // position, so the view stops at the end.
    list.selectItem (99, false);
    EXPECT_EQ (view.getViewPositionX(), view.getViewedComponent()->getWidth() - view.getViewWidth())
        << "limited to the scrollable range";
    // A row past the end clears the selection instead of picking the last row.
    list.selectItem (400, false);
    EXPECT_EQ (list.GetSelectedItem(), -1);
    list.selectItem (-1, false);
    EXPECT_EQ (list.GetSelectedItem(), -1);
}

TEST (MultiColumnListBox, WheelNotchesMoveOneAlignedColumn)
{
    CountingModel model;
    model.rows = 100;
    MultiColumnListBox list (model);
    list.setSize (500, 120);
    auto& view = list.GetViewport();
    const int column = MultiColumnListBox::DEFAULT_COLUMN_WIDTH;
    // Starts a little less than half a column in, where the nearest boundary is 0. One notch on
    // from there is exactly one column, with the odd offset gone.
    view.setViewPosition (column / 2 - 10, 0);

    juce::MouseWheelDetails down {};
    // Only the direction counts, not the amount: -0.1 here and 0.3 below each move by one column.
    down.deltaY = -0.1f;
    list.ScrollByWheel (MouseAt (list, { 10.0f, 10.0f }), down);
    EXPECT_EQ (view.getViewPositionX(), column) << "snapped to the nearest column boundary";
    list.ScrollByWheel (MouseAt (list, { 10.0f, 10.0f }), down);
    EXPECT_EQ (view.getViewPositionX(), 2 * column);

    juce::MouseWheelDetails up {};
    up.deltaY = 0.3f;
    list.ScrollByWheel (MouseAt (list, { 10.0f, 10.0f }), up);
    EXPECT_EQ (view.getViewPositionX(), column);

    // Reached as its columns' listener or their parent, the same event moves nothing more: the desktop's delivery
    // (the path above) is the one that counts, so a notch is one column.
    list.mouseWheelMove (MouseAt (list, { 10.0f, 10.0f }), up);
    EXPECT_EQ (view.getViewPositionX(), column);

    // A purely horizontal movement has no vertical part to act on, so the view stays where it is.
    juce::MouseWheelDetails sideways {};
    sideways.deltaX = 1.0f;
    list.ScrollByWheel (MouseAt (list, { 10.0f, 10.0f }), sideways);
    EXPECT_EQ (view.getViewPositionX(), column);
}

TEST (MultiColumnListBox, HoverAndClicksCountTheColumnsFirstRow)
{
    CountingModel model;
    model.rows = 12;
    MultiColumnListBox list (model);
    list.setSize (900, 100); // 4 rows per column
    ASSERT_EQ (list.GetRowsPerColumn(), 4);
    auto* third = list.GetColumn (2);

    // The height 24 * 3 + 5 = 77 falls into row 3 of the third column, whose first row is 8, which
    // makes row 11 of the list.
    list.mouseMove (MouseAt (*third, { 20.0f, 24.0f * 3 + 5.0f }));
    EXPECT_EQ (list.GetHoverRow(), 8 + 3);
    // The same call with the list itself as the event's component finds no column and clears the
    // hover row.
    list.mouseMove (MouseAt (list, { 1.0f, 1.0f }));
    EXPECT_EQ (list.GetHoverRow(), -1) << "outside any column";

    list.selectItem (1, true);
    // The column passes its own row 2, and the model is told 8 + 2 = 10. Calling the column's
    // model directly selects nothing in the column, so once row 1 is deselected the list has no
    // selection at all.
    list.GetColumnModel (2)->listBoxItemClicked (2, MouseAt (*third, { 5.0f, 5.0f }));
    EXPECT_EQ (model.clicked, juce::Array<int> { 10 });
    EXPECT_FALSE (list.GetColumn (0)->isRowSelected (1)) << "another column's selection goes";
    EXPECT_EQ (list.GetSelectedItem(), -1);
}

//==============================================================================
TEST (SearchEditBox, PlaceholderAndClearButtonFollowTheText)
{
    SearchEditBox field;
    struct Recorder : juce::TextEditor::Listener
    {
        void textEditorTextChanged (juce::TextEditor& e) override { texts.add (e.getText()); }
        juce::StringArray texts;
    } owner;
    // A listener added before the editor is made hears it once it is.
    field.AddEditorListener (&owner);
    // The two children are the placeholder and the clear button.
    EXPECT_EQ (field.getNumChildComponents(), 2) << "no editor before it is asked for or painted";
    auto& editor = field.GetEditor();
    // Although it is made last, the editor goes in at the bottom, so that it does not cover the
    // other two.
    EXPECT_EQ (field.getIndexOfChildComponent (&editor), 0) << "the editor lies beneath the placeholder";

    EXPECT_EQ (editor.getName(), "Search Box");
    EXPECT_TRUE (field.GetPlaceholder().isVisible());
    EXPECT_FALSE (field.GetClearButton().isVisible());

    editor.setText ("p", true);
    // The editor reports a change by a message, so the queue has to run before the placeholder and
    // the button follow the text.
    ASSERT_TRUE (PumpPendingMessages());
    EXPECT_FALSE (field.GetPlaceholder().isVisible());
    EXPECT_TRUE (field.GetClearButton().isVisible());

    editor.setText ({}, true);
    ASSERT_TRUE (PumpPendingMessages());
    EXPECT_TRUE (field.GetPlaceholder().isVisible());
    EXPECT_FALSE (field.GetClearButton().isVisible());

    editor.setText ("pad", true);
    ASSERT_TRUE (PumpPendingMessages());
    // Forgets the texts so far, so that only what the clear button causes is compared below.
    owner.texts.clear();
    field.GetClearButton().triggerClick();
    ASSERT_TRUE (PumpPendingMessages());
    EXPECT_TRUE (editor.isEmpty());
    // An array with one empty string, not an empty array: the listener heard of the clearing
    // exactly once.
    EXPECT_EQ (owner.texts, juce::StringArray (""));
    EXPECT_TRUE (field.GetPlaceholder().isVisible());
    EXPECT_FALSE (field.GetClearButton().isVisible());
    field.RemoveEditorListener (&owner);
    editor.setText ("x", true);
    ASSERT_TRUE (PumpPendingMessages());
    // The "x" is not added, since the listener was removed before the change.
    EXPECT_EQ (owner.texts, juce::StringArray (""));
}

TEST (SearchEditBox, FirstPaintMakesTheEditorAtTheFieldsSize)
{
    SearchEditBox field;
    field.setSize (90, 20);
    // Setting a size alone does not make the editor.
    EXPECT_EQ (field.getNumChildComponents(), 2);
    // Paints the field into an image, which sets off the first paint without a window on the
    // screen.
    field.createComponentSnapshot (field.getLocalBounds());
    // Checked before GetEditor() is called, because that call would make the editor itself and
    // hide a paint that had not.
    ASSERT_EQ (field.getNumChildComponents(), 3);
    EXPECT_EQ (field.GetEditor().getBounds(), field.getLocalBounds());
    EXPECT_EQ (field.getIndexOfChildComponent (&field.GetEditor()), 0);
}

TEST (SearchEditBox, ClearButtonSitsFourPixelsInFromTheRight)
{
    struct Case
    {
        int width;
        juce::Rectangle<int> button;
    };
    // The button is 15 wide and ends 4 pixels before the right edge: 150 - 4 - 15 = 131. At width
    // 10 only 10 - 4 = 6 pixels are left, so it shrinks to 6 at x 0, and at width 3 its width
    // stops at 0 instead of going negative.
    const Case cases[] = { { 150, { 131, 0, 15, 20 } }, { 10, { 0, 0, 6, 20 } }, { 3, { 0, 0, 0, 20 } } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        SearchEditBox field;
        field.setSize (c.width, 20);
        EXPECT_EQ (field.GetClearButton().getBounds(), c.button);
        // The editor is first asked for after the size was set, and still has to fill the whole
        // field, including the part under the button.
        EXPECT_EQ (field.GetEditor().getBounds(), field.getLocalBounds());
    }
}
