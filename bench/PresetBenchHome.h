#pragma once

#include "core/base/MessageConstants.h"
#include "prefs/KXPrefs.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"

#include <benchmark/benchmark.h>

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

#include <cstdlib>
#include <ctime>
#include <memory>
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

/** A preset manager without an instance over `WriteBenchPresets`' presets in the default preset folder, after the
    database's first scan, with BENCH_FAVORITES favourites and a full list of recents spread over the collections,
    its lists built for every collection. */
inline std::unique_ptr<PresetManager> StartBenchManager()
{
    constexpr int BENCH_FAVORITES = 100, FAVORITE_EVERY = 97, RECENT_EVERY = 101;
    WriteBenchPresets (juce::File (PresetDB::GetDefaultPresetFolder()));
    auto manager = std::make_unique<PresetManager> (nullptr, ".qz731preset");
    auto& database = *PresetManager::presetDB;
    database.Load();
    while (database.IsScanning())
        juce::Thread::sleep (1);
    manager->RebuildAll (COLLECTION_ALL);

    const auto& all = manager->mCategories[(size_t) manager->GetCatPresetList (ALL_CATEGORY, true)].presets;
    for (int i = 0; i < BENCH_FAVORITES && i * FAVORITE_EVERY < all.size(); ++i)
        database.SetFavorite (all.getReference (i * FAVORITE_EVERY).id, true);
    for (int i = 0; i < PresetDB::MAX_RECENTS && i * RECENT_EVERY < all.size(); ++i)
        database.AddRecentPreset (all.getReference (i * RECENT_EVERY).id, false);
    manager->RebuildAll (COLLECTION_ALL);
    return manager;
}

/** CPU time of the calling thread in milliseconds: the keystroke goals count the work of the message thread, which
    a busy machine's waits for a core do not add to. */
inline double ThreadCpuMs()
{
    timespec now {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1000.0 + (double) now.tv_nsec / 1.0e6;
}

/** Types `word` one keystroke at a time (each prefix in turn) per iteration, clearing the search untimed in between;
    reports the milliseconds per keystroke, wall and CPU time, and returns the CPU milliseconds per keystroke. The
    lists are built once untimed first, so the keystrokes find them as the browser has them before typing. */
inline double TypeWordPerKeystroke (benchmark::State& state, PresetManager& manager, const juce::String& word)
{
    manager.SetSearchString ({});
    manager.RebuildAll (manager.selectedCollection);
    int keystrokes = 0;
    double typingMs = 0.0, cpuMs = 0.0;
    for (auto _ : state)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const auto cpuStart = ThreadCpuMs();
        for (int length = 1; length <= word.length(); ++length, ++keystrokes)
            manager.SetSearchString (word.substring (0, length));
        cpuMs += ThreadCpuMs() - cpuStart;
        typingMs += juce::Time::getMillisecondCounterHiRes() - start;
        state.PauseTiming();
        manager.SetSearchString ({});
        state.ResumeTiming();
    }
    const double cpuPerKeystroke = keystrokes > 0 ? cpuMs / keystrokes : 0.0;
    state.counters["msPerKeystroke"] = keystrokes > 0 ? typingMs / keystrokes : 0.0;
    state.counters["cpuMsPerKeystroke"] = cpuPerKeystroke;
    return cpuPerKeystroke;
}
