/*
 * Builds small archives in memory and checks what CheckedZip lets out of them onto the disk: which
 * entry names become paths below a folder, which are skipped, and when an archive is refused
 * whole. A test describes its entries with ZipWriter, the fixture turns them into a juce::ZipFile,
 * and the result is judged mainly by listing the files below a temporary folder. The destination
 * root lies two levels down in that folder, so a file that climbed one or two steps out of the
 * root would still be in the list. Tests that loop over cases clear the root between rounds for
 * the same reason.
 */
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
        // The stream refers to this block without copying it, so the bytes live in the fixture. A
        // second call replaces them, and a zip from an earlier call must not be read after that.
        bytes = writer.Bytes();
        return std::make_unique<juce::ZipFile> (new juce::MemoryInputStream (bytes, false), true);
    }

    /** Every file below the temporary folder, as paths relative to it. */
    juce::StringArray FilesWritten() const
    {
        juce::StringArray found;
        for (const auto& f : temp.getFile().findChildFiles (juce::File::findFiles, true))
            found.add (f.getRelativePathFrom (temp.getFile()));
        // A folder search promises no order, so the list is sorted, case-sensitively, before it is
        // compared with the expected paths.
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
    // `written` is the expected path relative to the temporary folder, or null when the name must
    // be refused. `backslash` goes to SafeParts: with true, `Keys\Soft` becomes a folder and a
    // file; with false the backslash stays a character of the file name, though a leading one is
    // still refused.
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
        // Removing `inside`, not just the root, also clears what a name like `../x` would have put
        // beside `collection`.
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
    // Skipped entries do not make the extraction fail; they are reported in archive order, quoted.
    // The folder entry `Lead/` is neither reported nor counted as a file.
    EXPECT_EQ (skipped, juce::StringArray ("\"link\"", "\"../../outside\""));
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

TEST_F (CheckedZipTest, BytesAreCountedWhileUnpackingNotTakenFromTheHeaders)
{
    // A megabyte of zeros deflates to about a kilobyte; the headers say less than it unpacks to.
    juce::MemoryBlock zeros (1 << 20, true);
    const juce::MemoryBlock name ("a/big", 5);
    // `declared` is the size written into the headers, -1 in the honest cases. An entry declaring
    // 10 bytes holds 1048576, which the default limits allow, as the last case shows, so its
    // refusal comes from the mismatch. The cap of 1 << 19 is half the real size.
    struct Case { const char* name; bool deflate; juce::int64 declared; CheckedZip::Limits limits; bool written; };
    const Case cases[] = {
        { "deflated, size understated", true, 10, {}, false },
        { "stored, size understated", false, 10, {}, false },
        { "deflated, size overstated", true, 2 << 20, {}, false },
        { "deflated, honest, over the unpacked cap", true, -1, { 10, 1 << 19 }, false },
        { "deflated, honest", true, -1, {}, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto zip = Open (ZipWriter().AddRaw (name, zeros, c.deflate, c.declared));
        juce::StringArray skipped;
        EXPECT_EQ (CheckedZip::ExtractAll (*zip, root, false, skipped, c.limits), c.written);
        EXPECT_EQ (FilesWritten().size(), c.written ? 1 : 0) << "nothing is left behind";
        if (c.written)
            EXPECT_EQ (root.getChildFile ("a/big").getSize(), (juce::int64) zeros.getSize());
        root.deleteRecursively();
        root.createDirectory();
    }

    // The budget spans the archive: two honest entries whose sum is over it stop at the second.
    auto zip = Open (ZipWriter().AddRaw (name, zeros, true).AddRaw (juce::MemoryBlock ("a/two", 5), zeros, true));
    // 1048676 bytes: the first entry takes 1048576 and leaves 100, far too few for the second. The
    // budget is passed by address so that both calls draw on the same count.
    juce::int64 budget = (1 << 20) + 100;
    EXPECT_TRUE (CheckedZip::WriteEntry (*zip, 0, root.getChildFile ("a/big"), root, &budget));
    EXPECT_FALSE (CheckedZip::WriteEntry (*zip, 1, root.getChildFile ("a/two"), root, &budget));
    EXPECT_FALSE (root.getChildFile ("a/two").exists());
}

TEST_F (CheckedZipTest, NamesThatAreNotUtf8AreSkippedUnread)
{
    // The kept pack's shape: a preset name cut inside a multi-byte character, last in the directory.
    const juce::String good ("Pads/Gr\xc3\xbcn.qz731preset");
    // The name ends after two bytes of a three-byte UTF-8 sequence, while `lone` has a
    // continuation byte with no lead byte. Both are arrays without a terminating null, so sizeof
    // gives the exact name length.
    const char cut[] = { 'P', 'a', 'd', 's', '/', 'A', '.', 'q', 'z', '7', '3', '1', 'p', 'r', 'e', 's', 'e', 't', '\xe2', '\x82' };
    const char lone[] = { 'P', 'a', 'd', 's', '/', '\x80', 'x' };
    auto zip = Open (ZipWriter()
                         .AddRaw (juce::MemoryBlock (good.toRawUTF8(), good.getNumBytesAsUTF8()), juce::MemoryBlock ("g", 1))
                         .AddRaw (juce::MemoryBlock (lone, sizeof (lone)), juce::MemoryBlock ("l", 1))
                         .AddRaw (juce::MemoryBlock (cut, sizeof (cut)), juce::MemoryBlock ("c", 1)));
    EXPECT_TRUE (CheckedZip::HasValidName (*zip->getEntry (0)));
    EXPECT_FALSE (CheckedZip::HasValidName (*zip->getEntry (1)));
    EXPECT_FALSE (CheckedZip::HasValidName (*zip->getEntry (2)));
    // A name that cannot be decoded is logged by its index, counted from 0 in the order the
    // entries were added.
    EXPECT_EQ (CheckedZip::NameForLog (*zip, 2), "entry 2 (name not UTF-8)");

    juce::StringArray skipped;
    ASSERT_TRUE (CheckedZip::ExtractAll (*zip, root, false, skipped));
    EXPECT_EQ (skipped, juce::StringArray ("entry 1 (name not UTF-8)", "entry 2 (name not UTF-8)"));
    EXPECT_EQ (FilesWritten(), juce::StringArray ("inside/collection/" + good));
}
