#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <vector>

/** Writes GIF files for the tests, block by block, with a plain LZW encoder of its own: colour tables, graphic
    control extensions, interlaced images, comments, looping extensions and raw (possibly broken) image data. */
class GifWriter
{
public:
    /** One image: colour indices row by row in natural order (the writer interlaces them when asked). */
    struct Picture
    {
        int left = 0, top = 0, width = 0, height = 0;
        std::vector<uint8_t> indices;
        /** 0xRRGGBB entries of a local colour table; none when empty. */
        std::vector<uint32_t> localColours;
        /** Written in a graphic control extension before the image when 0 or more. */
        int transparentIndex = -1;
        bool interlaced = false;
        /** LZW minimum code size; 0 picks it from the colour count (at least 2). */
        int codeSize = 0;
        /** A full table is started afresh with a clear code; otherwise coding goes on with the full table. */
        bool clearWhenFull = true;
    };

    /** Starts a file: signature, logical screen and an optional global table of 0xRRGGBB entries. */
    GifWriter (int width, int height, const std::vector<uint32_t>& globalColours, const char* version = "GIF89a");

    void AddPicture (const Picture& picture);
    /** An image descriptor followed by the given code size and data (wrapped into data blocks unless `raw`). */
    void AddRawImage (int left, int top, int width, int height, int codeSize, const std::vector<uint8_t>& data,
                      bool raw = false);
    void AddComment (const char* text);
    void AddLoopingExtension();
    /** The file with its trailer. */
    juce::MemoryBlock Finish();

    /** LZW-coded data of `indices`, packed least significant bit first, not yet in data blocks. */
    static std::vector<uint8_t> Compress (int codeSize, const std::vector<uint8_t>& indices, bool clearWhenFull);
    /** A colour the decoder makes of a table entry: opaque ARGB. */
    static uint32_t Opaque (uint32_t rgb) { return 0xFF000000u | rgb; }

    juce::MemoryOutputStream out;

private:
    void WriteColourTable (const std::vector<uint32_t>& colours);
    void WriteDataBlocks (const std::vector<uint8_t>& data);
    void Write16 (int value);
    static int TableBits (size_t numColours);
};
