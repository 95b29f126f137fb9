#include "support/CapturingLogger.h"
#include "support/TempHome.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace
{
/** Names that no path can hold, each with the bytes its log line shows, and whether it is a folder. */
struct BadName
{
    const char* what;
    std::string bytes;
    std::string shown;
    bool isFolder;
};

const BadName BAD_NAMES[] = {
    { "an encoded zero (overlong C0 80) before many letters", "a\xc0\x80" + std::string (200, 'b') + ".txt",
      "a\\xc0\\x80" + std::string (200, 'b') + ".txt", false },
    { "an overlong \"/\"", "x\xc0\xaf..\xc0\xafother", "x\\xc0\\xaf..\\xc0\\xafother", false },
    { "an overlong three-byte form", "e\xe0\x9f\xbf", "e\\xe0\\x9f\\xbf", false },
    { "an overlong four-byte form", "f\xf0\x8f\xbf\xbf", "f\\xf0\\x8f\\xbf\\xbf", false },
    { "a folder ending in 0xFF", "Pads\xff", "Pads\\xff", true },
    { "a lone continuation byte", "\x80lone", "\\x80lone", false },
    { "a surrogate", "\xed\xa0\x80.ttf", "\\xed\\xa0\\x80.ttf", false },
    { "above U+10FFFF", "big\xf4\x90\x80\x80", "big\\xf4\\x90\\x80\\x80", false },
    { "a lead byte F5", "\xf5\x80\x80\x80", "\\xf5\\x80\\x80\\x80", true },
    { "cut short at the end", "Cut\xe2\x82", "Cut\\xe2\\x82", false },
    { "cut short before more text", "Cut\xe2\x82.x", "Cut\\xe2\\x82.x", false },
    { "a backslash beside a bad byte", "back\\slash\xff", "back\\x5cslash\\xff", false },
};

/** Well-formed names at the edges of the ranges the bad ones fall just outside. */
const char* const GOOD_NAMES[] = {
    "plain.txt", "caf\xc3\xa9",
    "\xe0\xa0\x80",     // U+0800, the first three-byte character
    "\xed\x9f\xbf",     // U+D7FF, just below the surrogates
    "\xee\x80\x80",     // U+E000, just above them
    "\xf0\x90\x80\x80", // U+10000, the first four-byte character
    "\xf4\x8f\xbf\xbf", // U+10FFFF, the last character
};

bool MakeRaw (const std::string& path, bool isFolder)
{
    if (isFolder)
        return ::mkdir (path.c_str(), 0755) == 0;
    const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    return fd >= 0 && ::close (fd) == 0;
}

juce::StringArray Names (const juce::Array<juce::File>& files)
{
    juce::StringArray names;
    for (const auto& file : files)
        names.add (file.getFileName());
    names.sort (false);
    return names;
}
} // namespace

/** JUCE's listings of a folder whose names are bytes, as the file system keeps them. */
class FolderListing : public TempHome
{
protected:
    void SetUp() override
    {
        TempHome::SetUp();
        folder = home.getChildFile ("listed");
        ASSERT_TRUE (folder.getChildFile ("inner").createDirectory());
        // Every name at the top and again one level down, for the listings that recurse.
        for (const auto* parent : { "listed", "listed/inner" })
        {
            const auto base = home.getFullPathName().toStdString() + "/" + parent + "/";
            for (const auto& bad : BAD_NAMES)
                ASSERT_TRUE (MakeRaw (base + bad.bytes, bad.isFolder)) << bad.what;
            for (const auto* good : GOOD_NAMES)
                ASSERT_TRUE (MakeRaw (base + good, false)) << good;
        }
    }

    void TearDown() override
    {
        // By their bytes: JUCE's own deletion cannot see the names it skips.
        std::error_code error;
        std::filesystem::remove_all (folder.getFullPathName().toStdString(), error);
        EXPECT_FALSE (error) << error.message();
        TempHome::TearDown();
    }

    /** How many log lines name `bad` in `parent` (a path below the home). */
    int LinesNaming (const BadName& bad, const juce::String& parent) const
    {
        int count = 0;
        const auto kind = juce::String (bad.isFolder ? "Skipping folder " : "Skipping file ");
        for (const auto& line : log.Lines())
            if (line == kind + bad.shown + " in " + home.getChildFile (parent).getFullPathName() + ": its name is not UTF-8.")
                ++count;
        return count;
    }

    juce::StringArray GoodNames (bool withInner) const
    {
        juce::StringArray names;
        for (const auto* good : GOOD_NAMES)
            names.add (juce::String::fromUTF8 (good));
        if (withInner)
            names.add ("inner");
        names.sort (false);
        return names;
    }

    juce::File folder;
    CapturingLogger log;
};

TEST_F (FolderListing, EveryListingLeavesOutNamesThatAreNotUtf8AndSaysSoOnce)
{
    // The flat listings, with JUCE's iterator matching the wildcard or the folder's own.
    EXPECT_EQ (Names (folder.findChildFiles (juce::File::findFiles, false)), GoodNames (false));
    EXPECT_EQ (Names (folder.findChildFiles (juce::File::findFilesAndDirectories, false, "*")), GoodNames (true));
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), GoodNames (true).size());
    for (const auto& bad : BAD_NAMES)
    {
        SCOPED_TRACE (bad.what);
        EXPECT_EQ (LinesNaming (bad, "listed"), 3) << "one line for each listing";
        EXPECT_EQ (LinesNaming (bad, "listed/inner"), 0) << "not looked into";
    }

    // A recursive listing, and the one with two wildcards (JUCE matches those itself).
    log.Clear();
    juce::StringArray deep;
    for (const auto& entry : juce::RangedDirectoryIterator (folder, true, "*", juce::File::findFiles))
        deep.add (entry.getFile().getRelativePathFrom (folder));
    deep.sort (false);
    juce::StringArray expected;
    for (const auto& name : GoodNames (false))
    {
        expected.add (name);
        expected.add ("inner/" + name);
    }
    expected.sort (false);
    EXPECT_EQ (deep, expected);
    EXPECT_EQ (Names (folder.findChildFiles (juce::File::findFiles, false, "*.txt;*.ttf")),
               juce::StringArray ("plain.txt"));
    for (const auto& bad : BAD_NAMES)
    {
        SCOPED_TRACE (bad.what);
        EXPECT_EQ (LinesNaming (bad, "listed"), 2);
        EXPECT_EQ (LinesNaming (bad, "listed/inner"), 1);
    }
    for (const auto& line : log.Lines())
        EXPECT_TRUE (line.startsWith ("Skipping ") && line.containsOnly (
            " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~"))
            << "the bytes are shown escaped: " << line;
}
