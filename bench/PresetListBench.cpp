// The preset manager's lists over 10,000 presets in 50 collections: one rebuild per keystroke of a search word (each
// prefix of the word in turn), beside a rebuild without a search and one with a word that matches nothing. The goal
// is under 5 ms per keystroke.

#include "core/base/MessageConstants.h"
#include "PresetBenchHome.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <memory>

namespace
{
constexpr int COLLECTIONS = 50;
constexpr int CATEGORIES_PER_COLLECTION = 4;
constexpr int PRESETS_PER_CATEGORY = 50;
constexpr int PRESETS = COLLECTIONS * CATEGORIES_PER_COLLECTION * PRESETS_PER_CATEGORY;
/** One preset in this many carries the searched word "shimmer". */
constexpr int SEARCHED_EVERY = 100;

const char* const KEYWORDS[] = { "warm wide", "dark", "bright pluck", "soft pad", "evolving", "glass keys" };

void WritePresets (const juce::File& base)
{
    int n = 0;
    for (int c = 0; c < COLLECTIONS; ++c)
        for (int k = 0; k < CATEGORIES_PER_COLLECTION; ++k)
            for (int p = 0; p < PRESETS_PER_CATEGORY; ++p, ++n)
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
                                    n % SEARCHED_EVERY == 0 ? juce::String ("shimmer") : juce::String (KEYWORDS[n % 6]),
                                    nullptr);
                preset.appendChild (juce::ValueTree ("pd"), nullptr);
                juce::FileOutputStream out (file);
                preset.writeToStream (out);
            }
}

std::unique_ptr<PresetManager> manager;

void RunKeystrokes (benchmark::State& state, const juce::String& word)
{
    int keystrokes = 0;
    double typingMs = 0.0;
    for (auto _ : state)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        for (int length = 1; length <= word.length(); ++length, ++keystrokes)
            manager->SetSearchString (word.substring (0, length));
        typingMs += juce::Time::getMillisecondCounterHiRes() - start;
        state.PauseTiming();
        manager->SetSearchString ({});
        state.ResumeTiming();
    }
    state.counters["msPerKeystroke"] = keystrokes > 0 ? typingMs / keystrokes : 0.0;
}
} // namespace

static void BM_PresetList_RebuildWithoutSearch (benchmark::State& state)
{
    for (auto _ : state)
        manager->RebuildAll (COLLECTION_ALL);
    state.counters["listed"] = manager->NumPresetsInCurrentCategory();
}

/** The first rebuild after the database changed reads every entry again (and looks at their files). */
static void BM_PresetList_RebuildAfterADatabaseChange (benchmark::State& state)
{
    int added = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        PresetManager::presetDB->GetCategoryIndex (0, "Added " + juce::String (++added), true);
        state.ResumeTiming();
        manager->RebuildAll (COLLECTION_ALL);
    }
}

static void BM_PresetList_TypeSearchWord (benchmark::State& state)
{
    RunKeystrokes (state, "shimmer");
}

static void BM_PresetList_TypeWordMatchingNothing (benchmark::State& state)
{
    RunKeystrokes (state, "zzyzx");
}

BENCHMARK (BM_PresetList_RebuildWithoutSearch)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_PresetList_RebuildAfterADatabaseChange)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_PresetList_TypeSearchWord)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_PresetList_TypeWordMatchingNothing)->Unit (benchmark::kMillisecond)->UseRealTime();

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    PresetBenchHome home;

    WritePresets (juce::File (PresetDB::GetDefaultPresetFolder()));
    manager = std::make_unique<PresetManager> (nullptr, ".qz731preset");
    PresetManager::presetDB->Load();
    while (PresetManager::presetDB->IsScanning())
        juce::Thread::sleep (1);
    manager->RebuildAll (COLLECTION_ALL);

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    manager.reset();
    return 0;
}
