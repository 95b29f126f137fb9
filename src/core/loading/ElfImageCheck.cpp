/*
 * Judges a library image by its ELF headers alone, before anything is mapped. Check goes from the
 * identity fields to the program header table, then to each segment and last to the section header
 * table, and stops at the first failure with its text in the caller's string. The order matters:
 * offsets and counts mean something only once class and byte order are known to match this build.
 */
#include "core/loading/ElfImageCheck.h"

#include <elf.h>
#include <link.h>

#include <cstring>

namespace
{
#if defined(__x86_64__)
constexpr int NATIVE_MACHINE = EM_X86_64;
#elif defined(__aarch64__)
constexpr int NATIVE_MACHINE = EM_AARCH64;
#elif defined(__i386__)
constexpr int NATIVE_MACHINE = EM_386;
#elif defined(__arm__)
constexpr int NATIVE_MACHINE = EM_ARM;
#else
 #error "Unknown machine: add its ELF machine number"
#endif

constexpr unsigned char NATIVE_CLASS = sizeof (void*) == 8 ? ELFCLASS64 : ELFCLASS32;
constexpr unsigned char NATIVE_DATA = juce::ByteOrder::isBigEndian() ? ELFDATA2MSB : ELFDATA2LSB;

/** True when [offset, offset + count * entrySize) lies inside `size` bytes, without overflow. */
bool Inside (juce::uint64 offset, juce::uint64 count, juce::uint64 entrySize, juce::uint64 size)
{
    // Must come first: size - offset is unsigned and would wrap.
    if (offset > size)
        return false;
    // Dividing avoids a product that could overflow. With size 1000, offset 64 and entries of 56
    // bytes, 936 / 56 gives 16, so a count of 17 is refused.
    if (entrySize != 0 && count > (size - offset) / entrySize)
        return false;
    return true;
}

bool Fail (juce::String& reason, const char* text)
{
    reason = text;
    return false;
}
} // namespace

bool ElfImageCheck::Check (const void* data, size_t size, juce::String& reason)
{
    using Header = ElfW (Ehdr);
    using ProgramHeader = ElfW (Phdr);

    if (data == nullptr || size < sizeof (Header))
        return Fail (reason, "it is too short to hold an ELF header");

    // Copied out because the image may start at an address not aligned for the header type.
    Header header;
    std::memcpy (&header, data, sizeof (header));
    if (std::memcmp (header.e_ident, ELFMAG, SELFMAG) != 0)
        return Fail (reason, "it is no ELF image");
    if (header.e_ident[EI_CLASS] != NATIVE_CLASS)
        return Fail (reason, sizeof (void*) == 8 ? "it is not a 64-bit library" : "it is not a 32-bit library");
    if (header.e_ident[EI_DATA] != NATIVE_DATA)
        return Fail (reason, "its byte order is not this computer's");
    if (header.e_machine != NATIVE_MACHINE)
        return Fail (reason, "it is built for another kind of processor");
    if (header.e_type != ET_DYN)
        return Fail (reason, "it is not a shared library");

    // The loop below steps by the struct's own size, so the file's entry size must equal it.
    if (header.e_phnum == 0 || header.e_phentsize != sizeof (ProgramHeader)
        || ! Inside (header.e_phoff, header.e_phnum, header.e_phentsize, size))
        return Fail (reason, "its program headers are missing or lie outside the image");

    bool hasLoadable = false;
    for (int i = 0; i < header.e_phnum; ++i)
    {
        ProgramHeader segment;
        std::memcpy (&segment, static_cast<const char*> (data) + header.e_phoff + (size_t) i * sizeof (segment),
                     sizeof (segment));
        // Covers segments of every type; an empty one passes if its offset is within the image.
        if (! Inside (segment.p_offset, 1, segment.p_filesz, size))
            return Fail (reason, "it is cut off or damaged: a segment reaches past its end");
        if (segment.p_type == PT_LOAD)
        {
            hasLoadable = true;
            // The reverse is normal: memory beyond the file bytes is zero-filled, as for .bss.
            if (segment.p_filesz > segment.p_memsz)
                return Fail (reason, "it is damaged: a segment is larger on disk than in memory");
        }
    }
    if (! hasLoadable)
        return Fail (reason, "it has nothing to load");

    if (header.e_shnum != 0 && ! Inside (header.e_shoff, header.e_shnum, header.e_shentsize, size))
        return Fail (reason, "it is cut off or damaged: its section headers lie past its end");

    return true;
}
