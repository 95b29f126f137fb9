// The preset browser, its menus and questions, and the modified mark, in the real editor of an instance with the
// built module package, driven by real X input on the display named by DISPLAY (Xvfb). Nothing of the product's
// path is replaced: menus are the framework's pop-ups, answers are clicks on the boxes' buttons.

#include "EditorOnScreenFixture.h"

#include "controls/KXKnob.h"
#include "core/base/FileLayer.h"
#include "core/base/MessageConstants.h"
#include "editor/Toolbar.h"
#include "editor/ToolbarFactory.h"
#include "editor/ToolbarItems.h"
#include "gui/KXContainer.h"
#include "gui/SafeDialogManager.h"
#include "prefs/KXPrefs.h"
#include "presets/PresetDB.h"
#include "presets/PresetDropList.h"
#include "presets/SavePresetWindow.h"
#include "support/HostThreadSave.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

namespace
{
using Ids = KXToolbarItemFactory;

KXKnob* FirstKnob (KXContainer& container)
{
    for (int i = 0; i < container.GetNumKXComponents(); ++i)
        if (auto* knob = dynamic_cast<KXKnob*> (container.GetKXComponentAt (i).get()))
            if (knob->isShowing())
                return knob;
    return nullptr;
}
} // namespace

class PresetOnScreen : public EditorOnScreen
{
protected:
    PresetDropList& Browser() { return Presets().GetBrowser(); }

    void ClickAt (juce::Point<int> screen) { input.Click (screen.x, screen.y); }

    /** Opens the browser from the toolbar's preset display, as the user does. */
    void OpenBrowser()
    {
        ASSERT_TRUE (ClickItem (Ids::PRESET_DISPLAY_ID));
        ASSERT_TRUE (PumpMessagesUntil ([&] { return Presets().IsPresetDropDownShowing() && Browser().isShowing(); }));
        ASSERT_TRUE (PumpPendingMessages());
        PaintNow (Browser());
    }

    /** The screen centre of a preset row of the browser's columns (its column made on the way). */
    juce::Point<int> PresetRowCentre (int index)
    {
        auto& columns = Browser().presetColumns;
        const int perColumn = juce::jmax (1, columns.GetRowsPerColumn());
        auto* box = columns.GetColumn (index / perColumn);
        if (box == nullptr)
            return {};
        return box->localPointToGlobal (box->getRowPosition (index % perColumn, true).getCentre());
    }

    juce::Point<int> CategoryRowCentre (const juce::String& name)
    {
        auto& list = Browser().categoryListBox;
        return list.localPointToGlobal (list.getRowPosition (Presets().categoryNames.indexOf (name), true).getCentre());
    }

    /** The screen centre of the `n`-th item (separators skipped) of the pop-up menu on screen; none without one. */
    std::optional<juce::Point<int>> MenuItemCentre (int n)
    {
        // The framework's pop-up menu is a modal window of its own on the desktop.
        auto* menu = juce::Component::getCurrentlyModalComponent();
        if (menu == nullptr || ! menu->isOnDesktop() || ! menu->isShowing())
            return std::nullopt;
        std::vector<juce::Component*> items;
        for (auto* child : menu->getChildren())
            if (child->isVisible() && child->getHeight() >= MIN_ITEM_HEIGHT)
                items.push_back (child);
        std::sort (items.begin(), items.end(), [] (auto* a, auto* b) { return a->getY() < b->getY(); });
        if (! juce::isPositiveAndBelow (n, (int) items.size()))
            return std::nullopt;
        return items[(size_t) n]->getScreenBounds().getCentre();
    }

    /** The preset manager's own box while it shows the question `id` in the editor; null otherwise. */
    SafeMsgDialog* QuestionBox (const juce::String& id)
    {
        std::function<SafeMsgDialog* (juce::Component&)> find = [&] (juce::Component& parent) -> SafeMsgDialog* {
            for (auto* child : parent.getChildren())
            {
                if (auto* frame = dynamic_cast<SafeDialog*> (child);
                    frame != nullptr && frame->isShowing() && frame->GetDialogID() == id)
                    if (auto* box = dynamic_cast<SafeMsgDialog*> (frame->GetContent()))
                        return box;
                if (auto* found = find (*child))
                    return found;
            }
            return nullptr;
        };
        return find (Gui());
    }

    /** Clicks the shown button of the question `id` that answers `result`, with the mouse. */
    void ClickAnswer (const juce::String& id, int result)
    {
        auto* box = QuestionBox (id);
        ASSERT_NE (box, nullptr);
        for (auto* button : box->buttons)
            if (button->isShowing() && button->getComponentID().getTrailingIntValue() == result)
            {
                ClickAt (button->getScreenBounds().getCentre());
                return;
            }
        ADD_FAILURE() << "no button on screen answers " << result;
    }

    /** Clicks a point of the framework's pop-up menu on screen: the pointer arrives over it from just above, and
        each step is waited for until the menu has it, since the menu reads the button's state on those steps. */
    void ClickInMenu (juce::Point<int> screen)
    {
        auto* menu = juce::Component::getCurrentlyModalComponent();
        ASSERT_NE (menu, nullptr);
        DeliveredInput onMenu (input, *menu);
        EXPECT_TRUE (onMenu.MoveTo (screen + juce::Point<int> (0, -1)));
        EXPECT_TRUE (onMenu.MoveTo (screen));
        EXPECT_TRUE (onMenu.Press (screen));
        // The menu acts on the release and goes; the question it brings is what the test waits for.
        input.Release();
    }

    /** Clicks the shown button of the message box that answers `result`, with the mouse. */
    void ClickAnswer (int result)
    {
        for (auto* button : Box().buttons)
            if (button->isShowing() && button->getComponentID().getTrailingIntValue() == result)
            {
                ClickAt (button->getScreenBounds().getCentre());
                return;
            }
        ADD_FAILURE() << "no button on screen answers " << result;
    }

    bool ToolbarShowsModified()
    {
        auto* display = Bar().FindItemAs<ToolbarPresetDisplay> (Ids::PRESET_DISPLAY_ID);
        return display != nullptr && display->mShowModified;
    }

    /** Turns the first knob of the panel by dragging it upwards with the mouse. */
    void DragFirstKnob()
    {
        auto* knob = FirstKnob (*Gui().GetContainer());
        ASSERT_NE (knob, nullptr);
        const auto start = knob->getScreenBounds().getCentre();
        input.MoveTo (start.x, start.y);
        input.Press();
        for (int dy = 5; dy <= 40; dy += 5)
            input.MoveTo (start.x, start.y - dy);
        input.Release();
    }

    static constexpr int MIN_ITEM_HEIGHT = 12;
};

TEST_F (PresetOnScreen, CategoryMenuDeletesTheCategory)
{
    MakePresetCategory (3);
    const auto folder = juce::File (presets[0].location).getParentDirectory();
    OpenBrowser();
    ASSERT_TRUE (Presets().categoryNames.contains ("Test"));

    // A right click on a preset opens its menu over the open browser, highlights the row and loads nothing.
    const auto presetRow = PresetRowCentre (1);
    input.RightClick (presetRow.x, presetRow.y);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return MenuItemCentre (0).has_value(); }));
    EXPECT_TRUE (Presets().bShowingPresetMenu);
    EXPECT_EQ (Browser().presetColumns.GetHoverRow(), 1);
    input.PressKey ("Escape");
    EXPECT_TRUE (PumpMessagesUntil ([&] { return ! Presets().bShowingPresetMenu; }));
    EXPECT_TRUE (Presets().mCurrentPresetRecord.name.isEmpty()) << "nothing loaded";
    EXPECT_TRUE (Presets().IsPresetDropDownShowing());

    // A right click on the category opens its menu; the first item is "Delete Category".
    const auto row = CategoryRowCentre ("Test");
    input.RightClick (row.x, row.y);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return MenuItemCentre (0).has_value(); }));
    EXPECT_TRUE (Presets().bShowingPresetMenu);
    EXPECT_TRUE (Presets().IsPresetDropDownShowing()) << "the right click leaves the browser open";
    // The framework's menu ignores a release in the first 250 ms after it opens (so the opening click cannot choose
    // an item), by its own clock and with no event to wait for: this fixed wait paces the click past that time.
    PumpMessagesFor (400);
    ClickInMenu (*MenuItemCentre (0));

    ASSERT_TRUE (PumpMessagesUntil ([&] { return QuestionBox ("del_category") != nullptr; }));
    EXPECT_FALSE (Presets().bShowingPresetMenu);
    EXPECT_EQ (QuestionBox ("del_category")->GetDialog()->GetTitle(), "Delete \"Test\" category?");
    ClickAnswer ("del_category", SafeMsgDialog::RESULT_YES);

    EXPECT_TRUE (PumpMessagesUntil ([&] { return ! Presets().categoryNames.contains ("Test"); }));
    for (const auto& preset : presets)
        EXPECT_FALSE (juce::File (preset.location).exists()) << preset.location;
    EXPECT_TRUE (folder.isDirectory() || ! folder.exists());
}

TEST_F (PresetOnScreen, SavingFirstThenLoadsTheClickedPreset)
{
    MakePresetCategory (3);
    KXPrefs::get()->mSettings.bAskToSave = true;
    KXPrefs::get()->mSettings.bPinPresetDrop = true;
    OpenBrowser();
    ClickAt (PresetRowCentre (0));
    ASSERT_TRUE (PumpMessagesUntil ([&] { return Presets().mCurrentPresetRecord.name == "Preset 0" && ! Presets().bLoadingPreset; }));

    // A press outside the browser closes it: the knob is turned with the browser closed, then it opens again.
    DragFirstKnob();
    ASSERT_TRUE (PumpMessagesUntil ([&] { return Gui().IsPresetModified(); }));
    if (! Presets().IsPresetDropDownShowing())
        OpenBrowser();

    // The changed preset asks first; Yes opens the save window, which saves under a new name and then loads the
    // preset that was clicked, although the new preset is listed before it.
    ClickAt (PresetRowCentre (2));
    ASSERT_TRUE (PumpMessagesUntil ([&] { return QuestionBox ("load") != nullptr; }));
    EXPECT_EQ (QuestionBox ("load")->GetDialog()->GetTitle(), "Save Changes?");
    ClickAnswer ("load", SafeMsgDialog::RESULT_YES);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return SaveWindowShows(); }));
    auto& window = Presets().GetSaveWindow();
    ClickAt (window.mName.getScreenBounds().getCentre());
    ASSERT_TRUE (PumpMessagesUntil ([&] { return window.mName.hasKeyboardFocus (true); }));
    window.mName.selectAll();
    input.TypeText ("A Saved Sound");
    ASSERT_TRUE (PumpMessagesUntil ([&] { return window.mName.getText() == "A Saved Sound"; }));
    ClickAt (window.mSave.getScreenBounds().getCentre());

    EXPECT_TRUE (PumpMessagesUntil ([&] {
        return ! SaveWindowShows() && Presets().mCurrentPresetRecord.name == "Preset 2" && ! Presets().bLoadingPreset;
    }));
    EXPECT_EQ (Presets().pendingLoadIndex, -1);
    EXPECT_FALSE (Gui().IsPresetModified());
    EXPECT_EQ (Browser().presetListModel.selectedRow, Presets().mCurrentPreset);
    EXPECT_TRUE (juce::File (Presets().GetFilePathForSave ("User Presets", "Test", "A Saved Sound", false)).existsAsFile());
}

TEST_F (PresetOnScreen, NextAndPreviousMoveTheSelectionOfTheOpenBrowser)
{
    MakePresetCategory (4);
    KXPrefs::get()->mSettings.bPinPresetDrop = true;
    OpenBrowser();

    // A click in the pinned browser loads a preset and leaves the keyboard with its columns; the editor's "Next
    // Preset" and "Previous Preset" keys (Ctrl with an arrow) then step through the list with the browser open.
    // (A click on the toolbar's items would close the browser, as any press outside it does.)
    ClickAt (PresetRowCentre (0));
    ASSERT_TRUE (PumpMessagesUntil ([&] { return Presets().mCurrentPreset == 0 && ! Presets().bLoadingPreset; }));
    for (const auto& [key, expected] : { std::pair { "Right", 1 }, std::pair { "Right", 2 }, std::pair { "Left", 1 },
                                         std::pair { "Left", 0 }, std::pair { "Left", 3 } })
    {
        SCOPED_TRACE (expected);
        input.KeyDown ("Control_L");
        input.PressKey (key);
        input.KeyUp ("Control_L");
        ASSERT_TRUE (PumpMessagesUntil ([&] { return Presets().mCurrentPreset == expected && ! Presets().bLoadingPreset; }));
        EXPECT_TRUE (Presets().IsPresetDropDownShowing());
        EXPECT_EQ (Browser().presetListModel.selectedRow, expected);
        EXPECT_EQ (Browser().presetColumns.GetSelectedItem(), expected);
    }
}

TEST_F (PresetOnScreen, ListRebuildsKeepTheMarkAndTheNextLoadAsksToSave)
{
    MakePresetCategory (3);
    KXPrefs::get()->mSettings.bAskToSave = true;
    KXPrefs::get()->mSettings.bPinPresetDrop = true;

    // Counts the manager's change messages: the editor hears each in the same delivery.
    struct Broadcasts : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } broadcasts;
    Presets().addChangeListener (&broadcasts);
    const auto heardAnother = [&] (int before) {
        return PumpMessagesUntil ([&] { return broadcasts.count > before; });
    };

    OpenBrowser();
    ClickAt (PresetRowCentre (0));
    ASSERT_TRUE (PumpMessagesUntil ([&] { return Presets().mCurrentPresetRecord.name == "Preset 0" && ! Presets().bLoadingPreset; }));
    ASSERT_TRUE (PumpPendingMessages());
    ASSERT_FALSE (Gui().IsPresetModified());
    DragFirstKnob();
    ASSERT_TRUE (PumpMessagesUntil ([&] { return Gui().IsPresetModified() && ToolbarShowsModified(); }));

    const auto expectMarked = [&] (const char* step) {
        SCOPED_TRACE (step);
        ASSERT_TRUE (PumpPendingMessages());
        EXPECT_TRUE (Gui().IsPresetModified());
        EXPECT_TRUE (ToolbarShowsModified());
    };

    // A search word typed into the browser's search box: a rebuild per keystroke.
    if (! Presets().IsPresetDropDownShowing())
        OpenBrowser();
    auto& search = Browser().searchHeader.mSearch.GetEditor();
    int before = broadcasts.count;
    ClickAt (search.getScreenBounds().getCentre());
    ASSERT_TRUE (PumpMessagesUntil ([&] { return search.hasKeyboardFocus (true); }));
    input.TypeText ("Preset");
    ASSERT_TRUE (PumpMessagesUntil ([&] { return Presets().searchText == "Preset"; }));
    ASSERT_TRUE (heardAnother (before));
    expectMarked ("search word");

    // The favourite star of the toolbar: the database's update rebuilds every list (the click also closes the
    // browser, which clears the search).
    auto* star = Bar().GetFavoriteButton();
    ASSERT_NE (star, nullptr);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return star->isShowing(); }));
    before = broadcasts.count;
    ClickAt (star->getScreenBounds().getCentre());
    ASSERT_TRUE (PumpMessagesUntil ([&] { return Presets().IsFavorite(); }));
    ASSERT_TRUE (heardAnother (before));
    expectMarked ("favourite star");

    // The browser's refresh button: a rescan, whose end rebuilds every list.
    if (! Presets().IsPresetDropDownShowing())
        OpenBrowser();
    auto& database = *PresetManager::presetDB;
    const auto generation = database.GetGeneration();
    before = broadcasts.count;
    ClickAt (Browser().searchHeader.mRefresh.getScreenBounds().getCentre());
    ASSERT_TRUE (PumpMessagesUntil ([&] {
        return database.GetGeneration() > generation && ! database.IsScanning() && broadcasts.count > before;
    }));
    expectMarked ("rescan");

    // The edit is still unsaved: the next preset asks first.
    ClickAt (PresetRowCentre (1));
    ASSERT_TRUE (PumpMessagesUntil ([&] { return QuestionBox ("load") != nullptr; }));
    EXPECT_EQ (QuestionBox ("load")->GetDialog()->GetTitle(), "Save Changes?");
    EXPECT_EQ (Presets().mCurrentPresetRecord.name, "Preset 0") << "nothing loaded before the answer";
    Presets().removeChangeListener (&broadcasts);
}

TEST_F (PresetOnScreen, HostRestoreKeepsItsMarkAndTheFirstEditMarksTheSound)
{
    MakePresetCategory (2);
    ASSERT_TRUE (Presets().LoadPreset (0));
    DeliverChangeMessages();

    for (const bool dirty : { false, true })
    {
        SCOPED_TRACE (dirty ? "restored modified" : "restored clean");
        core->mPresetModified = dirty;
        juce::MemoryBlock state;
        processor->getStateInformation (state);
        core->mPresetModified = ! dirty;
        Bar().UpdateToolbar();
        processor->setStateInformation (state.getData(), (int) state.getSize());
        // The restore brings the editor its news as change messages: the mark must hold once they are delivered.
        ASSERT_TRUE (PumpPendingMessages());
        EXPECT_EQ (Gui().IsPresetModified(), dirty);
        EXPECT_EQ (ToolbarShowsModified(), dirty);

        DragFirstKnob();
        EXPECT_TRUE (PumpMessagesUntil ([&] { return Gui().IsPresetModified() && ToolbarShowsModified(); }))
            << "the first knob move after the restore marks the sound modified";
    }
}

// A host that saves on its own thread right after the user's first edit must not reopen the project unmodified.
TEST_F (PresetOnScreen, AHostThreadSaveRightAfterAnEditHoldsTheModifiedMark)
{
    MakePresetCategory (2);
    ASSERT_TRUE (Presets().LoadPreset (0));
    DeliverChangeMessages();
    ASSERT_FALSE (Gui().IsPresetModified());

    DragFirstKnob();
    ASSERT_TRUE (PumpMessagesUntil ([&] { return Gui().IsPresetModified(); }));
    const auto state = SaveOnAHostThread (*processor);
    EXPECT_TRUE ((bool) state.getProperty ("bDirty"));
    auto* knob = FirstKnob (*Gui().GetContainer());
    ASSERT_NE (knob, nullptr);
    EXPECT_DOUBLE_EQ ((double) state.getChildWithName ("pt").getChildWithName ("pd").getProperty (knob->name),
                      knob->GetComponentValue());
}

TEST_F (PresetOnScreen, ColumnsScrollOneColumnPerNotchAndByTheirScrollbar)
{
    MakePresetCategory (600);
    OpenBrowser();
    auto& columns = Browser().presetColumns;
    auto& view = columns.GetViewport();
    const int width = columns.GetColumnWidth();
    ASSERT_GT (columns.GetNumColumns() * width, view.getViewWidth());
    auto& bar = view.getHorizontalScrollBar();
    EXPECT_TRUE (bar.isShowing()) << "the columns are wider than the browser";

    const auto inside = PresetRowCentre (0);
    for (const int notches : { -1, -1, 1 })
    {
        const int before = view.getViewPositionX();
        input.Wheel (inside.x, inside.y, notches);
        const int expected = before + (notches < 0 ? width : -width);
        EXPECT_TRUE (PumpMessagesUntil ([&] { return view.getViewPositionX() == expected; }))
            << view.getViewPositionX() << " after one notch from " << before;
        // A check that the view does not go on scrolling past the one column: the fixed wait is the time allowed.
        PumpMessagesFor (100);
        EXPECT_EQ (view.getViewPositionX(), expected) << "one notch, one column";
    }

    // Dragging the thumb to the right end shows the last column.
    view.setViewPosition (0, 0);
    ASSERT_TRUE (PumpPendingMessages());
    const int buttons = bar.getLookAndFeel().areScrollbarButtonsVisible() ? bar.getHeight() : 0;
    const double shown = (double) view.getViewWidth() / (double) view.getViewedComponent()->getWidth();
    const int track = bar.getWidth() - 2 * buttons;
    const auto thumbStart = bar.localPointToGlobal (
        juce::Point<int> (buttons + juce::roundToInt (track * shown / 2.0), bar.getHeight() / 2));
    input.MoveTo (thumbStart.x, thumbStart.y);
    input.Press();
    const auto end = bar.getScreenBounds().getRight() + 40;
    for (int x = thumbStart.x; x < end; x += 40)
        input.MoveTo (x, thumbStart.y);
    input.MoveTo (end, thumbStart.y);
    input.Release();
    const int last = columns.GetNumColumns() - 1;
    EXPECT_TRUE (PumpMessagesUntil ([&] {
        return view.getViewPositionX() + view.getViewWidth() >= (last + 1) * width - 1;
    })) << view.getViewPositionX();
    EXPECT_NE (columns.GetColumn (last), nullptr);
    EXPECT_TRUE (columns.GetColumn (last)->isShowing());
}

TEST_F (PresetOnScreen, AFavouriteThatCannotBeSavedIsSaidInTheEditorOnce)
{
    MakePresetCategory (1);
    OpenBrowser();
    ClickAt (PresetRowCentre (0));
    ASSERT_TRUE (PumpMessagesUntil ([&] { return Presets().mCurrentPresetRecord.name == "Preset 0" && ! Presets().bLoadingPreset; }));

    // Something that is no file stands where the favourites go: it cannot be read, so nothing is written over it.
    const auto favourites = ProductFolder().getChildFile ("Presets/Favorites-And-Recents.xml");
    favourites.deleteFile();
    const auto theUsers = favourites.getChildFile ("the user's");
    ASSERT_TRUE (theUsers.create());

    // The toolbar makes its star anew after each click: it is looked up for every click.
    const auto clickStar = [&] (bool on) {
        ASSERT_TRUE (PumpMessagesUntil ([&] { return Bar().GetFavoriteButton() != nullptr && Bar().GetFavoriteButton()->isShowing(); }));
        ASSERT_TRUE (mouse->Click (Bar().GetFavoriteButton()->getScreenBounds().getCentre()));
        ASSERT_TRUE (PumpMessagesUntil ([&] { return Presets().IsFavorite() == on; }));
    };
    clickStar (true);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return QuestionBox ("fileNotSaved") != nullptr; })) << "the musician is told";
    const auto text = QuestionBox ("fileNotSaved")->GetMessageLabel().getText();
    EXPECT_TRUE (text.contains (favourites.getFullPathName())) << text;
    // Its one button, clicked with steps that wait until the framework has them.
    juce::Component* ok = nullptr;
    for (auto* button : QuestionBox ("fileNotSaved")->buttons)
        if (button->isShowing() && button->getComponentID().getTrailingIntValue() == SafeMsgDialog::RESULT_OK)
            ok = button;
    ASSERT_NE (ok, nullptr);
    ASSERT_TRUE (mouse->Click (ok->getScreenBounds().getCentre()));
    ASSERT_TRUE (PumpMessagesUntil ([&] { return QuestionBox ("fileNotSaved") == nullptr; }));

    // More changes meet the same refusal: the musician has heard of it.
    clickStar (false);
    clickStar (true);
    EXPECT_FALSE (FileLayer::HasNotice());
    EXPECT_EQ (QuestionBox ("fileNotSaved"), nullptr);
    EXPECT_TRUE (theUsers.existsAsFile());

    // A refusal of another file, later, is said in the same editor.
    FileLayer::QueueNoticeOnce ("another file", "Not saved", "Another file could not be saved.");
    ASSERT_TRUE (PumpMessagesUntil ([&] { return QuestionBox ("fileNotSaved") != nullptr; }));
    EXPECT_EQ (QuestionBox ("fileNotSaved")->GetMessageLabel().getText(), "Another file could not be saved.");
}
