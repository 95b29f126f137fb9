// The preset manager's lists over 10,000 presets in 50 collections: one rebuild per keystroke of a search word (each
// prefix of the word in turn), beside a rebuild without a search and one with a word that matches nothing. The goal
// is under 5 ms of the message thread's CPU time per keystroke; with --check the program fails when a typed word
// misses it (CTest runs it briefly without the check: a gate on a busy machine measures the machine).

#include "BenchArguments.h"
#include "core/base/MessageConstants.h"
#include "PresetBenchHome.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace
{
constexpr double KEYSTROKE_GOAL_MS = 5.0;

std::unique_ptr<PresetManager> manager;
/** CPU milliseconds per keystroke of the last run of each typing benchmark. */
double searchWordMs = 0.0, nothingWordMs = 0.0;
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
    searchWordMs = TypeWordPerKeystroke (state, *manager, "shimmer");
}

static void BM_PresetList_TypeWordMatchingNothing (benchmark::State& state)
{
    nothingWordMs = TypeWordPerKeystroke (state, *manager, "zzyzx");
}

BENCHMARK (BM_PresetList_RebuildWithoutSearch)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_PresetList_RebuildAfterADatabaseChange)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_PresetList_TypeSearchWord)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_PresetList_TypeWordMatchingNothing)->Unit (benchmark::kMillisecond)->UseRealTime();

int main (int argc, char** argv)
{
    bool check = false;
    if (! InitialiseBenchmark (argc, argv, check))
        return 1;

    bool met = true;
    {
        juce::ScopedJuceInitialiser_GUI juceInitialiser;
        PresetBenchHome home;
        manager = StartBenchManager();
        if (benchmark::RunSpecifiedBenchmarks() > 0)
        {
            std::printf ("\nsearch keystroke over 10,000 presets, CPU time: %.2f ms typing a word, %.2f ms typing one "
                         "that matches nothing (goal: under %.0f ms)\n",
                         searchWordMs, nothingWordMs, KEYSTROKE_GOAL_MS);
            met = searchWordMs < KEYSTROKE_GOAL_MS && nothingWordMs < KEYSTROKE_GOAL_MS;
        }
        manager.reset();
    }
    benchmark::Shutdown();
    return check && ! met ? 1 : 0;
}
