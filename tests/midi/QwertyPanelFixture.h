#pragma once

#include "core/KXMidiMessageListener.h"
#include "core/PluginProcessor.h"
#include "support/CapturingLogger.h"
#include "support/TempHome.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <memory>
#include <vector>

class GuiManager;
class KXKeyboard;
class MTK;

/** Writes down the panel's MIDI as short texts ("on 60 90", "off 60", "bend 16383", "cc1 69"), then hands it on to
    `forwardTo` when set (the processor, so the module still hears it). */
class RecordingMidiListener : public KXMidiMessageListener
{
public:
    void OnMidiMessage (juce::MidiMessage& message) override;
    juce::StringArray heard;
    KXMidiMessageListener* forwardTo = nullptr;
};

/** A real instance with the built module package in a temporary home and its editor root; `OpenPanel` shows the
    QWERTY panel as the editor's command does. */
class QwertyPanelFixture : public TempHome
{
protected:
    static constexpr double RATE = 48000.0;
    static constexpr int BLOCK = 256;

    void SetUp() override;
    void TearDown() override;

    /** Toggles the panel open through the root and keeps it in `panel`. */
    void OpenPanel();

    /** The module's own panel keyboard, which lights the notes of each block the module processes. */
    KXKeyboard& ModuleKeyboard() const;

    /** Renders `seconds` (at least one block) with `midi` in the first block, returning the left channel. */
    std::vector<float> Render (double seconds, juce::MidiBuffer midi = {});

    CapturingLogger log;
    std::unique_ptr<KxpluginAudioProcessor> processor;
    GuiManager* gui = nullptr;
    MTK* panel = nullptr;
};

/** The fundamental of a steady periodic signal, by its autocorrelation: the shortest lag that correlates almost as
    well as the best one between 80 and 2000 Hz; 0 for silence. */
double EstimateFrequency (const std::vector<float>& samples, double rate);

/** The peak of each block of `blockSize` samples. */
std::vector<float> BlockPeaks (const std::vector<float>& samples, int blockSize);

/** The frequency of a MIDI note (A4 = 69 = 440 Hz). */
double NoteFrequency (double note);
