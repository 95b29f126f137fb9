// The cost of starting an instance: from creating it to its first sounding block, for the shell with the project's
// module loaded from its package and, side by side in the same run, for a minimal JUCE instrument (the floor).
// Prints their ratio (goal: at most 3). Then 1,000 create/destroy cycles of the shell: resident memory after the
// last cycle against cycle 50 (goal: within 10%). With --check the program fails when a goal is missed.

#include "core/PluginProcessor.h"

#include "BenchHome.h"
#include "FloorInstrument.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <unistd.h>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace juce
{
// The Linux message loop's single step; JUCE defines it without declaring it in a header.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
constexpr double RATE = 48000.0;
constexpr int BLOCK = 512;
/** A start that has not sounded after this many blocks counts as failed. */
constexpr int MAX_BLOCKS_TO_SOUND = 64;
constexpr int CYCLES = 1000;
constexpr int REFERENCE_CYCLE = 50;
constexpr double START_RATIO_GOAL = 3.0;
constexpr double GROWTH_GOAL = 0.10;

using Factory = std::function<std::unique_ptr<juce::AudioProcessor>()>;

std::unique_ptr<juce::AudioProcessor> CreateShell()
{
    return std::unique_ptr<juce::AudioProcessor> (createPluginFilter());
}

/** Prepares `processor` as a host does and plays a note until a block sounds; false when none does. */
bool PlayUntilSounding (juce::AudioProcessor& processor)
{
    processor.setRateAndBufferSizeDetails (RATE, BLOCK);
    processor.prepareToPlay (RATE, BLOCK);
    juce::AudioBuffer<float> buffer (2, BLOCK);
    juce::MidiBuffer midi;
    for (int block = 0; block < MAX_BLOCKS_TO_SOUND; ++block)
    {
        midi.clear();
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
        buffer.clear();
        processor.processBlock (buffer, midi);
        if (buffer.getMagnitude (0, BLOCK) > 0.0f)
            return true;
    }
    return false;
}

void MeasureStart (benchmark::State& state, const Factory& create)
{
    for (auto _ : state)
    {
        const auto begin = std::chrono::steady_clock::now();
        auto processor = create();
        const bool sounded = PlayUntilSounding (*processor);
        const auto end = std::chrono::steady_clock::now();
        state.SetIterationTime (std::chrono::duration<double> (end - begin).count());

        processor->releaseResources();
        processor.reset();
        if (! sounded)
        {
            state.SkipWithError ("the instance never sounded");
            break;
        }
    }
}

void BM_StartShell (benchmark::State& state) { MeasureStart (state, CreateShell); }
void BM_StartFloor (benchmark::State& state) { MeasureStart (state, CreateFloorInstrument); }

BENCHMARK (BM_StartShell)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (30);
BENCHMARK (BM_StartFloor)->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (30);

long ResidentBytes()
{
    long pages = 0, resident = 0;
    if (auto* statm = std::fopen ("/proc/self/statm", "r"))
    {
        if (std::fscanf (statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose (statm);
    }
    return resident * sysconf (_SC_PAGESIZE);
}

void BM_CreateDestroyCycles (benchmark::State& state)
{
    for (auto _ : state)
    {
        long reference = 0;
        for (int cycle = 1; cycle <= CYCLES; ++cycle)
        {
            auto processor = CreateShell();
            PlayUntilSounding (*processor);
            processor->releaseResources();
            processor.reset();
            // A host's message thread runs its loop between instances: what they posted (timer callbacks, change
            // messages) is delivered instead of piling up in the queue.
            while (juce::dispatchNextMessageOnSystemQueue (true)) {}
            if (cycle == REFERENCE_CYCLE)
                reference = ResidentBytes();
        }
        const long last = ResidentBytes();
        state.counters["rss_cycle50_MB"] = (double) reference / (1024.0 * 1024.0);
        state.counters["rss_cycle1000_MB"] = (double) last / (1024.0 * 1024.0);
        state.counters["growth"] = reference > 0 ? (double) (last - reference) / (double) reference : 0.0;
    }
}

BENCHMARK (BM_CreateDestroyCycles)->Iterations (1)->Unit (benchmark::kSecond);

/** The console report, plus every run's time and counters by name, for the summary. */
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
            if (! run.error_occurred)
                results[run.benchmark_name()] = run;
    }

    std::map<std::string, Run> results;
};

const benchmark::BenchmarkReporter::Run* Find (const SummaryReporter& reporter, const std::string& prefix)
{
    for (const auto& [name, run] : reporter.results)
        if (name.rfind (prefix, 0) == 0)
            return &run;
    return nullptr;
}
} // namespace

int main (int argc, char** argv)
{
    bool check = false;
    std::vector<char*> arguments;
    for (int i = 0; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--check") == 0)
            check = true;
        else
            arguments.push_back (argv[i]);
    }
    int count = (int) arguments.size();
    benchmark::Initialize (&count, arguments.data());
    if (benchmark::ReportUnrecognizedArguments (count, arguments.data()))
        return 1;

    bool met = true;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        BenchHome home;

        SummaryReporter reporter;
        benchmark::RunSpecifiedBenchmarks (&reporter);

        const auto* shell = Find (reporter, "BM_StartShell");
        const auto* floor = Find (reporter, "BM_StartFloor");
        if (shell != nullptr && floor != nullptr && floor->GetAdjustedRealTime() > 0)
        {
            const double ratio = shell->GetAdjustedRealTime() / floor->GetAdjustedRealTime();
            std::printf ("\nstart to first sounding block, shell / floor: %.2f (goal: at most %.1f)\n", ratio,
                         START_RATIO_GOAL);
            met = met && ratio <= START_RATIO_GOAL;
        }
        if (const auto* cycles = Find (reporter, "BM_CreateDestroyCycles"))
        {
            const double growth = cycles->counters.at ("growth");
            std::printf ("resident memory after %d cycles against cycle %d: %+.1f%% (goal: within %.0f%%)\n", CYCLES,
                         REFERENCE_CYCLE, growth * 100.0, GROWTH_GOAL * 100.0);
            met = met && growth <= GROWTH_GOAL;
        }
    }
    benchmark::Shutdown();
    return check && ! met ? 1 : 0;
}
