#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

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

/** The fundamental frequency of `samples` by normalised autocorrelation: the shortest lag whose correlation comes
    within 10 % of the best one (so that no multiple of the period wins), refined by a parabola through its
    neighbours. 0 for silence. */
double EstimatePitch (const float* samples, int count, double sampleRate)
{
    const int minLag = (int) (sampleRate / 2000.0), maxLag = (int) (sampleRate / 40.0);
    if (count < 2 * maxLag)
        return 0.0;

    std::vector<double> correlation ((size_t) maxLag + 2, 0.0);
    const int window = count - maxLag - 1;
    double energy = 0.0;
    for (int i = 0; i < window; ++i)
        energy += (double) samples[i] * samples[i];
    if (energy < 1e-9)
        return 0.0;

    double best = 0.0;
    for (int lag = minLag; lag <= maxLag + 1; ++lag)
    {
        double sum = 0.0;
        for (int i = 0; i < window; ++i)
            sum += (double) samples[i] * samples[i + lag];
        correlation[(size_t) lag] = sum / energy;
        if (lag <= maxLag)
            best = std::max (best, correlation[(size_t) lag]);
    }

    for (int lag = minLag + 1; lag < maxLag; ++lag)
    {
        const double r = correlation[(size_t) lag];
        if (r >= 0.9 * best && r >= correlation[(size_t) lag - 1] && r >= correlation[(size_t) lag + 1])
        {
            const double a = correlation[(size_t) lag - 1], c = correlation[(size_t) lag + 1];
            const double denominator = a - 2.0 * r + c;
            const double shift = denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0;
            return sampleRate / (lag + shift);
        }
    }
    return 0.0;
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

    void TearDown() override { home.deleteRecursively(); }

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

    /** Renders `blocks` blocks with a note-on of `note` at the start; returns channel 0 of everything rendered. */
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
            out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + BLOCK_SIZE);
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
    // The format wrappers add their own bypass control beside the instrument's automation parameters.
    int automationParameters = 0;
    juce::StringArray ids;
    for (auto* parameter : plugin->getParameters())
    {
        if (parameter->getName (100) != "Bypass")
            ++automationParameters;
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            ids.addIfNotAlreadyThere (hosted->getParameterID());
    }
    EXPECT_EQ (automationParameters, NUM_PARAMETERS);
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
        plugin->prepareToPlay (SAMPLE_RATE, BLOCK_SIZE);   // all notes off between the cases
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
    float gain = 0.0f;
    {
        auto plugin = Load (GetParam());
        ASSERT_NE (plugin, nullptr);
        Prepare (*plugin);
        auto* parameter = GainParameter (*plugin);
        ASSERT_NE (parameter, nullptr);
        parameter->setValue (0.125f);   // gain 0.5 of the range 0 to 4
        gain = parameter->getValue();
        plugin->getStateInformation (state);
        EXPECT_GT (state.getSize(), 0u);
    }

    auto fresh = Load (GetParam());
    ASSERT_NE (fresh, nullptr);
    Prepare (*fresh);
    const float defaultPeak = Peak (PlayNote (*fresh, 69, 8), 4 * BLOCK_SIZE);
    ASSERT_GT (defaultPeak, 0.01f);

    fresh->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_NEAR (GainParameter (*fresh)->getValue(), gain, 1e-4) << "the control's value came back";

    // The module's state (its gain, half the default) came back too: the same note sounds half as loud.
    fresh->prepareToPlay (SAMPLE_RATE, BLOCK_SIZE);
    const float restoredPeak = Peak (PlayNote (*fresh, 69, 8), 4 * BLOCK_SIZE);
    EXPECT_NEAR (restoredPeak / defaultPeak, 0.5f, 0.05f);
    fresh.reset();

    EXPECT_TRUE (UsageLog().contains ("Plinkett module: state follows (host restore: 1)")) << UsageLog();
}

INSTANTIATE_TEST_SUITE_P (Formats, EachFormat, ::testing::Values (Format::vst3, Format::lv2), FormatName);

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
