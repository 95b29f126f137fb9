/*
 * Tests the image widget through the plug-in's host interface, from added art to painted pixels.
 * The ImageOps fixture creates a processor, loads a resource tree made in memory and hands out
 * image handles; the tests then call the host with a handle and look at frames, pixels, reference
 * counts, log lines or the widget's timer. Ticks and mouse events are mostly made by calling the
 * widget directly, so those tests need no waiting. The last fixture starts from the built module
 * package instead and lets the real timers run. Both fixtures destroy the processor before the
 * temporary home is torn down.
 */
#include "GifWriter.h"

#include "core/interface/KXHost.h"
#include "core/interface/ModuleComponent.h"
#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "displays/KXImage.h"
#include "editor/GuiManager.h"
#include "gui/KXContainer.h"
#include "gui/ResourceManager.h"
#include "prefs/KXPrefs.h"
#include "support/CapturingLogger.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
// The same values as the first three entries of the test GIF's table. PNG and GIF keep them
// exactly, so painted pixels can be compared for equality.
const juce::Colour RED { 0xFFFF0000 }, GREEN { 0xFF00FF00 }, BLUE { 0xFF0000FF };
constexpr int GIF_SIZE = 6;

juce::MemoryBlock Png (int width, int height, juce::Colour colour)
{
    juce::Image image (juce::Image::ARGB, width, height, true);
    juce::Graphics (image).fillAll (colour);
    juce::MemoryOutputStream out;
    juce::PNGImageFormat().writeImageToStream (image, out);
    return out.getMemoryBlock();
}

/** A picture of noise, so its compressed data is long enough to cut in many places. */
juce::Image Noise (int side)
{
    juce::Image image (juce::Image::RGB, side, side, false);
    // Seeded with the side, so a given size yields the same noise on each run and the cuts fall at
    // the same places in it.
    juce::Random random (side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            image.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt() | 0xff000000u));
    return image;
}

// Takes the format as an rvalue reference so that a call can pass a temporary, while
// `writeImageToStream` still gets an object it may change.
juce::MemoryBlock Encoded (juce::ImageFileFormat&& format, const juce::Image& image)
{
    juce::MemoryOutputStream out;
    format.writeImageToStream (image, out);
    return out.getMemoryBlock();
}

// Copies all but the last `by` bytes. `by` must not exceed the size, since the subtraction is
// unsigned and would wrap round.
juce::MemoryBlock CutShort (const juce::MemoryBlock& bytes, size_t by)
{
    return juce::MemoryBlock (bytes.getData(), bytes.getSize() - by);
}

/** Three full-size frames: red, green, and blue with a transparent left half. */
juce::MemoryBlock ThreeFrameGif()
{
    // Index 3, black, appears only where the last frame is transparent; if transparency were
    // ignored, those pixels would come out black instead of empty.
    GifWriter writer (GIF_SIZE, GIF_SIZE, { 0xFF0000, 0x00FF00, 0x0000FF, 0x000000 });
    for (int colour = 0; colour < 3; ++colour)
    {
        GifWriter::Picture picture;
        picture.width = picture.height = GIF_SIZE;
        // In the blue frame `i % GIF_SIZE` is the column, so columns 0 to 2 get index 3 and
        // columns 3 to 5 get blue. Pixel (1, 3) is i = 19, column 1, and so transparent; pixel (4,
        // 3) is i = 22, column 4, and so blue.
        for (int i = 0; i < GIF_SIZE * GIF_SIZE; ++i)
            picture.indices.push_back ((uint8_t) (colour == 2 && i % GIF_SIZE < GIF_SIZE / 2 ? 3 : colour));
        picture.transparentIndex = colour == 2 ? 3 : -1;
        writer.AddPicture (picture);
    }
    return writer.Finish();
}

juce::MemoryBlock BrokenGif()
{
    GifWriter writer (2, 2, { 0, 0xFFFFFF });
    // Read as 3-bit codes from the lowest bit, the two bytes give 4, 1 and 7: a clear, a plain
    // colour, then a code beyond 6, the first one free after a clear.
    writer.AddRawImage (0, 0, 2, 2, 2, { 0xCC, 0x01 }); // a code past the table
    return writer.Finish();
}

/** Writes down what the host tells an image's record. */
class ImageRecord : public ModuleImage
{
public:
    // Copies at most NAME_BYTES - 1 characters, so a longer name is cut.
    explicit ImageRecord (const char* recordName) { std::strncpy (name, recordName, NAME_BYTES - 1); }
    // Calls are kept as text in order of arrival, so one comparison checks their kind, order and
    // position.
    void MouseMoved (int x, int y, int) override { heard.push_back ("moved " + std::to_string (x) + " " + std::to_string (y)); }
    void LeftDoubleClick (int, int, int) override { heard.push_back ("double"); }
    std::vector<std::string> heard;
};
} // namespace

/** A real plug-in instance without module code whose resource tree names a few images, and images made through
    its host interface. */
class ImageOps : public TempHome
{
protected:
    void SetUp() override
    {
        // The temporary home must be ready before the processor exists, and it outlasts the
        // processor in TearDown.
        TempHome::SetUp();
        processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
        core = processor->GetCore();

        juce::ValueTree resources ("resources");
        juce::ValueTree names ("image");
        // Enters a resource in two places: its id, type and bytes under `resources`, and its name
        // pointing to that id in the lookup. Host calls then use the name, such as "red", while
        // `References` uses the id, such as "a1".
        auto add = [&] (const char* resourceName, const char* id, const juce::MemoryBlock& data) {
            juce::ValueTree r ("r");
            r.setProperty ("id", id, nullptr);
            r.setProperty ("type", CorvResource::TYPE_IMAGE, nullptr);
            r.setProperty ("data", data, nullptr);
            resources.appendChild (r, nullptr);
            names.setProperty (resourceName, id, nullptr);
        };
        add ("red", "a1", Png (4, 4, RED));
        add ("blue-hi", "a2", Png (8, 8, BLUE));
        add ("spinner", "a3", ThreeFrameGif());
        add ("broken", "a4", BrokenGif());
        // The length of 10 leaves out the terminating zero. Nothing adds this entry to an image,
        // so its reference count also serves as a baseline.
        add ("not-an-image", "a5", juce::MemoryBlock ("plain text", 10));
        add ("cut-png", "a6", CutShort (Encoded (juce::PNGImageFormat(), Noise (32)), 20));
        add ("cut-jpeg", "a7", CutShort (Encoded (juce::JPEGImageFormat(), Noise (32)), 20));
        juce::ValueTree lookup ("resourceLookup");
        lookup.appendChild (names, nullptr);
        juce::ValueTree tree ("rez");
        tree.setProperty ("apiVersion", 8, nullptr);
        tree.appendChild (resources, nullptr);
        tree.appendChild (lookup, nullptr);
        // A failed assertion here ends SetUp and skips the test body, but TearDown still runs.
        // `handles` is empty then, so `host` is not used while null.
        ASSERT_TRUE (Container().Load (tree));
        host = core->GetHost();
        ASSERT_NE (host, nullptr);
    }

    void TearDown() override
    {
        // The order matters: components are freed while the host still exists, then the processor
        // goes, and the records go last because the host was given plain pointers to them. Leaving
        // this to the destructor would drop the records first, as members are destroyed in reverse
        // order of declaration.
        for (auto handle : handles)
            host->ModuleComponent_FreeComponent (handle);
        processor.reset();
        records.clear();
        ASSERT_EQ (KXPrefs::getWithoutCreating(), nullptr) << "an instance outlived its test";
        TempHome::TearDown();
    }

    KXContainer& Container() { return *core->GetGuiManager()->GetContainer(); }

    // Creates an image with a record of its own and enters both for TearDown. The widget gets the
    // GIF's size, so painted positions match GIF pixels. A test that makes one image finds its
    // record at `records[0]`.
    KXHandle MakeImage (bool animation, const char* name = "picture")
    {
        records.push_back (std::make_unique<ImageRecord> (name));
        const auto handle = host->ModuleImage_CreateImageGUIObject (records.back().get(), animation);
        EXPECT_NE (handle, 0);
        handles.push_back (handle);
        host->ModuleComponent_SetSize (handle, GIF_SIZE, GIF_SIZE);
        return handle;
    }

    // The handle must belong to a live image. The check is an EXPECT because ASSERT can't be used
    // in a function that returns a value.
    KXImage& ImageOf (KXHandle handle)
    {
        auto* image = dynamic_cast<KXImage*> (Container().GetKXComponent (handle).get());
        EXPECT_NE (image, nullptr);
        return *image;
    }

    /** The colour the widget paints at (x, y). */
    juce::Colour PaintedAt (KXHandle handle, int x, int y)
    {
        // Calls `paint` directly on a cleared ARGB canvas, so no window is needed and a pixel the
        // widget leaves alone reads as alpha 0. The canvas has the widget's size, and x and y must
        // lie inside it.
        auto& widget = ImageOf (handle);
        juce::Image canvas (juce::Image::ARGB, widget.getWidth(), widget.getHeight(), true);
        juce::Graphics g (canvas);
        widget.paint (g);
        return canvas.getPixelAt (x, y);
    }

    // Gives 0 for a missing record as well as for one without references. Loading the tree may
    // itself hold references, so tests compare with a count taken earlier rather than with a fixed
    // number.
    static int References (const char* id)
    {
        auto* record = ResourceManager::FindResource (ResourceManager::IdFromText (id), false);
        return record != nullptr ? record->getReferenceCount() : 0;
    }

    // Declared first and so destroyed last, which keeps it in place while the other members go.
    CapturingLogger log;
    std::unique_ptr<KxpluginAudioProcessor> processor;
    KXCore* core = nullptr;
    KXHost* host = nullptr;
    // Held by pointer, so a record keeps its address when the vector grows; the host has been
    // given that address.
    std::vector<std::unique_ptr<ImageRecord>> records;
    std::vector<KXHandle> handles;
};

TEST_F (ImageOps, AddsFramesFromNamedResourcesAndHoldsThem)
{
    const auto h = MakeImage (true);
    // Taken after the image is made but before it gets any art, so later differences come from its
    // frames alone.
    const int gifBase = References ("a3"), redBase = References ("a1"), blueBase = References ("a2");

    host->ModuleImage_AddNewImage (h, "red");
    host->ModuleImage_AddNewImage (h, "spinner"); // one frame per GIF image
    host->ModuleImage_AddNewImage (h, "unknown");
    host->ModuleImage_AddNewImage (h, "broken");
    // One frame from "red" and three from "spinner"; the unknown name and the broken GIF add none,
    // not even an empty frame.
    EXPECT_EQ (host->ModuleImage_GetNumberOfFrames (h), 4);
    EXPECT_GE (log.IndexOfPrefix ("KXImage: GIF resource"), 0);
    EXPECT_EQ (References ("a1"), redBase + 1);
    EXPECT_EQ (References ("a3"), gifBase + 1) << "only the first GIF frame holds the resource";
    // Nothing here touches "a5", so equal counts mean that the refused GIF left no reference
    // behind.
    EXPECT_EQ (References ("a4"), References ("a5")) << "a refused GIF holds nothing";

    juce::Array<CorvResource*> used;
    ImageOf (h).GetResourcesUsed (used);
    // Two resources for four frames: the GIF is listed once although three frames come from it.
    EXPECT_EQ (used.size(), 2);

    // Frame 3 is the last of the four. It is set now so that the check after the clear can show
    // that neither replacing nor removing frames moves the number.
    host->ModuleImage_SetCurrentFrame (h, 3);
    // Setting replaces where adding appends: the count falls to the GIF's three frames, and the
    // reference to "red" is given back.
    host->ModuleImage_SetCurrentImage (h, "spinner");
    EXPECT_EQ (host->ModuleImage_GetNumberOfFrames (h), 3);
    EXPECT_EQ (References ("a1"), redBase);

    // A pair: the plain image as the low-quality art, its twin as the full art.
    host->ModuleImage_SetCurrentImages (h, "red", "blue-hi");
    // A pair with an unknown twin still adds a frame, which makes two with the pair set just
    // before.
    host->ModuleImage_AddNewImagePair (h, "red", "unknown");
    EXPECT_EQ (host->ModuleImage_GetNumberOfFrames (h), 2);
    const auto* pair = ImageOf (h).GetFrame (0);
    EXPECT_TRUE (pair->hasLow && pair->hasFull);
    EXPECT_EQ (References ("a2"), blueBase + 1);
    // Replacing the GIF's frames has released its single reference.
    EXPECT_EQ (References ("a3"), gifBase);

    host->ModuleImage_Clear (h);
    EXPECT_EQ (host->ModuleImage_GetNumberOfFrames (h), 0);
    EXPECT_EQ (host->ModuleImage_GetCurrentFrame (h), 3) << "the current frame keeps its number";
    EXPECT_EQ (References ("a1"), redBase);
    EXPECT_EQ (References ("a2"), blueBase);
}

TEST_F (ImageOps, PaintsTheFirstOrTheCurrentFrameKeepingTransparency)
{
    const auto still = MakeImage (false, "still");
    const auto animation = MakeImage (true, "animation");
    for (auto h : { still, animation })
        host->ModuleImage_AddNewImage (h, "spinner");

    // The still image paints its first frame whatever the current frame is, so it stays red after
    // being set to 2; the animation follows the number.
    host->ModuleImage_SetCurrentFrame (still, 2);
    host->ModuleImage_SetCurrentFrame (animation, 1);
    EXPECT_EQ (PaintedAt (still, 4, 3), RED);
    EXPECT_EQ (PaintedAt (animation, 4, 3), GREEN);

    // Full-size frames are not laid over one another: the blue frame's transparent half shows nothing.
    host->ModuleImage_SetCurrentFrame (animation, 2);
    // Column 4 lies in the opaque half of the blue frame and column 1 in the transparent half.
    // Green at column 1 would mean that the previous frame shows through.
    EXPECT_EQ (PaintedAt (animation, 4, 3), BLUE);
    EXPECT_EQ (PaintedAt (animation, 1, 3).getAlpha(), 0);

    // The current frame is still set to 2 although no frames are left, so painting has to cope
    // with a number that has no frame behind it.
    host->ModuleImage_Clear (animation);
    EXPECT_EQ (PaintedAt (animation, 4, 3).getAlpha(), 0);
}

TEST_F (ImageOps, TakesFramesFromModuleBytes)
{
    const auto h = MakeImage (true);
    const auto png = Png (3, 3, GREEN);
    const auto gif = ThreeFrameGif();
    const char garbage[] = "neither GIF nor PNG";

    host->ModuleImage_AddImageFromMemory (h, png.getData(), (long) png.getSize());
    host->ModuleImage_AddImageFromMemory (h, garbage, (long) sizeof (garbage)); // an empty frame all the same
    host->ModuleImage_AddImageFromMemory (h, gif.getData(), (long) gif.getSize());
    const auto broken = BrokenGif();
    host->ModuleImage_AddImageFromMemory (h, broken.getData(), (long) broken.getSize());
    host->ModuleImage_AddImageFromMemory (h, nullptr, 100);
    // The PNG gives one frame, the garbage an empty one and the GIF three, which makes five. The
    // broken GIF and the null pointer add one more between them, at index 5 and without art.
    ASSERT_EQ (host->ModuleImage_GetNumberOfFrames (h), 6);
    EXPECT_TRUE (ImageOf (h).GetFrame (0)->HasArt());
    EXPECT_FALSE (ImageOf (h).GetFrame (1)->HasArt());
    EXPECT_FALSE (ImageOf (h).GetFrame (5)->HasArt());

    host->ModuleImage_SetCurrentFrame (h, 0);
    // The PNG is 3 by 3 in a 6 by 6 widget. Pixel (2, 2) is covered whether the art is drawn from
    // the corner at its own size or stretched.
    EXPECT_EQ (PaintedAt (h, 2, 2), GREEN);
    // Index 2 is the GIF's first image, after the PNG at 0 and the empty frame at 1.
    host->ModuleImage_SetCurrentFrame (h, 2);
    EXPECT_EQ (PaintedAt (h, 2, 2), RED);
}

TEST_F (ImageOps, CutOrLyingArtIsAnEmptyFrameWithALogLine)
{
    const auto h = MakeImage (true);
    const auto png = Encoded (juce::PNGImageFormat(), Noise (32));
    const auto jpeg = Encoded (juce::JPEGImageFormat(), Noise (32));
    // A JPEG whose frame header claims 60000 by 60000 pixels.
    auto huge = jpeg;
    // Looks for the baseline frame header, marked 0xFF 0xC0. Height and width lie 5 and 7 bytes
    // after the marker, high byte first, and 0xEA60 is 60000. The bound on `i + 8` keeps the
    // writes inside the data.
    for (size_t i = 0; i + 8 < huge.getSize(); ++i)
        if ((juce::uint8) huge[i] == 0xff && (juce::uint8) huge[i + 1] == 0xc0)
        {
            huge[i + 5] = (char) 0xea; huge[i + 6] = (char) 0x60;
            huge[i + 7] = (char) 0xea; huge[i + 8] = (char) 0x60;
            break;
        }

    // The shapes of the kept crash inputs: PNG and JPEG files cut 10 to 40 bytes short.
    struct Case { juce::String name; juce::MemoryBlock bytes; };
    std::vector<Case> cases;
    for (size_t by : { 10, 20, 30, 40 })
    {
        cases.push_back ({ "PNG cut by " + juce::String ((int) by), CutShort (png, by) });
        cases.push_back ({ "JPEG cut by " + juce::String ((int) by), CutShort (jpeg, by) });
    }
    cases.push_back ({ "JPEG over the pixel cap", huge });
    // Enough to be recognised as a JPEG, with nothing after it to decode.
    cases.push_back ({ "JPEG signature alone", juce::MemoryBlock ("\xff\xd8\xff", 3) });

    int frames = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Cleared for each case, so a line found below was written for this case and not an
        // earlier one.
        log.Clear();
        host->ModuleImage_AddImageFromMemory (h, c.bytes.getData(), (long) c.bytes.getSize());
        // Undecodable art still takes a place, so the count must grow by one per case. The check
        // is an ASSERT because the next line reads the frame at `frames - 1`, which has to exist.
        ASSERT_EQ (host->ModuleImage_GetNumberOfFrames (h), ++frames);
        EXPECT_FALSE (ImageOf (h).GetFrame (frames - 1)->HasArt());
        EXPECT_GE (log.IndexOfPrefix ("Image \"artwork\" is not decoded: "), 0);
    }

    // Whole files still decode, JPEG included; named resources cut short are empty frames, with a log line.
    host->ModuleImage_AddImageFromMemory (h, jpeg.getData(), (long) jpeg.getSize());
    host->ModuleImage_AddImageFromMemory (h, png.getData(), (long) png.getSize());
    EXPECT_TRUE (ImageOf (h).GetFrame (frames)->HasArt());
    EXPECT_TRUE (ImageOf (h).GetFrame (frames + 1)->HasArt());
    log.Clear();
    host->ModuleImage_AddNewImage (h, "cut-png");
    host->ModuleImage_AddNewImage (h, "cut-jpeg");
    // The two whole files sit at `frames` and `frames + 1`, and the two cut resources follow them.
    // Unlike a broken GIF resource, a cut PNG or JPEG resource does add a frame, only an empty
    // one.
    ASSERT_EQ (host->ModuleImage_GetNumberOfFrames (h), frames + 4);
    EXPECT_FALSE (ImageOf (h).GetFrame (frames + 2)->HasArt());
    EXPECT_FALSE (ImageOf (h).GetFrame (frames + 3)->HasArt());
    EXPECT_GE (log.IndexOfPrefix ("Image \"artwork\" is not decoded: "), 0);
}

TEST_F (ImageOps, StepsThroughTheFramesInEachMode)
{
    struct Case
    {
        const char* name;
        AnimationMode mode;
        bool loop;
        int start;
        std::vector<int> frames; // the start frame, then one per tick; -1 marks where the timer has stopped
    };
    // All cases use three frames, 0 to 2. A run that plays once stays on its last frame for one
    // more tick, and that tick stops the timer: forward from 0 gives 1, 2, 2 and then a stopped
    // timer. Bouncing shows an end frame for two ticks before turning, while plain looping jumps
    // from 2 straight to 0. A start of 3 is taken as 2, and -4 when playing backward also begins
    // at 2.
    const Case cases[] = {
        { "forward, looping", ANIMATE_FORWARD, true, 0, { 0, 1, 2, 0, 1, 2, 0 } },
        { "forward, once", ANIMATE_FORWARD, false, 0, { 0, 1, 2, 2, -1 } },
        { "backward, once", ANIMATE_BACKWARD, false, 2, { 2, 1, 0, 0, -1 } },
        { "backward, looping", ANIMATE_BACKWARD, true, 1, { 1, 0, 2, 1, 0, 2 } },
        { "bouncing to the first, looping", ANIMATE_BOUNCE_END_AT_FIRST, true, 2, { 2, 1, 0, 0, 1, 2, 2, 1, 0, 0 } },
        { "bouncing to the first, once", ANIMATE_BOUNCE_END_AT_FIRST, false, 2, { 2, 1, 0, 0, -1 } },
        { "bouncing to the last, once", ANIMATE_BOUNCE_END_AT_LAST, false, 0, { 0, 1, 2, 2, -1 } },
        { "bouncing to the last, looping", ANIMATE_BOUNCE_END_AT_LAST, true, 0, { 0, 1, 2, 2, 1, 0, 0, 1 } },
        { "start past the end", ANIMATE_FORWARD, false, 3, { 2, 2, -1 } },
        { "negative start backward", ANIMATE_BACKWARD, false, -4, { 2, 1 } },
    };

    const auto h = MakeImage (true);
    host->ModuleImage_AddNewImage (h, "spinner");
    // The same widget serves all cases, so a start must also override the direction and frame left
    // by the case before.
    auto& image = ImageOf (h);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        host->ModuleImage_StartAnimation (h, c.mode, c.loop, 40, c.start);
        ASSERT_TRUE (image.isTimerRunning());
        EXPECT_EQ (host->ModuleImage_GetCurrentFrame (h), c.frames[0]);
        for (size_t i = 1; i < c.frames.size(); ++i)
        {
            // The marker stands for no tick; the tick before it must already have stopped the
            // timer.
            if (c.frames[i] < 0)
            {
                EXPECT_FALSE (image.isTimerRunning()) << "after tick " << i - 1;
                continue;
            }
            // Ticks are made by hand. The test dispatches no messages, so the 40 ms timer adds
            // none of its own.
            image.timerCallback();
            EXPECT_EQ (host->ModuleImage_GetCurrentFrame (h), c.frames[i]) << "tick " << i;
        }
        // Looping cases leave the timer running; stopping it here makes the next case's first
        // check prove that its own start set the timer going.
        image.stopTimer();
    }

    // After a stop at either end, `Animate` plays the next whole cycle back the other way.
    for (auto mode : { ANIMATE_BOUNCE_END_AT_LAST, ANIMATE_BOUNCE_END_AT_FIRST })
    {
        SCOPED_TRACE (mode);
        // Starts at the opposite end from the one where the mode stops, so three ticks play the
        // run out: from 0 they show 1, 2 and 2.
        const int start = mode == ANIMATE_BOUNCE_END_AT_LAST ? 0 : 2;
        host->ModuleImage_StartAnimation (h, mode, false, 40, start);
        for (int i = 0; i < 3; ++i)
            image.timerCallback();
        ASSERT_FALSE (image.isTimerRunning());
        host->ModuleImage_Animate (h, false);
        std::vector<int> seen;
        // The limit of 10 ends the loop if the timer never stops; the list is then longer than the
        // six expected entries and the comparison fails.
        while (image.isTimerRunning() && seen.size() < 10)
        {
            image.timerCallback();
            seen.push_back (host->ModuleImage_GetCurrentFrame (h));
        }
        // From frame 2 the cycle runs back to 0, holds it for a tick, and returns to 2, where the
        // second showing is the tick that stops the timer.
        const std::vector<int> expected = start == 0 ? std::vector<int> { 1, 0, 0, 1, 2, 2 }
                                                     : std::vector<int> { 1, 2, 2, 1, 0, 0 };
        EXPECT_EQ (seen, expected);
    }
}

TEST_F (ImageOps, TakesTheModulesSpeedAtTheRightTick)
{
    const auto h = MakeImage (true);
    host->ModuleImage_AddNewImage (h, "spinner");
    auto& image = ImageOf (h);
    EXPECT_EQ (image.GetSpeed(), KXImage::DEFAULT_SPEED_MS);

    // A start runs at its own period; `Animate` returns to the stored speed.
    host->ModuleImage_StartAnimation (h, ANIMATE_FORWARD, true, 40, 0);
    EXPECT_EQ (image.getTimerInterval(), 40);
    host->ModuleImage_Animate (h, true);
    EXPECT_EQ (image.getTimerInterval(), KXImage::DEFAULT_SPEED_MS);

    // With `false` the new speed waits for a tick; with `true`, further down, it applies at once.
    host->ModuleImage_SetAnimationSpeed (h, 70, false);
    EXPECT_EQ (image.getTimerInterval(), KXImage::DEFAULT_SPEED_MS) << "the period changes at the next tick";
    image.timerCallback();
    EXPECT_EQ (image.getTimerInterval(), 70);

    host->ModuleImage_SetAnimationSpeed (h, 25, true);
    EXPECT_EQ (image.getTimerInterval(), 25);
    // A further tick must keep 25 and not bring back the 70 that was stored earlier.
    image.timerCallback();
    EXPECT_EQ (image.getTimerInterval(), 25);

    // The mode changes alone; frame and step stay.
    host->ModuleImage_SetCurrentFrame (h, 1);
    host->ModuleImage_SetAnimateMode (h, ANIMATE_BACKWARD);
    image.timerCallback();
    EXPECT_EQ (host->ModuleImage_GetCurrentFrame (h), 0);

    // With three frames the valid numbers are 0 to 2, and anything outside is moved to the nearer
    // end.
    const std::pair<int, int> clamps[] = { { -3, 0 }, { 1, 1 }, { 3, 2 }, { 99, 2 } };
    for (auto [asked, shown] : clamps)
    {
        host->ModuleImage_SetCurrentFrame (h, asked);
        EXPECT_EQ (host->ModuleImage_GetCurrentFrame (h), shown) << asked;
    }
}

TEST_F (ImageOps, LendsResourceBytesUntilGivenBack)
{
    const auto h = MakeImage (false);
    const auto before = References ("a3");
    // Starts at a value no length can have, so the check below shows that the call filled it in.
    int size = -1;
    const char* bytes = host->ModuleImage_GetImageResource (h, "spinner", size);
    ASSERT_NE (bytes, nullptr);
    // The writer gives the same bytes for the same calls, so a fresh copy can be compared with the
    // lent ones. What is lent is the GIF file as stored, not decoded pixels.
    const auto gif = ThreeFrameGif();
    ASSERT_EQ (size, (int) gif.getSize());
    EXPECT_EQ (std::memcmp (bytes, gif.getData(), gif.getSize()), 0);
    EXPECT_EQ (References ("a3"), before + 1);
    EXPECT_EQ (host->ModuleImage_GetNumberOfFrames (h), 0) << "borrowing touches no frame";

    // Gives back the one reference that lending took.
    host->ModuleImage_FreeImageResource (h, "spinner");
    EXPECT_EQ (References ("a3"), before);

    // Unknown names and handles lend nothing.
    ModuleLabel labelRecord;
    const auto label = host->ModuleLabel_CreateLabelGUIObject (&labelRecord, "");
    ASSERT_NE (label, 0);
    // An unknown name, a null name, a handle this test never received, and a valid handle whose
    // component is a label and not an image.
    const std::pair<KXHandle, const char*> refused[] = { { h, "unknown" }, { h, nullptr }, { 12345, "spinner" },
                                                         { label, "spinner" } };
    for (auto [handle, name] : refused)
    {
        size = -1;
        EXPECT_EQ (host->ModuleImage_GetImageResource (handle, name, size), nullptr);
        EXPECT_EQ (size, 0);
        // Giving back what was never lent must do nothing; the count after the loop would
        // otherwise fall below its starting value.
        host->ModuleImage_FreeImageResource (handle, name);
    }
    EXPECT_EQ (References ("a3"), before);
    EXPECT_EQ (host->ModuleImage_GetNumberOfFrames (12345), 0);
    EXPECT_EQ (host->ModuleImage_GetNumberOfFrames (label), 0);
    host->ModuleComponent_FreeComponent (label);
}

TEST_F (ImageOps, LoadsItsFramesFromTheSkin)
{
    // Builds a skin with one section per name, each holding a "normal" image item that refers to
    // "a1", the red PNG. The tree is serialised and registered as a skin resource, and the
    // returned id is what `LoadSkin` takes. Each call needs its own `skinId`, as the resource id
    // is made from it.
    auto skinWith = [] (const juce::String& skinId, const juce::StringArray& sections) {
        juce::ValueTree skin ("skin");
        skin.setProperty ("ID", skinId, nullptr);
        skin.setProperty ("Name", skinId, nullptr);
        juce::ValueTree sectionsNode ("Sections");
        for (auto& sectionName : sections)
        {
            juce::ValueTree section (sectionName);
            juce::ValueTree item ("normal");
            item.setProperty ("Type", "image", nullptr);
            item.setProperty ("ID", "a1", nullptr);
            section.appendChild (item, nullptr);
            sectionsNode.appendChild (section, nullptr);
        }
        skin.appendChild (sectionsNode, nullptr);
        juce::MemoryOutputStream out;
        skin.writeToStream (out);
        const auto id = ResourceManager::IdFromText (skinId);
        ResourceManager::AddResource (new CorvResource (id, CorvResource::TYPE_SKIN, out.getMemoryBlock()));
        return id;
    };

    const auto animation = MakeImage (true);
    const auto still = MakeImage (false);
    host->ModuleImage_AddNewImage (animation, "spinner");
    EXPECT_EQ (ImageOf (animation).WantsSkinType(), "animation");
    EXPECT_EQ (ImageOf (still).WantsSkinType(), "image");

    // Frames 0 to 4 count, and the gap at 5 ends the search before "frame6". The "image" section
    // adds nothing here, and the three GIF frames added earlier are replaced, not kept, or the
    // count would be 8.
    ASSERT_TRUE (ImageOf (animation).LoadSkin (skinWith ("b1", { "frame0", "frame1", "frame2", "frame3", "frame4",
                                                                 "frame6", "image" })));
    EXPECT_EQ (host->ModuleImage_GetNumberOfFrames (animation), 5) << "frames stop at the first missing index";

    // The skin offers both kinds of section, but a still image ends up with a single frame.
    ASSERT_TRUE (ImageOf (still).LoadSkin (skinWith ("b2", { "frame0", "image" })));
    EXPECT_EQ (host->ModuleImage_GetNumberOfFrames (still), 1);
    EXPECT_EQ (PaintedAt (still, 2, 2), RED);
}

TEST_F (ImageOps, TellsTheModuleAboutTheMouseOnlyWhenAsked)
{
    const auto h = MakeImage (false);
    auto& image = ImageOf (h);
    // Both begin as true, so reading false below means that the widget reported it.
    bool takesClicks = true, childrenTakeClicks = true;
    image.getInterceptsMouseClicks (takesClicks, childrenTakeClicks);
    EXPECT_FALSE (takesClicks || childrenTakeClicks) << "a new image lets clicks through";

    const auto now = juce::Time::getCurrentTime();
    // Makes a left-button event at (2, 3) on the image itself. Only the click count varies, and
    // one time serves for both the event and the press.
    auto event = [&] (int clicks) {
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 2.0f, 3.0f },
                                 juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &image, &image,
                                 now, { 2.0f, 3.0f }, now, clicks, false);
    };
    // Called directly, past the click interception just checked, so the widget itself has to hold
    // the event back until notifications are wanted.
    image.mouseMove (event (1));
    EXPECT_TRUE (records[0]->heard.empty());

    host->ModuleComponent_SetWantsMouseNotifications (h, true);
    image.getInterceptsMouseClicks (takesClicks, childrenTakeClicks);
    EXPECT_TRUE (takesClicks);
    image.mouseMove (event (1));
    image.mouseDoubleClick (event (2));
    EXPECT_EQ (records[0]->heard, (std::vector<std::string> { "moved 2 3", "double" }));

    // Notifications are still switched on, but a disabled image must stay silent: the list keeps
    // its two entries.
    image.setEnabled (false);
    image.mouseMove (event (1));
    EXPECT_EQ (records[0]->heard.size(), 2u);
}

//==============================================================================
/** An instance that loaded the module package the build made: the module's own pictures on its panel. */
class PanelImagesFromPackage : public TempHome
{
protected:
    void SetUp() override
    {
        TempHome::SetUp();
        // The package has to be in place before the processor is created, as the module is
        // expected to be loaded by the time the constructor returns.
        ASSERT_TRUE (InstallBuiltPackage());
        processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
        ASSERT_NE (processor->GetCore()->mModule, nullptr);
    }

    void TearDown() override
    {
        processor.reset();
        EXPECT_EQ (KXPrefs::getWithoutCreating(), nullptr);
        TempHome::TearDown();
    }

    // Gives null when there is no such component or when it is not an image, so callers check the
    // result before using it.
    KXImage* Named (const juce::String& name)
    {
        auto* container = processor->GetCore()->GetGuiManager()->GetContainer();
        return dynamic_cast<KXImage*> (container->GetKXComponentByName (name).get());
    }

    std::unique_ptr<KxpluginAudioProcessor> processor;
};

TEST_F (PanelImagesFromPackage, TheModuleAnimatesAGifAndASkinsFrames)
{
    auto* spinner = Named ("spinner");
    auto* pulse = Named ("pulse");
    ASSERT_NE (spinner, nullptr);
    ASSERT_NE (pulse, nullptr);

    // These counts, like the names and the picture contents checked below, belong to the package's
    // own module and must change along with it.
    EXPECT_EQ (spinner->GetNumberOfFrames(), 8);
    EXPECT_EQ (pulse->GetNumberOfFrames(), 6);
    for (auto* image : { spinner, pulse })
    {
        EXPECT_TRUE (image->isTimerRunning());
        for (int i = 0; i < image->GetNumberOfFrames(); ++i)
            EXPECT_TRUE (image->GetFrame (i)->HasArt()) << i;
    }

    // The spinner's frames come from the GIF: each lights a different dot, so no two frames are equal.
    const auto& first = *spinner->GetFrame (0)->Entry (IMAGE_STATE_NORMAL, true).image;
    const auto& second = *spinner->GetFrame (1)->Entry (IMAGE_STATE_NORMAL, true).image;
    // Equal bounds let one pair of loops read both pictures without leaving either.
    ASSERT_EQ (first.getBounds(), second.getBounds());
    // Both loops stop at the first pixel that differs; one is enough.
    bool differ = false;
    for (int y = 0; y < first.getHeight() && ! differ; ++y)
        for (int x = 0; x < first.getWidth() && ! differ; ++x)
            differ = first.getPixelAt (x, y) != second.getPixelAt (x, y);
    EXPECT_TRUE (differ);
    EXPECT_EQ (first.getPixelAt (0, 0).getAlpha(), 0) << "the GIF's transparent corner";

    // Both run on the message thread's timers at the module's periods.
    const int spinnerStart = spinner->GetCurrentFrame(), pulseStart = pulse->GetCurrentFrame();
    // Here the messages are really dispatched, so the timers tick by themselves. Both images must
    // be off their starting frames at the same check; if one has just come round to its start
    // again, the wait goes on.
    EXPECT_TRUE (PumpMessagesUntil ([&] {
        return spinner->GetCurrentFrame() != spinnerStart && pulse->GetCurrentFrame() != pulseStart;
    }));
}
