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
std::unique_ptr<PresetManager> manager;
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
    TypeWordPerKeystroke (state, *manager, "shimmer");
}

static void BM_PresetList_TypeWordMatchingNothing (benchmark::State& state)
{
    TypeWordPerKeystroke (state, *manager, "zzyzx");
}

BENCHMARK (BM_PresetList_RebuildWithoutSearch)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_PresetList_RebuildAfterADatabaseChange)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_PresetList_TypeSearchWord)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_PresetList_TypeWordMatchingNothing)->Unit (benchmark::kMillisecond)->UseRealTime();

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    PresetBenchHome home;

    manager = StartBenchManager();

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    manager.reset();
    return 0;
}
