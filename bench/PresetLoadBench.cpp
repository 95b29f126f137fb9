// Loading a listed preset that is not yet among the recents, with 10,000 presets in the database: the load itself
// (reading and applying the file, recording the recent, saving) and the rebuild of "<Recent>" that its message
// brings are each one step of the message thread. Goal: no step over 16 ms, one frame. With --check the program
// fails when the 95th percentile of the steps misses it (the slowest is printed beside it: on a busy machine a
// step can be descheduled, which no code of the step decides).

#include "PresetBenchHome.h"
#include "MessageLoop.h"
#include "StartHarness.h"
#include "core/base/MessageConstants.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{
constexpr double FRAME_MS = 16.0;
/** The longest the untimed delivery of a load's completion between iterations may take: long, as it is only a bound
    for a load that never completes, and on a busy machine the delivery (a file save among it) waits for a core. */
constexpr double DELIVERY_DEADLINE_MS = 60000.0;

/** The goal is checked on this share of the steps: a step descheduled on a busy machine is not the code's. */
constexpr double PERCENTILE = 0.95;

std::unique_ptr<PresetManager> manager;
double worstStepMs = 0.0;
double p95StepMs = 0.0;

double MsSince (double startMs)
{
    return juce::Time::getMillisecondCounterHiRes() - startMs;
}

/** Delivers messages until the listed load has completed and none is left waiting; false when that takes longer
    than DELIVERY_DEADLINE_MS. */
bool DeliverTheLoad()
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + DELIVERY_DEADLINE_MS;
    for (;;)
    {
        const bool dispatched = juce::dispatchNextMessageOnSystemQueue (true);
        if (! dispatched && ! manager->bLoadingPreset)
            return true;
        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            return false;
        if (! dispatched)
            juce::Thread::sleep (1);
    }
}
} // namespace

static void BM_PresetLoad_NotYetRecent (benchmark::State& state)
{
    manager->SetCategory (ALL_CATEGORY);
    const int listed = manager->NumPresetsInCurrentCategory();
    int next = 0;
    double loadMs = 0.0, recentMs = 0.0, worst = 0.0;
    std::vector<double> steps;
    for (auto _ : state)
    {
        // Far apart in the list: never among the last twenty loaded.
        const int index = (next++ * 37) % listed;

        auto start = juce::Time::getMillisecondCounterHiRes();
        if (! manager->LoadPreset (index))
        {
            // The run ends here: timing may be neither paused nor resumed once it has failed.
            state.SkipWithError ("a listed preset did not load");
            break;
        }
        const double load = MsSince (start);

        start = juce::Time::getMillisecondCounterHiRes();
        manager->RebuildRecentList();
        const double recent = MsSince (start);

        loadMs += load;
        recentMs += recent;
        worst = juce::jmax (worst, load, recent);
        steps.push_back (juce::jmax (load, recent));

        // The load's completion and its messages, untimed.
        state.PauseTiming();
        if (! DeliverTheLoad())
        {
            state.SkipWithError ("a load did not complete");
            break;
        }
        state.ResumeTiming();
    }
    const auto n = (double) juce::jmax ((juce::int64) 1, (juce::int64) state.iterations());
    state.counters["loadMs"] = loadMs / n;
    state.counters["recentRebuildMs"] = recentMs / n;
    state.counters["worstStepMs"] = worst;
    state.counters["listed"] = listed;
    worstStepMs = juce::jmax (worstStepMs, worst);
    if (! steps.empty())
    {
        std::sort (steps.begin(), steps.end());
        const auto p95 = steps[(size_t) ((double) (steps.size() - 1) * PERCENTILE)];
        state.counters["p95StepMs"] = p95;
        p95StepMs = juce::jmax (p95StepMs, p95);
    }
}

BENCHMARK (BM_PresetLoad_NotYetRecent)->Unit (benchmark::kMillisecond)->UseRealTime()->Iterations (200);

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
            std::printf ("\nmessage-thread step of a load not yet recent: 95th percentile %.2f ms, slowest %.2f ms "
                         "(goal: under %.0f ms)\n",
                         p95StepMs, worstStepMs, FRAME_MS);
            met = p95StepMs < FRAME_MS;
        }
        manager.reset();
    }
    benchmark::Shutdown();
    return check && ! met ? 1 : 0;
}
