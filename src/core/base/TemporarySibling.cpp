#include "core/base/TemporarySibling.h"

#include "core/base/FolderVisits.h"
#include "core/base/OutsideText.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <limits>
#include <signal.h>
#include <ctime>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
/** A name that is taken (another save's sibling, or anything else) is not touched: another one is tried. */
constexpr int NAME_ATTEMPTS = 8;

/** The bits of a sibling's name: its writer's process id above 32 random bits. Saves run on several threads at
    once, and JUCE's shared generator is not safe to share between threads: each thread has its own, seeded apart.
    The process id lets a start that cannot lock a leftover (a file system without locks) tell whether its writer
    still runs. */
juce::int64 NameBits()
{
    thread_local juce::Random random;
    return (juce::int64) (((juce::uint64) (juce::uint32) ::getpid() << 32) | (juce::uint32) random.nextInt());
}

/** The writer's process id in the bits of a sibling's name; 0 when they hold none. */
pid_t WriterOf (const juce::String& nameBits)
{
    const auto bits = (juce::uint64) nameBits.getHexValue64();
    const auto pid = bits >> 32;
    return pid > 0 && pid <= (juce::uint64) std::numeric_limits<pid_t>::max() ? (pid_t) pid : 0;
}

/** Where leftovers cannot be locked, one whose writer no longer runs here goes once it has been left alone this
    long: a process on another machine that shares the home has an id that means nothing here, and a save under way
    never pauses that long. */
constexpr juce::int64 QUIET_SECONDS = 30;
/** Any leftover that cannot be locked goes once it has been left alone this long, its writer's id shown running
    or not: that id may have been given to another process since. */
constexpr juce::int64 STALE_SECONDS = 60 * 60;

/** Whether a leftover that cannot be locked (no locks on this file system) is no save under way: by its writer's
    process and by the time since it was last written. */
bool IsAbandoned (const struct stat& info, const juce::String& nameBits)
{
    const auto idle = (juce::int64) ::time (nullptr) - (juce::int64) info.st_mtime;
    if (idle >= STALE_SECONDS)
        return true;
    const auto writer = WriterOf (nameBits);
    return idle >= QUIET_SECONDS && writer != 0 && writer != ::getpid() && ::kill (writer, 0) != 0 && errno == ESRCH;
}

/** The hex part of a sibling's name, as `juce::String::toHexString` writes 64 bits: lower-case digits, no leading
    zero. */
constexpr int MAX_HEX_DIGITS = 16;

bool IsNameBitsText (const juce::String& text)
{
    return text.isNotEmpty() && text.length() <= MAX_HEX_DIGITS && text.containsOnly ("0123456789abcdef")
           && (text == "0" || ! text.startsWithChar ('0'));
}

juce::String ErrorText (const char* step, int number)
{
    return juce::String (step) + " (" + juce::String (std::strerror (number)) + ")";
}
} // namespace

TemporarySibling::TemporarySibling (const juce::File& targetFile, mode_t newFileMode, bool keepTargetMode)
    : target (targetFile)
{
    struct stat existing;
    const bool takesTargetMode = keepTargetMode && ::stat (target.getFullPathName().toRawUTF8(), &existing) == 0
                                 && S_ISREG (existing.st_mode);

    for (int attempt = 0; attempt < NAME_ATTEMPTS && fd < 0; ++attempt)
    {
        file = target.getSiblingFile ("." + target.getFileName() + "."
                                      + juce::String::toHexString (NameBits())
                                      + SUFFIX);
        const auto path = file.getFullPathName();
        const int made = ::open (path.toRawUTF8(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                                 takesTargetMode ? (mode_t) (existing.st_mode & 07777) : newFileMode);
        if (made < 0)
        {
            errorNumber = errno;
            error = ErrorText ("cannot create the temporary file", errno);
            if (errno == EEXIST)
                continue;
            return;
        }
        // A start clearing leftovers may have taken the new file for one before the lock was held: then it is
        // gone from the folder, and another name is tried. Where the file system gives no locks (ENOLCK) the save
        // goes on without one: the rename still makes it whole, and a start tells its file from a leftover by its
        // writer's process (IsAbandoned).
        int locked = -1;
        do
            locked = ::flock (made, LOCK_EX);
        while (locked != 0 && errno == EINTR);
        struct stat madeInfo, named;
        if (::fstat (made, &madeInfo) != 0 || madeInfo.st_nlink == 0 || ::stat (path.toRawUTF8(), &named) != 0
            || named.st_ino != madeInfo.st_ino || named.st_dev != madeInfo.st_dev)
        {
            ::close (made);
            error = "the temporary file was taken away";
            continue;
        }
        // The umask does not narrow an existing file's mode: the new one is exactly what the old one was.
        if (takesTargetMode && ::fchmod (made, existing.st_mode & 07777) != 0)
        {
            errorNumber = errno;
            error = ErrorText ("cannot set the temporary file's mode", errno);
            ::close (made);
            ::unlink (path.toRawUTF8());
            return;
        }
        fd = made;
        error.clear();
    }
}

TemporarySibling::~TemporarySibling()
{
    if (fd >= 0)
    {
        if (! committed)
            ::unlink (file.getFullPathName().toRawUTF8());
        ::close (fd);
    }
}

bool TemporarySibling::Write (const void* data, size_t numBytes)
{
    if (fd < 0)
        return false;
    const auto* bytes = static_cast<const char*> (data);
    while (numBytes > 0)
    {
        const auto written = ::write (fd, bytes, numBytes);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            errorNumber = written < 0 ? errno : ENOSPC;
            error = ErrorText ("cannot write the temporary file", errorNumber);
            return false;
        }
        bytes += written;
        numBytes -= (size_t) written;
    }
    return true;
}

bool TemporarySibling::Commit (bool flushFirst)
{
    if (fd < 0 || committed)
        return false;
    // Flushed before the rename, so the rename never exposes blocks not yet on the disk.
    if (flushFirst && ::fsync (fd) != 0)
    {
        errorNumber = errno;
        error = ErrorText ("cannot flush the temporary file", errno);
        return false;
    }
    if (std::rename (file.getFullPathName().toRawUTF8(), target.getFullPathName().toRawUTF8()) != 0)
    {
        errorNumber = errno;
        error = ErrorText ("cannot replace the file", errno);
        return false;
    }
    committed = true;
    return true;
}

namespace
{
/** Clears the leftovers among the entries of the open folder `folderFd` (named `folderPath` in log lines), and in its
    sub-folders down to `levelsBelow` more levels, each entered once in `visits` (a folder mounted inside itself is
    reached again without a link). Links to folders are not followed. Closes `folderFd`. */
int ClearLeftoversIn (int folderFd, const juce::String& folderPath, const juce::String& targets, int levelsBelow,
                      FolderVisits& visits)
{
    DIR* listing = ::fdopendir (folderFd);
    if (listing == nullptr)
    {
        ::close (folderFd);
        return 0;
    }

    int cleared = 0;
    while (const auto* entry = ::readdir (listing))
    {
        const char* name = entry->d_name;
        const auto length = std::strlen (name);
        if (! OutsideText::IsValidUtf8 (name, length))
        {
            // No save of ours names a file so: it is left alone, and said so as JUCE's listings say it.
            struct stat info;
            const bool isFolder = ::fstatat (folderFd, name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR (info.st_mode);
            juce::Logger::writeToLog ("Skipping " + juce::String (isFolder ? "folder " : "file ")
                                      + OutsideText::EscapedBytes (name, length) + " in "
                                      + OutsideText::NameForLog (folderPath) + ": its name is not UTF-8.");
            continue;
        }
        struct stat entryInfo;
        if (levelsBelow > 0 && std::strcmp (name, ".") != 0 && std::strcmp (name, "..") != 0
            && ::fstatat (folderFd, name, &entryInfo, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR (entryInfo.st_mode))
        {
            const auto subPath = folderPath + "/" + juce::String::fromUTF8 (name, (int) length);
            const int subFolder = ::openat (folderFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (subFolder < 0)
                FolderVisits::LogUnopened (subPath, errno);
            else if (! visits.EnterOpen (subFolder, subPath))
                ::close (subFolder);
            else
                cleared += ClearLeftoversIn (subFolder, subPath, targets, levelsBelow - 1, visits);
            continue;
        }
        // Most entries end here, before a string is made of their names.
        const auto suffixLength = std::strlen (TemporarySibling::SUFFIX);
        if (name[0] != '.' || length <= suffixLength
            || std::strcmp (name + length - suffixLength, TemporarySibling::SUFFIX) != 0)
            continue;
        const auto nameText = juce::String::fromUTF8 (name, (int) length);
        if (! TemporarySibling::IsSiblingName (nameText, targets))
            continue;
        const int leftover = ::openat (folderFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (leftover < 0)
            continue;
        struct stat info;
        // Held: a save under way. Not held: its process ended before the rename. Where nothing can be locked, its
        // writer's process and its age tell.
        bool abandoned = false;
        if (::fstat (leftover, &info) == 0 && S_ISREG (info.st_mode))
        {
            if (::flock (leftover, LOCK_EX | LOCK_NB) == 0)
                abandoned = true;
            else if (errno != EWOULDBLOCK && errno != EINTR)
                abandoned = IsAbandoned (info, nameText.dropLastCharacters ((int) suffixLength)
                                                   .fromLastOccurrenceOf (".", false, false));
        }
        if (abandoned && ::unlinkat (folderFd, name, 0) == 0)
        {
            ++cleared;
            juce::Logger::writeToLog ("Removed the leftover of an interrupted save: "
                                      + OutsideText::NameForLog (folderPath + "/" + nameText));
        }
        ::close (leftover);
    }
    ::closedir (listing);
    return cleared;
}
} // namespace

bool TemporarySibling::IsSiblingName (const juce::String& name, const juce::String& targets)
{
    // "." + target + "." + hex + SUFFIX: the target's name holds at least one character.
    if (! name.startsWithChar ('.') || ! name.endsWith (SUFFIX))
        return false;
    const auto middle = name.substring (1, name.length() - (int) std::strlen (SUFFIX));
    const int dot = middle.lastIndexOfChar ('.');
    if (dot <= 0 || ! IsNameBitsText (middle.substring (dot + 1)))
        return false;
    const auto target = middle.substring (0, dot).toStdString();
    for (const auto& pattern : juce::StringArray::fromTokens (targets, ";", {}))
        if (pattern.isNotEmpty() && ::fnmatch (pattern.toRawUTF8(), target.c_str(), 0) == 0)
            return true;
    return false;
}

int TemporarySibling::ClearLeftovers (const juce::File& folder, const juce::String& targets, int levelsBelow)
{
    const auto folderPath = folder.getFullPathName();
    // Not through a link in its place: what it leads to is not the product's folder.
    const int folderFd = ::open (folderPath.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folderFd < 0)
    {
        const int error = errno;
        struct stat info;
        if (::lstat (folderPath.toRawUTF8(), &info) != 0 || ! S_ISLNK (info.st_mode))
            FolderVisits::LogUnopened (folderPath, error);
        return 0;
    }
    FolderVisits visits;
    if (! visits.EnterOpen (folderFd, folderPath))
    {
        ::close (folderFd);
        return 0;
    }
    return ClearLeftoversIn (folderFd, folderPath, targets, levelsBelow, visits);
}
