#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstring>
#include <functional>
#include <string_view>

/** The children of one tree held as the bytes JUCE's binary value-tree format gives them, instead of as trees: for
    lists of tens of thousands of small records (MIDI mappings), which as trees cost several allocations each to
    read, copy, write and free. A tree holds them in one property (`PropertyName`) whose value shares this object,
    so copying the tree copies no child. `WriteTree` writes such a tree with its packed children in place: the same
    bytes as the tree with those children built would give. Never changed once made; any thread. */
class PackedChildren : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<PackedChildren>;

    /** The first `size` of `bytes` hold `count` children one after another, each as juce::ValueTree::writeToStream
        writes a tree. */
    PackedChildren (juce::MemoryBlock bytes, size_t size, int count)
        : children (std::move (bytes)), numBytes (juce::jmin (size, children.getSize())), numChildren (count)
    {
    }

    int NumChildren() const { return numChildren; }
    const void* Data() const { return children.getData(); }
    size_t Size() const { return numBytes; }

    /** The property that holds a tree's packed children. */
    static const juce::Identifier& PropertyName();
    /** The packed children `tree` holds, or null. */
    static Ptr Of (const juce::ValueTree& tree);
    /** Makes `tree` hold `packed` (null to hold none), besides any children of its own. */
    static void Attach (juce::ValueTree& tree, Ptr packed);

    /** Writes `tree` as juce::ValueTree::writeToStream does, packed children included after its own, without the
        property that holds them. */
    static void WriteTree (const juce::ValueTree& tree, juce::OutputStream& out);

    /** One property of a packed child, its value where it lies in the bytes. */
    struct Value
    {
        std::string_view name;
        juce::uint8 marker = 0; // JUCE's value marker; 0 for a void value
        const juce::uint8* payload = nullptr;
        size_t size = 0;

        bool IsText() const { return marker == 5; }
        bool IsInt() const { return marker == 1 && size == 4; }
        bool IsDouble() const { return marker == 4 && size == 8; }
        bool IsBool() const { return (marker == 2 || marker == 3) && size == 0; }
        bool IsBinary() const { return marker == 8; }
        /** The bytes of a text up to its terminating zero. */
        std::string_view Text() const;
        int Int() const;
        double Double() const;
        bool Bool() const { return marker == 2; }
        /** The value as a juce::var, as the tree reader would have made it. */
        juce::var ToVar() const;
    };

    /** Calls `visit` with each child's properties in order, each name as written (a name written twice is listed
        twice); the children of a child are passed over. False, having visited those before, at bytes that are not
        whole children (which the tree reader never packs). */
    bool ForEachChild (const std::function<void (const Value* properties, int numProperties)>& visit) const;

    /** Writes children in the format, for a packed list made without trees. Names are zero-terminated texts that
        live as long as the writer (literals); written inline, so that a name's length is known where it is written. */
    class Writer
    {
    public:
        /** Reserves `expectedBytes` first. */
        explicit Writer (size_t expectedBytes);

        /** Starts a child of type "<prefix><number>" with `numProperties` properties, which follow. */
        void BeginChild (const char* typePrefix, juce::int64 number, int numProperties);

        void Text (const char* name, const juce::String& value)
        {
            // As juce::var writes a text: its UTF-8 bytes and their terminator, counted with the marker.
            const auto numBytes = value.getNumBytesAsUTF8() + 1;
            auto* at = Head (name, (int) numBytes + 1, 5, numBytes);
            std::memcpy (at, value.toRawUTF8(), numBytes);
        }

        void Double (const char* name, double value)
        {
            // As OutputStream::writeDouble: the bits, little-endian.
            juce::uint64 bits = 0;
            std::memcpy (&bits, &value, 8);
            bits = juce::ByteOrder::swapIfBigEndian (bits);
            std::memcpy (Head (name, 9, 4, 8), &bits, 8);
        }

        void Int (const char* name, int value)
        {
            const auto bits = juce::ByteOrder::swapIfBigEndian ((juce::uint32) value);
            std::memcpy (Head (name, 5, 1, 4), &bits, 4);
        }

        void Bool (const char* name, bool value) { Head (name, 1, value ? 2 : 3, 0); }

        void Binary (const char* name, const void* data, size_t size)
        {
            auto* at = Head (name, 1 + (int) size, 8, size);
            if (size > 0)
                std::memcpy (at, data, size);
        }

        /** A property read from other packed children, copied as it lies there: name, marker and payload. */
        void Copy (const Value& value)
        {
            const auto nameBytes = value.name.size() + 1;
            auto* at = Room (nameBytes + 6 + value.size);
            std::memcpy (at, value.name.data(), nameBytes - 1);
            at[nameBytes - 1] = 0;
            auto* next = at + nameBytes;
            // A void value is written as a size of 0 without a marker.
            const bool isVoid = value.marker == 0 && value.payload == nullptr;
            next += CompressedInt (next, isVoid ? 0 : (int) value.size + 1);
            if (! isVoid)
                *next++ = value.marker;
            used -= (size_t) ((at + nameBytes + 6) - next);
            if (value.size > 0)
                std::memcpy (next, value.payload, value.size);
        }

        /** Ends the child: it has no children of its own. */
        void EndChild()
        {
            *Room (1) = 0;
            ++count;
        }

        /** The children written, packed; the writer is empty afterwards. */
        Ptr Finish();

    private:
        /** `n` bytes to write at the end, made room for. */
        juce::uint8* Room (size_t n)
        {
            if (used + n > bytes.getSize())
                Grow (used + n);
            auto* at = static_cast<juce::uint8*> (bytes.getData()) + used;
            used += n;
            return at;
        }
        void Grow (size_t needed);
        /** Writes JUCE's compressed int (a byte count, high bit for negative, then the little-endian bytes) at
            `at`, which has room for five; the bytes written. */
        static size_t CompressedInt (juce::uint8* at, int value)
        {
            auto magnitude = value < 0 ? 0u - (unsigned int) value : (unsigned int) value;
            size_t num = 0;
            while (magnitude > 0)
            {
                at[++num] = (juce::uint8) magnitude;
                magnitude >>= 8;
            }
            at[0] = (juce::uint8) (num | (value < 0 ? 0x80u : 0u));
            return num + 1;
        }
        /** A property's name, its value's size and marker; room for `payload` bytes after them, returned. */
        juce::uint8* Head (const char* name, int size, juce::uint8 marker, size_t payload)
        {
            const auto nameBytes = std::strlen (name) + 1;
            auto* at = Room (nameBytes + 6 + payload);
            std::memcpy (at, name, nameBytes);
            auto* next = at + nameBytes;
            next += CompressedInt (next, size);
            *next++ = marker;
            // Room was made for the longest size; what the size did not take is given back.
            used -= (size_t) ((at + nameBytes + 6) - (next));
            return next;
        }

        /** Grown by doubling, and handed over as it is: written once, never copied. */
        juce::MemoryBlock bytes;
        size_t used = 0;
        int count = 0;
    };

private:
    juce::MemoryBlock children;
    size_t numBytes = 0;
    int numChildren = 0;
};
