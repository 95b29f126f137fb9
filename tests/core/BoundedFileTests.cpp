/*
 * Feeds awkward files and values to the bounded readers: links, devices, a pipe, sizes around a
 * cap and numbers out of range. A file case is built in a temporary folder and then given to
 * BoundedFile::IsRegular, BoundedFile::Read and BoundedValueTreeReader::ReadFile, whose answers
 * are held against one expected error. The number cases need no file and go through CheckedNumber
 * with a fallback of -1.
 */
#include "core/base/BoundedFile.h"
#include "core/base/BoundedValueTreeReader.h"
#include "core/base/CheckedNumber.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include <sys/stat.h>

namespace
{
class BoundedFileTest : public ::testing::Test
{
protected:
    // A fatal failure in SetUp keeps the test body from running, so no case works in a folder that
    // was not created.
    void SetUp() override { ASSERT_TRUE (folder.getFile().createDirectory().wasOk()); }
    juce::File Child (const char* name) const { return folder.getFile().getChildFile (name); }

    juce::TemporaryFile folder { "", juce::TemporaryFile::useHiddenFile };
};
} // namespace

TEST_F (BoundedFileTest, ReadsOnlyRegularFilesUpToTheCap)
{
    juce::ValueTree tree ("t");
    tree.setProperty ("x", 1, nullptr);
    juce::MemoryOutputStream treeBytes;
    tree.writeToStream (treeBytes);

    // A null error means that the read must succeed; otherwise the text has to match exactly. The
    // cap is in bytes.
    struct Case { const char* name; std::function<juce::File (const juce::File&)> make; juce::int64 cap; const char* error; };
    // The kind of file has to be settled before reading: the two devices never come to an end, and
    // opening a pipe for reading normally waits for a writer. In the last case five bytes meet a
    // cap of four.
    const Case cases[] = {
        { "a regular file", [&] (const juce::File& f) { f.replaceWithData (treeBytes.getData(), treeBytes.getDataSize()); return f; }, 1024, nullptr },
        { "an empty file", [] (const juce::File& f) { f.create(); return f; }, 1024, nullptr },
        { "a link to a regular file", [&] (const juce::File& f) {
              auto target = f.getSiblingFile ("target");
              target.replaceWithData (treeBytes.getData(), treeBytes.getDataSize());
              target.createSymbolicLink (f, true);
              return f; }, 1024, nullptr },
        { "a link to /dev/zero", [] (const juce::File& f) { juce::File ("/dev/zero").createSymbolicLink (f, true); return f; }, 1024, "not a regular file" },
        { "a link to /dev/urandom", [] (const juce::File& f) { juce::File ("/dev/urandom").createSymbolicLink (f, true); return f; }, 1024, "not a regular file" },
        { "a named pipe without a writer", [] (const juce::File& f) { mkfifo (f.getFullPathName().toRawUTF8(), 0600); return f; }, 1024, "not a regular file" },
        { "a folder", [] (const juce::File& f) { f.createDirectory(); return f; }, 1024, "not a regular file" },
        { "a missing file", [] (const juce::File& f) { return f; }, 1024, "no such file" },
        { "one byte over the cap", [] (const juce::File& f) { f.replaceWithText ("12345"); return f; }, 4, "file too large" },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto file = c.make (Child (("case" + std::to_string (++n)).c_str()));
        // The check of readers that open a file by its name (archives) answers the same on the kind of file.
        juce::String kindError;
        // A file over the cap is still a regular file, so IsRegular accepts it and the refusal
        // comes from Read.
        const bool tooLarge = c.error != nullptr && std::string (c.error) == "file too large";
        EXPECT_EQ (BoundedFile::IsRegular (file, kindError), c.error == nullptr || tooLarge) << kindError;
        juce::MemoryBlock bytes;
        juce::String error;
        const bool read = BoundedFile::Read (file, c.cap, bytes, error);
        EXPECT_EQ (read, c.error == nullptr) << error;
        if (c.error != nullptr)
        {
            EXPECT_EQ (error, c.error);
            EXPECT_TRUE (bytes.isEmpty());
        }

        // The value-tree reader of states, caches and mappings takes the same way.
        juce::ValueTree read2;
        const bool treeRead = BoundedValueTreeReader::ReadFile (file, read2, error, c.cap);
        // The empty file is where the two readers differ: Read succeeds with zero bytes, but there
        // is no tree in them, so ReadFile fails.
        EXPECT_EQ (treeRead, c.error == nullptr && bytes.getSize() > 0);
    }
}

TEST_F (BoundedFileTest, LargeFilesReadWholeAndUnchanged)
{
    // Sizes around the one from which the buffer is given its pages at once, and an odd size past it.
    juce::Random random (54);
    for (const size_t size : { (size_t) 256 * 1024 - 1, (size_t) 256 * 1024, (size_t) 1536 * 1024 + 7 })
    {
        SCOPED_TRACE (size);
        juce::MemoryBlock content (size);
        // The generator has a fixed seed, so a failure repeats with the same bytes. Random content
        // also shows up pages that were left zero or read twice.
        random.fillBitsRandomly (content.getData(), content.getSize());
        const auto file = Child (("large" + std::to_string (size)).c_str());
        ASSERT_TRUE (file.replaceWithData (content.getData(), content.getSize()));

        juce::MemoryBlock bytes;
        juce::String error;
        // The cap of 4194304 bytes lies above the largest size, 1572871, so it plays no part here.
        ASSERT_TRUE (BoundedFile::Read (file, 4 * 1024 * 1024, bytes, error)) << error;
        EXPECT_EQ (bytes, content);
    }
}

TEST (CheckedNumber, OutOfRangeValuesFallBackBeforeAnyConversion)
{
    // The three results are for int, int64 and float, as the same value may fit one and not
    // another: 2^31 is one more than an int holds but fits the other two, and the text of 1e23
    // fits a float alone.
    struct Case { const char* name; juce::var value; int asInt; juce::int64 asInt64; float asFloat; };
    const Case cases[] = {
        { "an int", 48, 48, 48, 48.0f },
        { "a double in range", 24.9, 24, 24, 24.9f },
        { "1e300", 1e300, -1, -1, -1.0f },
        { "-1e300", -1e300, -1, -1, -1.0f },
        { "NaN", std::numeric_limits<double>::quiet_NaN(), -1, -1, -1.0f },
        { "infinity", std::numeric_limits<double>::infinity(), -1, -1, -1.0f },
        { "2^31", 2147483648.0, -1, 2147483648LL, 2147483648.0f },
        { "a large int64", (juce::int64) 1 << 40, -1, (juce::int64) 1 << 40, 1099511627776.0f },
        { "text of a number", "96", 96, 96, 96.0f },
        { "text of a huge number", "99999999999999999999999", -1, -1, 1e23f },
        { "text", "abc", 0, 0, 0.0f },
        { "void", juce::var(), -1, -1, -1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The fallback is for void and for values the type cannot hold. Text without a number
        // gives 0 instead, and 24.9 is cut to 24, not rounded.
        EXPECT_EQ (CheckedNumber::FromVar (c.value, -1), c.asInt);
        EXPECT_EQ (CheckedNumber::FromVar<juce::int64> (c.value, -1), c.asInt64);
        EXPECT_FLOAT_EQ (CheckedNumber::RealFromVar (c.value, -1.0f), c.asFloat);
    }
}
