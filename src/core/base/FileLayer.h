#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <string_view>
#include <sys/types.h>

class TemporarySibling;

/** The one way the product reads and writes its own files (settings, favourites and recents, presets and their
    caches, the global mappings, the sign-in file, the catalog cache, the module package, downloads, thumbnails), so
    that what cannot be read is never lost: a read ends as read, absent, unreadable or damaged, and the layer
    remembers the last ending for each path in the process. A write over a file whose last read was unreadable, or
    over an existing file this process cannot open, is refused; a damaged file is moved aside, never deleted; a file
    that several processes share is re-read and merged under a lock between processes when written. A refused or
    failed write comes back to its caller with its cause, and `TellOnce` says whether the musician has heard of that
    file and cause already. Writes go whole through a temporary sibling (TemporarySibling). Any thread, never the
    audio thread; the memory of paths is guarded by its own lock, which is never held across file I/O. */
namespace FileLayer
{
//==============================================================================
enum class ReadState
{
    read,       ///< the file was read whole (or, for a caller that reads it itself, opened)
    absent,     ///< every folder on the way was searched and the name is not there
    unreadable, ///< it may be there, but cannot be read now: permissions, a folder that cannot be searched, no free
                ///< file handles, an I/O error, something other than a regular file at the name
    damaged     ///< it was read, but its bytes are not what the product writes (too large, or found bad by its reader)
};

struct ReadResult
{
    ReadState state = ReadState::absent;
    /** The whole file when `state` is read. */
    juce::MemoryBlock bytes;
    /** Why, for unreadable and damaged: the system's words for the error ("Permission denied", "Too many open
        files") or the reader's. */
    juce::String cause;
    /** The system's error number of a failed open or read, 0 otherwise. */
    int errorNumber = 0;

    bool IsRead() const { return state == ReadState::read; }
};

/** Reads `file` whole when it is a regular file of at most `maxBytes` (BoundedFile), and remembers the ending. A
    file larger than the cap is damaged. */
ReadResult Read (const juce::File& file, juce::int64 maxBytes);

/** Reads `file` as Read does and parses its bytes as a bounded tree (BoundedValueTreeReader: at most `maxTrees`
    trees, the children of trees named `packChildrenOf` left packed). Bytes that do not parse to a tree end damaged,
    with the parser's words as the cause, and are remembered so (NoteDamaged): the next write moves the file aside.
    `tree` is set only when the result is read. */
ReadResult ReadTree (const juce::File& file, juce::int64 maxBytes, juce::ValueTree& tree, size_t maxTrees,
                     std::string_view packChildrenOf = {});

/** Looks whether `file` can be opened for reading without reading it, for a reader that opens it itself (a ZIP
    archive, a stream), and remembers the ending as Read does (`bytes` stays empty). */
ReadResult Probe (const juce::File& file);

/** The ending of a failed open or read with the system error `errorNumber`: absent for a name that is not there
    (every folder on the way searched), else unreadable. */
ReadState StateOfError (int errorNumber);

/** Remembers that the caller found the bytes of `file` bad (a parser's error), so that the next write moves it
    aside first. */
void NoteDamaged (const juce::File& file, const juce::String& cause);

/** Remembers an ending the caller met reading `file` itself (a reader of its own that failed to open it). */
void NoteRead (const juce::File& file, ReadState state, const juce::String& cause = {});

/** The last ending remembered for `file` in this process; false when it was not read (or probed) yet. */
bool LastRead (const juce::File& file, ReadState& state, juce::String& cause);

/** Forgets what was remembered for `file` (a test, or a caller that deleted the file on purpose). */
void Forget (const juce::File& file);

//==============================================================================
/** Moves a damaged `file` aside to "<name>.damaged" beside it (an older damaged copy is replaced), never deleting
    it, with a log line. True, with `keptAs`, when it was moved (or was already gone); then its path reads as
    absent. */
bool MoveAside (const juce::File& file, juce::File& keptAs, juce::String& error);

/** The suffix a damaged file is kept under. */
constexpr const char* DAMAGED_SUFFIX = ".damaged";

//==============================================================================
enum class WriteOutcome
{
    written,   ///< the file now holds the bytes, replaced whole
    unchanged, ///< it held them already; nothing was touched
    refused,   ///< not attempted: the file is there but could not be read, so writing would lose what it holds
    failed,    ///< attempted and failed (a full disk, a folder that cannot be written); the old file stays
    busy       ///< not attempted yet: another process holds the shared file's lock (WriteMerged); nothing was
               ///< touched, and the writer tries again later
};

struct WriteResult
{
    WriteOutcome outcome = WriteOutcome::failed;
    /** Why, for refused and failed. */
    juce::String cause;
    /** The system's error number (ENOSPC for a full disk, EACCES), 0 when none applies. */
    int errorNumber = 0;

    bool Saved() const { return outcome == WriteOutcome::written || outcome == WriteOutcome::unchanged; }
};

struct WriteOptions
{
    /** The mode of a file that does not exist yet (under the umask). */
    mode_t newFileMode = 0644;
    /** False for a file that holds a secret: it gets `newFileMode` even when an older copy was more open. */
    bool keepTargetMode = true;
    /** False for a writer of many files (an archive unpacked) that a system crash makes the user repeat anyway. */
    bool flush = true;
    /** How long WriteMerged waits for another process that holds the lock on the file's folder: 0 tries it once.
        The lock is tried without blocking, so the wait never runs past this; then the write comes back busy. */
    int lockWaitMs = 0;
    /** For the last write of an instance, which has no later chance: when the lock stays held past `lockWaitMs` (a
        stuck process), the file is read, merged and written without it. The rename still replaces it whole; only a
        write of the other process in the same moment could then go over this one. */
    bool writeUnlockedAfterWait = false;
};

/** How long an instance's last merged write waits for another process's lock before it writes without it: past a
    save of a large file, never for ever. */
constexpr int LAST_WRITE_LOCK_WAIT_MS = 5000;

/** How often a writer that came back busy tries again. */
constexpr int BUSY_RETRY_MS = 200;

/** Replaces `target` by the bytes, whole, unless it holds them already. Refused when the last read of `target` in
    this process was unreadable, or when it was never read and exists but cannot be opened for reading. A damaged
    target is moved aside first (refused when it cannot be). The target's folder must exist. On success the path
    reads as read. Every refusal and failure is logged with the file's name and cause. */
WriteResult Write (const juce::File& target, const void* data, size_t numBytes, const WriteOptions& options = {});

inline WriteResult Write (const juce::File& target, const juce::MemoryBlock& bytes, const WriteOptions& options = {})
{
    return Write (target, bytes.getData(), bytes.getSize(), options);
}

/** Writes `target` whole from bytes that come in pieces (a copy of a large file): as Write, with `fill` appending
    them to the temporary sibling through its Write; false from `fill` (with `error` set) fails the write and the
    old file stays. The sibling is never compared with the target first. */
WriteResult WriteStreamed (const juce::File& target, const std::function<bool (TemporarySibling&, juce::String& error)>& fill,
                           const WriteOptions& options = {});

/** What a merging writer makes of the file as it is now (`current` is read or absent) and its own changes: the bytes
    to write into `merged`, and true; false when it finds `current`'s bytes bad, and then it is asked again with the
    file moved aside and `current` absent. */
using Merge = std::function<bool (const ReadResult& current, juce::MemoryBlock& merged)>;

/** For a file several processes share (favourites and recents, global mappings): holds a lock between processes
    (an advisory lock on the file's folder), reads the file again, has `merge` make the bytes and
    writes them whole, then lets go. Refused, without calling `merge`, when the file cannot be read. The lock is
    never waited for longer than `options.lockWaitMs` (another thread of this process holds it as another process
    would): busy, with nothing touched, when it stays held, so a message thread never waits for another process;
    the caller keeps its changes and tries again (BUSY_RETRY_MS). Where the file system gives no locks (ENOLCK: an
    NFS home without its lock daemon, some FUSE file systems) it writes without one, and the musician is told once
    that two instances may then write over each other's changes. `merge` is first asked about the file as it is,
    without the lock: when its bytes would stay the same, nothing is written and no lock taken; it is asked again
    under the lock only when the file changed meanwhile. */
WriteResult WriteMerged (const juce::File& target, juce::int64 maxBytes, const Merge& merge,
                         const WriteOptions& options = {});

//==============================================================================
/** True the first time in this process that a refused or failed write of `file` with this outcome's cause is to be
    said to the musician, false after: a change that could not be saved is said once, not at every retry. A later
    success of the same file lets a new refusal be said again. Always false for busy, which is no refusal: the
    change is written once the lock is free. */
bool TellOnce (const juce::File& file, const WriteResult& result);

/** The text that tells the musician that `what` ("Your favourites") could not be saved to `file`, and why. */
juce::String RefusalText (const juce::String& what, const juce::File& file, const WriteResult& result);

//==============================================================================
/** Tells the musician, once (TellOnce), that a change of theirs to `what` could not be saved to `file`: queues
    RefusalText for the first editor that takes it (TakeNotice). True when it was queued. */
bool TellMusician (const juce::String& what, const juce::File& file, const WriteResult& result);

/** Queues a notice for the musician under `key`, once per key in the process: the first editor that takes it shows
    it in its message box. */
void QueueNoticeOnce (const juce::String& key, const juce::String& title, const juce::String& text);

/** True when a notice waits. Lock-free: for an editor's timer. */
bool HasNotice();

/** Takes the oldest waiting notice; false when none waits. */
bool TakeNotice (juce::String& title, juce::String& text);
} // namespace FileLayer
