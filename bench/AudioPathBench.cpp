// The shell's cost per block: processBlock with the project's module loaded from its package, beside the module's
// DSP (its voices, mix and output filters) called directly into a buffer. Prints the ratio of the two per
// configuration. Counts the calls into the C heap (malloc, calloc, realloc, free, wherever they come from) inside the
// timed loops, also under a loaded block (busy MIDI, a learned controller, MPE, host automation); any heap call on
// the shell's path fails the run.

#include "core/AutomationParam.h"
#include "core/BrickwallFilter.h"
#include "core/interface/KXHost.h"
#include "core/interface/ModuleComponent.h"
#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "editor/GuiManager.h"
#include "gui/KXComponent.h"
#include "gui/KXContainer.h"
#include "midi/ControlMappingManager.h"
#include "midi/MPEManager.h"
#include "prefs/KXPrefs.h"

#include "BenchHome.h"
#include "LearnableControls.h"
#include "LeastTimeReporter.h"
#include "support/AllocationCounter.h"
#include "SynthVoice.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <map>
#include <new>
#include <thread>
#include <vector>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
constexpr double RATE = 48000.0;
constexpr int NOTES[] = { 48, 55, 60, 64, 67, 72, 76, 79 };

juce::MidiBuffer NoteOns()
{
    juce::MidiBuffer midi;
    for (const int note : NOTES)
        midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.7f), 0);
    return midi;
}

//==============================================================================
/** The module's DSP without the host interface: the same voices, mix, gain and output filters, written straight
    into the buffer. */
class DirectSynth
{
public:
    void Prepare (int factor)
    {
        oversampling = factor;
        for (auto& voice : voices)
        {
            voice.SetSettings (&settings);   // the panel's settings at their defaults, as the module's voices read them
            voice.Prepare (RATE * factor);
        }
        left.Design (factor);
        right.Design (factor);
        left.Reset();
        right.Reset();
        for (size_t i = 0; i < std::size (NOTES); ++i)
            voices[i].Start (NOTES[i], 0.7f, i + 1);
    }

    void Render (juce::AudioBuffer<float>& buffer)
    {
        auto* outLeft = buffer.getWritePointer (0);
        auto* outRight = buffer.getWritePointer (1);
        for (int frame = 0; frame < buffer.getNumSamples(); ++frame)
        {
            for (int step = 0; step < oversampling; ++step)
            {
                float l = 0.0f, r = 0.0f;
                for (size_t i = 0; i < voices.size(); ++i)
                {
                    const float sample = voices[i].Render();
                    const float pan = (i % 2 == 0) ? 0.4f : 0.6f;
                    l += sample * (1.0f - pan);
                    r += sample * pan;
                }
                double outL = l * GAIN * 0.2, outR = r * GAIN * 0.2;
                if (oversampling >= 2)
                {
                    outL = left.ProcessSample (outL);
                    outR = right.ProcessSample (outR);
                }
                if (step + 1 == oversampling)
                {
                    outLeft[frame] = (float) outL;
                    outRight[frame] = (float) outR;
                }
            }
        }
    }

private:
    static constexpr float GAIN = 5.0f * 0.4f;
    VoiceSettings settings;
    std::array<SynthVoice, 16> voices;
    BrickwallFilter left, right;
    int oversampling = 1;
};

//==============================================================================
std::unique_ptr<BenchHome> home;
std::unique_ptr<KxpluginAudioProcessor> processor;
std::map<std::string, double> nanosecondsPerBlock;
/** Heap calls on the shell's path over every benchmark; the run fails unless it is 0. */
long shellHeapCalls = 0;

/** Reports a timed loop's heap calls, split into allocations and frees. The counts are read before the counters
    are stored: storing them allocates on the counted thread. */
void ReportHeapCalls (benchmark::State& state, const ScopedAllocationCount& count)
{
    const auto calls = (double) count.Count(), allocations = (double) count.Allocations(),
               frees = (double) count.Frees();
    state.counters["heapCalls"] = calls;
    state.counters["allocations"] = allocations;
    state.counters["frees"] = frees;
}

void BM_Shell (benchmark::State& state)
{
    const int block = (int) state.range (0), factor = (int) state.range (1);
    if (processor == nullptr || processor->GetCore()->mModule == nullptr)
    {
        state.SkipWithError ("the module did not load");
        return;
    }

    processor->SetUserOversampling (factor);
    processor->prepareToPlay (RATE, block);
    juce::AudioBuffer<float> buffer (2, block);
    auto notes = NoteOns();
    processor->processBlock (buffer, notes);

    juce::MidiBuffer midi;
    midi.ensureSize (1024);
    {
        const ScopedAllocationCount count;
        for (auto _ : state)
        {
            processor->processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
        shellHeapCalls += count.Count();
        ReportHeapCalls (state, count);
    }
}

void BM_Direct (benchmark::State& state)
{
    const int block = (int) state.range (0), factor = (int) state.range (1);
    DirectSynth synth;
    synth.Prepare (factor);
    juce::AudioBuffer<float> buffer (2, block);

    const ScopedAllocationCount count;
    for (auto _ : state)
    {
        synth.Render (buffer);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    ReportHeapCalls (state, count);
}

/** A looping clip read through the host as a module's audio thread reads it, resampled from 44.1 kHz, in blocks
    whose size changes on every read: no read may allocate or reset the resampler. */
void BM_ClipRead (benchmark::State& state)
{
    constexpr int BLOCKS[] = { 64, 512, 100, 1024, 4096, 7, 2048, 333 };
    constexpr int CLIP_SAMPLES = 441000;
    auto* host = processor != nullptr ? processor->GetCore()->GetHost() : nullptr;
    if (host == nullptr)
    {
        state.SkipWithError ("no host interface");
        return;
    }

    ModuleSound record;
    const auto clip = host->ModuleSound_CreateSoundObject (&record);
    std::vector<float> left (CLIP_SAMPLES), right (CLIP_SAMPLES);
    for (int i = 0; i < CLIP_SAMPLES; ++i)
        left[(size_t) i] = right[(size_t) i] = (float) std::sin (i * 0.01);
    host->ModuleSound_LoadAudioData (clip, left.data(), right.data(), CLIP_SAMPLES, 44100);
    host->ModuleSound_SetLooping (clip, true);

    juce::int64 samples = 0;
    {
        const ScopedAllocationCount count;
        for (auto _ : state)
            for (const int block : BLOCKS)
            {
                const int read = host->ModuleSound_ReadSamples (clip, block, left.data(), right.data());
                // At the loop's end a read comes back short; the next one starts again.
                samples += read;
                benchmark::DoNotOptimize (left.data());
            }
        shellHeapCalls += count.Count();
        ReportHeapCalls (state, count);
    }
    host->ModuleComponent_FreeComponent (clip);
    state.SetItemsProcessed (samples);
}

BENCHMARK (BM_ClipRead);
BENCHMARK (BM_Shell)->ArgNames ({ "block", "factor" })->ArgsProduct ({ { 128, 512 }, { 1, 2, 4 } });
BENCHMARK (BM_Direct)->ArgNames ({ "block", "factor" })->ArgsProduct ({ { 128, 512 }, { 1, 2, 4 } });

//==============================================================================
constexpr int MAPPING_BLOCK = 128;
constexpr int NUM_MAPPINGS = 128;
constexpr int DENSE_EVENTS = 1000;
constexpr int DENSE_BUFFER_BYTES = 32768;

/** A dense block: 1,000 controller events over every controller number and channel. */
juce::MidiBuffer DenseControllerBlock()
{
    juce::MidiBuffer midi;
    midi.ensureSize (DENSE_BUFFER_BYTES);
    for (int i = 0; i < DENSE_EVENTS; ++i)
        midi.addEvent (juce::MidiMessage::controllerEvent (1 + i % 16, i % 128, (i * 7) % 128), i % MAPPING_BLOCK);
    return midi;
}

/** Maps controllers 0 to 127 over the panel's learnable controls, once. */
bool MapEveryController()
{
    auto* core = processor->GetCore();
    auto* container = core->GetGuiManager()->GetContainer();
    auto* mappings = core->GetControlMappingManager();
    const auto controls = LearnableControls (*container);
    if (controls.isEmpty())
        return false;
    mappings->ClearMappings (false);
    for (int number = 0; number < NUM_MAPPINGS; ++number)
    {
        CorvaneMapping::MapData record;
        record.controlType = MAP_TYPE_MIDI;
        record.message = std::make_unique<juce::MidiMessage> (juce::MidiMessage::controllerEvent (1, number, 0));
        record.controlName = controls[number % controls.size()]->name;
        record.controlID = controls[number % controls.size()]->id;
        mappings->AddMapping (record);
    }
    return true;
}

/** The mapping pass of one dense block on an audio thread of its own, the block refilled each time: range 0 is
    the refill alone (the baseline), 1 the pass applying 128 mappings, 2 the pass learning every controller for a
    knob. Allocations on that thread fail the run. */
void BM_MappingPass (benchmark::State& state)
{
    const int mode = (int) state.range (0);
    if (processor == nullptr || processor->GetCore()->mModule == nullptr || ! MapEveryController())
    {
        state.SkipWithError ("the module did not load");
        return;
    }
    processor->SetUserOversampling (1);
    processor->prepareToPlay (RATE, MAPPING_BLOCK);
    auto* mappings = processor->GetCore()->GetControlMappingManager();
    mappings->SetLearnMode (mode == 2);
    if (mode == 2)
        mappings->SetLearnControl (processor->GetCore()->GetGuiManager()->GetContainer()->GetKXComponentByName ("gain").get(),
                                   false);

    const auto dense = DenseControllerBlock();
    std::thread audio ([&] {
        juce::MidiBuffer block;
        block.ensureSize (DENSE_BUFFER_BYTES);
        const ScopedAllocationCount count;
        for (auto _ : state)
        {
            block.data.clearQuick();
            block.data.addArray (dense.data);
            if (mode != 0)
                processor->HandleLearnedControls (block);
            benchmark::DoNotOptimize (block.data.begin());
        }
        shellHeapCalls += count.Count();
        ReportHeapCalls (state, count);
    });
    audio.join();
    mappings->SetLearnMode (false);
}

BENCHMARK (BM_MappingPass)->ArgName ("mode")->DenseRange (0, 2);

//==============================================================================
constexpr int LOADED_BLOCK = 256;
constexpr int LOADED_EVENTS = 600;
constexpr int LOADED_CONTROLLER = 7;
constexpr int LOADED_MPE_CHANNEL = 2;

/** A busy block as a host hands it over: notes, their ends, unlearned controllers and pitch bends over channels 3
    to 16, the learned controller on channel 1 and the MPE note's pressure on channel 2. */
juce::MidiBuffer LoadedBlock()
{
    juce::MidiBuffer midi;
    midi.ensureSize (DENSE_BUFFER_BYTES);
    for (int i = 0; i < LOADED_EVENTS; ++i)
    {
        const int channel = 3 + i % 14, position = i * LOADED_BLOCK / LOADED_EVENTS, note = 36 + (i * 5) % 48;
        switch (i % 4)
        {
            case 0: midi.addEvent (juce::MidiMessage::noteOn (channel, note, 0.6f), position); break;
            case 1: midi.addEvent (juce::MidiMessage::noteOff (channel, note), position); break;
            case 2: midi.addEvent (juce::MidiMessage::controllerEvent (channel, 74, i % 128), position); break;
            default: midi.addEvent (juce::MidiMessage::pitchWheel (channel, (i * 97) % 16384), position);
        }
    }
    for (const int position : { 0, LOADED_BLOCK / 2, LOADED_BLOCK - 1 })
        midi.addEvent (juce::MidiMessage::controllerEvent (1, LOADED_CONTROLLER, position % 128), position);
    midi.addEvent (juce::MidiMessage::channelPressureChange (LOADED_MPE_CHANNEL, 90), 1);
    return midi;
}

/** processBlock on an audio thread of its own under a loaded block: the busy block above, a learned controller
    moving the gain knob, an MPE pressure assigned to it, and every bound parameter automated before each block as
    the VST3 wrapper does (the value, then the parameter's listeners). Heap calls on that thread fail the run. */
void BM_ShellLoaded (benchmark::State& state)
{
    auto* core = processor != nullptr ? processor->GetCore() : nullptr;
    auto* container = core != nullptr && core->mModule != nullptr ? core->GetContainer() : nullptr;
    auto gain = container != nullptr ? container->GetKXComponentByName ("gain") : nullptr;
    if (gain == nullptr)
    {
        state.SkipWithError ("the module did not load");
        return;
    }
    processor->SetUserOversampling (1);
    processor->prepareToPlay (RATE, LOADED_BLOCK);

    auto* mappings = core->GetControlMappingManager();
    mappings->ClearMappings (false);
    CorvaneMapping::MapData record;
    record.controlType = MAP_TYPE_MIDI;
    record.message = std::make_unique<juce::MidiMessage> (juce::MidiMessage::controllerEvent (1, LOADED_CONTROLLER, 0));
    record.controlName = gain->name;
    record.controlID = gain->id;
    mappings->AddMapping (record);

    KXPrefs::get()->mSupportsMPE = true;
    KXPrefs::get()->mSettings.bMPEMode = true;
    core->GetMPEManager()->NotifyPluginMPESettings();
    TMPEMapping assignment;
    assignment.controlID = gain->id;
    assignment.controlName = gain->name;
    assignment.component = gain.get();
    assignment.paramType = MPE_PARAM_Z;
    core->GetMPEManager()->AddOrUpdateMapping (gain.get(), assignment, false);

    std::vector<AutoParameter*> automated;
    for (int i = 0; i < container->GetNumKXComponents(); ++i)
        if (auto control = container->GetKXComponentAt (i);
            control != nullptr && control->autoParameter.load() != nullptr)
            automated.push_back (control->autoParameter.load());

    const auto loaded = LoadedBlock();
    core->mShownInEditor = true;
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, LOADED_BLOCK);
        juce::MidiBuffer midi;
        midi.ensureSize (DENSE_BUFFER_BYTES);
        // The MPE note starts before the timed loop; its pressure moves in every block.
        midi.addEvent (juce::MidiMessage::noteOn (LOADED_MPE_CHANNEL, 60, 0.8f), 0);
        processor->processBlock (buffer, midi);
        int block = 0;
        const ScopedAllocationCount count;
        for (auto _ : state)
        {
            const float value = (float) (block++ % 50) / 50.0f;
            for (auto* parameter : automated)
            {
                parameter->setValue (value);
                parameter->sendValueChangedMessageToListeners (value);
            }
            midi.data.clearQuick();
            midi.data.addArray (loaded.data);
            processor->processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
        shellHeapCalls += count.Count();
        ReportHeapCalls (state, count);
    });
    audio.join();
    core->mShownInEditor = false;
    core->mMidiActivityPending = false;
    mappings->ClearMappings (false);
    core->GetMPEManager()->RemoveMapping (gain.get(), false);
    KXPrefs::get()->mSettings.bMPEMode = false;
    core->GetMPEManager()->NotifyPluginMPESettings();
}

BENCHMARK (BM_ShellLoaded);

//==============================================================================
constexpr int STORM_BLOCK = 256;
/** Of each restore-storm run, the longest block and the 99.9th percentile, in microseconds: from the runs with the
    most iterations (not the runs that only size the loop), the least over the repetitions. */
struct StormBlocks
{
    juce::int64 iterations = 0;
    double longestUs = 0.0, percentileUs = 0.0;
};
std::map<int, StormBlocks> stormBlocks;
/** Block times are counted in whole microseconds up to this; longer ones in the last bucket. */
constexpr int STORM_HISTOGRAM_US = 100000;

/** Audio blocks with every bound parameter automated at each block, as a host's audio thread renders them; with
    range 1, two threads restore the state over and over meanwhile, as hosts do from their own threads. Reports the
    longest block: a restore must not hold the audio thread up. Allocations on the audio thread fail the run. */
void BM_RestoreStorm (benchmark::State& state)
{
    const bool storm = state.range (0) != 0;
    if (processor == nullptr || processor->GetCore()->mModule == nullptr)
    {
        state.SkipWithError ("the module did not load");
        return;
    }
    processor->SetUserOversampling (1);
    processor->prepareToPlay (RATE, STORM_BLOCK);
    std::vector<juce::AudioProcessorParameter*> bound;
    for (auto* parameter : processor->getParameters())
        if (parameter->isMetaParameter())
            bound.push_back (parameter);
    juce::MemoryBlock saved;
    processor->getStateInformation (saved);

    std::atomic<bool> stop { false };
    std::vector<std::thread> restorers;
    for (int t = 0; storm && t < 2; ++t)
        restorers.emplace_back ([&] {
            while (! stop)
                processor->setStateInformation (saved.getData(), (int) saved.getSize());
        });

    double longestUs = 0.0;
    std::vector<juce::uint32> histogram ((size_t) STORM_HISTOGRAM_US + 1, 0);
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, STORM_BLOCK);
        juce::MidiBuffer midi;
        midi.ensureSize (1024);
        float value = 0.0f;
        const ScopedAllocationCount count;
        for (auto _ : state)
        {
            const auto begin = juce::Time::getHighResolutionTicks();
            value = value > 0.9f ? 0.0f : value + 0.01f;
            for (auto* parameter : bound)
                parameter->setValue (value);
            processor->processBlock (buffer, midi);
            const auto us = juce::Time::highResolutionTicksToSeconds (juce::Time::getHighResolutionTicks() - begin) * 1.0e6;
            longestUs = std::max (longestUs, us);
            ++histogram[(size_t) std::min ((double) STORM_HISTOGRAM_US, us)];
            benchmark::DoNotOptimize (buffer.getReadPointer (0));
        }
        shellHeapCalls += count.Count();
        ReportHeapCalls (state, count);
    });
    audio.join();
    stop = true;
    for (auto& restorer : restorers)
        restorer.join();

    const auto iterations = (juce::int64) state.iterations();
    double percentileUs = 0.0;
    for (juce::int64 seen = 0; percentileUs < STORM_HISTOGRAM_US; ++percentileUs)
        if ((seen += histogram[(size_t) percentileUs]) * 1000 >= iterations * 999)
            break;
    state.counters["longestBlockUs"] = longestUs;
    state.counters["p999BlockUs"] = percentileUs;

    auto& kept = stormBlocks[(int) state.range (0)];
    if (iterations > kept.iterations)
        kept = { iterations, longestUs, percentileUs };
    else if (iterations == kept.iterations)
        kept = { iterations, std::min (kept.longestUs, longestUs), std::min (kept.percentileUs, percentileUs) };
}
BENCHMARK (BM_RestoreStorm)->ArgName ("restores")->DenseRange (0, 1)->UseRealTime();

} // namespace

int main (int argc, char** argv)
{
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        home = std::make_unique<BenchHome>();
        processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));

        LeastTimeReporter reporter (nanosecondsPerBlock);
        benchmark::RunSpecifiedBenchmarks (&reporter);

        std::printf ("\nshell / direct, CPU time per block:\n");
        for (const int block : { 128, 512 })
            for (const int factor : { 1, 2, 4 })
            {
                const auto suffix = "/block:" + std::to_string (block) + "/factor:" + std::to_string (factor);
                const auto shell = nanosecondsPerBlock.find ("BM_Shell" + suffix);
                const auto direct = nanosecondsPerBlock.find ("BM_Direct" + suffix);
                if (shell != nanosecondsPerBlock.end() && direct != nanosecondsPerBlock.end() && direct->second > 0)
                    std::printf ("  block %3d, factor %d: %.3f  (goal: at most 1.05)\n", block, factor,
                                 shell->second / direct->second);
            }

        const auto refill = nanosecondsPerBlock.find ("BM_MappingPass/mode:0");
        const double blockNanoseconds = MAPPING_BLOCK / RATE * 1.0e9;
        for (const auto& [mode, name] : { std::pair { 1, "applying 128 mappings" }, std::pair { 2, "learning" } })
        {
            const auto pass = nanosecondsPerBlock.find ("BM_MappingPass/mode:" + std::to_string (mode));
            if (refill != nanosecondsPerBlock.end() && pass != nanosecondsPerBlock.end())
                std::printf ("mapping pass, %s, 1,000 events: %.2f %% of a %d-sample block at 48 kHz (goal: under 5 %%)\n",
                             name, 100.0 * (pass->second - refill->second) / blockNanoseconds, MAPPING_BLOCK);
        }

        const auto calm = stormBlocks.find (0), storm = stormBlocks.find (1);
        if (calm != stormBlocks.end() && storm != stormBlocks.end() && calm->second.longestUs > 0.0)
        {
            std::printf ("longest audio block during a restore storm / without restores: %.0f us / %.0f us = %.2f "
                         "(goal: at most 1.5)\n",
                         storm->second.longestUs, calm->second.longestUs, storm->second.longestUs / calm->second.longestUs);
            std::printf ("99.9th percentile of the blocks, the same: %.0f us / %.0f us\n", storm->second.percentileUs,
                         calm->second.percentileUs);
        }

        if (processor == nullptr || processor->GetCore()->mModule == nullptr)
        {
            std::printf ("the module did not load\n");
            result = 1;
        }
        std::printf ("heap calls on the audio path (malloc, calloc, realloc, free): %ld\n", shellHeapCalls);
        if (shellHeapCalls != 0)
            result = 1;

        processor.reset();
        home.reset();
    }
    benchmark::Shutdown();
    return result;
}
