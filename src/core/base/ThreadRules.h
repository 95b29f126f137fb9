#pragma once

/** The thread rules made checkable. The audio thread marks the block it runs; code that touches a JUCE component, or
    takes a path reserved to the message thread, checks the mark. A breach is counted process-wide in every build, so
    tests read the counts, and asserted in debug builds. A check costs a thread-local read and, for component access,
    a comparison of thread identities; it allocates nothing and takes no lock. */
namespace ThreadRules
{
/** Marks the calling thread as running an audio block while it lives; scopes nest. */
class ScopedAudioBlock
{
public:
    ScopedAudioBlock() noexcept;
    ~ScopedAudioBlock() noexcept;

    ScopedAudioBlock (const ScopedAudioBlock&) = delete;
    ScopedAudioBlock& operator= (const ScopedAudioBlock&) = delete;
};

/** Whether the calling thread runs an audio block. */
bool IsRunningAudioBlock() noexcept;

/** Whether the calling thread is the message thread; false without a message manager. Takes no lock: the message
    manager's own check takes a mutex that every thread asking shares, so an audio thread asking could sleep on it. */
bool IsMessageThread() noexcept;

/** For code that touches a JUCE component: a breach when the calling thread runs an audio block, or when it is
    neither the message thread nor a thread holding the message manager's lock. `where` names the code; it must be
    a string literal (it is kept as the latest breach). */
void CheckComponentAccess (const char* where) noexcept;

/** For a path reserved to the message thread: a breach when the calling thread runs an audio block (a host that
    renders on its message thread would otherwise take it). `where` as above. */
void CheckOutsideAudioBlock (const char* where) noexcept;

/** Breaches counted since the process started. */
struct Breaches
{
    long inAudioBlock = 0;
    long offMessageThread = 0;
};
Breaches CountBreaches() noexcept;

/** The `where` of the latest breach, or null when there was none. */
const char* LatestBreach() noexcept;
} // namespace ThreadRules
