// The cost of starting an instance as a host sees it: from asking JUCE's VST3 hosting for a new instance of a bundle
// to its first sounding block (a note-on in the first block), for the shell with the project's module installed and,
// side by side in the same run, for a minimal JUCE instrument built as a VST3 plug-in the same way (the floor).
// Two cases: the first instance in a fresh host process (the bundle's library is loaded within the time, as when a
// host opens a session from its plug-in list), and another instance in a host that holds the bundle already.
// Prints the medians and their ratios (goal: at most 3). The program fails when an instance does not load or sound,
// and with --check also when a ratio is over the goal.

#include "BenchHome.h"
#include "StartHarness.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <time.h>
#include <vector>

namespace
{
constexpr int FRESH_HOST_RUNS = 7;
constexpr int SAME_HOST_RUNS = 15;
constexpr double START_RATIO_GOAL = 3.0;
/** The line a child host prints its start time on. */
constexpr char START_MARK[] = "start_ms=";
constexpr int CHILD_TIMEOUT_MS = 120000;

/** Milliseconds of processor time used by every thread of this process so far. */
double ProcessCpuMs()
{
    timespec now {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1000.0 + (double) now.tv_nsec / 1.0e6;
}

/** A start's elapsed time and the processor time the host process spent on it (all its threads), in milliseconds.
    The processor time is steadier than the elapsed time on a machine busy with other work. */
struct StartTime
{
    double wallMs = -1.0, cpuMs = -1.0;
    bool Failed() const { return wallMs < 0.0; }
};

/** From asking for an instance to its first sounding block; failed when the instance does not load or sound. */
StartTime TimeStart (juce::VST3PluginFormat& format, const juce::PluginDescription& description)
{
    const auto begin = std::chrono::steady_clock::now();
    const double cpuBegin = ProcessCpuMs();
    juce::String error;
    auto instance = format.createInstanceFromDescription (description, START_RATE, START_BLOCK, error);
    if (instance == nullptr)
    {
        std::fprintf (stderr, "%s: %s\n", description.fileOrIdentifier.toRawUTF8(), error.toRawUTF8());
        return {};
    }
    const bool sounded = PlayUntilSounding (*instance);
    const auto end = std::chrono::steady_clock::now();
    const double cpuEnd = ProcessCpuMs();
    instance->releaseResources();
    instance.reset();
    if (! sounded)
        std::fprintf (stderr, "%s: the instance never sounded\n", description.fileOrIdentifier.toRawUTF8());
    if (! sounded)
        return {};
    return { std::chrono::duration<double, std::milli> (end - begin).count(), cpuEnd - cpuBegin };
}

double Median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

/** A bundle's instrument as a host's plug-in list holds it: scanned once, saved beside the benchmark's home. */
struct Bundle
{
    juce::PluginDescription description;
    juce::File savedDescription;
};

std::map<std::string, Bundle> Bundles;

bool ScanBundles (juce::VST3PluginFormat& format, const juce::File& folder)
{
    using Path = std::pair<std::string, const char*>;
    for (const auto& [name, path] : { Path { "shell", PLINKETT_SHELL_VST3 }, Path { "floor", PLINKETT_FLOOR_VST3 } })
    {
        juce::OwnedArray<juce::PluginDescription> found;
        format.findAllTypesForFile (found, path);
        if (found.isEmpty())
        {
            std::fprintf (stderr, "no instrument found in %s\n", path);
            return false;
        }
        Bundle bundle { *found.getFirst(), folder.getChildFile (name + ".xml") };
        if (! bundle.description.createXml()->writeTo (bundle.savedDescription))
            return false;
        Bundles[name] = bundle;
    }
    return true;
}

/** Starts one instance from a saved description in a fresh process (this program, as a child host). */
StartTime TimeStartInFreshHost (const Bundle& bundle)
{
    juce::ChildProcess child;
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    if (! child.start (juce::StringArray { self, "--host-once", bundle.savedDescription.getFullPathName() }))
        return {};
    const auto output = child.readAllProcessOutput();
    if (! child.waitForProcessToFinish (CHILD_TIMEOUT_MS) || child.getExitCode() != 0)
        return {};
    const auto line = output.fromLastOccurrenceOf (START_MARK, false, false);
    if (line.isEmpty())
        return {};
    return { line.upToFirstOccurrenceOf (" ", false, false).getDoubleValue(),
             line.fromFirstOccurrenceOf (" ", false, false).getDoubleValue() };
}

double RatioFreshHost = 0.0, RatioSameHost = 0.0;
bool StartFailed = false;

/** Records the medians of both bundles and returns the ratio of the elapsed times, or fails the benchmark when a
    start failed. */
double Summarise (benchmark::State& state, const std::vector<StartTime>& shell, const std::vector<StartTime>& floor)
{
    const auto failed = [] (const StartTime& start) { return start.Failed(); };
    if (std::any_of (shell.begin(), shell.end(), failed) || std::any_of (floor.begin(), floor.end(), failed))
    {
        StartFailed = true;
        state.SkipWithError ("an instance failed to load or to sound");
        return 0.0;
    }
    const auto median = [] (const std::vector<StartTime>& starts, double StartTime::*field)
    {
        std::vector<double> values;
        for (const auto& start : starts)
            values.push_back (start.*field);
        return Median (values);
    };
    const double shellMs = median (shell, &StartTime::wallMs), floorMs = median (floor, &StartTime::wallMs);
    const double shellCpuMs = median (shell, &StartTime::cpuMs), floorCpuMs = median (floor, &StartTime::cpuMs);
    state.counters["shell_ms"] = shellMs;
    state.counters["floor_ms"] = floorMs;
    state.counters["ratio"] = floorMs > 0.0 ? shellMs / floorMs : 0.0;
    state.counters["shell_cpu_ms"] = shellCpuMs;
    state.counters["floor_cpu_ms"] = floorCpuMs;
    state.counters["cpu_ratio"] = floorCpuMs > 0.0 ? shellCpuMs / floorCpuMs : 0.0;
    return floorMs > 0.0 ? shellMs / floorMs : 0.0;
}

void BM_StartInFreshHost (benchmark::State& state)
{
    for (auto _ : state)
    {
        // A run of each first, untimed: the bundles' files come into the page cache and the shell's settings exist.
        TimeStartInFreshHost (Bundles["floor"]);
        TimeStartInFreshHost (Bundles["shell"]);
        std::vector<StartTime> shell, floor;
        for (int run = 0; run < FRESH_HOST_RUNS; ++run)
        {
            floor.push_back (TimeStartInFreshHost (Bundles["floor"]));
            shell.push_back (TimeStartInFreshHost (Bundles["shell"]));
        }
        RatioFreshHost = Summarise (state, shell, floor);
    }
}

void BM_StartInSameHost (benchmark::State& state)
{
    juce::VST3PluginFormat format;
    for (auto _ : state)
    {
        // The first instance of each loads its bundle's library; the runs that follow measure instances alone.
        TimeStart (format, Bundles["floor"].description);
        TimeStart (format, Bundles["shell"].description);
        std::vector<StartTime> shell, floor;
        for (int run = 0; run < SAME_HOST_RUNS; ++run)
        {
            floor.push_back (TimeStart (format, Bundles["floor"].description));
            shell.push_back (TimeStart (format, Bundles["shell"].description));
        }
        RatioSameHost = Summarise (state, shell, floor);
    }
}

BENCHMARK (BM_StartInFreshHost)->Iterations (1)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StartInSameHost)->Iterations (1)->Unit (benchmark::kMillisecond);

/** Opens the host's own connection to the display, as a host with windows has before it loads plug-ins. Without
    one, an X server that resets when its last client leaves does so after every instance, and each instance's first
    connection then waits for the reset: a cost of the test set-up that would be counted in both starts. */
void ConnectToDisplay()
{
    juce::Desktop::getInstance();
}

/** The child host: one instance from a saved description, its start time printed. */
int HostOnce (const char* savedDescription)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ConnectToDisplay();
    juce::PluginDescription description;
    const auto xml = juce::parseXML (juce::File (savedDescription));
    if (xml == nullptr || ! description.loadFromXml (*xml))
        return 1;
    juce::VST3PluginFormat format;
    const auto start = TimeStart (format, description);
    if (start.Failed())
        return 1;
    std::printf ("%s%.3f %.3f\n", START_MARK, start.wallMs, start.cpuMs);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 3 && std::strcmp (argv[1], "--host-once") == 0)
        return HostOnce (argv[2]);

    bool check = false;
    if (! InitialiseBenchmark (argc, argv, check))
        return 1;

    bool met = true;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        ConnectToDisplay();
        BenchHome home;
        juce::VST3PluginFormat format;
        if (! ScanBundles (format, home.folder))
            return 1;
        benchmark::RunSpecifiedBenchmarks();
        if (StartFailed)
            return 1;

        using Case = std::pair<const char*, double>;
        for (const auto& [name, ratio] : { Case { "first instance in a fresh host", RatioFreshHost },
                                           Case { "another instance in the same host", RatioSameHost } })
        {
            if (ratio <= 0.0)
                continue;
            std::printf ("start to first sounding block, shell / floor, %s: %.2f (goal: at most %.1f)\n", name, ratio,
                         START_RATIO_GOAL);
            met = met && ratio <= START_RATIO_GOAL;
        }
    }
    benchmark::Shutdown();
    return check && ! met ? 1 : 0;
}
