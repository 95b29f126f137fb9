#pragma once

#include "prefs/KXPrefs.h"

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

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

/** 10,000 preset files in 50 collections of 4 categories below `base`; one preset in 100 carries the keyword
    "shimmer", the others one of six common keywords. Types alternate between effect and instrument. */
inline void WriteBenchPresets (const juce::File& base)
{
    constexpr int collections = 50, categoriesPerCollection = 4, presetsPerCategory = 50, searchedEvery = 100;
    const char* const keywords[] = { "warm wide", "dark", "bright pluck", "soft pad", "evolving", "glass keys" };
    int n = 0;
    for (int c = 0; c < collections; ++c)
        for (int k = 0; k < categoriesPerCollection; ++k)
            for (int p = 0; p < presetsPerCategory; ++p, ++n)
            {
                const auto file = base.getChildFile ("Collection " + juce::String (c))
                                      .getChildFile ("Category " + juce::String (k))
                                      .getChildFile ("Preset " + juce::String (n) + ".qz731preset");
                file.getParentDirectory().createDirectory();
                juce::ValueTree preset ("main");
                preset.setProperty ("preset_File_Version", 1, nullptr);
                preset.setProperty ("presetName", "Patch " + juce::String (n), nullptr);
                preset.setProperty ("presetType", 1 + n % 2, nullptr);
                preset.setProperty ("optionalKeywords",
                                    n % searchedEvery == 0 ? juce::String ("shimmer") : juce::String (keywords[n % 6]),
                                    nullptr);
                preset.appendChild (juce::ValueTree ("pd"), nullptr);
                juce::FileOutputStream out (file);
                preset.writeToStream (out);
            }
}
