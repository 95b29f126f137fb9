/*
 * Exercises the usage log from the switch in the preferences down to the bytes on disk. Most tests
 * start the preferences through the fixture, switch the log with EnableLogging, write through
 * juce::Logger and read the files in LogFolder() back; others drive TimeStampLogger directly with
 * a file or folder of their own. The current juce logger is shared by the whole process, so
 * switching the log on or off changes where lines from every thread go. Switching on also starts a
 * rotation of old files that runs on its own, so tests that check its result call
 * ReleaseSingletons() before they look at the folder.
 */
#include "PrefsFixture.h"

#include "prefs/TimeStampLogger.h"
#include "support/CapturingLogger.h"
#include "support/FolderEntries.h"

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/resource.h>
#include <unistd.h>
#include <regex>
#include <thread>
#include <vector>

namespace
{
using UsageLog = PrefsFixture;

// The stamp and the space after it take 13 characters, which is why the tests cut at substring
// (13) to reach the text. A dot in this regex does not match a line break, so a string with a bare
// LF in it fails as a whole.
const std::regex TIME_STAMP ("^\\d\\d:\\d\\d:\\d\\d\\.\\d\\d\\d .*");

juce::Array<juce::File> LogFiles (const juce::File& folder)
{
    // Takes any .txt file directly in the folder, whatever its name, but nothing from subfolders.
    // The search promises no order; sorting by path puts plain log names in order of time, because
    // their date fields have fixed widths.
    auto files = folder.findChildFiles (juce::File::findFiles, false, "*.txt");
    files.sort();
    return files;
}

/** Lines as written: split at CR LF only, so that a bare LF would show. */
juce::StringArray SplitLines (const juce::String& text)
{
    juce::StringArray lines;
    // Stops once nothing is left, so a final CR LF adds no empty entry: "a\r\nb\r\n" gives "a" and
    // "b". A CR LF at the very start does give an empty first entry, and a last line without CR LF
    // is kept as it is.
    for (auto rest = text; rest.isNotEmpty();)
    {
        const int end = rest.indexOf ("\r\n");
        lines.add (end < 0 ? rest : rest.substring (0, end));
        rest = end < 0 ? juce::String() : rest.substring (end + 2);
    }
    return lines;
}

/** The name of the `index`th old log MakeOldFiles makes, as the logger names its files. */
juce::String OldLogName (int index)
{
    // Two digits keep the order of names equal to the order of indexes: 7 gives
    // "Log2020-01-01_00-00-07.txt", which sorts before 10.
    return "Log2020-01-01_00-00-" + juce::String (index).paddedLeft ('0', 2) + ".txt";
}

/** Makes `count` logs whose creation times rise strictly in the order of their names (OldLogName (0) first). */
juce::Array<juce::File> MakeOldFiles (const juce::File& folder, int count)
{
    folder.createDirectory();
    juce::Array<juce::File> files;
    juce::int64 previous = 0;
    for (int i = 0; i < count; ++i)
    {
        const auto file = folder.getChildFile (OldLogName (i));
        // Birth times come from a coarse clock: make the file again until its time is later than the last one.
        for (;;)
        {
            file.replaceWithText ("old log");
            // Equal times are refused too: two files with the same time would leave it open which
            // of them is the older one.
            if (FileSortByDate::GetCreationTime (file) > previous)
                break;
            // Deleting makes the next try a new file with a birth time of its own, and the pause
            // gives the clock time to move on.
            file.deleteFile();
            juce::Thread::sleep (1);
        }
        // Read back from the file rather than taken from the system clock, so that the next
        // comparison is between two times from the same source.
        previous = FileSortByDate::GetCreationTime (file);
        files.add (file);
    }
    return files;
}
} // namespace

//==============================================================================
TEST_F (UsageLog, HeaderSystemLinesAndTimeStampedMessages)
{
    auto* prefs = StartPrefs();
    prefs->EnableLogging (true, true);
    juce::Logger::writeToLog ("first message");
    juce::Logger::writeToLog ("two\nlines");

    // The log is still on while its file is read, so each line has to be on disk by the time
    // writeToLog returns.
    const auto files = LogFiles (LogFolder());
    ASSERT_EQ (files.size(), 1);
    EXPECT_TRUE (std::regex_match (files[0].getFileName().toStdString(),
                                   std::regex ("Log\\d{4}-\\d\\d-\\d\\d_\\d\\d-\\d\\d-\\d\\d\\.txt")))
        << files[0].getFileName();

    const auto text = files[0].loadFileAsString();
    const auto lines = SplitLines (text);
    // Five header lines and two messages are the least that can be there; the checks by fixed
    // index below rely on it.
    ASSERT_GE (lines.size(), 7);
    // The file begins with CR LF, which SplitLines turns into an empty first entry.
    EXPECT_EQ (lines[0], "");
    EXPECT_EQ (lines[1], juce::String::repeatedString ("*", 58));
    EXPECT_EQ (lines[2], "Plinkett 72Q 1.0.12 firing up - caution!");
    // Day and hour carry no leading zero, and the hour runs from 1 to 12 with am or pm, unlike the
    // 24-hour stamps of the lines below.
    EXPECT_TRUE (std::regex_match (lines[3].toStdString(),
                                   std::regex ("Log started: [1-9]\\d? (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                               "\\d{4} (1[0-2]|[1-9]):\\d\\d:\\d\\d(am|pm)")))
        << lines[3];
    EXPECT_EQ (lines[4], "");

    // The system lines, in order, each time-stamped.
    const char* const labels[] = { "Plinkett 72Q version = 1.0.12", "O/S = ", "Actual Computer Name = ",
                                   "Clean Computer Name = ", "Host Name = ", "Display Language = ", "Num CPUS = ",
                                   "CPU Speed = ", "RAM = ", "CPU Model = ", "CPU Vendor = ", "SSE: ", "Build = Linux " };
    // The first line after the header, which takes up 0 to 4.
    int line = 5;
    for (auto* label : labels)
    {
        // Must stop the test rather than go on, since the lines are read by index both here and
        // after the loop.
        ASSERT_LT (line, lines.size());
        EXPECT_TRUE (std::regex_match (lines[line].toStdString(), TIME_STAMP)) << lines[line];
        EXPECT_TRUE (lines[line].substring (13).startsWith (label)) << lines[line] << " should start with " << label;
        ++line;
    }
    EXPECT_TRUE (lines[6].endsWith (" (64 bits)")) << lines[6];
    EXPECT_TRUE (std::regex_match (lines[13].toStdString(), std::regex (".* RAM = \\d+ MB"))) << lines[13];
    EXPECT_TRUE (std::regex_match (lines[16].toStdString(),
                                   std::regex (".* SSE: (true|false), SSE2: (true|false), SSE3: (true|false), "
                                               "SSE41: (true|false), SSE42: (true|false), MMX: (true|false)")))
        << lines[16];

    // Display lines, if the system has displays, then the messages; a message's own line breaks stay as they are.
    const int firstMessage = lines.size() - 2;
    for (; line < firstMessage; ++line)
        EXPECT_TRUE (lines[line].substring (13).startsWith ("Display ")) << lines[line];
    EXPECT_TRUE (std::regex_match (lines[firstMessage].toStdString(), std::regex ("\\d\\d:\\d\\d:\\d\\d\\.\\d{3} first message")))
        << lines[firstMessage];
    // Only the part before the bare LF is matched, since TIME_STAMP cannot match across a line
    // break.
    EXPECT_TRUE (std::regex_match (lines[firstMessage + 1].upToFirstOccurrenceOf ("\n", false, false).toStdString(),
                                   TIME_STAMP));
    EXPECT_TRUE (lines[firstMessage + 1].endsWith (" two\nlines")) << lines[firstMessage + 1];
    EXPECT_TRUE (text.endsWith ("lines\r\n"));
    // With each CR LF pair taken out no CR may be left over; the bare LF inside the two-line
    // message may stay.
    EXPECT_FALSE (text.replace ("\r\n", "").contains ("\r")) << "every line ends with CR LF";
}

TEST (TimeStampLoggerLine, MillisecondsHaveThreeDigits)
{
    struct Case { int millis; const char* expected; };
    // Small values show the padding: 7 has to become .007 and 41 .041, for without zeros .7 and
    // .41 would read as other fractions of a second.
    const Case cases[] = { { 7, "09:05:33.007 RAM = 16384 MB" }, { 41, "09:05:33.041 RAM = 16384 MB" },
                           { 0, "09:05:33.000 RAM = 16384 MB" }, { 999, "09:05:33.999 RAM = 16384 MB" } };
    for (auto& c : cases)
    {
        // The last argument makes this local time, so the expected 09:05:33 holds in whatever time
        // zone the test runs.
        const juce::Time at (2023, 5, 14, 9, 5, 33, c.millis, true);
        EXPECT_EQ (TimeStampLogger::FormatLine (at.toMilliseconds(), "RAM = 16384 MB"), c.expected);
    }
}

TEST_F (UsageLog, LinesAppendedByAnotherWriterSurviveLinesOfOtherThreads)
{
    // The crash guard appends to the log file itself from a signal handler while other threads go on logging.
    const auto file = home.getChildFile ("usage.txt");
    // Made directly, without the preferences, so the test knows the path of the file that the
    // other writer has to open.
    TimeStampLogger logger (file, "usage log");
    std::atomic<bool> stop { false };
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t)
        writers.emplace_back ([&] {
            while (! stop)
                logger.logMessage ("from a thread");
        });

    constexpr int OUTSIDE_LINES = 300;
    for (int i = 0; i < OUTSIDE_LINES; ++i)
    {
        // O_APPEND puts each write at the end of the file as it is at that moment. Without O_CREAT
        // the open succeeds only because the logger has already made the file.
        const int fd = ::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_APPEND);
        ASSERT_GE (fd, 0);
        // The line and its CR LF go out in a single write, so that a line of another thread cannot
        // land between them.
        const auto line = ("outside " + juce::String (i) + "\r\n").toStdString();
        ASSERT_EQ (::write (fd, line.data(), line.size()), (ssize_t) line.size());
        ::close (fd);
    }
    // The file is read only after all writers have ended, so the last line cannot be caught half
    // written.
    stop = true;
    for (auto& w : writers)
        w.join();

    const auto lines = SplitLines (file.loadFileAsString());
    int outside = 0;
    for (auto& line : lines)
        outside += line.startsWith ("outside ") ? 1 : 0;
    // A logger that wrote at a position it remembered, rather than at the end, would overwrite
    // some of these lines and the count would fall short.
    EXPECT_EQ (outside, OUTSIDE_LINES);
    // Skips the five header lines, which have no time stamp. A line torn or mixed with another
    // would match neither form.
    for (int i = 5; i < lines.size(); ++i)
        ASSERT_TRUE (lines[i].startsWith ("outside ") || std::regex_match (lines[i].toStdString(), TIME_STAMP))
            << "a whole line: " << lines[i];
}

TEST_F (UsageLog, RotationKeepsTheNineteenNewestFiles)
{
    struct Case { int existing; int deleted; };
    // The new log counts as well: 19 + 1 = 20 fills the limit exactly, 20 + 1 is one too many, and
    // 25 + 1 is six too many.
    const Case cases[] = { { 19, 0 }, { 20, 1 }, { 25, 6 } };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.existing);
        // Each case starts from an empty folder, or the logs left by the case before would be
        // counted too.
        LogFolder().deleteRecursively();
        const auto old = MakeOldFiles (LogFolder(), c.existing);
        const auto notALog = LogFolder().getChildFile ("notes.md");
        notALog.replaceWithText ("not counted");

        auto* prefs = StartPrefs();
        // Switching on makes the new log and starts the rotation; switching off at once closes
        // that log again.
        prefs->EnableLogging (true, false);
        prefs->EnableLogging (false, false);
        // The rotation runs beside the start; the preferences wait for it when they go with the last instance.
        ReleaseSingletons();

        EXPECT_EQ (LogFiles (LogFolder()).size(), TimeStampLogger::MAX_LOG_FILES);
        // The files were made oldest first, so the deleted ones are the first in the array: with
        // 25 logs, 0 to 5 go and 6 to 24 stay.
        for (int i = 0; i < old.size(); ++i)
            EXPECT_EQ (old[i].exists(), i >= c.deleted) << old[i].getFileName();
        EXPECT_TRUE (notALog.exists());
    }
}

TEST_F (UsageLog, RotationCountsAndDeletesOnlyTheLoggersOwnFiles)
{
    const auto folder = LogFolder();
    ASSERT_TRUE (folder.createDirectory());
    // Lies outside the log folder and is what the link among the entries below points to, so
    // damage done through the link would show.
    const auto elsewhere = home.getChildFile ("elsewhere.txt");
    ASSERT_TRUE (elsewhere.replaceWithText ("the user's"));

    // Made before the logs, so each would be among the oldest if it were counted.
    struct Entry
    {
        const char* name;
        EntryKind kind;
    };
    // The first four are ordinary files whose names only come close to the logger's pattern: a
    // foreign name, a space after "Log", a " copy" suffix, and brackets with no number. The last
    // two have a proper log name but are a named pipe and a symbolic link, so the name alone must
    // not decide.
    const Entry others[] = {
        { "notes.txt", EntryKind::file },
        { "Log notes.txt", EntryKind::file },
        { "Log2019-01-01_00-00-00 copy.txt", EntryKind::file },
        { "Log2019-01-01_00-00-00().txt", EntryKind::file },
        { "Log2019-01-01_00-00-01.txt", EntryKind::fifo },
        { "Log2019-01-01_00-00-02.txt", EntryKind::link },
    };
    for (const auto& entry : others)
    {
        const auto path = folder.getChildFile (entry.name);
        ASSERT_TRUE (MakeFolderEntry (path, entry.kind, elsewhere, "the user's")) << entry.name;
    }
    // The logger's own names, a taken second's "(2)" among them.
    constexpr int OLD_LOGS = TimeStampLogger::MAX_LOG_FILES + 2, GONE = 4;
    // With a limit of 20 this makes 22 logs; the "(2)" file and the new log bring the total to 24,
    // so four have to go. If the foreign entries were counted, the number of logs removed would
    // change.
    const auto logs = MakeOldFiles (folder, OLD_LOGS);
    const auto taken = folder.getChildFile ("Log2020-01-01_00-00-99(2).txt");
    ASSERT_TRUE (taken.replaceWithText ("old log"));
    // MakeLogFile only picks a free name; the file comes into being with the write that follows.
    const auto newLog = TimeStampLogger::MakeLogFile (folder, juce::Time::getCurrentTime());
    ASSERT_TRUE (newLog.replaceWithText ("new log"));

    // Becomes the current logger as soon as it is constructed, so it catches what the rotation
    // reports.
    CapturingLogger log;
    // Called directly, so the rotation is finished when the call returns and there is nothing to
    // wait for.
    TimeStampLogger::RotateFolder (folder, newLog);

    for (const auto& entry : others)
    {
        SCOPED_TRACE (entry.name);
        struct stat info;
        // lstat looks at the entry itself: it does not follow the link, and it does not open the
        // pipe, which could block.
        EXPECT_EQ (lstat (folder.getChildFile (entry.name).getFullPathName().toRawUTF8(), &info), 0);
    }
    EXPECT_EQ (elsewhere.loadFileAsString(), "the user's");
    for (int i = 0; i < logs.size(); ++i)
    {
        SCOPED_TRACE (logs[i].getFileName());
        EXPECT_EQ (logs[i].exists(), i >= GONE);
        // One report for each removed file, and none for a file that stays.
        EXPECT_EQ (log.Count ("Removed an old usage log: " + logs[i].getFullPathName()), i < GONE ? 1 : 0);
    }
    EXPECT_TRUE (taken.exists());
    EXPECT_TRUE (newLog.exists());

    // A link in the folder's place: what it leads to is not thinned out.
    const auto linkedFolder = home.getChildFile ("linked logs");
    // The real folder moves away and a link to it takes its old path, so that `folder` now names
    // the link.
    ASSERT_TRUE (folder.moveFileTo (linkedFolder));
    ASSERT_TRUE (linkedFolder.createSymbolicLink (folder, true));
    // Makes all 22 logs again, the four removed ones included, so that a rotation would have
    // something to delete.
    MakeOldFiles (linkedFolder, OLD_LOGS);
    TimeStampLogger::RotateFolder (folder, newLog);
    // The pattern finds the 22 old logs and the "(2)" file, 23 in all. The new log bears today's
    // date and the foreign entries 2019 or no date, so they do not match.
    EXPECT_EQ (linkedFolder.findChildFiles (juce::File::findFiles, false, "Log2020*.txt").size(), OLD_LOGS + 1);
}

TEST_F (UsageLog, SwitchOnsInTheSameSecondGetTheirOwnFiles)
{
    auto* prefs = StartPrefs();

    // Whether two switch-ons share a second is up to the clock: try until one pair does.
    bool sameSecondSeen = false;
    for (int attempt = 0; attempt < 20 && ! sameSecondSeen; ++attempt)
    {
        // Leaves only the two files of this attempt in the folder, which the count below relies
        // on.
        LogFolder().deleteRecursively();
        prefs->EnableLogging (true, false);
        juce::Logger::writeToLog ("from the first log");
        prefs->EnableLogging (false, false);
        prefs->EnableLogging (true, false);
        prefs->EnableLogging (false, false);

        auto files = LogFiles (LogFolder());
        ASSERT_EQ (files.size(), 2);
        // '(' sorts before '.', so of two names from the same second the one with "(2)" comes
        // first. The swap puts the plain name at 0; names from different seconds are equally long
        // and stay as they are.
        if (files[0].getFileName().length() > files[1].getFileName().length())
            files.swap (0, 1);
        if (files[1].getFileNameWithoutExtension() == files[0].getFileNameWithoutExtension() + "(2)")
        {
            sameSecondSeen = true;
            EXPECT_TRUE (files[0].loadFileAsString().contains ("from the first log")) << "the first log is kept whole";
            EXPECT_TRUE (files[1].loadFileAsString().contains (" firing up - caution!"));
        }
    }
    // Without this the test would pass even if no attempt had ever reached the checks inside the
    // loop.
    EXPECT_TRUE (sameSecondSeen);

    // The free-name rule itself, for a name that is taken twice over.
    const juce::Time at (2023, 5, 14, 9, 5, 33, 0, true);
    const auto name = TimeStampLogger::MakeLogFile (LogFolder(), at);
    // juce::Time counts months from 0, so month 5 appears as 06 in the name.
    EXPECT_EQ (name.getFileName(), "Log2023-06-14_09-05-33.txt");
    name.create();
    name.getSiblingFile ("Log2023-06-14_09-05-33(2).txt").create();
    // The plain name and "(2)" are both taken by now, so the count goes on to 3.
    EXPECT_EQ (TimeStampLogger::MakeLogFile (LogFolder(), at).getFileName(), "Log2023-06-14_09-05-33(3).txt");
}

TEST_F (UsageLog, EnableAndRememberCombinations)
{
    struct Case { bool logOnBefore; bool enable; bool remember; bool loggingOnBefore; bool loggingOnAfter; int newFiles; };
    // The setting and the logger are separate: `enable` decides whether a logger is installed,
    // `remember` whether the setting follows it. A new file appears only when the log goes from
    // off to on.
    const Case cases[] = {
        { false, true, true, false, true, 1 },
        { false, true, false, false, false, 1 },  // remember false leaves the setting alone
        { true, false, false, true, true, 0 },     // ... also when the call changes the state
        { true, false, true, true, false, 0 },
        { true, true, true, false, true, 0 },      // already on: only the setting changes, no new file or header
        { false, false, true, true, false, 0 },
    };

    auto* prefs = StartPrefs();
    for (auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.logOnBefore << c.enable << c.remember);
        // Brings the logger into its starting state without touching the setting, which the next
        // line then sets on its own.
        prefs->EnableLogging (c.logOnBefore, false);
        prefs->mSettings.LoggingOn = c.loggingOnBefore;
        // Counted after the preparation, since switching the log on there may already have made a
        // file.
        const int filesBefore = LogFiles (LogFolder()).size();

        prefs->EnableLogging (c.enable, c.remember);

        EXPECT_EQ (prefs->mSettings.LoggingOn, c.loggingOnAfter);
        EXPECT_EQ (juce::Logger::getCurrentLogger() != nullptr, c.enable);
        EXPECT_EQ (LogFiles (LogFolder()).size() - filesBefore, c.newFiles);
        // Switched off so that the next case begins without a logger, whatever this one left
        // behind.
        prefs->EnableLogging (false, false);
    }
}

TEST_F (UsageLog, SwitchedOffLinesGoToStandardError)
{
    auto* prefs = StartPrefs();
    prefs->EnableLogging (true, true);
    // On first and then off, so there is a log file to look into and a logger that really had to
    // be taken out.
    prefs->EnableLogging (false, true);

    testing::internal::CaptureStderr();
    // With no current logger, juce writes the line to the standard error, followed by a line feed.
    juce::Logger::writeToLog ("after the log closed");
    const auto err = testing::internal::GetCapturedStderr();

    EXPECT_EQ (err, "after the log closed\n");
    EXPECT_FALSE (LogFiles (LogFolder())[0].loadFileAsString().contains ("after the log closed"));
}

TEST_F (UsageLog, ForeignLoggerIsNeitherReplacedNorDeleted)
{
    CapturingLogger capture;
    auto* prefs = StartPrefs();

    prefs->EnableLogging (true, true);
    // The logger that was there first stays in the slot, and the log folder is not even made.
    EXPECT_EQ (juce::Logger::getCurrentLogger(), &capture);
    EXPECT_FALSE (LogFolder().exists());

    prefs->EnableLogging (false, true);
    EXPECT_EQ (juce::Logger::getCurrentLogger(), &capture) << "not ours to remove";
    // The setting follows the call all the same, although no logger was installed or removed.
    EXPECT_FALSE (prefs->mSettings.LoggingOn);

    ReleaseSingletons();
    EXPECT_EQ (juce::Logger::getCurrentLogger(), &capture);
    // The last line of the preferences still reaches the foreign logger, so it was in place right
    // to the end.
    EXPECT_GE (capture.IndexOf ("~KXPrefs() Final exit"), 0);
}

TEST_F (UsageLog, FallsBackToTheTemporaryFolder)
{
    // The environment belongs to the whole process, so the old value is kept to be put back later.
    const auto savedTmp = juce::SystemStats::getEnvironmentVariable ("TMPDIR", {});
    const auto tmp = home.getChildFile ("tmp");
    ASSERT_TRUE (tmp.createDirectory());
    setenv ("TMPDIR", tmp.getFullPathName().toRawUTF8(), 1);

    // A file where the user's data folder should be: the primary log folder cannot be made.
    ASSERT_TRUE (home.getChildFile (".config").replaceWithText ("in the way"));
    const auto fallback = tmp.getChildFile ("Plinkett 72Q").getChildFile ("Logs");
    // Fills the fallback folder to the limit, so that the new log forces exactly one old file out.
    MakeOldFiles (fallback, TimeStampLogger::MAX_LOG_FILES);

    StartPrefs()->EnableLogging (true, true);
    juce::Logger::writeToLog ("in the fallback");
    ReleaseSingletons(); // waits for the rotation
    const auto files = LogFiles (fallback);

    // Restored before the checks, so that later tests do not inherit a temporary folder inside
    // this test's home. An empty saved value is treated as a variable that was not set.
    if (savedTmp.isNotEmpty())
        setenv ("TMPDIR", savedTmp.toRawUTF8(), 1);
    else
        unsetenv ("TMPDIR");

    EXPECT_EQ (files.size(), TimeStampLogger::MAX_LOG_FILES) << "rotation applies there too";
    EXPECT_FALSE (fallback.getChildFile (OldLogName (0)).exists());
    bool found = false;
    // The name of the new log depends on the time of the start, so every file is searched for the
    // message.
    for (auto& f : files)
        found = found || f.loadFileAsString().contains ("in the fallback");
    EXPECT_TRUE (found);
}

TEST_F (UsageLog, SwitchingWhileOtherThreadsWrite)
{
    auto* prefs = StartPrefs();
    testing::internal::CaptureStderr(); // lines written while the log is off
    std::atomic<bool> stop { false };
    std::atomic<int> written { 0 };
    std::vector<std::thread> writers;
    // The number t is captured by value because the loop variable changes, and is gone, while the
    // threads still run.
    for (int t = 0; t < 4; ++t)
        writers.emplace_back ([&, t] {
            while (! stop)
            {
                juce::Logger::writeToLog ("writer " + juce::String (t));
                ++written;
            }
        });

    // Each switch-off takes the logger out of the slot while writers may be inside it.
    for (int i = 0; i < 30; ++i)
    {
        const int before = written;
        const auto deadline = juce::Time::getMillisecondCounter() + 5000;
        prefs->EnableLogging (true, false);
        // Waits for eight more lines, so that writers are really busy while the log is on. The
        // limit of five seconds keeps the test from hanging if they stall.
        while (written < before + 8 && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::yield();
        prefs->EnableLogging (false, false);
    }

    stop = true;
    for (auto& w : writers)
        w.join();
    // Ends the capture only after the writers are done; the text itself does not matter here.
    testing::internal::GetCapturedStderr();

    for (auto& file : LogFiles (LogFolder()))
    {
        const auto lines = SplitLines (file.loadFileAsString());
        // After the five header lines each line must begin with its own stamp, which a cut or
        // merged line would break.
        for (int i = 5; i < lines.size(); ++i)
            ASSERT_TRUE (std::regex_match (lines[i].toStdString(), TIME_STAMP)) << "a whole line: " << lines[i];
    }
}

TEST_F (UsageLog, ALogThatCannotBeWrittenSaysSoOnceOnTheStandardError)
{
    // The child starts anew (no threads of this process in it) and finds a disk that is full as far as it goes:
    // with a file size limit of 0 every write to a file fails, as on a full home.
    const auto child = [this] {
        // Keeps the original standard error, since the death test matches its pattern against what
        // arrives there.
        const int realError = ::dup (STDERR_FILENO);
        int captured[2];
        // Without O_NONBLOCK the read below would wait for ever once the pipe is empty, because
        // this process itself still holds the writing end.
        if (realError < 0 || ::pipe2 (captured, O_NONBLOCK) != 0)
            std::_Exit (100);
        ::dup2 (captured[1], STDERR_FILENO);
        // By default this signal ends the process when a write exceeds the limit. Ignored, it lets
        // the write fail with "File too large" instead.
        std::signal (SIGXFSZ, SIG_IGN);
        rlimit limit {};
        ::getrlimit (RLIMIT_FSIZE, &limit);
        const auto unlimited = limit.rlim_cur;
        // Only the soft limit is lowered, so the process can raise it again later. The pipe is not
        // a regular file and is not affected.
        limit.rlim_cur = 0;
        ::setrlimit (RLIMIT_FSIZE, &limit);

        auto* prefs = StartPrefs();
        prefs->EnableLogging (true, false);
        for (int i = 0; i < 50; ++i)
            juce::Logger::writeToLog ("a line that is lost");
        // The limit stops writes but not the making of an empty file, so the log must exist even
        // though no line gets into it.
        const bool logFileMade = LogFiles (LogFolder()).size() == 1;

        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = ::read (captured[0], buffer, sizeof (buffer))) > 0;)
            text.append (buffer, (size_t) n);
        // The test's own report goes to a file.
        limit.rlim_cur = unlimited;
        ::setrlimit (RLIMIT_FSIZE, &limit);
        (void) ! ::write (realError, text.data(), text.size());
        int reports = 0;
        for (auto at = text.find ("Usage log: cannot write"); at != std::string::npos;
             at = text.find ("Usage log: cannot write", at + 1))
            ++reports;
        // The exit code carries the result: the number of reports, 100 if the pipe could not be
        // set up, or 101 if there is not exactly one log file. _Exit leaves without running
        // destructors.
        std::_Exit (logFileMade ? reports : 101);
    };
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // Exit code 1 means exactly one report for the header and all 50 lost lines together.
    EXPECT_EXIT (child(), ::testing::ExitedWithCode (1), "Usage log: cannot write .*/Logs/Log.*\\.txt \\(File too large\\)");
}

TEST_F (UsageLog, ALogWhoseFileCannotBeMadeSaysSoOnce)
{
    // A log folder below a file: not even the owner of every folder can make the log there.
    const auto blocker = home.getChildFile ("not-a-folder");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    const auto file = blocker.getChildFile ("Logs").getChildFile ("Log.txt");

    testing::internal::CaptureStderr();
    {
        // The inner block destroys the logger while the capture is still on, so anything written
        // on closing would be counted too.
        TimeStampLogger logger (file, "usage log");
        for (int i = 0; i < 3; ++i)
            logger.logMessage ("a line that is lost");
    }
    const auto text = testing::internal::GetCapturedStderr();
    EXPECT_NE (juce::StringArray::fromLines (text).indexOf ("Usage log: cannot write " + file.getFullPathName()
                                                            + " (Not a directory); its lines are lost."),
               -1)
        << text;
    // Equal first and last positions mean the text occurs once. They would also be equal at -1 if
    // it were absent, which the check above rules out.
    EXPECT_EQ (juce::String (text).indexOf ("Usage log"), juce::String (text).lastIndexOf ("Usage log")) << text;
}
