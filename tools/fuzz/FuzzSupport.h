// Shared set-up of the libFuzzer targets that read through the shell: a home folder of their own (so that no
// real settings are read or written) and a logger that drops every line, which would otherwise flood the output.
#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

namespace fuzz
{
struct QuietLogger : juce::Logger
{
    void logMessage (const juce::String&) override {}
};

/** Points HOME at a fresh temporary folder and silences logging; made once per process. */
inline juce::File MakeHome (const char* name)
{
    static QuietLogger logger;
    juce::Logger::setCurrentLogger (&logger);
    auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                    .getChildFile (juce::String ("plinkett-fuzz-") + name + "-"
                                   + juce::String (juce::Time::currentTimeMillis()));
    home.createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    return home;
}

/** A home as MakeHome makes it, with the module package at `packagePath` installed where the shell looks for it. */
inline juce::File MakeHomeWithPackage (const char* name, const char* packagePath)
{
    auto home = MakeHome (name);
    const auto target = home.getChildFile (".config/BriselAudio/Plinkett 72Q/Plugin/plugindatafile");
    target.getParentDirectory().createDirectory();
    if (! juce::File (packagePath).copyFileTo (target))
        std::abort();
    return home;
}

/** Writes the input whole over `file`, making its folder first. */
inline void WriteInput (const juce::File& file, const uint8_t* data, size_t size)
{
    file.getParentDirectory().createDirectory();
    file.replaceWithData (data, size);
}
} // namespace fuzz
