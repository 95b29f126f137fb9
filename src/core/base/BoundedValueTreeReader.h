#pragma once

#include "core/base/ByteRange.h"

#include <juce_data_structures/juce_data_structures.h>

#include <string_view>
#include <utility>
#include <vector>

/** Reads JUCE's binary value-tree format from untrusted bytes. Unlike juce::ValueTree::readFromStream it checks
    every count and size against the bytes that remain before it allocates or loops, limits the nesting depth, the
    number of trees and properties, refuses names and texts that are not UTF-8, and rejects a truncated or
    malformed input with an error text instead of returning part of a tree. Its time grows with the input's size
    (names sorted once), and its memory stays a small multiple of it. Any thread. */
class BoundedValueTreeReader
{
public:
    static constexpr int MAX_DEPTH = 64;
    /** Each tree costs about a hundred times the four bytes it needs at least. */
    static constexpr size_t MAX_NODES = 1 << 18;
    static constexpr int MAX_PROPERTIES_PER_TREE = 4096;
    /** JUCE searches a tree's properties on each one set: this bounds the sum over trees of count squared / 2. */
    static constexpr size_t MAX_PROPERTY_SEARCH_STEPS = (size_t) 1 << 26;

    /** Parses one tree from the start of `data`. Returns false and sets `error` for malformed input or more than
        `maxTrees` trees (at most MAX_NODES); trailing bytes after the tree are allowed. The children of each tree
        of type `packChildrenOf` are checked as every tree is, counted among the trees, and then kept as
        PackedChildren (see there) instead of being built. */
    static bool Read (const void* data, size_t numBytes, juce::ValueTree& result, juce::String& error,
                      size_t maxTrees = MAX_NODES, std::string_view packChildrenOf = {});

    /** The top tree's binary values, by name, left where they are in the input. */
    using InPlaceBinaries = std::vector<std::pair<juce::String, ByteRange>>;

    /** As Read, but the top tree's binary values are not copied: they are left out of `result` and listed in
        `binaries` as ranges of `data`, valid while `data` is. For containers of large blocks. */
    static bool ReadLeavingBinariesInPlace (const void* data, size_t numBytes, juce::ValueTree& result,
                                            InPlaceBinaries& binaries, juce::String& error);

    /** The binary value `name` of a tree read by ReadLeavingBinariesInPlace; false when it has none, or has the
        name also as a value of another kind. Of equal names the last holds, as a tree's property would. */
    static bool FindInPlaceBinary (const InPlaceBinaries& binaries, const juce::ValueTree& result, const char* name,
                                   ByteRange& out);

    /** Reads a whole regular file of at most `maxFileBytes` bytes (see BoundedFile::Read) as one tree of at most
        `maxTrees` trees. */
    static bool ReadFile (const juce::File& file, juce::ValueTree& result, juce::String& error,
                          juce::int64 maxFileBytes = 256 * 1024 * 1024, size_t maxTrees = MAX_NODES,
                          std::string_view packChildrenOf = {});
};
