#pragma once

#include <juce_core/juce_core.h>

#include <set>
#include <sys/stat.h>
#include <unistd.h>

/** The inodes of the module images mapped into this process (each image is linked from a memory file of its own). */
inline std::set<juce::String> MappedModuleImages()
{
    std::set<juce::String> inodes;
    for (const auto& line : juce::StringArray::fromLines (juce::File ("/proc/self/maps").loadFileAsString()))
        if (line.contains ("/memfd:plinkett-module"))
            inodes.insert (juce::StringArray::fromTokens (line, " ", "")[4]);
    return inodes;
}

/** The inodes of the module memory files this process holds open, linked or not. */
inline std::set<juce::String> OpenModuleFiles()
{
    std::set<juce::String> inodes;
    for (const auto& fd : juce::File ("/proc/self/fd").findChildFiles (juce::File::findFilesAndDirectories, false))
    {
        char target[256] {};
        const auto length = ::readlink (fd.getFullPathName().toRawUTF8(), target, sizeof (target) - 1);
        struct stat info {};
        if (length > 0 && juce::String (target).startsWith ("/memfd:plinkett-module")
            && ::stat (fd.getFullPathName().toRawUTF8(), &info) == 0)
            inodes.insert (juce::String ((juce::int64) info.st_ino));
    }
    return inodes;
}
