#include "core/base/BoundedValueTreeReader.h"

#include "core/base/BoundedFile.h"
#include "core/base/ByteReader.h"
#include "core/base/OutsideText.h"
#include "core/base/PackedChildren.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <string_view>
#include <vector>

namespace
{
enum VarMarker : juce::uint8
{
    varInt = 1, varBoolTrue = 2, varBoolFalse = 3, varDouble = 4, varString = 5,
    varInt64 = 6, varArray = 7, varBinary = 8, varUndefined = 9
};

/** JUCE's stream forms on top of the checked reads. */
class Cursor : public ByteReader
{
public:
    using ByteReader::ByteReader;

    bool Byte (juce::uint8& out) { return Read (out); }

    /** JUCE's compressed int: a byte count (high bit = negative) then that many little-endian bytes. */
    bool CompressedInt (int& out)
    {
        juce::uint8 header;
        if (! Byte (header))
            return false;
        const int numBytes = header & 0x7f;
        if (numBytes > 4)
            return false;
        juce::uint32 value = 0;
        for (int i = 0; i < numBytes; ++i)
        {
            juce::uint8 b;
            if (! Byte (b))
                return false;
            value |= (juce::uint32) b << (8 * i);
        }
        if (value > (juce::uint32) std::numeric_limits<int>::max())
            return false;
        out = (header & 0x80) != 0 ? -(int) value : (int) value;
        return true;
    }

    /** A zero-terminated, non-empty UTF-8 name, left in place: the view points into the input. */
    bool Name (std::string_view& out)
    {
        auto* start = Here();
        auto* end = static_cast<const juce::uint8*> (memchr (start, 0, Remaining()));
        if (end == nullptr || end == start || ! OutsideText::IsValidUtf8 (start, (size_t) (end - start)))
            return false;
        out = std::string_view (reinterpret_cast<const char*> (start), (size_t) (end - start));
        Skip (out.size() + 1);
        return true;
    }
};

/** Numbers distinct byte strings in the order first seen. Open addressing in one array: no allocation per lookup.
    The bytes must outlive the table (they lie in the input being read). */
class ViewNumbers
{
public:
    /** The number of `bytes`, and whether this is its first sight. */
    std::pair<juce::uint32, bool> Number (std::string_view bytes)
    {
        if ((views.size() + 1) * 2 > slots.size())
            Grow();
        for (auto slot = Slot (bytes);; slot = (slot + 1) & (slots.size() - 1))
        {
            if (slots[slot] == 0)
            {
                views.push_back (bytes);
                slots[slot] = (juce::uint32) views.size();
                return { slots[slot] - 1, true };
            }
            if (views[slots[slot] - 1] == bytes)
                return { slots[slot] - 1, false };
        }
    }

    size_t size() const { return views.size(); }
    std::string_view operator[] (size_t number) const { return views[number]; }

private:
    size_t Slot (std::string_view bytes) const { return std::hash<std::string_view>() (bytes) & (slots.size() - 1); }

    void Grow()
    {
        slots.assign (std::max<size_t> (64, slots.size() * 2), 0);
        for (size_t i = 0; i < views.size(); ++i)
        {
            auto slot = Slot (views[i]);
            while (slots[slot] != 0)
                slot = (slot + 1) & (slots.size() - 1);
            slots[slot] = (juce::uint32) (i + 1);
        }
    }

    std::vector<std::string_view> views;
    std::vector<juce::uint32> slots; // a number plus one; 0 for a free slot
};

/** Short texts already read, by their bytes: a text that recurs (a control's name in each of thousands of mappings)
    becomes one shared juce::String, not one allocation each. */
class TextCache
{
public:
    static constexpr size_t MAX_CACHED_BYTES = 64;

    juce::String Get (const char* text, size_t length)
    {
        if (length > MAX_CACHED_BYTES)
            return juce::String::fromUTF8 (text, (int) length);
        const auto [number, added] = numbers.Number (std::string_view (text, length));
        if (added)
            strings.push_back (juce::String::fromUTF8 (text, (int) length));
        return strings[number];
    }

private:
    ViewNumbers numbers;
    std::vector<juce::String> strings;
};

/** Reads the payload of one value of `marker`, `payload` bytes at the cursor. With `inPlace`, a binary value is not
    copied: `inPlace` gets where it lies and `out` stays void. A null `out` only checks the value. */
bool ReadPayload (Cursor& in, juce::uint8 marker, size_t payload, juce::var* out, int depth, juce::String& error,
                  TextCache& texts, ByteRange* inPlace = nullptr);

/** Reads one value (see ReadPayload). */
bool ReadVar (Cursor& in, juce::var* out, int depth, juce::String& error, TextCache& texts,
              ByteRange* inPlace = nullptr)
{
    int numBytes = 0;
    if (! in.CompressedInt (numBytes) || numBytes < 0 || (size_t) numBytes > in.Remaining())
    {
        error = "bad value size";
        return false;
    }
    if (numBytes == 0)
    {
        if (out != nullptr)
            *out = juce::var();
        return true;
    }

    juce::uint8 marker = 0;
    in.Byte (marker);
    return ReadPayload (in, marker, (size_t) numBytes - 1, out, depth, error, texts, inPlace);
}

bool ReadPayload (Cursor& in, juce::uint8 marker, size_t payload, juce::var* out, int depth, juce::String& error,
                  TextCache& texts, ByteRange* inPlace)
{
    auto fixed = [&] (size_t expected) {
        if (payload != expected)
            error = "bad value payload";
        return payload == expected;
    };
    juce::var ignored;
    auto& value = out != nullptr ? *out : ignored;

    switch (marker)
    {
        case varInt:
        {
            if (! fixed (4)) return false;
            juce::int32 v = 0;
            in.Bytes (&v, 4);
            value = (int) juce::ByteOrder::swapIfBigEndian ((juce::uint32) v);
            return true;
        }
        case varInt64:
        {
            if (! fixed (8)) return false;
            juce::int64 v = 0;
            in.Bytes (&v, 8);
            value = (juce::int64) juce::ByteOrder::swapIfBigEndian ((juce::uint64) v);
            return true;
        }
        case varBoolTrue:  if (! fixed (0)) return false; value = true;  return true;
        case varBoolFalse: if (! fixed (0)) return false; value = false; return true;
        case varDouble:
        {
            if (! fixed (8)) return false;
            juce::uint64 bits = 0;
            in.Bytes (&bits, 8);
            bits = juce::ByteOrder::swapIfBigEndian (bits);
            double v = 0;
            std::memcpy (&v, &bits, 8);
            value = v;
            return true;
        }
        case varString:
        {
            // Written with its terminating zero; read up to it, as JUCE does.
            auto* text = reinterpret_cast<const char*> (in.Here());
            size_t length = 0;
            while (length < payload && text[length] != 0)
                ++length;
            if (! OutsideText::IsValidUtf8 (text, length))
            {
                error = "text value not UTF-8";
                return false;
            }
            if (out != nullptr)
                value = texts.Get (text, length);
            in.Skip (payload);
            return true;
        }
        case varBinary:
        {
            if (inPlace != nullptr)
                *inPlace = ByteRange (in.Here(), payload);
            else if (out != nullptr)
                value = juce::var (in.Here(), payload);
            in.Skip (payload);
            return true;
        }
        case varArray:
        {
            if (depth >= BoundedValueTreeReader::MAX_DEPTH)
            {
                error = "values nested too deeply";
                return false;
            }
            Cursor inner (in.Here(), payload);
            in.Skip (payload);
            int count = 0;
            // Each element takes at least one byte, so a count above the payload is a lie.
            if (! inner.CompressedInt (count) || count < 0 || (size_t) count > inner.Remaining())
            {
                error = "bad array size";
                return false;
            }
            if (out == nullptr)
            {
                for (int i = 0; i < count; ++i)
                    if (! ReadVar (inner, nullptr, depth + 1, error, texts))
                        return false;
                return true;
            }
            juce::Array<juce::var> items;
            items.ensureStorageAllocated (count);
            for (int i = 0; i < count; ++i)
            {
                juce::var item;
                if (! ReadVar (inner, &item, depth + 1, error, texts))
                    return false;
                items.add (item);
            }
            value = items;
            return true;
        }
        case varUndefined:
            value = juce::var::undefined();
            in.Skip (payload);
            return true;
        default:
            // Unknown markers are skipped, as JUCE's reader does.
            value = juce::var();
            in.Skip (payload);
            return true;
    }
}

/** The first pass: the whole input parsed and checked into flat records, so that no tree is built from input that
    turns out bad. Each distinct name is noted once, as it still lies in the input, and records hold its number:
    the names can then be interned in sorted order, each once. */
struct Parsed
{
    struct Property
    {
        juce::uint32 name = 0;
        juce::var value;
    };
    /** Counts and places fit 32 bits: trees and properties are capped far below, and each takes input bytes. */
    struct Node
    {
        juce::uint32 type = 0;
        juce::uint32 firstProperty = 0, numProperties = 0;
        juce::uint32 firstChild = 0, numChildren = 0; // a run of `childIndices`
    };

    std::vector<Node> nodes; // in pre-order: a node comes before its children
    /** A deque: its elements never move as it grows (a value's move is no cheap relocation). */
    std::deque<Property> properties;
    std::vector<juce::uint32> childIndices;
    /** The children of the trees being read, innermost last: each tree's run is moved to `childIndices` when its
        children are read, so that no tree needs a list of its own. */
    std::vector<juce::uint32> childStack;
    ViewNumbers names;
    TextCache texts;
    size_t propertySearchSteps = 0;
    /** Trees read, packed ones included. */
    size_t numNodes = 0;
    size_t maxNodes = BoundedValueTreeReader::MAX_NODES;
    /** The type of the trees whose children are packed; empty for none. */
    std::string_view packChildrenOf;
    /** Where the top tree's binary values go instead of its properties; null to copy them. */
    BoundedValueTreeReader::InPlaceBinaries* inPlaceBinaries = nullptr;
};

/** The number of a name, noted at its first sight. */
juce::uint32 NumberOfName (Parsed& parsed, std::string_view name)
{
    return parsed.names.Number (name).first;
}

/** Reads one tree into `parsed`; with `checkOnly`, only checks it (a packed child), adding nothing but its count. */
bool ReadNode (Cursor& in, Parsed& parsed, int depth, juce::String& error, bool checkOnly)
{
    if (depth > BoundedValueTreeReader::MAX_DEPTH)
    {
        error = "tree nested too deeply";
        return false;
    }
    if (parsed.numNodes >= parsed.maxNodes)
    {
        error = "too many trees";
        return false;
    }
    ++parsed.numNodes;

    std::string_view type;
    if (! in.Name (type))
    {
        error = "missing or bad tree type";
        return false;
    }
    const auto typeForLog = [&type] {
        return OutsideText::QuoteForLog (juce::String::fromUTF8 (type.data(), (int) type.size()));
    };

    const auto index = parsed.nodes.size();
    if (! checkOnly)
        parsed.nodes.push_back ({ NumberOfName (parsed, type), (juce::uint32) parsed.properties.size(), 0, 0, 0 });

    int numProps = 0;
    // A property takes at least three bytes: a one-character name, its terminator and a size.
    if (! in.CompressedInt (numProps) || numProps < 0 || (size_t) numProps > in.Remaining() / 3)
    {
        error = "bad property count in " + typeForLog();
        return false;
    }
    // Each property set searches those already set, so the cost grows with the square of a tree's count.
    parsed.propertySearchSteps += (size_t) numProps * (size_t) numProps / 2;
    if (numProps > BoundedValueTreeReader::MAX_PROPERTIES_PER_TREE
        || parsed.propertySearchSteps > BoundedValueTreeReader::MAX_PROPERTY_SEARCH_STEPS)
    {
        error = "too many properties in " + typeForLog();
        return false;
    }

    for (int i = 0; i < numProps; ++i)
    {
        Parsed::Property property;
        std::string_view name;
        if (! in.Name (name))
        {
            error = "bad property name in " + typeForLog();
            return false;
        }
        if (checkOnly)
        {
            if (! ReadVar (in, nullptr, depth, error, parsed.texts))
                return false;
            continue;
        }
        const bool leaveInPlace = depth == 0 && parsed.inPlaceBinaries != nullptr;
        ByteRange binary;
        if (! ReadVar (in, &property.value, depth, error, parsed.texts, leaveInPlace ? &binary : nullptr))
            return false;
        if (binary.getData() != nullptr)
            parsed.inPlaceBinaries->emplace_back (juce::String::fromUTF8 (name.data(), (int) name.size()), binary);
        else
        {
            property.name = NumberOfName (parsed, name);
            parsed.properties.push_back (std::move (property));
        }
    }
    int numChildren = 0;
    // A child takes at least four bytes: a one-character type, its terminator and two counts.
    if (! in.CompressedInt (numChildren) || numChildren < 0 || (size_t) numChildren > in.Remaining() / 4)
    {
        error = "bad child count in " + typeForLog();
        return false;
    }

    if (checkOnly)
    {
        for (int i = 0; i < numChildren; ++i)
            if (! ReadNode (in, parsed, depth + 1, error, true))
                return false;
        return true;
    }

    if (numChildren > 0 && ! parsed.packChildrenOf.empty() && type == parsed.packChildrenOf)
    {
        // Checked as any child is, then kept as the bytes they are: no tree, name or value is made for them.
        const auto* start = in.Here();
        for (int i = 0; i < numChildren; ++i)
            if (! ReadNode (in, parsed, depth + 1, error, true))
                return false;
        const auto size = (size_t) (in.Here() - start);
        PackedChildren::Ptr packed = new PackedChildren (juce::MemoryBlock (start, size), size, numChildren);
        const auto& holder = PackedChildren::PropertyName().toString();
        Parsed::Property property;
        property.name = NumberOfName (parsed, std::string_view (holder.toRawUTF8(), holder.getNumBytesAsUTF8()));
        property.value = juce::var (packed.get());
        parsed.properties.push_back (std::move (property));
        parsed.nodes[index].numProperties = (juce::uint32) parsed.properties.size() - parsed.nodes[index].firstProperty;
        return true;
    }
    parsed.nodes[index].numProperties = (juce::uint32) parsed.properties.size() - parsed.nodes[index].firstProperty;

    const auto firstOnStack = parsed.childStack.size();
    for (int i = 0; i < numChildren; ++i)
    {
        parsed.childStack.push_back ((juce::uint32) parsed.nodes.size());
        if (! ReadNode (in, parsed, depth + 1, error, false))
            return false;
    }
    parsed.nodes[index].firstChild = (juce::uint32) parsed.childIndices.size();
    parsed.nodes[index].numChildren = (juce::uint32) numChildren;
    parsed.childIndices.insert (parsed.childIndices.end(), parsed.childStack.begin() + (std::ptrdiff_t) firstOnStack,
                                parsed.childStack.end());
    parsed.childStack.resize (firstOnStack);
    return true;
}

/** The second pass: every distinct name interned once, in ascending order (JUCE's pool is a sorted array, so
    names in random order cost a move of the whole pool each), then the trees built from the leaves up. */
juce::ValueTree Build (Parsed& parsed)
{
    std::vector<juce::uint32> order (parsed.names.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = (juce::uint32) i;
    // Compared byte by byte in place: names are short, and most differ early.
    std::sort (order.begin(), order.end(), [&parsed] (juce::uint32 a, juce::uint32 b) {
        const auto left = parsed.names[a], right = parsed.names[b];
        const auto common = std::min (left.size(), right.size());
        for (size_t i = 0; i < common; ++i)
            if (left[i] != right[i])
                return (unsigned char) left[i] < (unsigned char) right[i];
        return left.size() < right.size();
    });

    // Byte order of valid UTF-8 is code-point order, the pool's order.
    std::vector<juce::Identifier> identifiers (parsed.names.size());
    for (const auto number : order)
    {
        // From the bytes in place: a name the pool holds already costs no text of its own.
        const auto name = parsed.names[number];
        identifiers[number] = juce::Identifier (juce::String::CharPointerType (name.data()),
                                                juce::String::CharPointerType (name.data() + name.size()));
    }

    std::vector<juce::ValueTree> built (parsed.nodes.size());
    for (size_t i = parsed.nodes.size(); i-- > 0;)
    {
        const auto& node = parsed.nodes[i];
        juce::ValueTree tree (identifiers[node.type]);
        for (size_t p = 0; p < node.numProperties; ++p)
        {
            auto& property = parsed.properties[node.firstProperty + p];
            // setProperty copies its value; a binary value (a whole code image) is moved into place instead. The
            // tree is new, so no listener misses the change.
            const auto& name = identifiers[property.name];
            tree.setProperty (name, juce::var(), nullptr);
            *const_cast<juce::var*> (tree.getPropertyPointer (name)) = std::move (property.value);
        }
        for (size_t c = 0; c < node.numChildren; ++c)
        {
            auto& child = built[parsed.childIndices[node.firstChild + c]];
            tree.appendChild (child, nullptr);
            child = {};
        }
        built[i] = std::move (tree);
    }
    return built.front();
}
} // namespace

namespace
{
bool ReadTree (const void* data, size_t numBytes, juce::ValueTree& result, juce::String& error, Parsed& parsed)
{
    result = {};
    if (data == nullptr || numBytes == 0)
    {
        error = "no data";
        return false;
    }

    // Room for as many trees as a tree with a short name and a few properties per hundred bytes: the lists grow
    // by copying, which for a large state costs more than the reading.
    const auto expectedNodes = std::min (numBytes / 100 + 16, parsed.maxNodes);
    parsed.nodes.reserve (expectedNodes);
    parsed.childIndices.reserve (expectedNodes);

    Cursor in (static_cast<const juce::uint8*> (data), numBytes);
    if (! ReadNode (in, parsed, 0, error, false))
        return false;

    result = Build (parsed);
    return true;
}
} // namespace

bool BoundedValueTreeReader::Read (const void* data, size_t numBytes, juce::ValueTree& result, juce::String& error,
                                   size_t maxTrees, std::string_view packChildrenOf)
{
    Parsed parsed;
    parsed.maxNodes = std::min (maxTrees, MAX_NODES);
    parsed.packChildrenOf = packChildrenOf;
    return ReadTree (data, numBytes, result, error, parsed);
}

bool BoundedValueTreeReader::ReadLeavingBinariesInPlace (const void* data, size_t numBytes, juce::ValueTree& result,
                                                         InPlaceBinaries& binaries, juce::String& error)
{
    binaries.clear();
    Parsed parsed;
    parsed.inPlaceBinaries = &binaries;
    if (ReadTree (data, numBytes, result, error, parsed))
        return true;
    binaries.clear();
    return false;
}

bool BoundedValueTreeReader::FindInPlaceBinary (const InPlaceBinaries& binaries, const juce::ValueTree& result,
                                                const char* name, ByteRange& out)
{
    if (result.hasProperty (name))
        return false;
    bool found = false;
    for (const auto& [blockName, range] : binaries)
        if (blockName == name)
        {
            out = range;
            found = true;
        }
    return found;
}

bool BoundedValueTreeReader::ReadFile (const juce::File& file, juce::ValueTree& result, juce::String& error,
                                       juce::int64 maxFileBytes, size_t maxTrees, std::string_view packChildrenOf)
{
    result = {};
    juce::MemoryBlock bytes;
    if (! BoundedFile::Read (file, maxFileBytes, bytes, error))
        return false;
    return Read (bytes.getData(), bytes.getSize(), result, error, maxTrees, packChildrenOf);
}

//==============================================================================
// The walk over packed children lives beside the reader that checked them, to read their values the same way.

juce::var PackedChildren::Value::ToVar() const
{
    if (marker == 0)
        return {};
    Cursor in (payload, size);
    juce::var value;
    juce::String error;
    TextCache texts;
    ReadPayload (in, marker, size, &value, 0, error, texts);
    return value;
}

namespace
{
/** Passes over one tree: the children of a packed child. */
bool SkipNode (Cursor& in, int depth)
{
    std::string_view name;
    int count = 0;
    if (depth > BoundedValueTreeReader::MAX_DEPTH || ! in.Name (name) || ! in.CompressedInt (count) || count < 0)
        return false;
    for (int i = 0; i < count; ++i)
    {
        int numBytes = 0;
        if (! in.Name (name) || ! in.CompressedInt (numBytes) || numBytes < 0 || (size_t) numBytes > in.Remaining())
            return false;
        in.Skip ((size_t) numBytes);
    }
    if (! in.CompressedInt (count) || count < 0)
        return false;
    for (int i = 0; i < count; ++i)
        if (! SkipNode (in, depth + 1))
            return false;
    return true;
}
} // namespace

bool PackedChildren::ForEachChild (const std::function<void (const Value*, int)>& visit) const
{
    Cursor in (children.getData(), numBytes);
    std::vector<Value> properties;
    for (int child = 0; child < numChildren; ++child)
    {
        std::string_view type;
        int numProperties = 0;
        if (! in.Name (type) || ! in.CompressedInt (numProperties) || numProperties < 0
            || (size_t) numProperties > in.Remaining() / 3)
            return false;
        properties.resize ((size_t) numProperties);
        for (auto& property : properties)
        {
            int numBytes = 0;
            if (! in.Name (property.name) || ! in.CompressedInt (numBytes) || numBytes < 0
                || (size_t) numBytes > in.Remaining())
                return false;
            property.marker = 0;
            property.payload = nullptr;
            property.size = 0;
            if (numBytes > 0)
            {
                in.Byte (property.marker);
                property.payload = in.Here();
                property.size = (size_t) numBytes - 1;
                in.Skip (property.size);
            }
        }
        int numChildrenOfChild = 0;
        if (! in.CompressedInt (numChildrenOfChild) || numChildrenOfChild < 0)
            return false;
        for (int i = 0; i < numChildrenOfChild; ++i)
            if (! SkipNode (in, 1))
                return false;
        visit (properties.data(), numProperties);
    }
    return true;
}
