/*
 * Reads the chunk backwards from its end to find the private data, else leaves it whole.
 */
#include "core/Vst3StateChunk.h"

#include <juce_core/juce_core.h>

#include <cstring>

Vst3StateChunk::Parts Vst3StateChunk::Split (const void* data, size_t numBytes)
{
    Parts parts;
    parts.pluginBytes = data != nullptr ? numBytes : 0;

    const auto magicBytes = std::strlen (FOOTER_MAGIC);
    const auto frameBytes = magicBytes + 2 * sizeof (juce::uint64);
    if (data == nullptr || numBytes < frameBytes)
        return parts;

    auto* bytes = static_cast<const char*> (data);
    if (std::memcmp (bytes + numBytes - magicBytes, FOOTER_MAGIC, magicBytes) != 0)
        return parts;

    juce::uint64 privateBytes = 0;
    std::memcpy (&privateBytes, bytes + numBytes - magicBytes - sizeof (juce::uint64), sizeof (privateBytes));
    privateBytes = juce::ByteOrder::swapIfBigEndian (privateBytes);
    // Subtracting cannot wrap after the length check above; adding to an untested 64-bit size
    // could.
    if (privateBytes > numBytes - frameBytes)
        return parts;

    // For 100 bytes with 10 private, the frame takes 31: the plug-in keeps 59, private data starts
    // at 67.
    parts.pluginBytes = numBytes - frameBytes - (size_t) privateBytes;
    if (privateBytes > 0)
    {
        parts.privateData = bytes + parts.pluginBytes + sizeof (juce::uint64);
        parts.privateBytes = (size_t) privateBytes;
    }
    return parts;
}
