#pragma once

/** Gives the heap's free pages back to the system a moment after the instances of this process last started or
    stopped, on a thread of its own. A host's thread that deletes an instance does not wait for it (giving back the
    pages an instance used takes tens of milliseconds), and a start that follows at once (a host replacing an
    instance, a session being loaded) does not compete with it. Any thread. */
namespace HeapTrimmer
{
/** How long starts and stops must have been quiet before the pages are given back. */
inline constexpr int QUIET_MS = 1000;

/** An instance went: the free pages are given back once QUIET_MS pass without another Schedule or Postpone. */
void Schedule();

/** An instance starts: a trim scheduled waits for the quiet again. */
void Postpone();

/** How many trims have run in this process. */
int TrimsRun();
} // namespace HeapTrimmer
