/*
 * Decodes a binary value tree by recursive descent over a bounds-checked cursor. ReadFile checks
 * and loads a file, then hands its bytes to Read, which starts ReadTree at depth 0. ReadTree takes
 * a type name, a property count with name and value pairs, then a child count with nested trees,
 * calling ReadVar for values and itself for children. The cursor is passed by reference, so each
 * step must consume exactly its own bytes for the next to start in the right place. The first
 * failure sets the error text and unwinds every level.
 */
#include "core/BoundedValueTreeReader.h"

#include "core/ByteReader.h"

namespace
{
// These numbers are matched against the marker byte in the data, so changing one makes existing
// data decode differently.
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
        // Four bytes at most keeps the largest shift below at 24, within the 32-bit value.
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
        // Guarantees that the cast and the negation below stay in range. Example: header 2 with
        // bytes 0x2C, 0x01 gives 300, and header 0x82 with the same bytes gives -300.
        if (value > (juce::uint32) std::numeric_limits<int>::max())
            return false;
        out = (header & 0x80) != 0 ? -(int) value : (int) value;
        return true;
    }

    /** A zero-terminated UTF-8 string. */
    bool String (juce::String& out)
    {
        auto* start = Here();
        auto* end = static_cast<const juce::uint8*> (memchr (start, 0, Remaining()));
        // No terminator in the remaining bytes means a cut-off string; the cursor has not moved.
        if (end == nullptr)
            return false;
        const auto length = (size_t) (end - start);
        out = juce::String::fromUTF8 (reinterpret_cast<const char*> (start), (int) length);
        Skip (length + 1);
        return true;
    }
};

// Reads a size, a marker byte and a payload; the size counts the marker, so a 32-bit integer has
// size 5. On success the cursor stands just past the value, whatever its marker. `depth` is that
// of the enclosing tree or array.
bool ReadVar (Cursor& in, juce::var& out, int depth, juce::String& error)
{
    int numBytes = 0;
    if (! in.CompressedInt (numBytes) || numBytes < 0 || (size_t) numBytes > in.Remaining())
    {
        error = "bad value size";
        return false;
    }
    if (numBytes == 0)
    {
        out = juce::var();
        return true;
    }

    juce::uint8 marker = 0;
    // The result needs no check: the size is at least 1 and fits in the remaining bytes.
    in.Byte (marker);
    const auto payload = (size_t) numBytes - 1;

    // Must pass before the unchecked `Bytes` calls below, as it proves that exactly that many
    // payload bytes are there.
    auto fixed = [&] (size_t expected) {
        if (payload != expected)
            error = "bad value payload";
        return payload == expected;
    };

    switch (marker)
    {
        case varInt:
        {
            if (! fixed (4)) return false;
            juce::int32 v = 0;
            in.Bytes (&v, 4);
            out = (int) juce::ByteOrder::swapIfBigEndian ((juce::uint32) v);
            return true;
        }
        case varInt64:
        {
            if (! fixed (8)) return false;
            juce::int64 v = 0;
            in.Bytes (&v, 8);
            out = (juce::int64) juce::ByteOrder::swapIfBigEndian ((juce::uint64) v);
            return true;
        }
        case varBoolTrue:  if (! fixed (0)) return false; out = true;  return true;
        case varBoolFalse: if (! fixed (0)) return false; out = false; return true;
        case varDouble:
        {
            if (! fixed (8)) return false;
            double v = 0;
            in.Bytes (&v, 8);
            out = v;
            return true;
        }
        case varString:
        {
            // Written with its terminating zero; read up to it, as JUCE does.
            auto* text = reinterpret_cast<const char*> (in.Here());
            size_t length = 0;
            while (length < payload && text[length] != 0)
                ++length;
            out = juce::String::fromUTF8 (text, (int) length);
            // Moves by the whole payload, not the text length: a payload of 6 holding "ab", a zero
            // and three more bytes yields "ab" but consumes 6.
            in.Skip (payload);
            return true;
        }
        case varBinary:
        {
            out = juce::var (in.Here(), payload);
            in.Skip (payload);
            return true;
        }
        case varArray:
        {
            // Arrays share the depth count with trees. In a tree at depth 62, an array may hold
            // another array, whose elements are at depth 64 and so cannot be arrays.
            if (depth >= BoundedValueTreeReader::MAX_DEPTH)
            {
                error = "values nested too deeply";
                return false;
            }
            // The inner cursor confines the elements to this array's payload. It must be made
            // before the skip, which puts the outer cursor past the array however much of the
            // payload the elements use.
            Cursor inner (in.Here(), payload);
            in.Skip (payload);
            int count = 0;
            // Each element takes at least one byte, so a count above the payload is a lie.
            if (! inner.CompressedInt (count) || count < 0 || (size_t) count > inner.Remaining())
            {
                error = "bad array size";
                return false;
            }
            juce::Array<juce::var> items;
            items.ensureStorageAllocated (count);
            for (int i = 0; i < count; ++i)
            {
                juce::var item;
                if (! ReadVar (inner, item, depth + 1, error))
                    return false;
                items.add (item);
            }
            out = items;
            return true;
        }
        case varUndefined:
            out = juce::var::undefined();
            in.Skip (payload);
            return true;
        default:
            // Unknown markers are skipped, as JUCE's reader does.
            out = juce::var();
            in.Skip (payload);
            return true;
    }
}

// Children recurse one level deeper, so the depth limit also bounds the stack. `out` is assigned
// only once the whole subtree has been read.
bool ReadTree (Cursor& in, juce::ValueTree& out, int depth, juce::String& error)
{
    if (depth > BoundedValueTreeReader::MAX_DEPTH)
    {
        error = "tree nested too deeply";
        return false;
    }

    juce::String type;
    // An empty name is refused here because juce::Identifier requires a non-empty one.
    if (! in.String (type) || type.isEmpty())
    {
        error = "missing tree type";
        return false;
    }

    juce::ValueTree tree { juce::Identifier (type) };

    int numProps = 0;
    // A property takes at least three bytes: a one-character name, its terminator and a size.
    if (! in.CompressedInt (numProps) || numProps < 0 || (size_t) numProps > in.Remaining() / 3)
    {
        error = "bad property count in \"" + type + "\"";
        return false;
    }

    for (int i = 0; i < numProps; ++i)
    {
        juce::String name;
        juce::var value;
        if (! in.String (name) || name.isEmpty())
        {
            error = "bad property name in \"" + type + "\"";
            return false;
        }
        if (! ReadVar (in, value, depth, error))
            return false;
        // A repeated name replaces the earlier value, so the last one wins.
        tree.setProperty (juce::Identifier (name), value, nullptr);
    }

    int numChildren = 0;
    // A child takes at least four bytes: a one-character type, its terminator and two counts.
    if (! in.CompressedInt (numChildren) || numChildren < 0 || (size_t) numChildren > in.Remaining() / 4)
    {
        error = "bad child count in \"" + type + "\"";
        return false;
    }

    for (int i = 0; i < numChildren; ++i)
    {
        juce::ValueTree child;
        if (! ReadTree (in, child, depth + 1, error))
            return false;
        tree.appendChild (child, nullptr);
    }

    out = tree;
    return true;
}
} // namespace

bool BoundedValueTreeReader::Read (const void* data, size_t numBytes, juce::ValueTree& result, juce::String& error)
{
    // Cleared first, so every failure leaves an invalid tree rather than the caller's previous
    // one.
    result = {};
    if (data == nullptr || numBytes == 0)
    {
        error = "no data";
        return false;
    }

    Cursor in (static_cast<const juce::uint8*> (data), numBytes);
    juce::ValueTree tree;
    if (! ReadTree (in, tree, 0, error))
        return false;

    result = tree;
    return true;
}

bool BoundedValueTreeReader::ReadFile (const juce::File& file, juce::ValueTree& result, juce::String& error,
                                       juce::int64 maxFileBytes)
{
    result = {};
    const auto size = file.getSize();
    if (! file.existsAsFile())
    {
        error = "no such file";
        return false;
    }
    // Checked before loading, so an oversized file is never read into memory; a file of exactly
    // the limit passes.
    if (size > maxFileBytes)
    {
        error = "file too large";
        return false;
    }

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
    {
        error = "cannot read file";
        return false;
    }
    // An empty file gets this far and fails in `Read` with "no data".
    return Read (bytes.getData(), bytes.getSize(), result, error);
}
