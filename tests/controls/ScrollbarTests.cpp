/*
 * Checks that a scrollbar moved by its module stays in range and silent, while a user's drag is
 * reported back. SetUp gives each test a bar over 0 to 100 with a thumb of 20, so the start can
 * run from 0 to 80. Commands go in through the host by bar id; reports come back in heard and
 * record.
 */
#include "ControlsFixture.h"

#include "controls/KXScrollbar.h"

class ScrollbarTest : public ControlsTest
{
protected:
    void SetUp() override
    {
        ControlsTest::SetUp();
        bar = Get<KXScrollbar> (Made (host->ModuleScrollbar_CreateScrollbarGUIObject (&record, true, true)));
        ASSERT_NE (bar, nullptr);
        bar->setBounds (0, 0, 12, 120);
        host->ModuleScrollbar_SetRange (bar->id, 0, 100);
        host->ModuleScrollbar_SetThumbSize (bar->id, 20);
    }

    Recorder<ModuleScrollbar>& record = NewRecord<ModuleScrollbar> ("list");
    KXScrollbar* bar = nullptr;
};

TEST_F (ScrollbarTest, ModuleMovesStayInsideTheRangeAndAreNotReported)
{
    host->ModuleScrollbar_ScrollTo (bar->id, 90);
    EXPECT_DOUBLE_EQ (bar->getCurrentRangeStart(), 80.0);
    host->ModuleScrollbar_ScrollTo (bar->id, -10);
    EXPECT_DOUBLE_EQ (bar->getCurrentRangeStart(), 0.0);
    // Pumping the queue first lets a late report arrive; without it an empty log would prove
    // little.
    ASSERT_TRUE (PumpPendingMessages());
    EXPECT_TRUE (heard.empty());

    EXPECT_TRUE (bar->isVisible());
    host->ModuleScrollbar_SetThumbSize (bar->id, 100);
    EXPECT_FALSE (bar->isVisible()) << "the whole range is visible";
    // An end below the start collapses to an empty range at the start.
    host->ModuleScrollbar_SetRange (bar->id, 50, 10);
    EXPECT_EQ (bar->getRangeLimit(), juce::Range<double> (50.0, 50.0));
}

TEST_F (ScrollbarTest, AUserDragReportsTheTruncatedStartThroughTheRecord)
{
    // The thumb covers 120 * 20 / 100 = 24 pixels, so y = 5 grabs it and 96 pixels of travel stand
    // for 80 units. 16 pixels give 13.33, reported as 13.
    Press (*bar, { 6, 5 });
    DragTo (*bar, { 6, 21 });
    Release (*bar);
    ASSERT_TRUE (PumpMessagesUntil ([this] { return ! heard.empty(); }));
    EXPECT_NEAR (bar->getCurrentRangeStart(), 16.0 * 80.0 / 96.0, 1e-9) << "16 pixels of a 96-pixel travel";
    EXPECT_EQ (heard, (HeardLog { "list event 18 at 13" }));
    EXPECT_EQ (record.position, 13);
}

TEST_F (ScrollbarTest, LookAndColours)
{
    auto& look = bar->GetScrollbarLookAndFeel();
    EXPECT_EQ (KXScrollbarLookAndFeel::HoverColour (juce::Colour (KXScrollbarLookAndFeel::DEFAULT_THUMB_COLOUR)),
               juce::Colour (0xff949494));
    host->ModuleScrollbar_SetThumbCornerSize (bar->id, -3.0);
    EXPECT_EQ (look.thumbCornerSize, 0.0f);
    host->ModuleScrollbar_SetThumbColor (bar->id, 0x1ff, 0, 0, 128);
    EXPECT_EQ (look.findColour (juce::ScrollBar::thumbColourId), juce::Colour (0x80ff0000));
}
