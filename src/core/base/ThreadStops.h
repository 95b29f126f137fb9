#pragma once

#include <juce_core/juce_core.h>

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
} // namespace ThreadStops
