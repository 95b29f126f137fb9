// The preset browser with a real preset manager over real preset folders (no instance behind the manager).

#include "PresetFixture.h"

#include "core/base/MessageConstants.h"
#include "prefs/KXPrefs.h"
#include "presets/PresetBrowserCalls.h"
#include "presets/PresetDB.h"
#include "presets/PresetDropList.h"
#include "presets/PresetManager.h"
#include "presets/SavePresetWindow.h"

#include <cstdlib>

namespace
{
// Counts deliveries, not requests. A ChangeBroadcaster merges change messages sent before the
// message loop runs, so a test has to pump messages before it compares two readings of the count.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// Builds a press by hand, with no real input behind it. The target is both the event's component
// and its origin, the position is in the target's own coordinates, and the press position and time
// equal the event's, so it reads as a single click without a drag.
juce::MouseEvent MouseAt (juce::Component& target, juce::Point<float> position, juce::ModifierKeys mods)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(), position, mods, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f,
             &target, &target, now, position, now, 1, false };
}

const juce::ModifierKeys LEFT (juce::ModifierKeys::leftButtonModifier);
const juce::ModifierKeys RIGHT (juce::ModifierKeys::rightButtonModifier);
} // namespace

// Holds a manager created without an instance and the plain component its browser opens in. The
// tests write their preset files, call StartManager and then drive the browser through the
// manager, mostly by calling component and model methods directly. Much of what follows arrives by
// message, so they pump the message loop before checking it.
class PresetBrowser : public PresetFolders
{
protected:
    void SetUp() override
    {
        PresetFolders::SetUp();
        parent.setSize (700, 450);
    }

    void TearDown() override
    {
        // A test that ended before StartManager has no manager, and so no listeners to take off.
        if (manager != nullptr)
        {
            manager->removeActionListener (&relayed);
            manager->removeChangeListener (&changes);
        }
        // The manager goes before the base class tears down the folders and database it was
        // started over.
        manager.reset();
        PresetFolders::TearDown();
    }

    // Opens the fixture's folders first, then creates the manager over them. Both listeners are on
    // before the pump, so whatever the start posts is delivered here and not in the middle of a
    // test's own counting.
    void StartManager()
    {
        Open();
        manager = std::make_unique<PresetManager> (nullptr, ".qz731preset");
        manager->addChangeListener (&changes);
        manager->addActionListener (&relayed);
        ASSERT_TRUE (PumpPendingMessages());
    }

    // Goes through the manager, so it may be called only after StartManager.
    PresetDropList& Browser() { return manager->GetBrowser(); }
    PresetSearchHeader& Header() { return Browser().searchHeader; }

    /** Display names of the preset columns' rows. */
    juce::StringArray Rows()
    {
        juce::StringArray rows;
        for (int i = 0; i < Browser().presetListModel.getNumRows(); ++i)
            rows.add (Browser().presetListModel.RowText (i));
        return rows;
    }

    // Members are destroyed in reverse order, so the two listeners would go before the manager and
    // the parent after it. That is why TearDown takes the listeners off and resets the manager
    // itself instead of leaving it to the destructor.
    juce::Component parent;
    std::unique_ptr<PresetManager> manager;
    ChangeCounter changes;
    RecordingListener relayed;
};

TEST_F (PresetBrowser, HeaderRequestsReachTheManager)
{
    WriteUserPreset ("Pads", "Warm Pad", 2, "warm");
    WriteUserPreset ("Fx", "Echo", 1, "warm space");
    WritePreset (FactoryFolder().getChildFile ("Factory One/Pads/Choir.qz731preset"), "Choir", 2);
    StartManager();
    manager->ShowPresetDropDown (&parent, { 0, 0 });
    // Three items are the entry for all collections, the user presets and Factory One.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return Header().mCollections.getNumItems() == 3; }));

    Header().mSearch.GetEditor().setText ("warm", true);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return manager->searchText == "warm"; }));
    // Warm Pad matches by name and keyword, Echo only by its keywords "warm space", and Choir not
    // at all.
    EXPECT_EQ (Rows(), juce::StringArray ("Echo", "Warm Pad"));
    // The count beside a category follows the search: Pads holds Warm Pad and Choir, but only Warm
    // Pad matches, hence 1.
    EXPECT_EQ (Browser().categoryModel.RowText (manager->categoryNames.indexOf ("Pads")), "Pads (1)");

    const int before = changes.count;
    Header().mFX.triggerClick();
    ASSERT_TRUE (PumpPendingMessages());
    EXPECT_EQ (manager->presetTypeFilter, PresetManager::PRESET_TYPE_FX);
    // The type filter works on top of the search. Echo was written with type 1, the effect type,
    // and Warm Pad with type 2.
    EXPECT_EQ (Rows(), juce::StringArray ("Echo"));
    const int afterFirst = changes.count;
    EXPECT_GT (afterFirst, before);
    Header().mFX.triggerClick();
    // The click is handled at once; what it posted is delivered here, so a rebuild would have been counted.
    ASSERT_TRUE (PumpPendingMessages());
    EXPECT_EQ (changes.count, afterFirst) << "a second FX click rebuilds nothing";

    // Both filters have to go before all three presets are listed again. triggerClick only posts
    // the click, and the one for All is posted first, so it has been handled by the time the
    // search text is seen to be empty.
    Header().mAll.triggerClick();
    Header().mSearch.GetClearButton().triggerClick();
    ASSERT_TRUE (PumpMessagesUntil ([&] { return manager->searchText.isEmpty(); }));
    EXPECT_EQ (Rows(), juce::StringArray ("Choir", "Echo", "Warm Pad"));

    // Without an item of id 2 this becomes -1, whose text is empty, and the assertion below stops
    // the test.
    const int factory = Header().mCollections.indexOfItemId (2) >= 0 ? 2 : -1;
    ASSERT_EQ (Header().mCollections.getItemText (Header().mCollections.indexOfItemId (factory)), "Factory One");
    // The synchronous notification sets the manager's collection before the call returns, while
    // the rows may follow by message, so only they are waited for.
    Header().mCollections.setSelectedId (factory, juce::sendNotificationSync);
    EXPECT_EQ (manager->selectedCollection, "Factory One");
    ASSERT_TRUE (PumpMessagesUntil ([&] { return Rows() == juce::StringArray ("Choir"); }));
}

TEST_F (PresetBrowser, CollectionChoiceSurvivesOnlyWhileTheCollectionExists)
{
    StartManager();
    auto& header = Header();
    // Collections take ids from 2 upwards in list order, so Alpha is 2 and Beta is 3, the id
    // chosen next.
    header.UpdateCollections ({ "Alpha", "Beta" });
    header.mCollections.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (manager->selectedCollection, "Beta");

    // A longer list keeps the choice, which must hold in the box and in the manager alike.
    header.UpdateCollections ({ "Alpha", "Beta", "Gamma" });
    EXPECT_EQ (header.mCollections.getText(), "Beta");
    EXPECT_EQ (manager->selectedCollection, "Beta");

    relayed.messages.clear();
    // Beta is gone from this list, so the box falls back to the entry for all collections and the
    // manager's choice becomes empty.
    header.UpdateCollections ({ "Alpha" });
    EXPECT_EQ (header.mCollections.getText(), COLLECTION_ALL);
    EXPECT_TRUE (manager->selectedCollection.isEmpty());

    // A pending collection is a choice made before the box lists it. The next update that contains
    // it selects it and clears the pending name, so it is applied once.
    header.pendingCollection = "Alpha";
    header.UpdateCollections ({ "Alpha", "Gamma" });
    EXPECT_EQ (manager->selectedCollection, "Alpha");
    EXPECT_TRUE (header.pendingCollection.isEmpty());
    ASSERT_TRUE (PumpPendingMessages());
    EXPECT_FALSE (manager->searchText.isNotEmpty());
}

TEST_F (PresetBrowser, OpensFittedIntoItsParentAndClosesOnAnOutsideLeftPress)
{
    WriteUserPreset ("Pads", "Warm Pad");
    StartManager();
    manager->ShowPresetDropDown (&parent, { 10, 40 });
    auto& browser = Browser();
    ASSERT_TRUE (manager->IsPresetDropDownShowing());
    EXPECT_EQ (browser.preferredWidth, 900);
    // The parent is 700 by 450 and the browser sits at 10, 40. The width is 700 - 10 - 1 = 689 and
    // the height 450 - 40 - 20 = 390, both below the preferred size.
    EXPECT_EQ (browser.getBounds(), juce::Rectangle<int> (10, 40, 689, 390));
    ASSERT_TRUE (PumpMessagesUntil ([&] { return relayed.messages.contains (SHOWING_DROP_PRESETS); }));

    manager->ShowPresetDropDown (&parent, { 50, 50 });
    EXPECT_EQ (browser.getPosition(), juce::Point<int> (10, 40)) << "an open browser stays where it is";

    // Resizing the parent fits the open browser again by the same margins: 500 - 10 - 1 = 489 and
    // 300 - 40 - 20 = 240. The preferred size is kept, so a large parent gives back 900 by 600.
    parent.setSize (500, 300);
    EXPECT_EQ (browser.getBounds(), juce::Rectangle<int> (10, 40, 489, 240));
    parent.setSize (2000, 1000);
    EXPECT_EQ (browser.getBounds(), juce::Rectangle<int> (10, 40, 900, 600)) << "grows back to its preferred size";

    // Presses arrive as a desktop-wide listener's; the browser tells inside from outside by screen position.
    const auto inside = browser.getScreenBounds().getCentre().toFloat();
    // Five pixels beyond the bottom right corner on both axes, clear of the edge itself.
    const auto outside = browser.getScreenBounds().getBottomRight().toFloat() + juce::Point<float> (5.0f, 5.0f);
    browser.mouseDown (MouseAt (browser, browser.getLocalPoint (nullptr, inside), LEFT));
    EXPECT_TRUE (browser.IsOpen()) << "inside";
    // getLocalPoint with a null source converts from screen coordinates, so the event carries a
    // local position that lies outside the browser's bounds.
    browser.mouseDown (MouseAt (browser, browser.getLocalPoint (nullptr, outside), RIGHT));
    EXPECT_TRUE (browser.IsOpen()) << "right press outside";
    // The flag stands in for an open context menu. While it is set, a left press outside belongs
    // to the menu and must not close the browser beneath it.
    manager->bShowingPresetMenu = true;
    browser.mouseDown (MouseAt (browser, browser.getLocalPoint (nullptr, outside), LEFT));
    EXPECT_TRUE (browser.IsOpen()) << "while a context menu is open";
    manager->bShowingPresetMenu = false;

    // Gives the closing something to clear, as it must also empty the manager's search.
    manager->SetSearchString ("warm");
    browser.mouseDown (MouseAt (browser, browser.getLocalPoint (nullptr, outside), LEFT));
    EXPECT_FALSE (browser.IsOpen());
    EXPECT_EQ (browser.getParentComponent(), nullptr);
    EXPECT_TRUE (manager->searchText.isEmpty());
    ASSERT_TRUE (PumpMessagesUntil ([&] { return relayed.messages.contains (HIDING_DROP_PRESETS); }));

    browser.HideDropList (true);
    ASSERT_TRUE (PumpPendingMessages()) << "a second relayed message would be delivered by now";
    int hidings = 0;
    // Counted one by one, because contains would pass just as well with two messages.
    for (const auto& message : relayed.messages)
        hidings += message == HIDING_DROP_PRESETS ? 1 : 0;
    EXPECT_EQ (hidings, 1) << "a closed browser does not close again";
}

TEST_F (PresetBrowser, ReopensWithAnEmptySearchFieldAndSurvivesItsParent)
{
    StartManager();
    auto& field = Header().mSearch;
    manager->ShowPresetDropDown (&parent, { 0, 0 });
    field.GetEditor().setText ("pad", true);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return manager->searchText == "pad"; }));
    Browser().HideDropList (true);

    // A second parent, so that the reopening also moves the browser and this parent can be deleted
    // while the browser is open in it.
    auto other = std::make_unique<juce::Component>();
    other->setSize (700, 450);
    manager->ShowPresetDropDown (other.get(), { 0, 0 });
    ASSERT_TRUE (PumpPendingMessages());
    // The search was emptied when the browser closed. The field has to follow it on reopening: no
    // text, the placeholder back and no clear button.
    EXPECT_TRUE (field.GetEditor().isEmpty());
    EXPECT_TRUE (field.GetPlaceholder().isVisible());
    EXPECT_FALSE (field.GetClearButton().isVisible());

    // A JUCE component does not delete its children when it is destroyed. The browser belongs to
    // the manager, so it outlives this parent, counts as closed and can open in another.
    other.reset();
    EXPECT_FALSE (manager->IsPresetDropDownShowing()) << "closed with its parent";
    manager->ShowPresetDropDown (&parent, { 0, 0 });
    EXPECT_TRUE (manager->IsPresetDropDownShowing());
}

TEST_F (PresetBrowser, LaysOutHeaderCategoriesAndColumns)
{
    StartManager();
    auto& browser = Browser();
    struct Case
    {
        int width, height;
        juce::Rectangle<int> header, categories, columns;
    };
    // At 900 by 600 the header takes 160 by 70, the categories the 530 below it and the columns
    // the remaining 740. At 120 by 50 the header takes everything, and the other two shrink to
    // zero instead of going negative.
    const Case cases[] = {
        { 900, 600, { 0, 0, 160, 70 }, { 0, 70, 160, 530 }, { 160, 0, 740, 600 } },
        { 120, 50, { 0, 0, 120, 50 }, { 0, 50, 120, 0 }, { 120, 0, 0, 50 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        browser.setSize (c.width, c.height);
        EXPECT_EQ (browser.searchHeader.getBounds(), c.header);
        EXPECT_EQ (browser.categoryListBox.getBounds(), c.categories);
        EXPECT_EQ (browser.presetColumns.getBounds(), c.columns);
    }
    // The last case left the header 120 wide, so the search field gets 120 - 20 - 1 = 99, and the
    // pin starts after a gap of one pixel.
    EXPECT_EQ (Header().mSearch.getWidth(), 120 - 20 - 1);
    EXPECT_EQ (Header().mPin.getX(), Header().mSearch.getRight() + 1);
}

TEST_F (PresetBrowser, LoadingFromTheListClosesItUnlessPinned)
{
    WriteUserPreset ("Pads", "Alpha");
    WriteUserPreset ("Pads", "Beta");
    StartManager();
    auto& browser = Browser();
    // The preferences are shared by the whole process, so the pin setting has to be off again when
    // the test ends.
    auto& prefs = KXPrefs::get()->mSettings;
    struct Case
    {
        const char* name;
        bool pinned;
        int row;
    };
    // Each case clicks a different row, Beta and then Alpha, so the name checked after a click
    // cannot be left over from the case before.
    const Case cases[] = { { "unpinned", false, 1 }, { "pinned", true, 0 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        prefs.bPinPresetDrop = c.pinned;
        manager->ShowPresetDropDown (&parent, { 0, 0 });
        ASSERT_EQ (Rows(), juce::StringArray ("Alpha", "Beta"));
        auto* column = browser.presetColumns.GetColumn (0);
        browser.presetColumns.GetColumnModel (0)->listBoxItemClicked (c.row, MouseAt (*column, {}, LEFT));
        EXPECT_EQ (manager->mCurrentPresetRecord.displayName, Rows()[c.row]);
        EXPECT_EQ (browser.presetListModel.selectedRow, c.row);
        // Loading ends by message, and the closing may come with it. Pumping what is left gives a
        // browser that should stay open its chance to close wrongly.
        ASSERT_TRUE (PumpMessagesUntil ([&] { return ! manager->bLoadingPreset; }));
        ASSERT_TRUE (PumpPendingMessages());
        EXPECT_EQ (browser.IsOpen(), c.pinned);
        browser.HideDropList (true);
    }
    prefs.bPinPresetDrop = false;

    // The header shows the pin as the setting has it each time it is laid out.
    prefs.bPinPresetDrop = true;
    // Laying the header out again reads the setting into the button, which is still showing the
    // old state until then.
    Header().resized();
    EXPECT_TRUE (Header().mPin.getToggleState());
    // The click turns the setting off again, which also leaves the shared preference as the next
    // test expects it.
    Header().mPin.triggerClick();
    EXPECT_TRUE (PumpMessagesUntil ([&] { return ! prefs.bPinPresetDrop; }));
}

TEST_F (PresetBrowser, CategoryMenuOffersDeletionOnlyForRealCategories)
{
    WriteUserPreset ("Pads", "Alpha");
    WriteUserPreset ("Pads", "Beta");
    StartManager();
    manager->ShowPresetDropDown (&parent, { 0, 0 });

    // The menus themselves are the framework's pop-ups on the desktop: the editor's on-screen tests right-click
    // the rows with real input. Here: what the category menu offers for each kind of category.
    struct Case
    {
        const char* category;
        bool canDelete;
    };
    const Case cases[] = { { ALL_CATEGORY, false }, { FAVORITE_CATEGORY, false }, { RECENT_CATEGORY, false },
                           { "Pads", true } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.category);
        juce::StringArray items;
        // The menu is built from the category's name alone, so it can be checked without showing
        // it or having a manager.
        const auto menu = CategoryListBoxModel::MakeCategoryMenu (c.category);
        // Each item becomes one string of id, text and state, so a single comparison covers order,
        // ids and enabling. For a built-in category the deletion stays in the menu as "1 Delete
        // Category disabled".
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            items.add (it.getItem().isSeparator ? "-"
                                                : juce::String (it.getItem().itemID) + " " + it.getItem().text
                                                      + (it.getItem().isEnabled ? "" : " disabled"));
        EXPECT_EQ (items, juce::StringArray ("1 Delete Category" + juce::String (c.canDelete ? "" : " disabled"), "-",
                                             "3 Restore All Factory Presets"));
    }
}

TEST_F (PresetBrowser, CategoryClicksAndReturnSelectTheCategory)
{
    WriteUserPreset ("Pads", "Alpha");
    WriteUserPreset ("Keys", "Grand");
    StartManager();
    manager->ShowPresetDropDown (&parent, { 0, 0 });
    auto& browser = Browser();
    // The indices are looked up by name because the built-in categories share this list.
    const int keys = manager->categoryNames.indexOf ("Keys");
    const int pads = manager->categoryNames.indexOf ("Pads");

    // A real click selects the row in the list box before the model hears of it, so the test does
    // both in that order.
    browser.categoryListBox.selectRow (keys);
    browser.categoryModel.listBoxItemClicked (keys, MouseAt (browser.categoryListBox, {}, LEFT));
    EXPECT_EQ (CurrentCategoryName (*manager), "Keys");
    EXPECT_EQ (Rows(), juce::StringArray ("Grand"));
    ASSERT_TRUE (PumpMessagesUntil ([&] { return browser.categoryListBox.hoverRow == keys; }));

    // Return goes to the model without a row being selected first, and must choose the category
    // just as a click does.
    browser.categoryModel.returnKeyPressed (pads);
    EXPECT_EQ (CurrentCategoryName (*manager), "Pads");
    EXPECT_EQ (Rows(), juce::StringArray ("Alpha"));
}

TEST_F (PresetBrowser, RowsMarkEditedFactoryPresetsAndFavourites)
{
    WritePreset (FactoryFolder().getChildFile ("Factory One/Keys/Soft Keys.qz731preset"), "Soft Keys");
    WriteUserPreset ("Keys", "Plain");
    // A user file at the same collection, category and name as the factory preset is what marks
    // the row with an asterisk.
    WritePreset (UserFolder().getChildFile ("Factory One/Keys/Soft Keys.qz731preset"), "Soft Keys");
    StartManager();
    manager->SetCategory ("Keys");
    EXPECT_TRUE (Rows().contains ("Soft Keys*")) << Rows().joinIntoString (", ");
    EXPECT_EQ (Rows()[0], "Plain");

    // Row 0 is Plain, as checked just above. Favourites are kept by preset id, so the record is
    // fetched for its id.
    TPresetStruct plain;
    manager->GetPresetInfo (0, plain);
    db->SetFavorite (plain.id, true);
    ASSERT_TRUE (PumpPendingMessages());
    // Choosing the category again lists the presets anew, now with the favourite in the database.
    manager->SetCategory ("Keys");

    auto& model = Browser().presetListModel;
    const auto starCentre = PresetListBoxModel::StarBounds (24).getCentre();
    // Paints one row into an image of its own and samples the middle of the star area, which for a
    // height of 24 is the point 6, 11. The list box's own selected flag is passed as false, so the
    // selected look comes from the model's selectedRow.
    const auto pixelOfRow = [&] (int row) {
        juce::Image image (juce::Image::ARGB, 225, 24, true);
        juce::Graphics g (image);
        model.paintListBoxItem (row, g, 225, 24, false);
        return image.getPixelAt (starCentre.x, starCentre.y);
    };
    model.selectedRow = -1;
    EXPECT_EQ (pixelOfRow (0), juce::Colour (0xffffde17)) << "yellow star on an ordinary row";
    model.selectedRow = 0;
    EXPECT_EQ (pixelOfRow (0), juce::Colour (0xff191121)) << "dark star on the selected row";
    EXPECT_NE (pixelOfRow (1), juce::Colour (0xffffde17)) << "no star without a favourite";

    EXPECT_EQ (PresetListBoxModel::StarBounds (24), juce::Rectangle<int> (2, 7, 9, 9));
    EXPECT_EQ (PresetListBoxModel::TextBounds (225, 24), juce::Rectangle<int> (14, 0, 207, 24));
    // A row narrower than its margins gives a text width of 0, not a negative one.
    EXPECT_EQ (PresetListBoxModel::TextBounds (6, 24), juce::Rectangle<int> (10, 0, 0, 24));
}

//==============================================================================
/** The save window of the manager, its frame and overwrite question recorded instead of shown. */
class SaveWindow : public PresetBrowser
{
protected:
    // The window belongs to the manager, so the manager starts first. Replacing the two callbacks
    // means that nothing closes or asks on screen: the tests read the counts and pass the answer
    // to OnSafeMsgButtonClicked themselves.
    void StartWindow()
    {
        StartManager();
        auto& w = Window();
        w.onClose = [this] { ++closes; };
        w.onAskOverwrite = [this] { ++questions; };
    }

    SavePresetWindow& Window() { return manager->GetSaveWindow(); }

    /** Loads the listed preset named `displayName` of the current category. */
    void LoadListed (const juce::String& displayName)
    {
        // Searches the current category only, so the test has to set the category first.
        // LoadPreset takes an index into that same list.
        for (int i = 0; i < manager->NumPresetsInCurrentCategory(); ++i)
        {
            TPresetStruct record;
            manager->GetPresetInfo (i, record);
            if (record.displayName == displayName)
            {
                ASSERT_TRUE (manager->LoadPreset (i));
                // The load finishes by message. Waiting for it lets the save window fill itself
                // from the finished record.
                ASSERT_TRUE (PumpMessagesUntil ([&] { return ! manager->bLoadingPreset; }));
                return;
            }
        }
        FAIL() << displayName << " is not listed";
    }

    int closes = 0, questions = 0;
};

TEST_F (SaveWindow, FillsItselfFromTheCurrentPreset)
{
    WriteUserPreset ("Fx", "Echo", 1, "space wide");
    StartWindow();
    auto& w = Window();

    w.DoSaveWindow();
    // Nothing is loaded yet, so the window offers the user collection and leaves category and name
    // empty.
    EXPECT_EQ (w.mCollection.getText(), "User Presets");
    EXPECT_TRUE (w.mCategory.getText().isEmpty());
    EXPECT_TRUE (w.mName.isEmpty());
    EXPECT_TRUE (w.mInstrumentType.getToggleState()) << "instrument the first time";
    EXPECT_EQ (w.mCategory.getNumItems(), 1) << "real categories only";
    EXPECT_EQ (w.mCategory.getItemText (0), "Fx");

    manager->SetCategory ("Fx");
    LoadListed ("Echo");
    w.DoSaveWindow();
    EXPECT_EQ (w.mName.getText(), "Echo");
    EXPECT_EQ (w.mKeywords.getText(), "space wide");
    EXPECT_EQ (w.mCategory.getText(), "Fx");
    EXPECT_TRUE (w.mEffectType.getToggleState());

    // Another collection brings the default category back over a typed one.
    w.mCategory.setText ("Typed", juce::dontSendNotification);
    // The synchronous notification runs the window's handler for a changed collection before the
    // next line reads the category.
    w.mCollection.setText ("Elsewhere", juce::sendNotificationSync);
    EXPECT_EQ (w.mCategory.getText(), "Fx");
}

TEST_F (SaveWindow, SavesANewNameAtOnceAndAsksBeforeOverwriting)
{
    StartWindow();
    auto& w = Window();
    w.DoSaveWindow();
    w.mCategory.setText ("Pads", juce::dontSendNotification);
    w.mName.setText ({});
    w.Save();
    EXPECT_EQ (closes + questions, 0) << "no name: nothing happens";

    // A colon and a question mark are not legal in file names. The record keeps the name as typed,
    // while createLegalFileName drops both characters and the file is named after "Soft Pad".
    w.mName.setText ("Soft: Pad?");
    w.mKeywords.setText ("airy");
    w.mEffectType.setToggleState (true, juce::sendNotificationSync);
    w.Save();
    EXPECT_EQ (closes, 1);
    EXPECT_EQ (questions, 0);
    // Copied, because the manager's current record changes with the second save and is compared
    // with this one.
    const auto saved = manager->mCurrentPresetRecord;
    EXPECT_EQ (saved.displayName, "Soft: Pad?");
    EXPECT_EQ (saved.presetType, 1);
    EXPECT_EQ (saved.keywords, "airy");
    EXPECT_EQ (juce::File (saved.location).getFileName(), juce::File::createLegalFileName ("Soft: Pad?") + ".qz731preset");
    EXPECT_TRUE (juce::File (saved.location).existsAsFile());
    EXPECT_EQ (saved.id.length(), 32);

    // The same name again: the question first; No keeps the window open, Yes saves over the file with its id.
    w.DoSaveWindow();
    EXPECT_EQ (w.mName.getText(), "Soft: Pad?");
    w.Save();
    EXPECT_EQ (questions, 1);
    EXPECT_EQ (closes, 1);
    // Button 3 is the yes. Any of the others here must leave the window open and the file as it
    // is.
    for (const int button : { 0, 2 })
        w.OnSafeMsgButtonClicked (SavePresetWindow::OVERWRITE_ID, button, {});
    EXPECT_EQ (closes, 1);
    w.OnSafeMsgButtonClicked (SavePresetWindow::OVERWRITE_ID, 3, {});
    EXPECT_EQ (closes, 2);
    EXPECT_EQ (manager->mCurrentPresetRecord.location, saved.location);
    EXPECT_EQ (manager->mCurrentPresetRecord.id, saved.id);
}

TEST_F (SaveWindow, AFactoryPresetSavedAgainBecomesAUserCopyWithItsId)
{
    WritePreset (FactoryFolder().getChildFile ("Factory One/Keys/Soft Keys.qz731preset"), "Soft Keys", 2);
    StartWindow();
    manager->SetCategory ("Keys");
    LoadListed ("Soft Keys");
    const auto factory = manager->mCurrentPresetRecord;
    ASSERT_TRUE (PresetDB::IsFactoryPreset (factory.location));

    auto& w = Window();
    w.DoSaveWindow();
    EXPECT_EQ (w.mCollection.getText(), "Factory One");
    // The save goes to the user folder under the same collection and category, not over the
    // factory file. The overwrite question is about that user copy, which does not exist yet.
    w.Save();
    EXPECT_EQ (questions, 0) << "no user copy yet";
    EXPECT_EQ (closes, 1);
    const auto copy = UserFolder().getChildFile ("Factory One/Keys/Soft Keys.qz731preset");
    EXPECT_TRUE (copy.existsAsFile());
    EXPECT_EQ (manager->mCurrentPresetRecord.id, factory.id);

    w.DoSaveWindow();
    // Left unanswered: it is enough that the copy now raises the question.
    w.Save();
    EXPECT_EQ (questions, 1) << "the copy exists now";
}

TEST_F (PresetBrowser, SavingChoosesTheSavedCollectionInTheHeader)
{
    WriteUserPreset ("Pads", "Alpha");
    StartManager();
    ASSERT_TRUE (manager->selectedCollection.isEmpty() || manager->selectedCollection == COLLECTION_ALL);

    TPresetStruct record;
    record.collection = PD_USER_PRESET_FOLDER;
    record.category = "Pads";
    record.name = record.displayName = "Beta";
    record.presetType = 2;
    // The path is derived from the collection, category and name, so those have to be filled in
    // first.
    record.location = manager->GetFilePathForSave (record.collection, record.category, record.name, false);
    ASSERT_TRUE (manager->SavePreset (record, true));

    // The lists hold the saved collection, and the header's box says so once it shows.
    EXPECT_EQ (manager->selectedCollection, PD_USER_PRESET_FOLDER);
    // The header has not listed the collections yet, so the choice waits as pending until showing
    // the browser fills the box and selects it.
    EXPECT_EQ (Header().pendingCollection, PD_USER_PRESET_FOLDER);
    manager->ShowPresetDropDown (&parent, { 0, 0 });
    EXPECT_EQ (Header().mCollections.getText(), PD_USER_PRESET_FOLDER);
    EXPECT_TRUE (Rows().contains ("Beta"));
}

namespace
{
/** Whether some pixel of `area` in `image` is within 8 of `colour` in every channel. */
bool HasPixelNear (const juce::Image& image, juce::Rectangle<int> area, juce::Colour colour)
{
    // Allows for blending at the edges of a drawn shape: a channel of 0x79, which is 121, passes
    // from 113 to 129. The pixel must also be opaque, which rules out anything outside the image,
    // as JUCE reads that as transparent.
    const auto near = [] (juce::uint8 a, juce::uint8 b) { return std::abs ((int) a - (int) b) <= 8; };
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto p = image.getPixelAt (x, y);
            if (near (p.getRed(), colour.getRed()) && near (p.getGreen(), colour.getGreen())
                && near (p.getBlue(), colour.getBlue()) && p.getAlpha() == 255)
                return true;
        }
    return false;
}
} // namespace

// The icons of the header, the search field's clear button and the favourite stars are drawn from the first
// painting of an opened browser, not from the manager's start.
TEST_F (PresetBrowser, FirstPaintingShowsTheIconsAndStars)
{
    WriteUserPreset ("Pads", "Alpha");
    WriteUserPreset ("Pads", "Beta");
    StartManager();
    manager->SetCategory (ALL_CATEGORY);
    const int beta = manager->GetPresetIndexFromName ("Beta");
    ASSERT_GE (beta, 0);
    TPresetStruct record;
    manager->GetPresetInfo (beta, record);
    ASSERT_NE (PresetManager::presetDB, nullptr);
    // Set before the browser opens, so the star has to be there in the first painting.
    PresetManager::presetDB->SetFavorite (record.id, true);

    manager->ShowPresetDropDown (&parent, { 0, 0 });
    ASSERT_TRUE (PumpPendingMessages());
    auto& browser = Browser();
    // A text is needed to make the clear button visible. Both names contain "a", so the starred
    // row stays listed.
    Header().mSearch.GetEditor().setText ("a", true);
    ASSERT_TRUE (PumpPendingMessages());
    ASSERT_TRUE (Header().mSearch.GetClearButton().isVisible());

    // The snapshot paints the component straight into an image, so no window on the desktop is
    // needed.
    const auto image = browser.createComponentSnapshot (browser.getLocalBounds());
    // The snapshot starts at the browser's top left corner, so the bounds of a nested component
    // are converted to browser coordinates before its pixels are searched.
    const auto within = [&] (juce::Component& c) { return browser.getLocalArea (&c, c.getLocalBounds()); };
    EXPECT_TRUE (HasPixelNear (image, within (Header().mRefresh), juce::Colour (0xFF79797A))) << "refresh icon";
    // The test does not set the pin preference, so either of the pin's two colours will do.
    EXPECT_TRUE (HasPixelNear (image, within (Header().mPin), juce::Colour (0xFF79797A))
                 || HasPixelNear (image, within (Header().mPin), juce::Colour (0xFFA188B9)))
        << "pin icon";
    EXPECT_TRUE (HasPixelNear (image, within (Header().mSearch.GetClearButton()), juce::Colour (0xFF8A8A8A)))
        << "clear button";
    EXPECT_TRUE (HasPixelNear (image, within (browser.presetColumns), juce::Colour (0xFFFFDE17))) << "star";
}
