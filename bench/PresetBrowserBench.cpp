// The preset browser over 10,000 presets: laying its lists out again (the category column and the preset columns
// of "<All Presets>"), opening it, and one keystroke of a search word with the browser open (the manager's rebuild
// and the browser's layout). The goal for each is under 16 ms, one frame.

#include "PresetBenchHome.h"
#include "core/base/MessageConstants.h"
#include "presets/PresetDB.h"
#include "presets/PresetDropList.h"
#include "presets/PresetManager.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

namespace
{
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
    const juce::String word ("shimmer");
    manager->ShowPresetDropDown (parent.get(), { 0, 0 });
    int keystrokes = 0;
    double typingMs = 0.0;
    for (auto _ : state)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        for (int length = 1; length <= word.length(); ++length, ++keystrokes)
            manager->SetSearchString (word.substring (0, length));
        typingMs += juce::Time::getMillisecondCounterHiRes() - start;
        state.PauseTiming();
        manager->SetSearchString ({});
        state.ResumeTiming();
    }
    state.counters["msPerKeystroke"] = keystrokes > 0 ? typingMs / keystrokes : 0.0;
    Browser().HideDropList (false);
}

BENCHMARK (BM_PresetBrowser_RefreshAllPresets)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_PresetBrowser_OpenAfterTheListsChanged)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_PresetBrowser_TypeSearchWord)->Unit (benchmark::kMillisecond)->UseRealTime();

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    PresetBenchHome home;

    WriteBenchPresets (juce::File (PresetDB::GetDefaultPresetFolder()));
    manager = std::make_unique<PresetManager> (nullptr, ".qz731preset");
    PresetManager::presetDB->Load();
    while (PresetManager::presetDB->IsScanning())
        juce::Thread::sleep (1);
    manager->RebuildAll (COLLECTION_ALL);
    parent = std::make_unique<juce::Component>();
    parent->setSize (PARENT_WIDTH, PARENT_HEIGHT);

    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    parent.reset();
    manager.reset();
    return 0;
}
