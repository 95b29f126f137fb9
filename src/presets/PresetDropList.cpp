/*
 * Shows a panel for choosing a preset, with the search header and categories on the left and the
 * presets in columns on the right. The search text, type filter, chosen collection and current
 * preset are kept in the PresetManager; the panel passes changes to it and reads the selection
 * back. Open attaches the panel to a parent and starts the desktop-wide mouse listening, and
 * HideDropList undoes both. A refresh asked for while the panel is closed is remembered and done
 * on the next opening.
 */
#include "presets/PresetDropList.h"

#include "core/base/MessageConstants.h"
#include "prefs/KXPrefs.h"
#include "presets/PresetBrowserCalls.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"

#include <cmath>

namespace
{
constexpr int HEADER_MAX_HEIGHT = 70;
} // namespace

PresetDropList::PresetDropList (PresetManager& presetManager)
    : categoryModel (presetManager),
      categoryListBox (categoryModel),
      presetListModel (presetManager),
      presetColumns (presetListModel),
      searchHeader (presetManager.selectedCollection),
      manager (presetManager)
{
    // Each list was given its model at construction; these calls give the models the way back to
    // their lists.
    categoryModel.SetListBox (&categoryListBox);
    presetListModel.SetColumns (&presetColumns);
    presetColumns.SetColumnWidth (MultiColumnListBox::DEFAULT_COLUMN_WIDTH);
    presetColumns.SetRowHeight (MultiColumnListBox::DEFAULT_ROW_HEIGHT);
    presetColumns.SetOutlineThickness (1);
    presetColumns.SetKeyboardNavigation (true);

    addAndMakeVisible (searchHeader);
    addAndMakeVisible (categoryListBox);
    addAndMakeVisible (presetColumns);

    searchHeader.addActionListener (this);
    // Action messages are heard for the panel's whole life, open or closed, unlike the listeners
    // that SetListening switches.
    manager.addActionListener (this);
    categoryModel.addChangeListener (this);
    setSize (preferredWidth, preferredHeight);
}

PresetDropList::~PresetDropList()
{
    // False leaves the manager's search text as it is. Without a parent this call returns at once.
    HideDropList (false);
    // A parent that went first left the panel parentless but still listening to the desktop.
    SetListening (false);
    categoryModel.removeChangeListener (this);
    manager.removeActionListener (this);
    searchHeader.removeActionListener (this);
}

//==============================================================================
void PresetDropList::SetListening (bool on)
{
    // Makes repeated calls harmless, so closing and the destructor can both switch listening off
    // without tracking who did it first.
    if (on == listening)
        return;
    listening = on;
    auto& desktop = juce::Desktop::getInstance();
    if (on)
    {
        desktop.addGlobalMouseListener (this);
        manager.addChangeListener (this);
    }
    else
    {
        desktop.removeGlobalMouseListener (this);
        manager.removeChangeListener (this);
    }
}

void PresetDropList::Open (juce::Component* parent, juce::Point<int> position)
{
    // Must run on the message thread. A second call while open, or one without a parent, changes
    // nothing.
    JUCE_ASSERT_MESSAGE_THREAD
    if (IsOpen() || parent == nullptr)
        return;

    SetListening (true);
    setVisible (true);
    parent->addAndMakeVisible (this);
    setTopLeftPosition (position);

    const int columnWidth = presetColumns.GetColumnWidth();
    // Rounds to whole columns, always with one more than fits: with an initial width of 700 and
    // columns of 200 it gives 800, and so does 600.
    preferredWidth = (INITIAL_PREFERRED_WIDTH / columnWidth + 1) * columnWidth;
    setSize (preferredWidth, preferredHeight);
    // A panel too wide for the parent is cut to end one pixel before its right edge: at x 400 in a
    // parent of 1000 the width becomes 599.
    if (getRight() > parent->getWidth())
        setSize (parent->getWidth() - getX() - 1, getHeight());
    if (getBottom() > parent->getHeight() - BOTTOM_MARGIN)
        setSize (getWidth(), parent->getHeight() - getY() - BOTTOM_MARGIN);
    parent->addComponentListener (this);

    // Has to wait until the panel is attached, since RefreshAll on a closed panel would only set
    // the flag again.
    if (refreshPending)
        RefreshAll();
    presetColumns.UpdateColumnsContent();
    categoryListBox.updateContent();
    // The row of the selected category's name: the lists and the column's names are in different orders.
    categoryListBox.selectRow (manager.categoryNames.indexOf (CurrentCategoryName (manager)), true, true);
    SelectPreset (manager.mCurrentPreset, false);

    // With notification, so the placeholder shows again; the manager's search is empty already.
    searchHeader.mSearch.GetEditor().setText ({}, true);
    searchHeader.mSearch.GetEditor().grabKeyboardFocus();
    searchHeader.resized();
    UpdateCollections();
    sendActionMessage (SHOWING_DROP_PRESETS);
}

void PresetDropList::HideDropList (bool clearSearch)
{
    // Kept in a local because removing the panel clears its parent. No parent means already
    // closed, so the hiding message is not sent twice.
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;
    sendActionMessage (HIDING_DROP_PRESETS);
    if (clearSearch)
        manager.SetSearchString ({});
    SetListening (false);
    parent->removeComponentListener (this);
    parent->removeChildComponent (this);
}

void PresetDropList::RefreshAll()
{
    if (! IsOpen())
    {
        // Nothing shows the lists while closed: laid out on the next opening.
        refreshPending = true;
        return;
    }
    refreshPending = false;
    categoryListBox.updateContent();
    presetColumns.OnNewSize();
    presetColumns.UpdateColumnsContent();
    categoryListBox.repaint();
    UpdateCollections();
}

void PresetDropList::UpdateCollections()
{
    // Sorts a copy, so that "Bank 2" comes before "Bank 10".
    auto names = GetCollectionStrings (manager);
    names.sortNatural();
    searchHeader.UpdateCollections (names);
}

void PresetDropList::ShowSelection()
{
    // A category name not in the list gives -1, and the list then stays where it is.
    if (const int row = manager.categoryNames.indexOf (CurrentCategoryName (manager)); row >= 0)
        categoryListBox.scrollToEnsureRowIsOnscreen (row);
    SelectPreset (manager.mCurrentPreset, manager.bKeepListScroll);
}

void PresetDropList::SelectPreset (int index, bool noScroll)
{
    // The model's row is set together with the list's selection, so that the two agree.
    presetListModel.selectedRow = index;
    presetColumns.selectItem (index, noScroll);
}

void PresetDropList::FitToParent()
{
    auto* parent = getParentComponent();
    if (parent == nullptr)
        return;
    // Shrinks the panel when it overflows and lets it grow back, up to the preferred size. With x
    // 400 and a preferred width of 800, a parent of 1000 gives 599, one of 1100 gives 699 and one
    // of 1500 gives the full 800.
    const int parentWidth = (int) std::ceil (parent->getLocalBounds().toFloat().getWidth());
    const int parentHeight = (int) std::ceil (parent->getLocalBounds().toFloat().getHeight());
    int w = getWidth(), h = getHeight();
    const int x = getX(), y = getY();
    if (x + w > parentWidth)
        w = parentWidth - x - 1;
    else if (w < preferredWidth)
        w = juce::jmin (parentWidth - x - 1, preferredWidth);
    const int bottom = parentHeight - BOTTOM_MARGIN;
    if (y + h > bottom)
        h = bottom - y;
    else if (h < preferredHeight)
        h = juce::jmin (bottom - y, preferredHeight);
    // The space left is negative when the panel starts beyond the parent's edge, so it is held at
    // zero.
    setSize (juce::jmax (0, w), juce::jmax (0, h));
}

//==============================================================================
void PresetDropList::paint (juce::Graphics& g)
{
    const auto& laf = getLookAndFeel();
    // Asking first matters because findColour asserts on a colour id that was never set.
    g.fillAll (laf.isColourSpecified (juce::ListBox::backgroundColourId)
                   ? laf.findColour (juce::ListBox::backgroundColourId)
                   : juce::Colours::black);
}

void PresetDropList::resized()
{
    const int w = getWidth(), h = getHeight();
    // Limiting left and headerHeight to the panel's own size keeps the other two areas from
    // getting a negative size. A header 90 high in a panel of 400 is cut to 70, leaving 330 for
    // the categories.
    const int left = juce::jmin (LEFT_COLUMN_WIDTH, w);
    const int headerHeight = juce::jmin (h, searchHeader.getHeight(), HEADER_MAX_HEIGHT);
    searchHeader.setBounds (0, 0, left, headerHeight);
    categoryListBox.setBounds (0, headerHeight, left, h - headerHeight);
    presetColumns.setBounds (left, 0, w - left, h);
}

void PresetDropList::mouseMove (const juce::MouseEvent& e)
{
    if (juce::Component::getCurrentlyModalComponent() != nullptr)
        return;
    // Moves arrive from the whole desktop, relative to whichever component was under the mouse, so
    // the screen position is converted. Outside the list, the hover row is cleared.
    const auto position = categoryListBox.getLocalPoint (nullptr, e.getScreenPosition());
    if (! categoryListBox.getLocalBounds().contains (position))
    {
        categoryListBox.SetHoverRow (-1);
        return;
    }
    categoryListBox.SetHoverRow (categoryListBox.getRowContainingPosition (position.x, position.y));
}

void PresetDropList::mouseDown (const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown())
        return;
    // A click in an open menu can lie outside the panel's bounds and must not close it.
    if (manager.bShowingPresetMenu || searchHeader.mCollections.isPopupActive())
        return;
    if (getScreenBounds().contains (e.getScreenPosition()))
        return;
    HideDropList (true);
}

void PresetDropList::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    if (source != &categoryModel)
        return;

    // The hover mark follows the new selection, or is cleared when no row is selected.
    const int selected = categoryListBox.getSelectedRow();
    if (selected >= 0)
    {
        categoryListBox.scrollToEnsureRowIsOnscreen (selected);
        categoryListBox.SetHoverRow (selected);
    }
    else
    {
        categoryListBox.SetHoverRow (-1);
    }
    presetColumns.OnNewSize();
    presetColumns.UpdateColumnsContent();
    // Focus goes only to a field on screen; one that is not needs no editor made for it.
    if (searchHeader.mSearch.isShowing())
        searchHeader.mSearch.GetEditor().grabKeyboardFocus();
    // The category may have changed which presets are listed, so the row is looked up again by the
    // preset's id.
    SelectPreset (manager.GetPresetIndexFromID (manager.mCurrentPresetRecord.id), manager.bKeepListScroll);
}

void PresetDropList::actionListenerCallback (const juce::String& message)
{
    // Rebuilds only when the type differs, so pressing the active filter again costs nothing.
    const auto showType = [this] (int type) {
        if (manager.presetTypeFilter != type)
        {
            manager.presetTypeFilter = type;
            manager.RebuildAll (manager.selectedCollection);
        }
    };

    if (message == "search_changed")
    {
        manager.SetSearchString (searchHeader.mSearch.GetEditor().getText());
    }
    else if (message == "search_collection_changed")
    {
        // The message carries no name: the choice is read from selectedCollection, which the
        // header was given at construction.
        manager.RebuildAll (manager.selectedCollection);
    }
    else if (message == "show_presets_all")
    {
        showType (PresetManager::PRESET_TYPE_ALL);
    }
    else if (message == "show_presets_fx")
    {
        showType (PresetManager::PRESET_TYPE_FX);
    }
    else if (message == "show_presets_insts")
    {
        showType (PresetManager::PRESET_TYPE_INSTRUMENT);
    }
    else if (message == "refresh_presets")
    {
        if (auto* database = PresetManager::presetDB)
            database->RequestScan();
    }
    else if (message == PRESET_LOADED)
    {
        // Without a preferences object the panel counts as not pinned and closes. If it is closed
        // already, HideDropList does nothing.
        auto* prefs = KXPrefs::getWithoutCreating();
        if (prefs == nullptr || ! prefs->mSettings.bPinPresetDrop)
            HideDropList (true);
    }
}

void PresetDropList::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // A move of the parent needs no work, because the panel's position is relative to it.
    if (wasResized && &component == getParentComponent())
        FitToParent();
}

void PresetDropList::componentBeingDeleted (juce::Component& component)
{
    // The parent is still usable during this callback, so the panel can detach from it properly.
    if (&component == getParentComponent())
        HideDropList (false);
}
