#pragma once

#include <juce_core/juce_core.h>

#include <cstring>

/** Bytes that someone else owns: a pointer and a size, valid while the owner keeps them. Made from a memory block
    where a block is at hand, so that callers holding blocks need no change. Any thread. */
struct ByteRange
{
    ByteRange() = default;
    ByteRange (const void* d, size_t n) : data (d), size (n) {}
    ByteRange (const juce::MemoryBlock& block) : data (block.getData()), size (block.getSize()) {}

    const void* getData() const { return data; }
    size_t getSize() const { return size; }
    bool isEmpty() const { return size == 0; }

    bool operator== (const juce::MemoryBlock& other) const
    {
        return size == other.getSize() && (size == 0 || std::memcmp (data, other.getData(), size) == 0);
    }

    const void* data = nullptr;
    size_t size = 0;
};
