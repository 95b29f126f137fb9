// Finds the functions of the libraries loaded on first use (tools/cmake/LazyLibraries.cmake writes their entries).

#include <cstdint>
#include <cstdio>
#include <dlfcn.h>
#include <mutex>

#include "LazyLibraryTables.inc"

extern "C" void* plinkett_lazy_slots[];

namespace
{
constexpr unsigned LIBRARY_COUNT = sizeof (LAZY_LIBRARIES) / sizeof (LAZY_LIBRARIES[0]);

/** Stands for a function whose library or name is missing: does nothing and answers 0 (no context, no device, an
    error code the caller checks), as a call into a system without that feature would. */
long LazyFunctionMissing()
{
    return 0;
}

/** Loads library `library` and finds all its functions at once: the first call of any of them pays for all, and
    no later first call (an audio callback's) waits on the loader. */
void ResolveLibrary (unsigned library)
{
    void* handle = ::dlopen (LAZY_LIBRARIES[library], RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        const char* reason = ::dlerror();
        std::fprintf (stderr, "%s is not available: %s\n", LAZY_LIBRARIES[library], reason != nullptr ? reason : "");
    }
    for (unsigned i = 0; i < LAZY_FUNCTION_COUNT; ++i)
    {
        if (LAZY_LIBRARY_OF[i] != library)
            continue;
        void* function = handle != nullptr ? ::dlsym (handle, LAZY_NAMES + LAZY_NAME_OFFSETS[i]) : nullptr;
        if (function == nullptr)
            function = reinterpret_cast<void*> (&LazyFunctionMissing);
        __atomic_store_n (&plinkett_lazy_slots[i], function, __ATOMIC_RELEASE);
    }
}
} // namespace

/** Called by a function's entry while its address is unknown: the address to jump to. */
extern "C" __attribute__ ((visibility ("hidden"))) void* plinkett_lazy_resolve (std::uint64_t index)
{
    if (index >= LAZY_FUNCTION_COUNT)
        return reinterpret_cast<void*> (&LazyFunctionMissing);

    // Never destroyed: a call may come while the library's static objects are being destroyed.
    static auto* lock = new std::mutex();
    const std::lock_guard<std::mutex> sl (*lock);
    if (auto* known = __atomic_load_n (&plinkett_lazy_slots[index], __ATOMIC_ACQUIRE))
        return known;
    if (LAZY_LIBRARY_OF[index] < LIBRARY_COUNT)
        ResolveLibrary (LAZY_LIBRARY_OF[index]);
    auto* found = __atomic_load_n (&plinkett_lazy_slots[index], __ATOMIC_ACQUIRE);
    return found != nullptr ? found : reinterpret_cast<void*> (&LazyFunctionMissing);
}
