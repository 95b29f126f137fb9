/*
 * Checks how Split divides a saved state into the plug-in's own bytes and the private data behind
 * them. The helper builds chunks whose footer may state any size, true or false, and each table
 * row gives the expected split. Where the footer doesn't fit, the whole chunk must count as
 * plug-in state and the private data must be null.
 */
#include "core/Vst3StateChunk.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{
/** The plug-in's bytes, the zero size, the private bytes, then the footer with `footerSize` as its size. */
juce::MemoryBlock Chunk (const juce::String& plugin, const juce::String& privateData, juce::uint64 footerSize)
{
    juce::MemoryOutputStream out;
    out << plugin;
    out.writeInt64 (0);
    out << privateData;
    // Written as given, not measured from `privateData`, so a row can claim a size that is wrong.
    out.writeInt64 ((juce::int64) footerSize);
    out << Vst3StateChunk::FOOTER_MAGIC;
    return out.getMemoryBlock();
}
} // namespace

TEST (Vst3StateChunk, SplitsOnlyWhereTheFooterFits)
{
    struct Case
    {
        const char* name;
        juce::MemoryBlock chunk;
        size_t pluginBytes;
        juce::String privateData; // empty: none
    };
    const auto noFooter = juce::MemoryBlock ("just the plug-in's own state", 28);
    // In the "size one beyond" row 5 + 8 + 7 = 20 bytes precede the size field. The zero size
    // takes 8 of them, so 12 is the largest size that fits and 13 must be refused.
    const Case cases[] = {
        { "footer as written", Chunk ("state", "private", 7), 5, "private" },
        { "no private data", Chunk ("state", "", 0), 5, {} },
        { "no plug-in state", Chunk ("", "private", 7), 0, "private" },
        { "no footer", noFooter, 28, {} },
        { "size one beyond", Chunk ("state", "private", 13), 5 + 8 + 7 + 8 + 15, {} },
        { "size far beyond", Chunk ("state", "private", 0xffffffffffffff00ull), 5 + 8 + 7 + 8 + 15, {} },
        { "shorter than a footer", juce::MemoryBlock ("JUCEPrivateData", 15), 15, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto parts = Vst3StateChunk::Split (c.chunk.getData(), c.chunk.getSize());
        EXPECT_EQ (parts.pluginBytes, c.pluginBytes);
        const auto privateData = parts.privateData != nullptr
                                     ? juce::String::fromUTF8 (static_cast<const char*> (parts.privateData),
                                                               (int) parts.privateBytes)
                                     : juce::String();
        EXPECT_EQ (privateData, c.privateData);
        // An empty private part is reported as null, not as a pointer with zero length.
        EXPECT_EQ (parts.privateData == nullptr, c.privateData.isEmpty());
    }
    EXPECT_EQ (Vst3StateChunk::Split (nullptr, 100).pluginBytes, 0u);
}
