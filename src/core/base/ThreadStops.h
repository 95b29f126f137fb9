#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <initializer_list>

/** Stopping JUCE threads without JUCE's 2 ms sleeps between checks, which a teardown that stops several threads one
    after another pays for each: the threads are all asked to stop first, then waited for together. Any thread but
    those stopped. */
namespace ThreadStops
{
/** Waits until none of `threads` runs; false when one still runs after `timeoutMs` (negative: no limit). */
bool WaitForExit (std::initializer_list<const juce::Thread*> threads, int timeoutMs);

/** Asks each of `threads` to stop and wakes it from its wait, then waits for all of them as WaitForExit does. */
bool StopTogether (std::initializer_list<juce::Thread*> threads, int timeoutMs);

/** Has `stop` run when the process ends normally (exit, a return from main) while `owner` still lives: a host may
    end without deleting the plug-in, and the owner's threads must not run on while the process's static objects
    go (JUCE's string pool among them). The stops run, newest first, before the static objects that existed at the
    call are destroyed. The owner's destructor calls CancelAtExit. Any thread. */
void StopAtExit (const void* owner, std::function<void()> stop);

/** Forgets the stop of `owner`; it does not run. */
void CancelAtExit (const void* owner);
} // namespace ThreadStops
