#pragma once

#include <juce_core/juce_core.h>

/** Kills a child process when the scope ends, also when a failed check ends the test early: a child that works
    without end is never left running. */
struct KillOnExit
{
    juce::ChildProcess& process;
    ~KillOnExit() { process.kill(); }
};
