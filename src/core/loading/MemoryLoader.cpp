#include "core/loading/MemoryLoader.h"

#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

namespace
{
constexpr unsigned char ELF_MAGIC[] = { 0x7f, 'E', 'L', 'F' };

/** Writes all bytes, retrying short writes and interruptions. */
bool WriteAll (int fd, const unsigned char* data, size_t size)
{
    while (size > 0)
    {
        const auto written = ::write (fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= (size_t) written;
    }
    return true;
}
} // namespace

MemoryLoader::~MemoryLoader()
{
    if (moduleHandle != nullptr)
    {
        ::dlclose (moduleHandle);
        moduleHandle = nullptr;
    }
}

bool MemoryLoader::LoadMemoryLibrary (void* data, int size)
{
    if (moduleHandle != nullptr)
    {
        juce::Logger::writeToLog ("Error: LoadMemoryLibrary: a library is already linked by this loader.");
        return false;
    }

    if (data == nullptr || size < (int) sizeof (ELF_MAGIC) || std::memcmp (data, ELF_MAGIC, sizeof (ELF_MAGIC)) != 0)
    {
        juce::Logger::writeToLog ("Error: LoadMemoryLibrary: the code block is not an ELF image.");
        return false;
    }

    const int fd = ::memfd_create ("plinkett-module", MFD_CLOEXEC);
    if (fd < 0)
    {
        juce::Logger::writeToLog ("Error: LoadMemoryLibrary: memfd_create failed: " + juce::String (std::strerror (errno)));
        return false;
    }

    if (! WriteAll (fd, static_cast<const unsigned char*> (data), (size_t) size))
    {
        juce::Logger::writeToLog ("Error: LoadMemoryLibrary: writing the image failed: " + juce::String (std::strerror (errno)));
        ::close (fd);
        return false;
    }

    const auto path = "/proc/self/fd/" + std::to_string (fd);
    ::dlerror();
    moduleHandle = ::dlopen (path.c_str(), RTLD_NOW | RTLD_LOCAL);

    // The loader maps what it needs; the memory file goes with its last mapping.
    ::close (fd);

    if (moduleHandle == nullptr)
    {
        const char* reason = ::dlerror();
        juce::Logger::writeToLog ("Error: LoadMemoryLibrary: the dynamic loader refused the image: "
                                  + juce::String (reason != nullptr ? reason : "unknown reason"));
        return false;
    }
    return true;
}

void* MemoryLoader::FindFunction (char* name)
{
    if (moduleHandle == nullptr || name == nullptr)
        return nullptr;
    return ::dlsym (moduleHandle, name);
}

const char* MemoryLoader::GetLastError()
{
    return nullptr;
}
