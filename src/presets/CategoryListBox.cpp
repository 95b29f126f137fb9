/*
 * Draws the category column of the preset browser and turns clicks on it into requests to the
 * preset manager. The model holds no rows of its own: painting, counting and clicking all read the
 * manager's category names at that moment, and the list component adds only the hovered row. A
 * plain click or Return sets the category and then broadcasts a change. A context click opens an
 * asynchronous menu whose answer arrives in a callback, so the clicked name travels with it
 * instead of the row number.
 */
#include "presets/CategoryListBox.h"

#include "core/base/MessageConstants.h"
#include "presets/PresetBrowserCalls.h"
#include "presets/PresetManager.h"

namespace
{
constexpr juce::uint32 HOVER_FILL = 0xFFE4D3FF;
constexpr int TEXT_INSET = 4;
// Menu ids are positions in CATEGORY_MENU_TEXTS plus one: index 0 gives 1, the separator at index
// 1 uses up 2, index 2 gives 3. Moving an entry in the table means changing these too. Zero stays
// free because JUCE reports a dismissed menu as 0.
constexpr int MENU_DELETE = 1;
constexpr int MENU_RESTORE = 3;
constexpr double LONG_TOUCH_SECONDS = 1.0;
constexpr float STILL_TOUCH_DISTANCE = 0.5f;

/** The category menu's text table; an empty entry stands for the separator. */
const char* const CATEGORY_MENU_TEXTS[] = { "Delete Category", "", "Restore All Factory Presets" };
} // namespace

bool IsContextMenuClick (const juce::MouseEvent& e)
{
    // Ctrl counts on every platform, not only where it is the framework's popup-menu modifier.
    if (e.mods.isPopupMenu() || e.mods.isRightButtonDown() || e.mods.isCtrlDown())
        return true;
    // The press length is in milliseconds, so the one-second limit is compared as 1000.
    return e.source.isTouch() && e.getDistanceFromDragStart() <= STILL_TOUCH_DISTANCE
           && e.getLengthOfMousePress() >= (int) (LONG_TOUCH_SECONDS * 1000.0);
}

//==============================================================================
CategoryListBoxModel::CategoryListBoxModel (PresetManager& presetManager) : manager (presetManager)
{
}

juce::String CategoryListBoxModel::NameOfRow (int row) const
{
    return manager.categoryNames[row];
}

int CategoryListBoxModel::getNumRows()
{
    return manager.categoryNames.size();
}

void CategoryListBoxModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    const auto name = NameOfRow (row);
    const auto baseText = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ListBox::textColourId);
    auto textColour = baseText;
    // The highlight follows the manager's current category by name; the list's own selection flag
    // is ignored. This test comes first, so a row that is both current and hovered is drawn as
    // current.
    if (name == CurrentCategoryName (manager))
    {
        g.fillAll (baseText);
        textColour = juce::Colours::black;
    }
    else if (listBox != nullptr && row == listBox->hoverRow)
    {
        g.fillAll (juce::Colour (HOVER_FILL));
        textColour = juce::Colours::black;
    }

    const auto text = RowText (row);
    g.setColour (textColour);
    // The inset is taken from both sides: a width of 100 leaves 92 for the text, and a width below
    // 8 is clamped to 0.
    g.drawText (text, TEXT_INSET, 0, juce::jmax (0, width - 2 * TEXT_INSET), juce::jmax (0, height),
                juce::Justification::centredLeft, true);
}

juce::String CategoryListBoxModel::RowText (int row) const
{
    auto text = NameOfRow (row);
    if (manager.searchText.isNotEmpty())
    {
        // Looked up with find, so that painting never adds entries to the counts; a category
        // without an entry shows "(0)".
        const auto found = manager.categoryCounts.find (text);
        text << " (" << (found != manager.categoryCounts.end() ? found->second : 0) << ")";
    }
    return text;
}

void CategoryListBoxModel::SelectCategory (int row)
{
    // The manager is changed before the message goes out, so a listener that reads it back finds
    // the new category.
    manager.SetCategory (NameOfRow (row));
    sendChangeMessage();
}

void CategoryListBoxModel::returnKeyPressed (int row)
{
    SelectCategory (row);
}

juce::PopupMenu CategoryListBoxModel::MakeCategoryMenu (const juce::String& name)
{
    juce::PopupMenu menu;
    for (int i = 0; i < (int) std::size (CATEGORY_MENU_TEXTS); ++i)
    {
        const juce::String text (CATEGORY_MENU_TEXTS[i]);
        if (text.isEmpty())
            menu.addSeparator();
        else
            menu.addItem (i + 1, juce::translate (text), i + 1 != MENU_DELETE || ! IsPseudoCategory (name));
    }
    return menu;
}

void CategoryListBoxModel::OnCategoryMenuChoice (int choice, const juce::String& name)
{
    const juce::String q ("\"");
    // Nothing is deleted or restored here: each branch hands its question and command name to
    // AskPresetManagerYesNo. A choice of 0 matches neither branch and does nothing.
    if (choice == MENU_DELETE)
        AskPresetManagerYesNo (manager, "del_category", 2, "Delete " + q + name + q + " category?",
                               "The " + q + name + q
                                   + " category will be deleted, including all presets.  This cannot be undone unless "
                                     "the presets are factory presets!  Are you sure you want to delete this category "
                                     "and its containing presets?",
                               name);
    else if (choice == MENU_RESTORE)
        AskPresetManagerYesNo (manager, "restore_factory", 1, "Restore factory presets?",
                               "All factory presets will be restored. Are you sure you want to proceed?", {});
}

void CategoryListBoxModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (! IsContextMenuClick (e))
    {
        SelectCategory (row);
        return;
    }

    const auto name = NameOfRow (row);
    if (listBox != nullptr)
        listBox->SetHoverRow (row);
    // Stays set while the menu is open; the callback clears it for a dismissal too, since JUCE
    // then calls back with 0.
    manager.bShowingPresetMenu = true;
    // Without modal loops the menu answers later: the choice acts on the name of the row clicked, if the manager
    // (and with it this model, which its browser owns) is still there.
    const auto at = e.getScreenPosition();
    juce::WeakReference<PresetManager> alive (&manager);
    MakeCategoryMenu (name).showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ at.x, at.y, 1, 1 }),
                                           [this, alive, name] (int choice) {
                                               // Must come before anything else in the callback, as
                                               // the lines below use both this model and the
                                               // manager.
                                               if (alive.get() == nullptr)
                                                   return;
                                               OnCategoryMenuChoice (choice, name);
                                               manager.bShowingPresetMenu = false;
                                           });
}

//==============================================================================
CategoryListBox::CategoryListBox (CategoryListBoxModel& model) : juce::ListBox ("Category List Box", &model)
{
    setOutlineThickness (1);
}

void CategoryListBox::SetHoverRow (int row)
{
    if (row == hoverRow)
        return;
    const int old = hoverRow;
    hoverRow = row;
    // Either row may be -1, meaning none, which has nothing to repaint.
    if (old >= 0)
        repaintRow (old);
    if (row >= 0)
        repaintRow (row);
}
