/*
 * Builds small PNG files in memory and checks DeferredImage::FromPng against JUCE's own decoder.
 * AppendChunk frames one chunk, Png puts a whole file together from it, and ExpectSamePixels
 * compares two images. The first test decodes the same bytes both ways and compares format,
 * bounds, pixels, a copy and a drawing. The second feeds damaged files, separating those that
 * FromPng refuses with an invalid image from one it accepts and reads as transparent.
 */
#include "gui/DeferredImage.h"

#include <juce_graphics/juce_graphics.h>
#include <zlib.h>

#include <gtest/gtest.h>

namespace
{
// Writes length, type, data and CRC, the integers big-endian. The length counts the data alone,
// while the CRC covers type and data, which is why both are first joined in one block. `type` must
// have at least four characters.
void AppendChunk (juce::MemoryOutputStream& out, const char* type, const juce::MemoryBlock& data)
{
    juce::MemoryBlock typed (type, 4);
    typed.append (data.getData(), data.getSize());
    out.writeIntBigEndian ((int) data.getSize());
    out.write (typed.getData(), typed.getSize());
    out.writeIntBigEndian ((int) crc32 (crc32 (0L, Z_NULL, 0), (const Bytef*) typed.getData(), (uInt) typed.getSize()));
}

/** A PNG file of the given colour type and depth whose every row is `row` (filter byte 0 is added), with optional
    chunks before the image data. */
juce::MemoryBlock Png (int width, int height, int colourType, int bitDepth, const std::vector<juce::uint8>& row,
                       const std::vector<std::pair<const char*, juce::MemoryBlock>>& extra = {})
{
    juce::MemoryOutputStream header;
    header.writeIntBigEndian (width);
    header.writeIntBigEndian (height);
    // IHDR wants the bit depth before the colour type, the reverse of this function's parameters.
    // The three zeros are compression, filter method and no interlacing.
    for (int b : { bitDepth, colourType, 0, 0, 0 })
        header.writeByte ((char) b);

    juce::MemoryBlock raw;
    for (int y = 0; y < height; ++y)
    {
        // Each PNG row starts with a filter byte; 0 means the bytes are stored as they are. `row`
        // must hold width x channels x depth / 8 bytes, as nothing here checks it.
        raw.append ("\0", 1);
        raw.append (row.data(), row.size());
    }
    uLongf packedSize = compressBound ((uLong) raw.getSize());
    // The block is made for the worst case; compress then writes the real length into packedSize,
    // and the block is cut to it so that no spare bytes get into IDAT.
    juce::MemoryBlock packed (packedSize);
    compress ((Bytef*) packed.getData(), &packedSize, (const Bytef*) raw.getData(), (uLong) raw.getSize());
    packed.setSize (packedSize);

    juce::MemoryOutputStream out;
    const unsigned char signature[] = { 137, 'P', 'N', 'G', 13, 10, 26, 10 };
    out.write (signature, sizeof (signature));
    AppendChunk (out, "IHDR", header.getMemoryBlock());
    // Palette chunks have to stand between IHDR and IDAT, and PLTE before tRNS, so the order in
    // `extra` is the order in the file.
    for (const auto& [type, data] : extra)
        AppendChunk (out, type, data);
    AppendChunk (out, "IDAT", packed);
    AppendChunk (out, "IEND", {});
    return out.getMemoryBlock();
}

juce::MemoryBlock Bytes (std::initializer_list<int> values)
{
    juce::MemoryBlock block;
    // Takes the first byte in memory of each int, which is its value for 0 to 255 on a
    // little-endian machine.
    for (int v : values)
        block.append (&v, 1);
    return block;
}

void ExpectSamePixels (const juce::Image& actual, const juce::Image& expected)
{
    // Bounds come first so that the loops cover both images fully. A failed ASSERT leaves only
    // this function, after the first differing pixel; the calling test goes on.
    ASSERT_EQ (actual.getBounds(), expected.getBounds());
    for (int y = 0; y < expected.getHeight(); ++y)
        for (int x = 0; x < expected.getWidth(); ++x)
            ASSERT_EQ (actual.getPixelAt (x, y), expected.getPixelAt (x, y)) << x << ", " << y;
}
} // namespace

TEST (DeferredImages, DecodeToWhatJucesDecoderGivesForEachColourType)
{
    const std::vector<juce::uint8> rgbRow { 255, 0, 0, 0, 255, 0, 0, 0, 255 };
    struct Case
    {
        const char* name;
        juce::MemoryBlock png;
        juce::Image::PixelFormat format;
    };
    // Row lengths follow from the type: rgba is 2 pixels x 4 bytes = 8, grey with alpha 2 x 2 = 4,
    // 16-bit rgb 1 x 3 x 2 = 6. Palette rows hold indices, 0 for red and 1 for blue. The single
    // tRNS byte makes index 0 transparent and leaves index 1 opaque, which turns the expected
    // format into ARGB.
    const Case cases[] = {
        { "rgb", Png (3, 2, 2, 8, rgbRow), juce::Image::RGB },
        { "rgba", Png (2, 2, 6, 8, { 255, 0, 0, 128, 0, 0, 255, 255 }), juce::Image::ARGB },
        { "grey", Png (4, 3, 0, 8, { 0, 80, 160, 255 }), juce::Image::RGB },
        { "grey with alpha", Png (2, 2, 4, 8, { 90, 0, 200, 255 }), juce::Image::ARGB },
        { "palette", Png (2, 1, 3, 8, { 0, 1 }, { { "PLTE", Bytes ({ 255, 0, 0, 0, 0, 255 }) } }), juce::Image::RGB },
        { "palette with transparency", Png (2, 1, 3, 8, { 0, 1 },
                                            { { "PLTE", Bytes ({ 255, 0, 0, 0, 0, 255 }) }, { "tRNS", Bytes ({ 0 }) } }),
          juce::Image::ARGB },
        { "16-bit rgb", Png (1, 1, 2, 16, { 255, 255, 0, 0, 128, 0 }), juce::Image::RGB },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto eager = juce::ImageFileFormat::loadFrom (c.png.getData(), c.png.getSize());
        ASSERT_TRUE (eager.isValid());
        // Checking the reference decoder's format first shows that the table is right before the
        // deferred image is held to it.
        ASSERT_EQ (eager.getFormat(), c.format);

        auto deferred = DeferredImage::FromPng (c.png.getData(), c.png.getSize());
        ASSERT_TRUE (deferred.isValid());
        EXPECT_EQ (deferred.getFormat(), c.format);
        EXPECT_EQ (deferred.getBounds(), eager.getBounds());
        ExpectSamePixels (deferred, eager);
        ExpectSamePixels (deferred.createCopy(), eager);

        // Drawn into another image as any image is.
        juce::Image target (juce::Image::ARGB, eager.getWidth(), eager.getHeight(), true);
        juce::Image expected (juce::Image::ARGB, eager.getWidth(), eager.getHeight(), true);
        // The temporary Graphics is gone at the end of the statement, so drawing is finished
        // before the pixels are compared.
        juce::Graphics (target).drawImageAt (deferred, 0, 0);
        juce::Graphics (expected).drawImageAt (eager, 0, 0);
        ExpectSamePixels (target, expected);
    }
}

TEST (DeferredImages, BrokenFilesAreLeftToTheDecoderOrReadAsTransparent)
{
    const auto good = Png (4, 4, 6, 8, std::vector<juce::uint8> (16, 200));
    auto badCrc = good;
    // The file ends with 12 bytes of IEND, preceded by the 4-byte CRC of IDAT. Size - 20 is
    // therefore the fourth byte from the end of the IDAT data, and flipping a bit there makes the
    // stored CRC wrong.
    static_cast<char*> (badCrc.getData())[good.getSize() - 20] ^= 1; // inside the image data
    // Drops exactly the IEND chunk: 4 bytes of length, 4 of type, no data, 4 of CRC.
    const juce::MemoryBlock cutShort (good.getData(), good.getSize() - 12);
    const auto tooWide = Png (20000, 1, 0, 8, std::vector<juce::uint8> (20000, 0));
    // PNG allows true colour only at 8 or 16 bits, so depth 4 is invalid although the row length
    // fits: 2 x 3 x 4 bits = 3 bytes.
    const auto badDepth = Png (2, 2, 2, 4, { 0, 0, 0 });

    for (const auto* bytes : std::initializer_list<const juce::MemoryBlock*> { &badCrc, &cutShort, &tooWide, &badDepth })
        EXPECT_FALSE (DeferredImage::FromPng (bytes->getData(), bytes->getSize()).isValid());
    EXPECT_FALSE (DeferredImage::FromPng ("not an image", 12).isValid());
    EXPECT_FALSE (DeferredImage::FromPng (nullptr, 0).isValid());

    // Intact chunks around image data that does not inflate: the right size, and nothing drawn.
    juce::MemoryOutputStream out;
    const unsigned char signature[] = { 137, 'P', 'N', 'G', 13, 10, 26, 10 };
    out.write (signature, sizeof (signature));
    juce::MemoryOutputStream header;
    header.writeIntBigEndian (5);
    header.writeIntBigEndian (3);
    // The header is written by hand here because Png always compresses its rows properly. This one
    // says 5 by 3, 8-bit RGBA.
    for (int b : { 8, 6, 0, 0, 0 })
        header.writeByte ((char) b);
    AppendChunk (out, "IHDR", header.getMemoryBlock());
    AppendChunk (out, "IDAT", juce::MemoryBlock ("garbage", 7));
    AppendChunk (out, "IEND", {});
    const auto garbage = DeferredImage::FromPng (out.getData(), out.getDataSize());
    // The image is valid because the size comes from the header; the bad data shows only when a
    // pixel is read.
    ASSERT_TRUE (garbage.isValid());
    EXPECT_EQ (garbage.getBounds(), juce::Rectangle<int> (0, 0, 5, 3));
    EXPECT_EQ (garbage.getPixelAt (2, 1), juce::Colours::transparentBlack);
}
