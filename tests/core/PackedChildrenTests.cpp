/*
 * Checks that children kept as packed bytes behave like ordinary JUCE trees when read, visited,
 * counted and written. JUCE's own tree stream is the reference: bytes from Serialise go through
 * the bounded reader, and whatever PackedChildren writes must equal them byte for byte. One sample
 * tree feeds the reading, visiting and limit tests. The last test builds packed children directly
 * with the writer and compares them with a plain tree holding the same values.
 */
#include "core/base/BoundedValueTreeReader.h"
#include "core/base/PackedChildren.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
juce::MemoryBlock Serialise (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

juce::MemoryBlock WrittenWithPacking (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    PackedChildren::WriteTree (tree, out);
    return out.getMemoryBlock();
}

// The final "list" names the tree type whose children the reader keeps packed, at whatever depth
// it occurs. The result is false on refusal, with the reason in error.
bool ReadPacking (const juce::MemoryBlock& bytes, juce::ValueTree& read, juce::String& error,
                  size_t maxTrees = BoundedValueTreeReader::MAX_NODES)
{
    return BoundedValueTreeReader::Read (bytes.getData(), bytes.getSize(), read, error, maxTrees, "list");
}

/** A tree with a "list" of records of every kind of value, one with a child of its own, and a "list" deeper down. */
juce::ValueTree TreeWithLists()
{
    juce::ValueTree root ("root");
    root.setProperty ("version", 3, nullptr);
    juce::ValueTree list ("list");
    list.setProperty ("note", "kept as a property", nullptr);
    // 300 records push the child count past what one byte can hold, and i reaches the lengths and
    // values the properties below are derived from.
    for (int i = 0; i < 300; ++i)
    {
        juce::ValueTree record ("c_" + juce::String (i));
        // The literal is split after \xb6 because a hex escape takes every hex digit that follows,
        // so the "b" would otherwise become part of it.
        record.setProperty ("name", juce::String::fromUTF8 ("kn\xc3\xb6" "b ") + juce::String (i % 7), nullptr);
        record.setProperty ("low", i * 0.001, nullptr);
        record.setProperty ("kind", i - 150, nullptr);
        record.setProperty ("flag", i % 2 == 0, nullptr);
        record.setProperty ("big", (juce::int64) i << 40, nullptr);
        // Record i holds i bytes of value i, so record 0 has an empty block and records from 256
        // on start again at byte value zero.
        record.setProperty ("bytes", juce::MemoryBlock (std::string (i, (char) i).data(), (size_t) i), nullptr);
        // True for 0, 50, 100, 150, 200 and 250: six records, hence the six inner trees in the
        // count limit tested below. The extra properties come after the common ones, so positions
        // 0 to 3 mean the same in every record.
        if (i % 50 == 0)
        {
            record.setProperty ("nothing", juce::var(), nullptr);
            record.setProperty ("items", juce::Array<juce::var> { 1, "two" }, nullptr);
            record.appendChild (juce::ValueTree ("inner", { { "x", 1 } }), nullptr);
        }
        list.appendChild (record, nullptr);
    }
    root.appendChild (list, nullptr);
    juce::ValueTree other ("other");
    juce::ValueTree deeper ("list");
    deeper.appendChild (juce::ValueTree ("only", { { "y", 2.5 } }), nullptr);
    other.appendChild (deeper, nullptr);
    root.appendChild (other, nullptr);
    // The order list, other, empty list matters: the first test fetches the last two by index and
    // the first by name, which finds the earliest match.
    root.appendChild (juce::ValueTree ("list"), nullptr);
    return root;
}
} // namespace

TEST (PackedChildren, ReadPackedTheyWriteBackTheSameBytesAndVisitTheSameValues)
{
    const auto tree = TreeWithLists();
    const auto bytes = Serialise (tree);
    juce::ValueTree read;
    juce::String error;
    ASSERT_TRUE (ReadPacking (bytes, read, error)) << error;

    const auto list = read.getChildWithName ("list");
    EXPECT_EQ (list.getNumChildren(), 0) << "no tree is made for a packed child";
    EXPECT_EQ (list["note"].toString(), "kept as a property");
    const auto packed = PackedChildren::Of (list);
    ASSERT_NE (packed, nullptr);
    EXPECT_EQ (packed->NumChildren(), 300);
    EXPECT_EQ (PackedChildren::Of (read.getChild (1).getChild (0))->NumChildren(), 1);
    EXPECT_EQ (PackedChildren::Of (read.getChild (2)), nullptr) << "a list without children holds nothing packed";

    // The same bytes, from the tree as read and from a copy of it (which shares the packed children).
    EXPECT_EQ (WrittenWithPacking (read), bytes);
    EXPECT_EQ (WrittenWithPacking (read.createCopy()), bytes);

    // Each child's properties in order, valued as the reader makes them, the child's own children passed over.
    const auto original = tree.getChildWithName ("list");
    int index = 0;
    // The lambda returns nothing, as ASSERT_EQ requires. A failed assertion inside it leaves only
    // that child's visit, not the test.
    ASSERT_TRUE (packed->ForEachChild ([&] (const PackedChildren::Value* properties, int numProperties) {
        // From here on index is one past the current child, so the checks below use index - 1. For
        // the third record index is 3, giving 0.002, -148 and true.
        const auto expected = original.getChild (index++);
        ASSERT_EQ (numProperties, expected.getNumProperties());
        for (int p = 0; p < numProperties; ++p)
        {
            SCOPED_TRACE (juce::String (index) + " " + expected.getPropertyName (p).toString());
            EXPECT_EQ (juce::String (properties[p].name.data(), properties[p].name.size()),
                       expected.getPropertyName (p).toString());
            const auto value = properties[p].ToVar();
            const auto& wanted = expected[expected.getPropertyName (p)];
            // The == of juce::var converts between types, so an int read back as a double could
            // pass. equalsWithSameType catches that, while arrays may also match by ==.
            if (wanted.isBinaryData())
                EXPECT_EQ (value.getBinaryData()->toBase64Encoding(), wanted.getBinaryData()->toBase64Encoding());
            else
                EXPECT_TRUE (value.equalsWithSameType (wanted) || (value.isArray() && value == wanted))
                    << value.toString() << " " << wanted.toString();
        }
        EXPECT_EQ (properties[0].IsText(), true);
        EXPECT_EQ (properties[1].IsDouble() && properties[1].Double() == (index - 1) * 0.001, true);
        EXPECT_EQ (properties[2].IsInt() && properties[2].Int() == index - 1 - 150, true);
        EXPECT_EQ (properties[3].IsBool() && properties[3].Bool() == ((index - 1) % 2 == 0), true);
    }));
    EXPECT_EQ (index, 300);
}

TEST (PackedChildren, PackedChildrenAreCheckedAndCountedAsAnyTree)
{
    const auto bytes = Serialise (TreeWithLists());
    // Tries prefixes of 0, 7, 14 and so on, each shorter than the whole. Each is copied to a block
    // of its own size, so reading too far cannot land on the remaining valid bytes.
    for (size_t length = 0; length < bytes.getSize(); length += 7)
    {
        juce::ValueTree read;
        juce::String error;
        juce::MemoryBlock cut (bytes.getData(), length);
        EXPECT_FALSE (ReadPacking (cut, read, error)) << length;
    }

    struct Case
    {
        const char* name;
        std::vector<juce::uint8> bytes;
    };
    // JUCE writes a count as a byte length and then the value, with zero as a single 0, so "1, 1"
    // means one. In "int payload" the value claims 3 bytes: the int marker and two more, where an
    // int needs four.
    const Case refused[] = {
        { "text value not UTF-8", { 'l', 'i', 's', 't', 0, 0, 1, 'c', 0, 1, 'p', 0, 4, 5, 0xed, 0xa0, 0, 0 } },
        { "child type not UTF-8", { 'l', 'i', 's', 't', 0, 0, 1, 1, 0xff, 0, 0, 0 } },
        { "int payload", { 'l', 'i', 's', 't', 0, 0, 1, 1, 'c', 0, 1, 1, 'p', 0, 1, 3, 1, 1, 0, 0 } },
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE (c.name);
        juce::MemoryBlock block (c.bytes.data(), c.bytes.size());
        juce::ValueTree read;
        juce::String error;
        EXPECT_FALSE (ReadPacking (block, read, error));
        EXPECT_TRUE (error.isNotEmpty());
    }

    // Packed children count among the trees: the root, the list, 300 records and 6 trees inside them, "other" with
    // its list and that list's child, and the empty list.
    juce::ValueTree read;
    juce::String error;
    // 1 + 1 + 300 + 6 + 3 + 1 makes 312. The limit is inclusive, so 312 passes and 311 is refused.
    EXPECT_TRUE (ReadPacking (bytes, read, error, 312)) << error;
    EXPECT_FALSE (ReadPacking (bytes, read, error, 311));
}

TEST (PackedChildren, TheWriterWritesWhatJuceWritesForTheSameValues)
{
    const juce::String texts[] = { "", "gain", juce::String::fromUTF8 ("\xe2\x82\xac \xf0\x9f\x8e\xb9"),
                                   juce::String::repeatedString ("x", 300) };
    // Comparing written bytes tests values that == cannot: NaN never equals itself, and -0.0
    // equals 0.0.
    const double doubles[] = { 0.0, -0.0, 1.0, -0.5, 1.0e300, std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::denorm_min() };
    const int ints[] = { 0, 1, -1, 127, 128, 255, 256, 65535, 65536, std::numeric_limits<int>::max(),
                         std::numeric_limits<int>::min() + 1 };
    const juce::int64 numbers[] = { 0, 9, 10, 255, 256, 65536, 123456789012LL, -7 };

    juce::ValueTree expected ("list");
    PackedChildren::Writer writer (16);
    int child = 0;
    for (const auto& text : texts)
        for (const double number : doubles)
        {
            // The 4 texts and 8 doubles make 32 children, enough for the modulo to reach all the
            // ints and numbers. Child 3 gets "", -0.5, 127 and the type "c_255".
            const int whole = ints[(size_t) child % std::size (ints)];
            const auto type = numbers[(size_t) child % std::size (numbers)];
            const auto blob = juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8());
            expected.appendChild (juce::ValueTree ("c_" + juce::String (type), { { "text", text },
                                                                                 { "number", number },
                                                                                 { "whole", whole },
                                                                                 { "flag", child % 3 == 0 },
                                                                                 { "blob", blob } }),
                                  nullptr);
            // The format puts the property count ahead of the properties, so it is given up front.
            // It must match the five calls that follow, which keep the order of the expected tree.
            writer.BeginChild ("c_", type, 5);
            writer.Text ("text", text);
            writer.Double ("number", number);
            writer.Int ("whole", whole);
            writer.Bool ("flag", child % 3 == 0);
            writer.Binary ("blob", blob.getData(), blob.getSize());
            writer.EndChild();
            ++child;
        }

    juce::ValueTree packed ("list");
    PackedChildren::Attach (packed, writer.Finish());
    EXPECT_EQ (WrittenWithPacking (packed), Serialise (expected));

    // Children of its own come first, then the packed ones; the holder itself is never written.
    juce::ValueTree both ("list");
    both.setProperty ("before", 1, nullptr);
    both.appendChild (juce::ValueTree ("own"), nullptr);
    // Attaches the same packed children to a second tree, between two property changes. Both
    // properties must still be written, in the order they were set.
    PackedChildren::Attach (both, PackedChildren::Of (packed));
    both.setProperty ("after", 2, nullptr);
    auto plain = expected.createCopy();
    plain.setProperty ("before", 1, nullptr);
    plain.setProperty ("after", 2, nullptr);
    // Index 0 puts "own" ahead of the 32 children, matching the order in which the packed tree is
    // written.
    plain.addChild (juce::ValueTree ("own"), 0, nullptr);
    EXPECT_EQ (WrittenWithPacking (both), Serialise (plain));
}
