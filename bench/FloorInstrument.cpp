// The floor the shell's start is measured against: a minimal JUCE instrument (a synthesiser of sine voices with one
// stereo output), built as a VST3 plug-in the way the shell is. Built a second time with FLOOR_PARAMETERS set, it
// publishes that many plain host parameters, as the shell publishes its 512: what the host's side of them costs.

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>

namespace
{
// Also the limit on notes sounding at once: juce::Synthesiser steals voices by default, so a ninth
// held note takes over one of the eight.
constexpr int VOICES = 8;
#ifdef FLOOR_PARAMETERS
constexpr int PARAMETERS = FLOOR_PARAMETERS;
#else
// Zero gives the constructor's parameter loop no passes, so this build publishes none.
constexpr int PARAMETERS = 0;
#endif

// The one sound the synthesiser holds; accepting every note and channel, it lets each note-on
// start a voice.
struct AnyNote : juce::SynthesiserSound
{
    bool appliesToNote (int) override { return true; }
    bool appliesToChannel (int) override { return true; }
};

class SineVoice : public juce::SynthesiserVoice
{
public:
    bool canPlaySound (juce::SynthesiserSound*) override { return true; }

    void startNote (int note, float velocity, juce::SynthesiserSound*, int) override
    {
        // Full velocity peaks at 0.2, so five such voices in phase reach 1.0.
        level = velocity * 0.2;
        phase = 0.0;
        // Radians per sample: note 69 (440 Hz) at 48,000 Hz gives about 0.0576. The rate comes
        // from prepareToPlay, which must run before the first note.
        step = juce::MathConstants<double>::twoPi * juce::MidiMessage::getMidiNoteInHertz (note) / getSampleRate();
    }

    void stopNote (float, bool) override
    {
        // The tail-off flag is ignored: a note ends at once, and the zero level makes
        // renderNextBlock return early.
        level = 0.0;
        // Marks the voice as free, so the synthesiser can give it to a later note.
        clearCurrentNote();
    }

    void pitchWheelMoved (int) override {}
    void controllerMoved (int, int) override {}

    void renderNextBlock (juce::AudioBuffer<float>& buffer, int start, int count) override
    {
        if (level == 0.0)
            return;
        // Starts at `start`, not 0, because the synthesiser renders a block in pieces between its
        // MIDI events.
        for (int i = start; i < start + count; ++i)
        {
            const auto sample = (float) (std::sin (phase) * level);
            // Advances once per frame, outside the channel loop; inside it, stereo would double
            // the pitch.
            phase += step;
            for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
                buffer.addSample (channel, i, sample);
        }
    }

private:
    double level = 0.0, phase = 0.0, step = 0.0;
};

/** A parameter as the shell's unbound ones are: no identifier, a generated name, any value. */
class PlainParameter : public juce::AudioProcessorParameter
{
public:
    // Names count from 1: index 0 becomes "Parameter 1".
    explicit PlainParameter (int index) : name ("Parameter " + juce::String (index + 1)) {}

    float getValue() const override { return value; }
    void setValue (float newValue) override { value = newValue; }
    float getDefaultValue() const override { return 0.0f; }
    juce::String getName (int maximumLength) const override { return name.substring (0, maximumLength); }
    juce::String getLabel() const override { return {}; }
    float getValueForText (const juce::String&) const override { return 0.0f; }

private:
    const juce::String name;
    float value = 0.0f;
};

class FloorInstrument : public juce::AudioProcessor
{
public:
    FloorInstrument()
        : juce::AudioProcessor (BusesProperties().withOutput ("Output 1", juce::AudioChannelSet::stereo(), true))
    {
        // The synthesiser owns the voices and the sound added here, as the processor owns its
        // parameters.
        for (int i = 0; i < VOICES; ++i)
            synth.addVoice (new SineVoice());
        synth.addSound (new AnyNote());
        for (int i = 0; i < PARAMETERS; ++i)
            addParameter (new PlainParameter (i));
    }

    const juce::String getName() const override { return "Floor"; }
    void prepareToPlay (double rate, int) override { synth.setCurrentPlaybackSampleRate (rate); }
    void releaseResources() override {}

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        juce::ScopedNoDenormals noDenormals;
        // Voices add to the buffer, so whatever it held before would otherwise be mixed into the
        // output.
        buffer.clear();
        synth.renderNextBlock (buffer, midi, 0, buffer.getNumSamples());
    }

    // Zero matches stopNote, which leaves no release to render.
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

private:
    juce::Synthesiser synth;
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The caller takes ownership of the new processor.
    return new FloorInstrument();
}
