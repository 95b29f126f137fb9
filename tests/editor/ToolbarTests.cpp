/*
 * Drives a live editor's toolbar, plus single items built straight from the factory, and checks
 * what they show. The refresh cases change state first, in the core, the undo history or the
 * current preset record, then call an update method on the toolbar and read back tooltips, enabled
 * states, bounds or pixels. Other cases move module components onto the toolbar and back, or open
 * the about box from catalog entries. Steps within a case build on what the step before left, so
 * their order matters. The last case needs no editor and works on a bare tempo control.
 */
#include "EditorEventsFixture.h"

#include "core/base/UtilityFunctions.h"
#include "core/interface/KXHost.h"
#include "editor/AboutBox.h"
#include "editor/CableLookItems.h"
#include "editor/Toolbar.h"
#include "editor/ToolbarFactory.h"
#include "editor/ToolbarTempoControl.h"
#include "gui/KXComponent.h"
#include "gui/KXContainer.h"
#include "online/KXInternet.h"
#include "prefs/KXPrefs.h"
#include "presets/PresetDB.h"
#include "store/Catalog.h"

namespace
{
using Ids = KXToolbarItemFactory;

/** An undo step that changes nothing. */
struct NoChange : juce::UndoableAction
{
    // UndoManager keeps an action only when perform() returns true, so this result is what puts
    // the empty step into the history.
    bool perform() override { return true; }
    // A false result would make UndoManager clear its whole history, and no redo step would be
    // left to check.
    bool undo() override { return true; }
};

/** " (" + the text of Ctrl with `key` + ")", as the tooltips show a command's key. */
juce::String KeyText (int key)
{
    // commandModifier is Ctrl on Windows and Linux but Command on macOS, so the expected text is
    // built from the key rather than written out. The leading space is part of the result.
    return " (" + ReplaceWithNiceMenuChars (juce::KeyPress (key, juce::ModifierKeys::commandModifier, 0).getTextDescription()) + ")";
}

/** Counts the change messages of one broadcaster once they are delivered. */
struct ChangeCounter : juce::ChangeListener
{
    // ChangeBroadcaster delivers asynchronously and merges messages that are still pending, so the
    // count rises on delivery and not when a change is made.
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// Asks a fresh factory on each call, so the result follows the preference switches as they stand
// at that moment.
juce::Array<int> DefaultSet()
{
    juce::Array<int> ids;
    KXToolbarItemFactory().getDefaultItemSet (ids);
    return ids;
}

// Counts by id range, so it covers the items made for moved module components and leaves out the
// fixed items and the spacers.
int GenericItems (const KXToolbar& toolbar)
{
    int count = 0;
    for (int i = 0; i < toolbar.getNumItems(); ++i)
        count += Ids::IsGenericId (toolbar.getItemId (i)) ? 1 : 0;
    return count;
}
} // namespace

class ToolbarItems : public EditorEvents
{
protected:
    // Looks the toolbar up on every call instead of keeping a reference. The pointer is not
    // checked, so the editor and its toolbar must exist.
    KXToolbar& Bar() { return *Gui().GetToolbar(); }
};

TEST_F (ToolbarItems, FactorySetsFollowTheProductSwitches)
{
    auto* prefs = KXPrefs::get();
    // Array equality compares order as well as content, so this pins the items from left to right.
    // The closing -3 is JUCE's id for a flexible spacer.
    EXPECT_EQ (DefaultSet(), juce::Array<int> ({ 3, 5, 6, 7, 8, 9, 10, 11, 12, 14, 21, 20, 13, 23, -3 }));
    juce::Array<int> onToolbar;
    for (int i = 0; i < Bar().getNumItems(); ++i)
        onToolbar.add (Bar().getItemId (i));
    EXPECT_EQ (onToolbar, DefaultSet()) << "the editor's toolbar is the default set";

    // Without the instrument switch, 20 and 21 leave the default set but stay in the offered list
    // checked below.
    prefs->mIsInstrument = false;
    auto ids = DefaultSet();
    EXPECT_FALSE (ids.contains (20));
    EXPECT_FALSE (ids.contains (21));
    juce::Array<int> offered;
    KXToolbarItemFactory().getAllToolbarItemIds (offered);
    EXPECT_TRUE (offered.contains (20) && offered.contains (21));
    EXPECT_FALSE (offered.contains (4) || offered.contains (16) || offered.contains (25) || offered.contains (26));
    // 504 is the three spacer ids plus 501 generic ids, so a larger size means fixed items come
    // before them. The assert also stops the case before the list is indexed.
    ASSERT_EQ (offered.size() > 504, true);
    // The first -1, JUCE's separator, marks where the fixed items end. The other two spacers
    // follow it, and then the generic ids run to the end: 10000 to 10500 inclusive gives 501.
    const int tail = offered.indexOf (-1);
    EXPECT_EQ (offered[tail + 1], -2);
    EXPECT_EQ (offered[tail + 2], -3);
    EXPECT_EQ (offered.size() - (tail + 3), 501);
    EXPECT_EQ (offered.getLast(), Ids::LAST_GENERIC_ID);

    // The switches act independently: cables put 17, 18 and 19 between 21 and 20, while turning
    // the preset items off drops 3, 5, 6, 7 and 8 from the front.
    prefs->mIsInstrument = true;
    prefs->mHasCables = true;
    prefs->mHasPresetItems = false;
    EXPECT_EQ (DefaultSet(), juce::Array<int> ({ 9, 10, 11, 12, 14, 21, 17, 18, 19, 20, 13, 23, -3 }));
    // Puts both switches back to the values the first expectation relied on.
    prefs->mHasCables = false;
    prefs->mHasPresetItems = true;
}

TEST_F (ToolbarItems, FactoryBuildsEachIdAtItsWidth)
{
    struct Case
    {
        int id;
        int width; // 0: no item
    };
    // The generic range is probed at its edges: 10000 and 10500 give an item and 10501 gives none.
    // The ids 0 and 27 must give none either.
    const Case cases[] = { { 3, 70 },   { 4, 39 },   { 5, 64 },   { 6, 275 },  { 7, 27 },  { 8, 27 },  { 9, 38 },
                           { 10, 38 },  { 11, 38 },  { 12, 38 },  { 13, 38 },  { 14, 38 }, { 15, 38 }, { 16, 139 },
                           { 19, 38 },  { 20, 38 },  { 21, 38 },  { 22, 38 },  { 23, 38 }, { 24, 131 }, { 25, 39 },
                           { 26, 39 },  { 10000, 250 }, { 10500, 250 }, { 10501, 0 }, { 0, 0 }, { 27, 0 }, { 17, 38 },
                           { 18, 40 } };
    KXToolbarItemFactory factory (core);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        // createItem() hands over ownership, so each item is deleted at the end of its pass
        // without ever being on a toolbar.
        std::unique_ptr<juce::ToolbarItemComponent> item (factory.createItem (c.id));
        if (c.width == 0)
        {
            EXPECT_EQ (item, nullptr);
            continue;
        }
        ASSERT_NE (item, nullptr);
        int preferred = 0, minimum = 0, maximum = 0;
        // The arguments are the toolbar's depth and whether it is vertical. The three sizes are
        // written through references, and they count only when the result is true.
        ASSERT_TRUE (item->getToolbarItemSizes (37, false, preferred, minimum, maximum));
        EXPECT_EQ (preferred, c.width);
        EXPECT_EQ (maximum, c.width);
        // A fixed item reports one width three times, so the layout can neither stretch nor
        // squeeze it. A generic item may shrink from 250 down to MIN_WIDTH.
        EXPECT_EQ (minimum, Ids::IsGenericId (c.id) ? CustomGenericToolbarItem::MIN_WIDTH : c.width);
        EXPECT_FALSE (item->getToolbarItemSizes (37, true, preferred, minimum, maximum)) << "never vertical";
        // Returning false lets JUCE offer the key to the parent components, so an item with the
        // focus does not swallow a command's shortcut. The cast calls keyPressed through
        // Component, where it is public whatever access a subclass gives it.
        EXPECT_FALSE (static_cast<juce::Component&> (*item).keyPressed (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0)));
    }

    std::unique_ptr<juce::ToolbarItemComponent> tempo (factory.createItem (Ids::TEMPO_ID));
    // A dynamic_cast to a reference throws on a wrong type, so a mismatch fails the test instead
    // of reading through a null pointer.
    EXPECT_EQ (dynamic_cast<ToolbarTempoControl&> (*tempo).mLabel.getText(), "120.00");
    std::unique_ptr<juce::ToolbarItemComponent> display (factory.createItem (Ids::PRESET_DISPLAY_ID));
    EXPECT_EQ (dynamic_cast<ToolbarPresetDisplay&> (*display).DisplayText(), "<Select Preset>");
}

TEST_F (ToolbarItems, CableLookItemsShowTheirValues)
{
    KXToolbarItemFactory factory (core);
    std::unique_ptr<juce::ToolbarItemComponent> item17 (factory.createItem (Ids::TRANSPARENCY_ID));
    // item17 keeps ownership; this pointer and the popup reference below are valid only as long as
    // it lives.
    auto* transparency = dynamic_cast<CustomTransparencyButton*> (item17.get());
    ASSERT_NE (transparency, nullptr);
    auto& popup = transparency->mPopupSlider;
    EXPECT_EQ (popup.getBounds(), juce::Rectangle<int> (0, 0, 121, 33));
    EXPECT_EQ (popup.mSlider.getBounds(), juce::Rectangle<int> (0, 0, 121, 33));
    EXPECT_FALSE (popup.IsOpen());
    EXPECT_EQ (popup.mSlider.getRange(), juce::Range<double> (0.0, 1.0));
    EXPECT_DOUBLE_EQ (popup.mSlider.getInterval(), 0.1);

    // The slider snaps to steps of 0.1, so 0.34 becomes 0.3 and reads 30%. As a double, 0.7f is
    // slightly below 0.7, and a tooltip that simply cut off the fraction of the raw value would
    // read 69%.
    const std::pair<double, const char*> tooltips[] = { { 0.7, "Transparency (70%)" }, { 0.0, "Transparency (0%)" },
                                                        { 0.3, "Transparency (30%)" }, { 0.34, "Transparency (30%)" },
                                                        { 1.0, "Transparency (100%)" }, { (double) 0.7f, "Transparency (70%)" } };
    for (const auto& [value, text] : tooltips)
    {
        SCOPED_TRACE (value);
        // No listener is told of this change, so the tooltip has to follow the slider's value by
        // itself.
        popup.mSlider.setValue (value, juce::dontSendNotification);
        EXPECT_EQ (transparency->getTooltip(), text);
    }

    std::unique_ptr<juce::ToolbarItemComponent> item18 (factory.createItem (Ids::CABLE_COLOR_ID));
    auto* colour = dynamic_cast<CustomToolbarColorPicker*> (item18.get());
    ASSERT_NE (colour, nullptr);
    colour->setSize (40, 37);
    // Across, (40 - 16) / 2 = 12, less one pixel gives 11. Down, (37 - 16) / 2 = 10.5, which is
    // cut to 10.
    EXPECT_EQ (colour->mSwatch.getBounds(), juce::Rectangle<int> (11, 10, 16, 16)) << "centred, one pixel left";
    // Both start as true so that the false checked below can only come from the call.
    bool clicks = true, childClicks = true;
    colour->mSwatch.getInterceptsMouseClicks (clicks, childClicks);
    EXPECT_FALSE (clicks) << "the item takes the clicks";
    EXPECT_EQ (colour->mSwatch.mBorderWidth, 0);
    EXPECT_EQ (colour->getTooltip(), "Cable Color");

    // The round swatch: the colour, or the random-colour icon.
    auto& swatch = colour->mSwatch;
    swatch.mColour = juce::Colour (0xff0772ba);
    swatch.mRandom = false;
    EXPECT_EQ (swatch.createComponentSnapshot (swatch.getLocalBounds()).getPixelAt (8, 8), swatch.mColour);
    // mColour keeps its value here, so a different middle pixel shows that mRandom alone switches
    // the painting to the icon.
    swatch.mRandom = true;
    EXPECT_NE (swatch.createComponentSnapshot (swatch.getLocalBounds()).getPixelAt (8, 8), swatch.mColour);

    // The square swatch: a checkerboard of 5-pixel cells while random, a border in the hover colour under the mouse.
    ColorSquare square;
    square.setSize (20, 20);
    square.mRandom = true;
    // Both sample points lie in the second column of cells, (6, 3) in the first row and (6, 7) in
    // the second, so their colours must alternate. The point (0, 10) is on the left edge, where
    // the border is drawn.
    auto image = square.createComponentSnapshot (square.getLocalBounds());
    EXPECT_EQ (image.getPixelAt (6, 3), juce::Colours::black);
    EXPECT_EQ (image.getPixelAt (6, 7), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (0, 10), square.mBorderColour);
    square.mHovered = true;
    EXPECT_EQ (square.createComponentSnapshot (square.getLocalBounds()).getPixelAt (0, 10), square.mHoverBorderColour);
}

TEST_F (ToolbarItems, RefreshShowsUndoRedoZoomQualityAndTempo)
{
    // These references are read again after each refresh, so UpdateToolbar() has to change the
    // items in place and not replace them. They are not null-checked: all three items must be on
    // the toolbar.
    auto& undo = *Bar().FindItemAs<CustomToolbarButton> (Ids::UNDO_ID);
    auto& redo = *Bar().FindItemAs<CustomToolbarButton> (Ids::REDO_ID);
    auto& quality = *Bar().FindItemAs<CustomToolbarButton> (Ids::QUALITY_ID);
    Gui().GetUndoManager().clearUndoHistory();
    Bar().UpdateToolbar();
    // With an empty history there is no action name, so the space after "Undo" and the one that
    // opens KeyText() stand side by side.
    EXPECT_EQ (undo.getTooltip(), "Undo " + KeyText ('Z'));
    EXPECT_FALSE (undo.isEnabled());
    EXPECT_FALSE (redo.isEnabled());

    auto& history = Gui().GetUndoManager();
    // The transaction's name is what the undo manager later reports as its description, and so
    // what the tooltip shows.
    history.beginNewTransaction ("Set Gain");
    // The undo manager takes ownership of the action.
    history.perform (new NoChange());
    Bar().UpdateToolbar();
    EXPECT_EQ (undo.getTooltip(), "Undo Set Gain" + KeyText ('Z'));
    EXPECT_TRUE (undo.isEnabled());
    // Undoing moves the transaction to the redo side, which gives the redo button the same name.
    history.undo();
    Bar().UpdateToolbar();
    EXPECT_EQ (redo.getTooltip(), "Redo Set Gain" + KeyText ('Y'));
    EXPECT_TRUE (redo.isEnabled());

    EXPECT_EQ (Bar().FindItemAs<CustomToolbarButton> (Ids::ZOOM_ID)->getTooltip(), "Zoom (100%)");
    for (const int factor : { 1, 2 })
    {
        core->mQuality = factor;
        Bar().UpdateToolbar();
        EXPECT_EQ (quality.getTooltip(), "Oversampling Quality (" + juce::String (factor) + "x)");
        // The property turns to 1 above factor 1: factor 1 shows "(1x)" with 0, factor 2 shows
        // "(2x)" with 1. A property that was never set also reads as 0.
        EXPECT_EQ ((int) quality.getProperties()["litArt"], factor > 1 ? 1 : 0);
    }

    // FindItemAs() below is dereferenced unchecked, so the tempo item has to be on the toolbar
    // first.
    ASSERT_TRUE (Bar().InsertItem (Ids::TEMPO_ID, 0));
    auto& tempo = *Bar().FindItemAs<ToolbarTempoControl> (Ids::TEMPO_ID);
    core->mStandaloneTempo = 98.5;
    Bar().UpdateToolbar();
    EXPECT_EQ (tempo.mLabel.getText(), "98.50");
    // The refresh ignores 500 rather than clamping it to 450, so the item still holds the 98.5 it
    // took from the refresh before.
    core->mStandaloneTempo = 500.0;
    Bar().UpdateToolbar();
    EXPECT_FLOAT_EQ (tempo.mTempo, 98.5f) << "outside 1 to 450 the item keeps its value";

    // A tempo set on the item becomes the instance's own and marks the preset modified.
    tempo.SetTempoFromOutside (133.0f);
    // Cleared after the item's tempo is set, so the true expected below comes from the click
    // handler.
    core->mPresetModified = false;
    Bar().OnToolbarItemClicked (&tempo);
    EXPECT_DOUBLE_EQ (core->mStandaloneTempo, 133.0);
    EXPECT_TRUE (core->mPresetModified);
}

TEST_F (ToolbarItems, TheKeysOfCommandsJoinTheTooltips)
{
    // No update is called in this case, so the keys must already be in the tooltips once the
    // editor is up.
    EXPECT_EQ (Bar().FindItemAs<CustomToolbarButton> (Ids::NEW_PRESET_ID)->getTooltip(), "New Preset" + KeyText ('N'));
    EXPECT_EQ (Bar().FindItemAs<CustomToolbarButton> (Ids::PANIC_ID)->getTooltip(), "MIDI Panic!" + KeyText ('M'));
    EXPECT_EQ (Bar().FindItemAs<CustomToolbarButton> (Ids::HELP_ID)->getTooltip(), "Help") << "no command";
}

TEST_F (ToolbarItems, PresetDisplayShowsNameModifiedMarkAndFavouriteStar)
{
    MakePresetCategory (2);
    auto& display = *Bar().FindItemAs<ToolbarPresetDisplay> (Ids::PRESET_DISPLAY_ID);
    // This is a reference to the preset manager's own record, so each assignment below changes
    // what the next display update shows.
    auto& record = Presets().mCurrentPresetRecord;

    // A new, unsaved preset: no location, so no favourite.
    record = TPresetStruct();
    Bar().UpdateToolbarPresetDisplay();
    EXPECT_EQ (display.DisplayText(), "<Select Preset>");
    ASSERT_NE (Bar().GetFavoriteButton(), nullptr);
    EXPECT_FALSE (Bar().GetFavoriteButton()->isEnabled());
    // A direct call skips the enabled check that a mouse click would meet, so the handler itself
    // has to cope with a record that has no location.
    Bar().buttonClicked (Bar().GetFavoriteButton());

    // A preset the database knows, in the user preset folder.
    auto* database = PresetManager::presetDB;
    ASSERT_NE (database, nullptr);
    record = presets[1];
    record.collection = "User Presets";
    record.location = juce::File (database->GetUserPresetPath()).getChildFile ("User Presets/Test/Preset 1.qz731preset").getFullPathName();
    // createDirectory() also creates missing parent folders, so the collection and category
    // folders both exist before the preset is saved.
    ASSERT_TRUE (juce::File (record.location).getParentDirectory().createDirectory());
    // SavePreset() gets a copy, so whatever it does to its argument does not reach the manager's
    // current record.
    auto saved = record;
    ASSERT_TRUE (Presets().SavePreset (saved, true));
    database->RequestScan();
    TPresetStruct found;
    // The whole scan ends first: the favourite looks the preset up by id in the trees the scan rebuilds.
    ASSERT_TRUE (PumpMessagesUntil ([&] {
        // The && keeps GetPresetInfo() from running until the scan has ended. The call that
        // succeeds also fills found, which is used right after the wait.
        return ! database->IsScanning()
               && database->GetPresetInfo (database->GetCollectionIndex ("User Presets"), 0, 0, found);
    }, 10000));
    // The favourite is looked up by id, so the record the scan produced replaces the handmade one.
    // The edited flag is set after this copy, which would otherwise overwrite it.
    record = found;
    record.bIsEditedFactoryPreset = true;
    core->mPresetModified = true;
    Bar().UpdateToolbarPresetDisplay();
    EXPECT_EQ (display.mText, record.displayName + "*");
    EXPECT_TRUE (display.mShowModified);
    auto* star = Bar().GetFavoriteButton();
    ASSERT_NE (star, nullptr);
    EXPECT_EQ (star->getParentComponent(), &display);
    // The star sits halfway down the display: with a height of 37, 37 / 2 - 7 = 18 - 7 = 11, so
    // its 13 rows run from 11 to 23.
    EXPECT_EQ (star->getBounds(), juce::Rectangle<int> (2, display.getHeight() / 2 - 7, 13, 13));
    EXPECT_EQ (star->getTooltip(), "Set As Favorite");
    EXPECT_TRUE (star->isEnabled());
    // The star's middle as drawn: dark grey outlined, yellow when a favourite, pale yellow under the pointer then.
    const auto middleOf = [] (const juce::Drawable* art) {
        // The image starts out transparent, so missing artwork leaves a transparent pixel and
        // fails the colour comparison instead of crashing.
        juce::Image image (juce::Image::ARGB, 15, 15, true);
        if (art != nullptr)
        {
            juce::Graphics g (image);
            art->drawWithin (g, { 0.0f, 0.0f, 15.0f, 15.0f }, juce::RectanglePlacement::stretchToFit, 1.0f);
        }
        return image.getPixelAt (7, 8);
    };
    EXPECT_EQ (middleOf (star->getNormalImage()), juce::Colour (0xff333333));
    EXPECT_EQ (middleOf (star->getOverImage()), juce::Colour (0xfffde500));

    Bar().buttonClicked (star);
    EXPECT_TRUE (PresetManager::presetDB->IsFavorite (record.id));
    // The database knows the favourite at once, but the button catches up through the message
    // queue, hence the wait. The button is fetched anew on each check rather than reused from
    // star.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return Bar().GetFavoriteButton()->getTooltip() == "Unfavorite"; }));
    EXPECT_EQ (middleOf (Bar().GetFavoriteButton()->getNormalImage()), juce::Colour (0xfffde500));
    EXPECT_EQ (middleOf (Bar().GetFavoriteButton()->getOverImage()), juce::Colour (0xfffff8c7));

    // The "*" goes once this flag is off, although the case leaves mPresetModified set.
    record.bIsEditedFactoryPreset = false;
    Bar().UpdateToolbarPresetDisplay();
    EXPECT_EQ (display.mText, record.displayName);
    // presetDB is reached through a static and not through this editor, so the favourite is taken
    // back at the end.
    PresetManager::presetDB->SetFavorite (record.id, false);
}

TEST_F (ToolbarItems, ModuleItemsUpdateItemAndGenericIdsComeAndGo)
{
    auto& panel = *Gui().GetContainer();
    juce::Array<KXHandle> moved;
    // Collects the first three components whose widget has a parent. The checks run in this order
    // because each one dereferences what the one before found to be non-null.
    for (int i = 0; i < panel.GetNumKXComponents() && moved.size() < 3; ++i)
        if (auto component = panel.GetKXComponentAt (i); component != nullptr && component->widget != nullptr
                                                          && component->widget->getParentComponent() != nullptr)
            moved.add (component->GetID());
    ASSERT_EQ (moved.size(), 3);
    // The parent and bounds are noted before the move, since they are what the widget must return
    // to.
    auto* firstWidget = panel.GetKXComponent (moved[0])->widget;
    auto* home = firstWidget->getParentComponent();
    const auto homeBounds = firstWidget->getBounds();

    auto* host = core->GetHost();
    for (auto handle : moved)
        host->KXModule_MoveToToolbar (handle, true);
    host->KXModule_MoveToToolbar (moved[0], true);
    EXPECT_EQ (GenericItems (Bar()), 3) << "a component already on the toolbar gets no second item";
    const int help = Bar().IndexOfItem (Ids::HELP_ID);
    // The first component moved stays directly after Help once all three are on, so the later ones
    // did not push it along.
    EXPECT_EQ (Bar().getItemId (help + 1), Ids::FIRST_GENERIC_ID);
    // The widget itself is reparented into the item, not copied, which is why its old parent has
    // to be remembered for the way back.
    EXPECT_EQ (firstWidget->getParentComponent(), Bar().getItemComponent (help + 1));
    EXPECT_EQ (Bar().getItemComponent (help + 1)->getWidth(), firstWidget->getWidth());

    host->KXModule_MoveToToolbar (moved[0], false);
    EXPECT_EQ (GenericItems (Bar()), 2);
    EXPECT_EQ (firstWidget->getParentComponent(), home) << "back where it was";
    EXPECT_EQ (firstWidget->getBounds(), homeBounds);
    host->KXModule_MoveToToolbar (moved[0], false);
    EXPECT_EQ (GenericItems (Bar()), 2) << "off twice changes nothing";

    // The count matches the four calls that moved a component on, the repeated one included.
    // Taking items off does not lower it.
    EXPECT_EQ (Gui().GetToolbarFactory().PeekNextGenericId(), Ids::FIRST_GENERIC_ID + 4);
    // Removing all custom items also sets the id counter back, so numbering starts again at the
    // first generic id.
    Bar().RemoveAllCustomToolbarItems();
    EXPECT_EQ (GenericItems (Bar()), 0);
    EXPECT_EQ (Gui().GetToolbarFactory().PeekNextGenericId(), Ids::FIRST_GENERIC_ID);
    for (auto handle : moved)
        EXPECT_NE (panel.GetKXComponent (handle)->widget->getParentComponent(), nullptr) << "given back";

    // Moved again, then a reload: no module item stays behind.
    host->KXModule_MoveToToolbar (moved[1], true);
    // The steps after the reload go through Bar() alone and use none of the panel or widget
    // pointers taken earlier.
    Gui().ReloadPlugin (true);
    EXPECT_EQ (GenericItems (Bar()), 0);

    Bar().ShowUpdateItem (true);
    Bar().ShowUpdateItem (true);
    int updateItems = 0;
    // The items are counted because IsShowingUpdateItem() could not tell one update item from two.
    for (int i = 0; i < Bar().getNumItems(); ++i)
        updateItems += Bar().getItemId (i) == KXToolbar::UPDATE_ITEM_ID ? 1 : 0;
    EXPECT_EQ (updateItems, 1);
    EXPECT_EQ (Bar().getItemId (Bar().getNumItems() - 1), KXToolbar::UPDATE_ITEM_ID) << "appended at the end";
    Bar().ShowUpdateItem (false);
    Bar().ShowUpdateItem (false);
    EXPECT_FALSE (Bar().IsShowingUpdateItem());
}

TEST_F (ToolbarItems, AboutBoxShowsCatalogRevisionAndBundleAddress)
{
    auto& catalog = KXInternet::get()->mCatalog;
    auto* prefs = KXPrefs::get();
    TCatItem module, bundle;
    // The box takes its build number from the module's catalog entry and its link from the
    // bundle's, so both entries must be stored before it opens.
    module.productID = prefs->mModuleProductID;
    module.revisionNumber = 731;
    bundle.productID = prefs->mBundleProductID;
    bundle.url = "https://www.briselaudio.com/plinkett";
    catalog.UpdateItem (module, false);
    catalog.UpdateItem (bundle, false);

    core->GetHost()->KXModule_ShowAbout();
    // The editor keeps ownership of the box, and the cast gives null if something else is held
    // there.
    auto* box = dynamic_cast<AboutBox*> (Gui().mAboutBox.get());
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->getWidth(), 360);
    EXPECT_EQ (box->getHeight(), 180);
    EXPECT_EQ (box->buildLabel.getText(), "731");
    // The true argument includes any query parameters in the text, so the whole address is
    // compared.
    EXPECT_EQ (box->linkButton.GetAddress().toString (true), bundle.url);
    EXPECT_EQ (box->linkButton.getTooltip(), bundle.url);

    struct Place
    {
        juce::Component* child;
        juce::Rectangle<int> bounds;
    };
    // Each caption ends where its value begins: 86 + 80 = 166. The product label leaves the same 8
    // pixels on both sides: 8 + 344 = 352 of 360.
    const Place places[] = {
        { &box->productLabel, { 8, 8, 344, 24 } },   { &box->noticeLabel, { 40, 32, 264, 24 } },
        { &box->versionCaption, { 86, 59, 80, 24 } }, { &box->versionLabel, { 166, 59, 88, 24 } },
        { &box->buildCaption, { 86, 84, 80, 24 } },   { &box->buildLabel, { 166, 84, 88, 24 } },
        { &box->linkButton, { 8, 141, 328, 24 } },
    };
    for (const auto& p : places)
    {
        SCOPED_TRACE (p.child->getName());
        EXPECT_EQ (p.child->getBounds(), p.bounds);
    }
    EXPECT_EQ (box->versionLabel.findColour (juce::Label::textColourId), juce::Colour (0xffffff00));
    EXPECT_NE (box->versionCaption.findColour (juce::Label::textColourId), juce::Colour (0xffffff00));
    EXPECT_FLOAT_EQ (box->productLabel.getFont().getHeight(), 19.8f);

    box->setSize (600, 400);
    EXPECT_EQ (box->linkButton.getBounds(), juce::Rectangle<int> (8, 141, 328, 24)) << "children keep their places";
}

TEST (ToolbarTempo, TypingAndDraggingStayInRange)
{
    // The last three arguments are the lowest tempo, the highest tempo and the starting value.
    ToolbarTempoControl tempo (KXToolbarItemFactory::TEMPO_ID, "TempoControl", 1.0f, 450.0f, 120.0f);
    EXPECT_EQ (tempo.mLabel.getBounds(), juce::Rectangle<int> (71, 8, 59, 21));
    ChangeCounter changes;
    tempo.addChangeListener (&changes);

    struct Case
    {
        const char* typed;
        float stored;
        const char* shown;
        int messages;
    };
    // The rows run in order on one control, so a rejected text must bring back the tempo of the
    // row before: "0", "450.5" and "fast" all return to 98.50. The limits 1 and 450 themselves are
    // accepted.
    const Case cases[] = {
        { "98.5", 98.5f, "98.50", 1 }, { "0", 98.5f, "98.50", 0 },    { "450.5", 98.5f, "98.50", 0 },
        { "fast", 98.5f, "98.50", 0 }, { "450", 450.0f, "450.00", 1 }, { "1", 1.0f, "1.00", 1 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        changes.count = 0;
        // With synchronous notification the control has handled the text before setText() returns.
        tempo.mLabel.setText (c.typed, juce::sendNotificationSync);
        // Change messages are normally delivered later by the message loop; this delivers a
        // pending one now. A rejected text leaves none pending, so the count stays 0.
        tempo.dispatchPendingMessages();
        EXPECT_FLOAT_EQ (tempo.mTempo, c.stored);
        EXPECT_EQ (tempo.mLabel.getText(), c.shown);
        EXPECT_EQ (changes.count, c.messages);
    }
    // The text offered for editing drops trailing zeros, while the label shows two decimals: 98.5
    // against 98.50.
    EXPECT_EQ (ToolbarTempoControl::EditText (98.5f), "98.5");
    EXPECT_EQ (ToolbarTempoControl::EditText (120.0f), "120");
    // changes is declared after tempo and so destroyed first; without this the control would be
    // left holding a pointer to a dead listener.
    tempo.removeChangeListener (&changes);
}
