// The cost of starting and stopping an instance as a host sees it, for the shell with the project's module installed
// and, side by side in the same run, for a minimal JUCE instrument built the same way (the floor). Both formats, each
// through JUCE's own hosting: VST3 and LV2.
//
// Start: from asking the format for a new instance to its first sounding block (prepared as a host prepares it, a
// note-on in the first block). Teardown: deleting the instance. Two cases each: the first instance in a fresh host
// process (the bundle's library is loaded within the time, as when a host opens a session from its plug-in list), and
// another instance in a host that holds the bundle already. The runs are interleaved: every round runs each case of
// each bundle once, in a random order.
//
// Prints the medians and the ratios shell / floor (goals: start at most 3, teardown at most 2), and beside them the
// times of the floor built with the shell's 512 host parameters (plain ones, as the shell's unbound ones), the part of
// a start that is the host's side of those parameters, and the ratio of the shell to that floor. When Debian's synthv1
// LV2 instrument is installed it runs beside them as a reference, and the shell's LV2 start should take no longer than
// its. The program fails when an instance does not load or sound, and with --check also when a ratio is over its goal
// or the LV2 start is slower than the reference's. --rounds=N sets the number of rounds (default 8).

#include "BenchHome.h"
#include "StartHarness.h"

#include <benchmark/benchmark.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <time.h>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
constexpr int DEFAULT_ROUNDS = 8;
constexpr double START_RATIO_GOAL = 3.0;
constexpr double TEARDOWN_RATIO_GOAL = 2.0;
/** The line a child host prints its times on. */
constexpr char TIMES_MARK[] = "times_ms=";
constexpr int CHILD_TIMEOUT_MS = 120000;
/** Debian's synthv1 instrument, the reference for the LV2 start when installed. */
constexpr char REFERENCE_LV2_BUNDLE[] = "/usr/lib/lv2/synthv1.lv2";
constexpr char REFERENCE_LV2_URI[] = "http://synthv1.sourceforge.net/lv2";

enum class Format
{
    vst3,
    lv2
};

const char* FormatName (Format format) { return format == Format::vst3 ? "VST3" : "LV2"; }

/** Milliseconds of processor time used by every thread of this process so far. */
double ProcessCpuMs()
{
    timespec now {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &now);
    return (double) now.tv_sec * 1000.0 + (double) now.tv_nsec / 1.0e6;
}

double MsSince (std::chrono::steady_clock::time_point begin)
{
    return std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - begin).count();
}

/** One start and teardown, in milliseconds: to the first sounding block (with the part spent preparing), the
    processor time the host process spent on the start (all its threads, steadier than the elapsed time on a busy
    machine), and the teardown. Failed when the instance did not load or sound; `failure` then says how. */
struct Times
{
    double startMs = -1.0, prepareMs = 0.0, startCpuMs = 0.0, teardownMs = 0.0;
    juce::String failure;
    bool Failed() const { return startMs < 0.0; }
};

Times FailedWith (const juce::String& failure)
{
    Times times;
    times.failure = failure;
    return times;
}

/** Owns one format of JUCE's hosting, with the LV2 world told where the two bundles lie (JUCE's world loads the
    system's LV2 folders, where the reference lies, by itself). */
struct Host
{
    Host()
    {
        lv2.searchPathsForPlugins (juce::FileSearchPath (juce::File (PLINKETT_SHELL_LV2).getParentDirectory().getFullPathName()
                                                         + ";"
                                                         + juce::File (PLINKETT_FLOOR_LV2).getParentDirectory().getFullPathName()
                                                         + ";"
                                                         + juce::File (PLINKETT_PARAMETER_FLOOR_LV2).getParentDirectory().getFullPathName()),
                                   false, false);
    }

    juce::AudioPluginFormat& Get (Format format) { return format == Format::vst3 ? (juce::AudioPluginFormat&) vst3 : lv2; }

    juce::VST3PluginFormat vst3;
    juce::LV2PluginFormat lv2;
};

/** From asking for an instance to its first sounding block, then its teardown. */
Times TimeStartAndTeardown (juce::AudioPluginFormat& format, const juce::PluginDescription& description)
{
    Times times;
    const auto begin = std::chrono::steady_clock::now();
    const double cpuBegin = ProcessCpuMs();
    juce::String error;
    auto instance = format.createInstanceFromDescription (description, START_RATE, START_BLOCK, error);
    if (instance == nullptr)
        return FailedWith ("no instance was made (" + (error.isNotEmpty() ? error : juce::String ("no reason given"))
                           + ")");
    int blocksPlayed = 0;
    const bool sounded = PlayUntilSounding (*instance, &times.prepareMs, &blocksPlayed);
    const double startMs = MsSince (begin);
    times.startCpuMs = ProcessCpuMs() - cpuBegin;

    instance->releaseResources();
    const auto teardownBegin = std::chrono::steady_clock::now();
    instance.reset();
    times.teardownMs = MsSince (teardownBegin);
    if (! sounded)
        return FailedWith ("the instance played " + juce::String (blocksPlayed) + " blocks without a sound (at most "
                           + juce::String (MAX_BLOCKS_TO_SOUND) + " allowed)");
    times.startMs = startMs;
    return times;
}

/** An instrument as a host's plug-in list holds it: scanned once, saved beside the benchmark's home for the child
    hosts. */
enum class Role
{
    shell,
    floor,
    parameterFloor,
    reference
};

struct Bundle
{
    const char* name;
    Role role;
    Format format;
    juce::PluginDescription description;
    juce::File savedDescription;
};

std::vector<Bundle> Bundles;

bool ScanBundles (const juce::File& folder)
{
    struct Source
    {
        const char* name;
        Role role;
        Format format;
        const char* identifier;
    };
    std::vector<Source> sources { { "shell-vst3", Role::shell, Format::vst3, PLINKETT_SHELL_VST3 },
                                  { "floor-vst3", Role::floor, Format::vst3, PLINKETT_FLOOR_VST3 },
                                  { "shell-lv2", Role::shell, Format::lv2, PLINKETT_SHELL_LV2_URI },
                                  { "floor-lv2", Role::floor, Format::lv2, PLINKETT_FLOOR_LV2_URI },
                                  { "floor512-vst3", Role::parameterFloor, Format::vst3, PLINKETT_PARAMETER_FLOOR_VST3 },
                                  { "floor512-lv2", Role::parameterFloor, Format::lv2, PLINKETT_PARAMETER_FLOOR_LV2_URI } };
    if (juce::File (REFERENCE_LV2_BUNDLE).isDirectory())
        sources.push_back ({ "synthv1-lv2", Role::reference, Format::lv2, REFERENCE_LV2_URI });
    Host host;
    for (const auto& source : sources)
    {
        juce::OwnedArray<juce::PluginDescription> found;
        host.Get (source.format).findAllTypesForFile (found, source.identifier);
        if (found.isEmpty())
        {
            std::fprintf (stderr, "no instrument found at %s\n", source.identifier);
            return false;
        }
        Bundle bundle { source.name, source.role, source.format, *found.getFirst(),
                        folder.getChildFile (juce::String (source.name) + ".xml") };
        if (! bundle.description.createXml()->writeTo (bundle.savedDescription))
            return false;
        Bundles.push_back (bundle);
    }
    return true;
}

/** The last lines of a child host's output, for a failure's report. */
juce::String LastLines (const juce::String& output)
{
    constexpr int LINES_SHOWN = 12;
    auto lines = juce::StringArray::fromLines (output.trimEnd());
    lines.removeRange (0, lines.size() - LINES_SHOWN);
    return lines.isEmpty() ? juce::String ("(no output)") : "its last output:\n    " + lines.joinIntoString ("\n    ");
}

/** A child process's end: its output (standard output and error together) and how it ended, or why it did not. */
struct ChildEnd
{
    juce::String output;
    juce::String failure; // empty when it exited with 0
};

/** Runs `arguments` and waits for it to end. Not JUCE's ChildProcess: that reports a child killed by a signal as
    having exited with 0, and waits for its output without a deadline. */
ChildEnd RunChild (const juce::StringArray& arguments, int timeoutMs)
{
    ChildEnd end;
    int pipeEnds[2];
    if (pipe2 (pipeEnds, O_CLOEXEC) != 0)
        return { {}, "no pipe for the child host" };
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], STDERR_FILENO);
    std::vector<std::string> texts;
    for (const auto& argument : arguments)
        texts.push_back (argument.toStdString());
    std::vector<char*> argv;
    for (auto& text : texts)
        argv.push_back (text.data());
    argv.push_back (nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    close (pipeEnds[1]);
    if (spawned != 0)
    {
        close (pipeEnds[0]);
        return { {}, "the child host did not start (" + juce::String (std::strerror (spawned)) + ")" };
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
    juce::MemoryOutputStream output;
    bool timedOut = false;
    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
        {
            timedOut = true;
            break;
        }
        pollfd readable { pipeEnds[0], POLLIN, 0 };
        if (poll (&readable, 1, (int) left.count()) < 0 && errno != EINTR)
            break;
        char bytes[4096];
        const auto count = read (pipeEnds[0], bytes, sizeof (bytes));
        if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN))
            break;
        if (count > 0)
            output.write (bytes, (size_t) count);
    }
    close (pipeEnds[0]);
    if (timedOut)
        kill (pid, SIGKILL);
    int status = 0;
    while (waitpid (pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    end.output = output.toString();
    if (timedOut)
        end.failure = "the child host did not end within " + juce::String (timeoutMs / 1000) + " s";
    else if (WIFSIGNALED (status))
        end.failure = "the child host was ended by signal " + juce::String (WTERMSIG (status)) + " ("
                      + juce::String (strsignal (WTERMSIG (status))) + ")";
    else if (WIFEXITED (status) && WEXITSTATUS (status) != 0)
        end.failure = "the child host exited with code " + juce::String (WEXITSTATUS (status));
    return end;
}

/** Starts and stops one instance from a saved description in a fresh process (this program, as a child host). */
Times TimeInFreshHost (const Bundle& bundle)
{
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const auto child = RunChild ({ self, "--host-once", FormatName (bundle.format), bundle.savedDescription.getFullPathName() },
                                 CHILD_TIMEOUT_MS);
    const auto& output = child.output;
    if (child.failure.isNotEmpty())
        return FailedWith (child.failure + "; " + LastLines (output));
    const auto line = output.fromLastOccurrenceOf (TIMES_MARK, false, false).upToFirstOccurrenceOf ("\n", false, false);
    auto values = juce::StringArray::fromTokens (line, " ", {});
    if (values.size() != 4)
        return FailedWith ("the child host printed no times; " + LastLines (output));
    return { values[0].getDoubleValue(), values[1].getDoubleValue(), values[2].getDoubleValue(),
             values[3].getDoubleValue(), {} };
}

double Median (std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort (values.begin(), values.end());
    const auto middle = values.size() / 2;
    return values.size() % 2 != 0 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

double MedianOf (const std::vector<Times>& runs, double Times::*field)
{
    std::vector<double> values;
    for (const auto& run : runs)
        values.push_back (run.*field);
    return Median (values);
}

int Rounds = DEFAULT_ROUNDS;
bool StartFailed = false;
/** What the first failed start was and why, for the benchmark's error. */
std::string FirstFailure;

/** Every run of one bundle in one case. */
struct Series
{
    const Bundle* bundle;
    bool freshHost;
    std::vector<Times> runs;
};

/** Runs one start of `series` in its case; a failure is printed with the instance, its case and the run, and the
    first one is kept. */
Times RunOnce (Host& host, const Series& series, const juce::String& run)
{
    const auto& bundle = *series.bundle;
    auto times = series.freshHost ? TimeInFreshHost (bundle)
                                  : TimeStartAndTeardown (host.Get (bundle.format), bundle.description);
    if (times.Failed())
    {
        const auto what = juce::String (bundle.name) + " (" + FormatName (bundle.format) + ", "
                          + (series.freshHost ? "first instance in a fresh host" : "another instance in the same host")
                          + ", " + run + "): " + times.failure;
        std::fprintf (stderr, "start failed: %s\n", what.toRawUTF8());
        if (! StartFailed)
            FirstFailure = what.toStdString();
        StartFailed = true;
    }
    return times;
}

std::vector<Series> AllSeries;

/** The ratios of one format and case, shell over floor. */
struct Ratios
{
    Format format;
    bool freshHost;
    double shellStartMs, floorStartMs, shellPrepareMs, floorPrepareMs, shellTeardownMs, floorTeardownMs;
    /** The floor with the shell's parameters: its medians (start, teardown). */
    double parameterFloorStartMs, parameterFloorTeardownMs;
    /** The reference's medians (start, prepare, teardown), or negative without one. */
    double referenceStartMs = -1.0, referencePrepareMs = -1.0, referenceTeardownMs = -1.0;
    double start() const { return floorStartMs > 0.0 ? shellStartMs / floorStartMs : 0.0; }
    bool startWithinReference() const { return referenceStartMs < 0.0 || shellStartMs <= referenceStartMs; }
    double teardown() const { return floorTeardownMs > 0.0 ? shellTeardownMs / floorTeardownMs : 0.0; }
    double parameterFloorStart() const { return parameterFloorStartMs > 0.0 ? shellStartMs / parameterFloorStartMs : 0.0; }
    double parameterFloorTeardown() const
    {
        return parameterFloorTeardownMs > 0.0 ? shellTeardownMs / parameterFloorTeardownMs : 0.0;
    }
};

std::vector<Ratios> Results;

void BM_StartAndTeardown (benchmark::State& state)
{
    Host host;
    for (auto _ : state)
    {
        AllSeries.clear();
        for (const auto& bundle : Bundles)
            for (const bool fresh : { true, false })
                AllSeries.push_back ({ &bundle, fresh, {} });

        // A run of each first, untimed: the bundles' files come into the page cache, the shell's settings and caches
        // exist, and this host holds every bundle's library.
        for (auto& series : AllSeries)
            RunOnce (host, series, "untimed first run");

        std::mt19937 random (20261214);
        std::vector<size_t> order (AllSeries.size());
        for (size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        for (int round = 0; round < Rounds && ! StartFailed; ++round)
        {
            std::shuffle (order.begin(), order.end(), random);
            for (const auto index : order)
            {
                auto& series = AllSeries[index];
                series.runs.push_back (RunOnce (host, series, "round " + juce::String (round + 1)));
            }
        }
    }
    if (StartFailed)
    {
        static std::string message;
        message = "an instance failed to load or to sound: " + FirstFailure;
        state.SkipWithError (message.c_str());
        return;
    }

    Results.clear();
    for (const auto format : { Format::vst3, Format::lv2 })
        for (const bool fresh : { true, false })
        {
            const Series* shell = nullptr;
            const Series* floor = nullptr;
            const Series* parameterFloor = nullptr;
            const Series* reference = nullptr;
            for (const auto& series : AllSeries)
                if (series.bundle->format == format && series.freshHost == fresh)
                    switch (series.bundle->role)
                    {
                        case Role::shell: shell = &series; break;
                        case Role::floor: floor = &series; break;
                        case Role::parameterFloor: parameterFloor = &series; break;
                        case Role::reference: reference = &series; break;
                    }
            Ratios ratios { format, fresh,
                            MedianOf (shell->runs, &Times::startMs), MedianOf (floor->runs, &Times::startMs),
                            MedianOf (shell->runs, &Times::prepareMs), MedianOf (floor->runs, &Times::prepareMs),
                            MedianOf (shell->runs, &Times::teardownMs), MedianOf (floor->runs, &Times::teardownMs),
                            MedianOf (parameterFloor->runs, &Times::startMs),
                            MedianOf (parameterFloor->runs, &Times::teardownMs) };
            if (reference != nullptr)
            {
                ratios.referenceStartMs = MedianOf (reference->runs, &Times::startMs);
                ratios.referencePrepareMs = MedianOf (reference->runs, &Times::prepareMs);
                ratios.referenceTeardownMs = MedianOf (reference->runs, &Times::teardownMs);
            }
            const auto prefix = juce::String (FormatName (format)).toLowerCase() + (fresh ? "_fresh_" : "_same_");
            state.counters[(prefix + "start_ratio").toStdString()] = ratios.start();
            state.counters[(prefix + "teardown_ratio").toStdString()] = ratios.teardown();
            state.counters[(prefix + "start_ratio_to_floor512").toStdString()] = ratios.parameterFloorStart();
            state.counters[(prefix + "shell_ms").toStdString()] = ratios.shellStartMs;
            state.counters[(prefix + "shell_cpu_ms").toStdString()] = MedianOf (shell->runs, &Times::startCpuMs);
            Results.push_back (ratios);
        }
}

BENCHMARK (BM_StartAndTeardown)->Iterations (1)->Unit (benchmark::kMillisecond);

/** Opens the host's own connection to the display, as a host with windows has before it loads plug-ins. Without
    one, an X server that resets when its last client leaves does so after every instance, and each instance's first
    connection then waits for the reset: a cost of the test set-up that would be counted in both starts. */
void ConnectToDisplay()
{
    juce::Desktop::getInstance();
}

/** The child host: one instance from a saved description, its times printed. */
int HostOnce (const char* formatName, const char* savedDescription)
{
    juce::ScopedJuceInitialiser_GUI juce;
    ConnectToDisplay();
    juce::PluginDescription description;
    const auto xml = juce::parseXML (juce::File (savedDescription));
    if (xml == nullptr || ! description.loadFromXml (*xml))
        return 1;
    Host host;
    const auto times = TimeStartAndTeardown (host.Get (std::strcmp (formatName, "LV2") == 0 ? Format::lv2 : Format::vst3),
                                             description);
    if (times.Failed())
    {
        std::fprintf (stderr, "%s\n", times.failure.toRawUTF8());
        return 1;
    }
    std::printf ("%s%.3f %.3f %.3f %.3f\n", TIMES_MARK, times.startMs, times.prepareMs, times.startCpuMs,
                 times.teardownMs);
    return 0;
}

/** Takes "--rounds=N" off the command line. */
void TakeRounds (int& argc, char** argv)
{
    int kept = 0;
    for (int i = 0; i < argc; ++i)
    {
        if (std::strncmp (argv[i], "--rounds=", 9) == 0)
            Rounds = std::max (1, std::atoi (argv[i] + 9));
        else
            argv[kept++] = argv[i];
    }
    argc = kept;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc == 4 && std::strcmp (argv[1], "--host-once") == 0)
        return HostOnce (argv[2], argv[3]);

    TakeRounds (argc, argv);
    bool check = false;
    if (! InitialiseBenchmark (argc, argv, check))
        return 1;

    bool met = true;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        ConnectToDisplay();
        BenchHome home;
        if (! ScanBundles (home.folder))
            return 1;
        benchmark::RunSpecifiedBenchmarks();
        if (StartFailed)
            return 1;

        std::printf ("\nmedians over %d rounds, ms                     shell   floor  ratio (goal)   prepare shell/floor\n",
                     Rounds);
        for (const auto& r : Results)
        {
            const auto* what = r.freshHost ? "first instance in a fresh host" : "another instance in the same host";
            std::printf ("%-4s %-34s start    %7.1f %7.1f %5.2f (%.0f)   %6.1f / %.1f\n", FormatName (r.format), what,
                         r.shellStartMs, r.floorStartMs, r.start(), START_RATIO_GOAL, r.shellPrepareMs,
                         r.floorPrepareMs);
            std::printf ("%-4s %-34s teardown %7.1f %7.1f %5.2f (%.0f)\n", FormatName (r.format), what,
                         r.shellTeardownMs, r.floorTeardownMs, r.teardown(), TEARDOWN_RATIO_GOAL);
            std::printf ("%-4s %-34s floor with 512 parameters: start %.1f (shell %.2f times it), teardown %.1f "
                         "(%.2f)\n",
                         FormatName (r.format), what, r.parameterFloorStartMs, r.parameterFloorStart(),
                         r.parameterFloorTeardownMs, r.parameterFloorTeardown());
            if (r.referenceStartMs >= 0.0)
                std::printf ("%-4s %-34s synthv1  start %.1f (%s), prepare %.1f, teardown %.1f\n", FormatName (r.format),
                             what, r.referenceStartMs, r.startWithinReference() ? "shell within it" : "SHELL SLOWER",
                             r.referencePrepareMs, r.referenceTeardownMs);
            met = met && r.start() <= START_RATIO_GOAL && r.teardown() <= TEARDOWN_RATIO_GOAL && r.startWithinReference();
        }
    }
    benchmark::Shutdown();
    return check && ! met ? 1 : 0;
}
