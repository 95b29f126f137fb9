// The shell's VST3 bundle as a host sees it, hosted with JUCE's VST3 hosting in a temporary home with the built
// package installed. Two uses:
//
//   plinkett_vst3_host stress SECONDS [--max-call-ms N] [--editor open|closed]
//     The editor open (unless closed is asked for), MPE on, a learned controller, an audio thread automating every automatable parameter and
//     sending MPE notes and the learned controller at every block, and threads saving and restoring the state for
//     SECONDS. Then a restore made while automated values are still queued, and the
//     state read back, which must be the state restored. Fails when the run does not finish, the states differ, the
//     plug-in reports a gesture (the host touched no control: automation is no user's gesture), or, with
//     --max-call-ms, a state call took longer than N milliseconds.
//
//   plinkett_vst3_host start [--files FOLDER] [--state FILE]
//     Copies FOLDER's contents into the home (laid out as the home), starts an instance, restores FILE as the host's
//     saved state, and plays until the instance sounds. Prints "start_ms=" with the time to the first sounding block
//     and then the usage log. Fails when the instance does not load or sound.
//
//   Both take --bundle VST3 and --package FILE to host another build of the bundle with the package built with it.
//

#include "BenchHome.h"
#include "HostedState.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace juce
{
// JUCE's Linux message loop: dispatches one message, or returns false when none is waiting.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

// Stands in for the host's own X error handler (tools/HostXErrors.cpp).
void IgnoreXProtocolErrors();

namespace
{
constexpr double RATE = 48000.0;
constexpr int BLOCK = 256;
constexpr int STATE_THREADS = 3;
/** How long past its end the stress may take to finish before it counts as stuck. */
constexpr int FINISH_GRACE_MS = 120000;
constexpr int MAX_BLOCKS_TO_SOUND = 64;
/** The bundle hosted: the one built with this program unless the command line names another. */
juce::String BundlePath = PLINKETT_SHELL_VST3;
constexpr char PACKAGE_IN_HOME[] = ".config/BriselAudio/Plinkett 72Q/Plugin/plugindatafile";

std::unique_ptr<juce::AudioPluginInstance> CreateInstance()
{
    juce::VST3PluginFormat format;
    juce::OwnedArray<juce::PluginDescription> found;
    format.findAllTypesForFile (found, BundlePath);
    if (found.isEmpty())
    {
        std::fprintf (stderr, "no instrument found in %s\n", BundlePath.toRawUTF8());
        return nullptr;
    }
    juce::String error;
    auto instance = format.createInstanceFromDescription (*found.getFirst(), RATE, BLOCK, error);
    if (instance == nullptr)
        std::fprintf (stderr, "the instance did not load: %s\n", error.toRawUTF8());
    return instance;
}

void Prepare (juce::AudioProcessor& instance)
{
    instance.setRateAndBufferSizeDetails (RATE, BLOCK);
    instance.prepareToPlay (RATE, BLOCK);
}

/** The learned controller the stress sends, and the toggle it is mapped to. */
constexpr int LEARNED_CC = 20;
constexpr char LEARNED_CONTROL[] = "sine";

/** The instance's state with MPE on and controller LEARNED_CC on channel 1 learned for the toggle
    LEARNED_CONTROL, as a user who learned it would have saved it. */
juce::MemoryBlock LearnedMpeState (const juce::MemoryBlock& hostState)
{
    auto tree = PluginTree (hostState);
    if (! tree.isValid())
        return {};
    tree.setProperty ("bUsingMPEInPreset", true, nullptr);
    auto mappings = tree.getOrCreateChildWithName ("pt", nullptr).getOrCreateChildWithName ("mappings", nullptr);
    const auto message = juce::MidiMessage::controllerEvent (1, LEARNED_CC, 0);
    juce::ValueTree mapping ("c_0");
    mapping.setProperty ("controlName", LEARNED_CONTROL, nullptr);
    mapping.setProperty ("controller_min", 0.0, nullptr);
    mapping.setProperty ("controller_max", 1.0, nullptr);
    mapping.setProperty ("controlType", 1, nullptr);
    mapping.setProperty ("curve", 0.0, nullptr);
    mapping.setProperty ("isGlobal", false, nullptr);
    mapping.setProperty ("data", juce::MemoryBlock (message.getRawData(), (size_t) message.getRawDataSize()), nullptr);
    mappings.appendChild (mapping, nullptr);
    return WithPluginTree (hostState, tree);
}

/** Dispatches messages on this (the message) thread for `ms` milliseconds. */
void PumpMessagesFor (int ms)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) ms;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
}

/** Runs `work` on a thread of its own while this (the message) thread dispatches messages, as the host's state
    calls need; false when it has not returned within `timeoutMs`. */
bool RunBesideMessageLoop (const std::function<void()>& work, int timeoutMs)
{
    std::atomic<bool> returned { false };
    std::thread thread ([&] {
        work();
        returned = true;
    });
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! returned && juce::Time::getMillisecondCounter() < end)
        PumpMessagesFor (20);
    if (! returned)
    {
        thread.detach();
        return false;
    }
    thread.join();
    return true;
}

[[noreturn]] void Stuck (const char* what)
{
    std::fprintf (stderr, "stuck: %s\n", what);
    std::fflush (nullptr);
    std::_Exit (3);
}

/** Counts the gestures the plug-in reports on the hosted parameters, and those reported off the message thread. */
class GestureWatch : public juce::AudioProcessorParameter::Listener
{
public:
    void parameterValueChanged (int, float) override {}
    void parameterGestureChanged (int, bool) override
    {
        ++gestures;
        if (! juce::MessageManager::existsAndIsCurrentThread())
            ++offMessageThread;
    }

    std::atomic<int> gestures { 0 }, offMessageThread { 0 };
};

/** The longest state call so far, in microseconds. */
std::atomic<long> LongestCallUs { 0 };
/** State calls that took longer than SLOW_CALL_US. */
constexpr long SLOW_CALL_US = 10000;
std::atomic<long> SlowCalls { 0 };

void TimeCall (const std::function<void()>& call)
{
    const auto begin = std::chrono::steady_clock::now();
    call();
    const long us = (long) std::chrono::duration_cast<std::chrono::microseconds> (std::chrono::steady_clock::now() - begin)
                        .count();
    if (us > SLOW_CALL_US)
        ++SlowCalls;
    for (auto longest = LongestCallUs.load(); us > longest && ! LongestCallUs.compare_exchange_weak (longest, us);)
    {
    }
}

int Stress (int seconds, double maxCallMs, bool withEditor)
{
    auto instance = CreateInstance();
    if (instance == nullptr)
        return 1;
    Prepare (*instance);

    IgnoreXProtocolErrors();
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    if (withEditor)
    {
        editor.reset (instance->createEditorIfNeeded());
        if (editor == nullptr)
        {
            std::fprintf (stderr, "the instance has no editor\n");
            return 1;
        }
        editor->addToDesktop (juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible (true);
    }

    GestureWatch gestures;
    std::vector<juce::AudioProcessorParameter*> automated;
    for (auto* parameter : instance->getParameters())
    {
        parameter->addListener (&gestures);
        if (parameter->isAutomatable())
            automated.push_back (parameter);
    }
    if (automated.empty())
    {
        std::fprintf (stderr, "the instance has no automatable parameter\n");
        return 1;
    }

    // MPE on and a learned controller, restored as a host restores a saved song.
    {
        juce::MemoryBlock initial, learned;
        if (! RunBesideMessageLoop ([&] {
                instance->getStateInformation (initial);
                learned = LearnedMpeState (initial);
                instance->setStateInformation (learned.getData(), (int) learned.getSize());
            }, FINISH_GRACE_MS))
            Stuck ("the learned state did not restore");
        if (learned.isEmpty() || ! PluginTree (learned).isValid())
        {
            std::fprintf (stderr, "the state holds no plug-in chunk to learn a controller in\n");
            return 1;
        }
    }

    // A watchdog: a run that deadlocks never comes back to report it.
    std::atomic<bool> finished { false };
    std::thread watchdog ([&finished, limit = seconds * 1000 + FINISH_GRACE_MS] {
        const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) limit;
        while (! finished && juce::Time::getMillisecondCounter() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (100));
        if (! finished)
            Stuck ("the stress did not finish");
    });

    // Audio with every automatable parameter moved at every block and notes played, as a host's audio thread does.
    std::atomic<bool> stopAudio { false };
    std::atomic<long> blocks { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, BLOCK);
        juce::MidiBuffer midi;
        juce::Random random (7);
        while (! stopAudio)
        {
            for (auto* parameter : automated)
                parameter->setValue (random.nextFloat());
            midi.clear();
            // MPE notes on member channels with their bends, pressure and slide, and the learned controller
            // switching its toggle.
            const int channel = 2 + (int) (blocks / 8 % 8);
            if (blocks % 8 == 0)
                midi.addEvent (juce::MidiMessage::noteOn (channel, 48 + random.nextInt (24), 0.8f), 0);
            midi.addEvent (juce::MidiMessage::pitchWheel (channel, random.nextInt (16384)), 1);
            midi.addEvent (juce::MidiMessage::channelPressureChange (channel, random.nextInt (128)), 2);
            midi.addEvent (juce::MidiMessage::controllerEvent (channel, 74, random.nextInt (128)), 3);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, LEARNED_CC, blocks % 2 == 0 ? 127 : 0), 4);
            if (blocks % 8 == 4)
                midi.addEvent (juce::MidiMessage::allNotesOff (channel), 5);
            buffer.clear();
            instance->processBlock (buffer, midi);
            ++blocks;
        }
    });

    // Threads saving and restoring the state, as hosts and validators do from their own threads.
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) seconds * 1000;
    std::atomic<int> stateThreadsDone { 0 };
    std::atomic<long> rounds { 0 };
    std::vector<std::thread> stateThreads;
    for (int t = 0; t < STATE_THREADS; ++t)
        stateThreads.emplace_back ([&] {
            while (juce::Time::getMillisecondCounter() < end)
            {
                juce::MemoryBlock state;
                TimeCall ([&] { instance->getStateInformation (state); });
                TimeCall ([&] { instance->setStateInformation (state.getData(), (int) state.getSize()); });
                ++rounds;
            }
            ++stateThreadsDone;
        });
    while (stateThreadsDone < STATE_THREADS)
        PumpMessagesFor (20);
    for (auto& thread : stateThreads)
        thread.join();
    stopAudio = true;
    audio.join();
    const double longestMs = (double) LongestCallUs.load() / 1000.0;
    std::printf ("%ld save/restore rounds, %ld audio blocks in %d s; longest state call %.1f ms, %ld over %ld ms\n",
                 rounds.load(), blocks.load(), seconds, longestMs, SlowCalls.load(), SLOW_CALL_US / 1000);

    // The last restore is made while automated values are still queued for the plug-in: it must win over them.
    juce::MemoryBlock restored;
    if (! RunBesideMessageLoop ([&] {
            instance->getStateInformation (restored);
            instance->setStateInformation (restored.getData(), (int) restored.getSize());
        }, FINISH_GRACE_MS))
        Stuck ("the first restore did not return");
    std::thread ([&] {
        for (auto* parameter : automated)
            parameter->setValue (1.0f - parameter->getValue() * 0.5f);
    }).join();
    juce::MemoryBlock readBack;
    if (! RunBesideMessageLoop ([&] {
            instance->setStateInformation (restored.getData(), (int) restored.getSize());
        }, FINISH_GRACE_MS))
        Stuck ("the last restore did not return");
    PumpMessagesFor (200);
    if (! RunBesideMessageLoop ([&] { instance->getStateInformation (readBack); }, FINISH_GRACE_MS))
        Stuck ("reading the state back did not return");
    finished = true;
    watchdog.join();

    const auto expected = PluginTree (restored), actual = PluginTree (readBack);
    const bool same = expected.isValid() && expected.isEquivalentTo (actual);
    if (! same)
        std::fprintf (stderr, "the state read back is not the state last restored:\n%s\n---\n%s\n",
                      expected.toXmlString().toRawUTF8(), actual.toXmlString().toRawUTF8());

    const int gestureCount = gestures.gestures.load(), offThread = gestures.offMessageThread.load();
    std::printf ("%d gestures reported, %d of them off the message thread\n", gestureCount, offThread);
    const bool quick = maxCallMs <= 0.0 || longestMs <= maxCallMs;
    if (! quick)
        std::fprintf (stderr, "a state call took %.1f ms, more than %.1f ms\n", longestMs, maxCallMs);

    for (auto* parameter : instance->getParameters())
        parameter->removeListener (&gestures);
    editor.reset();
    instance->releaseResources();
    instance.reset();
    if (same)
        std::printf ("the state read back is the state last restored\n");
    return same && gestureCount == 0 && quick ? 0 : 1;
}

/** The home's usage logs, written to standard output. */
void PrintLogs (const juce::File& home)
{
    const auto logs = home.getChildFile (".config/BriselAudio/Plinkett 72Q/Logs")
                          .findChildFiles (juce::File::findFiles, false, "*.txt");
    for (const auto& log : logs)
        std::printf ("== %s\n%s\n", log.getFileName().toRawUTF8(), log.loadFileAsString().toRawUTF8());
}

int Start (const juce::File& home, const juce::File& files, const juce::File& state)
{
    if (files != juce::File() && ! files.copyDirectoryTo (home))
    {
        std::fprintf (stderr, "cannot copy %s into the home\n", files.getFullPathName().toRawUTF8());
        return 1;
    }
    juce::MemoryBlock chunk;
    if (state != juce::File() && ! state.loadFileAsData (chunk))
    {
        std::fprintf (stderr, "cannot read %s\n", state.getFullPathName().toRawUTF8());
        return 1;
    }

    // A host's saved state, made before the clock starts as a host has it in its project: the shell's own chunk
    // wrapped as JUCE's VST3 hosting saves it.
    juce::MemoryBlock hostState;
    if (state != juce::File())
    {
        juce::XmlElement saved ("VST3PluginState");
        saved.createNewChildElement ("IComponent")->addTextElement (chunk.toBase64Encoding());
        juce::AudioProcessor::copyXmlToBinary (saved, hostState);
    }

    const auto begin = std::chrono::steady_clock::now();
    auto instance = CreateInstance();
    if (instance == nullptr)
        return 1;
    if (state != juce::File())
        instance->setStateInformation (hostState.getData(), (int) hostState.getSize());
    Prepare (*instance);
    juce::AudioBuffer<float> buffer (2, BLOCK);
    juce::MidiBuffer midi;
    bool sounded = false;
    for (int block = 0; block < MAX_BLOCKS_TO_SOUND && ! sounded; ++block)
    {
        midi.clear();
        if (block == 0)
            midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
        buffer.clear();
        instance->processBlock (buffer, midi);
        sounded = buffer.getMagnitude (0, BLOCK) > 0.0f;
    }
    const auto ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - begin).count();
    instance->releaseResources();
    instance.reset();

    std::printf ("start_ms=%.1f\n", ms);
    PrintLogs (home);
    if (! sounded)
        std::fprintf (stderr, "the instance never sounded\n");
    return sounded ? 0 : 1;
}

int Usage()
{
    std::fprintf (stderr, "usage: plinkett_vst3_host stress SECONDS [--max-call-ms N] [--editor open|closed] "
                          "[--bundle VST3] [--package FILE]\n"
                          "       plinkett_vst3_host start [--files FOLDER] [--state FILE] [--bundle VST3] "
                          "[--package FILE]\n");
    return 2;
}

/** The command line's options: each is a name and a path. */
struct Options
{
    juce::File files, state, package;
    double maxCallMs = 0.0;
    bool withEditor = true;
    bool valid = true;
};

Options ReadOptions (int argc, char** argv, int first)
{
    Options options;
    options.valid = (argc - first) % 2 == 0;
    for (int i = first; options.valid && i + 1 < argc; i += 2)
    {
        const juce::String name (argv[i]);
        const auto path = juce::File::getCurrentWorkingDirectory().getChildFile (argv[i + 1]);
        if (name == "--files")
            options.files = path;
        else if (name == "--state")
            options.state = path;
        else if (name == "--package")
            options.package = path;
        else if (name == "--bundle")
            BundlePath = path.getFullPathName();
        else if (name == "--max-call-ms")
            options.maxCallMs = juce::String (argv[i + 1]).getDoubleValue();
        else if (name == "--editor" && (juce::String (argv[i + 1]) == "open" || juce::String (argv[i + 1]) == "closed"))
            options.withEditor = juce::String (argv[i + 1]) == "open";
        else
            options.valid = false;
    }
    return options;
}
} // namespace

int main (int argc, char** argv)
{
    const juce::String mode (argc >= 2 ? argv[1] : "");
    const int seconds = mode == "stress" && argc >= 3 ? juce::String (argv[2]).getIntValue() : 0;
    const auto options = ReadOptions (argc, argv, mode == "stress" ? 3 : 2);
    const bool stateless = options.state == juce::File() && options.files == juce::File();
    if (! options.valid || (mode != "start" && (seconds <= 0 || ! stateless)))
        return Usage();

    BenchHome home;
    // A package built with the bundle given, in place of the one built with this program.
    if (options.package != juce::File()
        && ! options.package.copyFileTo (home.folder.getChildFile (PACKAGE_IN_HOME)))
    {
        std::fprintf (stderr, "cannot install %s\n", options.package.getFullPathName().toRawUTF8());
        return 1;
    }
    juce::ScopedJuceInitialiser_GUI juce;
    if (mode == "stress")
        return Stress (seconds, options.maxCallMs, options.withEditor);
    return Start (home.folder, options.files, options.state);
}
