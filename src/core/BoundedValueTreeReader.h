#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Reads JUCE's binary value-tree format from untrusted bytes. Unlike juce::ValueTree::readFromStream it checks
    every count and size against the bytes that remain before it allocates or loops, limits the nesting depth, and
    rejects a truncated or malformed input with an error text instead of returning part of a tree. Any thread. */
class BoundedValueTreeReader
{
public:
    static constexpr int MAX_DEPTH = 64;

    /** Parses one tree from the start of `data`. Returns false and sets `error` for malformed input; trailing bytes
        after the tree are allowed. */
    static bool Read (const void* data, size_t numBytes, juce::ValueTree& result, juce::String& error);

    /** Reads a whole file of at most `maxFileBytes` bytes as one tree. */
    static bool ReadFile (const juce::File& file, juce::ValueTree& result, juce::String& error,
                          juce::int64 maxFileBytes = 256 * 1024 * 1024);
};
