// The audio thread beside a panel that repaints while learning: 10,000 mappings, learn mode on, an audio thread
// playing blocks with controllers in them (each takes the mapping manager's lock), and the message thread either
// idle or painting the whole editor again and again (every learnable control draws its learn overlay). Each run
// records its longest block; the fastest of the repetitions stands for each side. Blocks during which the scheduler
// took the audio thread off its core for another thread (an involuntary context switch, as on a machine with every
// core busy) are left out: they measure the machine's load, not the shell. Waiting for a lock is a voluntary switch
// and stays in.
//
// The goal: the longest block while the panel repaints stays within 1.2 times the longest block without repaints.
// The program prints the ratio; with --check it fails when the goal is missed.

#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "editor/GuiManager.h"
#include "gui/KXComponent.h"
#include "gui/KXContainer.h"
#include "midi/ControlMappingManager.h"

#include "BenchArguments.h"
#include "BenchHome.h"
#include "LearnableControls.h"
#include "MessageLoop.h"
#include "Preemption.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <thread>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();


namespace
{
constexpr double RATE = 48000.0;
constexpr int BLOCK = 256;
constexpr int NUM_MAPPINGS = 10000;
constexpr int BLOCKS_PER_RUN = 3000;
constexpr int CONTROLLERS_PER_BLOCK = 8;
constexpr double GOAL_RATIO = 1.2;

std::unique_ptr<BenchHome> home;
std::unique_ptr<KxpluginAudioProcessor> processor;
std::unique_ptr<juce::AudioProcessorEditor> editor;

/** Per side (0 idle, 1 repainting), the shortest of the runs' longest blocks, in microseconds. */
std::map<int, double> longestBlockUs;

/** Maps NUM_MAPPINGS controller sources over the panel's learnable controls; false without the module's panel. */
bool MapManyControllers()
{
    auto* core = processor->GetCore();
    auto* container = core->GetGuiManager()->GetContainer();
    auto* mappings = core->GetControlMappingManager();
    const auto controls = LearnableControls (*container);
    if (controls.isEmpty())
        return false;
    mappings->ClearMappings (false);
    for (int i = 0; i < NUM_MAPPINGS; ++i)
    {
        CorvaneMapping::MapData record;
        record.controlType = MAP_TYPE_MIDI;
        record.message = std::make_unique<juce::MidiMessage> (
            juce::MidiMessage::controllerEvent (1 + i / 128 % 16, i % 128, 0));
        record.controlName = controls[i % controls.size()]->name;
        record.controlID = controls[i % controls.size()]->id;
        mappings->AddMapping (record);
    }
    DispatchPendingMessages();
    return mappings->NumMappings() == NUM_MAPPINGS;
}

/** One run: BLOCKS_PER_RUN blocks on an audio thread of its own while this (the message) thread stays idle
    (range 0) or paints the whole editor again and again (range 1). Reports the run's longest block. */
void BM_LongestBlock (benchmark::State& state)
{
    const bool repaint = state.range (0) != 0;
    if (editor == nullptr)
    {
        state.SkipWithError ("the module did not load");
        return;
    }

    juce::MidiBuffer controllers;
    for (int i = 0; i < CONTROLLERS_PER_BLOCK; ++i)
        controllers.addEvent (juce::MidiMessage::controllerEvent (1, 20 + i, i * 16), i * BLOCK / CONTROLLERS_PER_BLOCK);

    std::atomic<bool> done { false };
    double longest = 0.0;
    long preempted = 0;
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, BLOCK);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        int block = 0;
        for (auto _ : state)
        {
            midi.data.clearQuick();
            midi.data.addArray (controllers.data);
            if (block % 64 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.7f), 0);
            if (block % 64 == 32)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60), 0);
            ++block;
            const long switchesBefore = InvoluntarySwitches();
            const auto begin = std::chrono::steady_clock::now();
            processor->processBlock (buffer, midi);
            const double us = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - begin).count();
            if (InvoluntarySwitches() != switchesBefore)
                ++preempted;
            else
                longest = std::max (longest, us);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
        done = true;
    });

    juce::Image frame (juce::Image::ARGB, std::max (1, editor->getWidth()), std::max (1, editor->getHeight()), true);
    long paints = 0;
    while (! done)
    {
        if (repaint)
        {
            juce::Graphics g (frame);
            editor->paintEntireComponent (g, false);
            ++paints;
        }
        else
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    }
    audio.join();

    state.counters["longestBlockUs"] = longest;
    state.counters["paints"] = (double) paints;
    state.counters["preemptedBlocks"] = (double) preempted;
    const auto [entry, added] = longestBlockUs.try_emplace (repaint ? 1 : 0, longest);
    if (! added)
        entry->second = std::min (entry->second, longest);
}

BENCHMARK (BM_LongestBlock)
    ->ArgName ("repaint")
    ->Arg (0)
    ->Arg (1)
    ->Iterations (BLOCKS_PER_RUN)
    ->Repetitions (5)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime();
} // namespace

int main (int argc, char** argv)
{
    bool check = false;
    if (! InitialiseBenchmark (argc, argv, check))
        return 1;

    bool met = false, loaded = false;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        home = std::make_unique<BenchHome>();
        processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
        processor->setRateAndBufferSizeDetails (RATE, BLOCK);
        processor->prepareToPlay (RATE, BLOCK);
        if (processor->GetCore()->mModule != nullptr)
        {
            editor.reset (processor->createEditor());
            DispatchPendingMessages();
        }
        if (editor == nullptr || ! MapManyControllers())
        {
            std::printf ("the module did not load\n");
            editor.reset();
        }
        else
        {
            loaded = true;
            // Learning without a target: every mapped control shows its overlay, and the controllers pass through.
            processor->GetCore()->GetControlMappingManager()->SetLearnMode (true);
            DispatchPendingMessages();
        }

        benchmark::RunSpecifiedBenchmarks();

        const auto idle = longestBlockUs.find (0), repainting = longestBlockUs.find (1);
        if (idle != longestBlockUs.end() && repainting != longestBlockUs.end() && idle->second > 0.0)
        {
            const double ratio = repainting->second / idle->second;
            std::printf ("longest audio block with %d mappings while learning: %.1f us idle, %.1f us while the panel "
                         "repaints: %.2f (goal: at most %.1f)\n",
                         NUM_MAPPINGS, idle->second, repainting->second, ratio, GOAL_RATIO);
            met = ratio <= GOAL_RATIO;
        }

        if (editor != nullptr)
            processor->GetCore()->GetControlMappingManager()->SetLearnMode (false);
        editor.reset();
        processor->releaseResources();
        processor.reset();
        home.reset();
    }
    benchmark::Shutdown();
    return ! loaded || (check && ! met) ? 1 : 0;
}
