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
#include <utility>
#include <vector>

namespace
{
constexpr unsigned char ELF_MAGIC[] = { 0x7f, 'E', 'L', 'F' };

using Digest = MemoryLoader::Digest;

/** One image: the content it was made from, the loader's handle (null while the image is kept unlinked in its
    memory file for the next link of the same bytes), the memory file it is opened through and how many loaders use
    it. The file stays open while the image lives, so that no other memory file can get its number and with it the
    path under which the dynamic loader knows this image. */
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

/** A memory file holding the `size` bytes at `data`; -1, with the cause logged, when it cannot be made or written. */
int WriteImageFile (const void* data, size_t size)
{
    const int fd = ::memfd_create ("plinkett-module", MFD_CLOEXEC);
    if (fd < 0)
    {
        juce::Logger::writeToLog ("Error: LoadMemoryLibrary: memfd_create failed: " + juce::String (std::strerror (errno)));
        return -1;
    }

    if (! WriteAll (fd, static_cast<const unsigned char*> (data), size))
    {
        juce::Logger::writeToLog ("Error: LoadMemoryLibrary: writing the image failed: " + juce::String (std::strerror (errno)));
        ::close (fd);
        return -1;
    }
    return fd;
}

/** Links an image from memory, through the memory file `image` kept when it has one; on success `image` holds its
    handle and its open memory file. A failed link closes the file. */
bool LinkImage (const void* data, size_t size, Image& image)
{
    const int kept = std::exchange (image.fd, -1);
    juce::String reason;
    if (! ElfImageCheck::Check (data, size, reason))
    {
        juce::Logger::writeToLog ("Error: LoadMemoryLibrary: the module library is unusable: " + reason + ".");
        if (kept >= 0)
            ::close (kept);
        return false;
    }

    const int fd = kept >= 0 ? kept : WriteImageFile (data, size);
    if (fd < 0)
        return false;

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

/** True while the dynamic loader holds the image known by the memory file `fd`. */
bool StillLoaded (int fd)
{
    if (auto* kept = ::dlopen (PathOf (fd).toRawUTF8(), RTLD_NOW | RTLD_NOLOAD))
    {
        ::dlclose (kept);
        return true;
    }
    return false;
}

/** Closes the memory files of unlinked images but the one of `keep`'s bytes, and forgets them: one kept file at a
    time. A file whose image the dynamic loader still holds (one marked not to be unloaded) stays open for good, so
    that its path never names another image. Under the registry's lock. */
void DropUnlinkedImagesBut (std::vector<Image>& images, const Digest& keep)
{
    for (auto it = images.begin(); it != images.end();)
    {
        if (it->digest == keep || it->handle != nullptr)
        {
            ++it;
            continue;
        }
        if (! StillLoaded (it->fd))
            ::close (it->fd);
        it = images.erase (it);
    }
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
            // Unlinked, the image stays in its memory file for the next link of the same bytes.
            ::dlclose (it->handle);
            it->handle = nullptr;
            const auto unlinked = it->digest;
            DropUnlinkedImagesBut (registry.images, unlinked);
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
    for (auto it = registry.images.begin(); it != registry.images.end(); ++it)
    {
        if (it->size != (size_t) size || it->digest != digest)
            continue;
        if (it->handle == nullptr && ! LinkImage (data, (size_t) size, *it))
        {
            registry.images.erase (it);
            return false;
        }
        ++it->users;
        moduleHandle = it->handle;
        return true;
    }

    // A kept file of other bytes is no longer wanted: the package changed.
    DropUnlinkedImagesBut (registry.images, digest);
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
