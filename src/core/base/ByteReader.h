#pragma once

#include <juce_core/juce_core.h>

#include <cstring>
#include <type_traits>

/** Reads fixed-width values from untrusted bytes; every read checks what remains first and fails instead of
    running past the end. Any thread. */
class ByteReader
{
public:
    ByteReader (const void* data, size_t size) : bytes (static_cast<const juce::uint8*> (data)), numBytes (size) {}

    size_t Remaining() const { return numBytes - position; }
    const juce::uint8* Here() const { return bytes + position; }

    /** Moves on by `n` bytes; the caller has checked Remaining. */
    void Skip (size_t n) { position += juce::jmin (n, Remaining()); }

    bool Bytes (void* out, size_t n)
    {
        if (Remaining() < n)
            return false;
        std::memcpy (out, bytes + position, n);
        position += n;
        return true;
    }

    /** A little-endian integer of type T. */
    template <typename T>
    bool Read (T& out)
    {
        static_assert (std::is_integral_v<T>);
        if (! Bytes (&out, sizeof (T)))
            return false;
        out = (T) juce::ByteOrder::swapIfBigEndian ((std::make_unsigned_t<T>) out);
        return true;
    }

private:
    const juce::uint8* bytes;
    size_t numBytes;
    size_t position = 0;
};
