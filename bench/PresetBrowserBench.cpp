// The preset browser over 10,000 presets: laying its lists out again (the category column and the preset columns
// of "<All Presets>"), the manager's rebuild of every list with the browser open, opening it, and one keystroke of a
// search word with the browser open (the manager's rebuild and the browser's layout). The goal for each is under
// 16 ms, one frame; with --check the program fails when the keystroke misses it in the message thread's CPU time.

#include "BenchArguments.h"
#include "PresetBenchHome.h"
#include "core/base/MessageConstants.h"
#include "presets/PresetDB.h"
#include "presets/PresetDropList.h"
#include "presets/PresetManager.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>
#include <memory>

namespace
{
constexpr double FRAME_MS = 16.0;
/** CPU milliseconds per keystroke of the last run of the typing benchmark. */
double keystrokeMs = 0.0;

/** The editor the browser drops down into. */
constexpr int PARENT_WIDTH = 1100;
constexpr int PARENT_HEIGHT = 700;

std::unique_ptr<PresetManager> manager;
std::unique_ptr<juce::Component> parent;

PresetDropList& Browser()
{
    return manager->GetBrowser();
}
} // namespace

static void BM_PresetBrowser_RefreshAllPresets (benchmark::State& state)
{
    manager->ShowPresetDropDown (parent.get(), { 0, 0 });
    for (auto _ : state)
        Browser().RefreshAll();
    state.counters["columns"] = Browser().presetColumns.GetNumColumns();
    Browser().HideDropList (false);
}

/** The manager's rebuild of every list with the browser open: the lists, then the browser's layout. */
static void BM_PresetBrowser_RebuildAllWhileOpen (benchmark::State& state)
{
    manager->ShowPresetDropDown (parent.get(), { 0, 0 });
    for (auto _ : state)
        manager->RebuildAll (COLLECTION_ALL);
    state.counters["listed"] = manager->NumPresetsInCurrentCategory();
    Browser().HideDropList (false);
}

static void BM_PresetBrowser_OpenAfterTheListsChanged (benchmark::State& state)
{
    for (auto _ : state)
    {
        Browser().RefreshAll(); // while closed: marks the layout as due
        manager->ShowPresetDropDown (parent.get(), { 0, 0 });
        state.PauseTiming();
        Browser().HideDropList (false);
        state.ResumeTiming();
    }
}

static void BM_PresetBrowser_TypeSearchWord (benchmark::State& state)
{
    manager->ShowPresetDropDown (parent.get(), { 0, 0 });
    keystrokeMs = TypeWordPerKeystroke (state, *manager, "shimmer");
    Browser().HideDropList (false);
}

BENCHMARK (BM_PresetBrowser_RefreshAllPresets)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_PresetBrowser_RebuildAllWhileOpen)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_PresetBrowser_OpenAfterTheListsChanged)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_PresetBrowser_TypeSearchWord)->Unit (benchmark::kMillisecond)->UseRealTime();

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
        parent = std::make_unique<juce::Component>();
        parent->setSize (PARENT_WIDTH, PARENT_HEIGHT);
        if (benchmark::RunSpecifiedBenchmarks() > 0 && keystrokeMs > 0.0)
        {
            std::printf ("\nsearch keystroke with the browser open (lists and layout), CPU time: %.2f ms (goal: under "
                         "%.0f ms)\n",
                         keystrokeMs, FRAME_MS);
            met = keystrokeMs < FRAME_MS;
        }
        parent.reset();
        manager.reset();
    }
    benchmark::Shutdown();
    return check && ! met ? 1 : 0;
}
