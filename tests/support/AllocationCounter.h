#pragma once

/** Counts heap allocations made by the calling thread while a scope is open; other threads are not counted, so a
    test can run the audio-thread side on a thread of its own while the message thread goes on. Linked into a test
    executable by listing AllocationCounter.cpp among its sources (it replaces the global operator new). */
class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();

    /** Allocations made on this thread since the scope opened. */
    long Count() const;

private:
    long start;
};
