// The preset database over 10,000 presets in 50 collections: the first scan, the start-up from the caches and a
// rescan after touching 1 % of the files. Reports presets per second and the process's peak resident memory.

#include "PresetBenchHome.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"

#include <benchmark/benchmark.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <sys/resource.h>

namespace
{
// Four categories of 50 presets in each of 50 collections give 50 * 4 * 50 = 10,000 files, of
// which 10,000 / 100 = 100 are touched per rescan.
constexpr int COLLECTIONS = 50;
constexpr int CATEGORIES_PER_COLLECTION = 4;
constexpr int PRESETS_PER_CATEGORY = 50;
constexpr int PRESETS = COLLECTIONS * CATEGORIES_PER_COLLECTION * PRESETS_PER_CATEGORY;
constexpr int TOUCHED = PRESETS / 100;

// Ignores its messages; the one instance is what each benchmark passes to both Attach and Detach.
struct Listener : juce::ActionListener
{
    void actionListenerCallback (const juce::String&) override {}
} listener;

juce::File UserFolder()
{
    return juce::File (PresetDB::GetDefaultPresetFolder());
}

// Filled in writing order, so the file of collection c, category k and preset p is at c * 200 + k
// * 50 + p.
juce::Array<juce::File> presetFiles;

// Must run once, before the benchmarks: a second call would append to the existing files, as
// FileOutputStream does, and list each file twice.
void WritePresets()
{
    for (int c = 0; c < COLLECTIONS; ++c)
        for (int k = 0; k < CATEGORIES_PER_COLLECTION; ++k)
            for (int p = 0; p < PRESETS_PER_CATEGORY; ++p)
            {
                // Names repeat in every category ("Preset 0" to "Preset 49"); only the whole path
                // is unique.
                const auto file = UserFolder().getChildFile ("Collection " + juce::String (c))
                                      .getChildFile ("Category " + juce::String (k))
                                      .getChildFile ("Preset " + juce::String (p) + ".qz731preset");
                // The output stream does not create missing folders, so they must exist before it
                // opens the file.
                file.getParentDirectory().createDirectory();
                juce::ValueTree preset ("main");
                preset.setProperty ("preset_File_Version", 1, nullptr);
                preset.setProperty ("presetName", "Preset " + juce::String (p), nullptr);
                preset.setProperty ("presetType", 1, nullptr);
                preset.setProperty ("optionalKeywords", "warm wide", nullptr);
                juce::ValueTree pd ("pd");
                // The block is 2048 zeroed bytes, which makes each file larger than its metadata
                // alone.
                pd.setProperty ("ModuleStateData", juce::var (juce::MemoryBlock (2048, true)), nullptr);
                preset.appendChild (pd, nullptr);
                juce::FileOutputStream out (file);
                preset.writeToStream (out);
                presetFiles.add (file);
            }
}

void DeleteCaches()
{
    // The search is not recursive: only caches directly in the user folder go, and the collection
    // folders stay untouched.
    for (const auto& cache : UserFolder().findChildFiles (juce::File::findFiles, false, "*.presetdb"))
        cache.deleteFile();
    UserFolder().getChildFile ("Favorites-And-Recents.xml").deleteFile();
}

// Polls without a time limit and dispatches no messages meanwhile. Where the wait is timed, the
// sleep can add about a millisecond to the result.
void WaitForScanner (PresetDB& db)
{
    while (db.IsScanning())
        juce::Thread::sleep (1);
}

void ReportCounters (benchmark::State& state, int presetsPerIteration)
{
    // The rate divides the total by the elapsed time: 5 iterations of 10,000 presets in 2 s give
    // 25,000 per second.
    state.counters["presetsPerSecond"] = benchmark::Counter (double (presetsPerIteration) * double (state.iterations()),
                                                             benchmark::Counter::kIsRate);
    struct rusage usage;
    getrusage (RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes. It is the peak of the whole process so far, so a
    // benchmark's figure includes those run before it.
    state.counters["peakRSS_MB"] = double (usage.ru_maxrss) / 1024.0;
}
} // namespace

static void BM_PresetDB_FirstScan (benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        DeleteCaches();
        state.ResumeTiming();

        auto* db = PresetDB::Attach (&listener);
        db->Load();
        WaitForScanner (*db);

        state.PauseTiming();
        PresetDB::Detach (&listener);
        state.ResumeTiming();
    }
    ReportCounters (state, PRESETS);
}

static void BM_PresetDB_StartUpFromCaches (benchmark::State& state)
{
    // Caches written by one full scan.
    DeleteCaches();
    auto* first = PresetDB::Attach (&listener);
    first->Load();
    WaitForScanner (*first);
    PresetDB::Detach (&listener);

    for (auto _ : state)
    {
        auto* db = PresetDB::Attach (&listener);
        db->Load();

        // Only attaching and loading are timed; the scan is waited for off the clock, before
        // detaching.
        state.PauseTiming();
        WaitForScanner (*db);
        PresetDB::Detach (&listener);
        state.ResumeTiming();
    }
    ReportCounters (state, PRESETS);
}

static void BM_PresetDB_RescanAfterTouchingOnePercent (benchmark::State& state)
{
    auto* db = PresetDB::Attach (&listener);
    db->Load();
    WaitForScanner (*db);

    juce::int64 stamp = juce::Time::currentTimeMillis();
    for (auto _ : state)
    {
        state.PauseTiming();
        stamp += 2000;
        // Takes every hundredth file from index 7 to 9907, which is preset 7 of categories 0 and 2
        // in each collection. The stamp moves on two seconds per iteration, so the times differ
        // even when kept in whole seconds.
        for (int i = 0; i < TOUCHED; ++i)
            presetFiles.getReference (i * 100 + 7).setLastModificationTime (juce::Time (stamp));
        state.ResumeTiming();

        db->RequestScan();
        WaitForScanner (*db);
    }
    PresetDB::Detach (&listener);
    ReportCounters (state, PRESETS);
}

BENCHMARK (BM_PresetDB_StartUpFromCaches)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_PresetDB_RescanAfterTouchingOnePercent)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_PresetDB_FirstScan)->Unit (benchmark::kMillisecond)->UseRealTime();

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juceInitialiser;
    PresetBenchHome home;

    WritePresets();
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();

    return 0;
}
