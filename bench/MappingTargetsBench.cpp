// The audio block with learnt controller mappings whose controls the loaded module lacks, beside the same number of
// mappings to controls it has and beside the block with none: 0, 8 and 64 mappings, all of one controller (a fader
// learnt for every control of a surface), with 1 and 16 of that controller's events in each 512-sample block. Each
// mapping's target, or its absence, is worked out when the mappings or the panel change, so a mapping to a missing
// control costs no more than one to a control that is there, and neither takes a lock or calls the heap on the audio
// thread. Counts, on the audio thread inside the timed loops, the calls into the C heap and the pthread mutex locks.
//
// The goal: a block with mappings to missing controls takes at most 1.5 times the block without mappings, with the
// same events; no heap call at all, and no mutex lock beyond the block's own for mappings to missing controls (a
// present control's module may lock as it hears its value). The program prints the ratios; with
// --check it fails when the time goal is missed. Heap calls or added locks fail it always.

#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "editor/GuiManager.h"
#include "gui/KXComponent.h"
#include "gui/KXContainer.h"
#include "midi/ControlMappingManager.h"

#include "BenchArguments.h"
#include "BenchHome.h"
#include "LearnableControls.h"
#include "LeastTimeReporter.h"
#include "support/AllocationCounter.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <dlfcn.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <thread>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

//==============================================================================
// The mutex locks of the counting thread: every pthread_mutex_lock and trylock the program makes (JUCE's
// CriticalSection among them) comes here and goes on to the C library's own.
namespace
{
using LockFunction = int (*) (pthread_mutex_t*);
LockFunction realLock = nullptr;
LockFunction realTryLock = nullptr;
thread_local bool countingLocks = false;
thread_local long locksCounted = 0;

void FindRealLocks()
{
    if (realLock == nullptr)
        realLock = reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    if (realTryLock == nullptr)
        realTryLock = reinterpret_cast<LockFunction> (dlsym (RTLD_NEXT, "pthread_mutex_trylock"));
}
} // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (realLock == nullptr)
        FindRealLocks();
    if (countingLocks)
        ++locksCounted;
    return realLock (mutex);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    if (realTryLock == nullptr)
        FindRealLocks();
    if (countingLocks)
        ++locksCounted;
    return realTryLock (mutex);
}

namespace
{
constexpr double RATE = 48000.0;
constexpr int BLOCK = 512;
constexpr int FADER = 20;
constexpr double GOAL_RATIO = 1.5;

std::unique_ptr<BenchHome> home;
std::unique_ptr<KxpluginAudioProcessor> processor;

/** Least CPU time per block of each benchmark over its repetitions. */
std::map<std::string, double> nanosecondsPerBlock;
/** Over every run: heap calls on the audio thread. */
long heapCalls = 0;
/** Fewest mutex locks a block of each configuration took, over all its runs: a lock the mappings took for each
    event would be in every block, while one the shell takes now and then (a first use, a periodic task) is not. */
std::map<std::string, long> locksPerBlock;

/** `count` mappings of the fader: to the panel's learnable controls in turn, or to controls the module lacks. */
bool MapFader (int count, bool present)
{
    auto* core = processor->GetCore();
    auto* container = core->GetGuiManager()->GetContainer();
    auto* mappings = core->GetControlMappingManager();
    const auto controls = LearnableControls (*container);
    if (controls.isEmpty())
        return false;
    mappings->ClearMappings (false);
    for (int i = 0; i < count; ++i)
    {
        CorvaneMapping::MapData record;
        record.controlType = MAP_TYPE_MIDI;
        record.message = std::make_unique<juce::MidiMessage> (juce::MidiMessage::controllerEvent (1, FADER, 0));
        if (present)
        {
            record.controlName = controls[i % controls.size()]->name;
            record.controlID = controls[i % controls.size()]->id;
        }
        else
        {
            record.controlName = "surface strip " + juce::String (i + 1);
        }
        mappings->AddMapping (record);
    }
    // The manager's update runs, as it would on the message thread before the host's next block.
    mappings->handleAsyncUpdate();
    return mappings->NumMappings() == count;
}

/** The block's MIDI: `events` moves of the fader spread over the block. */
juce::MidiBuffer FaderMoves (int events)
{
    juce::MidiBuffer midi;
    for (int i = 0; i < events; ++i)
        midi.addEvent (juce::MidiMessage::controllerEvent (1, FADER, (i * 8) % 128), i * BLOCK / events);
    return midi;
}

std::string RunName (int count, bool present, int events)
{
    return "BM_MappedBlock/mappings:" + std::to_string (count) + "/present:" + std::to_string (present ? 1 : 0)
           + "/events:" + std::to_string (events);
}

void BM_MappedBlock (benchmark::State& state)
{
    const int count = (int) state.range (0), events = (int) state.range (2);
    const bool present = state.range (1) != 0;
    if (processor == nullptr || processor->GetCore()->mModule == nullptr || ! MapFader (count, present))
    {
        state.SkipWithError ("the module did not load");
        return;
    }
    processor->prepareToPlay (RATE, BLOCK);
    const auto moves = FaderMoves (events);

    long fewestLocks = std::numeric_limits<long>::max();
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, BLOCK);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        // One block before the timed loop: the first use of anything is not the steady state.
        midi.data.addArray (moves.data);
        processor->processBlock (buffer, midi);
        const ScopedAllocationCount count;
        countingLocks = true;
        for (auto _ : state)
        {
            midi.data.clearQuick();
            midi.data.addArray (moves.data);
            const auto locksBefore = locksCounted;
            processor->processBlock (buffer, midi);
            fewestLocks = std::min (fewestLocks, locksCounted - locksBefore);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
        countingLocks = false;
        locksCounted = 0;
        const auto calls = count.Count();
        heapCalls += calls;
        state.counters["heapCalls"] = (double) calls;
    });
    audio.join();

    state.counters["fewestLocks"] = (double) fewestLocks;
    const auto [entry, added] = locksPerBlock.try_emplace (RunName (count, present, events), fewestLocks);
    if (! added)
        entry->second = std::min (entry->second, fewestLocks);
    // The deferred values the blocks posted are taken, as the message thread's tick takes them.
    processor->GetCore()->GetContainer()->ApplyPostedValues();
}

void MappedBlockArguments (benchmark::internal::Benchmark* b)
{
    b->ArgNames ({ "mappings", "present", "events" });
    for (const int events : { 1, 16 })
    {
        b->Args ({ 0, 0, events });
        for (const int count : { 8, 64 })
            for (const int present : { 0, 1 })
                b->Args ({ count, present, events });
    }
}
BENCHMARK (BM_MappedBlock)->Apply (MappedBlockArguments);

} // namespace

int main (int argc, char** argv)
{
    FindRealLocks();
    bool check = false;
    if (! InitialiseBenchmark (argc, argv, check))
        return 1;

    bool loaded = false, met = true, lockAdded = false;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        home = std::make_unique<BenchHome>();
        processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
        loaded = processor != nullptr && processor->GetCore()->mModule != nullptr;

        LeastTimeReporter reporter (nanosecondsPerBlock);
        benchmark::RunSpecifiedBenchmarks (&reporter);

        std::printf ("\nCPU time per %d-sample block, against the block without mappings (goal for missing controls: "
                     "at most %.1f):\n", BLOCK, GOAL_RATIO);
        for (const int events : { 1, 16 })
        {
            const auto none = nanosecondsPerBlock.find (RunName (0, false, events));
            if (none == nanosecondsPerBlock.end() || none->second <= 0.0)
                continue;
            std::printf ("  %2d events, no mappings: %.1f us\n", events, none->second / 1000.0);
            for (const int count : { 8, 64 })
                for (const bool present : { false, true })
                {
                    const auto run = nanosecondsPerBlock.find (RunName (count, present, events));
                    if (run == nanosecondsPerBlock.end())
                        continue;
                    const double ratio = run->second / none->second;
                    std::printf ("  %2d events, %2d mappings to %s controls: %.1f us, %.2f\n", events, count,
                                 present ? "present" : "missing", run->second / 1000.0, ratio);
                    if (! present && ratio > GOAL_RATIO)
                        met = false;
                }
        }
        // The most mutex locks a block took beyond the block with no mappings and the same events, by whether the
        // mappings' controls are there.
        long mostAddedLocks[2] = { 0, 0 };
        for (const int events : { 1, 16 })
        {
            const auto none = locksPerBlock.find (RunName (0, false, events));
            for (const int count : { 8, 64 })
                for (const bool present : { false, true })
                    if (const auto run = locksPerBlock.find (RunName (count, present, events));
                        none != locksPerBlock.end() && run != locksPerBlock.end())
                        mostAddedLocks[present ? 1 : 0] = std::max (mostAddedLocks[present ? 1 : 0],
                                                                    run->second - none->second);
        }
        std::printf ("heap calls on the audio thread: %ld; most mutex locks every block took beyond the block "
                     "without mappings: %ld with missing controls, %ld with present ones\n", heapCalls,
                     mostAddedLocks[0], mostAddedLocks[1]);
        lockAdded = mostAddedLocks[0] > 0;

        processor.reset();
        home.reset();
    }
    benchmark::Shutdown();
    if (! loaded)
        std::printf ("the module did not load\n");
    return ! loaded || heapCalls != 0 || lockAdded || (check && ! met) ? 1 : 0;
}
