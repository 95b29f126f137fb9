#include "PatchingFixture.h"

#include "gui/ColorPicker.h"
#include "patching/CableUndo.h"

TEST_F (PatchingTest, UndoRecordsFindJacksAgainByName)
{
    auto* out = MakeJack ("out", JACK_SIGNAL_PARTNER, 40, 40);
    auto* in = MakeJack ("in", JACK_SIGNAL, 340, 40);
    auto& undo = Core().GetUndoManager();
    undo.clearUndoHistory();

    undo.beginNewTransaction ("Connect Cable");
    auto* cable = Cables().AddAndConnectCable (out->id, in->id, true, juce::Colour (0xff123456));
    ASSERT_NE (cable, nullptr);
    ASSERT_EQ (Cables().GetCables().size(), 1); // the record's first perform did nothing

    // The module reloads: its jacks go and come back under the same names with new handles.
    FreeJack (out);
    FreeJack (in);
    Cables().DeleteAll();
    out = MakeJack ("out", JACK_SIGNAL_PARTNER, 40, 40);
    in = MakeJack ("in", JACK_SIGNAL, 340, 40);
    ASSERT_TRUE (undo.undo()); // no cable to take away: nothing happens
    ASSERT_TRUE (undo.redo());
    ASSERT_EQ (Cables().GetCables().size(), 1);
    cable = Cables().GetCables()[0];
    EXPECT_EQ (cable->colour, juce::Colour (0xff123456));
    EXPECT_EQ (cable->getJack1 (false), out);
    EXPECT_EQ (cable->getJack2 (false), in);
    ASSERT_TRUE (undo.undo());
    EXPECT_TRUE (Cables().GetCables().isEmpty());
    EXPECT_EQ (out->cableId, 0);

    // With a jack gone for good, the redo fails and the undo manager drops the history.
    FreeJack (in);
    undo.redo();
    EXPECT_TRUE (Cables().GetCables().isEmpty());
    EXPECT_FALSE (undo.canRedo());
    EXPECT_FALSE (undo.canUndo());
}

TEST_F (PatchingTest, DisconnectAndColourAreUndone)
{
    auto* out = MakeJack ("out", JACK_SIGNAL_PARTNER, 40, 40);
    auto* in = MakeJack ("in", JACK_SIGNAL, 340, 40);
    auto& undo = Core().GetUndoManager();
    auto* cable = Cables().AddAndConnectCable (out->id, in->id, false, juce::Colour (0xff00ff00));
    ASSERT_NE (cable, nullptr);
    undo.clearUndoHistory();

    // Colour from the jack's menu: applied at once, undone and redone.
    PopupColorPicker popup;
    popup.mPicker.mColour = juce::Colour (0xffec222b);
    popup.mPicker.mPicked = true;
    out->ApplyMenuResult (KXJack::COLOUR_MENU_ITEM, popup);
    EXPECT_EQ (cable->colour, juce::Colour (0xffec222b));
    EXPECT_EQ (undo.getUndoDescription(), "Set Cable Color");
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (cable->colour, juce::Colour (0xff00ff00));
    ASSERT_TRUE (undo.redo());
    EXPECT_EQ (cable->colour, juce::Colour (0xffec222b));

    // A press between the swatches picks nothing: nothing changes, nothing is recorded.
    popup.mPicker.mPicked = false;
    popup.mPicker.mColour = juce::Colours::blue;
    out->ApplyMenuResult (KXJack::COLOUR_MENU_ITEM, popup);
    EXPECT_EQ (cable->colour, juce::Colour (0xffec222b));

    // "Disconnect Cable", undone: the cable comes back with its colour.
    in->ApplyMenuResult (KXJack::DISCONNECT_MENU_ITEM, popup);
    EXPECT_TRUE (Cables().GetCables().isEmpty());
    EXPECT_EQ (undo.getUndoDescription(), "Disconnect Cable");
    ASSERT_TRUE (undo.undo());
    ASSERT_EQ (Cables().GetCables().size(), 1);
    EXPECT_EQ (Cables().GetCables()[0]->colour, juce::Colour (0xffec222b));
    EXPECT_EQ (in->GetCable(), Cables().GetCables()[0]);
}

TEST_F (PatchingTest, MenuColourWithoutCableSetsNewCableColour)
{
    auto* out = MakeJack ("out", JACK_SIGNAL_PARTNER, 40, 40);
    Cables().randomColour = true;
    PopupColorPicker popup;
    popup.mPicker.mColour = juce::Colour (0xff3bb54a);
    popup.mPicker.mPicked = true;
    out->ApplyMenuResult (KXJack::COLOUR_MENU_ITEM, popup);
    EXPECT_FALSE (Cables().randomColour);
    EXPECT_EQ (Cables().CableColor(), juce::Colour (0xff3bb54a));
    EXPECT_FALSE (Core().GetUndoManager().canUndo());

    // Dismissed menus and a disconnect without cable change nothing.
    out->ApplyMenuResult (0, popup);
    out->ApplyMenuResult (KXJack::DISCONNECT_MENU_ITEM, popup);
    EXPECT_TRUE (Cables().GetCables().isEmpty());
}

TEST_F (PatchingTest, RecordsFromIdsSkipTheirFirstPerform)
{
    auto* out = MakeJack ("out", JACK_SIGNAL_PARTNER, 40, 40);
    auto* in = MakeJack ("in", JACK_SIGNAL, 340, 40);
    CableUndo record (&Core(), CableUndo::CONNECT, out->id, in->id, juce::Colours::red);
    EXPECT_EQ (record.firstJackName, "out");
    EXPECT_EQ (record.secondJackName, "in");
    EXPECT_EQ (record.getSizeInUnits(), 48);
    EXPECT_TRUE (record.perform());
    EXPECT_TRUE (Cables().GetCables().isEmpty());
    EXPECT_TRUE (record.perform());
    ASSERT_EQ (Cables().GetCables().size(), 1);
    EXPECT_EQ (Cables().GetCables()[0]->colour, juce::Colours::red);
}
