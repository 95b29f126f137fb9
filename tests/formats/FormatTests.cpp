#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// The VST3 bundle holds its binary two folders down (Contents/<architecture>); the LV2 bundle lies in the folder
// that an LV2 host searches.
const juce::File vst3Bundle = juce::File (PLINKETT_VST3_BINARY_DIR).getParentDirectory().getParentDirectory();
const juce::File lv2Folder = juce::File (PLINKETT_LV2_BUNDLE).getParentDirectory();

constexpr int NUM_PARAMETERS = 512;
constexpr int BLOCK_SIZE = 256;
constexpr double SAMPLE_RATE = 48000.0;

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

    /** Describes, prepares, plays a note through and saves the state of an instance, as a host does. */
    void Exercise (juce::AudioPluginInstance& plugin)
    {
        EXPECT_EQ (plugin.getName(), "Plinkett 72Q");
        EXPECT_TRUE (plugin.acceptsMidi());
        // The format wrappers add their own bypass control beside the instrument's automation parameters.
        int automationParameters = 0;
        for (auto* parameter : plugin.getParameters())
            if (parameter->getName (100) != "Bypass")
                ++automationParameters;
        EXPECT_EQ (automationParameters, NUM_PARAMETERS);
        EXPECT_EQ (plugin.getTotalNumOutputChannels(), 2);
        EXPECT_EQ (plugin.getTotalNumInputChannels(), 0);

        plugin.setPlayConfigDetails (0, 2, SAMPLE_RATE, BLOCK_SIZE);
        plugin.prepareToPlay (SAMPLE_RATE, BLOCK_SIZE);

        juce::AudioBuffer<float> buffer (2, BLOCK_SIZE);
        for (int block = 0; block < 8; ++block)
        {
            juce::MidiBuffer midi;
            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 0);
            if (block == 4)
                midi.addEvent (juce::MidiMessage::noteOff (1, 60), 10);
            buffer.clear();
            plugin.processBlock (buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < BLOCK_SIZE; ++i)
                    ASSERT_TRUE (std::isfinite (buffer.getSample (ch, i)));
        }

        juce::MemoryBlock state;
        plugin.getStateInformation (state);
        plugin.setStateInformation (state.getData(), (int) state.getSize());
        plugin.releaseResources();
    }

    juce::File home;
};
} // namespace

TEST_F (FormatHost, Vst3LoadsAndPlays)
{
    juce::VST3PluginFormat format;
    auto plugin = Load (format, vst3Bundle.getFullPathName());
    ASSERT_NE (plugin, nullptr) << "no VST3 plug-in in " << vst3Bundle.getFullPathName();
    Exercise (*plugin);
    plugin.reset();

    // The plug-in ran in this home folder and kept its settings there.
    EXPECT_TRUE (home.getChildFile (".config/BriselAudio/Plinkett 72Q/Settings/Plinkett 72Q.settings").existsAsFile());
}

TEST_F (FormatHost, Lv2LoadsAndPlays)
{
    juce::LV2PluginFormat format;
    const auto found = format.searchPathsForPlugins (juce::FileSearchPath (lv2Folder.getFullPathName()), true, false);
    ASSERT_TRUE (found.contains (PLINKETT_LV2_URI)) << found.joinIntoString (", ");

    auto plugin = Load (format, PLINKETT_LV2_URI);
    ASSERT_NE (plugin, nullptr);
    Exercise (*plugin);

    juce::StringArray ids;
    for (auto* parameter : plugin->getParameters())
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (parameter))
            ids.addIfNotAlreadyThere (hosted->getParameterID());
    EXPECT_EQ (ids.size(), plugin->getParameters().size()) << "parameters must be told apart by the host";
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
