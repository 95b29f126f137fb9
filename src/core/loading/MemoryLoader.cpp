#include "core/loading/MemoryLoader.h"

#include "core/loading/ElfImageCheck.h"

#include <sodium.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace
{
constexpr unsigned char ELF_MAGIC[] = { 0x7f, 'E', 'L', 'F' };

using Digest = MemoryLoader::Digest;

/** One linked image: the content it was made from, the loader's handle, the memory file it was opened through and
    how many loaders use it. The file stays open while the image lives, so that no other memory file can get its
    number and with it the path under which the dynamic loader knows this image. */
struct Image
{
    Digest digest {};
    size_t size = 0;
    void* handle = nullptr;
    int fd = -1;
    int users = 0;
};

/** Every linked image, under one lock (function-local and never destroyed: no destructor runs at namespace scope
    when the library is unloaded). */
struct Registry
{
    std::mutex lock;
    std::vector<Image> images;
};

Registry& Images()
{
    static auto* registry = new Registry();
    return *registry;
}

juce::String PathOf (int fd)
{
    return "/proc/self/fd/" + juce::String (fd);
}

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

/** Links a new image from memory; on success `image` holds its handle and its open memory file. */
bool LinkImage (const void* data, size_t size, Image& image)
{
    juce::String reason;
    if (! ElfImageCheck::Check (data, size, reason))
    {
        juce::Logger::writeToLog ("Error: LoadMemoryLibrary: the module library is unusable: " + reason + ".");
        return false;
    }

    const int fd = ::memfd_create ("plinkett-module", MFD_CLOEXEC);
    if (fd < 0)
    {
        juce::Logger::writeToLog ("Error: LoadMemoryLibrary: memfd_create failed: " + juce::String (std::strerror (errno)));
        return false;
    }

    if (! WriteAll (fd, static_cast<const unsigned char*> (data), size))
    {
        juce::Logger::writeToLog ("Error: LoadMemoryLibrary: writing the image failed: " + juce::String (std::strerror (errno)));
        ::close (fd);
        return false;
    }

    ::dlerror();
    auto* handle = ::dlopen (PathOf (fd).toRawUTF8(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
    {
        const char* reasonText = ::dlerror();
        juce::Logger::writeToLog ("Error: LoadMemoryLibrary: the dynamic loader refused the image: "
                                  + juce::String (reasonText != nullptr ? reasonText : "unknown reason"));
        ::close (fd);
        return false;
    }

    image.handle = handle;
    image.fd = fd;
    return true;
}

/** Unlinks an image nobody uses any more. An image the dynamic loader keeps (one marked not to be unloaded) keeps
    its memory file open for good, so that its path never names another image. */
void UnlinkImage (const Image& image)
{
    ::dlclose (image.handle);
    if (auto* kept = ::dlopen (PathOf (image.fd).toRawUTF8(), RTLD_NOW | RTLD_NOLOAD))
    {
        ::dlclose (kept);
        return;
    }
    ::close (image.fd);
}
} // namespace

MemoryLoader::~MemoryLoader()
{
    if (moduleHandle == nullptr)
        return;

    auto& registry = Images();
    const std::lock_guard<std::mutex> sl (registry.lock);
    for (auto it = registry.images.begin(); it != registry.images.end(); ++it)
    {
        if (it->handle != moduleHandle)
            continue;
        if (--it->users == 0)
        {
            UnlinkImage (*it);
            registry.images.erase (it);
        }
        break;
    }
    moduleHandle = nullptr;
}

MemoryLoader::Digest MemoryLoader::DigestOf (const void* data, size_t size)
{
    Digest digest {};
    if (data != nullptr && sodium_init() >= 0)
        crypto_generichash (digest.data(), digest.size(), static_cast<const unsigned char*> (data), size, nullptr, 0);
    return digest;
}

bool MemoryLoader::LoadMemoryLibrary (void* data, int size)
{
    return LoadMemoryLibrary (data, size, DigestOf (data, size > 0 ? (size_t) size : 0));
}

bool MemoryLoader::LoadMemoryLibrary (void* data, int size, const Digest& digest)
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

    // One image per content: loaders of the same bytes share it; other bytes get an image of their own.
    auto& registry = Images();
    const std::lock_guard<std::mutex> sl (registry.lock);
    for (auto& image : registry.images)
    {
        if (image.size == (size_t) size && image.digest == digest)
        {
            ++image.users;
            moduleHandle = image.handle;
            return true;
        }
    }

    Image image;
    if (! LinkImage (data, (size_t) size, image))
        return false;
    image.digest = digest;
    image.size = (size_t) size;
    image.users = 1;
    registry.images.push_back (image);
    moduleHandle = image.handle;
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
