// The audio thread while the mappings are edited: the shell in-process with its editor and the QWERTY panel open,
// 80,000 learnt mappings restored, and an audio thread playing 5 ms blocks that each carry a controller mapped to 20
// controls (a note now and then from the QWERTY panel among them). Meanwhile the message thread, round after round,
// learns a computer key for a knob, presses and releases it and other keys on the QWERTY panel, sorts the mapping
// table by a number column and by a text column, and unlearns the knob. A second run learns MIDI instead: a host
// thread saves the plug-in state without pause while, round after round, the message thread makes a knob the learn
// target and the audio thread's blocks carry a new controller until the knob's mapping is that controller (learnt on
// the audio thread, or kept waiting while a save reads the list and learnt on the message thread). The longest block
// counts; blocks during which
// the scheduler took the audio thread off its core for another thread (an involuntary context switch, as on a
// machine with every core busy) are left out: they measure the machine's load, not the shell. Waiting for a lock is
// a voluntary switch and stays in. The audio thread's heap calls are counted over the whole run.
//
// The goals: no block over GOAL_MS and no heap call on the audio thread. The program prints both; with --check it
// fails when either is missed. It fails whenever the instance does not load or an edit does not arrive whole.

#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "editor/GuiManager.h"
#include "gui/KXComponent.h"
#include "gui/KXContainer.h"
#include "midi/ControlMappingManager.h"
#include "midi/MTK.h"

#include "BenchArguments.h"
#include "BenchHome.h"
#include "MessageLoop.h"
#include "Preemption.h"
#include "support/AllocationCounter.h"
#include "support/ManyMappings.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();


namespace
{
constexpr double RATE = 48000.0;
/** 5 ms at RATE. */
constexpr int BLOCK = 240;
constexpr double GOAL_MS = 5.0;
constexpr int NUM_MAPPINGS = 80000;
/** The controller's mappings: more than one pass over the list collects at once. */
constexpr int FAN_OUT = 20;
constexpr int PRESSES_PER_ROUND = 20;
/** How long blocks are watched after each round's messages are done. */
constexpr int SETTLE_MS = 300;
/** How long a learnt controller may take to become the target's mapping. */
constexpr int LEARN_DEADLINE_MS = 5000;
/** The controllers learnt in turn, from this number on: none of them is the gain's. */
constexpr int FIRST_LEARNT_CONTROLLER = 20, NUM_LEARNT_CONTROLLERS = 40;
constexpr int LEARNT_CHANNEL = 2;

std::unique_ptr<BenchHome> home;
std::unique_ptr<KxpluginAudioProcessor> processor;
std::unique_ptr<juce::AudioProcessorEditor> editor;

double longestBlockMs = 0.0;
long audioHeapCalls = -1;
bool everyEditWhole = true;

ControlMappingManager& Mappings() { return *processor->GetCore()->GetControlMappingManager(); }

/** The panel's learnable controls; `knobs` receives the continuous ones but the gain knob. */
juce::Array<KXComponent*> LearnableControls (juce::Array<KXComponent*>& knobs)
{
    auto* container = processor->GetCore()->GetGuiManager()->GetContainer();
    juce::Array<KXComponent*> controls;
    for (int i = 0; i < container->GetNumKXComponents(); ++i)
        if (auto control = container->GetKXComponentAt (i); control != nullptr && control->isValueControl
                                                             && control->controllerID >= 0)
        {
            controls.add (control.get());
            if (control->name != "gain" && control->valueModel.GetKind() == ControlValueModel::Kind::number)
                knobs.add (control.get());
        }
    return controls;
}

/** Restores NUM_MAPPINGS mappings as a host does, then maps the gain's controller to FAN_OUT controls in all. */
bool MapManyControls (const juce::Array<KXComponent*>& controls)
{
    juce::StringArray names;
    for (auto* control : controls)
        if (control->name != "gain")
            names.add (control->name);
    if (names.isEmpty())
        return false;

    juce::MemoryBlock state;
    processor->getStateInformation (state);
    const auto tree = WithMappings (juce::ValueTree::readFromData (state.getData(), state.getSize()),
                                    ManyMappings (names, NUM_MAPPINGS));
    juce::MemoryOutputStream restored;
    tree.writeToStream (restored);
    processor->setStateInformation (restored.getData(), (int) restored.getDataSize());

    for (int i = 1; i < FAN_OUT; ++i)
    {
        auto* control = controls[i % controls.size()];
        CorvaneMapping::MapData record;
        record.controlType = MAP_TYPE_MIDI;
        record.message = std::make_unique<juce::MidiMessage> (
            juce::MidiMessage::controllerEvent (1, MANY_MAPPINGS_GAIN_CONTROLLER, 0));
        record.controlName = control->name;
        record.controlID = control->id;
        Mappings().AddMapping (record);
    }
    DispatchPendingMessages();
    return Mappings().NumMappings() == NUM_MAPPINGS + FAN_OUT - 1;
}

/** A computer key going down and up on the QWERTY panel: the mapping manager's key listener first, as the editor
    window calls its listeners, then the panel's keyboard. */
void PressKey (int code, MTK* panel)
{
    const juce::KeyPress key (code, {}, (juce::juce_wchar) code);
    Mappings().keyPressed (key, editor.get());
    if (panel != nullptr)
        panel->keyPressed (key, editor.get());
    DispatchPendingMessages();
    Mappings().OnKeyboardMessage (code, false);
    if (panel != nullptr)
        panel->keyStateChanged (false, editor.get());
}

/** A host's audio thread playing 5 ms blocks from its making to Stop, paced as a host paces them: each block carries
    the gain's controller unless `resting`, and the controller `learnt` while it is 0 or more. The longest block not
    preempted and the heap calls over the whole run count. */
struct AudioPlayer
{
    std::atomic<bool> stop { false }, resting { false };
    std::atomic<int> learnt { -1 };
    std::atomic<long> blocks { 0 }, preempted { 0 }, heapCalls { -1 };
    std::atomic<double> longestUs { 0.0 };
    std::thread thread { [this] { Play(); } };

    void Play()
    {
        juce::AudioBuffer<float> buffer (2, BLOCK);
        juce::MidiBuffer midi;
        midi.ensureSize (4096);
        const auto period = std::chrono::microseconds ((long) (BLOCK * 1.0e6 / RATE));
        auto due = std::chrono::steady_clock::now();
        const ScopedAllocationCount counted;
        for (int block = 0; ! stop; ++block)
        {
            std::this_thread::sleep_until (due);
            due = std::max (due + period, std::chrono::steady_clock::now() - period);
            midi.clear();
            if (! resting)
                midi.addEvent (juce::MidiMessage::controllerEvent (1, MANY_MAPPINGS_GAIN_CONTROLLER, block % 128), 0);
            if (const int number = learnt; number >= 0)
                midi.addEvent (juce::MidiMessage::controllerEvent (LEARNT_CHANNEL, number, block % 128), 0);
            buffer.clear();
            const long switchesBefore = InvoluntarySwitches();
            const auto begin = std::chrono::steady_clock::now();
            processor->processBlock (buffer, midi);
            const double us = std::chrono::duration<double, std::micro> (std::chrono::steady_clock::now() - begin).count();
            ++blocks;
            if (InvoluntarySwitches() != switchesBefore)
                ++preempted;
            else if (us > longestUs)
                longestUs = us;
        }
        heapCalls = counted.Count();
    }

    /** Returns once a block that began after the call has ended: a block under way may still carry what changed. */
    void WaitForNextBlock()
    {
        const long seen = blocks;
        while (blocks < seen + 2)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }

    /** Ends the playing and reports it, in `state` and in the program's totals. */
    void Stop (benchmark::State& state)
    {
        stop = true;
        thread.join();
        longestBlockMs = std::max (longestBlockMs, longestUs / 1000.0);
        audioHeapCalls = std::max (audioHeapCalls, heapCalls.load());
        state.counters["longestBlockMs"] = longestUs / 1000.0;
        state.counters["audioHeapCalls"] = (double) heapCalls.load();
        state.counters["blocks"] = (double) blocks.load();
        state.counters["preemptedBlocks"] = (double) preempted.load();
    }
};

/** One round of edits per iteration on this (the message) thread while an audio thread plays from the first
    iteration to the last; reports the longest block over all of them. */
void BM_MappingEdits (benchmark::State& state)
{
    juce::Array<KXComponent*> knobs;
    const auto controls = LearnableControls (knobs);
    if (editor == nullptr || knobs.isEmpty())
    {
        state.SkipWithError ("the module did not load");
        return;
    }
    auto* panel = processor->GetCore()->GetGuiManager()->GetMTK();

    // While a key is learnt the controller rests: it would be learnt for the knob otherwise.
    AudioPlayer audio;
    PumpMessagesFor (SETTLE_MS);
    int round = 0;
    for (auto _ : state)
    {
        const auto begin = juce::Time::getMillisecondCounterHiRes();
        auto* knob = knobs[round % knobs.size()];
        const int key = 'a' + round % 26;
        ++round;

        // A key learnt for the knob: it replaces the knob's first mapping and comes last.
        const int before = Mappings().NumMappings();
        audio.resting = true;
        audio.WaitForNextBlock();
        Mappings().SetLearnMode (true);
        Mappings().SetLearnControl (knob, false);
        // The mapping manager's key listener only: a note of the panel's would reach the audio thread and be learnt.
        PressKey (key, nullptr);
        Mappings().SetLearnMode (false);
        audio.resting = false;
        CorvaneMapping newest (processor->GetCore());
        if (Mappings().NumMappings() != before || ! Mappings().FindNewestMappingOf (knob->id, newest)
            || newest.data.controlType != MAP_TYPE_KEYBOARD || newest.data.keycode != key)
            everyEditWhole = false;

        // The learnt key and others pressed on the QWERTY panel, a little apart.
        for (int press = 0; press < PRESSES_PER_ROUND; ++press)
        {
            PressKey (press % 2 == 0 ? key : 'a' + (key - 'a' + press) % 26, panel);
            PumpMessagesFor (5);
        }

        // The table sorted by a number column, then by a text column.
        Mappings().sortOrderChanged (ControlMappingManager::COLUMN_MIN, round % 2 == 0);
        Mappings().sortOrderChanged (ControlMappingManager::COLUMN_NAME, round % 2 != 0);
        Mappings().UnlearnControl (knob);
        if (Mappings().NumMappings() != before - 1)
            everyEditWhole = false;
        DispatchPendingMessages();
        state.SetIterationTime ((juce::Time::getMillisecondCounterHiRes() - begin) / 1000.0);
        PumpMessagesFor (SETTLE_MS);
    }
    audio.Stop (state);
}

BENCHMARK (BM_MappingEdits)->Iterations (4)->Unit (benchmark::kMillisecond)->UseManualTime();

/** Whether the control's newest mapping is the learnt controller `number`. */
bool NewestIsLearnt (const KXComponent& control, int number)
{
    CorvaneMapping newest (processor->GetCore());
    if (! Mappings().FindNewestMappingOf (control.id, newest) || newest.data.message == nullptr)
        return false;
    const auto& source = *newest.data.message;
    return newest.data.controlType == MAP_TYPE_MIDI && source.isController() && source.getControllerNumber() == number;
}

/** One MIDI learn per iteration, a host thread saving the state without pause from the first iteration to the last,
    while an audio thread plays. */
void BM_MidiLearnBesideSaves (benchmark::State& state)
{
    juce::Array<KXComponent*> knobs;
    LearnableControls (knobs);
    if (editor == nullptr || knobs.isEmpty())
    {
        state.SkipWithError ("the module did not load");
        return;
    }

    std::atomic<bool> stopSaving { false };
    std::atomic<long> saves { 0 };
    std::thread host ([&] {
        juce::MemoryBlock saved;
        while (! stopSaving)
        {
            processor->getStateInformation (saved);
            ++saves;
        }
    });
    AudioPlayer audio;
    PumpMessagesFor (SETTLE_MS);
    int round = 0;
    for (auto _ : state)
    {
        const auto begin = juce::Time::getMillisecondCounterHiRes();
        auto* knob = knobs[round % knobs.size()];
        const int number = FIRST_LEARNT_CONTROLLER + round % NUM_LEARNT_CONTROLLERS;
        ++round;

        // The gain's controller rests while learning, or it would be learnt; the new one plays until it is the knob's.
        audio.resting = true;
        audio.WaitForNextBlock();
        Mappings().SetLearnMode (true);
        Mappings().SetLearnControl (knob, false);
        audio.learnt = number;
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + LEARN_DEADLINE_MS;
        while (! NewestIsLearnt (*knob, number) && juce::Time::getMillisecondCounterHiRes() < deadline)
            PumpMessagesFor (5);
        audio.learnt = -1;
        audio.WaitForNextBlock();
        Mappings().SetLearnMode (false);
        audio.resting = false;
        if (! NewestIsLearnt (*knob, number))
            everyEditWhole = false;
        DispatchPendingMessages();
        state.SetIterationTime ((juce::Time::getMillisecondCounterHiRes() - begin) / 1000.0);
        PumpMessagesFor (SETTLE_MS);
    }
    audio.Stop (state);
    stopSaving = true;
    host.join();
    state.counters["saves"] = (double) saves.load();
}

BENCHMARK (BM_MidiLearnBesideSaves)->Iterations (6)->Unit (benchmark::kMillisecond)->UseManualTime();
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
        juce::Array<KXComponent*> knobs;
        if (editor == nullptr || ! MapManyControls (LearnableControls (knobs)))
        {
            std::printf ("the module did not load\n");
            editor.reset();
        }
        else
        {
            loaded = true;
            auto* gui = processor->GetCore()->GetGuiManager();
            if (gui->GetMTK() == nullptr || ! gui->GetMTK()->IsOpen())
                gui->ToggleMTK();
            DispatchPendingMessages();
        }

        benchmark::RunSpecifiedBenchmarks();

        std::printf ("longest audio block while editing and learning beside %d mappings: %.2f ms (goal: under %.1f ms); heap calls on the "
                     "audio thread: %ld (goal: none)\n",
                     NUM_MAPPINGS, longestBlockMs, GOAL_MS, audioHeapCalls);
        met = loaded && longestBlockMs < GOAL_MS && audioHeapCalls == 0;
        if (! everyEditWhole)
            std::printf ("an edit did not arrive whole\n");

        editor.reset();
        processor->releaseResources();
        processor.reset();
        DispatchPendingMessages();
        home.reset();
    }
    benchmark::Shutdown();
    return ! loaded || ! everyEditWhole || (check && ! met) ? 1 : 0;
}
