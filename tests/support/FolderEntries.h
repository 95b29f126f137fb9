#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <vector>

/** What a test puts under a name in a folder that the product sweeps or lists: a regular file, a FIFO or a link. */
enum class EntryKind
{
    file,
    fifo,
    link
};

/** Makes `path` as `kind`: a regular file holding `text`, a FIFO, or a link to `linkTarget`. Returns false when the
    entry could not be made. */
inline bool MakeFolderEntry (const juce::File& path, EntryKind kind, const juce::File& linkTarget,
                             const juce::String& text)
{
    switch (kind)
    {
        case EntryKind::file: return path.replaceWithText (text);
        case EntryKind::fifo: return mkfifo (path.getFullPathName().toRawUTF8(), 0600) == 0;
        case EntryKind::link: return linkTarget.createSymbolicLink (path, true);
    }
    return false;
}

/** Sets the modification time of the entry itself (a link's own, not its target's) to an hour ago. False when it
    could not. */
inline bool MakeOld (const juce::File& entry)
{
    struct timespec times[2];
    times[0].tv_sec = time (nullptr) - 3600;
    times[0].tv_nsec = 0;
    times[1] = times[0];
    return utimensat (AT_FDCWD, entry.getFullPathName().toRawUTF8(), times, AT_SYMLINK_NOFOLLOW) == 0;
}

/** An entry a sweep test puts in the swept folder, and whether the sweep is to take it. */
struct SweptEntry
{
    const char* name;
    EntryKind kind;
    bool goes;
};

/** Makes each of `entries` in `folder`, an hour old so that only its name and kind decide; a link leads to
    `linkTarget`. */
inline ::testing::AssertionResult MakeOldEntries (const juce::File& folder, const std::vector<SweptEntry>& entries,
                                                  const juce::File& linkTarget)
{
    for (const auto& entry : entries)
    {
        const auto path = folder.getChildFile (entry.name);
        if (! MakeFolderEntry (path, entry.kind, linkTarget, "partial") || ! MakeOld (path))
            return ::testing::AssertionFailure() << "could not make " << entry.name;
    }
    return ::testing::AssertionSuccess();
}

/** Checks that a sweep of `folder` took exactly the entries marked to go, each with one log line of
    `removedLine` and its path, and left the rest as they were. */
template <typename Log>
void ExpectSwept (const juce::File& folder, const std::vector<SweptEntry>& entries, Log& log,
                  const juce::String& removedLine)
{
    for (const auto& entry : entries)
    {
        SCOPED_TRACE (entry.name);
        const auto path = folder.getChildFile (entry.name);
        struct stat info;
        EXPECT_EQ (lstat (path.getFullPathName().toRawUTF8(), &info) == 0, ! entry.goes);
        EXPECT_EQ (log.Count (removedLine + path.getFullPathName()), entry.goes ? 1 : 0);
    }
}
