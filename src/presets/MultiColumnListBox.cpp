/*
 * Splits one long list model into side-by-side JUCE list boxes, each reading its rows through a
 * model that adds the column's first row. A size change rebuilds the column models, and list boxes
 * are then made as the viewport reaches their columns. Clicks pass through the column models,
 * while keys are handled by the parent and the wheel arrives through a desktop listener. Selection
 * and hover are kept as full-model rows, so they must be converted whenever a list box is
 * addressed. The models and boxes share one index per column.
 */
#include "presets/MultiColumnListBox.h"

#include <cmath>

LimitedListModel::LimitedListModel (juce::ListBoxModel& full, MultiColumnListBox& ownerList, int first, int last)
    : fullModel (full), owner (ownerList), firstRow (first), lastRow (last)
{
}

int LimitedListModel::getNumRows()
{
    return lastRow < firstRow ? 0 : lastRow - firstRow + 1;
}

void LimitedListModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected)
{
    fullModel.paintListBoxItem (row + firstRow, g, width, height, rowIsSelected);
}

void LimitedListModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    // Clearing comes first: in the other order, a selection that the full model's handler makes in
    // another column would be wiped again.
    owner.ClearOtherSelections (row + firstRow);
    fullModel.listBoxItemClicked (row + firstRow, e);
}

void LimitedListModel::listBoxItemDoubleClicked (int row, const juce::MouseEvent& e)
{
    fullModel.listBoxItemDoubleClicked (row + firstRow, e);
}

void LimitedListModel::deleteKeyPressed (int lastRowSelected)
{
    fullModel.deleteKeyPressed (lastRowSelected + firstRow);
}

void LimitedListModel::returnKeyPressed (int lastRowSelected)
{
    fullModel.returnKeyPressed (lastRowSelected + firstRow);
}

juce::String LimitedListModel::getTooltipForRow (int row)
{
    return fullModel.getTooltipForRow (row + firstRow);
}

//==============================================================================
MultiColumnListBox::MultiColumnListBox (juce::ListBoxModel& model) : fullModel (model)
{
    // The `false` leaves `content` undeleted by the viewport, since it is a member here.
    viewport.setViewedComponent (&content, false);
    // The horizontal scrollbar shows when the columns are wider than the list (the layout leaves room for it).
    viewport.setScrollBarsShown (true, true, false, false);
    viewport.setSingleStepSizes (DEFAULT_COLUMN_WIDTH, 1);
    addAndMakeVisible (viewport);
    setWantsKeyboardFocus (true);
    viewport.onVisibleAreaChanged = [this] { MakeVisibleColumns(); };
}

MultiColumnListBox::~MultiColumnListBox()
{
    // Stops the viewport calling `MakeVisibleColumns` while the columns it works on are being torn
    // down.
    viewport.onVisibleAreaChanged = nullptr;
    if (listeningGlobally)
        juce::Desktop::getInstance().removeGlobalMouseListener (&desktopListener);
    // The list boxes point at their models, so they go first. Left to member destruction, the
    // models would go first, being declared later.
    columnBoxes.clear();
    columnModels.clear();
}

void MultiColumnListBox::OnNewSize()
{
    // The list boxes are about to be deleted, so no hovered one may be carried over.
    hoveredList = nullptr;
    const int n = juce::jmax (0, fullModel.getNumRows());
    int usableHeight = getHeight() - 2 * outlineThickness;
    if (usableHeight < 0)
        usableHeight = 1;

    // Rounds the column count up and gives at least one row and one column. A height of 240 with
    // 24-pixel rows gives 10 rows, so 25 items take 3 columns. An empty model still gets one
    // column, covering rows 0 to -1, which counts as no rows.
    const auto layoutFor = [&] (int height, int& rows, int& columns) {
        rows = juce::jmax (1, height / rowHeight);
        columns = n / rows;
        if (n % rows != 0 || columns == 0)
            ++columns;
    };
    int rows = 0, columns = 0;
    layoutFor (usableHeight, rows, columns);
    const bool needsScrollbar = columns * columnWidth > getWidth();
    // The scrollbar takes height, which can cost a row and add columns. If it is 10 pixels thick,
    // 240 shrinks to 230: 9 rows of 24 instead of 10, so 95 items need 11 columns instead of 10.
    if (needsScrollbar)
        layoutFor (usableHeight - getLookAndFeel().getDefaultScrollbarWidth(), rows, columns);

    rowsPerColumn = rows;
    content.removeAllChildren();
    columnBoxes.clear();
    columnModels.clear();

    columnHeight = usableHeight;
    for (int i = 0; i < columns; ++i)
    {
        const int first = i * rows;
        columnModels.add (new LimitedListModel (fullModel, *this, first, juce::jmin (n, first + rows) - 1));
        // An empty slot keeps the box index equal to the model index until `GetColumn` fills it.
        columnBoxes.add (nullptr);
    }

    const int scrollbarHeight = needsScrollbar ? viewport.getScrollBarThickness() : 0;
    content.setSize (columns * columnWidth, usableHeight - scrollbarHeight);
    viewport.setBounds (outlineThickness, outlineThickness, juce::jmax (0, getWidth() - 2 * outlineThickness),
                        juce::jmax (0, getHeight() - 2 * outlineThickness));
    // The viewport reports only changes of its visible area, so a rebuild at an unchanged size
    // needs this call to get its list boxes.
    MakeVisibleColumns();
}

juce::ListBox* MultiColumnListBox::GetColumn (int index)
{
    if (! juce::isPositiveAndBelow (index, columnModels.size()))
        return nullptr;
    if (auto* made = columnBoxes[index])
        return made;

    auto* model = columnModels[index];
    auto* box = new juce::ListBox ("list box " + juce::String (index), model);
    columnBoxes.set (index, box);
    // With `true`, events from the row components nested in the box are heard as well, which hover
    // tracking needs.
    box->addMouseListener (this, true);
    box->setRowHeight (juce::jmax (1, rowHeight));
    box->updateContent();
    box->setBounds (index * columnWidth, 0, columnWidth + 1, columnHeight);
    // Keys go to this list, which navigates across the columns.
    box->setWantsKeyboardFocus (false);
    content.addAndMakeVisible (box);
    box->setRowSelectedOnMouseDown (selectOnMouseDown);
    // A column made after the selection was set, for instance when scrolled into view, picks up
    // its selected row here.
    if (selectedItem >= model->GetFirstRow() && selectedItem < model->GetFirstRow() + model->getNumRows())
        box->selectRow (selectedItem - model->GetFirstRow(), true, true);
    return box;
}

void MultiColumnListBox::MakeVisibleColumns()
{
    const int x = viewport.getViewPositionX();
    // With 225-pixel columns, a view 600 wide at x = 450 shows columns 2 to 4, so columns 1 to 5
    // are made. The limits keep the range inside the existing columns.
    const int first = juce::jmax (0, x / columnWidth - 1);
    const int last = juce::jmin (columnModels.size() - 1, (x + viewport.getWidth()) / columnWidth + 1);
    for (int i = first; i <= last; ++i)
        GetColumn (i);
}

void MultiColumnListBox::UpdateColumnsContent()
{
    for (auto* box : columnBoxes)
        if (box != nullptr)
            box->updateContent();
}

void MultiColumnListBox::selectItem (int index, bool noScroll, bool)
{
    for (auto* box : columnBoxes)
        if (box != nullptr)
            box->deselectAllRows();
    // Reset before the checks below, so a negative index, or one whose column does not exist,
    // leaves nothing selected.
    selectedItem = -1;
    if (index < 0)
        return;

    const int column = rowsPerColumn > 0 ? index / rowsPerColumn : 0;
    if (column >= columnModels.size())
        return;
    auto* box = GetColumn (column);
    box->selectRow (index - columnModels[column]->GetFirstRow(), true, true);

    if (! noScroll && rowsPerColumn > 0)
    {
        const int half = columnWidth / 2;
        // Adding half a column rounds to the nearest one: at width 225, an offset of 100 still
        // counts column 0 as first, while 120 counts column 1.
        const int firstVisible = juce::jmax (0, (viewport.getViewPositionX() + half) / columnWidth);
        const int visibleColumns = (viewport.getWidth() - half) / columnWidth;
        if (firstVisible * rowsPerColumn > index || index > (firstVisible + visibleColumns + 1) * rowsPerColumn)
        {
            // The chosen column goes to the left edge unless the content ends first. With content
            // 2250 wide and a view of 600, column 9 at 2025 is limited to 1650.
            const int maxX = juce::jmax (0, content.getWidth() - viewport.getViewWidth());
            viewport.setViewPosition (juce::jlimit (0, maxX, column * columnWidth), viewport.getViewPositionY());
        }
    }
    selectedItem = index;
}

// Takes a full-model row and leaves a box alone if that row is its selected one. The clicked row
// is not stored in `selectedItem`; only `selectItem` does that.
void MultiColumnListBox::ClearOtherSelections (int row)
{
    for (int i = 0; i < columnBoxes.size(); ++i)
    {
        auto* box = columnBoxes[i];
        if (box == nullptr || box->getNumSelectedRows() == 0)
            continue;
        const int selected = box->getSelectedRow (0) + columnModels[i]->GetFirstRow();
        if (selected != row)
        {
            box->deselectAllRows();
            if (selected == selectedItem)
                selectedItem = -1;
        }
    }
}

//==============================================================================
void MultiColumnListBox::mouseMove (const juce::MouseEvent& e)
{
    if (juce::Component::getCurrentlyModalComponent() != nullptr)
        return;

    juce::ListBox* list = nullptr;
    // The event may come from a row or something deeper, so the parents are climbed to the nearest
    // list box.
    for (auto* c = e.eventComponent; c != nullptr; c = c->getParentComponent())
        if (auto* box = dynamic_cast<juce::ListBox*> (c))
        {
            list = box;
            break;
        }
    // The desktop listener also delivers moves over unrelated components, whose list boxes must
    // not count as columns.
    if (list != nullptr && ! isParentOf (list))
        list = nullptr;

    const int oldHover = hoverRow;
    auto* oldList = hoveredList.getComponent();
    // Stays -1 when the mouse is over no list box or below the last row of a column.
    hoverRow = -1;
    if (list != nullptr)
    {
        const auto position = e.getEventRelativeTo (list).getPosition();
        const int row = list->getRowContainingPosition (position.x, position.y);
        const int column = columnBoxes.indexOf (list);
        if (row >= 0 && column >= 0)
        {
            hoverRow = row + columnModels[column]->GetFirstRow();
            if (hoverRow != oldHover || list != oldList)
                list->repaintRow (row);
        }
    }

    // The row hovered before is repainted to drop its highlight. It is a full-model row, so the
    // old column's first row is subtracted; the safe pointer is null if that box has been deleted.
    if (oldList != nullptr && oldHover >= 0)
        if (const int column = columnBoxes.indexOf (oldList); column >= 0)
            oldList->repaintRow (oldHover - columnModels[column]->GetFirstRow());
    hoveredList = list;
}

// The base class would pass the event up to the parent, so the empty body also stops the wheel
// from reaching enclosing components this way.
void MultiColumnListBox::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&)
{
}

void MultiColumnListBox::ScrollByWheel (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    if (e.originalComponent == nullptr || ! (e.originalComponent == this || isParentOf (e.originalComponent)))
        return;
    if (wheel.deltaY == 0.0f)
        return;

    int x = viewport.getViewPositionX() + (wheel.deltaY > 0.0f ? -columnWidth : columnWidth);
    // Snaps to a column boundary after a stop at the end of the content. From x = 1650 with
    // 225-pixel columns, a step left gives 1425, which rounds to column 6 at 1350.
    x = (int) std::floor ((double) x / columnWidth + 0.5) * columnWidth;
    const int maxX = juce::jmax (0, content.getWidth() - viewport.getViewWidth());
    viewport.setViewPosition (juce::jlimit (0, maxX, x), viewport.getViewPositionY());
}

void MultiColumnListBox::parentHierarchyChanged()
{
    const bool showing = isShowing();
    // The flag mirrors the registration, so the listener is added and removed in pairs and the
    // destructor knows whether one is left to remove.
    if (showing == listeningGlobally)
        return;
    if (showing)
        juce::Desktop::getInstance().addGlobalMouseListener (&desktopListener);
    else
        juce::Desktop::getInstance().removeGlobalMouseListener (&desktopListener);
    listeningGlobally = showing;
}

void MultiColumnListBox::paint (juce::Graphics& g)
{
    auto& laf = juce::LookAndFeel::getDefaultLookAndFeel();
    const auto colourOf = [&] (int id) {
        // Asking first matters because `findColour` asserts in debug builds for a colour that was
        // never set.
        return laf.isColourSpecified (id) ? laf.findColour (id) : juce::Colours::black;
    };
    g.fillAll (colourOf (juce::ListBox::backgroundColourId));
    if (outlineThickness > 0)
    {
        g.setColour (colourOf (juce::ListBox::outlineColourId));
        g.drawRect (getLocalBounds(), outlineThickness);
    }
}

// Needs `rowsPerColumn` above zero, which `keyPressed` checks. Up and down wrap round the ends;
// left and right keep the position within the column. With 25 items in columns of 10, right from
// 17 aims at 27 and is cut to 24, and left from 24 gives 14.
int MultiColumnListBox::NavigationTarget (const juce::KeyPress& key, int s) const
{
    const int n = fullModel.getNumRows();
    const int r = rowsPerColumn;
    const int m = columnModels.size();
    if (key == juce::KeyPress::upKey)
        return s > 0 ? s - 1 : n - 1;
    if (key == juce::KeyPress::downKey)
        return s < n - 1 ? s + 1 : 0;
    if (key == juce::KeyPress::leftKey)
        return s / r > 0 ? (s / r - 1) * r + s % r : s;
    if (key == juce::KeyPress::rightKey)
        return s / r + 1 < m ? juce::jmin (n - 1, (s / r + 1) * r + s % r) : s;
    return s;
}

bool MultiColumnListBox::keyPressed (const juce::KeyPress& key)
{
    // Before the first layout there are no rows per column to divide by, and an empty list has nothing to select.
    if (! keyboardNavigation || rowsPerColumn <= 0 || fullModel.getNumRows() <= 0)
        return false;
    const int target = NavigationTarget (key, selectedItem);
    // Returning false lets a key that moves nothing travel on to the parent component.
    if (target == selectedItem)
        return false;
    // The full model acts on the row before it is selected, so the selection is applied to
    // whatever columns exist afterwards.
    fullModel.returnKeyPressed (target);
    selectItem (target, false);
    UpdateColumnsContent();
    return true;
}

void MultiColumnListBox::resized()
{
    OnNewSize();
    UpdateColumnsContent();
}
