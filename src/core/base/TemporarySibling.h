#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

/** The temporary sibling through which a file is saved whole: a hidden ".<name>.<random>.part" beside the target,
    written, flushed to the disk and renamed over the target. It is made with the mode the target will have (the
    target's own when it exists), so the bytes are never readable by more users than the final file's are. While it
    is open it is held under an advisory lock (flock), which the kernel drops when its process ends in any way, kill
    -9 included: a later start tells the leftover of a killed save, which nobody holds, from a save of another
    process under way, and clears only the first (`ClearLeftovers`). Where the file system gives no locks (ENOLCK)
    the save goes on without one; its name carries its writer's process id, by which (and by its age) a start tells
    a leftover then. A sibling whose save fails is removed. One thread uses one object. */
class TemporarySibling
{
public:
    /** Makes the sibling of `target`; `newFileMode` is the mode of a target that does not exist yet (the umask
        applies to it, as to any new file). Without `keepTargetMode` the sibling has `newFileMode` (under the umask)
        even when the target exists: for a file holding a secret, which must not stay as open as an older copy
        was. Check IsOpen. */
    TemporarySibling (const juce::File& target, mode_t newFileMode, bool keepTargetMode = true);
    /** Removes the sibling when it was not renamed over the target. */
    ~TemporarySibling();

    bool IsOpen() const { return fd >= 0; }
    /** Why the last step failed. */
    const juce::String& GetError() const { return error; }
    /** The system's error number for the last step that failed (ENOSPC for a full disk), 0 when none did. */
    int GetErrorNumber() const { return errorNumber; }
    const juce::File& GetFile() const { return file; }

    /** Appends the bytes; false (see GetError) when they could not all be written. */
    bool Write (const void* data, size_t numBytes);

    /** Flushes the sibling to the disk and renames it over the target, which is replaced in one step. False (the
        sibling removed, the target as it was) when either fails. Without `flushFirst` the rename comes at once: a
        killed process still leaves the old file or the new one, but a system crash may leave the new name holding
        less; for writers of many files (an archive unpacked) that a crash makes the user repeat anyway. */
    bool Commit (bool flushFirst = true);

    /** The suffix of every sibling's name. */
    static constexpr const char* SUFFIX = ".part";

    /** Deletes the leftovers of killed saves among `folder`'s own entries: regular files that no save holds (where
        they cannot be locked: whose writer's process no longer runs here and that were left alone for half a
        minute, or any left alone for an hour), named exactly as a sibling is (".", the target's name, ".", the hex
        part the names are drawn with, ".part") for a target whose name matches `targets` (wildcards, ";" between
        them, case counts); with `levelsBelow` above 0, in its sub-folders too, that many levels down, each folder
        once (links to folders are not followed). Nothing else is touched: a name that merely looks like one
        ("x.part", ".x.0123.part") is some other program's. Callers sweep only folders the product owns and reaches
        without a link. Returns how many went; each is logged, as is a folder that cannot be read (a missing
        `folder` is not). */
    static int ClearLeftovers (const juce::File& folder, const juce::String& targets, int levelsBelow = 0);

    /** True when `name` is one that a sibling of a target matching `targets` (as for ClearLeftovers) is given. */
    static bool IsSiblingName (const juce::String& name, const juce::String& targets);

private:
    juce::File target, file;
    int fd = -1;
    int errorNumber = 0;
    bool committed = false;
    juce::String error;

    JUCE_DECLARE_NON_COPYABLE (TemporarySibling)
};
