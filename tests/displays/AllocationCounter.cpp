/*
 * Replaces global new and delete with malloc and free, counting on a thread only while its own
 * flag is set.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local bool counting = false;
thread_local long counted = 0;

void* Allocate (std::size_t size)
{
    if (counting)
        ++counted;
    // malloc (0) may return null, which would look like a failure here, while new must return a
    // non-null pointer.
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return Allocate (size); }
void* operator new[] (std::size_t size) { return Allocate (size); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }

void AllocationCounter::Start()
{
    counted = 0;
    counting = true;
}

long AllocationCounter::Stop()
{
    counting = false;
    return counted;
}
