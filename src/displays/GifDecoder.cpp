/*
 * Decodes a GIF87a or GIF89a stream into ARGB frames of the logical screen's size. Decode reads
 * the header and walks the blocks; ReadImage handles one image, with DecodePixels pulling colour
 * indices from readLZWByte, which pulls codes from getCode. ReadExtension leaves a transparent
 * index for the next image, and StartCodeStream must reset the LZW state before pixels are read.
 * The first failure is kept in error and ends the whole decode, so the caller's array gets frames
 * only when everything succeeded.
 */
#include "displays/GifDecoder.h"

#include <cstring>

namespace
{
constexpr int TRAILER = 0x3B;
constexpr int EXTENSION_INTRODUCER = 0x21;
constexpr int IMAGE_SEPARATOR = 0x2C;
constexpr int GRAPHIC_CONTROL_LABEL = 0xF9;
constexpr int SCREEN_DESCRIPTOR_BYTES = 7;
// Counted without the separator byte, which Decode has already read.
constexpr int IMAGE_DESCRIPTOR_BYTES = 9;
constexpr int SIGNATURE_BYTES = 6;
// Both descriptors use this flag. The low three bits n of the same byte give 2 << n colours, so at
// most 2 << 7 = 256.
constexpr int COLOUR_TABLE_FLAG = 0x80;
constexpr int INTERLACE_FLAG = 0x40;
constexpr int TABLE_SIZE_BITS = 7;
constexpr int TRANSPARENCY_FLAG = 1;
/** Byte of the graphic control block that holds the transparent colour index. */
constexpr int TRANSPARENT_INDEX_BYTE = 3;
/** The standard's smallest and largest LZW minimum code size. */
constexpr int MIN_CODE_SIZE = 1;
constexpr int MAX_CODE_SIZE = 8;

int LittleEndian16 (const juce::uint8* bytes)
{
    // The bytes 0x40 0x01 give 64 + 256 = 320.
    return bytes[0] | (bytes[1] << 8);
}

/** Interlaced rows come in four passes: every 8th from 0, every 8th from 4, every 4th from 2, every 2nd from 1. */
struct RowOrder
{
    static constexpr int PASSES = 4;
    static constexpr int START[PASSES] = { 0, 4, 2, 1 };
    static constexpr int STEP[PASSES] = { 8, 8, 4, 2 };

    RowOrder (int rowCount, bool isInterlaced) : height (rowCount), interlaced (isInterlaced) {}

    /** Moves to the next row; false once every row has been visited. */
    bool Advance()
    {
        if (! interlaced)
            return ++row < height;

        row += STEP[pass];
        // Low images skip whole passes, hence a loop. With height 3, row 0 steps to 8, pass 1
        // would start at 4, pass 2 gives row 2 and pass 3 gives row 1, so the order is 0, 2, 1.
        while (row >= height)
        {
            if (++pass == PASSES)
                return false;
            row = START[pass];
        }
        return true;
    }

    const int height;
    const bool interlaced;
    int row = 0;
    int pass = 0;
};
} // namespace

GifDecoder::GifDecoder (juce::InputStream& in)
    : GifDecoder (in, Limits())
{
}

// The stream is held by reference and must outlive the decoder.
GifDecoder::GifDecoder (juce::InputStream& in, Limits caps)
    : input (in), limits (caps)
{
}

bool GifDecoder::Fail (const juce::String& cause)
{
    // The first cause is the most exact one, so later calls do not replace it. The constant false
    // lets callers fail in one return statement.
    if (error.isEmpty())
        error = cause;
    return false;
}

bool GifDecoder::ReadBytes (void* destination, int numBytes)
{
    return input.read (destination, numBytes) == numBytes;
}

int GifDecoder::ReadByte()
{
    juce::uint8 byte = 0;
    // The result is an int so that -1 for the end of data stays distinct from the byte values 0 to
    // 255.
    return ReadBytes (&byte, 1) ? byte : -1;
}

//==============================================================================
bool GifDecoder::Decode (juce::Array<juce::Image>& frames)
{
    // State from an earlier run is cleared so the same decoder can run again. Zeroed colours mean
    // that an image without any colour table comes out transparent.
    error.clear();
    transparentIndex = -1;
    totalPixels = 0;
    globalColours.fill (0);

    if (! input.setPosition (0))
        return Fail ("the data cannot be rewound");

    char signature[SIGNATURE_BYTES];
    if (! ReadBytes (signature, SIGNATURE_BYTES)
        || (std::memcmp (signature, "GIF87a", SIGNATURE_BYTES) != 0
            && std::memcmp (signature, "GIF89a", SIGNATURE_BYTES) != 0))
        return Fail ("no GIF87a or GIF89a signature");

    juce::uint8 screen[SCREEN_DESCRIPTOR_BYTES];
    if (! ReadBytes (screen, SCREEN_DESCRIPTOR_BYTES))
        return Fail ("the logical screen descriptor is cut short");
    screenWidth = LittleEndian16 (screen);
    screenHeight = LittleEndian16 (screen + 2);
    if (screenWidth == 0 || screenHeight == 0)
        return Fail ("the logical screen is empty");
    // The product is taken in 64 bits, since 65535 x 65535 does not fit an int. The check comes
    // before any image is allocated.
    if ((juce::int64) screenWidth * screenHeight > limits.maxFramePixels)
        return Fail ("the logical screen of " + juce::String (screenWidth) + " x " + juce::String (screenHeight)
                     + " pixels is too large");

    const int screenFlags = screen[4];
    if ((screenFlags & COLOUR_TABLE_FLAG) != 0 && ! ReadColourTable (2 << (screenFlags & TABLE_SIZE_BITS), globalColours))
        return false;

    // Frames collect here first, so a failure halfway leaves the caller's array untouched.
    juce::Array<juce::Image> decoded;
    juce::Image previous;
    for (;;)
    {
        // A file may end after any block without its trailer.
        const int introducer = ReadByte();
        if (introducer < 0 || introducer == TRAILER)
            break;
        // A byte that is neither an extension nor an image introducer is passed over, and the loop
        // tries the next one.
        if (introducer == EXTENSION_INTRODUCER && ! ReadExtension())
            return false;
        if (introducer == IMAGE_SEPARATOR && ! ReadImage (decoded, previous))
            return false;
    }

    // Frames are appended to what the array already holds. A stream without images succeeds and
    // adds nothing.
    frames.addArray (decoded);
    return true;
}

bool GifDecoder::ReadColourTable (int numColours, std::array<juce::uint32, COLOURS>& table)
{
    juce::uint8 rgb[3 * COLOURS];
    if (! ReadBytes (rgb, 3 * numColours))
        return Fail ("a colour table is cut short");

    // Entries past numColours become 0, so a local table fully replaces the global one. With a
    // table of 4 colours, index 9 draws a transparent pixel.
    table.fill (0);
    for (int i = 0; i < numColours; ++i)
        table[(size_t) i] = 0xFF000000u | ((juce::uint32) rgb[3 * i] << 16) | ((juce::uint32) rgb[3 * i + 1] << 8)
                            | rgb[3 * i + 2];
    return true;
}

bool GifDecoder::ReadExtension()
{
    const int label = ReadByte();
    if (label < 0)
        return Fail ("the data end inside an extension");

    if (label == GRAPHIC_CONTROL_LABEL)
    {
        const int size = ReadByte();
        if (size < 0)
            return Fail ("the data end inside a graphic control extension");
        // A size of 0 already ends the extension. Going on to SkipDataBlocks would take the
        // following block's introducer for a length.
        if (size == 0)
            return true;

        // A size byte can say 255 at most, so the block fits.
        juce::uint8 block[255];
        if (! ReadBytes (block, size))
            return Fail ("the data end inside a graphic control extension");
        if (size > TRANSPARENT_INDEX_BYTE && (block[0] & TRANSPARENCY_FLAG) != 0)
            transparentIndex = block[TRANSPARENT_INDEX_BYTE];
    }
    // What remains is a chain of length-prefixed blocks, for an unhandled label as well as after
    // the graphic control block.
    return SkipDataBlocks();
}

bool GifDecoder::SkipDataBlocks()
{
    for (;;)
    {
        const int size = ReadByte();
        if (size < 0)
            return Fail ("the data end inside a data block");
        // The zero length closes the chain and is consumed, which leaves the stream at the next
        // introducer.
        if (size == 0)
            return true;
        juce::uint8 skipped[255];
        if (! ReadBytes (skipped, size))
            return Fail ("the data end inside a data block");
    }
}

//==============================================================================
bool GifDecoder::ReadImage (juce::Array<juce::Image>& frames, juce::Image& previous)
{
    juce::uint8 bytes[IMAGE_DESCRIPTOR_BYTES];
    if (! ReadBytes (bytes, IMAGE_DESCRIPTOR_BYTES))
        return Fail ("an image descriptor is cut short");

    ImageDescriptor descriptor;
    descriptor.left = LittleEndian16 (bytes);
    descriptor.top = LittleEndian16 (bytes + 2);
    descriptor.width = LittleEndian16 (bytes + 4);
    descriptor.height = LittleEndian16 (bytes + 6);
    const int flags = bytes[8];
    descriptor.interlaced = (flags & INTERLACE_FLAG) != 0;

    const auto imageName = "image " + juce::String (frames.size() + 1);
    if (descriptor.width == 0 || descriptor.height == 0)
        return Fail (imageName + " is empty");
    if ((juce::int64) descriptor.width * descriptor.height > limits.maxFramePixels)
        return Fail (imageName + " of " + juce::String (descriptor.width) + " x " + juce::String (descriptor.height)
                     + " pixels is too large");
    if (frames.size() >= limits.maxFrames)
        return Fail ("more than " + juce::String (limits.maxFrames) + " images");

    // This is a copy, so neither a local table nor the transparent entry set below changes the
    // colours of later images.
    auto colours = globalColours;
    if ((flags & COLOUR_TABLE_FLAG) != 0 && ! ReadColourTable (2 << (flags & TABLE_SIZE_BITS), colours))
        return false;

    // A transparent index holds for the one image after its graphic control extension.
    if (transparentIndex >= 0)
        colours[(size_t) transparentIndex] = 0;
    transparentIndex = -1;

    const int codeSize = ReadByte();
    if (codeSize < 0)
        return Fail ("the data end before the LZW code size of " + imageName);
    if (codeSize < MIN_CODE_SIZE || codeSize > MAX_CODE_SIZE)
        return Fail ("LZW code size " + juce::String (codeSize) + " of " + imageName);

    const bool coversScreen = descriptor.left == 0 && descriptor.top == 0 && descriptor.width == screenWidth
                              && descriptor.height == screenHeight;
    // Counts the decoded image plus the separate screen-sized frame it is drawn on. On a 100 x 100
    // screen a 20 x 10 image costs 200 + 10000 pixels, a full-screen one just 10000, because its
    // bitmap becomes the frame itself.
    const auto pixels = (juce::int64) descriptor.width * descriptor.height
                        + (coversScreen ? 0 : (juce::int64) screenWidth * screenHeight);
    if (totalPixels + pixels > limits.maxTotalPixels)
        return Fail ("the frames up to " + imageName + " are too large together");
    totalPixels += pixels;

    juce::Image image (juce::Image::ARGB, descriptor.width, descriptor.height, true);
    StartCodeStream (codeSize);
    if (! DecodePixels (descriptor, colours, image))
        return false;
    // DecodePixels may stop at the last pixel or at the end code, with data blocks still unread.
    // If getCode has already taken the empty closing block, skipping again would eat into the next
    // block of the file.
    if (! lastBlockWasEmpty && ! SkipDataBlocks())
        return false;

    juce::Image frame;
    if (coversScreen)
    {
        frame = image;
    }
    else
    {
        // juce::Image shares its pixels between copies, so without createCopy drawing here would
        // also alter the frame stored before.
        frame = previous.isValid() ? previous.createCopy()
                                   : juce::Image (juce::Image::ARGB, screenWidth, screenHeight, true);
        const juce::Image::BitmapData source (image, juce::Image::BitmapData::readOnly);
        const juce::Image::BitmapData target (frame, juce::Image::BitmapData::readWrite);
        // The image may reach past the screen and is clipped to it. If it starts outside, the
        // loops do not run.
        const int right = juce::jmin (screenWidth, descriptor.left + descriptor.width);
        const int bottom = juce::jmin (screenHeight, descriptor.top + descriptor.height);
        for (int y = descriptor.top; y < bottom; ++y)
        {
            const auto* from = reinterpret_cast<const juce::PixelARGB*> (source.getLinePointer (y - descriptor.top));
            auto* to = reinterpret_cast<juce::PixelARGB*> (target.getLinePointer (y));
            // Transparent pixels keep what the previous frame shows. Alpha is either 0 or 255
            // here, so copying is enough and no blending is needed.
            for (int x = descriptor.left; x < right; ++x)
                if (from[x - descriptor.left].getAlpha() != 0)
                    to[x] = from[x - descriptor.left];
        }
    }

    frames.add (frame);
    previous = frame;
    return true;
}

bool GifDecoder::DecodePixels (const ImageDescriptor& descriptor, const std::array<juce::uint32, COLOURS>& colours,
                               juce::Image& target)
{
    const juce::Image::BitmapData bitmap (target, juce::Image::BitmapData::writeOnly);
    RowOrder rows (descriptor.height, descriptor.interlaced);
    auto* line = reinterpret_cast<juce::PixelARGB*> (bitmap.getLinePointer (0));
    int x = 0;

    // Pixels the data leave unfilled stay transparent.
    for (;;)
    {
        const int index = readLZWByte();
        // A negative index means either the normal end of the data or a failure; only error tells
        // them apart. Data that end early without an error still give an image.
        if (index < 0)
            return error.isEmpty();

        const auto colour = colours[(size_t) index];
        line[x].setARGB ((juce::uint8) (colour >> 24), (juce::uint8) (colour >> 16), (juce::uint8) (colour >> 8),
                         (juce::uint8) colour);
        if (++x == descriptor.width)
        {
            x = 0;
            // Once the last row is full, any codes left over are not read; ReadImage skips their
            // blocks.
            if (! rows.Advance())
                return true;
            line = reinterpret_cast<juce::PixelARGB*> (bitmap.getLinePointer (rows.row));
        }
    }
}

//==============================================================================
void GifDecoder::StartCodeStream (int codeSize)
{
    // Codes below clearCode are colours, the next two are control codes, and table entries follow.
    // Code size 8 gives clear 256, end 257, first entry 258 and a starting width of 9 bits.
    minimumCodeSize = codeSize;
    clearCode = 1 << codeSize;
    endCode = clearCode + 1;
    nextCode = clearCode + 2;
    codeWidth = codeSize + 1;
    previousCode = -1;
    firstValue = 0;
    stackTop = 0;
    dataFinished = false;
    getCode (0, true);
}

int GifDecoder::getCode (int bits, bool reset)
{
    if (reset)
    {
        blockSize = 0;
        blockPosition = 0;
        bitBuffer = 0;
        bitCount = 0;
        lastBlockWasEmpty = false;
        return 0;
    }

    // Unused bits stay in the buffer, so a code may begin in one data block and finish in the
    // next.
    while (bitCount < bits)
    {
        if (blockPosition == blockSize)
        {
            if (lastBlockWasEmpty)
                return -1;
            const int size = ReadByte();
            if (size < 0)
            {
                Fail ("the data end inside the image data");
                return -1;
            }
            if (size == 0)
            {
                // Remembered so that no later call reads beyond the image data, and so ReadImage
                // knows the chain is closed. This end sets no error, unlike a stream that breaks
                // off.
                lastBlockWasEmpty = true;
                return -1;
            }
            if (! ReadBytes (dataBlock.data(), size))
            {
                Fail ("the data end inside the image data");
                return -1;
            }
            blockSize = size;
            blockPosition = 0;
        }
        bitBuffer |= (juce::uint32) dataBlock[(size_t) blockPosition++] << bitCount;
        bitCount += 8;
    }

    // Codes are packed from the lowest bit up. At width 3 the byte 0x8C gives 4, then 1, and its
    // top two bits become the low bits of the next code.
    const int code = (int) (bitBuffer & ((1u << bits) - 1));
    bitBuffer >>= bits;
    bitCount -= bits;
    return code;
}

int GifDecoder::readLZWByte()
{
    // One code can stand for many values. They are handed out one per call before another code is
    // read.
    if (stackTop > 0)
        return stack[(size_t) --stackTop];

    for (;;)
    {
        if (dataFinished)
            return -1;

        const int code = getCode (codeWidth, false);
        if (code < 0 || code == endCode)
        {
            dataFinished = true;
            return -1;
        }

        if (code == clearCode)
        {
            // The old entries need no wiping: codes above nextCode are refused until they have
            // been written again.
            codeWidth = minimumCodeSize + 1;
            nextCode = clearCode + 2;
            previousCode = -1;
            continue;
        }

        if (previousCode < 0)
        {
            // The first code of a fresh table can only be a colour.
            if (code > clearCode)
            {
                dataFinished = true;
                Fail ("LZW code " + juce::String (code) + " before any table entry");
                return -1;
            }
            // The first code adds no entry, because an entry needs a previous string to extend.
            previousCode = code;
            firstValue = code;
            return code;
        }

        // A code equal to nextCode names the entry this very step adds, so it is valid unless the
        // table is full and nothing can be added.
        if (code > nextCode || (code == nextCode && nextCode == TABLE_SIZE))
        {
            dataFinished = true;
            Fail ("LZW code " + juce::String (code) + " past the table's " + juce::String (nextCode) + " entries");
            return -1;
        }

        // Expand the code last value first; a chain only ever points to lower codes, so it ends within the table.
        int expanding = code;
        // That entry is the previous string followed by its own first value. With code size 2,
        // code 1 and then code 6 (the first free one) push 1 and 1 again, so the output is 1, 1,
        // 1.
        if (code == nextCode)
        {
            stack[(size_t) stackTop++] = (juce::uint8) firstValue;
            expanding = previousCode;
        }
        while (expanding > endCode)
        {
            stack[(size_t) stackTop++] = suffixValues[(size_t) expanding];
            expanding = prefixCodes[(size_t) expanding];
        }
        firstValue = expanding;
        // The string's first value is pushed last, so it is popped first and the output order is
        // right.
        stack[(size_t) stackTop++] = (juce::uint8) firstValue;

        // The new entry is the previous string plus this string's first value, which is known only
        // after the expansion. A full table stays as it is until a clear code.
        if (nextCode < TABLE_SIZE)
        {
            prefixCodes[(size_t) nextCode] = previousCode;
            suffixValues[(size_t) nextCode] = (juce::uint8) firstValue;
            // The width grows as soon as the next entry would need another bit: at width 3, adding
            // entry 7 makes nextCode 8, and the following code is read with 4 bits.
            if (++nextCode == (1 << codeWidth) && codeWidth < MAX_CODE_BITS)
                ++codeWidth;
        }
        previousCode = code;
        return stack[(size_t) --stackTop];
    }
}
