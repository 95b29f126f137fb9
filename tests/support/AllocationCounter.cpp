/*
 * Keeps per-thread tallies of heap calls and lets a scope object read how far they moved. Normally
 * the C heap functions are defined here: each bumps a tally, then forwards. In sanitizer builds
 * those definitions drop out and registered hooks feed the same tallies. A scope notes the running
 * totals when it opens and reports differences, so the totals never need resetting and scopes can
 * nest.
 */
#include "AllocationCounter.h"

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <malloc.h>
#include <unistd.h>

#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define PLINKETT_SANITIZED_HEAP 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define PLINKETT_SANITIZED_HEAP 1
#endif

namespace
{
// Plain thread-locals of the executable live in its static TLS block: reading them never calls the heap, which
// matters because the heap functions below read them.
thread_local bool counting = false;
thread_local long allocations = 0;
thread_local long frees = 0;

inline void CountAllocation()
{
    if (counting)
        ++allocations;
}

inline void CountFree (const volatile void* pointer)
{
    if (counting && pointer != nullptr)
        ++frees;
}
} // namespace

#if PLINKETT_SANITIZED_HEAP
// The sanitizer runtimes' hook interface (sanitizer/allocator_interface.h, not installed with every compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*onMalloc) (const volatile void*, std::size_t),
                                                          void (*onFree) (const volatile void*));

namespace
{
void OnMalloc (const volatile void*, std::size_t) { CountAllocation(); }
void OnFree (const volatile void* pointer) { CountFree (pointer); }

void InstallHooks()
{
    // The function-local static registers the pair once per process, however many scopes open; a
    // second registration would count every call twice.
    static const bool installed = __sanitizer_install_malloc_and_free_hooks (OnMalloc, OnFree) != 0;
    (void) installed;
}
} // namespace
#else
extern "C"
{
void* __libc_malloc (std::size_t size);
void* __libc_calloc (std::size_t count, std::size_t size);
void* __libc_realloc (void* pointer, std::size_t size);
void* __libc_memalign (std::size_t alignment, std::size_t size);
void __libc_free (void* pointer);

void* malloc (std::size_t size) noexcept
{
    // Counted before the call is made, so a request that fails counts as well.
    CountAllocation();
    return __libc_malloc (size);
}

void* calloc (std::size_t count, std::size_t size) noexcept
{
    CountAllocation();
    return __libc_calloc (count, size);
}

// A resize of a live block counts as one allocation, not as an allocation plus a free, even when
// the block moves. With a null pointer and size 0 the else branch is taken, so that is an
// allocation too.
void* realloc (void* pointer, std::size_t size) noexcept
{
    // realloc (p, 0) frees; realloc (nullptr, n) allocates: either way a heap call.
    if (pointer != nullptr && size == 0)
        CountFree (pointer);
    else
        CountAllocation();
    return __libc_realloc (pointer, size);
}

void* reallocarray (void* pointer, std::size_t count, std::size_t size) noexcept
{
    std::size_t bytes = 0;
    // When the product overflows, the old block stays valid and nothing is counted, since
    // `realloc` is never reached. Otherwise the counting is left to `realloc`, which keeps it at
    // one per call.
    if (__builtin_mul_overflow (count, size, &bytes))
    {
        errno = ENOMEM;
        return nullptr;
    }
    return realloc (pointer, bytes);
}

void free (void* pointer) noexcept
{
    CountFree (pointer);
    __libc_free (pointer);
}

void* memalign (std::size_t alignment, std::size_t size) noexcept
{
    CountAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
{
    // `memalign` does the counting for this function, `valloc` and `pvalloc`; counting here too
    // would make two of one call.
    return memalign (alignment, size);
}

int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
{
    // The alignment must be a power of two and a multiple of the pointer size. With 8-byte
    // pointers, 24 passes the multiple test but 24 & 23 is 16, so it is refused.
    if (alignment == 0 || alignment % sizeof (void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    CountAllocation();
    // This function reports failure through its return value, so the caller's `errno` is put back
    // whatever the allocation did to it.
    const int savedErrno = errno;
    void* pointer = __libc_memalign (alignment, size);
    errno = savedErrno;
    if (pointer == nullptr)
        return ENOMEM;
    *result = pointer;
    return 0;
}

void* valloc (std::size_t size) noexcept
{
    return memalign ((std::size_t) sysconf (_SC_PAGESIZE), size);
}

void* pvalloc (std::size_t size) noexcept
{
    const auto page = (std::size_t) sysconf (_SC_PAGESIZE);
    // Rounds up to whole pages: with 4096-byte pages, 5000 gives 9095 / 4096 = 2 pages, so 8192
    // bytes; 0 stays 0.
    return memalign (page, (size + page - 1) / page * page);
}
}

namespace
{
// The definitions above count by themselves, so the constructor's call has nothing to set up in
// this build.
void InstallHooks() {}
} // namespace
#endif

ScopedAllocationCount::ScopedAllocationCount()
{
    InstallHooks();
    startAllocations = allocations;
    startFrees = frees;
    wasCounting = counting;
    // Switched on last, so nothing the constructor does itself is counted.
    counting = true;
}

// Puts back the earlier state instead of false, so an inner scope that ends leaves an enclosing
// one counting. Scopes must therefore close in reverse order, on the thread that opened them.
ScopedAllocationCount::~ScopedAllocationCount() { counting = wasCounting; }

// Reads the calling thread's total, so it has meaning only on the thread that opened the scope.
long ScopedAllocationCount::Allocations() const { return allocations - startAllocations; }
long ScopedAllocationCount::Frees() const { return frees - startFrees; }
long ScopedAllocationCount::Count() const { return Allocations() + Frees(); }
