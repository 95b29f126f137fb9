/*
 * Tests KXCanvas, which fetches its picture from the module's canvas record each time it paints.
 * PaintingCanvas plays the module: it answers with known pixels and keeps the areas it was asked
 * for, while mouse reports end up as text in `heard`. The tests change a canvas through the host
 * functions, by its id, as a module would, then compare snapshots, requests, repaint areas or
 * reports. MakeCanvas returns the component and its record together.
 */
#include "DisplaysFixture.h"

#include "displays/KXCanvas.h"

#include <thread>

namespace
{
/** A canvas record that answers every image request with its own pixels (red at (5, 5), transparent elsewhere)
    and writes the request down. */
class PaintingCanvas : public DisplayRecord<ModuleCanvas>
{
public:
    explicit PaintingCanvas (std::vector<std::string>& log)
        : DisplayRecord<ModuleCanvas> ("canvas", log)
    {
    }

    const KXCanvasPixels* GetImage (int x, int y, int width, int height) override
    {
        // Noted before the null answer, so refused requests are listed too.
        requests.push_back ({ x, y, width, height });
        if (answerNull)
            return nullptr;
        pixels.assign ((size_t) width * (size_t) height, 0);
        // Pixels lie row by row, so (5, 5) in a canvas 40 wide is index 5 * 40 + 5 = 205. The size
        // check keeps that index inside small images. The value is opaque red, alpha first.
        if (width > 5 && height > 5)
            pixels[(size_t) (5 * width + 5)] = 0xFFFF0000;
        // The fourth field is the row length in pixels; a badStride of -1 makes it 39 for a width
        // of 40. The result points into this record's own buffer, so it holds only until the next
        // request.
        image = { pixels.data(), width, height, width + badStride, 0 };
        return &image;
    }

    std::vector<juce::Rectangle<int>> requests;
    bool answerNull = false;
    int badStride = 0;

private:
    std::vector<uint32_t> pixels;
    KXCanvasPixels image;
};
} // namespace

class CanvasTest : public DisplaysTest
{
protected:
    std::pair<KXCanvas*, PaintingCanvas*> MakeCanvas (int width, int height)
    {
        // The host gets a raw pointer to the record. Holding each record by unique_ptr keeps its
        // address fixed when the vector grows.
        canvasRecords.push_back (std::make_unique<PaintingCanvas> (heard));
        auto* record = canvasRecords.back().get();
        auto* canvas = Get<KXCanvas> (Made (host->ModuleCanvas_CreateImageGUIObject (record, width, height)));
        EXPECT_NE (canvas, nullptr);
        return { canvas, record };
    }

    void TearDown() override
    {
        // The records are freed only after the base teardown, because the host was given raw
        // pointers to them.
        DisplaysTest::TearDown();
        canvasRecords.clear();
    }

    std::vector<std::unique_ptr<PaintingCanvas>> canvasRecords;
};

TEST_F (CanvasTest, DrawsTheModulesPixelsUnchanged)
{
    auto [canvas, record] = MakeCanvas (40, 30);
    EXPECT_EQ (canvas->getBounds(), juce::Rectangle<int> (0, 0, 40, 30));

    const auto snapshot = canvas->createComponentSnapshot (canvas->getLocalBounds(), false);
    EXPECT_EQ (record->requests, (std::vector<juce::Rectangle<int>> { { 0, 0, 40, 30 } }));
    EXPECT_EQ (snapshot.getPixelAt (5, 5), juce::Colours::red);
    EXPECT_EQ (snapshot.getPixelAt (6, 5).getAlpha(), 0) << "uncovered areas show what lies behind";

    // A paint of part of the canvas asks for the area from the origin to that part's far corner.
    record->requests.clear();
    juce::Image target (juce::Image::ARGB, 40, 30, true);
    juce::Graphics g (target);
    g.reduceClipRegion (20, 10, 10, 5);
    canvas->paint (g);
    // The clip spans x 20 to 30 and y 10 to 15, so its far corner is (30, 15).
    EXPECT_EQ (record->requests, (std::vector<juce::Rectangle<int>> { { 0, 0, 30, 15 } }));
}

TEST_F (CanvasTest, UnusablePixelsDrawNothing)
{
    auto [canvas, record] = MakeCanvas (40, 30);
    record->answerNull = true;
    EXPECT_EQ (PixelAt (*canvas, { 5, 5 }).getAlpha(), 0);
    // Pixels are answered again, so only the short row length can be the reason for drawing
    // nothing.
    record->answerNull = false;
    record->badStride = -1;
    EXPECT_EQ (PixelAt (*canvas, { 5, 5 }).getAlpha(), 0) << "rows shorter than the image";
}

TEST_F (CanvasTest, HighDensityWorksAtTwiceTheScreenResolution)
{
    auto [canvas, record] = MakeCanvas (200, 100);
    host->ModuleCanvas_SetHighDensity (canvas->id, true);
    EXPECT_EQ (canvas->getBounds(), juce::Rectangle<int> (0, 0, 200, 100)) << "the bounds wait for the next size";
    host->ModuleComponent_SetSize (canvas->id, 200, 100);
    host->ModuleComponent_SetPosition (canvas->id, 10, 20);

    // Inside, position and size are doubled: (10, 20) becomes (20, 40) and 200 x 100 becomes 400 x
    // 200. The component's transform halves them again, so in the parent it covers the area that
    // was asked for.
    EXPECT_EQ (canvas->getBounds(), juce::Rectangle<int> (20, 40, 400, 200));
    EXPECT_EQ (canvas->getBoundsInParent(), juce::Rectangle<int> (10, 20, 200, 100));

    canvas->createComponentSnapshot (canvas->getLocalBounds(), false);
    EXPECT_EQ (record->requests.back(), juce::Rectangle<int> (0, 0, 400, 200));

    host->ModuleCanvas_SetHighDensity (canvas->id, false);
    // As when switching on, the old bounds stay until size and position are sent again.
    host->ModuleComponent_SetSize (canvas->id, 200, 100);
    host->ModuleComponent_SetPosition (canvas->id, 10, 20);
    EXPECT_EQ (canvas->getBounds(), juce::Rectangle<int> (10, 20, 200, 100));
}

TEST_F (CanvasTest, InvalidateRepaintsTheAreaFromAnyThread)
{
    auto [canvas, record] = MakeCanvas (40, 30);
    // Recording has to start before the first invalidation.
    auto& recorder = RepaintRecorder::RecordRepaints (*canvas);

    host->ModuleCanvas_InvalidateRect (canvas->id, 1, 2, 3, 4);
    host->ModuleCanvas_InvalidateRect (canvas->id, 0, 0, 0, 0);
    host->ModuleCanvas_Invalidate (canvas->id);
    // A rectangle of zero size stands for the whole canvas.
    EXPECT_EQ (recorder.areas, (std::vector<juce::Rectangle<int>> { { 1, 2, 3, 4 }, { 0, 0, 40, 30 }, { 0, 0, 40, 30 } }));

    recorder.areas.clear();
    std::thread other ([&] {
        host->ModuleCanvas_InvalidateRect (canvas->id, 1, 2, 3, 4);
        host->ModuleCanvas_InvalidateRect (canvas->id, 10, 2, 3, 4);
    });
    // After the join both calls have certainly been made, yet this thread has not run its message
    // loop, so no repaint may have arrived.
    other.join();
    EXPECT_TRUE (recorder.areas.empty()) << "nothing before the message thread's next hand-over";
    ASSERT_TRUE (PumpMessagesUntil ([&] { return ! recorder.areas.empty(); }));
    // The areas cover x 1 to 4 and x 10 to 13 in the same rows. Their union starts at 1 and is 12
    // wide, so the gap between them is repainted too.
    EXPECT_EQ (recorder.areas, (std::vector<juce::Rectangle<int>> { { 1, 2, 12, 4 } })) << "both areas, in one repaint";
}

TEST_F (CanvasTest, ReportsEveryMouseEventButEnteringAndTheWheel)
{
    auto [canvas, record] = MakeCanvas (40, 30);
    const auto left = juce::ModifierKeys::leftButtonModifier, right = juce::ModifierKeys::rightButtonModifier;
    canvas->mouseEnter (Event (*canvas, { 1, 1 }, {}));
    canvas->mouseMove (Event (*canvas, { 2, 3 }, {}));
    canvas->mouseWheelMove (Event (*canvas, { 2, 3 }, {}), {});
    canvas->mouseDown (Event (*canvas, { 4, 5 }, right));
    canvas->mouseUp (Event (*canvas, { 4, 5 }, right));
    canvas->mouseDoubleClick (Event (*canvas, { 4, 5 }, right, 2));
    canvas->mouseDoubleClick (Event (*canvas, { 6, 7 }, left, 2));
    canvas->mouseExit (Event (*canvas, { 60, 7 }, {}));
    // The double click at (4, 5) is missing because it was made with the right button; only the
    // left one counts. Leaving is reported without a position.
    EXPECT_EQ (heard, (std::vector<std::string> { "moved 2,3", "right down 4,5", "right up 4,5", "double 6,7",
                                                 "exited" }));
}
