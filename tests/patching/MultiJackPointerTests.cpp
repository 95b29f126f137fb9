#include "MultiJackFixture.h"
#include "XTestInput.h"

// The platter's timers read where the pointer really is: these move the display's pointer with real X input, so
// they run alone with the other display tests.

/** Multi-jacks with the display's pointer under the test's control. Skipped without the X test extension. */
class MultiJackPointer : public MultiJackTest
{
protected:
    void SetUp() override
    {
        MultiJackTest::SetUp();
        if (! input.IsAvailable())
            GTEST_SKIP() << "needs an X display with the test extension (run under Xvfb)";
        outs = MakeMultiJack ("outs", JACK_SIGNAL_PARTNER, 200, 200, 8);
        ASSERT_NE (outs, nullptr);
    }

    /** Puts the pointer on a point in the multi-jack's coordinates. */
    void PointAt (juce::Point<int> local)
    {
        const auto screen = outs->localPointToGlobal (local);
        input.MoveTo (screen.x, screen.y);
        ASSERT_TRUE (PumpMessagesUntil ([&] { return juce::Desktop::getMousePosition() == screen; }));
    }

    XTestInput input;
    KXMultiJack* outs = nullptr;
};

TEST_F (MultiJackPointer, OpenPlatterClosesOnceThePointerIsOutside)
{
    for (const bool touch : { false, true })
    {
        SCOPED_TRACE (touch ? "opened by touch" : "opened by mouse");
        PointAt ({ 15, 15 });
        outs->AnimateToPlatter (touch);
        EXPECT_TRUE (outs->isTimerRunning (KXMultiJack::CLOSE_CHECK_TIMER));
        ASSERT_TRUE (PumpMessagesUntil ([&] { return ! outs->animating; }));
        // A check that the platter stays open over three close checks: the fixed wait is that time.
        PumpMessagesFor (3 * KXMultiJack::CLOSE_CHECK_MS);
        EXPECT_TRUE (outs->platterOpen) << "the pointer is inside";

        // Outside: closed at the next check, every 200 ms, or every 2200 ms after a touch.
        PointAt ({ 300, 300 });
        if (touch)
        {
            // After a touch the checks are slower: still open after three of the usual ones.
            PumpMessagesFor (3 * KXMultiJack::CLOSE_CHECK_MS);
            EXPECT_TRUE (outs->platterOpen);
        }
        ASSERT_TRUE (PumpMessagesUntil ([&] { return ! outs->platterOpen && ! outs->animating; }));
        EXPECT_EQ (outs->getBounds(), juce::Rectangle<int> (200, 200, 30, 30));
        EXPECT_FALSE (outs->isTimerRunning (KXMultiJack::CLOSE_CHECK_TIMER));
    }
}

TEST_F (MultiJackPointer, CableHeldOverItOpensThePlatterAfterTwoSeconds)
{
    // Without a connected jack a cable held over it does nothing.
    PointAt ({ 15, 15 });
    outs->OnMouseOverMultiJack (true);
    EXPECT_FALSE (outs->hovered);
    EXPECT_FALSE (outs->isTimerRunning (KXMultiJack::OPEN_ON_HOVER_TIMER));

    auto* in = MakeJack ("in", JACK_SIGNAL, 500, 100);
    ASSERT_NE (Plug (*outs, *in), nullptr);
    outs->OnMouseOverMultiJack (true);
    EXPECT_TRUE (outs->hovered);
    EXPECT_TRUE (outs->isTimerRunning (KXMultiJack::OPEN_ON_HOVER_TIMER));
    // A check that the platter does not open before its hover time: the fixed wait is half of it.
    PumpMessagesFor (KXMultiJack::OPEN_ON_HOVER_MS / 2);
    EXPECT_FALSE (outs->platterOpen);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return outs->platterOpen; }));
    EXPECT_FALSE (outs->isTimerRunning (KXMultiJack::OPEN_ON_HOVER_TIMER));
    outs->AnimateToNormal();
    ASSERT_TRUE (PumpMessagesUntil ([&] { return ! outs->animating; }));

    // The pointer gone when the time is up: it stays closed.
    outs->OnMouseOverMultiJack (true);
    PointAt ({ 300, 300 });
    ASSERT_TRUE (PumpMessagesUntil ([&] { return ! outs->isTimerRunning (KXMultiJack::OPEN_ON_HOVER_TIMER); }));
    EXPECT_FALSE (outs->platterOpen);
}
