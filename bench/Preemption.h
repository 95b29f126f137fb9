#pragma once

#include <sys/resource.h>

/** The involuntary context switches of the calling thread so far: a block during which this grows was taken off its
    core by the scheduler for another thread, which measures the machine's load, not the shell. Waiting for a lock is
    a voluntary switch and does not count. */
inline long InvoluntarySwitches()
{
    rusage usage {};
    getrusage (RUSAGE_THREAD, &usage);
    return usage.ru_nivcsw;
}
