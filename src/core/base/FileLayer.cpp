#include "core/base/FileLayer.h"

#include "core/base/BoundedFile.h"
#include "core/base/BoundedValueTreeReader.h"
#include "core/base/OutsideText.h"
#include "core/base/TemporarySibling.h"
#include "core/base/WholeFile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <atomic>
#include <map>
#include <mutex>
#include <pthread.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace FileLayer
{
namespace
{
struct Remembered
{
    ReadState state;
    juce::String cause;
};

/** What the process knows of each path, and which refusals were said. Made on first use and kept for the process:
    it must outlive every instance, since a file unreadable for one instance stays unreadable for the next. */
struct Registry
{
    std::mutex lock;
    std::map<juce::String, Remembered> paths;
    std::set<juce::String> said;
    std::set<juce::String> noticeKeys;
    std::vector<std::pair<juce::String, juce::String>> notices;
    std::atomic<int> waiting { 0 };
};

Registry& TheRegistry()
{
    // Never deleted: no destructor runs when a host unloads the library.
    static Registry* const registry = [] {
        auto* made = new Registry();
        // A process that forks (a host starting a helper) gives its child the lock free: it is taken around the
        // fork, so no other thread can hold it at that moment and leave the child waiting for it for ever.
        ::pthread_atfork ([] { TheRegistry().lock.lock(); }, [] { TheRegistry().lock.unlock(); },
                          [] { TheRegistry().lock.unlock(); });
        return made;
    }();
    return *registry;
}

void Remember (const juce::File& file, ReadState state, const juce::String& cause)
{
    auto& registry = TheRegistry();
    const std::lock_guard<std::mutex> held (registry.lock);
    registry.paths[file.getFullPathName()] = { state, cause };
}

juce::String SystemText (int errorNumber)
{
    return juce::String (std::strerror (errorNumber));
}

/** Closes a descriptor when it goes. */
struct Descriptor
{
    explicit Descriptor (int number) : fd (number) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close (fd);
    }
    int fd;
};

/** Whether what is at `file` now can be opened for reading: absent, read (openable regular file) or unreadable. */
ReadResult Look (const juce::File& file)
{
    ReadResult result;
    const Descriptor in (::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (in.fd < 0)
    {
        result.errorNumber = errno;
        result.state = StateOfError (result.errorNumber);
        if (result.state != ReadState::absent)
            result.cause = SystemText (result.errorNumber);
        return result;
    }
    struct stat facts {};
    if (::fstat (in.fd, &facts) != 0 || ! S_ISREG (facts.st_mode))
    {
        result.state = ReadState::unreadable;
        result.cause = "not a regular file";
        return result;
    }
    result.state = ReadState::read;
    return result;
}

WriteResult Refused (const juce::File& target, const juce::String& cause, int errorNumber)
{
    juce::Logger::writeToLog ("FileLayer: not written over " + OutsideText::NameForLog (target)
                              + ", which cannot be read (" + cause + "); it is kept as it is");
    return { WriteOutcome::refused, cause, errorNumber };
}

/** The musician hears once in the process that saves go on without locks between processes. */
const char* const NO_LOCKS_NOTICE = "file layer: no locks";

/** How often a lock held by another process is tried again while a writer may wait for it. */
constexpr int LOCK_POLL_MS = 10;

/** Holds an advisory lock on the folder of a file while it lives: the writers of files that several processes
    share take it, so no lock file is left in the musician's folders. The lock is only ever tried without blocking
    (again every LOCK_POLL_MS until `waitMs` has passed), so no thread waits on another process for longer than it
    asked. A folder that cannot be opened holds nothing, and the write that follows fails for the same reason. */
class ProcessLock
{
public:
    enum class State
    {
        held,       ///< this object holds it
        busy,       ///< another process (or another open of this one) held it for the whole wait
        unavailable ///< the file system gives no locks, or the folder cannot be opened: nothing orders the writers
    };

    ProcessLock (const juce::File& target, int waitMs)
    {
        const auto folder = target.getParentDirectory().getFullPathName();
        fd = ::open (folder.toRawUTF8(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
            return;
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + juce::jmax (0, waitMs);
        for (;;)
        {
            if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
            {
                state = State::held;
                return;
            }
            if (errno == EINTR)
                continue;
            if (errno != EWOULDBLOCK)
            {
                // ENOLCK (an NFS home without its lock daemon), EOPNOTSUPP or the like: the rename still makes each
                // write whole, but two processes may now write over each other's changes.
                const auto cause = SystemText (errno);
                Release();
                static std::atomic<bool> logged { false };
                if (! logged.exchange (true))
                    juce::Logger::writeToLog ("FileLayer: no lock between processes in "
                                              + OutsideText::NameForLog (folder) + " (" + cause
                                              + "); writing without one");
                QueueNoticeOnce (NO_LOCKS_NOTICE, juce::translate ("Saving without file locks"),
                                 juce::translate ("The folder") + " " + folder + " "
                                     + juce::translate ("gives no file locks") + " (" + cause + "). "
                                     + juce::translate ("Your changes are saved, but when two instances of the plug-in "
                                                        "save your favourites or MIDI mappings at the same moment, "
                                                        "one may overwrite the other's changes."));
                return;
            }
            if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            {
                state = State::busy;
                Release();
                return;
            }
            ::usleep (LOCK_POLL_MS * 1000);
        }
    }

    ~ProcessLock() { Release(); }

    State GetState() const { return state; }

private:
    void Release()
    {
        if (fd >= 0)
            ::close (fd); // closing drops the lock
        fd = -1;
    }

    int fd = -1;
    State state = State::unavailable;

    JUCE_DECLARE_NON_COPYABLE (ProcessLock)
};
} // namespace

//==============================================================================
ReadState StateOfError (int errorNumber)
{
    return errorNumber == ENOENT || errorNumber == ENOTDIR ? ReadState::absent : ReadState::unreadable;
}

ReadResult Read (const juce::File& file, juce::int64 maxBytes)
{
    ReadResult result;
    juce::String error;
    if (BoundedFile::Read (file, maxBytes, result.bytes, error, result.errorNumber))
        result.state = ReadState::read;
    else if (error == "file too large")
        result.state = ReadState::damaged;
    else if (result.errorNumber != 0)
        result.state = StateOfError (result.errorNumber);
    else
        result.state = ReadState::unreadable;

    if (result.state == ReadState::unreadable || result.state == ReadState::damaged)
        result.cause = result.errorNumber != 0 ? SystemText (result.errorNumber) : error;
    Remember (file, result.state, result.cause);
    return result;
}

ReadResult ReadTree (const juce::File& file, juce::int64 maxBytes, juce::ValueTree& tree, size_t maxTrees,
                     std::string_view packChildrenOf)
{
    auto result = Read (file, maxBytes);
    if (! result.IsRead())
        return result;
    juce::ValueTree parsed;
    juce::String error;
    if (! BoundedValueTreeReader::Read (result.bytes.getData(), result.bytes.getSize(), parsed, error, maxTrees,
                                        packChildrenOf)
        || ! parsed.isValid())
    {
        result.state = ReadState::damaged;
        result.cause = error.isNotEmpty() ? error : juce::String ("no tree in the file");
        NoteDamaged (file, result.cause);
        return result;
    }
    tree = parsed;
    return result;
}

ReadResult Probe (const juce::File& file)
{
    auto result = Look (file);
    Remember (file, result.state, result.cause);
    return result;
}

void NoteDamaged (const juce::File& file, const juce::String& cause)
{
    Remember (file, ReadState::damaged, cause);
}

void NoteRead (const juce::File& file, ReadState state, const juce::String& cause)
{
    Remember (file, state, cause);
}

bool LastRead (const juce::File& file, ReadState& state, juce::String& cause)
{
    auto& registry = TheRegistry();
    const std::lock_guard<std::mutex> held (registry.lock);
    const auto found = registry.paths.find (file.getFullPathName());
    if (found == registry.paths.end())
        return false;
    state = found->second.state;
    cause = found->second.cause;
    return true;
}

void Forget (const juce::File& file)
{
    auto& registry = TheRegistry();
    const std::lock_guard<std::mutex> held (registry.lock);
    registry.paths.erase (file.getFullPathName());
}

//==============================================================================
bool MoveAside (const juce::File& file, juce::File& keptAs, juce::String& error)
{
    keptAs = file.getSiblingFile (file.getFileName() + DAMAGED_SUFFIX);
    if (std::rename (file.getFullPathName().toRawUTF8(), keptAs.getFullPathName().toRawUTF8()) == 0)
    {
        juce::Logger::writeToLog ("FileLayer: damaged file kept as " + OutsideText::NameForLog (keptAs));
        Remember (file, ReadState::absent, {});
        return true;
    }
    if (errno == ENOENT)
    {
        Remember (file, ReadState::absent, {});
        return true;
    }
    error = SystemText (errno);
    juce::Logger::writeToLog ("FileLayer: the damaged file " + OutsideText::NameForLog (file)
                              + " cannot be moved aside (" + error + ")");
    return false;
}

//==============================================================================
namespace
{
/** The checks before any write: refused over a file that could not be read, and a damaged one moved aside. An
    outcome of `written` means the write may go ahead. */
WriteResult MayReplace (const juce::File& target)
{
    ReadState state = ReadState::absent;
    juce::String cause;
    const bool known = LastRead (target, state, cause);

    if (known && state == ReadState::unreadable)
        return Refused (target, cause, 0);

    // What is at the name now, read or not: a file this process cannot open is never replaced unseen.
    const auto now = Look (target);
    if (now.state == ReadState::unreadable)
    {
        Remember (target, ReadState::unreadable, now.cause);
        return Refused (target, now.cause, now.errorNumber);
    }

    if (known && state == ReadState::damaged && now.state == ReadState::read)
    {
        juce::File keptAs;
        juce::String error;
        if (! MoveAside (target, keptAs, error))
            return { WriteOutcome::refused, "the damaged file cannot be moved aside (" + error + ")", 0 };
    }
    return { WriteOutcome::written, {}, 0 };
}

/** After a write that replaced the file: it now reads as read, and a later refusal may be said again. */
void NoteWritten (const juce::File& target)
{
    Remember (target, ReadState::read, {});
    auto& registry = TheRegistry();
    const std::lock_guard<std::mutex> held (registry.lock);
    const auto prefix = target.getFullPathName() + "\n";
    for (auto it = registry.said.lower_bound (prefix); it != registry.said.end() && it->startsWith (prefix);)
        it = registry.said.erase (it);
}

WriteResult Failed (const juce::File& target, const juce::String& cause, int errorNumber)
{
    juce::Logger::writeToLog ("FileLayer: " + OutsideText::NameForLog (target) + " not written: " + cause
                              + "; the old file stays");
    return { WriteOutcome::failed, cause, errorNumber };
}
} // namespace

WriteResult Write (const juce::File& target, const void* data, size_t numBytes, const WriteOptions& options)
{
    if (const auto may = MayReplace (target); may.outcome != WriteOutcome::written)
        return may;

    // A file that must not be more open than its own mode (one holding a secret, left more open by an older
    // writer) is written again until it is not.
    struct stat info {};
    const bool modeAsAsked = options.keepTargetMode
                             || (::stat (target.getFullPathName().toRawUTF8(), &info) == 0
                                 && (info.st_mode & 07777 & ~options.newFileMode) == 0);
    if (modeAsAsked && WholeFile::Holds (target, data, numBytes))
    {
        NoteWritten (target);
        return { WriteOutcome::unchanged, {}, 0 };
    }

    TemporarySibling temp (target, options.newFileMode, options.keepTargetMode);
    if (temp.IsOpen() && temp.Write (data, numBytes) && temp.Commit (options.flush))
    {
        NoteWritten (target);
        return { WriteOutcome::written, {}, 0 };
    }
    return Failed (target, temp.GetError(), temp.GetErrorNumber());
}

WriteResult WriteStreamed (const juce::File& target, const std::function<bool (TemporarySibling&, juce::String&)>& fill,
                           const WriteOptions& options)
{
    if (const auto may = MayReplace (target); may.outcome != WriteOutcome::written)
        return may;

    TemporarySibling temp (target, options.newFileMode, options.keepTargetMode);
    juce::String error;
    if (! temp.IsOpen())
        return Failed (target, temp.GetError(), temp.GetErrorNumber());
    if (! fill (temp, error))
        return Failed (target, error.isNotEmpty() ? error : temp.GetError(), temp.GetErrorNumber());
    if (! temp.Commit (options.flush))
        return Failed (target, temp.GetError(), temp.GetErrorNumber());
    NoteWritten (target);
    return { WriteOutcome::written, {}, 0 };
}

WriteResult WriteMerged (const juce::File& target, juce::int64 maxBytes, const Merge& merge,
                         const WriteOptions& options)
{
    // A merge that changes nothing of the file as it is leaves it untouched and takes no lock: a quit with no
    // change of this process's writes nothing. Its answer stands under the lock while the file stays the same.
    const auto before = Read (target, maxBytes);
    juce::MemoryBlock merged;
    const bool askedBefore = before.IsRead();
    const bool goodBefore = askedBefore && merge (before, merged);
    if (goodBefore && merged == before.bytes)
        return { WriteOutcome::unchanged, {}, 0 };

    ProcessLock held (target, options.lockWaitMs);
    if (held.GetState() == ProcessLock::State::busy)
    {
        if (! options.writeUnlockedAfterWait)
            return { WriteOutcome::busy, "another process is writing it", EWOULDBLOCK };
        juce::Logger::writeToLog ("FileLayer: the lock on " + OutsideText::NameForLog (target.getParentDirectory())
                                  + " stayed held for " + juce::String (options.lockWaitMs)
                                  + " ms; writing the last change without it");
    }

    auto current = Read (target, maxBytes);
    if (current.state == ReadState::unreadable)
        return Refused (target, current.cause, current.errorNumber);

    const auto setAside = [&target, &current]() {
        juce::File keptAs;
        juce::String error;
        if (! MoveAside (target, keptAs, error))
            return false;
        current = ReadResult();
        return true;
    };
    if (current.state == ReadState::damaged && ! setAside())
        return { WriteOutcome::refused, "the damaged file cannot be moved aside", 0 };
    bool good = goodBefore;
    if (! (askedBefore && current.IsRead() && current.bytes == before.bytes))
    {
        merged.reset();
        good = merge (current, merged);
    }
    if (! good)
    {
        if (current.state != ReadState::read)
            return { WriteOutcome::failed, "nothing to write", 0 };
        NoteDamaged (target, "not what the product writes");
        if (! setAside())
            return { WriteOutcome::refused, "the damaged file cannot be moved aside", 0 };
        merged.reset();
        if (! merge (current, merged))
            return { WriteOutcome::failed, "nothing to write", 0 };
    }
    return Write (target, merged, options);
}

//==============================================================================
bool TellOnce (const juce::File& file, const WriteResult& result)
{
    if (result.Saved() || result.outcome == WriteOutcome::busy)
        return false;
    auto& registry = TheRegistry();
    const std::lock_guard<std::mutex> held (registry.lock);
    return registry.said.insert (file.getFullPathName() + "\n" + juce::String ((int) result.outcome) + "\n"
                                 + result.cause)
        .second;
}

juce::String RefusalText (const juce::String& what, const juce::File& file, const WriteResult& result)
{
    juce::String why;
    if (result.outcome == WriteOutcome::refused)
        why = juce::translate ("the file there cannot be read, so it is kept as it is") + " (" + result.cause + ")";
    else if (result.errorNumber == ENOSPC || result.errorNumber == EDQUOT)
        why = juce::translate ("the disk is full");
    else
        why = result.cause;
    return what + " " + juce::translate ("could not be saved to") + " " + file.getFullPathName() + ": " + why + ".";
}

//==============================================================================
bool TellMusician (const juce::String& what, const juce::File& file, const WriteResult& result)
{
    if (! TellOnce (file, result))
        return false;
    const auto text = RefusalText (what, file, result);
    juce::Logger::writeToLog ("FileLayer: told the musician: " + OutsideText::QuoteForLog (text, 512));
    auto& registry = TheRegistry();
    const std::lock_guard<std::mutex> held (registry.lock);
    registry.notices.emplace_back (juce::translate ("Not saved"), text);
    registry.waiting = (int) registry.notices.size();
    return true;
}

void QueueNoticeOnce (const juce::String& key, const juce::String& title, const juce::String& text)
{
    auto& registry = TheRegistry();
    const std::lock_guard<std::mutex> held (registry.lock);
    if (! registry.noticeKeys.insert (key).second)
        return;
    registry.notices.emplace_back (title, text);
    registry.waiting = (int) registry.notices.size();
}

bool HasNotice()
{
    return TheRegistry().waiting.load() > 0;
}

bool TakeNotice (juce::String& title, juce::String& text)
{
    auto& registry = TheRegistry();
    const std::lock_guard<std::mutex> held (registry.lock);
    if (registry.notices.empty())
        return false;
    title = registry.notices.front().first;
    text = registry.notices.front().second;
    registry.notices.erase (registry.notices.begin());
    registry.waiting = (int) registry.notices.size();
    return true;
}
} // namespace FileLayer
