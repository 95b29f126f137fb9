#pragma once

#include <juce_core/juce_core.h>

/** What the threads of this process's child processes are doing, for a test whose child did not finish, so that a
    freeze met once in hundreds of runs leaves its stacks behind: each thread's backtrace from gdb when it is
    installed (attached for a moment, then detached), else each thread's name, state and kernel wait point from
    /proc. Call before ending the children. */
juce::String ChildStacks();
