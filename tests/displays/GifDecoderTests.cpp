/*
 * Builds GIF files in memory with GifWriter, decodes them with GifDecoder and compares the frames
 * pixel by pixel with the pictures that went in. The first tests cover valid files: code widths,
 * interlacing, transparency, partial images and early ends. The later ones feed malformed,
 * truncated or oversized files and expect a refusal with an error text. Most tests go through
 * DecodeGif, which bundles success flag, frames and error, while the malformed cases drive the
 * decoder directly to watch an array that already holds a frame.
 */
#include "GifWriter.h"

#include "displays/GifDecoder.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// Plain RGB values without alpha; GifWriter::Opaque supplies it when pixels are compared. Pictures
// using this table must keep their indices within 0 to 3.
const std::vector<uint32_t> FOUR_COLOURS { 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF };

struct Decoded
{
    bool ok = false;
    juce::Array<juce::Image> frames;
    juce::String error;
};

Decoded DecodeGif (const juce::MemoryBlock& bytes, GifDecoder::Limits limits = GifDecoder::Limits())
{
    // The stream reads the caller's block without copying it, which is fine here because decoding
    // finishes before the function returns.
    juce::MemoryInputStream stream (bytes, false);
    GifDecoder decoder (stream, limits);
    Decoded result;
    result.ok = decoder.Decode (result.frames);
    result.error = decoder.GetError();
    return result;
}

/** A picture of `width` x `height` whose index at (x, y) is `indexAt (x, y)`. */
GifWriter::Picture MakePicture (int width, int height, const std::function<int (int, int)>& indexAt)
{
    GifWriter::Picture picture;
    picture.width = width;
    picture.height = height;
    // Rows go in from top to bottom, so the index of (x, y) lands at y * width + x, the position
    // Expected reads. Interlaced pictures keep this order too. The cast keeps only the low 8 bits
    // of an index.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.indices.push_back ((uint8_t) indexAt (x, y));
    return picture;
}

/** Noise that fills the LZW table many times over. */
int Noise (int x, int y)
{
    // The mask limits the result to 0 to 255, so these pictures need a table of 256 colours. For
    // example, (1, 1) gives 7919 + 104729 + 1 = 112649, whose low byte is 9.
    return (x * 7919 + y * 104729 + (x * y) % 251) & 0xFF;
}

std::vector<uint32_t> Palette256()
{
    std::vector<uint32_t> colours;
    for (uint32_t i = 0; i < 256; ++i)
        colours.push_back ((i << 16) | ((255 - i) << 8) | ((i * 37) & 0xFF));
    return colours;
}

/** The pixel a picture shows at (x, y) of its own area: its colour, or transparent black. */
uint32_t Expected (const GifWriter::Picture& picture, const std::vector<uint32_t>& colours, int x, int y)
{
    const int index = picture.indices[(size_t) (y * picture.width + x)];
    // A transparent pixel must be 0 in all four channels, whatever colour its index has in the
    // table.
    return index == picture.transparentIndex ? 0u : GifWriter::Opaque (colours[(size_t) index]);
}

uint32_t Pixel (const juce::Image& image, int x, int y)
{
    return image.getPixelAt (x, y).getARGB();
}

/** Every pixel of `frame` inside the picture's area shows the picture. */
void ExpectShows (const juce::Image& frame, const GifWriter::Picture& picture, const std::vector<uint32_t>& colours)
{
    // The picture's offset applies only to the frame, so the reported position is relative to the
    // picture. ASSERT_EQ leaves just this helper at the first mismatch; the calling test carries
    // on.
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            ASSERT_EQ (Pixel (frame, picture.left + x, picture.top + y), Expected (picture, colours, x, y))
                << "at " << x << ", " << y;
}
} // namespace

//==============================================================================
TEST (GifDecoder, FirstFramesMatchJuceReaderAndTheirPictures)
{
    struct Case
    {
        const char* name;
        const char* version;
        GifWriter::Picture picture;
        // The global colour table; when it is empty, the picture must bring its own local one.
        std::vector<uint32_t> colours;
    };

    std::vector<Case> cases;
    cases.push_back ({ "small four colours", "GIF89a", MakePicture (5, 3, [] (int x, int y) { return (x + y) % 4; }),
                       FOUR_COLOURS });
    cases.push_back ({ "version 87a", "GIF87a", MakePicture (9, 4, [] (int x, int) { return x % 4; }), FOUR_COLOURS });
    // 97 x 83 is 8051 noisy pixels, against the 4096 codes that 12 bits can address. This case and
    // the next use the same picture and differ only in what happens once the table is full.
    cases.push_back ({ "12-bit codes with clears", "GIF89a", MakePicture (97, 83, Noise), Palette256() });
    cases.push_back ({ "12-bit codes with a full table", "GIF89a", MakePicture (97, 83, Noise), Palette256() });
    // Without a clear code the decoder has to go on reading 12-bit codes from the full table and
    // add no more entries.
    cases.back().picture.clearWhenFull = false;
    // Runs of 100 equal pixels make LZW emit codes for an entry the decoder is only about to
    // create, the one case where a code may equal the next free one.
    cases.push_back ({ "long runs", "GIF89a", MakePicture (300, 40, [] (int x, int) { return x / 100; }),
                       FOUR_COLOURS });
    // Thirteen rows give each of the four interlace passes several rows: 0 and 8, then 4 and 12,
    // then 2, 6 and 10, then the odd ones.
    cases.push_back ({ "interlaced", "GIF89a", MakePicture (11, 13, [] (int x, int y) { return (x * y) % 4; }),
                       FOUR_COLOURS });
    cases.back().picture.interlaced = true;
    cases.push_back ({ "transparent", "GIF89a", MakePicture (6, 6, [] (int x, int y) { return (x ^ y) & 3; }),
                       FOUR_COLOURS });
    cases.back().picture.transparentIndex = 2;
    cases.push_back ({ "local table only", "GIF89a", MakePicture (4, 4, [] (int x, int) { return x % 2; }), {} });
    cases.back().picture.localColours = { 0x123456, 0xABCDEF };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GifWriter writer (c.picture.width, c.picture.height, c.colours, c.version);
        writer.AddPicture (c.picture);
        const auto bytes = writer.Finish();

        const auto decoded = DecodeGif (bytes);
        ASSERT_TRUE (decoded.ok) << decoded.error;
        ASSERT_EQ (decoded.frames.size(), 1);
        const auto& frame = decoded.frames[0];
        ASSERT_EQ (frame.getWidth(), c.picture.width);
        ASSERT_EQ (frame.getHeight(), c.picture.height);
        // A local table replaces the global one for its picture.
        ExpectShows (frame, c.picture, c.picture.localColours.empty() ? c.colours : c.picture.localColours);

        // The same bytes go through an independent reader, so a mistake shared by GifWriter and
        // GifDecoder would show up here.
        juce::MemoryInputStream stream (bytes, false);
        const auto reference = juce::GIFImageFormat().decodeImage (stream);
        ASSERT_TRUE (reference.isValid());
        for (int y = 0; y < frame.getHeight(); ++y)
            for (int x = 0; x < frame.getWidth(); ++x)
                ASSERT_EQ (Pixel (frame, x, y), Pixel (reference, x, y)) << "at " << x << ", " << y;
    }
}

TEST (GifDecoder, InterlacedImagesDecodeLikeTheirPlainTwins)
{
    // Small heights leave some interlace passes without rows: height 2 uses only the first and the
    // last pass, height 3 adds the third, and height 5 is the first to use all four. Heights 9 and
    // 17 each add a row to the first pass just past a multiple of 8.
    for (int height : { 1, 2, 3, 5, 8, 9, 17 })
    {
        SCOPED_TRACE (height);
        // Successive rows start with index 0, 3, 2, 1, so a row swapped with its neighbour is
        // noticed.
        auto picture = MakePicture (3, height, [] (int x, int y) { return (x + 3 * y) % 4; });
        GifWriter plain (3, height, FOUR_COLOURS);
        plain.AddPicture (picture);
        // Set only after the plain file has been written, so both files hold the same indices.
        picture.interlaced = true;
        GifWriter interlaced (3, height, FOUR_COLOURS);
        interlaced.AddPicture (picture);

        const auto a = DecodeGif (plain.Finish());
        const auto b = DecodeGif (interlaced.Finish());
        ASSERT_TRUE (a.ok && b.ok);
        ExpectShows (a.frames[0], picture, FOUR_COLOURS);
        ExpectShows (b.frames[0], picture, FOUR_COLOURS);
    }
}

TEST (GifDecoder, LaysPartialImagesOverThePreviousFrame)
{
    // Screen 8 x 6. A first image smaller than the screen, a full one, a small transparent one at an offset without
    // colour table after one with a local table, a full one with transparent pixels, and a last one that pokes out
    // of the screen.
    GifWriter writer (8, 6, FOUR_COLOURS);
    writer.AddLoopingExtension();
    auto first = MakePicture (3, 2, [] (int, int) { return 1; });
    first.left = 2;
    first.top = 1;
    writer.AddPicture (first);

    auto full = MakePicture (8, 6, [] (int x, int) { return x % 2; });
    full.localColours = { 0x101010, 0x202020 };
    writer.AddComment ("a comment between images");
    writer.AddPicture (full);

    // Only the centre of the patch is transparent. It falls on screen position (5, 3), where the
    // previous frame must stay visible.
    auto patch = MakePicture (3, 3, [] (int x, int y) { return x == 1 && y == 1 ? 0 : 3; });
    patch.left = 4;
    patch.top = 2;
    patch.transparentIndex = 0;
    writer.AddPicture (patch);

    auto holes = MakePicture (8, 6, [] (int x, int y) { return (x + y) % 3 == 0 ? 3 : 2; });
    holes.transparentIndex = 3;
    writer.AddPicture (holes);

    auto overhang = MakePicture (4, 4, [] (int, int) { return 3; }); // no transparency: the extension held for one image
    // The picture spans columns 6 to 9 and rows 4 to 7, but only the 2 x 2 corner inside the
    // screen can appear.
    overhang.left = 6;
    overhang.top = 4;
    writer.AddPicture (overhang);

    const auto decoded = DecodeGif (writer.Finish());
    ASSERT_TRUE (decoded.ok) << decoded.error;
    ASSERT_EQ (decoded.frames.size(), 5);
    for (const auto& frame : decoded.frames)
    {
        // Frames have the size of the screen even when their image is smaller.
        EXPECT_EQ (frame.getWidth(), 8);
        EXPECT_EQ (frame.getHeight(), 6);
    }

    const auto green = GifWriter::Opaque (0x00FF00), white = GifWriter::Opaque (0xFFFFFF);
    const auto blue = GifWriter::Opaque (0x0000FF);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
        {
            SCOPED_TRACE (juce::String (x) + ", " + juce::String (y));
            const bool inFirst = x >= 2 && x < 5 && y >= 1 && y < 3;
            // Nothing lies beneath the first image, so the screen around it stays transparent.
            EXPECT_EQ (Pixel (decoded.frames[0], x, y), inFirst ? green : 0u);

            const auto fullColour = GifWriter::Opaque (x % 2 == 0 ? 0x101010 : 0x202020);
            EXPECT_EQ (Pixel (decoded.frames[1], x, y), fullColour);

            const bool inPatch = x >= 4 && x < 7 && y >= 2 && y < 5 && ! (x == 5 && y == 3);
            EXPECT_EQ (Pixel (decoded.frames[2], x, y), inPatch ? white : fullColour);

            // Unlike the patch, a picture covering the whole screen does not show the frame before
            // it through its holes: they are expected to be 0. The overhang is then laid over this
            // frame, holes included.
            const auto holeColour = (x + y) % 3 == 0 ? 0u : blue;
            EXPECT_EQ (Pixel (decoded.frames[3], x, y), holeColour);

            const bool inOverhang = x >= 6 && y >= 4;
            EXPECT_EQ (Pixel (decoded.frames[4], x, y), inOverhang ? white : holeColour);
        }
}

TEST (GifDecoder, ShortImageDataLeaveTheRestTransparent)
{
    // The data end (end code) after two pixels of a 4 x 2 image.
    GifWriter writer (4, 2, FOUR_COLOURS);
    // Only two of the eight indices are supplied. Because the code stream ends properly, this
    // counts as success, unlike a file cut off inside a data block.
    writer.AddRawImage (0, 0, 4, 2, 2, GifWriter::Compress (2, { 1, 2 }, true));
    const auto decoded = DecodeGif (writer.Finish());
    ASSERT_TRUE (decoded.ok) << decoded.error;
    ASSERT_EQ (decoded.frames.size(), 1);
    EXPECT_EQ (Pixel (decoded.frames[0], 0, 0), GifWriter::Opaque (0x00FF00));
    EXPECT_EQ (Pixel (decoded.frames[0], 1, 0), GifWriter::Opaque (0x0000FF));
    // The first pixel without data and, below, the last one of the image.
    EXPECT_EQ (Pixel (decoded.frames[0], 2, 0), 0u);
    EXPECT_EQ (Pixel (decoded.frames[0], 3, 1), 0u);
}

TEST (GifDecoder, AcceptsAFileWithoutImagesOrTrailer)
{
    GifWriter writer (4, 4, FOUR_COLOURS);
    auto noImages = writer.Finish();
    auto decoded = DecodeGif (noImages);
    EXPECT_TRUE (decoded.ok);
    // Success does not promise a frame, so callers of Decode have to check the array before using
    // its first element.
    EXPECT_TRUE (decoded.frames.isEmpty());

    GifWriter single (2, 2, FOUR_COLOURS);
    single.AddPicture (MakePicture (2, 2, [] (int x, int) { return x; }));
    auto bytes = single.Finish();
    // The trailer is the last byte. Without it the file ends exactly at a block boundary, which is
    // accepted.
    bytes.setSize (bytes.getSize() - 1); // no trailer
    decoded = DecodeGif (bytes);
    EXPECT_TRUE (decoded.ok) << decoded.error;
    EXPECT_EQ (decoded.frames.size(), 1);
}

//==============================================================================
TEST (GifDecoder, RefusesMalformedFilesWithAnError)
{
    // The two images cover both row orders and transparency, so the cuts below fall into many
    // kinds of block.
    auto twoImages = [] {
        GifWriter writer (16, 16, Palette256());
        auto picture = MakePicture (16, 16, Noise);
        picture.transparentIndex = 5;
        writer.AddPicture (picture);
        picture.interlaced = true;
        writer.AddPicture (picture);
        return writer.Finish();
    }();

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        const char* errorPart;
    };
    std::vector<Case> cases;

    // The picture is a valid 1 x 1 image, leaving the version or the screen size as the reason for
    // refusal.
    auto withHeader = [] (const char* version, int width, int height) {
        GifWriter writer (width, height, FOUR_COLOURS, version);
        writer.AddPicture (MakePicture (1, 1, [] (int, int) { return 0; }));
        return writer.Finish();
    };
    cases.push_back ({ "version 88a", withHeader ("GIF88a", 1, 1), "signature" });
    cases.push_back ({ "zero width", withHeader ("GIF89a", 0, 4), "empty" });
    // 65535 x 65535 is 4294836225 pixels, more than a signed 32-bit integer holds, so the size
    // check must multiply in a wider type.
    cases.push_back ({ "a 65535 x 65535 screen", withHeader ("GIF89a", 65535, 65535), "too large" });
    cases.push_back ({ "empty data", juce::MemoryBlock(), "signature" });

    {
        GifWriter writer (4, 4, FOUR_COLOURS);
        // The screen is only 4 x 4 here: an image states its own size, which needs its own check.
        writer.AddRawImage (0, 0, 65535, 65535, 2, GifWriter::Compress (2, { 0, 1 }, true));
        cases.push_back ({ "a 65535 x 65535 image", writer.Finish(), "too large" });
    }
    {
        // Clear (4), colour 1, then code 7 while the table's next free code is 6: 3-bit codes, low bits first.
        GifWriter writer (2, 2, FOUR_COLOURS);
        // Byte 0xCC holds 100 (4) in its low bits, then 001 (1); its top two bits and the low bit
        // of 0x01 form 111 (7).
        writer.AddRawImage (0, 0, 2, 2, 2, { 0xCC, 0x01 });
        cases.push_back ({ "a code past the table", writer.Finish(), "LZW code 7 past" });
    }
    {
        // Clear (4), then 6, an entry, as the first code of the fresh table.
        GifWriter writer (2, 2, FOUR_COLOURS);
        // Byte 0x34 holds 100 (4), then 110 (6). Code 6 is the next free one, which normally
        // extends the previous string, but after a clear there is none.
        writer.AddRawImage (0, 0, 2, 2, 2, { 0x34 });
        cases.push_back ({ "an entry before any entry", writer.Finish(), "LZW code 6" });
    }
    {
        GifWriter writer (2, 2, FOUR_COLOURS);
        // Codes start one bit wider than the stated size, so 12 would call for 13 bits, past the
        // format's limit of 12.
        writer.AddRawImage (0, 0, 2, 2, 12, { 0x00 });
        cases.push_back ({ "code size 12", writer.Finish(), "code size 12" });
    }
    {
        GifWriter writer (1, 1, FOUR_COLOURS);
        // The loop includes the limit itself and so writes one image too many. The expected text
        // names 1024, so it must change together with the default limit.
        for (int i = 0; i <= GifDecoder::Limits().maxFrames; ++i)
            writer.AddPicture (MakePicture (1, 1, [] (int, int) { return 0; }));
        cases.push_back ({ "endless frames", writer.Finish(), "more than 1024 images" });
    }
    {
        // An image block whose data blocks run into the end of the file.
        GifWriter writer (4, 4, FOUR_COLOURS);
        // The first value announces a block of 200 bytes, but only three of them are supplied.
        writer.AddRawImage (0, 0, 4, 4, 2, { 200, 1, 2, 3 }, true);
        cases.push_back ({ "a data block longer than the file", writer.Finish(), "data end" });
    }

    const auto size = twoImages.getSize();
    // The first three cuts fall inside the signature, the screen descriptor and the 768-byte
    // colour table. The last one takes away the trailer, the block terminator and one byte of
    // image data.
    for (auto cut : { (size_t) 3, (size_t) 10, (size_t) 100, size / 2, size - 3 })
    {
        juce::MemoryBlock cutShort (twoImages.getData(), cut);
        cases.push_back ({ "truncated", cutShort, "" });
    }

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::Array<juce::Image> frames;
        // The array starts with one frame, so the size check below shows that a failed decode
        // leaves it alone. This also holds where earlier images were complete, as with the endless
        // frames, so frames may be handed over only after the whole file has succeeded.
        frames.add (juce::Image (juce::Image::ARGB, 1, 1, true));
        juce::MemoryInputStream stream (c.bytes, false);
        GifDecoder decoder (stream);
        EXPECT_FALSE (decoder.Decode (frames));
        EXPECT_TRUE (decoder.GetError().contains (c.errorPart)) << decoder.GetError();
        EXPECT_FALSE (decoder.GetError().isEmpty());
        EXPECT_EQ (frames.size(), 1) << "a refused file adds no frames";
    }

    // Every other cut of the file either decodes what stands before a block boundary or is refused.
    for (size_t cut = 0; cut < size; ++cut)
    {
        const auto decoded = DecodeGif (juce::MemoryBlock (twoImages.getData(), cut));
        // Exactly one of the two must hold: success with an empty error, or failure with a text.
        // Which one a given cut produces is left open.
        EXPECT_TRUE (decoded.ok != decoded.error.isNotEmpty()) << cut;
    }
}

TEST (GifDecoder, StopsAtEachCapBeforeAllocatingPastIt)
{
    // The caps are low enough for tiny files to reach them: 100 pixels per frame, 3 frames and 250
    // pixels in total.
    GifDecoder::Limits small;
    small.maxFramePixels = 100;
    small.maxFrames = 3;
    small.maxTotalPixels = 250;

    auto fileOf = [] (int screenWidth, int screenHeight, int images, int width, int height) {
        GifWriter writer (screenWidth, screenHeight, FOUR_COLOURS);
        for (int i = 0; i < images; ++i)
            writer.AddPicture (MakePicture (width, height, [] (int, int) { return 1; }));
        return writer.Finish();
    };

    struct Case
    {
        const char* name;
        juce::MemoryBlock bytes;
        bool accepted;
    };
    // The first case also limits how pixels are counted. Its two full-screen pictures must fit
    // into 250, so each may cost 100, but not 200 for screen and image together. The 101 x 1 image
    // breaks the frame cap by one pixel although its screen is small. The 2 x 2 files stay far
    // below both pixel caps, so only their number of frames decides.
    const Case cases[] = {
        { "a screen at the frame cap", fileOf (10, 10, 2, 10, 10), true },
        { "a screen past the frame cap", fileOf (11, 10, 1, 1, 1), false },
        { "an image past the frame cap", fileOf (5, 5, 1, 101, 1), false },
        { "frames at the count cap", fileOf (2, 2, 3, 2, 2), true },
        { "frames past the count cap", fileOf (2, 2, 4, 2, 2), false },
        // Each 1 x 1 image on a 10 x 10 screen costs 101 pixels: two fit in 250, the third does not.
        { "small images on a large screen", fileOf (10, 10, 3, 1, 1), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto decoded = DecodeGif (c.bytes, small);
        EXPECT_EQ (decoded.ok, c.accepted) << decoded.error;
    }
}
