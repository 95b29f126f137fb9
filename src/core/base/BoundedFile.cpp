#include "core/base/BoundedFile.h"

#include <cerrno>
#include <cstdint>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace BoundedFile
{
namespace
{
/** Buffers from this size on get their pages in one call before the file is copied in. */
constexpr size_t POPULATE_MIN_BYTES = 256 * 1024;

/** Gives a large buffer all its pages at once: touched page by page, as a read fills it, each page costs a fault of
    its own (a package of a megabyte and a half reads in half the time). Where the system lacks the call, the read
    faults the pages in as before. */
void Populate (void* data, size_t size)
{
   #ifdef MADV_POPULATE_WRITE
    if (size < POPULATE_MIN_BYTES)
        return;
    const auto page = (std::uintptr_t) ::sysconf (_SC_PAGESIZE);
    const auto begin = ((std::uintptr_t) data + page - 1) & ~(page - 1);
    const auto end = ((std::uintptr_t) data + size) & ~(page - 1);
    if (end > begin)
        ::madvise ((void*) begin, end - begin, MADV_POPULATE_WRITE);
   #else
    (void) data;
    (void) size;
   #endif
}

/** Closes a descriptor when it goes. */
struct Descriptor
{
    explicit Descriptor (int number) : fd (number) {}
    ~Descriptor() { if (fd >= 0) ::close (fd); }
    const int fd;
};
/** Opens `file` for reading when it is a regular file, else gives -1 with `error` set. Not blocking: opening a
    named pipe must not wait for a writer. */
int OpenRegular (const juce::File& file, juce::String& error, int* errorNumber = nullptr)
{
    const int fd = ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
    {
        if (errorNumber != nullptr)
            *errorNumber = errno;
        error = errno == ENOENT ? "no such file" : "cannot open file";
        return -1;
    }
    struct stat facts {};
    if (::fstat (fd, &facts) != 0 || ! S_ISREG (facts.st_mode))
    {
        ::close (fd);
        error = "not a regular file";
        return -1;
    }
    return fd;
}
} // namespace

bool IsRegular (const juce::File& file, juce::String& error)
{
    if (file == juce::File())
    {
        error = "no file";
        return false;
    }
    const Descriptor in (OpenRegular (file, error));
    return in.fd >= 0;
}

bool Read (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& out, juce::String& error)
{
    int ignored = 0;
    return Read (file, maxBytes, out, error, ignored);
}

bool Read (const juce::File& file, juce::int64 maxBytes, juce::MemoryBlock& out, juce::String& error,
           int& errorNumber)
{
    errorNumber = 0;
    out.reset();
    if (file == juce::File())
    {
        error = "no file";
        return false;
    }

    const Descriptor in (OpenRegular (file, error, &errorNumber));
    struct stat facts {};
    if (in.fd < 0)
        return false;
    if (::fstat (in.fd, &facts) != 0)
    {
        errorNumber = errno;
        return false;
    }
    if ((juce::int64) facts.st_size > maxBytes)
    {
        error = "file too large";
        return false;
    }

    // One byte more than the size the file has now: a file that grew while it is read is noticed, and the
    // buffer then doubles up to one byte past the cap.
    size_t capacity = (size_t) facts.st_size + 1, total = 0;
    out.setSize (capacity);
    Populate (out.getData(), capacity);
    for (;;)
    {
        if (total == capacity)
        {
            if ((juce::int64) total > maxBytes)
            {
                out.reset();
                error = "file too large";
                return false;
            }
            capacity = (size_t) juce::jmin (maxBytes + 1, (juce::int64) capacity * 2);
            out.setSize (capacity);
        }
        const auto count = ::read (in.fd, static_cast<char*> (out.getData()) + total, capacity - total);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
        {
            errorNumber = errno;
            out.reset();
            error = "cannot read file";
            return false;
        }
        if (count == 0)
            break;
        total += (size_t) count;
    }
    out.setSize (total);
    return true;
}
} // namespace BoundedFile
