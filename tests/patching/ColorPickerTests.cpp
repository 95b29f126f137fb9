/*
 * Drives the colour picker with made-up mouse presses and checks what it leaves behind: the
 * colour, the picked and random flags, and that it has left its parent. The OpenPicker fixture
 * opens a picker in a 600 by 400 host and counts change messages, which are asynchronous and so
 * are delivered by hand before the count is read. The last test checks the popup variant's size
 * and the swatch table.
 */
#include "gui/ColorPicker.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

namespace
{
juce::MouseEvent PressAt (juce::Component& c, juce::Point<int> p)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), p.toFloat(),
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, p.toFloat(),
                             now, 1, false);
}

class ChangeCounter : public juce::ChangeListener
{
public:
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++changes; }
    int changes = 0;
};

struct OpenPicker : ::testing::Test
{
    void SetUp() override
    {
        host.setSize (600, 400);
        picker.addChangeListener (&counter);
        picker.DoColorPicker (&host, { 10, 20 });
    }
    // `counter` is declared after `picker` and so destroyed before it; taking it off here keeps
    // the picker from holding a dead listener.
    void TearDown() override { picker.removeChangeListener (&counter); }

    /** Delivers the pending change messages. */
    void Deliver() { picker.dispatchPendingMessages(); }

    juce::Component host;
    ColorPicker picker;
    ChangeCounter counter;
};
} // namespace

TEST_F (OpenPicker, SwatchPicksItsColour)
{
    EXPECT_EQ (picker.getParentComponent(), &host);
    EXPECT_EQ (picker.getBounds(), juce::Rectangle<int> (10, 20, 351, 125));
    // Column 3, row 2: the default cable colour.
    picker.mouseDown (PressAt (picker, { 5 + 18 * 3 + 8, 4 + 18 * 2 + 8 }));
    Deliver();
    // The press lands at x = 5 + 54 + 8 = 67 and y = 4 + 36 + 8 = 48, well inside a cell of the
    // 18-pixel grid.
    EXPECT_EQ (picker.mColour, juce::Colour (0xFFF0EB26));
    EXPECT_FALSE (picker.mRandom);
    EXPECT_TRUE (picker.mPicked);
    EXPECT_EQ (picker.getParentComponent(), nullptr);
    EXPECT_EQ (counter.changes, 1);
}

TEST_F (OpenPicker, GapsAndOutsideChangeNothing)
{
    struct Case
    {
        juce::Point<int> at;
    };
    // The first point is the last pixel of an 18-pixel column, the second lies in the margin
    // before the grid, and the third is beyond the 351 by 125 picker.
    for (const auto& c : { Case { { 5 + 17, 10 } }, Case { { 2, 2 } }, Case { { 400, 300 } } })
    {
        SCOPED_TRACE (c.at.toString());
        // A press closes the picker even when it picks nothing, so each round opens it again.
        picker.DoColorPicker (&host, { 10, 20 });
        picker.mColour = juce::Colours::orange;
        picker.mouseDown (PressAt (picker, c.at));
        EXPECT_EQ (picker.mColour, juce::Colours::orange);
        EXPECT_FALSE (picker.mPicked);
        EXPECT_EQ (picker.getParentComponent(), nullptr);
    }
    Deliver();
    // Pending change messages are merged, so three dismissals may arrive as a single callback.
    EXPECT_GE (counter.changes, 1);
}

TEST_F (OpenPicker, RandomKeepsTheColour)
{
    picker.mColour = juce::Colours::orange;
    picker.mRandomButton.triggerClick();
    // triggerClick only posts the click; the flag changes once messages have run.
    ASSERT_TRUE (PumpMessagesUntil ([this] { return picker.mRandom; }));
    EXPECT_TRUE (picker.mRandom);
    EXPECT_EQ (picker.mColour, juce::Colours::orange);
    EXPECT_EQ (picker.getParentComponent(), nullptr);
    EXPECT_EQ (picker.mRandomButton.getBounds(), juce::Rectangle<int> (5, 101, 77, 19));
}

TEST (PopupColorPicker, HidesTheRandomButton)
{
    juce::ReferenceCountedObjectPtr<PopupColorPicker> popup (new PopupColorPicker());
    int w = 0, h = 0;
    popup->getIdealSize (w, h);
    EXPECT_EQ (w, 351);
    EXPECT_EQ (h, 100);
    // The button starts at y = 101, just below the popup's height of 100, so it is cut off rather
    // than removed.
    EXPECT_FALSE (juce::Rectangle<int> (0, 0, w, h).contains (popup->mPicker.mRandomButton.getBounds()));
    EXPECT_EQ (ColorPicker::SwatchColour (0, 0), juce::Colour (0xFFF79979));
    EXPECT_EQ (ColorPicker::SwatchColour (18, 4), juce::Colour (0xFF613919));
}
