#include "support/CapturingLogger.h"
#include "support/TempHome.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <thread>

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

/** The folder one level down: well-formed UTF-8 that holds a line feed and a terminal escape code, and how a log line
    shows it. */
const juce::String INNER = "in\nner\x1b[31m";
const juce::String INNER_SHOWN = "in\\x0aner\\x1b[31m";
} // namespace

/** JUCE's listings of a folder whose names are bytes, as the file system keeps them. */
class FolderListing : public TempHome
{
protected:
    void SetUp() override
    {
        TempHome::SetUp();
        folder = home.getChildFile ("listed");
        ASSERT_TRUE (folder.getChildFile (INNER).createDirectory());
        // Every name at the top and again one level down, for the listings that recurse.
        for (const auto& parent : { folder, folder.getChildFile (INNER) })
        {
            const auto base = parent.getFullPathName().toStdString() + "/";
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

    /** How many log lines name `bad` in the listed folder, or in the one below it. */
    int LinesNaming (const BadName& bad, bool inner) const
    {
        int count = 0;
        const auto kind = juce::String (bad.isFolder ? "Skipping folder " : "Skipping file ");
        const auto parent = folder.getFullPathName() + (inner ? "/" + INNER_SHOWN : juce::String());
        for (const auto& line : log.Lines())
            if (line == kind + bad.shown + " in " + parent + ": its name is not UTF-8.")
                ++count;
        return count;
    }

    juce::StringArray GoodNames (bool withInner) const
    {
        juce::StringArray names;
        for (const auto* good : GOOD_NAMES)
            names.add (juce::String::fromUTF8 (good));
        if (withInner)
            names.add (INNER);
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
        EXPECT_EQ (LinesNaming (bad, false), 3) << "one line for each listing";
        EXPECT_EQ (LinesNaming (bad, true), 0) << "not looked into";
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
        expected.add (INNER + "/" + name);
    }
    expected.sort (false);
    EXPECT_EQ (deep, expected);
    EXPECT_EQ (Names (folder.findChildFiles (juce::File::findFiles, false, "*.txt;*.ttf")),
               juce::StringArray ("plain.txt"));
    for (const auto& bad : BAD_NAMES)
    {
        SCOPED_TRACE (bad.what);
        EXPECT_EQ (LinesNaming (bad, false), 2);
        EXPECT_EQ (LinesNaming (bad, true), 1);
    }
    for (const auto& line : log.Lines())
        EXPECT_TRUE (line.startsWith ("Skipping ") && line.containsOnly (
            " !\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_`abcdefghijklmnopqrstuvwxyz{|}~"))
            << "the bytes are shown escaped: " << line;
}

namespace
{
/** Makes `link` lead to `target` as written (relative to the link's folder), as `ln -s` does. */
bool MakeLink (const char* target, const juce::File& link)
{
    return ::symlink (target, link.getFullPathName().toRawUTF8()) == 0;
}
} // namespace

/** JUCE's font scan (a window's first text) over a fonts folder that links lead back into. */
class FontFolders : public TempHome
{
protected:
    CapturingLogger log;
};

TEST_F (FontFolders, TheScanReadsEachFolderOnceAndNamesWhatItLeavesOut)
{
    // The scan of the default folders comes first, once a process: it is not what this looks at.
    juce::Font::findAllTypefaceNames();

    const auto fonts = home.getChildFile (".fonts");
    ASSERT_TRUE (fonts.getChildFile ("Sub/Deeper").createDirectory());
    ASSERT_TRUE (fonts.getChildFile ("X").createDirectory());
    ASSERT_TRUE (fonts.getChildFile ("Y").createDirectory());
    const juce::File font ("/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf");
    if (font.existsAsFile())
    {
        ASSERT_TRUE (font.copyFileTo (fonts.getChildFile ("Sub/Deeper/Sans.ttf")));
    }
    ASSERT_TRUE (fonts.getChildFile ("Sub/notes.txt").replaceWithText ("not a font"));

    const juce::String readAlready (": it was read already, under another path.");
    const auto path = [&] (const char* below) { return fonts.getFullPathName() + "/" + below; };
    struct Link
    {
        const char* at;
        const char* target;
        juce::String logged; // the one line it gives, when it gives one of its own
    };
    const Link links[] = {
        // As found: two links to the folder itself, which doubled the walk at every level.
        { "a", ".", "Skipping folder " + path ("a") + readAlready },
        { "b", ".", "Skipping folder " + path ("b") + readAlready },
        { "Sub/Deeper/top", "../..", "Skipping folder " + path ("Sub/Deeper/top") + readAlready },
        // Two folders linking to each other: the first one met is entered by its name and the other through its
        // link; that one's link back, and the other's own name later, give a line each.
        { "X/toY", "../Y", {} },
        { "Y/toX", "../X", {} },
        { "Gone", "Nowhere", "Skipping link " + path ("Gone") + ": it leads nowhere." },
        { "Round", "Round", "Skipping link " + path ("Round") + ": it leads nowhere." },
        { "Linked.ttf", "Sub/Deeper/Sans.ttf", {} }, // a link to a font is a font
    };
    for (const auto& link : links)
        ASSERT_TRUE (MakeLink (link.target, fonts.getChildFile (link.at))) << link.at;

    // On a thread of its own, so that a scan that never ends fails the test instead of hanging it (the thread then
    // owns what it uses).
    auto scanned = std::make_shared<std::promise<void>>();
    auto done = scanned->get_future();
    std::thread scan ([fonts, scanned] {
        juce::Typeface::scanFolderForFonts (fonts);
        scanned->set_value();
    });
    if (done.wait_for (std::chrono::milliseconds (EVENT_DEADLINE_MS)) != std::future_status::ready)
    {
        scan.detach();
        FAIL() << "the scan did not end";
    }
    scan.join();

    int readAlreadyLines = 0;
    for (const auto& line : log.Lines())
        if (line.endsWith (readAlready))
            ++readAlreadyLines;
    EXPECT_EQ (readAlreadyLines, 5) << "a, b, top, and two of X and Y\n" << log.Lines().joinIntoString ("\n");
    for (const auto& link : links)
    {
        if (link.logged.isNotEmpty())
        {
            EXPECT_EQ (log.Count (link.logged), 1) << link.logged << "\n" << log.Lines().joinIntoString ("\n");
        }
    }
    if (font.existsAsFile())
    {
        EXPECT_TRUE (juce::Font::findAllTypefaceNames().contains ("Liberation Sans"));
    }

    // A fonts folder that is no folder: a link to a file, a link that leads nowhere.
    log.Clear();
    juce::Typeface::scanFolderForFonts (fonts.getChildFile ("Sub/notes.txt"));
    juce::Typeface::scanFolderForFonts (fonts.getChildFile ("Gone"));
    juce::Typeface::scanFolderForFonts (home.getChildFile ("never made"));
    juce::StringArray expected;
    expected.add ("Skipping " + path ("Sub/notes.txt") + ": it is not a folder.");
    expected.add ("Skipping link " + path ("Gone") + ": it leads nowhere.");
    EXPECT_EQ (log.Lines(), expected);
}

namespace
{
/** Runs JUCE's scan of `folder` on a thread of its own: false when it has not ended by the deadline (the thread is
    then left to itself, owning what it uses). */
bool ScanEnds (const juce::File& folder)
{
    auto scanned = std::make_shared<std::promise<void>>();
    auto done = scanned->get_future();
    std::thread scan ([folder, scanned] {
        juce::Typeface::scanFolderForFonts (folder);
        scanned->set_value();
    });
    if (done.wait_for (std::chrono::milliseconds (EVENT_DEADLINE_MS)) != std::future_status::ready)
    {
        scan.detach();
        return false;
    }
    scan.join();
    return true;
}

/** Leaves a listening socket's name at `file`; the descriptor is closed, the name stays. */
bool MakeSocket (const juce::File& file)
{
    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const auto path = file.getFullPathName().toStdString();
    if (fd < 0 || path.size() >= sizeof (address.sun_path))
        return false;
    path.copy (address.sun_path, path.size());
    const bool bound = ::bind (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0;
    ::close (fd);
    return bound;
}
} // namespace

TEST_F (FontFolders, TheScanOpensOnlyRegularFilesAndNeverWaitsOnAPipe)
{
    juce::Font::findAllTypefaceNames();

    // Named like fonts: a pipe (whose blocking open waits for a writer for ever), a link to it, a socket, a device;
    // beside a real font reached through a link, which is still found.
    const auto fonts = home.getChildFile (".fonts");
    ASSERT_TRUE (fonts.getChildFile ("Sub").createDirectory());
    const auto path = [&] (const char* below) { return fonts.getFullPathName() + "/" + below; };
    ASSERT_EQ (::mkfifo (path ("f.ttf").toRawUTF8(), 0644), 0);
    ASSERT_TRUE (MakeLink ("../f.ttf", fonts.getChildFile ("Sub/x.ttf")));
    ASSERT_TRUE (MakeSocket (fonts.getChildFile ("s.otf")));
    ASSERT_TRUE (MakeLink ("/dev/null", fonts.getChildFile ("null.pfb")));
    const juce::File font ("/usr/share/fonts/truetype/liberation/LiberationSerif-Regular.ttf");
    if (font.existsAsFile())
    {
        ASSERT_TRUE (MakeLink (font.getFullPathName().toRawUTF8(), fonts.getChildFile ("Serif.ttf")));
    }

    ASSERT_TRUE (ScanEnds (fonts)) << "the scan waits on the pipe";

    // One line each, and nothing else said of them (JUCE's listing takes a socket for a folder).
    for (auto name : { "f.ttf", "Sub/x.ttf", "s.otf", "null.pfb" })
    {
        int lines = 0;
        for (const auto& line : log.Lines())
            lines += line.startsWith ("Skipping " + path (name) + ":") ? 1 : 0;
        EXPECT_EQ (lines, 1) << name << "\n" << log.Lines().joinIntoString ("\n");
        EXPECT_EQ (log.Count ("Skipping " + path (name) + ": it is not a regular file."), 1) << name;
    }
    if (font.existsAsFile())
    {
        EXPECT_TRUE (juce::Font::findAllTypefaceNames().contains ("Liberation Serif"));
    }
    struct stat info;
    ASSERT_EQ (::stat (path ("f.ttf").toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode)) << "the pipe stays as it was";

    // A name with control characters is shown escaped in the scan's lines.
    log.Clear();
    ASSERT_TRUE (MakeLink ("Nowhere", fonts.getChildFile ("Gone\n12:00:00.000 forged \x1b[31m")));
    ASSERT_TRUE (ScanEnds (fonts));
    EXPECT_EQ (log.Count ("Skipping link " + path ("Gone\\x0a12:00:00.000 forged \\x1b[31m") + ": it leads nowhere."), 1)
        << log.Lines().joinIntoString ("\n");
}
