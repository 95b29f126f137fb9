/*
 * Clicks, drags and types on the real editor with X input and checks what the toolbar, the preset
 * browser, the save window and the side tab window do to the instance. Input and its effects
 * arrive through the message loop, so a test acts, pumps messages until a condition holds and then
 * checks. Menus and web addresses are caught by two hooks on KXToolbar: a test reads the recorded
 * menu and calls the stored callback in place of a user's choice. Steps within a test build on the
 * state left by earlier ones, so their order matters.
 */
#include "EditorOnScreenFixture.h"

#include "core/base/KXTabPages.h"
#include "core/base/MessageConstants.h"
#include "editor/Toolbar.h"
#include "editor/ToolbarFactory.h"
#include "editor/ToolbarTempoControl.h"
#include "support/HostThreadSave.h"
#include "displays/KXLED.h"
#include "gui/SafeDialogManager.h"
#include "midi/TabbedPanel.h"
#include "editor/ToolbarItems.h"
#include "prefs/KXPrefs.h"
#include "prefs/InterfacePrefs.h"
#include "prefs/KXPreferencePanel.h"
#include "presets/PresetDropList.h"
#include "presets/SavePresetWindow.h"
#include "support/Snapshot.h"

namespace
{
using Ids = KXToolbarItemFactory;

/** The lines of a menu: "header" and "-" lines, then "id text" with " ticked" where ticked. */
juce::StringArray Describe (const juce::PopupMenu& menu)
{
    // The iterator is not asked to recurse, so only the top level of the menu is listed. A ticked
    // item with ID 101 and text "100%" becomes "101 100% ticked", which lets a test compare ID,
    // text and tick in one string.
    juce::StringArray lines;
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSectionHeader)
            lines.add ("header " + item.text);
        else if (item.isSeparator)
            lines.add ("-");
        else
            lines.add (juce::String (item.itemID) + " " + item.text + (item.isTicked ? " ticked" : ""));
    }
    return lines;
}
} // namespace

/** The real editor of an instance with the built module package on the display named by DISPLAY, clicked with
    real X input. Menus answer through their callbacks; the browser launch is recorded. */
class ToolbarOnScreen : public EditorOnScreen
{
protected:
    void SetUp() override
    {
        EditorOnScreen::SetUp();
        // A skip or a fatal failure in the base set-up returns only from that function, so it has
        // to be asked for here before the hooks are installed.
        if (IsSkipped() || HasFatalFailure())
            return;
        KXToolbar::SetMenuPresenterForTesting ([this] (const juce::PopupMenu& menu, juce::Component*,
                                                       std::function<void (int)> onChosen) {
            // The menu is turned into text at once, and the callback is kept for the test to call
            // with the ID of an item. An empty menuAnswer therefore means that no menu has been
            // presented since it was last reset.
            shownMenu = Describe (menu);
            menuAnswer = std::move (onChosen);
        });
        KXToolbar::SetAddressOpenerForTesting ([this] (const juce::String& address) {
            opened.add (address);
            return true;
        });
    }

    void TearDown() override
    {
        // The hooks are static and capture this fixture, so they are emptied before it goes away;
        // a later menu or link would otherwise call into a destroyed object. After a skipped
        // set-up this clears hooks that were not set.
        KXToolbar::SetMenuPresenterForTesting ({});
        KXToolbar::SetAddressOpenerForTesting ({});
        EditorOnScreen::TearDown();
    }

    juce::StringArray shownMenu;
    std::function<void (int)> menuAnswer;
    juce::StringArray opened;
};

TEST_F (ToolbarOnScreen, ClickedItemsActOnTheInstance)
{
    MakePresetCategory (2);
    // With the side tab window the editor is wide enough for every default item.
    Gui().ShowTabWindow (true, TAB_MIDI, true);
    // An item that does not fit cannot be clicked on the bar, so the test waits until the bar is
    // wide enough and the help item is showing.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return Bar().getWidth() > 1000 && Bar().FindItem (Ids::HELP_ID)->isShowing(); }));
    SaveSnapshot (Bar(), "toolbar.png");

    auto& history = Gui().GetUndoManager();
    auto* prefsPanel = KXPreferencePanel::ForCore (core);
    // One click: `before` prepares the state, `done` is polled after the click until it holds or
    // the wait gives up.
    struct Case
    {
        const char* name;
        int itemId;
        std::function<void()> before;
        std::function<bool()> done;
    };
    // The rows run in this order on one instance and lean on each other. Redo needs the step that
    // the undo row took back, the first MIDI click closes the window opened at the top and the
    // second opens it again, and the settings row first closes the dialog left by the save row.
    const Case cases[] = {
        { "undo", Ids::UNDO_ID, [&] { history.clearUndoHistory(); PerformUndoStep(); Bar().UpdateToolbar(); },
          [&] { return history.canRedo() && ! history.canUndo(); } },
        { "redo", Ids::REDO_ID, [&] { Bar().UpdateToolbar(); }, [&] { return history.canUndo() && ! history.canRedo(); } },
        { "zoom menu", Ids::ZOOM_ID, [&] { menuAnswer = nullptr; }, [&] { return menuAnswer != nullptr; } },
        { "quality menu", Ids::QUALITY_ID, [&] { menuAnswer = nullptr; }, [&] { return menuAnswer != nullptr; } },
        { "qwerty panel", Ids::QWERTY_ID, [] {}, [&] { return Gui().IsMTKShown(); } },
        { "help", Ids::HELP_ID, [&] { opened.clear(); }, [&] { return opened.size() == 1; } },
        { "next preset", Ids::NEXT_PRESET_ID, [] {}, [&] { return Presets().mCurrentPreset == 0; } },
        { "preset display", Ids::PRESET_DISPLAY_ID, [] {},
          [&] { return Presets().IsPresetDropDownShowing(); } },
        { "midi learn closes the mapping window", Ids::MIDI_ITEM_ID, [] {}, [&] { return ! Gui().HasTabPanel(); } },
        { "midi learn opens it", Ids::MIDI_ITEM_ID, [] {},
          [&] { return Gui().HasTabPanel() && Gui().GetTabPage() == TAB_MIDI; } },
        { "save", Ids::SAVE_PRESET_ID, [] {}, [&] { return SaveWindowShows(); } },
        { "settings", Ids::SETTINGS_ID, [&] { if (auto* m = SafeDialogManager::getWithoutCreating()) m->CloseAllModalDialogs(); },
          [&] { return prefsPanel != nullptr && prefsPanel->isShowing(); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        c.before();
        // Whatever `before` posted is delivered first, so that the click meets the toolbar in its
        // updated state.
        ASSERT_TRUE (PumpPendingMessages());
        ASSERT_TRUE (ClickItem (c.itemId));
        EXPECT_TRUE (PumpMessagesUntil (c.done));

        // The row above only waited for the menu to be presented. Here it is checked and answered:
        // choosing zoom out takes 100% to 90%, and the item's tooltip follows.
        if (c.itemId == Ids::ZOOM_ID)
        {
            EXPECT_EQ (shownMenu[0], "header Current Zoom: 100%");
            EXPECT_TRUE (shownMenu.contains ("101 100% ticked"));
            EXPECT_EQ (shownMenu.size(), 17);
            menuAnswer (KXToolbar::ZOOM_OUT_ID);
            EXPECT_TRUE (PumpMessagesUntil ([&] { return Gui().GetCurrentZoomPercent() == 90; }))
                << editor->getWidth() << "x" << editor->getHeight() << " " << Gui().GetCurrentZoomPercent();
            EXPECT_EQ (Bar().FindItemAs<CustomToolbarButton> (Ids::ZOOM_ID)->getTooltip(), "Zoom (90%)");
        }
        if (c.itemId == Ids::QUALITY_ID)
        {
            EXPECT_EQ (shownMenu, juce::StringArray ({ "header Oversampling Quality", "-", "1 1x (Normal Quality) ticked",
                                                       "2 2x", "3 3x", "4 4x (Highest Quality)" }));
            // The answer 2 is the item ID of the "2x" line. The oversampling is read straight
            // after the callback, without pumping messages, so it has to be set within the call.
            menuAnswer (2);
            EXPECT_EQ (processor->GetUserOversampling(), 2);
            EXPECT_EQ (Bar().FindItemAs<CustomToolbarButton> (Ids::QUALITY_ID)->getTooltip(), "Oversampling Quality (2x)");
        }
        if (c.itemId == Ids::HELP_ID)
        {
            EXPECT_EQ (opened, juce::StringArray (KXToolbar::MAKER_HELP_ADDRESS));
        }
    }
}

TEST_F (ToolbarOnScreen, AReleaseOutsideTheItemIsNoClick)
{
    // Gives the history a step that a counted click would take back; with an empty history the
    // check at the end could not tell the two apart.
    PerformUndoStep();
    Bar().UpdateToolbar();
    auto* undo = Bar().FindItem (Ids::UNDO_ID);
    ASSERT_TRUE (undo->isShowing());
    SaveSnapshot (Bar(), "toolbar-narrow.png");

    // Once the item has had the release and what it posted is delivered, a click would have acted.
    const auto inside = undo->getScreenBounds().getCentre();
    const auto outside = inside + juce::Point<int> (0, 200);
    ASSERT_TRUE (mouse->Press (inside));
    ASSERT_TRUE (mouse->MoveTo (outside));
    ASSERT_TRUE (mouse->Release());
    ASSERT_TRUE (PumpPendingMessages());
    EXPECT_TRUE (Gui().GetUndoManager().canUndo()) << "no undo for a release outside the item";
}

TEST_F (ToolbarOnScreen, DraggingTheTempoItemSetsTheInstanceTempo)
{
    ASSERT_TRUE (Bar().InsertItem (Ids::TEMPO_ID, 0));
    auto& tempo = *Bar().FindItemAs<ToolbarTempoControl> (Ids::TEMPO_ID);
    core->mStandaloneTempo = 120.0;
    Bar().UpdateToolbar();
    // Cleared after the toolbar update, so that the mark found after the release comes from the
    // drag.
    core->mPresetModified = false;
    ASSERT_TRUE (PumpMessagesUntil ([&] { return tempo.isShowing(); }));

    // One beat per minute per pixel, down lowers it; the release hands the tempo to the instance.
    const auto start = tempo.mLabel.getScreenBounds().getCentre();
    input.MoveTo (start.x, start.y);
    input.Press();
    // Distances count from the point of the press, not from the last move: 10 and then 30 pixels
    // down give 120 - 30 = 90, not 120 - 40 = 80.
    input.MoveTo (start.x, start.y + 10);
    input.MoveTo (start.x, start.y + 30);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return tempo.mTempo == 90.0f; }));
    EXPECT_EQ (tempo.mLabel.getText(), "90.00");
    // 200 pixels down would give 120 - 200 = -80, which is held at 1. Going back to 30 pixels
    // gives 90 again, so the limit does not shift the starting point of the drag.
    input.MoveTo (start.x, start.y + 200);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return tempo.mTempo == 1.0f; })) << "never below 1";
    input.MoveTo (start.x, start.y + 30);
    input.Release();
    EXPECT_TRUE (PumpMessagesUntil ([&] { return core->mStandaloneTempo == 90.0; }));
    EXPECT_TRUE (core->mPresetModified);
    {
        // A host saving on its own thread at once has the tempo and the mark.
        const auto state = SaveOnAHostThread (*processor);
        // The tempo is stored in the preset's child "pt", the mark on the root of the state.
        EXPECT_EQ ((double) state.getChildWithName ("pt").getProperty ("standaloneTempo"), 90.0);
        EXPECT_TRUE ((bool) state.getProperty ("bDirty"));
    }
    EXPECT_FALSE (tempo.mLabel.isBeingEdited());

    // A click without movement edits the value instead.
    input.Click (start.x, start.y);
    EXPECT_TRUE (PumpMessagesUntil ([&] { return tempo.mLabel.isBeingEdited(); }));
    auto* field = tempo.mLabel.getCurrentTextEditor();
    ASSERT_NE (field, nullptr);
    EXPECT_EQ (field->getText(), "90");
    // The argument discards the text in the field, so leaving the edit does not set a tempo.
    tempo.mLabel.hideEditor (true);
}

TEST_F (ToolbarOnScreen, AHostThreadSaveRightAfterTheMidiItemIsClickedHoldsTheTabWindowAsShown)
{
    // The window has to start closed, since the same click opens it on the first pass and closes
    // it on the second.
    ASSERT_FALSE (Gui().HasTabPanel());
    for (const bool shown : { true, false })
    {
        SCOPED_TRACE (shown ? "opened" : "closed");
        ASSERT_TRUE (ClickItem (Ids::MIDI_ITEM_ID));
        ASSERT_TRUE (PumpMessagesUntil ([&] { return Gui().HasTabPanel() == shown; }));
        // No messages are pumped between seeing the window change and saving, so the state read by
        // the other thread must already be up to date. Only "showtab" differs between the passes;
        // the page stays TAB_MIDI after closing.
        const auto state = SaveOnAHostThread (*processor);
        EXPECT_EQ ((bool) state.getProperty ("showtab"), shown);
        EXPECT_EQ ((int) state.getProperty ("lasttab"), (int) TAB_MIDI);
        EXPECT_EQ ((int) state.getProperty ("currentTab"), (int) TAB_MIDI);
    }
}

TEST_F (ToolbarOnScreen, HostMidiBlinksTheMidiItemsLight)
{
    auto* midi = Bar().FindItemAs<MIDIButton> (Ids::MIDI_ITEM_ID);
    ASSERT_NE (midi, nullptr);
    ASSERT_NE (midi->mLED, nullptr);
    EXPECT_EQ (midi->mLED->getBounds(), juce::Rectangle<int> (5, 26, 27, 7));
    // Both start as true, so the false checked below must have been written by the call.
    bool clicks = true, childClicks = true;
    midi->mLED->getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks) << "clicks fall through to the button";
    core->OnHostMidi();
    // Both waits are needed, in this order: the light also reads 0 before it is lit, so the second
    // alone would pass without a blink.
    EXPECT_TRUE (PumpMessagesUntil ([&] { return midi->mLED->GetValue() > 0.0; }));
    EXPECT_TRUE (PumpMessagesUntil ([&] { return midi->mLED->GetValue() == 0.0; })) << "a short blink";
}

TEST_F (ToolbarOnScreen, WithMPEModeOnEveryItemIsInViewOrBehindTheMoreItemsButton)
{
    auto* prefs = KXPrefs::get();
    prefs->mSupportsMPE = true;
    prefs->mSettings.bMPEMode = false;
    prefs->mSettings.bDisplayMPEWarning = false;
    // The item must be missing at first, so that finding it later shows that the toggle put it
    // there.
    ASSERT_LT (Bar().IndexOfItem (Ids::MPE_ITEM_ID), 0);

    // As a user turns MPE mode on: Settings, the Interface page, its MPE toggle; then the window closes.
    auto* panel = KXPreferencePanel::ForCore (core);
    ASSERT_NE (panel, nullptr);
    ASSERT_TRUE (ClickItem (Ids::SETTINGS_ID));
    ASSERT_TRUE (PumpMessagesUntil ([&] { return panel->isShowing() && panel->GetCurrentPage() != nullptr; }));
    juce::DrawableButton* interfaceButton = nullptr;
    // The panel's page buttons are found by name among its children, because the test has no
    // direct access to them.
    for (auto* child : panel->getChildren())
        if (auto* button = dynamic_cast<juce::DrawableButton*> (child); button != nullptr && button->getName() == "Interface")
            interfaceButton = button;
    ASSERT_NE (interfaceButton, nullptr);
    ASSERT_TRUE (mouse->Click (interfaceButton->getScreenBounds().getCentre()));
    // The click changes the page through the message loop. Once this wait has succeeded, the same
    // cast on the next line cannot give null and may be dereferenced.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return dynamic_cast<InterfacePrefs*> (panel->GetCurrentPage()) != nullptr; }));
    auto& page = *dynamic_cast<InterfacePrefs*> (panel->GetCurrentPage());
    ASSERT_TRUE (mouse->Click (page.mpeToggle->getScreenBounds().getCentre()));
    ASSERT_TRUE (PumpMessagesUntil ([&] { return Bar().IndexOfItem (Ids::MPE_ITEM_ID) >= 0; }));
    SafeDialogManager::getWithoutCreating()->CloseAllModalDialogs();
    ASSERT_TRUE (PumpPendingMessages());
    SaveSnapshot (*editor, "toolbar-mpe.png");

    // Each item lies whole inside the toolbar and the window, or is left out and reached through the toolbar's
    // button for the items that do not fit.
    juce::Button* moreItems = nullptr;
    // Toolbar items are buttons too, so a cast to juce::Button alone would match them. The child
    // that is a button but not a toolbar item is the one JUCE adds for items that do not fit.
    for (auto* child : Bar().getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && dynamic_cast<juce::ToolbarItemComponent*> (child) == nullptr)
            moreItems = button;
    ASSERT_NE (moreItems, nullptr);
    const auto window = editor->getScreenBounds();
    // Filled by the loop below and used to the end of the test: the same items must show in the
    // list and go back to the toolbar afterwards.
    juce::Array<juce::ToolbarItemComponent*> leftOut;
    for (int i = 0; i < Bar().getNumItems(); ++i)
    {
        auto* item = Bar().getItemComponent (i);
        SCOPED_TRACE (Bar().getItemId (i));
        if (item->isVisible())
        {
            EXPECT_TRUE (Bar().getLocalBounds().contains (item->getBounds())) << item->getBounds().toString();
            EXPECT_TRUE (window.contains (item->getScreenBounds())) << item->getScreenBounds().toString();
            // Overlap counts only while the button is visible; hidden, its bounds may lie
            // anywhere.
            EXPECT_FALSE (moreItems->isVisible() && item->getBounds().intersects (moreItems->getBounds()));
        }
        else if (Bar().getItemId (i) > 0)   // the flexible spacer only fills what is left
        {
            leftOut.add (item);
        }
    }
    ASSERT_FALSE (leftOut.isEmpty()) << "the default size is narrower than the items with MPE";
    ASSERT_TRUE (moreItems->isVisible());
    EXPECT_TRUE (window.contains (moreItems->getScreenBounds()));

    // The button shows the items left out, each on screen, until it closes.
    ASSERT_TRUE (mouse->Click (moreItems->getScreenBounds().getCentre()));
    // isShowing() also needs the item's parents to be visible, so this holds only once the items
    // sit in an open list.
    EXPECT_TRUE (PumpMessagesUntil ([&] {
        for (auto* item : leftOut)
            if (! item->isShowing())
                return false;
        return true;
    }));

    // An item there acts as it does on the toolbar: help opens the maker's page.
    auto* help = Bar().FindItem (Ids::HELP_ID);
    // Help must be among the items left out; otherwise the click below would test the toolbar
    // itself and not the list.
    ASSERT_TRUE (leftOut.contains (help));
    opened.clear();
    const auto helpAt = help->getScreenBounds().getCentre();
    input.Click (helpAt.x, helpAt.y);
    EXPECT_TRUE (PumpMessagesUntil ([&] { return opened.size() == 1; }));
    // Closed, the list gives the items back to the toolbar, still left out.
    input.PressKey ("Escape");
    // Both conditions count: the item has the toolbar as its parent again, and it is still hidden
    // because there is no more room than before.
    EXPECT_TRUE (PumpMessagesUntil ([&] {
        for (auto* item : leftOut)
            if (item->getParentComponent() != &Bar() || item->isVisible())
                return false;
        return true;
    }));
}

//==============================================================================
class PresetBrowserOnScreen : public ToolbarOnScreen
{
protected:
    /** Saves user presets of `category` named `names`, as the save window would. */
    void SavePresets (const juce::String& category, const juce::StringArray& names)
    {
        for (const auto& name : names)
        {
            TPresetStruct record;
            record.collection = PD_USER_PRESET_FOLDER;
            record.category = category;
            record.name = record.displayName = name;
            // 2 is the type that the save window test further down expects for a preset saved by
            // an instrument.
            record.presetType = 2;
            record.location = Presets().GetFilePathForSave (record.collection, category, name, false);
            // A failure here returns only from this helper. The calling test goes on, with the
            // failure recorded.
            ASSERT_TRUE (Presets().SavePreset (record, true));
        }
        Presets().ClearPreset();
        DeliverChangeMessages();
    }

    /** The screen centre of a row of the preset columns. */
    juce::Point<int> RowCentre (int row)
    {
        // Rows run down one column and on into the next. With 20 rows per column, row 25 is in
        // column 1 at position 5. The row is not checked against the list, so a caller passes one
        // that exists.
        auto& columns = Presets().GetBrowser().presetColumns;
        const int perColumn = columns.GetRowsPerColumn();
        auto* column = columns.GetColumn (row / perColumn);
        return column->localAreaToGlobal (column->getRowPosition (row % perColumn, true)).getCentre();
    }

    // Sends one key press per byte, so the words have to be plain single-byte characters. The keys
    // go to whatever has the keyboard focus.
    void TypeWord (const char* word)
    {
        for (const char* c = word; *c != 0; ++c)
            input.PressKey (juce::String::charToString (*c).toRawUTF8());
    }

    // The toolbar's preset item carries the name of the current preset as its tooltip, which is
    // read here instead of the drawn text.
    juce::String DisplayedPreset() { return Bar().FindItemAs<ToolbarPresetDisplay> (Ids::PRESET_DISPLAY_ID)->getTooltip(); }
};

TEST_F (PresetBrowserOnScreen, SearchThenClickLoadsThePresetAndShowsItsName)
{
    // Two of the four names contain "warm", so the search has presets to drop as well as to keep.
    SavePresets ("Pads", { "Warm Pad", "Cold Lead", "Warm Bass", "Glass Keys" });
    auto& browser = Presets().GetBrowser();
    ASSERT_TRUE (ClickItem (Ids::PRESET_DISPLAY_ID));
    ASSERT_TRUE (PumpMessagesUntil ([&] { return Presets().IsPresetDropDownShowing(); }));
    ASSERT_TRUE (PumpPendingMessages());
    SaveSnapshot (Gui(), "browser-open.png");

    TypeWord ("warm");
    ASSERT_TRUE (PumpMessagesUntil ([&] { return Presets().searchText == "warm"; }))
        << Presets().searchText << " focus: "
        << (juce::Component::getCurrentlyFocusedComponent() != nullptr
                ? juce::Component::getCurrentlyFocusedComponent()->getName() : juce::String ("none"));
    EXPECT_FALSE (browser.searchHeader.mSearch.GetPlaceholder().isVisible());
    ASSERT_EQ (Presets().NumPresetsInCurrentCategory(), 2);
    ASSERT_TRUE (PumpPendingMessages());
    SaveSnapshot (Gui(), "browser-search.png");

    // The search keeps "Warm Bass" and "Warm Pad". Row 1 is the second of them although "Warm Pad"
    // was saved first, so the list does not follow the order of saving.
    TPresetStruct second;
    Presets().GetPresetInfo (1, second);
    ASSERT_EQ (second.displayName, "Warm Pad");
    const auto row = RowCentre (1);
    input.Click (row.x, row.y);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return Presets().mCurrentPresetRecord.displayName == "Warm Pad"; }));
    EXPECT_TRUE (PumpMessagesUntil ([&] { return DisplayedPreset() == "Warm Pad"; })) << DisplayedPreset();
    EXPECT_TRUE (PumpMessagesUntil ([&] { return ! Presets().IsPresetDropDownShowing(); }))
        << "a load closes the unpinned browser";
    EXPECT_TRUE (Presets().searchText.isEmpty()) << "closing clears the search";
    SaveSnapshot (Gui(), "browser-loaded.png");

    // The pinned browser stays open after a load and shows the new selection; a click outside closes it.
    browser.searchHeader.mPin.setToggleState (false, juce::dontSendNotification);
    ASSERT_TRUE (ClickItem (Ids::PRESET_DISPLAY_ID));
    ASSERT_TRUE (PumpMessagesUntil ([&] { return Presets().IsPresetDropDownShowing(); }));
    const auto pin = browser.searchHeader.mPin.getScreenBounds().getCentre();
    input.Click (pin.x, pin.y);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return KXPrefs::get()->mSettings.bPinPresetDrop; }));
    // The row is looked up by file path, because closing the browser cleared the search and the
    // indices count the unfiltered list again.
    const int glass = Presets().GetPresetIndexFromFilePath (
        Presets().GetFilePathForSave (PD_USER_PRESET_FOLDER, "Pads", "Glass Keys", false));
    ASSERT_GE (glass, 0);
    const auto glassRow = RowCentre (glass);
    input.Click (glassRow.x, glassRow.y);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return DisplayedPreset() == "Glass Keys"; }));
    // A check that the pinned browser does not close after the load: the fixed wait is the time allowed.
    PumpMessagesFor (100);
    EXPECT_TRUE (Presets().IsPresetDropDownShowing());
    EXPECT_EQ (browser.presetListModel.selectedRow, glass);
    SaveSnapshot (Gui(), "browser-pinned.png");

    // A point 8 pixels below the browser's bottom edge and 2 pixels in from its right edge, so
    // just outside it.
    const auto below = browser.getScreenBounds().getBottomRight() + juce::Point<int> (-2, 8);
    input.Click (below.x, below.y);
    EXPECT_TRUE (PumpMessagesUntil ([&] { return ! Presets().IsPresetDropDownShowing(); }));
    KXPrefs::get()->mSettings.bPinPresetDrop = false;
}

TEST_F (PresetBrowserOnScreen, SaveWindowNamesFilesAndTypesThePreset)
{
    // Saving a preset in "Pads" beforehand is what makes the window offer that category below.
    SavePresets ("Pads", { "Warm Pad" });
    ASSERT_TRUE (ClickItem (Ids::SAVE_PRESET_ID));
    ASSERT_TRUE (PumpMessagesUntil ([&] { return SaveWindowShows(); }));
    auto& window = Presets().GetSaveWindow();
    EXPECT_EQ (window.mCollection.getText(), PD_USER_PRESET_FOLDER);
    EXPECT_EQ (window.mCategory.getText(), "Pads") << "the category saved last";
    ASSERT_TRUE (PumpPendingMessages());
    SaveSnapshot (Gui(), "save-window.png");

    // The name field has the focus; Return in it presses Save.
    window.mName.setText ({}, false);
    // The keys typed next go to the focused component, so the test waits for the focus before it
    // types.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return window.mName.hasKeyboardFocus (true); }));
    TypeWord ("bright");
    EXPECT_FALSE (window.mEffectType.isVisible()) << "an instrument saves instrument presets only";
    input.PressKey ("Return");
    ASSERT_TRUE (PumpMessagesUntil ([&] { return ! SaveWindowShows(); })) << "Return saves";

    // The path comes from the same function that names files for saving, so the test does not
    // repeat the folder layout.
    const auto path = Presets().GetFilePathForSave (PD_USER_PRESET_FOLDER, "Pads", "bright", false);
    EXPECT_TRUE (juce::File (path).existsAsFile());
    EXPECT_EQ (Presets().mCurrentPresetRecord.displayName, "bright");
    EXPECT_EQ (Presets().mCurrentPresetRecord.presetType, 2);
    EXPECT_TRUE (PumpMessagesUntil ([&] { return DisplayedPreset() == "bright"; }));
}

//==============================================================================
TEST_F (ToolbarOnScreen, MappingKeysAndItemsFollowTheTabShown)
{
    auto* prefs = KXPrefs::get();
    prefs->mSupportsMPE = true;
    prefs->mSettings.bMPEMode = true;
    Gui().OnEnableMPEMode (true);
    Gui().ShowTabWindow (true, TAB_MIDI, true);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return Gui().GetCurrentTab() == TAB_MIDI; }));

    /** Clicks the tab `index` of the side tab window's tab bar, as the user switches pages there. */
    const auto clickTab = [&] (int index) {
        auto* tabs = Gui().mTabWindow->GetTabs();
        const auto centre = tabs->getTabbedButtonBar().getTabButton (index)->getScreenBounds().getCentre();
        input.Click (centre.x, centre.y);
        return PumpMessagesUntil ([&] { return Gui().GetCurrentTab() == index; });
    };
    // An assertion returns from the lambda without a value, so this one has to be void; a failed
    // focus ends only the lambda and no key is sent.
    const auto pressWithCtrl = [&] (const char* key) {
        ASSERT_TRUE (FocusGui());
        input.KeyDown ("Control_L");
        input.PressKey (key);
        input.KeyUp ("Control_L");
    };

    struct Case
    {
        const char* name;
        int tabClicked;
        std::function<void()> act;
    };
    // In each row the action asks for the page that is already shown, which has to close the
    // window and not switch it.
    const Case cases[] = {
        { "Ctrl+1 on the MPE tab chosen by hand", TAB_MPE, [&] { pressWithCtrl ("1"); } },
        { "Ctrl+2 on the MIDI tab chosen by hand", TAB_MIDI, [&] { pressWithCtrl ("2"); } },
        { "MPE item on the MPE tab chosen by hand", TAB_MPE, [&] { ClickItem (Ids::MPE_ITEM_ID); } },
        { "MIDI item on the MIDI tab chosen by hand", TAB_MIDI, [&] { ClickItem (Ids::MIDI_ITEM_ID); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The last page asked for is the other one: only the tab shown tells.
        const auto other = c.tabClicked == TAB_MPE ? TAB_MIDI : TAB_MPE;
        // A row ends with the window closed, so the next one opens it again on the other page. The
        // first row finds it open on TAB_MIDI, which is its other page already.
        if (! Gui().HasTabPanel())
            Gui().ShowTabWindow (true, other, true);
        ASSERT_TRUE (PumpMessagesUntil ([&] { return Gui().GetCurrentTab() == other; }));
        ASSERT_TRUE (clickTab (c.tabClicked));
        // The two now differ: clicking a tab changed the page shown but not the page last asked
        // for. In the first row GetCurrentTab() is TAB_MPE and GetTabPage() is still TAB_MIDI, so
        // an action that went by the latter would not see that its page is open.
        ASSERT_EQ (Gui().GetTabPage(), (int) other);
        c.act();
        EXPECT_TRUE (PumpMessagesUntil ([&] { return ! Gui().HasTabPanel(); })) << "the page shown closes";
    }
}
