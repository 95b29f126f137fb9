/*
 * Starts a real processor with the built module in a temporary home, opens the QWERTY panel
 * through the editor root, and provides what the tests measure with: a listener that turns MIDI
 * into text, and functions that find the pitch and block peaks of rendered sound. SetUp must
 * succeed before OpenPanel or Render, since it fetches the root and prepares the processor.
 */
#include "QwertyPanelFixture.h"

#include "core/KXCore.h"
#include "editor/GuiManager.h"
#include "gui/KXContainer.h"
#include "midi/KXKeyboard.h"
#include "midi/MTK.h"
#include "prefs/KXPrefs.h"

#include <cmath>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

void RecordingMidiListener::OnMidiMessage (juce::MidiMessage& message)
{
    // JUCE's isNoteOn is false for a note-on of velocity 0 and isNoteOff is true for it, so such a
    // message is written as "off".
    if (message.isNoteOn())
        heard.add ("on " + juce::String (message.getNoteNumber()) + " " + juce::String (message.getVelocity()));
    else if (message.isNoteOff())
        heard.add ("off " + juce::String (message.getNoteNumber()));
    else if (message.isPitchWheel())
        heard.add ("bend " + juce::String (message.getPitchWheelValue()));
    else if (message.isController())
        heard.add ("cc" + juce::String (message.getControllerNumber()) + " " + juce::String (message.getControllerValue()));
    else
        heard.add ("other");
    // Channel 1 is left unsaid; a note on channel 2 reads "on 72 90 ch2". Each branch above adds
    // exactly one entry, so the last entry belongs to this message.
    if (message.getChannel() != 1)
        heard.getReference (heard.size() - 1) << " ch" << message.getChannel();
    if (forwardTo != nullptr)
        forwardTo->OnMidiMessage (message);
}

void QwertyPanelFixture::SetUp()
{
    TempHome::SetUp();
    ASSERT_TRUE (InstallBuiltPackage());
    processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
    WaitForPresetScan();
    ASSERT_NE (processor->GetCore()->mModule, nullptr) << "the built module loads";
    processor->prepareToPlay (RATE, BLOCK);
    gui = processor->GetCore()->GetGuiManager();
    ASSERT_NE (gui, nullptr);
}

void QwertyPanelFixture::OpenPanel()
{
    gui->ToggleMTK();
    panel = gui->GetMTK();
    ASSERT_NE (panel, nullptr);
    ASSERT_TRUE (panel->IsOpen());
}

void QwertyPanelFixture::TearDown()
{
    processor.reset();
    EXPECT_EQ (KXPrefs::getWithoutCreating(), nullptr);
    TempHome::TearDown();
}

KXKeyboard& QwertyPanelFixture::ModuleKeyboard() const
{
    auto* container = processor->GetCore()->GetContainer();
    return *dynamic_cast<KXKeyboard*> (container->GetKXComponentByName ("keyboard").get());
}

std::vector<float> QwertyPanelFixture::Render (double seconds, juce::MidiBuffer midi)
{
    std::vector<float> out;
    juce::AudioBuffer<float> buffer (2, BLOCK);
    // Rounds down to whole blocks: 0.1 s is 4800 samples, which gives 18 blocks or 4608 samples.
    const auto blocks = juce::jmax (1, (int) (seconds * RATE) / BLOCK);
    for (int block = 0; block < blocks; ++block)
    {
        processor->processBlock (buffer, midi);
        // Without this the same events would be played again in every block.
        midi.clear();
        out.insert (out.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + BLOCK);
    }
    return out;
}

double EstimateFrequency (const std::vector<float>& samples, double rate)
{
    const auto minLag = (int) (rate / 2000.0);
    const auto maxLag = (int) (rate / 80.0);
    // Keeps maxLag samples in reserve so that i + lag stays inside the vector. At 48000 the lags
    // run from 24 to 600.
    const auto n = (int) samples.size() - maxLag;
    if (n <= 0)
        return 0.0;

    std::vector<double> correlation ((size_t) maxLag + 1, 0.0);
    double energy = 0.0;
    for (int i = 0; i < n; ++i)
        energy += (double) samples[(size_t) i] * samples[(size_t) i];
    if (energy <= 1.0e-9)
        return 0.0;

    double best = 0.0;
    for (int lag = minLag; lag <= maxLag; ++lag)
    {
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
            sum += (double) samples[(size_t) i] * samples[(size_t) (i + lag)];
        correlation[(size_t) lag] = sum / energy;
        best = std::max (best, correlation[(size_t) lag]);
    }

    // A periodic signal also correlates at multiples of its period: 440 Hz peaks near lags 109,
    // 218 and 327. Taking the first strong peak avoids answering 220 Hz.
    for (int lag = minLag + 1; lag < maxLag; ++lag)
    {
        const auto c = correlation[(size_t) lag];
        if (c >= 0.9 * best && c >= correlation[(size_t) lag - 1] && c >= correlation[(size_t) lag + 1])
        {
            // A parabola through the peak and its neighbours places it between samples.
            const auto left = correlation[(size_t) lag - 1], right = correlation[(size_t) lag + 1];
            const auto denominator = left - 2.0 * c + right;
            const auto offset = denominator != 0.0 ? 0.5 * (left - right) / denominator : 0.0;
            return rate / ((double) lag + offset);
        }
    }
    return 0.0;
}

std::vector<float> BlockPeaks (const std::vector<float>& samples, int blockSize)
{
    std::vector<float> peaks;
    for (size_t start = 0; start + (size_t) blockSize <= samples.size(); start += (size_t) blockSize)
    {
        float peak = 0.0f;
        for (size_t i = start; i < start + (size_t) blockSize; ++i)
            peak = std::max (peak, std::abs (samples[i]));
        peaks.push_back (peak);
    }
    return peaks;
}

double NoteFrequency (double note)
{
    return 440.0 * std::pow (2.0, (note - 69.0) / 12.0);
}
