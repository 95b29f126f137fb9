/*
 * Builds a GIF in memory by appending to the stream `out`, so the order of the calls is the order
 * of the blocks in the file. The constructor writes the header, the Add methods append blocks, and
 * Finish closes the file and hands back its bytes. Picture indices are reordered when interlaced,
 * then coded by Compress and cut up by WriteDataBlocks. Sizes and indices are the caller's to get
 * right.
 */
#include "GifWriter.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace
{
constexpr int MAX_CODE_BITS = 12;
constexpr int TABLE_SIZE = 1 << MAX_CODE_BITS;
constexpr int MAX_BLOCK = 255;

/** Packs codes of varying width, least significant bit first. */
struct BitPacker
{
    void Put (int code, int width)
    {
        // Fewer than 8 bits wait here between calls, so a 12-bit code fills at most 19 of the 32.
        // The code must fit in `width`, or its upper bits would spoil the next one.
        buffer |= (uint32_t) code << count;
        count += width;
        while (count >= 8)
        {
            bytes.push_back ((uint8_t) (buffer & 0xFF));
            buffer >>= 8;
            count -= 8;
        }
    }

    std::vector<uint8_t> Finish()
    {
        // The last byte is filled up with zero bits.
        if (count > 0)
            bytes.push_back ((uint8_t) (buffer & 0xFF));
        return bytes;
    }

    std::vector<uint8_t> bytes;
    uint32_t buffer = 0;
    int count = 0;
};

// GIF stores interlaced rows in four passes: a height of 6 gives rows 0, 4, 2, 1, 3, 5. `indices`
// must hold width * height entries.
std::vector<uint8_t> InterlacedRows (const GifWriter::Picture& picture)
{
    static constexpr int START[] = { 0, 4, 2, 1 };
    static constexpr int STEP[] = { 8, 8, 4, 2 };
    std::vector<uint8_t> result;
    for (int pass = 0; pass < 4; ++pass)
        for (int row = START[pass]; row < picture.height; row += STEP[pass])
            result.insert (result.end(), picture.indices.begin() + row * picture.width,
                           picture.indices.begin() + (row + 1) * picture.width);
    return result;
}
} // namespace

GifWriter::GifWriter (int width, int height, const std::vector<uint32_t>& globalColours, const char* version)
{
    out.write (version, 6);
    Write16 (width);
    Write16 (height);
    // The top bit announces a table and the low three bits hold TableBits - 1, so four colours
    // give 0x81.
    out.writeByte ((char) (globalColours.empty() ? 0 : 0x80 | (TableBits (globalColours.size()) - 1)));
    out.writeByte (0); // background colour
    out.writeByte (0); // aspect ratio
    if (! globalColours.empty())
        WriteColourTable (globalColours);
}

// The smallest exponent, at least 1, whose power of two holds the colours: 5 colours need 3 bits,
// for 8 entries.
int GifWriter::TableBits (size_t numColours)
{
    int bits = 1;
    while ((size_t) (1 << bits) < numColours)
        ++bits;
    return bits;
}

void GifWriter::Write16 (int value)
{
    out.writeByte ((char) (value & 0xFF));
    out.writeByte ((char) ((value >> 8) & 0xFF));
}

void GifWriter::WriteColourTable (const std::vector<uint32_t>& colours)
{
    // The header can state a table size only as a power of two, so the spare entries are filled
    // with black.
    const size_t entries = (size_t) 1 << TableBits (colours.size());
    for (size_t i = 0; i < entries; ++i)
    {
        const uint32_t rgb = i < colours.size() ? colours[i] : 0;
        out.writeByte ((char) ((rgb >> 16) & 0xFF));
        out.writeByte ((char) ((rgb >> 8) & 0xFF));
        out.writeByte ((char) (rgb & 0xFF));
    }
}

// A length byte leads each block and a zero length ends the series: 600 bytes become blocks of
// 255, 255 and 90. Empty data gives the terminator alone.
void GifWriter::WriteDataBlocks (const std::vector<uint8_t>& data)
{
    for (size_t i = 0; i < data.size(); i += MAX_BLOCK)
    {
        const auto size = std::min ((size_t) MAX_BLOCK, data.size() - i);
        out.writeByte ((char) size);
        out.write (data.data() + i, size);
    }
    out.writeByte (0);
}

void GifWriter::AddPicture (const Picture& picture)
{
    if (picture.transparentIndex >= 0)
    {
        const uint8_t control[] = { 0x21, 0xF9, 4, 1, 10, 0, (uint8_t) picture.transparentIndex, 0 };
        out.write (control, sizeof (control));
    }

    out.writeByte (0x2C);
    Write16 (picture.left);
    Write16 (picture.top);
    Write16 (picture.width);
    Write16 (picture.height);
    int flags = picture.interlaced ? 0x40 : 0;
    if (! picture.localColours.empty())
        flags |= 0x80 | (TableBits (picture.localColours.size()) - 1);
    out.writeByte ((char) flags);
    if (! picture.localColours.empty())
        WriteColourTable (picture.localColours);

    int codeSize = picture.codeSize;
    // Derived from the highest index in use, not from the colour table: a highest index of 4 gives
    // 3 bits. An empty picture gets 2.
    if (codeSize == 0)
    {
        uint8_t highest = 0;
        for (auto index : picture.indices)
            highest = std::max (highest, index);
        codeSize = std::max (2, TableBits ((size_t) highest + 1));
    }
    out.writeByte ((char) codeSize);
    WriteDataBlocks (Compress (codeSize, picture.interlaced ? InterlacedRows (picture) : picture.indices,
                               picture.clearWhenFull));
}

void GifWriter::AddRawImage (int left, int top, int width, int height, int codeSize, const std::vector<uint8_t>& data,
                             bool raw)
{
    out.writeByte (0x2C);
    Write16 (left);
    Write16 (top);
    Write16 (width);
    Write16 (height);
    out.writeByte (0);
    out.writeByte ((char) codeSize);
    // Raw data must bring its own block lengths and terminator.
    if (raw)
        out.write (data.data(), data.size());
    else
        WriteDataBlocks (data);
}

void GifWriter::AddComment (const char* text)
{
    out.writeByte (0x21);
    out.writeByte ((char) 0xFE);
    WriteDataBlocks (std::vector<uint8_t> (text, text + std::strlen (text)));
}

void GifWriter::AddLoopingExtension()
{
    const uint8_t looping[] = { 0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0 };
    out.write (looping, sizeof (looping));
}

juce::MemoryBlock GifWriter::Finish()
{
    // The trailer goes into `out` itself, so nothing may be added afterwards.
    out.writeByte (0x3B);
    return out.getMemoryBlock();
}

std::vector<uint8_t> GifWriter::Compress (int codeSize, const std::vector<uint8_t>& indices, bool clearWhenFull)
{
    const int clearCode = 1 << codeSize;
    const int endCode = clearCode + 1;
    int width = codeSize + 1;
    int nextCode = clearCode + 2;
    std::unordered_map<int, int> table;
    BitPacker packer;

    // The width grows once the decoder, one entry behind this table, has filled its codes of the current width.
    auto emit = [&] (int code) {
        packer.Put (code, width);
        // With a code size of 2, `nextCode` starts at 6 and the first three codes take 3 bits; the
        // third emit sees 8 > 7, so the fourth takes 4.
        if (nextCode > (1 << width) - 1 && width < MAX_CODE_BITS)
            ++width;
    };

    packer.Put (clearCode, width);
    int prefix = -1;
    for (auto value : indices)
    {
        if (prefix < 0)
        {
            prefix = value;
            continue;
        }
        // An index is below 256, so no two pairs of prefix and index share a key.
        const int key = prefix * 256 + value;
        if (auto found = table.find (key); found != table.end())
        {
            prefix = found->second;
            continue;
        }
        emit (prefix);
        if (nextCode < TABLE_SIZE)
        {
            table[key] = nextCode++;
        }
        else if (clearWhenFull)
        {
            // Still written at the full 12 bits; the decoder drops to the first width after
            // reading it.
            packer.Put (clearCode, width);
            table.clear();
            width = codeSize + 1;
            nextCode = clearCode + 2;
        }
        prefix = value;
    }
    // Sends the string still open. This emit can widen the end code too, as the decoder expects.
    // Empty input gives just the clear and end codes.
    if (prefix >= 0)
        emit (prefix);
    packer.Put (endCode, width);
    return packer.Finish();
}
