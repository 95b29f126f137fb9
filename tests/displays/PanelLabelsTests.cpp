#include "LabelFixture.h"

#include "core/interface/KXModule.h"
#include "core/KXCore.h"
#include "editor/GuiManager.h"
#include "gui/KXContainer.h"
#include "prefs/KXPrefs.h"

#include <gtest/gtest.h>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

/** An instance that loaded the module package the build made: the module's own labels on its panel. */
class PanelLabels : public TempHome
{
protected:
    void SetUp() override
    {
        TempHome::SetUp();
        ASSERT_TRUE (InstallBuiltPackage());
        processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
        ASSERT_NE (processor->GetCore()->mModule, nullptr);

        // Start-up restores the panel's state; the labels show it on their next update, which would close an
        // editor opened before it.
        auto* container = processor->GetCore()->GetGuiManager()->GetContainer();
        for (int i = 0; i < container->GetNumKXComponents(); ++i)
            if (auto* component = container->GetKXComponentAt (i).get())
                component->handleUpdateNowIfNeeded();
    }

    void TearDown() override
    {
        processor.reset();
        EXPECT_EQ (KXPrefs::getWithoutCreating(), nullptr);
        TempHome::TearDown();
    }

    bool LoggedSoon (const juce::String& line)
    {
        return PumpMessagesUntil ([&] { return log.IndexOf (line) >= 0; });
    }

    KXLabel* Named (const juce::String& name)
    {
        auto* container = processor->GetCore()->GetGuiManager()->GetContainer();
        return dynamic_cast<KXLabel*> (container->GetKXComponentByName (name).get());
    }

    static void Type (KXLabel& label, const juce::String& text)
    {
        label.showEditor();
        ASSERT_NE (label.getCurrentTextEditor(), nullptr);
        label.getCurrentTextEditor()->selectAll();
        label.getCurrentTextEditor()->insertTextAtCaret (text);
        PressReturn (label);
    }

    /** Crossings of zero in `seconds` of the sound of a key; the key then goes up and the note rings out. */
    int ZeroCrossings (int key, double seconds)
    {
        auto& core = *processor->GetCore();
        const int samples = (int) (core.GetHost()->sampleRate * seconds);
        juce::AudioBuffer<float> buffer (2, samples);
        buffer.clear();
        Render (buffer, juce::MidiMessage::noteOn (1, key, 0.8f));
        Render (silence, juce::MidiMessage::noteOff (1, key)); // let the note go, and let it ring out

        int crossings = 0;
        for (int i = 1; i < samples; ++i)
            if ((buffer.getSample (0, i - 1) < 0.0f) != (buffer.getSample (0, i) < 0.0f))
                ++crossings;
        return crossings;
    }

    /** Runs one block of the module into `buffer` with one MIDI message at its start. */
    void Render (juce::AudioBuffer<float>& buffer, const juce::MidiMessage& message)
    {
        auto& core = *processor->GetCore();
        core.mCurrentBuffer = &buffer;
        core.mOutputPortChannels[0] = 2;
        core.mOutputPortFirstChannel[0] = 0;
        core.mTotalOutputChannels = buffer.getNumChannels();
        core.mIntegerFactor = 1;
        juce::MidiBuffer midi;
        midi.addEvent (message, 0);
        core.mModule.load()->Process (buffer.getNumSamples(), &midi, 1);
        core.mCurrentBuffer = nullptr;
    }

    CapturingLogger log;
    std::unique_ptr<KxpluginAudioProcessor> processor;
    juce::AudioBuffer<float> silence { 2, 48000 };
};

TEST_F (PanelLabels, TheModuleShowsAnEditableTitleAndATransposeEntry)
{
    auto* title = Named ("title");
    auto* caption = Named ("transposeCaption");
    auto* transpose = Named ("transpose");
    ASSERT_NE (title, nullptr);
    ASSERT_NE (caption, nullptr);
    ASSERT_NE (transpose, nullptr);

    EXPECT_EQ (title->getText(), "Init Patch");
    EXPECT_TRUE (title->isEditableOnDoubleClick());
    EXPECT_FALSE (caption->ShouldSaveToPresetTree());
    EXPECT_TRUE (transpose->IsNumberMode());
    EXPECT_EQ (transpose->GetNumberEditorMinimum(), -24);
    EXPECT_EQ (transpose->GetNumberEditorMaximum(), 24);

    // The module logs through the host's real-time hand-over, drained on the message thread.
    Type (*title, "Warm Pad");
    EXPECT_TRUE (LoggedSoon ("Plinkett module: title Warm Pad"));

    Type (*transpose, "12");
    EXPECT_TRUE (LoggedSoon ("Plinkett module: transpose 12"));
    Type (*transpose, "30"); // out of range: the entry shows 12 again and the module keeps it
    Type (*transpose, "-3");
    EXPECT_TRUE (LoggedSoon ("Plinkett module: transpose -3"));
    EXPECT_EQ (log.Count ("Plinkett module: transpose 12"), 1);
    EXPECT_EQ (log.IndexOfPrefix ("Plinkett module: transpose 30"), -1);
}

TEST_F (PanelLabels, TheTransposeEntryMovesThePitchAndReleasesWhatItStarted)
{
    auto* transpose = Named ("transpose");
    ASSERT_NE (transpose, nullptr);

    const int plain = ZeroCrossings (57, 1.0);
    Type (*transpose, "12");
    const int octaveUp = ZeroCrossings (57, 1.0);
    EXPECT_NEAR ((double) octaveUp / plain, 2.0, 0.1);

    // A key held while the transposition changes still ends its own note.
    juce::AudioBuffer<float> held (2, 4800);
    Render (held, juce::MidiMessage::noteOn (1, 60, 0.8f));
    Type (*transpose, "-5");
    juce::AudioBuffer<float> tail (2, 48000);
    Render (tail, juce::MidiMessage::noteOff (1, 60));
    EXPECT_GT (tail.getMagnitude (0, 0, 480), 0.01f);
    EXPECT_LT (tail.getMagnitude (0, 47000, 1000), 1.0e-4f) << "the note rang on";
}
