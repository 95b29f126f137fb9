#pragma once

#include "core/base/PackedChildren.h"
#include "midi/CorvaneMapping.h"

#include <string>
#include <unordered_map>
#include <vector>

/** The changes the musician made here to the global mappings (learnt, edited, unlearnt) since they last reached the
    global mappings file, one per mapping key: the control's name, the source kind and the source. Every instance of
    every process shares that file, so a write reads it again and applies only these: a key changed here takes this
    instance's version, a key removed here goes, and every other key keeps the file's version, whatever another
    process wrote meanwhile. A restore, a preset load or a read of the file changes the instance's mappings but is
    never recorded, so it never reaches the file. Not thread-safe: the mapping manager guards it. */
class GlobalMappingEdits
{
public:
    /** The key of a mapping record: its control's name, its kind and its source. */
    static std::string KeyOf (const CorvaneMapping::MapData& data);

    /** Records a mapping changing from `before` to `after` (null for one added or removed): a global `before` whose
        key `after` does not keep is removed, a global `after` is set. A mapping that is not global, or has no source
        kind, records nothing. */
    void Record (const CorvaneMapping::MapData* before, const CorvaneMapping::MapData* after);

    bool IsEmpty() const { return edits.empty(); }
    void Clear();

    /** The bytes of a "mappings" tree: the children of `file` (null for none) in their order, each as it lies
        there, but a key changed here in this instance's version and a key removed here left out; then the keys new
        to the file, in the order they were first changed here. */
    juce::MemoryBlock Merge (const PackedChildren* file) const;

private:
    struct Edit
    {
        std::string key;
        bool removed = false;
        CorvaneMapping::MapData mapping;
    };
    std::vector<Edit> edits;
    std::unordered_map<std::string, size_t> byKey;
};

/** Writes one mapping as a packed "c_<index>" child, as a save writes it: `fields` with the message's bytes given
    apart (`numBytes` -1 for none). */
void WriteMappingChild (PackedChildren::Writer& out, juce::int64 index, const CorvaneMapping::MapData& fields,
                        const juce::uint8* bytes, int numBytes);
