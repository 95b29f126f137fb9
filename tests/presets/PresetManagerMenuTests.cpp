/*
 * Drives the preset manager of a running instance through its context menu, its questions, its
 * category and collection choices and its next and previous steps. Records are fetched by name and
 * handed to OnPresetMenuChoice; the box that a choice opens is then found with QuestionBox() and
 * answered with Click(), while some tests call the answer handler directly. Effects that arrive by
 * message or by a scan are waited for with Deliver() or PumpMessagesUntil() before they are
 * checked. Lookups by name work on the current category, so the helpers switch to the "<All
 * Presets>" list and leave it selected.
 */
#include "PresetInstanceFixture.h"

#include "core/base/MessageConstants.h"
#include "gui/SafeDialog.h"
#include "gui/SafeMsgDialog.h"
#include "prefs/KXPrefs.h"
#include "presets/PresetDropList.h"
#include "presets/PresetSearchHeader.h"

/** The preset manager's questions, answers and context menu on a real instance with the factory presets. */
class PresetManagerMenus : public PresetInstanceTest
{
protected:
    static constexpr const char* FACTORY = "Plinkett Factory";

    /** The listed record of `name` in the "<All Presets>" list. */
    TPresetStruct Listed (const juce::String& name)
    {
        // GetPresetIndexFromName searches the current category only, so the full list has to be
        // selected first. The selection stays after the return; a test that depends on a category
        // has to set it after calling this.
        Presets().SetCategory (ALL_CATEGORY);
        const int index = Presets().GetPresetIndexFromName (name);
        TPresetStruct record;
        Presets().GetPresetInfo (index, record);
        // An EXPECT and not an ASSERT: the latter returns without a value, which does not compile
        // in a function that returns a record.
        EXPECT_GE (index, 0) << name;
        return record;
    }

    bool IsListed (const juce::String& name)
    {
        Presets().SetCategory (ALL_CATEGORY);
        return Presets().GetPresetIndexFromName (name) >= 0;
    }

    /** The user's edited copy of the factory preset "Warm Pad", saved as the save window would. */
    TPresetStruct EditedWarmPad()
    {
        auto record = Listed ("Warm Pad");
        EXPECT_TRUE (Presets().SavePreset (record, false));
        // The record in hand describes the factory file. Only after the messages have been
        // delivered does a new lookup give the copy's location and the edited mark.
        Deliver();
        return Listed ("Warm Pad");
    }

    /** The manager's own box while it shows `id` anywhere in the editor; null otherwise. */
    SafeMsgDialog* QuestionBox (const juce::String& id)
    {
        auto& gui = *Core().GetGuiManager();
        // A std::function, because the lambda has to call itself for the children. The search goes
        // depth first and stops at the first box that fits.
        std::function<SafeMsgDialog* (juce::Component&)> find = [&] (juce::Component& parent) -> SafeMsgDialog* {
            for (auto* child : parent.getChildren())
            {
                // The frame carries the id and the visibility, its content is the box. A frame
                // that fits but holds the GUI manager's shared message dialog is not an answer,
                // and the search goes on inside it.
                if (auto* frame = dynamic_cast<SafeDialog*> (child); frame != nullptr && frame->isVisible()
                                                                     && frame->GetDialogID() == id)
                    if (auto* box = dynamic_cast<SafeMsgDialog*> (frame->GetContent());
                        box != nullptr && box != gui.GetMessageDialog())
                        return box;
                if (auto* found = find (*child))
                    return found;
            }
            return nullptr;
        };
        return find (gui);
    }

    void Click (SafeMsgDialog& box, int result)
    {
        // A button's answer is the number at the end of its component ID. Returning straight after
        // the click means that the button list is not walked any further once the box has handled
        // it.
        for (auto* button : box.buttons)
            if (button->isVisible() && button->getComponentID().getTrailingIntValue() == result)
                return box.buttonClicked (button);
        ADD_FAILURE() << "no button answers " << result;
    }

    /** "id text [disabled] [ticked]" per item, separators as "-". */
    static juce::StringArray Items (const juce::PopupMenu& menu)
    {
        juce::StringArray items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            // The item id is part of the text because it is the number OnPresetMenuChoice is
            // called with, so a shifted id fails here too.
            const auto& item = it.getItem();
            if (item.isSeparator)
                items.add ("-");
            else
                items.add (juce::String (item.itemID) + " " + item.text + (item.isEnabled ? "" : " [disabled]")
                           + (item.isTicked ? " [ticked]" : ""));
        }
        return items;
    }
};

TEST_F (PresetManagerMenus, ContextMenuOffersWhatThePresetAllows)
{
    const auto factory = Listed ("Warm Pad");
    Presets().SetCategory (ALL_CATEGORY);
    // Item 2 is offered because the list on show is a pseudo category and not the preset's own.
    // Item 7 is disabled because there is no edited copy that could give way to the factory
    // preset.
    EXPECT_EQ (Items (Presets().MakePresetContextMenu (factory)),
               (juce::StringArray { "1 Show File", "2 Show In Original Category", "3 Favorite", "-", "5 Delete", "-",
                                    "7 Restore Factory Preset [disabled]",
                                    "8 Restore All Factory Presets From Collection 'Plinkett Factory'",
                                    "9 Restore All From Factory" }));

    const auto edited = EditedWarmPad();
    ASSERT_TRUE (edited.bIsEditedFactoryPreset);
    // `edited` was copied before this call, yet the menu has to show the tick. The tick therefore
    // comes from the database and not from the record passed in.
    Database().SetFavorite (edited.id, true);
    // Inside the preset's own category, item 2 has nowhere to lead and is left out. The other ids
    // do not close up: Favorite stays 3.
    Presets().SetCategory ("Pads");
    EXPECT_EQ (Items (Presets().MakePresetContextMenu (edited)),
               (juce::StringArray { "1 Show File", "3 Favorite [ticked]", "-", "5 Delete", "-",
                                    "7 Restore Factory Preset",
                                    "8 Restore All Factory Presets From Collection 'Plinkett Factory'",
                                    "9 Restore All From Factory" }));
}

TEST_F (PresetManagerMenus, MenuChoicesActOnTheChosenPreset)
{
    auto pad = Listed ("Warm Pad");

    Presets().OnPresetMenuChoice (3, pad);
    EXPECT_TRUE (Database().IsFavorite (pad.id));
    EXPECT_TRUE (Presets().bKeepListScroll);
    // The same choice toggles: the first call has added the favourite, this one takes it away.
    Presets().OnPresetMenuChoice (3, pad);
    EXPECT_FALSE (Database().IsFavorite (pad.id)) << "choosing a ticked favourite removes it";

    // From a pseudo category the preset's own category is selected and its row highlighted.
    Presets().SetCategory (RECENT_CATEGORY);
    Presets().OnPresetMenuChoice (2, pad);
    EXPECT_EQ (Presets().mCategories[(size_t) Presets().mCurrentCategory].name, "Pads");
    EXPECT_EQ (Presets().GetBrowser().presetListModel.selectedRow, Presets().GetPresetIndexFromName ("Warm Pad"))
        << "the browser's own list highlights it";

    // Delete asks on the manager's own box with the factory text; Yes hides the factory preset.
    Presets().OnPresetMenuChoice (5, pad);
    auto* box = QuestionBox ("del_preset");
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->GetDialog()->GetTitle(), "Delete \"Warm Pad\" ?");
    // Only the beginning of the text and the collection's name are compared, so the wording
    // between them may change without breaking the test.
    EXPECT_TRUE (box->GetMessageLabel().getText().startsWith (
        "The \"Warm Pad\" preset will be deleted.  Since this is a factory preset, you can restore it"));
    EXPECT_TRUE (box->GetMessageLabel().getText().contains ("'Restore All Factory Presets From Collection Plinkett Factory'"));
    Click (*box, SafeMsgDialog::RESULT_YES);
    // The hidden preset leaves the list by way of messages, so these have to be delivered before
    // the list is read.
    Deliver();
    EXPECT_FALSE (IsListed ("Warm Pad")) << "the hidden preset is not listed";
    EXPECT_TRUE (juce::File (pad.location).existsAsFile()) << "the factory file stays";

    // "Restore All Factory Presets From Collection" asks, and Yes shows it again.
    Presets().OnPresetMenuChoice (8, pad);
    box = QuestionBox ("restore_factory");
    ASSERT_NE (box, nullptr);
    EXPECT_EQ (box->GetDialog()->GetTitle(), "Restore \"Plinkett Factory\" presets?");
    Click (*box, SafeMsgDialog::RESULT_YES);
    // The preset has to be back as soon as the answer is handled, even if a scan is still running.
    EXPECT_TRUE (IsListed ("Warm Pad"));
    // Lets a scan that is still under way finish before the test ends.
    EXPECT_TRUE (PumpMessagesUntil ([&] { return ! Database().IsScanning(); }));
}

TEST_F (PresetManagerMenus, RestoringOneFactoryPresetDeletesTheEditedCopy)
{
    auto edited = EditedWarmPad();
    const auto copy = juce::File (edited.location);
    // Without a user copy on disk, and a record that points to it, the deletion checked below
    // would prove nothing.
    ASSERT_TRUE (copy.existsAsFile());
    ASSERT_FALSE (PresetDB::IsFactoryPreset (edited.location));

    // The record is passed by reference and rewritten in place: afterwards `edited` holds the
    // factory file's location and a cleared edited mark. `copy` was taken before and still names
    // the old file.
    Presets().OnPresetMenuChoice (7, edited);
    EXPECT_FALSE (copy.exists());
    EXPECT_TRUE (PresetDB::IsFactoryPreset (edited.location));
    EXPECT_EQ (edited.name, "Warm Pad");
    EXPECT_FALSE (edited.bIsEditedFactoryPreset);
    EXPECT_TRUE (juce::File (edited.location).existsAsFile());

    // A plain factory preset is never deleted by the same choice.
    auto factory = Listed ("Deep Sine Bass");
    Presets().OnPresetMenuChoice (7, factory);
    EXPECT_TRUE (juce::File (factory.location).existsAsFile());
}

TEST_F (PresetManagerMenus, LoadQuestionAnswers)
{
    // The question is put only when this setting is on and the instance is marked as modified. The
    // test of next and previous turns the setting off to load without it.
    KXPrefs::get()->mSettings.bAskToSave = true;
    Presets().SetCategory (ALL_CATEGORY);
    // The loop tries to load index 2, which needs three presets.
    ASSERT_GE (Presets().NumPresetsInCurrentCategory(), 3);
    ASSERT_TRUE (Presets().LoadPreset (0));
    Deliver();
    // A copy of the name, so it stays that of the first preset when the current record changes.
    const auto first = Presets().mCurrentPresetRecord.name;
    // A reference into the browser's model: each round sets it to -1 and then reads what the
    // answer has written there.
    auto& selectedRow = Presets().GetBrowser().presetListModel.selectedRow;

    struct Case
    {
        const char* what;
        int button; // -1: closed without a button
        bool loads;
        bool saveWindow;
    };
    // "No" has to come last. It is the one answer that replaces the current preset, and the other
    // rounds expect the current name still to equal `first`.
    const Case cases[] = {
        { "Cancel keeps the current preset and selects it again", SafeMsgDialog::RESULT_CANCEL, false, false },
        { "closed without a button: nothing", -1, false, false },
        { "Yes opens the save window and keeps the index to load", SafeMsgDialog::RESULT_YES, false, true },
        { "No loads the clicked preset", SafeMsgDialog::RESULT_NO, true, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        selectedRow = -1;
        Core().mPresetModified = true;
        // False means that nothing has been loaded yet; what happens to index 2 is decided by the
        // answer to the box.
        EXPECT_FALSE (Presets().LoadPreset (2));

        auto* box = QuestionBox ("load");
        ASSERT_NE (box, nullptr);
        if (c.button < 0)
            box->GetDialog()->CloseDialog();
        else
            Click (*box, c.button);
        Deliver();

        EXPECT_EQ (Presets().mCurrentPresetRecord.name != first, c.loads);
        // After Yes the index waits until the save window is done. After the other answers nothing
        // may be left waiting, or a later save could load a preset nobody asked for.
        EXPECT_EQ (Presets().pendingLoadIndex == 2, c.saveWindow);
        auto* saveWindow = Core().GetGuiManager()->GetSaveWindowDialog();
        // The dialog object may exist without being on screen, so it counts as open only when it
        // is visible and has a parent.
        EXPECT_EQ (saveWindow != nullptr && saveWindow->isVisible() && saveWindow->getParentComponent() != nullptr,
                   c.saveWindow);
        if (c.button == SafeMsgDialog::RESULT_CANCEL)
        {
            EXPECT_EQ (selectedRow, Presets().mCurrentPreset);
        }
        // Cleans up after Yes, so that the next round does not start with the save window open and
        // index 2 still waiting. In rounds without a window the cast of a null pointer gives null
        // and nothing is closed.
        if (auto* frame = dynamic_cast<SafeDialog*> (saveWindow))
            frame->CloseDialog();
        Presets().pendingLoadIndex = -1;
    }
    // Each round set the mark to true, so it is the load in the last round, "No", that has cleared
    // it.
    EXPECT_FALSE (Core().mPresetModified);
}

TEST_F (PresetManagerMenus, DeletingACategoryAnswersOnlyYesAndRealCategories)
{
    const auto edited = EditedWarmPad();
    const auto copy = juce::File (edited.location);

    // `copy` lies in "Pads" and stands for what a wrong match would delete. The handler answers
    // true for these names as well: the question was its own, even though nothing is done.
    for (const char* name : { FAVORITE_CATEGORY, ALL_CATEGORY, "No Such Category" })
    {
        SCOPED_TRACE (name);
        EXPECT_TRUE (Presets().OnSafeMsgButtonClicked ("del_category", SafeMsgDialog::RESULT_YES, juce::String (name)));
        EXPECT_TRUE (copy.existsAsFile());
    }
    EXPECT_TRUE (Presets().OnSafeMsgButtonClicked ("del_category", SafeMsgDialog::RESULT_NO, "Pads"));
    // Closing the question without a button counts as a refusal, just like No.
    EXPECT_TRUE (Presets().OnDialogClose ("del_category"));
    EXPECT_TRUE (copy.existsAsFile());

    EXPECT_TRUE (Presets().OnSafeMsgButtonClicked ("del_category", SafeMsgDialog::RESULT_YES, "Pads"));
    EXPECT_FALSE (copy.exists()) << "the user copy goes";
    // The list is right only after two steps: the scan has to end, and the messages it sent have
    // to be delivered.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return ! Database().IsScanning(); }));
    Deliver();
    EXPECT_FALSE (IsListed ("Warm Pad"));
    // The factory category folder must survive. Its presets are hidden and not removed, which is
    // what lets the restore below bring them back.
    EXPECT_TRUE (juce::File (PresetDB::GetFactoryPresetFolder()).getChildFile ("Plinkett Factory/Pads").isDirectory());

    // Restoring everything brings the hidden factory preset back.
    EXPECT_TRUE (Presets().OnSafeMsgButtonClicked ("restore_factory", SafeMsgDialog::RESULT_YES, juce::String()));
    // The log line shows that the answer led to the restore of everything and not to that of a
    // single collection.
    EXPECT_TRUE (Logged ("PresetDB::RestoreAllFromFactory()"));
    EXPECT_TRUE (IsListed ("Warm Pad"));
    EXPECT_TRUE (PumpMessagesUntil ([&] { return ! Database().IsScanning(); }));
}

TEST_F (PresetManagerMenus, CollectionChoiceAndBrowserMessages)
{
    // A factory collection folder without presets is not offered; an empty user collection is.
    juce::File (PresetDB::GetFactoryPresetFolder()).getChildFile ("Empty Factory/Cat").createDirectory();
    // Called for its side effect: it makes the user collection and its folder. The scan that
    // follows has to treat this one and the factory folder above differently, although neither
    // holds a preset.
    Database().GetCollectionFolderIndex ("Empty Mine");
    Database().RequestScan();
    ASSERT_TRUE (PumpMessagesUntil ([&] { return ! Database().IsScanning(); }));
    Deliver();
    const auto names = Presets().GetCollectionStrings();
    EXPECT_TRUE (names.contains (FACTORY));
    EXPECT_TRUE (names.contains ("Empty Mine"));
    EXPECT_FALSE (names.contains ("Empty Factory"));

    struct Counter : juce::ChangeListener
    {
        void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
        int count = 0;
    } changes;
    Presets().addChangeListener (&changes);
    for (const char* ignored : { COLLECTION_ALL, "No Such Collection" })
    {
        Presets().SetCollection (ignored);
        // JUCE change messages are delivered later and may be merged into one. Dispatching a
        // pending one at once makes the count exact after each call.
        Presets().dispatchPendingMessages();
        EXPECT_EQ (changes.count, 0) << ignored;
    }
    Presets().SetCollection (FACTORY);
    Presets().dispatchPendingMessages();
    EXPECT_EQ (changes.count, 1);
    EXPECT_EQ (Presets().selectedCollection, FACTORY);
    // The browser's box cannot show the new choice yet, so the header has to remember it in
    // pendingCollection.
    EXPECT_EQ (Presets().GetSearchHeader().pendingCollection, FACTORY) << "the browser's box is not on screen";
    Presets().SetCollection (FACTORY);
    Presets().dispatchPendingMessages();
    EXPECT_EQ (changes.count, 1) << "the same collection rebuilds nothing";
    // The broadcaster keeps a plain pointer and `changes` lives on the stack, so it has to be
    // taken off before the test returns.
    Presets().removeChangeListener (&changes);

    // The browser's show and hide messages go on to the manager's listeners; hiding clears the search.
    struct Recorder : juce::ActionListener
    {
        void actionListenerCallback (const juce::String& message) override { messages.add (message); }
        juce::StringArray messages;
    } recorder;
    Presets().addActionListener (&recorder);
    // There has to be a search text first, or its clearing could not be seen.
    Presets().SetSearchString ("warm");
    Database().sendActionMessage (SHOWING_DROP_PRESETS);
    Database().sendActionMessage (HIDING_DROP_PRESETS);
    // Action messages arrive through the message queue, and these pass from the database to the
    // manager and then to the recorder. The test therefore pumps until both have come, and the
    // comparison below also checks their order.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return recorder.messages.size() == 2; }));
    EXPECT_EQ (recorder.messages, (juce::StringArray { SHOWING_DROP_PRESETS, HIDING_DROP_PRESETS }));
    EXPECT_EQ (Presets().searchText, "");
    Presets().removeActionListener (&recorder);
}

TEST_F (PresetManagerMenus, NextAndPreviousWrapRound)
{
    // With the question switched off, LoadPreset cannot stop to ask and answer false in the loop.
    KXPrefs::get()->mSettings.bAskToSave = false;
    Presets().SetCategory (ALL_CATEGORY);
    const int count = Presets().NumPresetsInCurrentCategory();
    // Three presets make the step from 1 to 2 land inside the list and not wrap round.
    ASSERT_GE (count, 3);
    struct Case
    {
        int from; // -1: no current preset
        int step;
        int to;
    };
    // Without a current preset both directions start at 0. From the last preset a step forward
    // goes to 0, and from 0 a step back goes to count - 1, which is 2 in a list of three.
    const Case cases[] = { { -1, 1, 0 }, { -1, -1, 0 }, { count - 1, 1, 0 }, { 0, -1, count - 1 }, { 1, 1, 2 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.from) + " " + juce::String (c.step));
        if (c.from < 0)
        {
            Presets().ClearPreset();
        }
        else
        {
            ASSERT_TRUE (Presets().LoadPreset (c.from));
        }
        // The load or the clearing has to be finished before the step, because the step counts
        // from the current preset.
        Deliver();
        Presets().GoToNextPreset (c.step);
        Deliver();
        EXPECT_EQ (Presets().mCurrentPreset, c.to);
    }
}
