#pragma once

#include <juce_core/juce_core.h>

/** What a child process run by `RunChildReading` wrote and how it ended. */
struct ChildRun
{
    bool started = false;
    /** False when it had not ended by the time given and was killed. */
    bool finished = false;
    /** Its exit status when it exited; -1 otherwise. */
    int exitCode = -1;
    /** Its standard output and standard error, as they came. */
    juce::String output;
    /** When it had not finished: where the threads of this process's children were before it was killed
        (`ChildStacks`). */
    juce::String stacks;
};

/** Runs `arguments` (the program's path first) as a child process and reads its standard output and error while it
    waits for it, so that a child that writes more than a pipe holds goes on instead of blocking on a pipe nobody
    reads. A child that has not ended after `timeoutMs` has its threads' stacks taken, then is killed, not waited
    for. */
ChildRun RunChildReading (const juce::StringArray& arguments, int timeoutMs);
