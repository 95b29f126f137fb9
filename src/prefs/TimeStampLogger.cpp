#include "prefs/TimeStampLogger.h"

#include "core/base/OwnFileRemoval.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace
{
// A negative size keeps the file, 0 deletes it first: JUCE's FileLogger trims to this before writing the header.
constexpr juce::int64 START_WITH_EMPTY_FILE = 0;
constexpr int MILLIS_DIGITS = 3;
constexpr juce::int64 MILLIS_PER_SECOND = 1000;
constexpr juce::int64 NANOS_PER_MILLI = 1000000;

juce::int64 ToMillis (const struct statx_timestamp& t)
{
    return (juce::int64) t.tv_sec * MILLIS_PER_SECOND + (juce::int64) t.tv_nsec / NANOS_PER_MILLI;
}
} // namespace

//==============================================================================
TimeStampLogger::TimeStampLogger (const juce::File& file, const juce::String& welcomeMessage)
    : juce::FileLogger (file, welcomeMessage, START_WITH_EMPTY_FILE),
      mFd (::open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_APPEND | O_CLOEXEC))
{
}

TimeStampLogger::~TimeStampLogger()
{
    if (mFd >= 0)
        ::close (mFd);
}

void TimeStampLogger::logMessage (const juce::String& message)
{
    // The time is taken before the line is written, so lines of two threads may carry times out of order.
    AppendLine (FormatLine (juce::Time::currentTimeMillis(), message));
}

void TimeStampLogger::LogMessageAt (juce::int64 millisSinceEpoch, const juce::String& message)
{
    AppendLine (FormatLine (millisSinceEpoch, message));
}

void TimeStampLogger::AppendLine (const juce::String& line)
{
    // JUCE's file stream seeks to the end and writes there: a line appended by someone else in between would be
    // overwritten. O_APPEND moves to the end at each write.
    const auto bytes = (line + "\r\n").toStdString();
    constexpr int flags = O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC;
    const int fd = mFd >= 0 ? mFd : ::open (getLogFile().getFullPathName().toRawUTF8(), flags, 0644);
    if (fd < 0)
    {
        ReportWriteFailure (errno);
        return;
    }
    const char* data = bytes.data();
    size_t left = bytes.size();
    while (left > 0)
    {
        const auto written = ::write (fd, data, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            ReportWriteFailure (written < 0 ? errno : ENOSPC);
            break;
        }
        data += written;
        left -= (size_t) written;
    }
    if (fd != mFd)
        ::close (fd);
}

void TimeStampLogger::ReportWriteFailure (int error)
{
    if (writeFailureReported.exchange (true))
        return;
    // Straight to the standard error: the logger is the current one, so writeToLog would come back here.
    const auto text = "Usage log: cannot write " + getLogFile().getFullPathName() + " ("
                      + juce::String (std::strerror (error)) + "); its lines are lost.\n";
    std::fputs (text.toRawUTF8(), stderr);
    std::fflush (stderr);
}

juce::String TimeStampLogger::FormatLine (juce::int64 millisSinceEpoch, const juce::String& message)
{
    const juce::Time time (millisSinceEpoch);
    return time.formatted ("%H:%M:%S") + "."
           + juce::String (time.getMilliseconds()).paddedLeft ('0', MILLIS_DIGITS) + " " + message;
}

bool TimeStampLogger::IsLogFileName (const juce::String& name)
{
    // "Log" "YYYY-MM-DD_hh-mm-ss" ["(" n ")"] ".txt", as MakeLogFile names them.
    static const juce::String STAMP_FORM = "0000-00-00_00-00-00";
    const juce::String prefix = "Log", extension = ".txt";
    if (! name.startsWith (prefix) || ! name.endsWith (extension))
        return false;
    const auto middle = name.substring (prefix.length(), name.length() - extension.length());
    if (middle.length() < STAMP_FORM.length())
        return false;
    for (int i = 0; i < STAMP_FORM.length(); ++i)
        if (STAMP_FORM[i] == '0' ? ! juce::CharacterFunctions::isDigit (middle[i]) : middle[i] != STAMP_FORM[i])
            return false;
    const auto number = middle.substring (STAMP_FORM.length());
    return number.isEmpty()
           || (number.length() > 2 && number.startsWithChar ('(') && number.endsWithChar (')')
               && number.substring (1, number.length() - 1).containsOnly ("0123456789"));
}

void TimeStampLogger::RotateFolder (const juce::File& folder, const juce::File& newLog)
{
    // Not through a link in the folder's place: what it leads to is not the product's folder.
    struct stat folderInfo {};
    if (::lstat (folder.getFullPathName().toRawUTF8(), &folderInfo) != 0 || ! S_ISDIR (folderInfo.st_mode))
        return;

    // Only the logs this logger wrote count and go: regular files of its own names, looked at without following a
    // link. A user's note, a link or a pipe in the folder stays. The listing takes every text file, so that a name
    // that is not UTF-8 among them is named in the log as every listing names it.
    juce::Array<juce::File> files;
    for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*.txt"))
    {
        struct stat info {};
        if (file != newLog && IsLogFileName (file.getFileName())
            && ::lstat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode))
            files.add (file);
    }
    if (files.size() < MAX_LOG_FILES)
        return;

    // Each file's time is read once, not at every comparison of the sort.
    std::vector<std::pair<juce::int64, juce::File>> dated;
    dated.reserve ((size_t) files.size());
    for (const auto& file : files)
        dated.emplace_back (FileSortByDate::GetCreationTime (file), file);
    std::sort (dated.begin(), dated.end(), [] (const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = (size_t) MAX_LOG_FILES - 1; i < dated.size(); ++i)
        OwnFileRemoval::RemoveRegularFile (dated[i].second, "Removed an old usage log");
}

//==============================================================================
LogFolderRotation::LogFolderRotation()
    : juce::Thread ("Log Rotation")
{
}

LogFolderRotation::~LogFolderRotation()
{
    waitForThreadToExit (-1);
}

void LogFolderRotation::Start (const juce::File& folder, const juce::File& newLog)
{
    waitForThreadToExit (-1);
    rotatedFolder = folder;
    keptLog = newLog;
    startThread();
}

void LogFolderRotation::run()
{
    TimeStampLogger::RotateFolder (rotatedFolder, keptLog);
}

//==============================================================================
juce::File TimeStampLogger::MakeLogFile (const juce::File& folder, juce::Time openedAt)
{
    return folder.getNonexistentChildFile ("Log" + openedAt.formatted ("%Y-%m-%d_%H-%M-%S"), ".txt", true);
}

//==============================================================================
juce::int64 FileSortByDate::GetCreationTime (const juce::File& file)
{
    // JUCE reports the inode change time as creation time on Linux; the birth time needs statx.
    struct statx info;
    if (statx (AT_FDCWD, file.getFullPathName().toRawUTF8(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &info) != 0)
        return 0;
    if ((info.stx_mask & STATX_BTIME) != 0)
        return ToMillis (info.stx_btime);
    if ((info.stx_mask & STATX_MTIME) != 0)
        return ToMillis (info.stx_mtime);
    return 0;
}
