#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>

/** Decodes GIF87a and GIF89a data into one full picture per image of the file, for the image widget's frames.

    Frames are laid onto one another by a rule of our own: an image that covers the whole logical screen is its
    frame as it stands (transparent pixels stay transparent); any other image is laid over a copy of the previous
    frame (a transparent screen for the first), its transparent pixels leaving the copy unchanged. Disposal methods,
    delays, the background colour, the aspect ratio and looping information are ignored.

    The decoder is bounded: the logical screen and every image are capped in pixels, and so are the number of frames
    and the pixels of all frames together; each cap is checked before anything is allocated for it. LZW codes are
    checked against the table. A file that breaks the format or a cap is refused as a whole.

    A short-lived object: one `Decode` call on any thread; it touches no GUI object. */
class GifDecoder
{
public:
    /** The caps. The defaults take any picture a panel shows and keep a hostile file within 256 MB. */
    struct Limits
    {
        /** Pixels of the logical screen or of one image (64 MB of ARGB). */
        juce::int64 maxFramePixels = 16 * 1024 * 1024;
        /** Images in one file. */
        int maxFrames = 1024;
        /** Pixels of all frames of one file together, counting each image as it is decoded (256 MB of ARGB). */
        juce::int64 maxTotalPixels = 64 * 1024 * 1024;
    };

    /** A decoder over the whole stream, with the default caps or with others. */
    explicit GifDecoder (juce::InputStream& input);
    GifDecoder (juce::InputStream& input, Limits limits);

    /** Rewinds the stream, decodes the whole file and appends one ARGB image per GIF image to `frames`, in file
        order. False, with `frames` untouched and the cause in `GetError`, for a bad signature or header, data that
        end inside a block, a bad LZW code or a broken cap. A valid file without images gives true and no frames. */
    bool Decode (juce::Array<juce::Image>& frames);

    /** Why the last `Decode` failed; empty after a success. */
    const juce::String& GetError() const { return error; }

private:
    static constexpr int MAX_CODE_BITS = 12;
    static constexpr int TABLE_SIZE = 1 << MAX_CODE_BITS;
    static constexpr int COLOURS = 256;

    struct ImageDescriptor
    {
        int left = 0, top = 0, width = 0, height = 0;
        bool interlaced = false;
    };

    bool Fail (const juce::String& cause);
    bool ReadBytes (void* destination, int numBytes);
    int ReadByte();
    bool ReadColourTable (int numColours, std::array<juce::uint32, COLOURS>& table);
    bool ReadExtension();
    bool SkipDataBlocks();
    bool ReadImage (juce::Array<juce::Image>& frames, juce::Image& previous);
    bool DecodePixels (const ImageDescriptor& descriptor, const std::array<juce::uint32, COLOURS>& colours,
                       juce::Image& target);
    void StartCodeStream (int codeSize);

    /** The next colour index of the image data; negative at the end of the data or on an error (`error` set). */
    int readLZWByte();
    /** The next code of `bits` bits from the data blocks; -1 when they are exhausted (or on an error, `error` set).
        `reset` starts a fresh bit buffer. */
    int getCode (int bits, bool reset);

    juce::InputStream& input;
    const Limits limits;
    juce::String error;
    int screenWidth = 0, screenHeight = 0;
    int transparentIndex = -1;
    juce::int64 totalPixels = 0;

    std::array<juce::uint32, COLOURS> globalColours {};

    /** The current data block (up to 255 bytes), the next byte to take and the bits taken but not yet used. */
    std::array<juce::uint8, 255> dataBlock {};
    int blockSize = 0;
    int blockPosition = 0;
    juce::uint32 bitBuffer = 0;
    int bitCount = 0;
    bool lastBlockWasEmpty = false;

    int minimumCodeSize = 0;
    int codeWidth = 0;
    int clearCode = 0;
    int endCode = 0;
    int nextCode = 0;
    int previousCode = -1;
    int firstValue = 0;
    bool dataFinished = false;

    std::array<int, TABLE_SIZE> prefixCodes {};
    std::array<juce::uint8, TABLE_SIZE> suffixValues {};
    /** Values of one expanded code, last first; a chain is never longer than the table. */
    std::array<juce::uint8, TABLE_SIZE + 1> stack {};
    int stackTop = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GifDecoder)
};
