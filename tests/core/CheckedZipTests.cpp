#include "core/base/CheckedZip.h"

#include "support/ZipWriter.h"

#include <gtest/gtest.h>

namespace
{
class CheckedZipTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = temp.getFile().getChildFile ("inside/collection");
        ASSERT_TRUE (root.createDirectory().wasOk());
    }

    std::unique_ptr<juce::ZipFile> Open (const ZipWriter& writer)
    {
        bytes = writer.Bytes();
        return std::make_unique<juce::ZipFile> (new juce::MemoryInputStream (bytes, false), true);
    }

    /** Every file below the temporary folder, as paths relative to it. */
    juce::StringArray FilesWritten() const
    {
        juce::StringArray found;
        for (const auto& f : temp.getFile().findChildFiles (juce::File::findFiles, true))
            found.add (f.getRelativePathFrom (temp.getFile()));
        found.sort (false);
        return found;
    }

    juce::TemporaryFile temp { "", juce::TemporaryFile::useHiddenFile };
    juce::File root;
    juce::MemoryBlock bytes;
};
} // namespace

TEST_F (CheckedZipTest, EntriesThatWouldLeaveTheFolderAreSkipped)
{
    struct Case { const char* name; bool backslash; const char* written; };
    const Case cases[] = {
        { "Bass/Deep.qz731preset", false, "inside/collection/Bass/Deep.qz731preset" },
        { "Bass//Wide.qz731preset", false, "inside/collection/Bass/Wide.qz731preset" },
        { "Keys\\Soft.qz731preset", true, "inside/collection/Keys/Soft.qz731preset" },
        { "Keys\\Hard.qz731preset", false, "inside/collection/Keys\\Hard.qz731preset" },
        { "../x", false, nullptr },
        { "a/../../x", false, nullptr },
        { "a/./x", false, nullptr },
        { "..\\x", true, nullptr },
        { "/tmp/x", false, nullptr },
        { "\\x", false, nullptr },
        { "C:x", false, nullptr },
        { "a/b\x01", false, nullptr },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto zip = Open (ZipWriter().Add (c.name, "bytes"));
        const auto destination = CheckedZip::ChildOf (root, CheckedZip::SafeParts (*zip->getEntry (0), c.backslash));
        EXPECT_EQ (destination != juce::File(), c.written != nullptr);
        if (destination != juce::File())
        {
            EXPECT_TRUE (CheckedZip::WriteEntry (*zip, 0, destination, root));
        }
        EXPECT_EQ (FilesWritten(), c.written != nullptr ? juce::StringArray (c.written) : juce::StringArray());
        temp.getFile().getChildFile ("inside").deleteRecursively();
        root.createDirectory();
    }
}

TEST_F (CheckedZipTest, ExtractAllSkipsLinksAndEscapesAndWritesTheRest)
{
    auto zip = Open (ZipWriter()
                         .Add ("Lead/One.qz731preset", "one")
                         .Add ("link", "/etc/passwd", true)
                         .Add ("../../outside", "no")
                         .Add ("Lead/", "")
                         .Add ("Pad/Two.qz731preset", "two"));
    juce::StringArray skipped;
    ASSERT_TRUE (CheckedZip::ExtractAll (*zip, root, false, skipped));
    EXPECT_EQ (skipped, juce::StringArray ("link", "../../outside"));
    EXPECT_EQ (FilesWritten(), juce::StringArray ("inside/collection/Lead/One.qz731preset",
                                                  "inside/collection/Pad/Two.qz731preset"));
    EXPECT_EQ (root.getChildFile ("Pad/Two.qz731preset").loadFileAsString(), "two");
    EXPECT_FALSE (root.getChildFile ("link").existsAsFile());
}

TEST_F (CheckedZipTest, ArchivesOverTheLimitsWriteNothing)
{
    auto zip = Open (ZipWriter().Add ("a/1", "12345").Add ("a/2", "67890"));
    juce::StringArray skipped;
    EXPECT_FALSE (CheckedZip::ExtractAll (*zip, root, false, skipped, { 1, 1 << 20 }));
    EXPECT_FALSE (CheckedZip::ExtractAll (*zip, root, false, skipped, { 10, 9 }));
    EXPECT_TRUE (FilesWritten().isEmpty());
    EXPECT_TRUE (CheckedZip::ExtractAll (*zip, root, false, skipped, { 2, 10 }));
    EXPECT_EQ (FilesWritten().size(), 2);
}
