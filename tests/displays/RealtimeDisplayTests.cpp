/*
 * Drives six kinds of display through the host interface from a second thread, then checks them in
 * two stages. Right after the thread is joined, the tests read the state that the calls set
 * themselves. Then they pump messages and wait for what has to pass through the message thread,
 * such as repaints and the end of a blink. The second thread changes the widgets through the host
 * alone and takes just their `id` from them.
 */
#include "support/AllocationCounter.h"
#include "DisplaysFixture.h"

#include "displays/KXAnalogVUMeter.h"
#include "displays/KXCanvas.h"
#include "displays/KXDigitalCounter.h"
#include "displays/KXLED.h"
#include "displays/KXRectangle.h"
#include "displays/KXVUMeter.h"

#include <thread>

/** The module may drive its displays from its audio thread: every operation it would call there hands the change
    to the message thread without allocating, and the displays show it within a tick. */
class RealtimeDisplays : public DisplaysTest
{
};

TEST_F (RealtimeDisplays, ChangesFromAnotherThreadAllocateNothingAndArrive)
{
    auto* needle = Get<KXAnalogVUMeter> (
        Made (host->ModuleAnalogVUMeter_CreateAnalogVUMeterGUIObject (&NewRecord<ModuleAnalogVUMeter> ("needle"))));
    auto* bar = Get<KXVUMeter> (Made (host->ModuleVUMeter_CreateVUMeterGUIObject (&NewRecord<ModuleVUMeter> ("bar"))));
    auto* led = Get<KXLED> (Made (host->ModuleLED_CreateLEDGUIObject (&NewRecord<ModuleLED> ("led"))));
    auto* digits = Get<KXDigitalCounter> (
        Made (host->ModuleDigitalCounter_CreateDigitalCounterGUIObject (&NewRecord<ModuleDigitalCounter> ("digits"), 3)));
    auto* frame = Get<KXRectangle> (
        Made (host->ModuleRectangle_CreateRectangleGUIObject (&NewRecord<ModuleRectangle> ("frame"))));
    auto* canvas = Get<KXCanvas> (
        Made (host->ModuleCanvas_CreateImageGUIObject (&NewRecord<ModuleCanvas> ("canvas"), 40, 30)));
    ASSERT_TRUE (needle != nullptr && bar != nullptr && led != nullptr && digits != nullptr && frame != nullptr
                 && canvas != nullptr);
    // The sizes are set before the recorders attach, so that repaints caused by sizing stay out of
    // the lists; the canvas check below needs exactly one recorded area.
    for (auto* widget : std::initializer_list<juce::Component*> { needle, bar, led, digits, frame, canvas })
        widget->setSize (40, 30);

    auto& digitRepaints = RepaintRecorder::RecordRepaints (*digits);
    auto& frameRepaints = RepaintRecorder::RecordRepaints (*frame);
    auto& canvasRepaints = RepaintRecorder::RecordRepaints (*canvas);

    // Starts at a value the expectation rejects, so a zero can come only from the count taken in
    // the thread.
    long allocations = -1;
    std::thread audio ([&] {
        ScopedAllocationCount count;
        for (int block = 0; block < 100; ++block)
        {
            const double level = block / 100.0;
            host->ModuleComponent_UpdateGUIValue (needle->id, level, false);
            host->ModuleComponent_UpdateGUIValue (bar->id, level, false);
            host->ModuleComponent_UpdateGUIValue (led->id, level, false);
            host->ModuleComponent_UpdateGUIValue (digits->id, block, false);
            host->ModuleDigitalCounter_SetDigitsBars (digits->id, 1, 0x08);
            host->ModuleLED_SetMomentaryBlink (led->id, 10);
            host->ModuleLED_SetBlinkEvery (led->id, 500, 50);
            host->ModuleRectangle_SetRectangleColor (frame->id, block, 0, 0, 255);
            host->ModuleCanvas_InvalidateRect (canvas->id, 0, 0, 4, 4);
        }
        host->ModuleComponent_UpdateGUIValue (digits->id, 42, false);
        host->ModuleLED_SetStopBlinking (led->id);
        allocations = count.Count();
    });
    // After the join, what the thread wrote, `allocations` included, can be read here, and no
    // message has been pumped yet.
    audio.join();
    EXPECT_EQ (allocations, 0);

    // Values the displays take at once.
    EXPECT_EQ (led->GetValue(), 0.0);
    // The last pass sets 99 / 100.0 = 0.99; the blink requests after it do not replace that as the
    // last lit value.
    EXPECT_EQ (led->GetLastLitValue(), 0.99);
    EXPECT_EQ (digits->GetValue(), 42);
    EXPECT_TRUE (digits->IsNumberMode());
    EXPECT_EQ (digits->GetBarMask (1), 0x08);

    // What waits for the message thread.
    EXPECT_TRUE (PumpMessagesUntil ([&] {
        return needle->GetDisplayedValue() == 0.99f && bar->GetDisplayedValue() == 0.99f
               && ! digitRepaints.areas.empty() && ! frameRepaints.areas.empty() && ! canvasRepaints.areas.empty();
    }));
    EXPECT_FALSE (led->isTimerRunning (KXLED::BLINK_TIMER)) << "the last blink request, a stop, wins";
    // Block 99 sends the last colour: red 99, alpha 255.
    EXPECT_EQ (frame->GetBackgroundColor(), juce::Colour (99, 0, 0));
    // A hundred requests for the same rectangle end up as one repaint.
    EXPECT_EQ (canvasRepaints.areas, (std::vector<juce::Rectangle<int>> { { 0, 0, 4, 4 } }));
}

TEST_F (RealtimeDisplays, BlinkRequestedFromAnotherThreadRuns)
{
    auto* led = Get<KXLED> (Made (host->ModuleLED_CreateLEDGUIObject (&NewRecord<ModuleLED> ("led"))));
    ASSERT_NE (led, nullptr);
    std::thread audio ([&] { host->ModuleLED_SetMomentaryBlink (led->id, 30); });
    audio.join();
    // The call itself lights the LED, before any message is pumped; putting it out again needs the
    // message loop.
    EXPECT_EQ (led->GetValue(), 1.0);
    EXPECT_TRUE (PumpMessagesUntil ([&] { return led->GetValue() == 0.0; })) << "the blink timer started and ended it";
}
