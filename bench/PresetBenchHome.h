#pragma once

#include "prefs/KXPrefs.h"

#include <juce_core/juce_core.h>

#include <cstdlib>
#include <string>

/** A temporary home for the preset benchmarks, with the preferences the preset database reads; the preferences are
    released and the folder removed when it goes. */
struct PresetBenchHome
{
    PresetBenchHome()
    {
        auto path = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getChildFile ("plinkett-bench-XXXXXX").getFullPathName().toStdString();
        if (mkdtemp (path.data()) == nullptr)
            std::abort();
        folder = juce::File (path);
        setenv ("HOME", path.c_str(), 1);
        unsetenv ("XDG_CONFIG_HOME");
        KXPrefs::get()->mPresetExtension = "qz731preset";
        KXPrefs::get()->mProductFolderName = "Plinkett 72Q";
    }

    ~PresetBenchHome()
    {
        KXPrefs::ReleaseInstance();
        folder.deleteRecursively();
    }

    juce::File folder;
};
