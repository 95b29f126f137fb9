/*
 * Checks a reader of JUCE's binary value-tree format against bytes from JUCE's own writer and
 * against bytes made by hand. Good trees are serialised, read back and compared with the source.
 * Bad input, whether cut short, nested too deeply, over a limit or not UTF-8, must be refused. One
 * test covers the variant that leaves the top tree's binary blocks in the input and returns ranges
 * into it.
 */
#include "core/base/BoundedValueTreeReader.h"

#include <gtest/gtest.h>

namespace
{
// Covers the kinds of value the reader has to handle, with an array inside an array and a tree
// three levels deep. A new kind of value belongs here, as the round trip and the truncation test
// both start from this tree.
juce::ValueTree SampleTree()
{
    juce::ValueTree root ("root");
    root.setProperty ("int", 42, nullptr);
    root.setProperty ("int64", (juce::int64) 1 << 40, nullptr);
    root.setProperty ("double", 2.5, nullptr);
    root.setProperty ("yes", true, nullptr);
    root.setProperty ("no", false, nullptr);
    root.setProperty ("text", juce::String::fromUTF8 ("h\xc3\xa9llo"), nullptr);
    // The length is given explicitly because the block starts with a zero byte, which would end it
    // if it were taken as text.
    root.setProperty ("blob", juce::var (juce::MemoryBlock ("\x00\x01\x02", 3)), nullptr);
    root.setProperty ("list", juce::Array<juce::var> { 1, "two", juce::Array<juce::var> { 3.0 } }, nullptr);
    juce::ValueTree child ("child");
    child.setProperty ("name", "c", nullptr);
    child.appendChild (juce::ValueTree ("grandchild"), nullptr);
    root.appendChild (child, nullptr);
    root.appendChild (juce::ValueTree ("second"), nullptr);
    return root;
}

juce::MemoryBlock Serialise (const juce::ValueTree& tree)
{
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

/** Bytes the reader must refuse, with an error text, each named for the trace. */
struct RefusedCase
{
    const char* name;
    std::vector<juce::uint8> bytes;
};

void ExpectEachRefused (std::initializer_list<RefusedCase> cases)
{
    // The checks are not fatal, so one accepted case does not hide the ones after it.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        juce::ValueTree read;
        juce::String error;
        EXPECT_FALSE (BoundedValueTreeReader::Read (c.bytes.data(), c.bytes.size(), read, error));
        EXPECT_TRUE (error.isNotEmpty());
    }
}
} // namespace

TEST (BoundedValueTreeReader, ReadsWhatJuceWrites)
{
    const auto tree = SampleTree();
    const auto bytes = Serialise (tree);

    juce::ValueTree read;
    juce::String error;
    ASSERT_TRUE (BoundedValueTreeReader::Read (bytes.getData(), bytes.getSize(), read, error)) << error;
    EXPECT_TRUE (read.isEquivalentTo (tree));
}

TEST (BoundedValueTreeReader, LeavesTheTopTreesBinariesInPlace)
{
    auto tree = SampleTree();
    tree.getChild (0).setProperty ("nested", juce::var (juce::MemoryBlock ("xyz", 3)), nullptr);
    const auto bytes = Serialise (tree);

    juce::ValueTree read;
    juce::String error;
    BoundedValueTreeReader::InPlaceBinaries binaries;
    ASSERT_TRUE (BoundedValueTreeReader::ReadLeavingBinariesInPlace (bytes.getData(), bytes.getSize(), read, binaries,
                                                                    error))
        << error;

    // The top tree's block is a range of the input, not a copy, and not among the tree's properties; a block
    // deeper down is read as usual.
    ASSERT_EQ (binaries.size(), 1u);
    EXPECT_EQ (binaries[0].first, "blob");
    EXPECT_TRUE (binaries[0].second == juce::MemoryBlock ("\x00\x01\x02", 3));
    // The range points into these bytes, so they have to stay alive and unchanged for as long as
    // binaries is used.
    const auto* start = static_cast<const char*> (bytes.getData());
    const auto* block = static_cast<const char*> (binaries[0].second.getData());
    EXPECT_TRUE (block > start && block < start + bytes.getSize());
    EXPECT_FALSE (read.hasProperty ("blob"));
    // A copy, so that the source tree keeps its blob. The child's nested block stays in the
    // expected tree, which makes the comparison also prove that deeper blocks are still read as
    // properties.
    auto expected = tree.createCopy();
    expected.removeProperty ("blob", nullptr);
    EXPECT_TRUE (read.isEquivalentTo (expected));

    // Bad input leaves no ranges behind.
    EXPECT_FALSE (BoundedValueTreeReader::ReadLeavingBinariesInPlace (bytes.getData(), bytes.getSize() / 2, read,
                                                                     binaries, error));
    // The list still held the blob from the first read, so the failed call must have emptied it.
    EXPECT_TRUE (binaries.empty());
}

TEST (BoundedValueTreeReader, RejectsEveryTruncation)
{
    const auto bytes = Serialise (SampleTree());
    // Stops one short of the full size, since that length is the valid input. Length 0 is
    // included: no bytes at all are an error, not an empty tree.
    for (size_t length = 0; length < bytes.getSize(); ++length)
    {
        SCOPED_TRACE (length);
        juce::ValueTree read;
        juce::String error;
        EXPECT_FALSE (BoundedValueTreeReader::Read (bytes.getData(), length, read, error));
        EXPECT_FALSE (read.isValid());
    }
}

TEST (BoundedValueTreeReader, RejectsCountsBeyondTheData)
{
    // Counts are a length byte followed by that many bytes, lowest first. The sequence 4, 0xff,
    // 0xff, 0xff, 0x7f is 2147483647, which must be refused from the bytes left and not tried out.
    // The top bit of the length byte is the sign, so 0x81, 1 is -1. A length of 9 is more than an
    // int can have.
    ExpectEachRefused ({
        { "property count", { 'r', 0, 4, 0xff, 0xff, 0xff, 0x7f, 0 } },
        { "child count", { 'r', 0, 0, 4, 0xff, 0xff, 0xff, 0x7f } },
        { "negative count", { 'r', 0, 0x81, 1, 0 } },
        { "value size", { 'r', 0, 1, 'p', 0, 4, 0xff, 0xff, 0xff, 0x7f, 5, 0 } },
        { "int payload", { 'r', 0, 1, 'p', 0, 1, 3, 1, 1, 0, 0 } },
        { "array count", { 'r', 0, 1, 'p', 0, 1, 7, 7, 4, 0xff, 0xff, 0xff, 0x7f, 0, 0, 0 } },
        { "empty type", { 0, 0, 0 } },
        { "oversized int header", { 'r', 0, 9, 1, 1, 1, 1, 1, 1, 1, 1, 1 } },
    });
}

TEST (BoundedValueTreeReader, LimitsNesting)
{
    juce::ValueTree deep ("n");
    auto leaf = deep;
    for (int i = 0; i < BoundedValueTreeReader::MAX_DEPTH + 10; ++i)
    {
        juce::ValueTree next ("n");
        leaf.appendChild (next, nullptr);
        // A ValueTree is a handle to shared data, so this moves down to the new child without
        // copying it. The chain ends up MAX_DEPTH + 11 trees long, counting the root.
        leaf = next;
    }
    const auto bytes = Serialise (deep);
    juce::ValueTree read;
    juce::String error;
    EXPECT_FALSE (BoundedValueTreeReader::Read (bytes.getData(), bytes.getSize(), read, error));
}

// Apart from the text, the bytes are well formed, so the text alone must cause the refusal. 0xff
// never occurs in UTF-8, 0xc0 0xaf is an overlong slash, 0xed 0xa0 begins a surrogate, and 0x80 is
// a continuation byte with nothing before it.
TEST (BoundedValueTreeReader, RefusesTextThatIsNotUtf8)
{
    // JUCE's writer would write such a name without its terminator, so what is read back would differ.
    ExpectEachRefused ({
        // Counts are JUCE's compressed ints: a byte count, then the bytes ({ 1, 1 } is one, { 0 } zero).
        { "tree type", { 'r', 0xff, 0, 0, 0 } },
        { "property name", { 'r', 0, 1, 1, 'p', 0xc0, 0xaf, 0, 1, 1, 2, 0 } },
        { "text value", { 'r', 0, 1, 1, 'p', 0, 1, 4, 5, 0xed, 0xa0, 0, 0 } },
        { "child type", { 'r', 0, 0, 1, 1, 'c', 0x80, 0, 0, 0 } },
    });
}

TEST (BoundedValueTreeReader, LimitsTreesAndProperties)
{
    struct Case { const char* name; juce::ValueTree tree; bool readable; };
    juce::ValueTree manyChildren ("r"), tooManyChildren ("r"), manyProperties ("r"), tooManyProperties ("r");
    // Adds MAX_NODES - 1 children: the root counts as a node too, so the tree lands exactly on the
    // limit.
    for (size_t i = 0; i + 1 < BoundedValueTreeReader::MAX_NODES; ++i)
        manyChildren.appendChild (juce::ValueTree ("c"), nullptr);
    // Needs createCopy, as plain assignment would share the data and the extra child would push
    // manyChildren over the limit as well. The same goes for the properties below.
    tooManyChildren = manyChildren.createCopy();
    tooManyChildren.appendChild (juce::ValueTree ("c"), nullptr);
    for (int i = 0; i < BoundedValueTreeReader::MAX_PROPERTIES_PER_TREE; ++i)
        manyProperties.setProperty ("p" + juce::String (i), i, nullptr);
    tooManyProperties = manyProperties.createCopy();
    tooManyProperties.setProperty ("one more", 0, nullptr);

    const Case cases[] = {
        { "children at the limit", manyChildren, true },
        { "one child more", tooManyChildren, false },
        { "properties at the limit", manyProperties, true },
        { "one property more", tooManyProperties, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto bytes = Serialise (c.tree);
        juce::ValueTree read;
        juce::String error;
        EXPECT_EQ (BoundedValueTreeReader::Read (bytes.getData(), bytes.getSize(), read, error), c.readable) << error;
        if (c.readable)
        {
            EXPECT_TRUE (read.isEquivalentTo (c.tree));
        }
    }
}

TEST (BoundedValueTreeReader, ReadsManyDistinctNamesInTheirOrder)
{
    // A catalog cache names each item's tree after its position: every type is new to JUCE's name pool.
    juce::ValueTree data ("data");
    for (int i = 0; i < 50000; ++i)
    {
        juce::ValueTree item ("i" + juce::String (i));
        // Property names repeat after 1000 while the types do not: item 1234 is a tree i1234 with
        // the property id234 set to 1234.
        item.setProperty ("id" + juce::String (i % 1000), i, nullptr);
        data.appendChild (item, nullptr);
    }
    const auto bytes = Serialise (data);
    juce::ValueTree read;
    juce::String error;
    // With the root this makes 50001 trees, so the test also fails if MAX_NODES is ever set below
    // that.
    ASSERT_TRUE (BoundedValueTreeReader::Read (bytes.getData(), bytes.getSize(), read, error)) << error;
    EXPECT_TRUE (read.isEquivalentTo (data));
}
