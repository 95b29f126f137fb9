// Resident memory over 1,000 create/destroy cycles of the shell with the project's module loaded from its package,
// each instance played until it sounds: after the last cycle against cycle 50 (goal: within 10%). With --check the
// program fails when the goal is missed.

#include "core/PluginProcessor.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"

#include "BenchHome.h"
#include "MessageLoop.h"
#include "StartHarness.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdio>
#include <malloc.h>
#include <memory>
#include <unistd.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
constexpr int CYCLES = 1000;
constexpr int REFERENCE_CYCLE = 50;
constexpr double GROWTH_GOAL = 0.10;
/** The longest wait for an instance's preset scan. */
constexpr juce::uint32 SCAN_WAIT_MS = 5000;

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

/** Bytes the allocator has handed out and not had back: growth here is a leak, growth beside it is fragmentation. */
double HeapInUseMB()
{
    return (double) mallinfo2().uordblks / (1024.0 * 1024.0);
}

/** The resident set split into anonymous and file-backed pages (kB), as the kernel reports them. */
void PrintResidentSplit (int cycle)
{
    juce::StringArray lines;
    lines.addLines (juce::File ("/proc/self/status").loadFileAsString());
    juce::String split;
    for (const auto& line : lines)
        if (line.startsWith ("RssAnon") || line.startsWith ("RssFile"))
            split << line.removeCharacters (" \t") << " ";
    std::fprintf (stderr, "cycle %d: %s\n", cycle, split.toRawUTF8());
}

double Growth = 0.0;

void WaitForPresetScan()
{
    const auto deadline = juce::Time::getMillisecondCounter() + SCAN_WAIT_MS;
    while (PresetManager::presetDB != nullptr && PresetManager::presetDB->IsScanning()
           && juce::Time::getMillisecondCounter() < deadline)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

void BM_CreateDestroyCycles (benchmark::State& state)
{
    for (auto _ : state)
    {
        long reference = 0;
        double referenceHeap = 0.0;
        for (int cycle = 1; cycle <= CYCLES; ++cycle)
        {
            std::unique_ptr<juce::AudioProcessor> processor (createPluginFilter());
            PlayUntilSounding (*processor);
            // Each cycle's instance is the process's first and starts a preset scan: the measure is taken in a
            // steady state, after the scan, as a host that keeps an instance for a moment would see it.
            WaitForPresetScan();
            processor->releaseResources();
            processor.reset();
            // A host's message thread runs its loop between instances: what they posted (timer callbacks, change
            // messages) is delivered instead of piling up in the queue.
            while (juce::dispatchNextMessageOnSystemQueue (true)) {}
            if (cycle == REFERENCE_CYCLE || cycle % 100 == 0)
                PrintResidentSplit (cycle);
            if (cycle == REFERENCE_CYCLE)
            {
                reference = ResidentBytes();
                referenceHeap = HeapInUseMB();
            }
        }
        const long last = ResidentBytes();
        Growth = reference > 0 ? (double) (last - reference) / (double) reference : 0.0;
        state.counters["rss_cycle50_MB"] = (double) reference / (1024.0 * 1024.0);
        state.counters["rss_cycle1000_MB"] = (double) last / (1024.0 * 1024.0);
        state.counters["growth"] = Growth;
        state.counters["heap_cycle50_MB"] = referenceHeap;
        state.counters["heap_cycle1000_MB"] = HeapInUseMB();
    }
}

BENCHMARK (BM_CreateDestroyCycles)->Iterations (1)->Unit (benchmark::kSecond);
} // namespace

int main (int argc, char** argv)
{
    bool check = false;
    if (! InitialiseBenchmark (argc, argv, check))
        return 1;

    bool met = true;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        BenchHome home;
        if (benchmark::RunSpecifiedBenchmarks() > 0)
        {
            std::printf ("\nresident memory after %d cycles against cycle %d: %+.1f%% (goal: within %.0f%%)\n", CYCLES,
                         REFERENCE_CYCLE, Growth * 100.0, GROWTH_GOAL * 100.0);
            met = Growth <= GROWTH_GOAL;
        }
    }
    benchmark::Shutdown();
    return check && ! met ? 1 : 0;
}
