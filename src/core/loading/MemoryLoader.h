#pragma once

#include <juce_core/juce_core.h>

#include <array>

/** Links a library image held in memory and finds its exported functions by name. On Linux the image goes into an
    anonymous memory file (memfd) that the dynamic loader opens through /proc; nothing touches the disk. The image
    is checked before it is linked. Loaders given the same bytes share one linked image, counted; other bytes link
    an image of their own. The image stays linked until its last loader is destroyed; its memory file is kept for the
    next link of the same bytes (a host that deletes its only instance and makes another), until other bytes are
    linked. Any thread; one loader links at most one image.

    The operations are virtual in this order; the container reaches `FindFunction` through the table at shutdown. */
class MemoryLoader
{
public:
    MemoryLoader() = default;
    /** Unlinks the library, when one is linked; a loader that never linked anything makes no system call. */
    virtual ~MemoryLoader();                                                            // 0, 1

    /** Links the `size` bytes at `data` as a shared library (an ELF image), resolving every symbol at once, or
        shares the image already linked from the same bytes. Returns false, with a log line naming the cause, when
        the bytes are no ELF image or no usable library for this process, the memory file cannot be made or
        written, or the dynamic loader refuses the image. */
    virtual bool LoadMemoryLibrary (void* data, int size);                              // 2

    /** The digest by which loaders recognise the same bytes. */
    using Digest = std::array<unsigned char, 32>;
    /** The digest of `size` bytes at `data`: taken by a package reader ahead of the link, off the starting thread. */
    static Digest DigestOf (const void* data, size_t size);
    /** As above, with the bytes' digest already taken (DigestOf). */
    bool LoadMemoryLibrary (void* data, int size, const Digest& digest);

    /** Address of the exported function `name` (no decoration), or null when it is not exported or nothing is
        linked. */
    virtual void* FindFunction (char* name);                                            // 3

    /** Always null: no error description is kept (the failure is logged where it happens). */
    virtual const char* GetLastError();                                                 // 4

    bool IsLinked() const { return moduleHandle != nullptr; }

private:
    void* moduleHandle = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MemoryLoader)
};
