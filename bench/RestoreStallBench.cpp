// The audio thread while a host restores a project with many learnt mappings: the shell's VST3 bundle hosted with
// JUCE's own VST3 hosting, an audio thread playing 5 ms blocks that each carry a learnt controller, and a host thread
// (holding the message manager, as JUCE's hosting does for a state call) restoring a state with 20,000 or 80,000
// learnt mappings. Each restore is timed from the call until the message thread has done what the restore left it
// and a further settling time has passed; the longest block in that window counts. Blocks during which the scheduler
// took the audio thread off its core for another thread (an involuntary context switch, as on a machine with every
// core busy) are left out: they measure the machine's load, not the shell. Waiting for a lock is a voluntary switch
// and stays in. After each restore a save must hold every mapping restored.
//
// The goal: no block over GOAL_MS. The program prints the longest block of each size; with --check it fails when the
// goal is missed. It fails whenever the instance does not load or a restore loses a mapping.

#include "BenchArguments.h"
#include "BenchHome.h"
#include "HostedState.h"
#include "MessageLoop.h"
#include "Preemption.h"
#include "support/ManyMappings.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>

namespace
{
constexpr double RATE = 48000.0;
/** 5 ms at RATE. */
constexpr int BLOCK = 240;
constexpr double GOAL_MS = 5.0;
/** How long blocks are watched after the restore's messages are done: the state published after it included. */
constexpr int SETTLE_MS = 500;
constexpr int RESTORE_TIMEOUT_MS = 120000;

std::unique_ptr<BenchHome> home;
std::unique_ptr<juce::AudioPluginInstance> instance;
/** Per number of mappings, the longest block of any of its restores, in milliseconds. */
std::map<int, double> longestBlockMs;
bool everyMappingRestored = true;

std::unique_ptr<juce::AudioPluginInstance> CreateInstance()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, PLINKETT_SHELL_VST3);
    if (found.isEmpty())
        return nullptr;
    juce::String error;
    auto created = format.createInstanceFromDescription (*found.getFirst(), RATE, BLOCK, error);
    if (created != nullptr)
    {
        created->setRateAndBufferSizeDetails (RATE, BLOCK);
        created->prepareToPlay (RATE, BLOCK);
    }
    return created;
}

/** The instance's host state with `mappings` in its preset; empty when it holds no chunk of the plug-in's. */
juce::MemoryBlock StateWith (const juce::ValueTree& mappings)
{
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    const auto tree = PluginTree (state);
    if (! tree.isValid())
        return {};
    return WithPluginTree (state, WithMappings (tree, mappings));
}

/** The controls the instance saves values of, but the gain knob. */
juce::StringArray SavedControls()
{
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    return ControlsSavedIn (PluginTree (state).getChildWithName ("pt").getChildWithName ("pd"));
}

/** One restore of a state with range(0) mappings per iteration, on a host thread while this (the message) thread
    dispatches and an audio thread plays; reports the longest block of the iteration's window. */
void BM_RestoreStall_Vst3 (benchmark::State& state)
{
    if (instance == nullptr)
    {
        state.SkipWithError ("the instance did not load");
        return;
    }
    const int count = (int) state.range (0);
    const auto written = ManyMappings (SavedControls(), count);
    const auto restored = StateWith (written);
    if (restored.isEmpty())
    {
        state.SkipWithError ("the state holds no chunk of the plug-in's");
        return;
    }

    // The audio thread plays from the first iteration to the last; each iteration reads the longest block of its
    // own window.
    std::atomic<bool> stopAudio { false }, watching { false };
    std::atomic<long> blocks { 0 }, preempted { 0 };
    std::atomic<double> longestUs { 0.0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, BLOCK);
        juce::MidiBuffer midi;
        // Paced as a host's audio thread is: one block per block's time.
        const auto period = std::chrono::microseconds ((long) (BLOCK * 1.0e6 / RATE));
        auto due = std::chrono::steady_clock::now();
        for (int block = 0; ! stopAudio; ++block)
        {
            std::this_thread::sleep_until (due);
            due = std::max (due + period, std::chrono::steady_clock::now() - period);
            midi.clear();
            midi.addEvent (juce::MidiMessage::controllerEvent (1, MANY_MAPPINGS_GAIN_CONTROLLER, block % 128), 0);
            buffer.clear();
            const long switchesBefore = InvoluntarySwitches();
            const auto begin = std::chrono::steady_clock::now();
            instance->processBlock (buffer, midi);
            const double us = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - begin).count();
            if (! watching)
                continue;
            ++blocks;
            if (InvoluntarySwitches() != switchesBefore)
                ++preempted;
            else if (us > longestUs)
                longestUs = us;
        }
    });

    // The instance plays a while before the first restore, as it would in a session.
    PumpMessagesFor (SETTLE_MS);
    double longestMs = 0.0, slowestRestoreMs = 0.0;
    for (auto _ : state)
    {
        longestUs = 0.0;
        watching = true;
        std::atomic<bool> restoring { true };
        const auto begin = juce::Time::getMillisecondCounterHiRes();
        std::thread host ([&] {
            const juce::MessageManagerLock hostHoldsTheMessageThread;
            instance->setStateInformation (restored.getData(), (int) restored.getSize());
            restoring = false;
        });
        while (restoring && juce::Time::getMillisecondCounterHiRes() - begin < RESTORE_TIMEOUT_MS)
            if (! juce::dispatchNextMessageOnSystemQueue (true))
                std::this_thread::sleep_for (std::chrono::milliseconds (1));
        host.join();
        const double restoreMs = juce::Time::getMillisecondCounterHiRes() - begin;
        DispatchPendingMessages();
        PumpMessagesFor (SETTLE_MS);
        watching = false;

        state.SetIterationTime (restoreMs / 1000.0);
        slowestRestoreMs = std::max (slowestRestoreMs, restoreMs);
        longestMs = std::max (longestMs, longestUs / 1000.0);

        // Every mapping restored, in its order, with its content.
        juce::MemoryBlock saved;
        instance->getStateInformation (saved);
        const auto mappings = PluginTree (saved).getChildWithName ("pt").getChildWithName ("mappings");
        if (! mappings.isEquivalentTo (written))
        {
            for (int i = 0; i < written.getNumChildren(); ++i)
                if (! mappings.getChild (i).isEquivalentTo (written.getChild (i)))
                {
                    std::printf ("%d of %d mappings saved; the first that differs:\n%s---\n%s", mappings.getNumChildren(),
                                 count, written.getChild (i).toXmlString().toRawUTF8(),
                                 mappings.getChild (i).toXmlString().toRawUTF8());
                    break;
                }
            everyMappingRestored = false;
            state.SkipWithError ("a mapping was not restored");
            break;
        }
    }
    stopAudio = true;
    audio.join();

    state.counters["longestBlockMs"] = longestMs;
    state.counters["restoreMs"] = slowestRestoreMs;
    state.counters["blocks"] = (double) blocks.load();
    state.counters["preemptedBlocks"] = (double) preempted.load();
    auto& longest = longestBlockMs[count];
    longest = std::max (longest, longestMs);
}

BENCHMARK (BM_RestoreStall_Vst3)
    ->ArgName ("mappings")
    ->Arg (20000)
    ->Arg (80000)
    ->Iterations (3)
    ->Unit (benchmark::kMillisecond)
    ->UseManualTime();
} // namespace

int main (int argc, char** argv)
{
    bool check = false;
    if (! InitialiseBenchmark (argc, argv, check))
        return 1;

    bool met = true, loaded = false;
    {
        home = std::make_unique<BenchHome>();
        juce::ScopedJuceInitialiser_GUI juce;
        instance = CreateInstance();
        loaded = instance != nullptr;
        if (! loaded)
            std::printf ("the instance did not load\n");
        DispatchPendingMessages();

        benchmark::RunSpecifiedBenchmarks();

        for (const auto& [count, longest] : longestBlockMs)
        {
            std::printf ("longest audio block while restoring %d mappings: %.2f ms (goal: under %.1f ms)\n", count,
                         longest, GOAL_MS);
            met = met && longest < GOAL_MS;
        }
        if (longestBlockMs.empty())
            met = false;

        if (instance != nullptr)
            instance->releaseResources();
        instance.reset();
        DispatchPendingMessages();
    }
    home.reset();
    benchmark::Shutdown();
    return ! loaded || ! everyMappingRestored || (check && ! met) ? 1 : 0;
}
