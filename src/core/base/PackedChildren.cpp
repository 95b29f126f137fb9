/*
 * Lets a ValueTree carry many children as one block of bytes already in JUCE's stream form, held
 * by an object in a property. WriteTree walks the ordinary nodes and copies such a block in whole
 * behind a node's own children, so the output reads as one plain list. Writer builds a block child
 * by child until Finish hands it over, and Value decodes single property payloads from the bytes.
 */
#include "core/base/PackedChildren.h"

#include <cstring>

namespace
{
void WriteNode (const juce::ValueTree& tree, juce::OutputStream& out)
{
    const auto packed = PackedChildren::Of (tree);
    const auto& holder = PackedChildren::PropertyName();
    out.writeString (tree.getType().toString());
    const int numProperties = tree.getNumProperties();
    // The holder property is not written, so it must not be counted either, or a reader would take
    // what follows for one more property. If that name holds some other kind of value, `packed` is
    // null and the property is written like the rest.
    out.writeCompressedInt (numProperties - (packed != nullptr ? 1 : 0));
    for (int i = 0; i < numProperties; ++i)
    {
        const auto name = tree.getPropertyName (i);
        if (packed != nullptr && name == holder)
            continue;
        out.writeString (name.toString());
        tree.getProperty (name).writeToStream (out);
    }
    const int numOwn = tree.getNumChildren();
    // The count covers both kinds and precedes them: 2 own children and 3 packed ones give 5, then
    // the two nodes, then the block.
    out.writeCompressedInt (numOwn + (packed != nullptr ? packed->NumChildren() : 0));
    for (int i = 0; i < numOwn; ++i)
        WriteNode (tree.getChild (i), out);
    if (packed != nullptr)
        out.write (packed->Data(), packed->Size());
}

} // namespace

const juce::Identifier& PackedChildren::PropertyName()
{
    static const juce::Identifier name ("<packed children>");
    return name;
}

PackedChildren::Ptr PackedChildren::Of (const juce::ValueTree& tree)
{
    const auto* value = tree.getPropertyPointer (PropertyName());
    return value != nullptr ? dynamic_cast<PackedChildren*> (value->getObject()) : nullptr;
}

void PackedChildren::Attach (juce::ValueTree& tree, Ptr packed)
{
    if (packed == nullptr)
        tree.removeProperty (PropertyName(), nullptr);
    else
        tree.setProperty (PropertyName(), juce::var (packed.get()), nullptr);
}

void PackedChildren::WriteTree (const juce::ValueTree& tree, juce::OutputStream& out)
{
    if (! tree.isValid())
    {
        // As JUCE writes a missing tree.
        out.writeString ({});
        out.writeCompressedInt (0);
        out.writeCompressedInt (0);
        return;
    }
    WriteNode (tree, out);
}

std::string_view PackedChildren::Value::Text() const
{
    const auto* text = reinterpret_cast<const char*> (payload);
    size_t length = 0;
    // Stops at `size` even when no zero byte is found. The view points into the payload, so it
    // must not outlive those bytes.
    while (length < size && text[length] != 0)
        ++length;
    return { text, length };
}

int PackedChildren::Value::Int() const
{
    juce::uint32 raw = 0;
    // Copied rather than read through a cast, since the payload may start at any address.
    std::memcpy (&raw, payload, 4);
    return (int) juce::ByteOrder::swapIfBigEndian (raw);
}

double PackedChildren::Value::Double() const
{
    // JUCE writes a double as the little-endian bytes of its bits.
    juce::uint64 raw = 0;
    std::memcpy (&raw, payload, 8);
    raw = juce::ByteOrder::swapIfBigEndian (raw);
    double value = 0.0;
    std::memcpy (&value, &raw, 8);
    return value;
}

//==============================================================================
PackedChildren::Writer::Writer (size_t expectedBytes) : bytes (juce::jmax ((size_t) 64, expectedBytes))
{
}

void PackedChildren::Writer::Grow (size_t needed)
{
    // Doubling keeps repeated appends cheap, and `needed` wins for a large one: from 64 bytes, a
    // need of 70 gives 128 and a need of 300 gives 300.
    bytes.setSize (juce::jmax (bytes.getSize() * 2, needed));
}

void PackedChildren::Writer::BeginChild (const char* typePrefix, juce::int64 number, int numProperties)
{
    const auto prefixBytes = std::strlen (typePrefix);
    char digits[24];
    auto* end = digits + sizeof (digits);
    auto* start = end;
    // Negated as unsigned, so the smallest int64, which has no positive counterpart, still gives
    // its right digits.
    auto magnitude = number < 0 ? 0 - (juce::uint64) number : (juce::uint64) number;
    do
    {
        *--start = (char) ('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude > 0);
    if (number < 0)
        *--start = '-';
    const auto numDigits = (size_t) (end - start);
    // Asks for the most the child's head can take: prefix, digits, terminating zero and five bytes
    // for the property count. What the count leaves over is given back below: if it takes 2 bytes,
    // `used` drops by 3.
    auto* at = Room (prefixBytes + numDigits + 1 + 5);
    std::memcpy (at, typePrefix, prefixBytes);
    std::memcpy (at + prefixBytes, start, numDigits);
    at[prefixBytes + numDigits] = 0;
    const auto countBytes = CompressedInt (at + prefixBytes + numDigits + 1, numProperties);
    used -= 5 - countBytes;
}

PackedChildren::Ptr PackedChildren::Writer::Finish()
{
    Ptr packed = new PackedChildren (std::move (bytes), used, count);
    // Leaves the writer empty but usable: twice a size of zero is zero, so the next Grow takes
    // just what is needed.
    bytes = {};
    used = 0;
    count = 0;
    return packed;
}
