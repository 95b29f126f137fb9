/*
 * Makes images from PNG bytes whose pixels are decoded only when first needed. FromPng lets
 * ReadPngFacts walk the chunks without inflating them, which yields the size and format, and
 * returns an invalid image if the bytes do not qualify. Otherwise a DeferredPixelData keeps a copy
 * of the bytes and reports size and format from those facts. Its overrides all go through Decoded,
 * which decodes once and then hands out the same pixel data.
 */
#include "gui/DeferredImage.h"

#include "core/base/CheckedImage.h"

#include <zlib.h>

#include <cstring>
#include <mutex>

namespace
{
constexpr unsigned char PNG_SIGNATURE[8] = { 137, 'P', 'N', 'G', 13, 10, 26, 10 };
constexpr size_t CHUNK_OVERHEAD = 12; // length, type, CRC
constexpr juce::uint32 IHDR_BYTES = 13;
/** Larger images are decoded at once, as before. */
constexpr juce::uint32 MAX_SIDE = 16384;

// Each byte is widened to unsigned before the shift, because a first byte of 128 or more would not
// fit a signed int once shifted by 24.
juce::uint32 ReadBigEndian (const unsigned char* p)
{
    return ((juce::uint32) p[0] << 24) | ((juce::uint32) p[1] << 16) | ((juce::uint32) p[2] << 8) | (juce::uint32) p[3];
}

bool IsValidDepth (int colourType, int bitDepth)
{
    switch (colourType)
    {
        case 0: return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8 || bitDepth == 16;
        case 3: return bitDepth == 1 || bitDepth == 2 || bitDepth == 4 || bitDepth == 8;
        case 2: case 4: case 6: return bitDepth == 8 || bitDepth == 16;
        default: return false;
    }
}

/** What the file's chunks say about the decoded image. */
struct PngFacts
{
    bool valid = false;
    int width = 0, height = 0;
    bool hasAlpha = false;
    /** Bytes of each row of the inflated image data, after its filter byte. */
    size_t rowBytes = 0;
};

int ChannelsOf (int colourType)
{
    switch (colourType)
    {
        case 2: return 3;
        case 4: return 2;
        case 6: return 4;
        default: return 1;
    }
}

/** Walks every chunk up to IEND, checking each one's bounds and CRC; the header gives the size, and the colour
    type or a transparency chunk before the image data gives the alpha channel, as in JUCE's decoder. */
PngFacts ReadPngFacts (const unsigned char* bytes, size_t numBytes)
{
    PngFacts facts;
    if (numBytes < sizeof (PNG_SIGNATURE) || std::memcmp (bytes, PNG_SIGNATURE, sizeof (PNG_SIGNATURE)) != 0)
        return facts;

    bool seenHeader = false, seenData = false, transparency = false, palette = false;
    int colourType = 0;
    for (size_t at = sizeof (PNG_SIGNATURE);;)
    {
        // The subtraction cannot wrap: the length check below keeps the position at or before the
        // end of the bytes after each step.
        if (numBytes - at < CHUNK_OVERHEAD)
            return facts;
        const auto length = ReadBigEndian (bytes + at);
        // Compared with what remains instead of adding to the length, so a huge length field
        // cannot overflow the sum.
        if (length > numBytes - at - CHUNK_OVERHEAD)
            return facts;
        const auto* type = bytes + at + 4;
        const auto* data = type + 4;
        // The CRC covers the four type bytes and the data but not the length field, hence the
        // start at the type and the 4 added.
        const auto crc = crc32 (crc32 (0L, Z_NULL, 0), type, (uInt) length + 4);
        if ((juce::uint32) crc != ReadBigEndian (data + length))
            return facts;

        if (! seenHeader)
        {
            // The header must come first with exactly 13 bytes, which also makes the fixed offsets
            // read below valid.
            if (std::memcmp (type, "IHDR", 4) != 0 || length != IHDR_BYTES)
                return facts;
            const auto width = ReadBigEndian (data), height = ReadBigEndian (data + 4);
            colourType = data[9];
            const int bitDepth = data[8], interlace = data[12];
            // Interlaced files are decoded at once, as before.
            if (width == 0 || height == 0 || width > MAX_SIDE || height > MAX_SIDE
                || (juce::int64) width * (juce::int64) height > CHECKED_IMAGE_MAX_PIXELS
                || ! IsValidDepth (colourType, bitDepth) || interlace != 0)
                return facts;
            facts.width = (int) width;
            facts.height = (int) height;
            facts.rowBytes = ((size_t) width * (size_t) (ChannelsOf (colourType) * bitDepth) + 7) / 8;
            seenHeader = true;
        }
        else if (std::memcmp (type, "IDAT", 4) == 0)
            seenData = true;
        else if (std::memcmp (type, "PLTE", 4) == 0)
            palette = true;
        else if (std::memcmp (type, "tRNS", 4) == 0 && ! seenData)
            transparency = true;
        else if (std::memcmp (type, "IEND", 4) == 0)
            break;

        // After the signature (8) and a 13-byte header chunk the next chunk starts at 8 + 12 + 13
        // = 33.
        at += CHUNK_OVERHEAD + length;
    }

    // Reached only through IEND; every earlier return leaves the facts invalid. A palette image
    // (type 3) also needs its palette chunk.
    facts.valid = seenData && (colourType != 3 || palette);
    // Bit 4 is set in types 4 and 6, which carry alpha samples; types 0, 2 and 3 get alpha only
    // from a transparency chunk.
    facts.hasAlpha = (colourType & 4) != 0 || transparency;
    return facts;
}

/** Pixel data that decodes its PNG bytes on first access, from any thread. */
class DeferredPixelData : public juce::ImagePixelData
{
public:
    DeferredPixelData (const PngFacts& pngFacts, juce::MemoryBlock png)
        : juce::ImagePixelData (pngFacts.hasAlpha ? juce::Image::ARGB : juce::Image::RGB, pngFacts.width, pngFacts.height),
          facts (pngFacts), pngBytes (std::move (png))
    {
        userData.set ("originalImageHadAlpha", facts.hasAlpha);
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        // Listeners are registered on this object, not on the decoded data behind it, so they must
        // be told here that drawing may change the pixels.
        sendDataChangeMessage();
        return Decoded().createLowLevelContext();
    }

    Ptr clone() override { return Decoded().clone(); }

    std::unique_ptr<juce::ImageType> createType() const override { return Decoded().createType(); }

    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y,
                               juce::Image::BitmapData::ReadWriteMode mode) override
    {
        Decoded().initialiseBitmapData (bitmap, x, y, mode);
        if (mode != juce::Image::BitmapData::readOnly)
            sendDataChangeMessage();
    }

private:
    // Concurrent first callers wait until the one decode has finished. Const, since createType
    // needs it too, so the members it fills are mutable.
    juce::ImagePixelData& Decoded() const
    {
        std::call_once (decodeOnce, [this] {
            auto image = DecodeCheckedImage (pngBytes.getData(), pngBytes.getSize(), "deferred PNG");
            // The format was already announced from the header, so the pixels must match it.
            if (image.isValid() && image.getFormat() != pixelFormat)
                image = image.convertedToFormat (pixelFormat);
            // A failed decode or a differing size gives a cleared image of the announced size, so
            // readers still find the dimensions they were promised.
            if (! image.isValid() || image.getWidth() != width || image.getHeight() != height)
                image = juce::Image (pixelFormat, width, height, true);
            decoded = image;
            pngBytes.reset();
        });
        return *decoded.getPixelData();
    }

    const PngFacts facts;
    mutable juce::MemoryBlock pngBytes;
    mutable std::once_flag decodeOnce;
    mutable juce::Image decoded;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeferredPixelData)
};
} // namespace

juce::Image DeferredImage::FromPng (const void* bytes, size_t numBytes)
{
    if (bytes == nullptr)
        return {};
    const auto facts = ReadPngFacts (static_cast<const unsigned char*> (bytes), numBytes);
    if (! facts.valid)
        return {};
    // The block copies the bytes, so the caller may free its own; the image holds the pixel data
    // by reference count.
    return juce::Image (new DeferredPixelData (facts, juce::MemoryBlock (bytes, numBytes)));
}
