#pragma once

/** Counts the heap allocations made on the calling thread between `Start` and `Stop`; other threads are not
    counted. This test executable replaces the global allocation functions to do so. */
namespace AllocationCounter
{
void Start();
/** Stops counting; returns the allocations counted since `Start`. */
long Stop();
} // namespace AllocationCounter
