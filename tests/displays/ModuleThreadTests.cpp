/*
 * These tests change a live module's panel from threads other than the message thread and check
 * what each side sees. Widgets are created on the test's own thread through the host's Module
 * calls; a second thread, either rendering a block through processBlock or running a plain lambda,
 * then changes them through the same host object and reads the result back at once. The test joins
 * that thread before it looks at captured locals, so they need no lock. It then pumps messages
 * until the widgets have caught up and compares state, bounds or painted pixels. One test expects
 * the opposite: calls that leave widget and queue untouched and produce a log line.
 */
#include "support/AllocationCounter.h"
#include "DisplaysFixture.h"

#include "controls/KXCurveControl.h"
#include "controls/KXGuiADSREnvelope.h"
#include "displays/KXCanvas.h"
#include "displays/KXDigitalCounter.h"
#include "displays/KXImage.h"
#include "displays/KXLabel.h"
#include "displays/KXLine.h"
#include "midi/KXKeyboard.h"
#include "gui/ThreadSafeOperations.h"
#include "prefs/RealtimeLog.h"

#include <cstring>
#include <functional>
#include <thread>

namespace
{
// Used both for prepareToPlay and for the buffers handed to processBlock; keep them equal, because
// a block must not be larger than the size the processor was prepared for.
constexpr int BLOCK = 256;
// Side of the test frames and of the default widget bounds. With both equal a frame fills its
// widget, so the centre pixel shows the frame's colour.
constexpr int SIZE = 40;
// Opaque, pure colours that survive the lossless PNG round trip, which lets the tests compare
// pixels for equality without a tolerance.
const juce::Colour RED { 0xFFFF0000 }, GREEN { 0xFF00FF00 }, BLUE { 0xFF0000FF };

// Encodes a solid square as PNG bytes, so frames go through the host's load-from-memory call like
// a real image would.
juce::MemoryBlock Png (juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, SIZE, SIZE, true);
    // The Graphics is a temporary that dies at the end of this statement, so drawing is finished
    // before the image is encoded.
    juce::Graphics (image).fillAll (colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

/** A module whose audio block runs what the test hands it, on the thread that renders the block. */
class BlockModule : public NullModule
{
public:
    // Runs on whichever thread called processBlock, which is how a test gets its code onto the
    // rendering thread. An empty function makes the block do nothing.
    void Process (int, juce::MidiBuffer*, int) override
    {
        if (onBlock)
            onBlock();
    }

    // A plain function object without a lock: assign it only on the rendering thread between
    // blocks, or while no block is being rendered.
    std::function<void()> onBlock;
};

/** Whether two snapshots of the same size hold the same pixels. */
bool SamePixels (const juce::Image& a, const juce::Image& b)
{
    // Comes first because the loops below use the bounds of `a` for both images; a different size
    // counts as different pixels.
    if (a.getBounds() != b.getBounds())
        return false;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}
} // namespace

/** A real instance whose module changes its panel from other threads, the audio thread among them: the calls that
    the families allow anywhere take effect at once for the module, which reads them back, and the panel shows them
    at its next paint; the calls a family keeps on the message thread are still refused there with their line. */
class ModuleThreadOps : public InstanceFixture
{
protected:
    void SetUp() override
    {
        InstanceFixture::SetUp();
        // A fatal failure inside a helper only returns from that helper. The wrapper makes SetUp
        // stop too, so nothing below runs on a half-started instance.
        ASSERT_NO_FATAL_FAILURE (StartInstance (&module, 8));
        host = &Host();
        // Must come before the first processBlock; RenderBlockRunning relies on it and does not
        // prepare the processor again.
        processor->prepareToPlay (48000.0, BLOCK);
        ShowPanelOnTestDisplay (window, Core());
        // JUCE does not repaint a component that is not showing, so the tests that wait for
        // repaints would run into their wait without this.
        ASSERT_TRUE (Container().isShowing());
    }

    void TearDown() override
    {
        // The last function may hold references to locals of the finished test body, so it is
        // dropped before anything else can run a block.
        module.onBlock = nullptr;
        // Frees the widgets while the host still exists. Their records are fixture members and are
        // destroyed later, so no widget outlives the record it was created from.
        for (auto handle : handles)
            host->ModuleComponent_FreeComponent (handle);
        // The window does not own the panel and lives on after the base teardown, so the two are
        // separated first.
        window.removeChildComponent (Core().GetGuiManager());
        window.removeFromDesktop();
        InstanceFixture::TearDown();
    }

    // Creates the record a widget is built from and keeps it alive for the whole test. The
    // reference stays valid when more records are added, because the vector stores pointers and
    // its growth does not move the records.
    template <typename Record>
    Record& NewRecord (const char* name)
    {
        auto holder = std::make_unique<Record>();
        // Copies at most NAME_BYTES - 1 bytes, so a long name is cut and the last byte of the
        // field is left as the new record had it.
        std::strncpy (holder->name, name, ModuleComponent::NAME_BYTES - 1);
        auto& record = *holder;
        // Ownership moves to a pointer to the base type so that records of different kinds fit one
        // list. The reference is taken before this, since `holder` is empty afterwards.
        records.push_back (std::unique_ptr<ModuleComponent> (holder.release()));
        return record;
    }

    /** Remembers the handle for the teardown, places the widget and answers it as `Widget`. */
    template <typename Widget>
    Widget& Placed (KXHandle handle, juce::Rectangle<int> bounds = { 0, 0, SIZE, SIZE })
    {
        // EXPECT rather than ASSERT, because gtest's fatal checks cannot be used in a function
        // that returns a value.
        EXPECT_NE (handle, 0);
        handles.push_back (handle);
        auto* widget = dynamic_cast<Widget*> (Container().GetKXComponent (handle).get());
        EXPECT_NE (widget, nullptr);
        // Empty bounds mean that the widget keeps the bounds it has. The line and the canvas are
        // placed this way, since their own calls decide their geometry.
        if (widget != nullptr && ! bounds.isEmpty())
            widget->setBounds (bounds);
        return *widget;
    }

    /** An animation with a red, a green and a blue frame. */
    KXImage& ThreeFrameImage (juce::Point<int> at)
    {
        auto& image = Placed<KXImage> (host->ModuleImage_CreateImageGUIObject (&NewRecord<ModuleImage> ("frames"), true),
                                       { at.x, at.y, SIZE, SIZE });
        for (auto colour : { RED, GREEN, BLUE })
        {
            // Frames are appended in loop order, so index 0 is red, 1 is green and 2 is blue; the
            // painted colour therefore tells which frame is current.
            const auto png = Png (colour);
            host->ModuleImage_AddImageFromMemory (image.id, png.getData(), (long) png.getSize());
        }
        return image;
    }

    /** Renders one block on a thread of its own, running `inBlock` inside the module's process call; answers the
        allocations that thread made during the block. */
    long RenderBlockRunning (std::function<void()> inBlock)
    {
        // Stays at -1 unless the thread gets to its count, so a block that was not measured cannot
        // pass for one with zero allocations.
        long allocations = -1;
        std::thread audio ([&] {
            juce::AudioBuffer<float> buffer (2, BLOCK);
            juce::MidiBuffer midi;
            processor->processBlock (buffer, midi); // the first block may size what it needs
            // Installed after the warm-up block and before the counter starts, so neither the
            // first block's setup nor the move of the function is counted.
            module.onBlock = std::move (inBlock);
            ScopedAllocationCount count;
            processor->processBlock (buffer, midi);
            // Read before the function is cleared, as releasing what it captured is not part of
            // the block.
            allocations = count.Count();
            module.onBlock = nullptr;
        });
        // Joining also makes everything the block wrote visible to the caller, which reads the
        // captured results without further synchronisation.
        audio.join();
        return allocations;
    }

    /** The widget's pixels as they paint now. */
    static juce::Image Painted (juce::Component& widget)
    {
        // Paints synchronously into a new image, so it shows the widget's present state without
        // waiting for the window's next repaint. Call it on the message thread.
        return widget.createComponentSnapshot (widget.getLocalBounds(), false);
    }

    CapturingLogger log;
    BlockModule module;
    KXHost* host = nullptr;
    juce::Component window;
    // The module's side of each widget, owned here so that it lasts until after TearDown has freed
    // the handles.
    std::vector<std::unique_ptr<ModuleComponent>> records;
    // Filled by Placed. A widget created without going through Placed is not freed by TearDown.
    std::vector<KXHandle> handles;
};

// Sets an image frame, a curve's shape and a counter's value inside one rendered block, which must
// not allocate. The values are read back in that same block, then the message loop runs and the
// paint is checked, for the curve against a twin shaped on the test's thread.
TEST_F (ModuleThreadOps, ImageFrameCurvePointAndDigitsSetInTheAudioBlockAreReadBackAndPainted)
{
    auto& image = ThreeFrameImage ({ 0, 0 });
    ASSERT_EQ (image.GetNumberOfFrames(), 3);
    auto& curve = Placed<KXCurveControl> (host->ModuleCurve_CreateCurveGUIObject (&NewRecord<ModuleCurve> ("curve")),
                                          { 50, 0, 100, 60 });
    // The same curve shaped on the message thread: what the audio thread's curve must paint like.
    auto& twin = Placed<KXCurveControl> (host->ModuleCurve_CreateCurveGUIObject (&NewRecord<ModuleCurve> ("twin")),
                                         { 50, 100, 100, 60 });
    auto& digits = Placed<KXDigitalCounter> (host->ModuleDigitalCounter_CreateDigitalCounterGUIObject (
                                                 &NewRecord<ModuleDigitalCounter> ("digits"), 3),
                                             { 200, 0, 60, 30 });
    // Colours alike in every mouse state and no handles: the shared display's pointer, which other tests move, may
    // rest over one of the two.
    for (auto* c : { &curve, &twin })
    {
        host->ModuleCurve_SetCurveColor (c->id, juce::Colours::white, CURVE_ALL_STATES);
        host->ModuleCurve_SetBackgroundColor (c->id, juce::Colours::black, CURVE_ALL_STATES);
        host->ModuleCurve_SetDottedLineColor (c->id, juce::Colours::grey, CURVE_ALL_STATES);
        host->ModuleCurve_SetBorderColor (c->id, juce::Colours::grey, CURVE_ALL_STATES);
        host->ModuleCurve_SetEditable (c->id, false);
    }
    host->ModuleCurve_SetControlPoint1 (twin.id, 0.9f, 0.1f, false);
    host->ModuleCurve_SetCurveThickness (twin.id, 3.0f);
    // Taken before the block so the test can prove a visible change. Matching the twin alone would
    // also succeed if the shaping calls had no effect on either curve.
    const auto curveBefore = Painted (curve);
    auto& digitRepaints = RepaintRecorder::RecordRepaints (digits);

    // The starting values differ from the expected ones, so a read that did not happen fails its
    // check.
    int frameRead = -1;
    float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    int digitsRead = -1;
    const long allocations = RenderBlockRunning ([&] {
        // Everything from here to the end of the lambda runs inside the allocation count. The
        // reads therefore go into locals that already exist.
        host->ModuleImage_SetCurrentFrame (image.id, 2);
        frameRead = host->ModuleImage_GetCurrentFrame (image.id);
        host->ModuleCurve_SetControlPoint1 (curve.id, 0.9f, 0.1f, false);
        host->ModuleCurve_SetCurveThickness (curve.id, 3.0f);
        host->ModuleCurve_GetNormalizedControlPts (curve.id, x1, y1, x2, y2);
        host->ModuleComponent_UpdateGUIValue (digits.id, 42, false);
        // Read from the widget itself, still on the audio thread, to show that the new value holds
        // before any message has been handled.
        digitsRead = digits.GetValue();
    });
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (frameRead, 2);
    EXPECT_EQ (juce::Point<float> (x1, y1), juce::Point<float> (0.9f, 0.1f));
    EXPECT_EQ (digitsRead, 42);

    // The widgets were not touched on the audio thread; the next hand-over repaints them from their model.
    auto& imageRepaints = RepaintRecorder::RecordRepaints (image);
    auto& curveRepaints = RepaintRecorder::RecordRepaints (curve);
    // All three widgets must have asked for a repaint. Waiting for just one could leave another
    // still showing its old model in the pixel checks below.
    ASSERT_TRUE (PumpMessagesUntil ([&] {
        return ! imageRepaints.areas.empty() && ! curveRepaints.areas.empty() && ! digitRepaints.areas.empty();
    }));
    // Drops the cached images the widgets held while repaints were recorded. The recorder
    // references are not read past this point.
    image.setCachedComponentImage (nullptr);
    curve.setCachedComponentImage (nullptr);
    digits.setCachedComponentImage (nullptr);

    EXPECT_EQ (Painted (image).getPixelAt (SIZE / 2, SIZE / 2), BLUE) << "frame 2 painted";
    // The two curves sit at different places but both measure 100 by 60. Snapshots use local
    // coordinates, so they can be compared pixel by pixel.
    const auto curveAfter = Painted (curve);
    EXPECT_FALSE (SamePixels (curveAfter, curveBefore));
    EXPECT_TRUE (SamePixels (curveAfter, Painted (twin))) << "painted as if shaped on the message thread";
    EXPECT_EQ (digits.GetValue(), 42);
    EXPECT_TRUE (digits.IsNumberMode());
}

// Walks a table of calls across the families. Each call must raise no thread complaint in the log,
// be readable at once where the row has a value to read, and reach the widget once messages are
// pumped.
TEST_F (ModuleThreadOps, FamiliesAllowedAnywhereTakeCallsFromAModuleThread)
{
    auto& image = ThreeFrameImage ({ 0, 0 });
    auto& curve = Placed<KXCurveControl> (host->ModuleCurve_CreateCurveGUIObject (&NewRecord<ModuleCurve> ("curve")),
                                          { 50, 0, 100, 60 });
    auto& line = Placed<KXLine> (host->ModuleLine_CreateLineGUIObject (&NewRecord<ModuleLine> ("line")), {});
    auto& canvas = Placed<KXCanvas> (
        host->ModuleCanvas_CreateImageGUIObject (&NewRecord<ModuleCanvas> ("canvas"), SIZE, SIZE), {});
    auto& label = Placed<KXLabel> (
        host->ModuleLabel_CreateLabelGUIObject (&NewRecord<ModuleLabel> ("label"), "text"), { 0, 200, 80, 20 });
    auto& envelope = Placed<KXGuiADSREnvelope> (
        host->ModuleADSRGui_CreateADSRObject (&NewRecord<ModuleADSRGui> ("envelope")), { 300, 200, 200, 100 });
    // The cast holds because this widget was created from a ModuleLine record a few lines up.
    auto& lineRecord = *static_cast<ModuleLine*> (line.moduleComponent);

    struct Case
    {
        const char* what;
        std::function<void()> call;    // on the module's thread
        std::function<bool()> readBack; // on the module's thread, right after the call
        std::function<bool()> shown;    // on the message thread, once the hand-over ran
    };
    // Rows run in order and share widgets, so their order matters: setting frame 7 of three frames
    // must give index 2 before the later row clears the list.
    const Case cases[] = {
        { "image frame", [&] { host->ModuleImage_SetCurrentFrame (image.id, 7); },
          [&] { return host->ModuleImage_GetCurrentFrame (image.id) == 2; }, // clamped to the last frame
          [&] { return image.GetCurrentFrame() == 2; } },
        { "image animation", [&] { host->ModuleImage_StartAnimation (image.id, ANIMATE_FORWARD, true, 20, 0); },
          [&] { return image.GetAnimateMode() == ANIMATE_FORWARD && image.IsLooping(); },
          [&] { return image.isTimerRunning(); } },
        { "image frame list", [&] { host->ModuleImage_Clear (image.id); },
          [&] { return true; }, // queued: the count follows on the message thread
          [&] { return host->ModuleImage_GetNumberOfFrames (image.id) == 0; } },
        { "curve type and range",
          [&] {
              // With the range widened to 0..2 and the end value at 2, the curve's position at x =
              // 1 must be (1, 2).
              host->ModuleCurve_SetCurveType (curve.id, CURVE_CUBIC);
              host->ModuleCurve_SetRange (curve.id, 0.0f, 2.0f);
              host->ModuleCurve_SetEndValue (curve.id, 2.0f);
          },
          [&] {
              return host->ModuleCurve_GetCurveType (curve.id) == CURVE_CUBIC
                     && host->ModuleCurve_GetCurvePosition (curve.id, 1.0f) == juce::Point<float> (1.0f, 2.0f);
          },
          [&] { return curve.curveType.load() == CURVE_CUBIC; } },
        { "curve editable", [&] { host->ModuleCurve_SetEditable (curve.id, false); },
          [&] { return ! host->ModuleCurve_IsEditable (curve.id); },
          [&] {
              // Both start as true, so the check passes only if the widget itself reports that it
              // ignores clicks.
              bool self = true, children = true;
              curve.getInterceptsMouseClicks (self, children);
              return ! self;
          } },
        { "line points",
          [&] {
              host->ModuleLine_SetLineWidth (line.id, 2.0f);
              // The two ends span 100 by 50 from (10, 20). With a line width of 2 the expected
              // bounds grow by 1 on each side, giving (9, 19, 102, 52).
              host->ModuleLine_SetPosition (line.id, 10, 20, 110, 70);
          },
          [&] {
              int32_t bounds[4];
              // The record keeps the bounds as four 32-bit integers (x, y, width, height) inside a
              // raw byte area. Copying them out avoids reading through a pointer of the wrong type
              // or alignment.
              std::memcpy (bounds, lineRecord.moduleArea + ModuleLine::BOUNDS_IN_MODULE_AREA, sizeof (bounds));
              return juce::Rectangle<int> (bounds[0], bounds[1], bounds[2], bounds[3])
                     == juce::Rectangle<int> (9, 19, 102, 52);
          },
          [&] { return line.getBounds() == juce::Rectangle<int> (9, 19, 102, 52); } },
        { "canvas density", [&] { host->ModuleCanvas_SetHighDensity (canvas.id, true); },
          [&] { return canvas.IsHighDensity(); },
          [&] { return ! canvas.getTransform().isIdentity(); } },
        { "label colour", [&] { host->ModuleLabel_SetTextColor (label.id, 0, 0, 255, 255); },
          [&] { return true; }, // queued for the widget
          [&] { return label.findColour (juce::Label::textColourId) == BLUE; } },
        { "envelope range", [&] { host->ModuleADSRGui_SetAttackRange (envelope.id, 0.0, 4.0); },
          [&] { return true; }, // queued for the editor
          [&] { return envelope.GetSegment (KXGuiADSREnvelope::ATTACK)->xMaximum == 4.0; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        bool readBack = false;
        // Joined at once, so cases do not overlap and `readBack` can be a plain bool. No messages
        // are pumped in between, so the read-back cannot depend on the hand-over.
        std::thread ([&] {
            c.call();
            readBack = c.readBack();
        }).join();
        EXPECT_TRUE (readBack);
        EXPECT_TRUE (PumpMessagesUntil (c.shown));
    }
    // Drained before the log is read, so that lines written by the worker threads are in it;
    // otherwise the loop could pass just because they had not arrived.
    RealtimeLog::Drain();
    for (const auto& line : log.Lines())
        EXPECT_FALSE (line.contains ("called off the message thread")) << line;
}

// Frames added off the message thread join the list later, while the current index changes at
// once. An index set in between must survive until its frame exists.
TEST_F (ModuleThreadOps, ImageFramesQueuedOffTheMessageThreadKeepTheFrameSetMeanwhile)
{
    auto& image = Placed<KXImage> (host->ModuleImage_CreateImageGUIObject (&NewRecord<ModuleImage> ("late"), true));
    const auto red = Png (RED), green = Png (GREEN);
    std::thread ([&] {
        host->ModuleImage_AddImageFromMemory (image.id, red.getData(), (long) red.getSize());
        host->ModuleImage_AddImageFromMemory (image.id, green.getData(), (long) green.getSize());
        // At this moment the list is still empty. Clamping to it would lose index 1, and red or
        // nothing would be painted instead of green.
        host->ModuleImage_SetCurrentFrame (image.id, 1);
    }).join();
    EXPECT_EQ (image.GetCurrentFrame(), 1) << "not clamped to the list as it was";
    ASSERT_TRUE (PumpMessagesUntil ([&] { return image.GetNumberOfFrames() == 2; }));
    EXPECT_EQ (image.GetCurrentFrame(), 1);
    EXPECT_EQ (Painted (image).getPixelAt (SIZE / 2, SIZE / 2), GREEN);
}

// The justification and middle C calls belong to the message thread: from elsewhere they must
// change nothing, queue nothing and leave one recognisable log line each.
TEST_F (ModuleThreadOps, CallsAFamilyKeepsOnTheMessageThreadAreRefusedElsewhere)
{
    auto& digits = Placed<KXDigitalCounter> (host->ModuleDigitalCounter_CreateDigitalCounterGUIObject (
                                                 &NewRecord<ModuleDigitalCounter> ("digits"), 3),
                                             { 200, 0, 60, 30 });
    auto& keyboard = Placed<KXKeyboard> (
        host->ModuleKeyboard_CreateKeyboardGUIObject (&NewRecord<ModuleKeyboard> ("keys"), 0), { 0, 300, 400, 80 });
    const int justification = digits.GetJustificationFlags();
    const int octave = host->ModuleKeyboard_GetOctaveForMiddleC (keyboard.id);

    std::thread ([&] {
        host->ModuleDigitalCounter_SetJustificationFlags (digits.id, TEXT_RIGHT);
        // One more than the value read above, so the new octave would be told apart from the old
        // one if the call were accepted.
        host->ModuleKeyboard_SetOctaveForMiddleC (keyboard.id, octave + 1);
    }).join();
    // No messages have been pumped since the join, so a call that had been queued would still be
    // counted here.
    EXPECT_EQ (Core().GetDeferredQueue()->NumPending(), 0) << "refused, not queued";
    EXPECT_EQ (digits.GetJustificationFlags(), justification);
    EXPECT_EQ (host->ModuleKeyboard_GetOctaveForMiddleC (keyboard.id), octave);
    RealtimeLog::Drain();
    for (const char* line : { "ModuleDigitalCounter_SetJustificationFlags: called off the message thread",
                              "ModuleKeyboard_SetOctaveForMiddleC: called off the message thread" })
        EXPECT_GE (log.IndexOfPrefix (line), 0) << line;
}
