#include "HostedState.h"
#include "dialogs/XTestInput.h"
#include "support/ChildRun.h"
#include "support/ManyMappings.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
// The plug-in's own state interface, from the VST3 SDK that JUCE's hosting carries.
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <vector>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#if PLINKETT_HAS_XTEST
 #include <X11/Xlib.h>
 #include <X11/Xutil.h>
#endif

namespace juce
{
// JUCE's Linux message loop: dispatches one message, or returns false when none is waiting.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

// Stands in for the host's own X error handler (tools/HostXErrors.cpp).
void IgnoreXProtocolErrors();

namespace
{
// The VST3 bundle holds its binary two folders down (Contents/<architecture>); the LV2 bundle lies in the folder
// that an LV2 host searches.
const juce::File vst3Bundle = juce::File (PLINKETT_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
const juce::File lv2Folder = juce::File (PLINKETT_LV2_BUNDLE).getParentDirectory();

constexpr int NUM_PARAMETERS = 512;
constexpr int BLOCK_SIZE = 512;
constexpr double SAMPLE_RATE = 48000.0;

enum class Format { vst3, lv2 };

/** The frequency of the strongest partial of `samples` between 40 Hz and 2 kHz: the magnitude of the Hann-windowed
    signal's transform, scanned in 1 Hz steps and then refined to 0.01 Hz around the best step. 0 for silence. */
double EstimatePitch (const float* samples, int count, double sampleRate)
{
    const double pi = juce::MathConstants<double>::pi;
    std::vector<double> windowed ((size_t) count);
    for (int i = 0; i < count; ++i)
        windowed[(size_t) i] = samples[i] * (0.5 - 0.5 * std::cos (2.0 * pi * i / (count - 1)));

    auto magnitude = [&] (double hz) {
        const double step = 2.0 * pi * hz / sampleRate;
        double re = 0.0, im = 0.0;
        for (int i = 0; i < count; ++i)
        {
            re += windowed[(size_t) i] * std::cos (step * i);
            im -= windowed[(size_t) i] * std::sin (step * i);
        }
        return std::sqrt (re * re + im * im);
    };

    auto scan = [&] (double from, double to, double step) {
        double best = 0.0, bestHz = 0.0;
        for (double hz = from; hz <= to; hz += step)
            if (const double m = magnitude (hz); m > best)
            {
                best = m;
                bestHz = hz;
            }
        return std::make_pair (bestHz, best);
    };

    const auto [coarse, strength] = scan (40.0, 2000.0, 1.0);
    if (strength < 1e-6)
        return 0.0;
    return scan (coarse - 1.0, coarse + 1.0, 0.01).first;
}

/** Each test loads the plug-in with a fresh, empty home folder, as on a new machine. */
class FormatHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp picks and creates the folder in one step, so parallel test processes never share one.
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("format-home-XXXXXX").getFullPathName().toStdString();
        ASSERT_NE (mkdtemp (pattern.data()), nullptr);
        home = juce::File (pattern);
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    void TearDown() override
    {
        // By its bytes: JUCE's own deletion leaves names it cannot hold.
        std::error_code error;
        std::filesystem::remove_all (home.getFullPathName().toStdString(), error);
    }

    juce::File ProductFolder() const { return home.getChildFile (".config/BriselAudio/Plinkett 72Q"); }

    /** The module package the build made, where the plug-in looks for it. */
    void InstallPackage()
    {
        const auto target = ProductFolder().getChildFile ("Plugin/plugindatafile");
        ASSERT_TRUE (target.getParentDirectory().createDirectory());
        ASSERT_TRUE (juce::File (PLINKETT_PACKAGE_PATH).copyFileTo (target));
    }

    std::unique_ptr<juce::AudioPluginInstance> Load (Format which)
    {
        if (which == Format::vst3)
            return Load (vst3Format, vst3Bundle.getFullPathName());

        const auto found = lv2Format.searchPathsForPlugins (juce::FileSearchPath (lv2Folder.getFullPathName()), true,
                                                            false);
        EXPECT_TRUE (found.contains (PLINKETT_LV2_URI)) << found.joinIntoString (", ");
        return Load (lv2Format, PLINKETT_LV2_URI);
    }

    std::unique_ptr<juce::AudioPluginInstance> Load (juce::AudioPluginFormat& format, const juce::String& identifier)
    {
        juce::OwnedArray<juce::PluginDescription> types;
        format.findAllTypesForFile (types, identifier);
        if (types.isEmpty())
            return nullptr;

        juce::String error;
        auto instance = format.createInstanceFromDescription (*types[0], SAMPLE_RATE, BLOCK_SIZE, error);
        EXPECT_TRUE (error.isEmpty()) << error;
        return instance;
    }

    static void Prepare (juce::AudioPluginInstance& plugin)
    {
        plugin.setPlayConfigDetails (0, 2, SAMPLE_RATE, BLOCK_SIZE);
        plugin.prepareToPlay (SAMPLE_RATE, BLOCK_SIZE);
    }

    /** Renders `blocks` blocks with a note-on of `note` (none when negative) at the start; returns the sum of both
        channels. */
    static std::vector<float> PlayNote (juce::AudioPluginInstance& plugin, int note, int blocks)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buffer (2, BLOCK_SIZE);
        for (int block = 0; block < blocks; ++block)
        {
            juce::MidiBuffer midi;
            if (block == 0 && note >= 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, 0.8f), 0);
            buffer.clear();
            plugin.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < BLOCK_SIZE; ++i)
                    EXPECT_TRUE (std::isfinite (buffer.getSample (ch, i)));
            for (int i = 0; i < BLOCK_SIZE; ++i)
                out.push_back (buffer.getSample (0, i) + buffer.getSample (1, i));
        }

        // Release the note and let it fade, so that the next render starts from silence (VST3 carries no
        // all-notes-off controller).
        if (note >= 0)
            for (int block = 0; block * BLOCK_SIZE < (int) (0.5 * SAMPLE_RATE); ++block)
            {
                juce::MidiBuffer midi;
                if (block == 0)
                    midi.addEvent (juce::MidiMessage::noteOff (1, note), 0);
                plugin.processBlock (buffer, midi);
            }
        return out;
    }

    static float Peak (const std::vector<float>& samples, size_t from = 0)
    {
        float peak = 0.0f;
        for (size_t i = from; i < samples.size(); ++i)
            peak = std::max (peak, std::abs (samples[i]));
        return peak;
    }

    static float Rms (const std::vector<float>& samples, size_t from)
    {
        double sum = 0.0;
        for (size_t i = from; i < samples.size(); ++i)
            sum += (double) samples[i] * samples[i];
        return samples.size() > from ? (float) std::sqrt (sum / (double) (samples.size() - from)) : 0.0f;
    }

    /** The factory presets the build made, where the plug-in looks for them. */
    void InstallFactoryPresets()
    {
        const juce::File built (PLINKETT_FACTORY_PRESET_PATH);
        ASSERT_TRUE (built.isDirectory());
        ASSERT_TRUE (built.copyDirectoryTo (ProductFolder().getChildFile ("Factory Presets")));
    }

    /** The VST3 wrapper's program-change parameter, which a host sends its program changes to. */
    static bool IsProgramParameter (juce::AudioProcessorParameter& parameter)
    {
        return parameter.getName (100) == "Program";
    }

    /** One of the instrument's own automation parameters: neither the wrappers' bypass, nor VST3's program-change
        parameter, nor one of the hidden parameters that carry MIDI controllers in VST3 (not automatable). */
    static bool IsAutomationParameter (juce::AudioProcessorParameter& parameter)
    {
        return parameter.getName (100) != "Bypass" && ! IsProgramParameter (parameter) && parameter.isAutomatable();
    }

    /** The gain control's host parameter: the first one the instrument has. */
    static juce::AudioProcessorParameter* GainParameter (juce::AudioPluginInstance& plugin)
    {
        for (auto* parameter : plugin.getParameters())
            if (parameter->getName (100) != "Bypass")
                return parameter;
        return nullptr;
    }

    juce::String UsageLog() const
    {
        juce::String text;
        for (const auto& file : ProductFolder().getChildFile ("Logs").findChildFiles (juce::File::findFiles, false))
            text << file.loadFileAsString();
        return text;
    }

    juce::VST3PluginFormat vst3Format;
    juce::LV2PluginFormat lv2Format;
    juce::File home;
};

class EachFormat : public FormatHost, public ::testing::WithParamInterface<Format>
{
};

std::string FormatName (const ::testing::TestParamInfo<Format>& info)
{
    return info.param == Format::vst3 ? "Vst3" : "Lv2";
}
} // namespace

TEST_P (EachFormat, LoadsDescribesItselfAndIsSilentWithoutModule)
{
    auto plugin = Load (GetParam());
    ASSERT_NE (plugin, nullptr);

    EXPECT_EQ (plugin->getName(), "Plinkett 72Q");
    EXPECT_TRUE (plugin->acceptsMidi());
    // The format wrappers add their own bypass control beside the instrument's automation parameters, and VST3 a
    // parameter per MIDI controller of each channel, pitch bend and channel pressure among them, and the program
    // parameter a host sends its program changes to.
    int automationParameters = 0, controllerParameters = 0, programParameters = 0;
    juce::StringArray ids;
    for (auto* parameter : plugin->getParameters())
    {
        if (IsAutomationParameter (*parameter))
            ++automationParameters;
        else if (IsProgramParameter (*parameter))
            ++programParameters;
        else if (parameter->getName (100) != "Bypass")
            ++controllerParameters;
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            ids.addIfNotAlreadyThere (hosted->getParameterID());
    }
    EXPECT_EQ (automationParameters, NUM_PARAMETERS);
    EXPECT_EQ (controllerParameters, GetParam() == Format::vst3 ? 16 * 130 : 0);
    EXPECT_EQ (programParameters, GetParam() == Format::vst3 ? 1 : 0);
    if (GetParam() == Format::lv2)
        EXPECT_EQ (ids.size(), plugin->getParameters().size()) << "parameters must be told apart by the host";
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 0);

    Prepare (*plugin);
    EXPECT_EQ (Peak (PlayNote (*plugin, 60, 8)), 0.0f) << "no module, no sound";

    juce::MemoryBlock state;
    plugin->getStateInformation (state);
    plugin->setStateInformation (state.getData(), (int) state.getSize());
    plugin->releaseResources();
    plugin.reset();

    // The plug-in ran in this home folder and kept its settings there.
    EXPECT_TRUE (ProductFolder().getChildFile ("Settings/Plinkett 72Q.settings").existsAsFile());
}

TEST_P (EachFormat, PlaysANoteAtItsPitch)
{
    InstallPackage();
    auto plugin = Load (GetParam());
    ASSERT_NE (plugin, nullptr);
    Prepare (*plugin);

    struct Case
    {
        int note;
        double hz;
    };
    for (const auto& c : { Case { 69, 440.0 }, Case { 57, 220.0 }, Case { 76, 659.2551 } })
    {
        SCOPED_TRACE (c.note);
        const auto out = PlayNote (*plugin, c.note, 12);
        ASSERT_GT (Peak (out, 4 * BLOCK_SIZE), 0.01f) << "the note sounds";
        const auto tail = out.size() - 6 * BLOCK_SIZE;
        const double pitch = EstimatePitch (out.data() + tail, 6 * BLOCK_SIZE, SAMPLE_RATE);
        EXPECT_NEAR (pitch, c.hz, c.hz * 0.01);
    }
    plugin->releaseResources();
}

TEST_P (EachFormat, StateComesBackInAFreshInstance)
{
    InstallPackage();
    juce::MemoryBlock state;
    float gain = 0.0f, defaultLevel = 0.0f;
    {
        auto plugin = Load (GetParam());
        ASSERT_NE (plugin, nullptr);
        Prepare (*plugin);
        defaultLevel = Rms (PlayNote (*plugin, 69, 8), 4 * BLOCK_SIZE);
        ASSERT_GT (defaultLevel, 0.01f);

        auto* parameter = GainParameter (*plugin);
        ASSERT_NE (parameter, nullptr);
        parameter->setValue (0.125f);   // gain 0.5 of the range 0 to 4
        EXPECT_NEAR (Rms (PlayNote (*plugin, 69, 8), 4 * BLOCK_SIZE) / defaultLevel, 0.5f, 0.02f)
            << "the module hears the host's value";
        gain = parameter->getValue();
        EXPECT_NEAR (gain, 0.125f, 1e-4);
        plugin->getStateInformation (state);
        EXPECT_GT (state.getSize(), 0u);
    }

    auto fresh = Load (GetParam());
    ASSERT_NE (fresh, nullptr);
    Prepare (*fresh);

    fresh->setStateInformation (state.getData(), (int) state.getSize());
    PlayNote (*fresh, -1, 1);
    EXPECT_NEAR (GainParameter (*fresh)->getValue(), gain, 1e-4) << "the control's value came back\n" << UsageLog();

    // The module's state (its gain, half the default) came back too: the same note sounds half as loud.
    EXPECT_NEAR (Rms (PlayNote (*fresh, 69, 8), 4 * BLOCK_SIZE) / defaultLevel, 0.5f, 0.02f);
    fresh.reset();

    EXPECT_TRUE (UsageLog().contains ("Plinkett module: state follows (host restore: 1)")) << UsageLog();
}

TEST_P (EachFormat, EveryParameterHasATitleBeforeAndAfterTheModuleLoads)
{
    // Hosts and validators refuse untitled parameters: blank ones answer "Parameter N", N the automation index
    // counted from 1. VST3 lists them by index; an LV2 host by their ids, which end in the index.
    const bool isLv2 = GetParam() == Format::lv2;
    auto titles = [isLv2] (juce::AudioPluginInstance& plugin) {
        std::map<int, juce::String> byIndex;
        int position = 0;
        for (auto* parameter : plugin.getParameters())
        {
            if (! IsAutomationParameter (*parameter))
                continue;
            const auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter);
            const int index = isLv2 && hosted != nullptr
                                  ? hosted->getParameterID().fromLastOccurrenceOf ("param", false, false).getIntValue()
                                  : position;
            byIndex[index] = parameter->getName (100);
            ++position;
        }
        return byIndex;
    };

    // Without the module: VST3 asks the instance, whose parameters are all blank; an LV2 host reads the titles
    // from the data, written with the module's names.
    auto silent = Load (GetParam());
    ASSERT_NE (silent, nullptr);
    const auto blank = titles (*silent);
    ASSERT_EQ ((int) blank.size(), NUM_PARAMETERS);
    for (const auto& [index, title] : blank)
        if (! isLv2 || index >= 8)
            EXPECT_EQ (title, "Parameter " + juce::String (index + 1));
        else
            EXPECT_TRUE (title.isNotEmpty() && ! title.startsWith ("Parameter ")) << title;
    if (isLv2)
        EXPECT_EQ (silent->getProgramName (0), "Default") << "the one preset the LV2 data lists";
    silent.reset();

    InstallPackage();
    auto playing = Load (GetParam());
    ASSERT_NE (playing, nullptr);
    Prepare (*playing);
    PlayNote (*playing, -1, 1);
    const auto named = titles (*playing);
    ASSERT_EQ ((int) named.size(), NUM_PARAMETERS);
    for (int i = 0; i < 8; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_TRUE (named.at (i).isNotEmpty() && ! named.at (i).startsWith ("Parameter ")) << named.at (i);
    }
    EXPECT_EQ (named.at (8), "Parameter 9");
    EXPECT_EQ (named.at (NUM_PARAMETERS - 1), "Parameter 512");
}

TEST_F (FormatHost, AVst3StateWhoseFooterLiesIsReadWithoutTheFooter)
{
    InstallPackage();
    auto plugin = Load (Format::vst3);
    ASSERT_NE (plugin, nullptr);
    Prepare (*plugin);
    auto* parameter = GainParameter (*plugin);
    ASSERT_NE (parameter, nullptr);
    parameter->setValue (0.125f);
    PlayNote (*plugin, -1, 1);

    // JUCE's host keeps the component's VST3 chunk in base64 inside its own XML.
    juce::MemoryBlock saved;
    plugin->getStateInformation (saved);
    const auto head = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    ASSERT_NE (head, nullptr);
    juce::MemoryBlock chunk;
    ASSERT_TRUE (chunk.fromBase64Encoding (head->getChildByName ("IComponent")->getAllSubText()));
    ASSERT_GT (chunk.getSize(), 40u);

    // The wrapper's footer ends the chunk: a 64-bit size, then "JUCEPrivateData".
    const size_t sizeAt = chunk.getSize() - 15 - 8;
    struct Case { const char* name; juce::uint64 size; };
    for (const auto& c : { Case { "far beyond the chunk", 0x7fffffffffffffffull },
                           Case { "one byte beyond", (juce::uint64) sizeAt + 1 },
                           Case { "the whole chunk", (juce::uint64) chunk.getSize() } })
    {
        SCOPED_TRACE (c.name);
        auto lying = chunk;
        const auto size = juce::ByteOrder::swapIfBigEndian (c.size);
        std::memcpy (static_cast<char*> (lying.getData()) + sizeAt, &size, sizeof (size));
        juce::XmlElement state (*head);
        state.getChildByName ("IComponent")->deleteAllTextElements();
        state.getChildByName ("IComponent")->addTextElement (lying.toBase64Encoding());
        state.removeChildElement (state.getChildByName ("IEditController"), true);
        juce::MemoryBlock restored;
        juce::AudioProcessor::copyXmlToBinary (state, restored);

        parameter->setValue (0.5f);
        PlayNote (*plugin, -1, 1);
        plugin->setStateInformation (restored.getData(), (int) restored.getSize());
        PlayNote (*plugin, -1, 1);
        EXPECT_NEAR (GainParameter (*plugin)->getValue(), 0.125f, 1e-4) << "the plug-in's own state was read";
    }
}

namespace
{
/** A mapping of `control` to `source` as a user who learnt it saved it (any channel, full range, no curve). */
juce::ValueTree MappingTree (const juce::String& control, const juce::MidiMessage& source)
{
    return SavedMapping ("c_0", control, source, 0.0, 1.0, false);
}

/** The lowest and highest level of 10 ms windows of `samples` from `from` on. */
std::pair<float, float> WindowLevels (const std::vector<float>& samples, size_t from, double sampleRate)
{
    const auto window = (size_t) (sampleRate / 100.0);
    float lowest = 1.0e9f, highest = 0.0f;
    for (size_t start = from; start + window <= samples.size(); start += window)
    {
        double sum = 0.0;
        for (size_t i = start; i < start + window; ++i)
            sum += (double) samples[i] * samples[i];
        const auto level = (float) std::sqrt (sum / (double) window);
        lowest = std::min (lowest, level);
        highest = std::max (highest, level);
    }
    return { lowest, highest };
}
} // namespace

/** MIDI as a VST3 host sends it to the built bundle: notes as events; controllers, pitch bend and channel pressure as
    the parameters the plug-in maps them to, per channel. Each reaches the instrument: the module hears the mod wheel
    and the bend, and learnt mappings follow a controller and channel pressure. */
TEST_F (FormatHost, Vst3ControllersBendAndPressureReachTheInstrument)
{
    InstallPackage();
    auto plugin = Load (Format::vst3);
    ASSERT_NE (plugin, nullptr);
    Prepare (*plugin);
    PlayNote (*plugin, -1, 1);

    // A learnt toggle (the sine, on by default) on controller 20, and the gain knob on channel pressure.
    constexpr int TOGGLE_CC = 20;
    {
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        auto tree = PluginTree (state);
        ASSERT_TRUE (tree.isValid());
        auto mappings = tree.getOrCreateChildWithName ("pt", nullptr).getOrCreateChildWithName ("mappings", nullptr);
        mappings.appendChild (MappingTree ("sine", juce::MidiMessage::controllerEvent (1, TOGGLE_CC, 0)), nullptr);
        mappings.appendChild (MappingTree ("gain", juce::MidiMessage::channelPressureChange (1, 0)), nullptr);
        const auto learnt = WithPluginTree (state, tree);
        plugin->setStateInformation (learnt.getData(), (int) learnt.getSize());
    }

    juce::AudioBuffer<float> buffer (2, BLOCK_SIZE);
    // Renders `blocks` blocks, `first` at the start of the first; the sum of both channels.
    auto render = [&] (juce::MidiBuffer first, int blocks) {
        std::vector<float> out;
        for (int block = 0; block < blocks; ++block)
        {
            juce::MidiBuffer midi;
            if (block == 0)
                midi = first;
            buffer.clear();
            plugin->processBlock (buffer, midi);
            for (int i = 0; i < BLOCK_SIZE; ++i)
                out.push_back (buffer.getSample (0, i) + buffer.getSample (1, i));
        }
        return out;
    };
    auto one = [] (const juce::MidiMessage& message) {
        juce::MidiBuffer midi;
        midi.addEvent (message, 0);
        return midi;
    };
    // A control's value as the instance saves it.
    auto controlValue = [&] (const char* name) {
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        return (double) PluginTree (state).getChildWithName ("pt").getChildWithName ("pd").getProperty (name, -1.0);
    };
    const int half = (int) (0.5 * SAMPLE_RATE) / BLOCK_SIZE;

    {
        SCOPED_TRACE ("the mod wheel on channel 1 brings the tremolo in");
        const auto still = render (one (juce::MidiMessage::noteOn (1, 69, 0.8f)), half);
        const auto [stillLow, stillHigh] = WindowLevels (still, still.size() / 2, SAMPLE_RATE);
        ASSERT_GT (stillLow, 0.01f);
        EXPECT_GT (stillLow / stillHigh, 0.9f);
        const auto trembling = render (one (juce::MidiMessage::controllerEvent (1, 1, 127)), half);
        const auto [low, high] = WindowLevels (trembling, trembling.size() / 4, SAMPLE_RATE);
        EXPECT_LT (low / high, 0.6f);
        render (one (juce::MidiMessage::controllerEvent (1, 1, 0)), 1);
        render (one (juce::MidiMessage::noteOff (1, 69)), half);
    }
    {
        SCOPED_TRACE ("pitch bend on channel 5 bends its note two semitones up");
        juce::MidiBuffer start;
        start.addEvent (juce::MidiMessage::noteOn (5, 69, 0.8f), 0);
        start.addEvent (juce::MidiMessage::pitchWheel (5, 16383), 1);
        const auto bent = render (start, 12);
        EXPECT_NEAR (EstimatePitch (bent.data() + bent.size() - 6 * BLOCK_SIZE, 6 * BLOCK_SIZE, SAMPLE_RATE),
                     440.0 * std::pow (2.0, 2.0 / 12.0), 5.0);
        render (one (juce::MidiMessage::pitchWheel (5, 8192)), 1);
        const auto straight = render ({}, 8);
        EXPECT_NEAR (EstimatePitch (straight.data() + straight.size() - 6 * BLOCK_SIZE, 6 * BLOCK_SIZE, SAMPLE_RATE),
                     440.0, 5.0);
        render (one (juce::MidiMessage::noteOff (5, 69)), half);
    }
    {
        SCOPED_TRACE ("channel pressure on channel 5 drives the knob mapped to it");
        const auto before = render (one (juce::MidiMessage::noteOn (5, 69, 0.8f)), 12);
        const auto level = Rms (before, before.size() - 4 * BLOCK_SIZE);
        ASSERT_GT (level, 0.01f);
        // Pressure 64 sets the gain knob to 64/127 of its range 0 to 4, about twice its default of 1: louder.
        const auto pressed = render (one (juce::MidiMessage::channelPressureChange (5, 64)), 12);
        EXPECT_NEAR (controlValue ("gain"), 4.0 * 64.0 / 127.0, 1e-3);
        EXPECT_GT (Rms (pressed, pressed.size() - 4 * BLOCK_SIZE) / level, 1.3f);
        render (one (juce::MidiMessage::noteOff (5, 69)), half);
    }
    {
        SCOPED_TRACE ("the learnt toggle switches at each rise past the middle: 127, 0, 127 ends where it began");
        ASSERT_EQ (controlValue ("sine"), 1.0);
        struct Step { int value; double expected; };
        for (const auto& step : { Step { 127, 0.0 }, Step { 0, 0.0 }, Step { 127, 1.0 } })
        {
            SCOPED_TRACE (step.value);
            render (one (juce::MidiMessage::controllerEvent (1, TOGGLE_CC, step.value)), 1);
            EXPECT_EQ (controlValue ("sine"), step.expected);
        }
    }
    plugin->releaseResources();
}

/** Dispatches this (the host's message) thread's messages until `done` or `timeoutMs` passed; false on timeout. */
bool PumpUntil (const std::function<bool()>& done, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    while (! done())
    {
        if (juce::Time::getMillisecondCounter() > end)
            return false;
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }
    return true;
}

namespace
{
/** The plug-in's editor on the desktop, as a host without a window of its own shows it; null when it does not show. */
std::unique_ptr<juce::AudioProcessorEditor> ShowEditor (juce::AudioPluginInstance& plugin)
{
    IgnoreXProtocolErrors();
    std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.createEditorIfNeeded());
    if (editor == nullptr)
        return nullptr;
    editor->setTopLeftPosition (20, 20);
    editor->addToDesktop (0);
    editor->setVisible (true);
    if (! PumpUntil ([&] { return editor->isShowing() && editor->getWidth() > 0; }))
        return nullptr;
    return editor;
}
} // namespace

/** The colour the display shows at a screen point, read on a connection of the test's own (0 without X). */
juce::uint32 ScreenPixel (juce::Point<int> at)
{
   #if PLINKETT_HAS_XTEST
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return 0;
    juce::uint32 rgb = 0;
    if (auto* image = XGetImage (display, DefaultRootWindow (display), at.x, at.y, 1, 1, AllPlanes, ZPixmap))
    {
        rgb = (juce::uint32) XGetPixel (image, 0, 0) & 0xffffff;
        XDestroyImage (image);
    }
    XCloseDisplay (display);
    return rgb;
   #else
    juce::ignoreUnused (at);
    return 0;
   #endif
}

#if PLINKETT_HAS_XTEST
namespace
{
/** Dispatches the host's messages until none is waiting. */
void PumpUntilIdle()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

/** The plug-in's own X windows inside the hosted editor: the grandchildren of the editor's window (its children are
    the host's embedding windows). */
std::vector<::Window> PlugInWindows (Display* display, juce::Component& editor)
{
    std::vector<::Window> found;
    auto* peer = editor.getPeer();
    if (peer == nullptr)
        return found;
    auto children = [display] (::Window window) {
        ::Window root = 0, parent = 0, *list = nullptr;
        unsigned int count = 0;
        std::vector<::Window> result;
        if (XQueryTree (display, window, &root, &parent, &list, &count) != 0 && list != nullptr)
        {
            result.assign (list, list + count);
            XFree (list);
        }
        return result;
    };
    for (auto embedding : children ((::Window) (juce::pointer_sized_uint) peer->getNativeHandle()))
        for (auto window : children (embedding))
            found.push_back (window);
    return found;
}
} // namespace

/** A host that closes the editor right after the plug-in's window moved goes on: JUCE's embedding hears of the move
    from the X server and answers on the message thread, and that answer must find the embedding gone, not run on
    its freed memory. Each round moves the plug-in's window (on a connection of the test's own), lets the host read
    the X event but not yet the answer, closes the editor, then runs the host's messages. */
/** A host restores a state saved before the global mappings were learnt, and (LV2) applies its own default state:
    the global mappings file stays as it was, and the next instance starts with its mappings. */
TEST_P (EachFormat, AHostRestoreLeavesTheGlobalMappingsFileAsItWas)
{
    InstallPackage();
    juce::MemoryBlock older;
    {
        auto plugin = Load (GetParam());
        ASSERT_NE (plugin, nullptr);
        Prepare (*plugin);
        PlayNote (*plugin, -1, 1);
        plugin->getStateInformation (older);
    }

    // 128 global mappings of the gain knob, one per controller; controller 7 drives it over a part of its range.
    constexpr int GAIN_CC = 7;
    juce::ValueTree mappings ("mappings");
    for (int number = 0; number < 128; ++number)
    {
        juce::ValueTree child ("c_" + juce::String (number));
        const auto source = juce::MidiMessage::controllerEvent (1, number, 0);
        child.setProperty ("controlName", "gain", nullptr);
        child.setProperty ("controller_min", number == GAIN_CC ? 0.25 : 0.0, nullptr);
        child.setProperty ("controller_max", number == GAIN_CC ? 0.75 : 1.0, nullptr);
        child.setProperty ("controlType", 1, nullptr);
        child.setProperty ("curve", 0.0, nullptr);
        child.setProperty ("isGlobal", true, nullptr);
        child.setProperty ("data", juce::MemoryBlock (source.getRawData(), (size_t) source.getRawDataSize()), nullptr);
        mappings.appendChild (child, nullptr);
    }
    const auto file = ProductFolder().getChildFile ("Settings/controllers-new-plugins");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    juce::MemoryOutputStream written;
    mappings.writeToStream (written);
    ASSERT_TRUE (file.replaceWithData (written.getData(), written.getDataSize()));
    const auto bytes = written.getMemoryBlock();
    const auto fileBytes = [&file] {
        juce::MemoryBlock now;
        file.loadFileAsData (now);
        return now;
    };

    for (const bool restores : { true, false })
    {
        SCOPED_TRACE (restores ? "the older state restored" : "nothing restored by the test");
        auto plugin = Load (GetParam());
        ASSERT_NE (plugin, nullptr);
        Prepare (*plugin);
        PlayNote (*plugin, -1, 1);
        if (restores)
            plugin->setStateInformation (older.getData(), (int) older.getSize());
        PlayNote (*plugin, -1, 2);
        PumpUntilIdle();
        plugin.reset();
        PumpUntilIdle();
        EXPECT_EQ (fileBytes(), bytes) << UsageLog();
    }

    // The plug-in's state says what the gain knob holds (VST3); the global mapping drives it in a fresh instance.
    if (GetParam() != Format::vst3)
        return;
    auto plugin = Load (GetParam());
    ASSERT_NE (plugin, nullptr);
    Prepare (*plugin);
    const auto gainAfter = [&] (int value) {
        juce::AudioBuffer<float> buffer (2, BLOCK_SIZE);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, GAIN_CC, value), 0);
        plugin->processBlock (buffer, midi);
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        return (double) PluginTree (state).getChildWithName ("pt").getChildWithName ("pd").getProperty ("gain");
    };
    EXPECT_TRUE (PumpUntil ([&] { return std::abs (gainAfter (127) - 4.0 * 0.75) < 1.0e-3; }))
        << "the file's mapping drives the knob: " << gainAfter (127);
    plugin.reset();
    PumpUntilIdle();
    EXPECT_EQ (fileBytes(), bytes);
}

TEST_F (FormatHost, AVst3EditorClosedRightAfterThePlugInWindowMovesLeavesTheHostRunning)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        GTEST_SKIP() << "needs an X display (run under Xvfb)";
    InstallPackage();
    auto plugin = Load (Format::vst3);
    ASSERT_NE (plugin, nullptr);
    Prepare (*plugin);
    PlayNote (*plugin, -1, 1);

    for (int round = 0; round < 5; ++round)
    {
        SCOPED_TRACE (round);
        auto editor = ShowEditor (*plugin);
        ASSERT_NE (editor, nullptr) << "the hosted editor did not show";
        std::vector<::Window> windows;
        ASSERT_TRUE (PumpUntil ([&] {
            windows = PlugInWindows (display, *editor);
            return ! windows.empty();
        })) << "the plug-in's window was not embedded";
        PumpUntilIdle();

        for (auto window : windows)
            XMoveResizeWindow (display, window, 1, 1, (unsigned) editor->getWidth() - 1, (unsigned) editor->getHeight() - 1);
        XSync (display, False);
        // One pass of the host's loop reads the X events; the answers it posts wait for the next.
        juce::dispatchNextMessageOnSystemQueue (true);
        editor.reset();
        PumpUntilIdle();
    }
    XCloseDisplay (display);

    EXPECT_GT (Peak (PlayNote (*plugin, 69, 8), 4 * BLOCK_SIZE), 0.01f) << "the instance plays on";
    plugin->releaseResources();
}

namespace
{
/** One X window below the hosted editor's and how deep: its size, and whether it is mapped. */
struct WindowInTree
{
    int depth = 0;
    ::Window window = 0;
    int width = 0, height = 0;
    bool mapped = false;
};

/** Every X window below the editor's own, depth first: the host's embedding windows, and the plug-in's inside them. */
std::vector<WindowInTree> WindowTree (Display* display, juce::Component& editor)
{
    std::vector<WindowInTree> tree;
    auto* peer = editor.getPeer();
    if (peer == nullptr)
        return tree;
    std::function<void (::Window, int)> visit = [&] (::Window window, int depth) {
        ::Window root = 0, parent = 0, *list = nullptr;
        unsigned int count = 0;
        if (XQueryTree (display, window, &root, &parent, &list, &count) == 0)
            return;
        std::vector<::Window> children (list, list + (list != nullptr ? count : 0));
        if (list != nullptr)
            XFree (list);
        for (auto child : children)
        {
            XWindowAttributes attributes {};
            if (XGetWindowAttributes (display, child, &attributes) == 0)
                continue;
            tree.push_back ({ depth, child, attributes.width, attributes.height, attributes.map_state == IsViewable });
            visit (child, depth + 1);
        }
    };
    visit ((::Window) (juce::pointer_sized_uint) peer->getNativeHandle(), 1);
    return tree;
}

juce::String Describe (const std::vector<WindowInTree>& tree)
{
    juce::String text;
    for (const auto& w : tree)
        text << juce::String::repeatedString ("  ", w.depth) << juce::String::toHexString ((juce::int64) w.window) << " "
             << w.width << "x" << w.height << (w.mapped ? "" : " unmapped") << "\n";
    return text;
}
} // namespace

/** JUCE's LV2 hosting shows the plug-in's window inside a container window of its own: opened again and again, the
    editor has the plug-in's window in a container as large as it, every time (not a container of 1 by 1 pixel,
    which shows nothing of the plug-in). */
TEST_F (FormatHost, AnLv2EditorOpenedAgainAndAgainShowsThePlugInWindowAtItsSizeEveryTime)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        GTEST_SKIP() << "needs an X display (run under Xvfb)";
    InstallPackage();
    auto plugin = Load (Format::lv2);
    ASSERT_NE (plugin, nullptr);
    Prepare (*plugin);
    PlayNote (*plugin, -1, 1);

    // Busy machines left the container unsized in about one open of five.
    constexpr int ROUNDS = 20;
    for (int round = 0; round < ROUNDS; ++round)
    {
        SCOPED_TRACE (round);
        auto editor = ShowEditor (*plugin);
        ASSERT_NE (editor, nullptr) << "the hosted editor did not show";
        std::vector<WindowInTree> tree;
        // The deepest window is the plug-in's; the one holding it is the host's container.
        const auto containerFitsThePlugIn = [&] {
            tree = WindowTree (display, *editor);
            int deepest = -1;
            for (size_t i = 0; i < tree.size(); ++i)
                if (deepest < 0 || tree[i].depth > tree[(size_t) deepest].depth)
                    deepest = (int) i;
            if (deepest < 1 || tree[(size_t) deepest].depth < 2)
                return false;
            const auto& plugIn = tree[(size_t) deepest];
            for (int i = deepest - 1; i >= 0; --i)
                if (tree[(size_t) i].depth == plugIn.depth - 1)
                    return plugIn.width > 1 && plugIn.height > 1 && tree[(size_t) i].width == plugIn.width
                           && tree[(size_t) i].height == plugIn.height && tree[(size_t) i].mapped && plugIn.mapped;
            return false;
        };
        EXPECT_TRUE (PumpUntil (containerFitsThePlugIn, 10000)) << Describe (tree);
        editor.reset();
        PumpUntilIdle();
    }
    XCloseDisplay (display);
    plugin->releaseResources();
}
#endif

/** MIDI learn in the hosted editor, clicked as a user does: the toolbar's MIDI item opens the mapping page, its
    "MIDI Learn" button starts learning, a click picks the sine toggle, and the next controller the host sends is
    learnt for it; closing the page ends learning, and the controller then drives the toggle. Places are the
    editor's at its default size: toolbar 37 high, mapping page 390 wide on the left when open. */
TEST_F (FormatHost, Vst3MidiLearnInTheHostedEditorBindsTheNextController)
{
    XTestInput input;
    if (! input.IsAvailable())
        GTEST_SKIP() << "needs an X display with the test extension (run under Xvfb)";
    InstallPackage();
    auto plugin = Load (Format::vst3);
    ASSERT_NE (plugin, nullptr);
    Prepare (*plugin);
    PlayNote (*plugin, -1, 1);

    auto editor = ShowEditor (*plugin);
    ASSERT_NE (editor, nullptr) << "the hosted editor did not show";
    const int closedWidth = editor->getWidth();
    auto click = [&] (int x, int y) {
        const auto at = editor->localPointToGlobal (juce::Point<int> (x, y));
        input.Click (at.x, at.y);
    };
    constexpr int TOOLBAR = 37, PAGE = 390;
    const juce::Point<int> midiItem { 634, 18 }, learnButton { 57, TOOLBAR + 17 }, sine { PAGE + 1 + 178, TOOLBAR + 1 + 162 };

    juce::AudioBuffer<float> buffer (2, BLOCK_SIZE);
    auto send = [&] (const juce::MidiMessage& message) {
        juce::MidiBuffer midi;
        midi.addEvent (message, 0);
        buffer.clear();
        plugin->processBlock (buffer, midi);
    };
    auto pluginTree = [&] {
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        return PluginTree (state).getChildWithName ("pt");
    };
    constexpr int LEARNT_CC = 21;
    auto learnt = [&] {
        const auto wanted = juce::MidiMessage::controllerEvent (1, LEARNT_CC, 0);
        const auto mappings = pluginTree().getChildWithName ("mappings");
        for (const auto& mapping : mappings)
            if (mapping["controlName"].toString() == "sine")
                if (const auto* data = mapping["data"].getBinaryData(); data != nullptr && data->getSize() >= 2)
                    return static_cast<const juce::uint8*> (data->getData())[1] == LEARNT_CC;
        return false;
    };

    // A new home is signed out: the sign-in box comes up over the panel, and the user closes it.
    const juce::Point<int> loginTitle { 380, 72 }, loginClose { 585, 72 };
    constexpr juce::uint32 LOGIN_TITLE_COLOUR = 0x896aa8;
    const auto loginShown = [&] { return ScreenPixel (editor->localPointToGlobal (loginTitle)) == LOGIN_TITLE_COLOUR; };
    ASSERT_TRUE (PumpUntil (loginShown)) << "no sign-in box";
    click (loginClose.x, loginClose.y);
    ASSERT_TRUE (PumpUntil ([&] { return ! loginShown(); }));

    // The mapping page opens (the editor grows by its width), learning starts, the toggle becomes the target.
    click (midiItem.x, midiItem.y);
    ASSERT_TRUE (PumpUntil ([&] { return editor->getWidth() > closedWidth; })) << "the mapping page did not open";
    click (learnButton.x, learnButton.y);
    click (sine.x, sine.y);
    // The host sends the controller until it is learnt (clicks and blocks take their own paths to the plug-in).
    EXPECT_TRUE (PumpUntil ([&] {
        send (juce::MidiMessage::controllerEvent (1, LEARNT_CC, 0));
        return learnt();
    })) << "the controller was not learnt";
    EXPECT_EQ ((double) pluginTree().getChildWithName ("pd")["sine"], 1.0) << "the target's click did not switch it";

    // Closing the page ends learning; the learnt controller then switches the toggle at each rise.
    click (midiItem.x, midiItem.y);
    ASSERT_TRUE (PumpUntil ([&] { return editor->getWidth() == closedWidth; })) << "the mapping page did not close";
    struct Step { int value; double expected; };
    for (const auto& step : { Step { 127, 0.0 }, Step { 0, 0.0 }, Step { 127, 1.0 } })
    {
        SCOPED_TRACE (step.value);
        send (juce::MidiMessage::controllerEvent (1, LEARNT_CC, step.value));
        EXPECT_EQ ((double) pluginTree().getChildWithName ("pd")["sine"], step.expected);
    }
    editor.reset();
    plugin->releaseResources();
}

namespace
{
/** A host's stream for a component's state: the bytes written to it, read back in order. */
class ChunkStream final : public Steinberg::IBStream
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override
    {
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::tresult PLUGIN_API read (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesRead) override
    {
        const auto count = juce::jlimit<Steinberg::int64> (0, (Steinberg::int64) bytes.getSize() - position, numBytes);
        if (count > 0)
            std::memcpy (buffer, static_cast<const char*> (bytes.getData()) + position, (size_t) count);
        position += count;
        if (numBytesRead != nullptr)
            *numBytesRead = (Steinberg::int32) count;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API write (void* buffer, Steinberg::int32 numBytes, Steinberg::int32* numBytesWritten) override
    {
        if (numBytes < 0)
            return Steinberg::kInvalidArgument;
        const auto end = (size_t) position + (size_t) numBytes;
        if (end > bytes.getSize())
            bytes.setSize (end, true);
        std::memcpy (static_cast<char*> (bytes.getData()) + position, buffer, (size_t) numBytes);
        position = (Steinberg::int64) end;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API seek (Steinberg::int64 offset, Steinberg::int32 mode, Steinberg::int64* result) override
    {
        const Steinberg::int64 base = mode == kIBSeekSet ? 0
                                      : (mode == kIBSeekCur ? position : (Steinberg::int64) bytes.getSize());
        if (base + offset < 0)
            return Steinberg::kInvalidArgument;
        position = base + offset;
        if (result != nullptr)
            *result = position;
        return Steinberg::kResultOk;
    }

    Steinberg::tresult PLUGIN_API tell (Steinberg::int64* at) override
    {
        if (at == nullptr)
            return Steinberg::kInvalidArgument;
        *at = position;
        return Steinberg::kResultOk;
    }

    juce::MemoryBlock bytes;
    Steinberg::int64 position = 0;
};

/** The VST3 component behind a hosted instance, which a host calls for the state on a thread of its choosing. */
Steinberg::Vst::IComponent* ComponentOf (juce::AudioPluginInstance& plugin)
{
    struct Visitor : juce::ExtensionsVisitor
    {
        void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
        Steinberg::Vst::IComponent* component = nullptr;
    } visitor;
    plugin.getExtensions (visitor);
    return visitor.component;
}
} // namespace

/** The plug-in's state as its component saves it on the calling thread; invalid when the save fails. The handler
    tests (Vst3HandlerTests.cpp) read it too. */
juce::ValueTree SaveComponentState (Steinberg::Vst::IComponent& component)
{
    ChunkStream stream;
    if (component.getState (&stream) != Steinberg::kResultOk)
        return {};
    return ChunkTree (stream.bytes);
}

/** A host that saves on a thread of its own right after an edit, while its message thread waits for that save, gets
    the edit: a value set through the host's parameter, a toggle clicked in the hosted editor, the patch title typed
    there, and two mappings learnt there from the controller the host sends. Each save is made before the message thread dispatches anything after
    the edit. (JUCE's own getStateInformation waits for the message thread, so the host thread calls the component.)
    Places are the editor's at its default size, as in the MIDI learn test above. */
TEST_F (FormatHost, Vst3SaveOnAHostThreadRightAfterAnEditInTheHostedEditorHoldsTheEdit)
{
    XTestInput input;
    if (! input.IsAvailable())
        GTEST_SKIP() << "needs an X display with the test extension (run under Xvfb)";
    InstallPackage();
    auto plugin = Load (Format::vst3);
    ASSERT_NE (plugin, nullptr);
    Prepare (*plugin);
    PlayNote (*plugin, -1, 1);
    auto* component = ComponentOf (*plugin);
    ASSERT_NE (component, nullptr);
    auto* gain = GainParameter (*plugin);
    ASSERT_NE (gain, nullptr);

    auto editor = ShowEditor (*plugin);
    ASSERT_NE (editor, nullptr) << "the hosted editor did not show";
    const int closedWidth = editor->getWidth();
    auto click = [&] (juce::Point<int> at) {
        const auto global = editor->localPointToGlobal (at);
        input.Click (global.x, global.y);
    };
    constexpr int TOOLBAR = 37, PAGE = 390;
    const juce::Point<int> midiItem { 634, 18 }, learnButton { 57, TOOLBAR + 17 };
    // The sine toggle and the mute button, with the mapping page closed and open.
    const juce::Point<int> sine { 1 + 178, TOOLBAR + 1 + 162 }, sineBesidePage { PAGE + 1 + 178, TOOLBAR + 1 + 162 },
        muteBesidePage { PAGE + 1 + 258, TOOLBAR + 1 + 162 };
    // The middle of the patch title, with the mapping page closed.
    const juce::Point<int> title { 1 + 262, TOOLBAR + 1 + 43 };

    const juce::Point<int> loginTitle { 380, 72 }, loginClose { 585, 72 };
    constexpr juce::uint32 LOGIN_TITLE_COLOUR = 0x896aa8;
    const auto loginShown = [&] { return ScreenPixel (editor->localPointToGlobal (loginTitle)) == LOGIN_TITLE_COLOUR; };
    ASSERT_TRUE (PumpUntil (loginShown)) << "no sign-in box";
    click (loginClose);
    ASSERT_TRUE (PumpUntil ([&] { return ! loginShown(); }));

    juce::AudioBuffer<float> buffer (2, BLOCK_SIZE);
    auto send = [&] (const juce::MidiMessage& message) {
        juce::MidiBuffer midi;
        midi.addEvent (message, 0);
        buffer.clear();
        plugin->processBlock (buffer, midi);
    };
    auto saveOnHostThread = [&] {
        juce::ValueTree tree;
        // This (the message) thread waits for the save and dispatches nothing meanwhile.
        std::thread ([&] { tree = SaveComponentState (*component); }).join();
        return tree;
    };
    auto panel = [] (const juce::ValueTree& state) { return state.getChildWithName ("pt").getChildWithName ("pd"); };
    constexpr int LEARNT_CC = 21;
    auto mapped = [] (const juce::ValueTree& state, const juce::String& control) {
        for (const auto& mapping : state.getChildWithName ("pt").getChildWithName ("mappings"))
            if (mapping["controlName"].toString() == control)
                if (const auto* data = mapping["data"].getBinaryData(); data != nullptr && data->getSize() >= 2)
                    return static_cast<const juce::uint8*> (data->getData())[1] == LEARNT_CC;
        return false;
    };

    struct Part
    {
        const char* what;
        std::function<void()> prepare;   // clicks and waits before the edit
        std::function<void()> edit;      // the edit's last step, made again until it shows (none: the prepared input)
        std::function<bool (const juce::ValueTree&)> holds;
    };
    const Part parts[] = {
        { "a value the host sets through the gain's parameter and hands on in the next block",
          [] {},
          [&] {
              gain->setValue (0.375f);   // 1.5 of the knob's 0 to 4
              juce::MidiBuffer none;
              buffer.clear();
              plugin->processBlock (buffer, none);
          },
          [&] (const juce::ValueTree& state) { return std::abs ((double) panel (state)["gain"] - 1.5) < 1.0e-3; } },
        { "the sine toggle switched off by a click",
          [&] { click (sine); },
          [] {},
          [&] (const juce::ValueTree& state) { return panel (state).hasProperty ("sine") && (double) panel (state)["sine"] == 0.0; } },
        { "the patch title typed after a double-click",
          [&] {
              // The label's editor shows at the double-click: the label's pixels change.
              auto pixels = [&] {
                  juce::Array<juce::uint32> row;
                  for (int x = title.x - 140; x <= title.x + 140; x += 10)
                      row.add (ScreenPixel (editor->localPointToGlobal (juce::Point<int> (x, title.y))));
                  return row;
              };
              const auto shown = pixels();
              click (title);
              click (title);
              ASSERT_TRUE (PumpUntil ([&] { return pixels() != shown; })) << "the title's editor did not open";
              // The whole text is replaced, as a user selects it all first.
              input.KeyDown ("Control_L");
              input.PressKey ("a");
              input.KeyUp ("Control_L");
              input.TypeText ("Typed in the host");
              input.PressKey ("Return");
          },
          [] {},
          [&] (const juce::ValueTree& state) { return panel (state)["title"].toString() == "Typed in the host"; } },
        { "a mapping learnt from the host's controller after the sine toggle was clicked in learn mode",
          [&] {
              click (midiItem);
              ASSERT_TRUE (PumpUntil ([&] { return editor->getWidth() > closedWidth; })) << "the mapping page did not open";
              click (learnButton);
              click (sineBesidePage);
          },
          [&] { send (juce::MidiMessage::controllerEvent (1, LEARNT_CC, 0)); },
          [&] (const juce::ValueTree& state) { return mapped (state, "sine"); } },
        { "a second mapping of the same controller, to the mute button clicked next",
          // The sine keeps its mapping while the controller arrives before the click.
          [&] { click (muteBesidePage); },
          [&] { send (juce::MidiMessage::controllerEvent (1, LEARNT_CC, 0)); },
          [&] (const juce::ValueTree& state) {
              return mapped (state, "sine") && mapped (state, "mute")
                     && state.getChildWithName ("pt").getChildWithName ("mappings").getNumChildren() == 2;
          } },
    };

    for (const auto& part : parts)
    {
        SCOPED_TRACE (part.what);
        part.prepare();
        if (HasFatalFailure())
            return;
        // Each round makes the edit's last step and saves at once on a host thread. A round whose save misses an edit
        // that a save on the message thread then finds ends the wait: the host thread's save was stale.
        juce::ValueTree onHostThread;
        const bool made = PumpUntil ([&] {
            part.edit();
            onHostThread = saveOnHostThread();
            return part.holds (onHostThread) || part.holds (SaveComponentState (*component));
        });
        ASSERT_TRUE (made) << "the edit never showed in a save: " << panel (SaveComponentState (*component)).toXmlString();
        EXPECT_TRUE (part.holds (onHostThread)) << onHostThread.toXmlString();
    }

    // The whole preset as a save on the message thread writes it: the host's thread misses nothing of it.
    const auto onHostThread = saveOnHostThread();
    const auto onMessageThread = SaveComponentState (*component);
    EXPECT_TRUE (onHostThread.getChildWithName ("pt").isEquivalentTo (onMessageThread.getChildWithName ("pt")))
        << onHostThread.getChildWithName ("pt").toXmlString() << "\n---\n"
        << onMessageThread.getChildWithName ("pt").toXmlString();

    click (midiItem);
    EXPECT_TRUE (PumpUntil ([&] { return editor->getWidth() == closedWidth; })) << "the mapping page did not close";
    editor.reset();
    plugin->releaseResources();
}

/** A host restores a project with 20,000 learnt mappings on its own thread (holding the message manager, as JUCE's
    VST3 hosting does) while its audio thread plays a learnt controller in every block: the blocks go on through the
    restore, a save holds every mapping restored, in order, and the restored mapping drives its knob. */
TEST_F (FormatHost, Vst3RestoreOfManyMappingsBesideRunningAudioRestoresThemAllAndTheyDrive)
{
    constexpr int count = 20000;
    constexpr int blocksAfter = 100;
    InstallPackage();
    auto plugin = Load (Format::vst3);
    ASSERT_NE (plugin, nullptr);
    Prepare (*plugin);
    PlayNote (*plugin, -1, 1);

    juce::MemoryBlock before;
    plugin->getStateInformation (before);
    const auto tree = PluginTree (before);
    ASSERT_TRUE (tree.isValid());
    const auto controls = ControlsSavedIn (tree.getChildWithName ("pt").getChildWithName ("pd"));
    ASSERT_FALSE (controls.isEmpty());
    const auto written = ManyMappings (controls, count);
    const auto state = WithPluginTree (before, WithMappings (tree, written));

    std::atomic<bool> restoring { true }, stop { false };
    std::atomic<int> blocksDuring { 0 }, blocksSince { 0 };
    std::thread audio ([&] {
        juce::AudioBuffer<float> buffer (2, BLOCK_SIZE);
        for (int block = 0; ! stop && blocksSince < blocksAfter; ++block)
        {
            juce::MidiBuffer midi;
            midi.addEvent (juce::MidiMessage::controllerEvent (1, MANY_MAPPINGS_GAIN_CONTROLLER, block % 128), 0);
            buffer.clear();
            plugin->processBlock (buffer, midi);
            ++(restoring ? blocksDuring : blocksSince);
        }
    });
    std::thread host ([&] {
        const juce::MessageManagerLock hostHoldsTheMessageThread;
        plugin->setStateInformation (state.getData(), (int) state.getSize());
        restoring = false;
    });
    const bool finished = PumpUntil ([&] { return blocksSince >= blocksAfter; }, 120000);
    stop = true;
    host.join();
    audio.join();
    ASSERT_TRUE (finished) << "the restore or the audio after it did not finish";
    EXPECT_GT (blocksDuring.load(), 0) << "no block was played while the state was restored";

    const auto saved = [&] {
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        return PluginTree (state).getChildWithName ("pt");
    };
    const auto mappings = saved().getChildWithName ("mappings");
    EXPECT_EQ (mappings.getNumChildren(), count);
    EXPECT_TRUE (mappings.isEquivalentTo (written)) << "every mapping restored, in its order, with its content";

    // The restored mapping drives the knob (the host has been told of the restore's values by now: the save gave
    // them back to the instance), over its restored part of the gain's range of 0 to 4.
    for (const int value : { 10, 100 })
    {
        SCOPED_TRACE (value);
        juce::AudioBuffer<float> buffer (2, BLOCK_SIZE);
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, MANY_MAPPINGS_GAIN_CONTROLLER, value), 0);
        plugin->processBlock (buffer, midi);
        EXPECT_NEAR ((double) saved().getChildWithName ("pd").getProperty ("gain"), 4.0 * ManyMappingsGainValue (value),
                     1.0e-3);
    }
    plugin->releaseResources();
}

namespace
{
/** Bytes that no name may hold to become a path: each with the form log lines show it in. */
struct OddBytes
{
    std::string bytes;
    const char* shown;
};

const OddBytes ODD_BYTES[] = {
    { "\xc0\x80" + std::string (200, 'z'), "\\xc0\\x80zzzz" }, // an encoded zero, as some programs write names
    { "\xc0\xaf", "\\xc0\\xaf" },                              // an overlong "/"
    { "\xff", "\\xff" },
    { "\x80", "\\x80" },                                       // a lone continuation byte
    { "\xed\xa0\x80", "\\xed\\xa0\\x80" },                     // a surrogate
    { "\xf5\x80\x80\x80", "\\xf5\\x80\\x80\\x80" },            // a lead byte no character has
};

/** Where a start meets names: each name is the prefix, the odd bytes and the suffix, so that it matches what the
    folder's reader looks for. A start lists every one of them, and so names what it skips. */
struct OddPlace
{
    const char* folder; // below the home
    const char* prefix;
    const char* suffix;
};

const OddPlace ODD_PLACES[] = {
    { ".config/BriselAudio/Plinkett 72Q/Settings", "Plinkett 72Q_temp", ".settings" }, // the stale-save sweep
    { ".config/BriselAudio/Plinkett 72Q/Logs", "a", ".txt" },                           // the log rotation
    { ".fonts", "f", ".ttf" },                                                          // the editor's fonts
    { ".config/BriselAudio/Plinkett 72Q/Presets/Mine/Pads", "b", ".qz731preset" },      // the preset scan
    { ".config/BriselAudio/Plinkett 72Q/Cache", "c", ".db" },       // the sweep of interrupted saves
    { ".config/BriselAudio/Plinkett 72Q/Plugin", "p", "" },         // the same
};

const char* const FORMAT_VARIABLE = "PLINKETT_FORMAT_UNDER_TEST";

/** The children of the start tests below: in the home they were given, not a fresh one. */
class GivenHome : public FormatHost
{
protected:
    void SetUp() override { home = juce::File (juce::SystemStats::getEnvironmentVariable ("HOME", {})); }
    void TearDown() override {}

    /** The instance of the format the parent names, prepared and played, with its editor shown. */
    void StartAndShow()
    {
        const bool isLv2 = juce::SystemStats::getEnvironmentVariable (FORMAT_VARIABLE, {}) == "lv2";
        plugin = Load (isLv2 ? Format::lv2 : Format::vst3);
        ASSERT_NE (plugin, nullptr);
        Prepare (*plugin);
        EXPECT_GT (Peak (PlayNote (*plugin, 69, 8), 4 * BLOCK_SIZE), 0.01f) << "the module plays";
        editor = ShowEditor (*plugin);
        ASSERT_NE (editor, nullptr) << "the hosted editor did not show";
    }

    /** How many colours a grid of points over the shown editor holds: more than a few once it is drawn, where a
        window never drawn shows one. */
    size_t EditorColours() const
    {
        const auto bounds = editor->getScreenBounds();
        std::set<juce::uint32> seen;
        for (int y = 2; y < bounds.getHeight(); y += std::max (1, bounds.getHeight() / 8))
            for (int x = 2; x < bounds.getWidth(); x += std::max (1, bounds.getWidth() / 8))
                seen.insert (ScreenPixel (bounds.getPosition() + juce::Point<int> (x, y)));
        return seen.size();
    }

    /** Closes the editor, then the instance. */
    void Quit()
    {
        editor.reset();
        plugin->releaseResources();
        plugin.reset();
    }

    std::unique_ptr<juce::AudioPluginInstance> plugin;
    std::unique_ptr<juce::AudioProcessorEditor> editor;
};

/** Runs GivenHome's `test` in a child process of this program, in this home and with this format, reading what it
    writes as it runs; a child that has not finished after `timeoutMs` is ended, not waited for, once its threads'
    stacks are taken for the failure.
    Gives what it wrote (its standard error too: a start writes there before its usage log opens), or nothing when
    it did not start or finish; the test fails unless the child passed. */
std::optional<juce::String> RunInChild (Format format, const char* test, int timeoutMs)
{
    ::setenv (FORMAT_VARIABLE, format == Format::lv2 ? "lv2" : "vst3", 1);
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    const auto child = RunChildReading (juce::StringArray { self, juce::String ("--gtest_filter=GivenHome.") + test,
                                                            "--gtest_also_run_disabled_tests" },
                                        timeoutMs);
    if (! child.started)
        return std::nullopt;
    if (! child.finished)
    {
        ADD_FAILURE() << "the host did not finish\n" << child.output << "\nwhere its threads were:\n" << child.stacks;
        return std::nullopt;
    }
    EXPECT_EQ (child.exitCode, 0) << child.output;
    EXPECT_TRUE (child.output.contains ("[  PASSED  ] 1 test")) << child.output;
    return child.output;
}
} // namespace

/** A start as a host makes it, in a process of its own (JUCE scans the fonts once a process): the instance plays, its
    editor opens and paints, the preset scan runs to its end, and it all goes. */
TEST_F (GivenHome, DISABLED_StartsPlaysAndQuits)
{
    StartAndShow();
    if (HasFatalFailure())
        return;
    // The skipped names are logged as the fonts are scanned (the first text drawn) and as the scan reads the folder.
    EXPECT_TRUE (PumpUntil ([&] {
        const auto log = UsageLog();
        return log.contains ("Skipping file f") && log.contains ("Skipping file b");
    }, 60000)) << UsageLog();
    Quit();
}

TEST_P (EachFormat, StartsPlaysAndQuitsBesideNamesThatAreNotUtf8)
{
    InstallPackage();
    for (const auto& place : ODD_PLACES)
    {
        ASSERT_TRUE (home.getChildFile (place.folder).createDirectory());
        for (const auto& odd : ODD_BYTES)
        {
            const auto path = home.getFullPathName().toStdString() + "/" + place.folder + "/" + place.prefix + odd.bytes
                              + place.suffix;
            const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
            ASSERT_GE (fd, 0) << path;
            ::close (fd);
        }
    }

    const auto output = RunInChild (GetParam(), "DISABLED_StartsPlaysAndQuits", 60000);
    ASSERT_TRUE (output.has_value()) << UsageLog();

    const auto logs = *output + UsageLog();
    for (const auto& place : ODD_PLACES)
        for (const auto& odd : ODD_BYTES)
        {
            const auto line = juce::String ("Skipping file ") + place.prefix + odd.shown;
            EXPECT_TRUE (logs.contains (line)) << place.folder << ": " << line << "\n" << logs;
        }
}

namespace
{
const char* const FONTS_READ_ALREADY = "/a: it was read already, under another path.";

/** Links back to folders above (and between the two fonts folders), in every folder a start lists: the fonts of the
    first text drawn, the presets, the settings, the logs, the cache with its downloads, the module's folder. */
const std::pair<const char*, const char*> LINKS_BACK[] = {
    { ".fonts/a", "." }, { ".fonts/b", "." }, { ".fonts/up", ".." }, // as found: two links to the folder itself
    { ".fonts/xdg", "../.local/share/fonts" }, { ".local/share/fonts/home", "../../../.fonts" },
    { ".config/BriselAudio/Plinkett 72Q/Presets/self", "." },
    { ".config/BriselAudio/Plinkett 72Q/Presets/Mine/self", "." },
    { ".config/BriselAudio/Plinkett 72Q/Presets/Mine/Pads/up", ".." },
    { ".config/BriselAudio/Plinkett 72Q/Settings/self", "." },
    { ".config/BriselAudio/Plinkett 72Q/Logs/self", "." },
    { ".config/BriselAudio/Plinkett 72Q/Cache/self", "." },
    { ".config/BriselAudio/Plinkett 72Q/Cache/Downloads/up", ".." },
    { ".config/BriselAudio/Plinkett 72Q/Plugin/self", "." },
};
} // namespace

/** The child of StartsPlaysAndDrawsAmongLinksBackToFolders, in the home it was given: the editor is drawn (more than
    a few colours on the screen where it shows, where a window never drawn shows one) once its first text has
    scanned the fonts. */
TEST_F (GivenHome, DISABLED_PlaysAndDrawsAmongLinksBackToFolders)
{
    StartAndShow();
    if (HasFatalFailure())
        return;
    EXPECT_TRUE (PumpUntil ([&] { return UsageLog().contains (FONTS_READ_ALREADY) && EditorColours() > 4; }, 60000))
        << EditorColours() << " colours\n" << UsageLog();
    Quit();
}

TEST_P (EachFormat, StartsPlaysAndDrawsAmongLinksBackToFolders)
{
    InstallPackage();
    ASSERT_TRUE (ProductFolder().getChildFile ("Presets/Mine/Pads").createDirectory());
    ASSERT_TRUE (ProductFolder().getChildFile ("Cache/Downloads").createDirectory());
    for (auto folder : { ".fonts", ".local/share/fonts", ".config/BriselAudio/Plinkett 72Q/Settings",
                         ".config/BriselAudio/Plinkett 72Q/Logs" })
        ASSERT_TRUE (home.getChildFile (folder).createDirectory());
    for (const auto& [at, target] : LINKS_BACK)
        ASSERT_EQ (::symlink (target, home.getChildFile (at).getFullPathName().toRawUTF8()), 0) << at;

    // A child stuck walking the links is ended, not waited for.
    ASSERT_TRUE (RunInChild (GetParam(), "DISABLED_PlaysAndDrawsAmongLinksBackToFolders", 120000).has_value())
        << UsageLog();

    // Each folder left out is named once by each scan, however many links lead to it (in the usage log: the scans
    // come after it opened). The fonts are scanned once a process, the presets at each full pass.
    const auto logs = UsageLog();
    const auto count = [&logs] (const juce::String& text) {
        int found = 0;
        for (int at = logs.indexOf (text); at >= 0; at = logs.indexOf (at + 1, text))
            ++found;
        return found;
    };
    for (const auto& line : { juce::String (FONTS_READ_ALREADY), juce::String ("/b: it was read already") })
        EXPECT_EQ (count (line), 1) << line << "\n" << logs;
    // A pass may be stopped midway and name fewer: JUCE's VST3 hosting makes an instance to describe the plug-in and
    // ends it at once, and the preset scan that instance began at its start is stopped in whatever folder it is. So
    // no pass names a folder twice, and a pass that walks the user presets to their end names each once.
    const auto presets = ProductFolder().getChildFile ("Presets").getFullPathName();
    const juce::String skipped[] = { "Skipping folder " + presets + "/self: it was read already",
                                     "Skipping folder " + presets + "/Mine/self: it was read already" };
    const juce::String heading ("Scanning for USER PRESETS");
    juce::StringArray passes;
    for (int at = logs.indexOf (heading); at >= 0;)
    {
        const int next = logs.indexOf (at + 1, heading);
        passes.add (logs.substring (at, next < 0 ? logs.length() : next));
        at = next;
    }
    ASSERT_GE (passes.size(), 1) << logs;
    int whole = 0;
    for (const auto& pass : passes)
    {
        int named = 0;
        for (const auto& line : skipped)
        {
            const int times = pass.indexOf (line) < 0 ? 0 : pass.indexOf (line) == pass.lastIndexOf (line) ? 1 : 2;
            EXPECT_LE (times, 1) << line << "\n" << logs;
            named += times == 1 ? 1 : 0;
        }
        whole += named == (int) std::size (skipped) ? 1 : 0;
    }
    EXPECT_GE (whole, 1) << "no pass walked the user presets to their end\n" << logs;
}

namespace
{
/** One parameter's changes in a block, as a VST3 host's automation lane hands them to the processor or the processor
    hands them back. Owned by the test: no reference counting. */
class ValueQueue final : public Steinberg::Vst::IParamValueQueue
{
public:
    explicit ValueQueue (Steinberg::Vst::ParamID id) : paramId (id) {}

    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override
    {
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() override { return paramId; }
    Steinberg::int32 PLUGIN_API getPointCount() override { return (Steinberg::int32) points.size(); }

    Steinberg::tresult PLUGIN_API getPoint (Steinberg::int32 index, Steinberg::int32& offset,
                                            Steinberg::Vst::ParamValue& value) override
    {
        if (index < 0 || (size_t) index >= points.size())
            return Steinberg::kResultFalse;
        std::tie (offset, value) = points[(size_t) index];
        return Steinberg::kResultTrue;
    }

    Steinberg::tresult PLUGIN_API addPoint (Steinberg::int32 offset, Steinberg::Vst::ParamValue value,
                                            Steinberg::int32& index) override
    {
        index = (Steinberg::int32) points.size();
        points.emplace_back (offset, value);
        return Steinberg::kResultTrue;
    }

    const Steinberg::Vst::ParamID paramId;
    std::vector<std::pair<Steinberg::int32, Steinberg::Vst::ParamValue>> points;
};

/** A block's parameter changes, in either direction. */
class ParameterChanges final : public Steinberg::Vst::IParameterChanges
{
public:
    Steinberg::tresult PLUGIN_API queryInterface (const Steinberg::TUID, void** object) override
    {
        *object = nullptr;
        return Steinberg::kNoInterface;
    }
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    Steinberg::int32 PLUGIN_API getParameterCount() override { return (Steinberg::int32) queues.size(); }

    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (Steinberg::int32 index) override
    {
        return index >= 0 && (size_t) index < queues.size() ? queues[(size_t) index].get() : nullptr;
    }

    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const Steinberg::Vst::ParamID& id,
                                                                  Steinberg::int32& index) override
    {
        for (size_t i = 0; i < queues.size(); ++i)
            if (queues[i]->paramId == id)
            {
                index = (Steinberg::int32) i;
                return queues[i].get();
            }
        index = (Steinberg::int32) queues.size();
        queues.push_back (std::make_unique<ValueQueue> (id));
        return queues.back().get();
    }

    std::vector<std::unique_ptr<ValueQueue>> queues;
};

/** Counts the change gestures and value reports a hosted parameter receives from the plug-in. */
struct ParameterEcho : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float) override { ++values; }
    void parameterGestureChanged (int, bool) override { ++gestures; }
    std::atomic<int> values { 0 }, gestures { 0 };
};

/** The host's audio thread: calls `block` a block's length apart, as a device's callbacks come, from its start until
    it goes. Joined as it goes, so that a test that returns early (a failed assertion) ends by reporting, not by the
    abort of a thread left joinable. */
class HostAudioThread
{
public:
    explicit HostAudioThread (std::function<void()> block)
        : thread ([this, play = std::move (block)] {
              do
                  play();
              while (! stop.wait (BLOCK_MS));
          })
    {
    }

    ~HostAudioThread()
    {
        stop.signal();
        thread.join();
    }

private:
    static constexpr int BLOCK_MS = (int) (1000.0 * BLOCK_SIZE / SAMPLE_RATE);
    juce::WaitableEvent stop; // before the thread, which waits on it
    std::thread thread;
};

/** The module's attack radio group, as the host names its members. */
const juce::StringArray ATTACK_NAMES { "Attack fast", "Attack medium", "Attack slow" };

/** The hosted parameters with these names, in their order. */
std::vector<juce::AudioProcessorParameter*> ParametersNamed (juce::AudioPluginInstance& plugin,
                                                             const juce::StringArray& names)
{
    std::vector<juce::AudioProcessorParameter*> found;
    for (const auto& name : names)
        for (auto* parameter : plugin.getParameters())
            if (parameter->getName (100) == name)
                found.push_back (parameter);
    return found;
}
} // namespace

/** A host automates one member of the module's attack radio group after another. The host's view of every member
    follows the group as the instance holds it, without a gesture: the members switched off reach it as changes made
    off the plug-in's message thread, with the blocks (VST3: output parameter changes, which this test reads as a
    host does, since JUCE's hosting passes them only to the edit controller; LV2: output patch messages, which JUCE's
    hosting applies to its parameters). Some switches come in the block just before the host prepares the plug-in
    again (an engine restart, a new buffer size or sample rate; JUCE's LV2 hosting makes a new instance from the old
    one's saved state then): the member switched on is played, and every member switched off is reported. */
TEST_P (EachFormat, TheHostSeesEveryRadioMemberAsTheInstanceHoldsItAfterAutomatingOne)
{
    ParameterEcho echo;   // outlives the instance whose parameters it listens to
    InstallPackage();
    auto plugin = Load (GetParam());
    ASSERT_NE (plugin, nullptr);
    Prepare (*plugin);
    PlayNote (*plugin, -1, 1);
    const bool isVst3 = GetParam() == Format::vst3;

    const auto& names = ATTACK_NAMES;
    const char* const controls[] = { "attack_fast", "attack_medium", "attack_slow" };
    const auto members = ParametersNamed (*plugin, names);
    ASSERT_EQ (members.size(), 3u) << "the host sees every member as a parameter";
    for (auto* member : members)
        member->addListener (&echo);

    // VST3: this test is the host's audio thread and calls the component's process itself.
    Steinberg::Vst::IAudioProcessor* vst3 = nullptr;
    std::map<Steinberg::Vst::ParamID, float> vst3View;
    std::vector<Steinberg::Vst::ParamID> ids;
    if (isVst3)
    {
        auto* component = ComponentOf (*plugin);
        ASSERT_NE (component, nullptr);
        ASSERT_EQ (component->queryInterface (Steinberg::Vst::IAudioProcessor::iid, (void**) &vst3),
                   Steinberg::kResultOk);
        for (auto* member : members)
        {
            const auto id = (Steinberg::Vst::ParamID) dynamic_cast<juce::HostedAudioProcessorParameter&> (*member)
                                .getParameterID().getLargeIntValue();
            ids.push_back (id);
            vst3View[id] = member->getValue();
        }
    }
    std::vector<float> left (BLOCK_SIZE), right (BLOCK_SIZE);
    const auto vst3Block = [&] (ParameterChanges& in) {
        float* channels[] = { left.data(), right.data() };
        Steinberg::Vst::AudioBusBuffers out {};
        out.numChannels = 2;
        out.channelBuffers32 = channels;
        ParameterChanges back;
        Steinberg::Vst::ProcessData data;
        data.processMode = Steinberg::Vst::kRealtime;
        data.symbolicSampleSize = Steinberg::Vst::kSample32;
        data.numSamples = BLOCK_SIZE;
        data.numOutputs = 1;
        data.outputs = &out;
        data.inputParameterChanges = &in;
        data.outputParameterChanges = &back;
        EXPECT_EQ (vst3->process (data), Steinberg::kResultOk);
        for (const auto& queue : back.queues)
            if (! queue->points.empty())
                vst3View[queue->paramId] = (float) queue->points.back().second;
    };
    const auto automate = [&] (size_t member) {
        if (! isVst3)
        {
            members[member]->setValue (1.0f);
            return;
        }
        ParameterChanges lane;
        Steinberg::int32 index = 0, point = 0;
        lane.addParameterData (ids[member], index)->addPoint (0, 1.0, point);
        vst3View[ids[member]] = 1.0f;
        vst3Block (lane);
    };
    const auto block = [&] {
        if (isVst3)
        {
            ParameterChanges none;
            vst3Block (none);
            return;
        }
        juce::AudioBuffer<float> buffer (2, BLOCK_SIZE);
        juce::MidiBuffer midi;
        plugin->processBlock (buffer, midi);
    };
    const auto hostView = [&] (size_t member) { return isVst3 ? vst3View[ids[member]] : members[member]->getValue(); };

    // What the host does right after the block that switches the member on.
    enum class Then { nothing, restart, newBufferSize, newSampleRate };
    double rate = SAMPLE_RATE;
    const auto prepareAgain = [&] (Then then) {
        if (then == Then::nothing)
            return;
        rate = then == Then::newSampleRate ? (rate == SAMPLE_RATE ? 44100.0 : SAMPLE_RATE) : rate;
        const int blockSize = then == Then::newBufferSize ? 2 * BLOCK_SIZE : BLOCK_SIZE;
        plugin->releaseResources();
        plugin->setPlayConfigDetails (0, 2, rate, blockSize);
        plugin->prepareToPlay (rate, blockSize);
    };
    // The member a note's onset says is on: its level first reaches half its peak about 2.5, 40 or 200 ms after the
    // note-on (linear attacks of 5, 80 and 400 ms).
    const auto memberHeard = [&] {
        const auto out = PlayNote (*plugin, 69, (int) (0.6 * rate / BLOCK_SIZE) + 1);
        const float peak = Peak (out);
        size_t onset = 0;
        while (onset < out.size() && std::abs (out[onset]) < 0.5f * peak)
            ++onset;
        const double seconds = (double) onset / rate;
        return peak < 1.0e-4f ? -1 : seconds < 0.02 ? 0 : seconds < 0.12 ? 1 : 2;
    };

    struct Step
    {
        size_t on;
        Then then;
        const char* what;
    };
    const Step steps[] = {
        { 2, Then::nothing, "alone" },
        { 1, Then::nothing, "alone" },
        { 0, Then::nothing, "alone" },
        { 2, Then::nothing, "alone" },
        { 1, Then::restart, "then an engine restart" },
        { 0, Then::newBufferSize, "then a new buffer size" },
        { 2, Then::newSampleRate, "then a new sample rate" },
        { 1, Then::restart, "then an engine restart" },
        { 2, Then::newSampleRate, "then the sample rate back" },
        { 0, Then::restart, "then an engine restart" },
    };
    for (const auto& step : steps)
    {
        const auto on = step.on;
        SCOPED_TRACE (names[(int) on] + " " + step.what);
        automate (on);
        prepareAgain (step.then);
        // The instance takes the value on its message thread; the host reads the group at the blocks that follow.
        // This thread is the host's audio thread here: the host's message loop does not run meanwhile.
        const auto end = juce::Time::getMillisecondCounter() + 10000;
        const auto agrees = [&] {
            for (size_t i = 0; i < members.size(); ++i)
                if (hostView (i) != (i == on ? 1.0f : 0.0f))
                    return false;
            return true;
        };
        while (! agrees() && juce::Time::getMillisecondCounter() < end)
        {
            juce::Thread::sleep (2);
            block();
        }
        for (size_t i = 0; i < members.size(); ++i)
            EXPECT_EQ (hostView (i), i == on ? 1.0f : 0.0f) << names[(int) i];
        if (isVst3)
        {
            const auto panel = SaveComponentState (*ComponentOf (*plugin)).getChildWithName ("pt").getChildWithName ("pd");
            for (size_t i = 0; i < members.size(); ++i)
                EXPECT_EQ ((bool) panel[controls[i]], i == on) << controls[i] << " as the instance holds it";
        }
        if (step.then != Then::nothing)
        {
            // The note goes through JUCE's hosting, which tells its own parameters what it reads back; the plug-in's
            // message thread is not what moves them.
            const int valuesBefore = echo.values;
            EXPECT_EQ (memberHeard(), (int) on) << "the member the instance plays";
            echo.values = valuesBefore;
        }
    }
    EXPECT_EQ (echo.gestures.load(), 0) << "the host took automation for a user's touch";
    if (isVst3)
        EXPECT_EQ (echo.values.load(), 0) << "the plug-in's message thread called the host, where a state call may run";

    for (auto* member : members)
        member->removeListener (&echo);
    if (vst3 != nullptr)
        vst3->release();
    plugin->releaseResources();
}

/** The same through JUCE's VST3 hosting as it is, which hands a block's output parameter changes to the edit
    controller only and reads its own parameters back from there when the plug-in says that values changed: the
    host's parameters follow the group too, still without a gesture. */
TEST_F (FormatHost, AJuceVst3HostReadsEveryRadioMemberAsTheInstanceHoldsItAfterAutomatingOne)
{
    ParameterEcho echo;   // outlives the instance whose parameters it listens to
    InstallPackage();
    auto plugin = Load (Format::vst3);
    ASSERT_NE (plugin, nullptr);
    Prepare (*plugin);
    PlayNote (*plugin, -1, 1);
    const auto members = ParametersNamed (*plugin, ATTACK_NAMES);
    ASSERT_EQ (members.size(), 3u);
    for (auto* member : members)
        member->addListener (&echo);

    // The host's audio thread plays on while its message loop (this thread) runs.
    juce::AudioBuffer<float> buffer (2, BLOCK_SIZE);
    auto audio = std::make_unique<HostAudioThread> ([&] {
        juce::MidiBuffer midi;
        buffer.clear();
        plugin->processBlock (buffer, midi);
    });
    for (const size_t on : std::initializer_list<size_t> { 2, 1, 0, 2 })
    {
        SCOPED_TRACE (ATTACK_NAMES[(int) on]);
        members[on]->setValue (1.0f); // an automation lane's point: the next block hands it to the plug-in
        EXPECT_TRUE (PumpUntil ([&] {
            for (size_t i = 0; i < members.size(); ++i)
                if (members[i]->getValue() != (i == on ? 1.0f : 0.0f))
                    return false;
            return true;
        })) << members[0]->getValue() << " " << members[1]->getValue() << " " << members[2]->getValue();
    }
    audio.reset();
    EXPECT_EQ (echo.gestures.load(), 0) << "the host took automation for a user's touch";

    for (auto* member : members)
        member->removeListener (&echo);
    plugin->releaseResources();
}

/** The host's audio thread as a counter of blocks: block n runs `atBlock (n)` on the audio thread just before it,
    for what the host hands the plug-in with that block (a MIDI event, an automation point). */
class CountedBlocks
{
public:
    CountedBlocks (juce::AudioPluginInstance& plugin, std::function<void (int, juce::MidiBuffer&)> atBlock)
        : audio ([this, &plugin, at = std::move (atBlock)] {
              juce::MidiBuffer midi;
              at (blocks.load(), midi);
              buffer.clear();
              plugin.processBlock (buffer, midi);
              ++blocks;
          })
    {
    }

    int Count() const { return blocks.load(); }

private:
    juce::AudioBuffer<float> buffer { 2, BLOCK_SIZE };
    std::atomic<int> blocks { 0 };
    HostAudioThread audio; // last: it runs until it goes, before the rest
};

/** A MIDI program change in a block, then the host's gain value 1, 2, 5 or 10 blocks later: before and after the
    plug-in's message thread loads the preset. The host's value is the last word: the host reads it, the instance's
    state holds it (VST3), and it stays so while the host hands back what the plug-in reports (JUCE's VST3 hosting
    hands back every report made on the plug-in's message thread with its next block). Without a host value the
    preset's gain stands. */
TEST_P (EachFormat, AHostValueAfterAProgramChangeIsTheLastWordWheneverTheLoadComes)
{
    InstallPackage();
    ASSERT_TRUE (juce::File (PLINKETT_FACTORY_PRESET_PATH)
                     .copyDirectoryTo (ProductFolder().getChildFile ("Factory Presets")));
    auto plugin = Load (GetParam());
    ASSERT_NE (plugin, nullptr);
    Prepare (*plugin);
    PlayNote (*plugin, -1, 1);
    auto* gain = GainParameter (*plugin);
    ASSERT_NE (gain, nullptr);
    const bool isVst3 = GetParam() == Format::vst3;
    const auto savedGain = [&] {
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        return (double) PluginTree (state).getChildWithName ("pt").getChildWithName ("pd").getProperty ("gain", -1.0);
    };

    // The gain the preset gives, with no host value after it: the control case, and the start of every case.
    std::atomic<int> programAt { -1 }, hostAt { -1 };
    std::atomic<float> hostValue { 0.0f };
    auto blocks = std::make_unique<CountedBlocks> (*plugin, [&] (int block, juce::MidiBuffer& midi) {
        if (block == programAt.load())
            midi.addEvent (juce::MidiMessage::programChange (1, 0), 0);
        if (block == hostAt.load())
            gain->setValue (hostValue.load());
    });
    const auto settle = [&] {
        // Long enough for the load, the reports and what the host hands back.
        const int from = blocks->Count();
        EXPECT_TRUE (PumpUntil ([&] { return blocks->Count() > from + 40; }));
    };
    programAt = blocks->Count() + 2;
    settle();
    const float presetGain = gain->getValue();
    ASSERT_GT (std::abs (presetGain - 0.25f), 1.0e-3f) << "the program change loaded no preset";
    if (isVst3)
        EXPECT_NEAR (savedGain(), 4.0 * presetGain, 1.0e-4);

    const float values[] = { 0.5f, 0.625f, 0.75f, 0.875f };
    const int later[] = { 1, 2, 5, 10 };
    for (size_t i = 0; i < std::size (later); ++i)
    {
        SCOPED_TRACE ("the host's value " + juce::String (later[i]) + " blocks after the program change");
        hostValue = values[i];
        const int start = blocks->Count() + 2;
        hostAt = start + later[i];
        programAt = start;
        settle();
        EXPECT_EQ (gain->getValue(), values[i]) << "what the host reads";
        if (isVst3)
            EXPECT_NEAR (savedGain(), 4.0 * values[i], 1.0e-4) << "the instance's state";
    }

    // The control case again: the preset's gain over the host's last value.
    programAt = blocks->Count() + 2;
    settle();
    EXPECT_EQ (gain->getValue(), presetGain) << "the program change after the host's value";
    blocks.reset();
    plugin->releaseResources();
}

/** The host switches the attack member that is on off: the group keeps one member on and refuses it. The host then
    reads that member on, as the instance holds and plays it, whichever way it reads the plug-in's reports (JUCE's VST3
    hosting takes only those made on the plug-in's message thread into its own values). Switching another member on
    moves the group as before. */
TEST_P (EachFormat, TheHostReadsTheRadioMemberOnWhoseOffWasRefused)
{
    InstallPackage();
    auto plugin = Load (GetParam());
    ASSERT_NE (plugin, nullptr);
    Prepare (*plugin);
    PlayNote (*plugin, -1, 1);
    const auto members = ParametersNamed (*plugin, ATTACK_NAMES);
    ASSERT_EQ (members.size(), 3u);
    const bool isVst3 = GetParam() == Format::vst3;
    std::atomic<int> offAt { -1 }, onAt { -1 };
    std::atomic<size_t> target { 0 };
    auto blocks = std::make_unique<CountedBlocks> (*plugin, [&] (int block, juce::MidiBuffer&) {
        if (block == offAt.load())
            members[target.load()]->setValue (0.0f);
        if (block == onAt.load())
            members[target.load()]->setValue (1.0f);
    });
    const auto hostReads = [&] (size_t on) {
        for (size_t i = 0; i < members.size(); ++i)
            if (members[i]->getValue() != (i == on ? 1.0f : 0.0f))
                return false;
        return true;
    };
    const auto savedOn = [&] (size_t on) {
        if (! isVst3)
            return true;
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        const auto panel = PluginTree (state).getChildWithName ("pt").getChildWithName ("pd");
        const char* const controls[] = { "attack_fast", "attack_medium", "attack_slow" };
        for (size_t i = 0; i < members.size(); ++i)
            if ((bool) panel[controls[i]] != (i == on))
                return false;
        return true;
    };

    struct Step
    {
        bool on;
        size_t member;
        size_t heldOn;
    };
    // The module starts with "fast" on.
    const Step steps[] = { { false, 0, 0 }, { true, 2, 2 }, { false, 2, 2 }, { false, 2, 2 }, { true, 1, 1 }, { false, 1, 1 } };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (ATTACK_NAMES[(int) step.member] + (step.on ? " on" : " off"));
        target = step.member;
        (step.on ? onAt : offAt) = blocks->Count() + 2;
        const int from = blocks->Count();
        EXPECT_TRUE (PumpUntil ([&] { return blocks->Count() > from + 4 && hostReads (step.heldOn); }))
            << members[0]->getValue() << " " << members[1]->getValue() << " " << members[2]->getValue();
        // And keeps reading so once what the host hands back has come round.
        const int settled = blocks->Count();
        EXPECT_TRUE (PumpUntil ([&] { return blocks->Count() > settled + 20; }));
        EXPECT_TRUE (hostReads (step.heldOn))
            << members[0]->getValue() << " " << members[1]->getValue() << " " << members[2]->getValue();
        EXPECT_TRUE (savedOn (step.heldOn)) << "the instance's state";
    }
    blocks.reset();
    plugin->releaseResources();
}

/** With the plug-in's editor open the host's thread is the instance's message thread (its run loop serves the
    editor), so a value the host sets on the edit controller reaches the control at once, inside the host's own
    parameter call. Whatever switches a radio member on there (the host's automation, a click in the editor, a learnt
    controller in a block), the host reads every member as the instance holds it, and keeps reading so. Places are
    the editor's at its default size, as in the MIDI learn test above. */
TEST_F (FormatHost, AJuceVst3HostReadsEveryRadioMemberAsTheInstanceHoldsItInTheHostedEditor)
{
    XTestInput input;
    if (! input.IsAvailable())
        GTEST_SKIP() << "needs an X display with the test extension (run under Xvfb)";
    InstallPackage();
    auto plugin = Load (Format::vst3);
    ASSERT_NE (plugin, nullptr);
    Prepare (*plugin);
    PlayNote (*plugin, -1, 1);
    const auto members = ParametersNamed (*plugin, ATTACK_NAMES);
    ASSERT_EQ (members.size(), 3u);

    // Controllers 21, 22 and 23 learnt for the fast, medium and slow members, as a project brings them.
    constexpr int FIRST_CC = 21;
    const char* const controls[] = { "attack_fast", "attack_medium", "attack_slow" };
    {
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        auto tree = PluginTree (state);
        ASSERT_TRUE (tree.isValid());
        auto mappings = tree.getOrCreateChildWithName ("pt", nullptr).getOrCreateChildWithName ("mappings", nullptr);
        for (int i = 0; i < 3; ++i)
            mappings.appendChild (MappingTree (controls[i], juce::MidiMessage::controllerEvent (1, FIRST_CC + i, 0)),
                                  nullptr);
        const auto learnt = WithPluginTree (state, tree);
        plugin->setStateInformation (learnt.getData(), (int) learnt.getSize());
    }

    auto editor = ShowEditor (*plugin);
    ASSERT_NE (editor, nullptr) << "the hosted editor did not show";
    const juce::Point<int> loginTitle { 380, 72 }, loginClose { 585, 72 };
    constexpr juce::uint32 LOGIN_TITLE_COLOUR = 0x896aa8;
    const auto loginShown = [&] { return ScreenPixel (editor->localPointToGlobal (loginTitle)) == LOGIN_TITLE_COLOUR; };
    ASSERT_TRUE (PumpUntil (loginShown)) << "no sign-in box";
    const auto click = [&] (juce::Point<int> at) {
        const auto global = editor->localPointToGlobal (at);
        input.Click (global.x, global.y);
    };
    click (loginClose);
    ASSERT_TRUE (PumpUntil ([&] { return ! loginShown(); }));

    // The host's audio thread plays a block's length apart, with a controller when one is asked for.
    std::atomic<int> controller { -1 }, blocks { 0 };
    juce::AudioBuffer<float> buffer (2, BLOCK_SIZE);
    auto audio = std::make_unique<HostAudioThread> ([&] {
        juce::MidiBuffer midi;
        if (const int number = controller.exchange (-1); number >= 0)
            midi.addEvent (juce::MidiMessage::controllerEvent (1, number, 127), 0);
        buffer.clear();
        plugin->processBlock (buffer, midi);
        ++blocks;
    });

    const auto hostReads = [&] (size_t on) {
        for (size_t i = 0; i < members.size(); ++i)
            if (members[i]->getValue() != (i == on ? 1.0f : 0.0f))
                return false;
        return true;
    };
    const auto instanceHolds = [&] (size_t on) {
        juce::MemoryBlock state;
        plugin->getStateInformation (state);
        const auto panel = PluginTree (state).getChildWithName ("pt").getChildWithName ("pd");
        for (size_t i = 0; i < members.size(); ++i)
            if ((double) panel.getProperty (controls[i], -1.0) != (i == on ? 1.0 : 0.0))
                return false;
        return true;
    };
    const auto shown = [&] {
        return juce::String (members[0]->getValue()) + " " + juce::String (members[1]->getValue()) + " "
               + juce::String (members[2]->getValue());
    };

    enum class Source { host, click, controller };
    struct Step
    {
        Source source;
        size_t on;
    };
    const Step steps[] = { { Source::host, 2 },  { Source::host, 1 },       { Source::host, 0 },
                           { Source::host, 2 },  { Source::click, 1 },      { Source::click, 0 },
                           { Source::host, 1 },  { Source::controller, 2 }, { Source::controller, 0 },
                           { Source::controller, 1 }, { Source::host, 2 } };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (juce::String (step.source == Source::host ? "the host's automation"
                                    : step.source == Source::click ? "a click"
                                                                   : "a learnt controller")
                      + " switches on " + ATTACK_NAMES[(int) step.on]);
        if (step.source == Source::host)
            members[step.on]->setValue (1.0f); // an automation lane's point, with the transport stopped
        else if (step.source == Source::click)
            click ({ 1 + 178, 37 + 1 + 162 + 30 * (int) (step.on + 1) });
        else
            controller = FIRST_CC + (int) step.on;
        ASSERT_TRUE (PumpUntil ([&] { return hostReads (step.on) && instanceHolds (step.on); })) << shown();
        // A few blocks and notices later the host still reads so.
        const int seen = blocks;
        PumpUntil ([&] { return blocks >= seen + 8; });
        EXPECT_TRUE (hostReads (step.on) && instanceHolds (step.on)) << shown();
    }
    audio.reset();
    editor.reset();
    plugin->releaseResources();
}

namespace
{
/** Named like fonts, presets and caches in the folders a start lists, but no regular file: named pipes (whose
    blocking open waits for a writer), a link to one, a device. */
const char* const PIPES[] = { ".fonts/f.ttf", ".local/share/fonts/pipe",
                              ".config/BriselAudio/Plinkett 72Q/Presets/Mine/Pads/p.qz731preset",
                              ".config/BriselAudio/Plinkett 72Q/Presets/pipe.presetdb" };
const std::pair<const char*, const char*> LINKS_TO_SPECIAL_FILES[] = {
    { ".local/share/fonts/x.ttf", "pipe" }, { ".fonts/zero.otf", "/dev/zero" },
    { ".config/BriselAudio/Plinkett 72Q/Presets/Mine/Pads/z.qz731preset", "/dev/zero" },
};
} // namespace

/** The child of StartsPlaysAndDrawsBesideFilesThatAreNoRegularFiles: the editor is drawn once its first text has
    scanned the fonts, a pipe named like one among them. */
TEST_F (GivenHome, DISABLED_PlaysAndDrawsBesideFilesThatAreNoRegularFiles)
{
    StartAndShow();
    if (HasFatalFailure())
        return;
    EXPECT_TRUE (PumpUntil (
        [&] { return UsageLog().contains ("/f.ttf: it is not a regular file.") && EditorColours() > 4; }, 60000))
        << EditorColours() << " colours\n" << UsageLog();
    Quit();
}

TEST_P (EachFormat, StartsPlaysAndDrawsBesideFilesThatAreNoRegularFiles)
{
    InstallPackage();
    for (auto folder : { ".fonts", ".local/share/fonts", ".config/BriselAudio/Plinkett 72Q/Presets/Mine/Pads" })
        ASSERT_TRUE (home.getChildFile (folder).createDirectory());
    for (auto pipe : PIPES)
        ASSERT_EQ (::mkfifo (home.getChildFile (pipe).getFullPathName().toRawUTF8(), 0644), 0) << pipe;
    for (const auto& [at, target] : LINKS_TO_SPECIAL_FILES)
        ASSERT_EQ (::symlink (target, home.getChildFile (at).getFullPathName().toRawUTF8()), 0) << at;

    // A child stuck on a pipe is ended, not waited for.
    ASSERT_TRUE (RunInChild (GetParam(), "DISABLED_PlaysAndDrawsBesideFilesThatAreNoRegularFiles", 120000).has_value())
        << UsageLog();

    const auto logs = UsageLog();
    for (auto font : { ".fonts/f.ttf", ".local/share/fonts/x.ttf", ".fonts/zero.otf" })
    {
        const auto line = "Skipping " + home.getChildFile (font).getFullPathName() + ": it is not a regular file.";
        EXPECT_EQ (logs.indexOf (line), logs.lastIndexOf (line)) << "once: " << line;
        EXPECT_GE (logs.indexOf (line), 0) << line << "\n" << logs;
    }
    for (auto pipe : PIPES)
    {
        struct stat info;
        EXPECT_TRUE (::stat (home.getChildFile (pipe).getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode))
            << pipe << " is left as it was";
    }
}

namespace
{
/** The factory presets the build made, as the current category lists them (the browser's names), the first a bright
    lead, the second a sine bass an octave down. */
const juce::StringArray FACTORY_PROGRAMS { "Bright Lead", "Deep Sine Bass", "Warm Pad" };
/** The note the programs play (220 Hz), and what each of the first two programs makes of it. */
constexpr int PROGRAM_NOTE = 57;
double ProgramPitch (int program)
{
    return program == 0 ? 220.0 : 110.0;
}

/** Whether `blocks` blocks of `out` from `fromBlock` sound at the pitch of `program`. */
bool SoundsLikeProgram (const std::vector<float>& out, int fromBlock, int blocks, int program)
{
    if (out.size() < (size_t) ((fromBlock + blocks) * BLOCK_SIZE))
        return false;
    const double pitch = EstimatePitch (out.data() + fromBlock * BLOCK_SIZE, blocks * BLOCK_SIZE, SAMPLE_RATE);
    return std::abs (pitch - ProgramPitch (program)) < ProgramPitch (program) * 0.03;
}

/** Renders `blocks` blocks of PROGRAM_NOTE from its first block, in which a program change `program` comes as each
    format's host sends it (none when negative): VST3 through its program-change parameter, with the block; LV2 in the
    block's MIDI. Then the note is let go and fades. Returns the note's blocks, both channels summed. */
std::vector<float> RenderProgramChange (juce::AudioPluginInstance& plugin, bool isVst3, int program, int blocks)
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, BLOCK_SIZE);
    const int fadeBlocks = (int) (0.6 * SAMPLE_RATE) / BLOCK_SIZE;
    for (int block = 0; block < blocks + fadeBlocks; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
        {
            if (program >= 0 && isVst3)
                plugin.setCurrentProgram (program);
            else if (program >= 0)
                midi.addEvent (juce::MidiMessage::programChange (1, program), 0);
            midi.addEvent (juce::MidiMessage::noteOn (1, PROGRAM_NOTE, 0.8f), 0);
        }
        if (block == blocks)
            midi.addEvent (juce::MidiMessage::noteOff (1, PROGRAM_NOTE), 0);
        buffer.clear();
        plugin.processBlock (buffer, midi);
        if (block < blocks)
            for (int i = 0; i < BLOCK_SIZE; ++i)
                out.push_back (buffer.getSample (0, i) + buffer.getSample (1, i));
    }
    return out;
}
} // namespace

/** The factory presets are found after the instance has started: a JUCE VST3 host is told of the program list then
    and lists the current category's presets by their names, with a program-change parameter; a program change
    through that parameter loads the preset at that position. */
TEST_F (FormatHost, AJuceVst3HostListsTheCurrentCategorysPresetsAndChangesProgramThroughItsParameter)
{
    InstallPackage();
    InstallFactoryPresets();
    auto plugin = Load (Format::vst3);
    ASSERT_NE (plugin, nullptr);
    Prepare (*plugin);

    ASSERT_TRUE (PumpUntil ([&] { return plugin->getNumPrograms() == FACTORY_PROGRAMS.size(); }))
        << plugin->getNumPrograms() << " programs";
    juce::StringArray names;
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        names.add (plugin->getProgramName (i));
    EXPECT_EQ (names, FACTORY_PROGRAMS);
    int programParameters = 0;
    for (auto* parameter : plugin->getParameters())
        if (IsProgramParameter (*parameter))
            ++programParameters;
    EXPECT_EQ (programParameters, 1);

    for (const int program : { 1, 0, 1 })
    {
        SCOPED_TRACE (program);
        plugin->setCurrentProgram (program);
        EXPECT_TRUE (PumpUntil ([&] {
            return SoundsLikeProgram (RenderProgramChange (*plugin, true, -1, 6), 2, 4, program);
        })) << "the program's preset plays";
    }
    plugin->releaseResources();
}

/** A render that is not real time (an export: VST3's offline mode, LV2's free-wheeling) changes sound at each
    program change's own block, in every render, however fast the host renders: the host's render thread here runs
    as fast as it can while this (the host's message) thread only dispatches its messages. */
TEST_P (EachFormat, ARenderNotInRealTimeChangesSoundAtEachProgramChangesOwnBlock)
{
    InstallPackage();
    InstallFactoryPresets();
    auto plugin = Load (GetParam());
    ASSERT_NE (plugin, nullptr);
    Prepare (*plugin);
    const bool isVst3 = GetParam() == Format::vst3;

    // Played in real time first, until the presets are found and program 1 plays.
    if (isVst3)
        ASSERT_TRUE (PumpUntil ([&] { return plugin->getNumPrograms() == FACTORY_PROGRAMS.size(); }));
    ASSERT_TRUE (PumpUntil ([&] { return SoundsLikeProgram (RenderProgramChange (*plugin, isVst3, 1, 6), 2, 4, 1); },
                            20000));

    plugin->setNonRealtime (true);
    const int programs[] = { 0, 1, 0, 1, 0, 1, 0, 1 };
    std::vector<std::vector<float>> renders;
    std::atomic<bool> done { false };
    std::thread renderThread ([&] {
        for (const int program : programs)
            renders.push_back (RenderProgramChange (*plugin, isVst3, program, 4));
        done = true;
    });
    const bool rendered = PumpUntil ([&] { return done.load(); }, 60000);
    renderThread.join();
    ASSERT_TRUE (rendered);
    for (size_t i = 0; i < renders.size(); ++i)
        EXPECT_TRUE (SoundsLikeProgram (renders[i], 0, 4, programs[i]))
            << "program change " << i << " to program " << programs[i] << ": its block plays at "
            << EstimatePitch (renders[i].data(), BLOCK_SIZE * 4, SAMPLE_RATE) << " Hz";
    plugin->setNonRealtime (false);
    plugin->releaseResources();
}

INSTANTIATE_TEST_SUITE_P (Formats, EachFormat, ::testing::Values (Format::vst3, Format::lv2), FormatName);

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
