#pragma once

#include <juce_core/juce_core.h>

#include <cstdlib>

/** A temporary home with the built package installed where the shell looks for it. Made before any process-wide
    object reads a path; removed with everything in it when it goes. */
struct BenchHome
{
    BenchHome()
    {
        char pattern[] = "/tmp/plinkett-bench-XXXXXX";
        if (mkdtemp (pattern) == nullptr)
            std::abort();
        folder = juce::File (pattern);
        setenv ("HOME", pattern, 1);
        unsetenv ("XDG_CONFIG_HOME");
        const auto target = folder.getChildFile (".config/BriselAudio/Plinkett 72Q/Plugin/plugindatafile");
        target.getParentDirectory().createDirectory();
        if (! juce::File (PLINKETT_PACKAGE_PATH).copyFileTo (target))
            std::abort();
    }
    ~BenchHome() { folder.deleteRecursively(); }

    juce::File folder;
};
