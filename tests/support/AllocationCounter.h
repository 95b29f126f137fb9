#pragma once

/** Counts the calls into the C heap (malloc, calloc, realloc, the aligned forms and free) that the calling thread
    makes while a scope is open, whoever makes them: operator new, JUCE, libstdc++, the C library and the module's
    code all end there. Other threads are not counted, so a test can run the audio-thread side on a thread of its own
    while the message thread goes on.

    Linked into an executable by listing AllocationCounter.cpp among its sources: the executable then defines malloc
    and its kin, which the dynamic linker binds every library of the process to, and they forward to the C library's
    own entry points. Under AddressSanitizer or ThreadSanitizer, whose runtimes own the heap, the sanitizer's malloc
    and free hooks count instead. */
class ScopedAllocationCount
{
public:
    ScopedAllocationCount();
    ~ScopedAllocationCount();

    /** Heap calls made on this thread since the scope opened: allocations, reallocations and frees (a free of a null
        pointer is no heap call). Zero on a real-time path. */
    long Count() const;

    /** The allocations and reallocations among them. */
    long Allocations() const;
    /** The frees among them. */
    long Frees() const;

private:
    long startAllocations;
    long startFrees;
    bool wasCounting;
};
