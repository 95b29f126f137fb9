/*
 * Turns MIDI and panel keys into voices and sends their mix to the host frame by frame, while
 * passing the host's other calls on to the panel parts. Each block first takes the panel's keys
 * and new knob values, then handles every MIDI event at its own frame, before that frame is
 * rendered. A key is transposed once, at its start, and the resulting note is remembered for its
 * end. Process does nothing until Start has run, and Stop silences the voices.
 */
#include "PlinkettModule.h"

#include "PanelArtwork.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int MODULATION_WHEEL = 1;
constexpr int PITCH_WHEEL_CENTRE = 8192;
constexpr double TWO_PI = 6.283185307179586;
} // namespace

PlinkettModule::PlinkettModule (KXHost& hostToUse)
    : host (hostToUse)
{
    host.KXModule_SetSkin ("panel");
    // The knobs come first because the artwork and the services are handed the gain knob's handle;
    // likewise the controls come before the envelope, which takes their settings.
    knobs.Create();
    labels.Create();
    PanelArtwork::SkinKnob (host, knobs.GetGainHandle());
    services.Create (knobs.GetGainHandle());
    controls.Create (voices);
    images.Create();
    displays.Create();
    keyboard.Create();
    sound.Create();
    envelope.Create (controls.GetSettings());
    host.KXPrefs_RegisterPrefsPage (&prefsPage);
    jacks.Create();
    PrepareVoices (ReadHostSampleRate (host));
}

PlinkettModule::~PlinkettModule()
{
    // The page is a member and dies with the module, so the host has to let go of it first.
    host.KXPrefs_UnregisterPrefsPage (&prefsPage);
}

void PlinkettModule::Log (const char* text)
{
    host.KXModule_GetExtendedValue (EXTENDED_LOG_TEXT, 0.0, 0.0, 0.0, 0, 0, 0, const_cast<char*> (text), nullptr,
                                    nullptr, nullptr, nullptr);
}

void PlinkettModule::PrepareVoices (double sampleRate)
{
    // Kept exactly as given, even when it is 0 and the voices fall back to their own default.
    // Process compares the host's rate with this value, so an unchanged 0 does not prepare the
    // voices again at every block.
    preparedRate = sampleRate;
    for (auto& voice : voices)
        voice.Prepare (sampleRate);
}

//==============================================================================
void PlinkettModule::Start()
{
    running = true;
    sound.Load();
    host.KXModule_StartTimer (PanelDisplays::SCOPE_TIMER, PanelDisplays::SCOPE_PERIOD_MS);
    Log ("Plinkett module: started");
}

void PlinkettModule::Stop()
{
    running = false;
    host.KXModule_StopTimer (PanelDisplays::SCOPE_TIMER);
    AllNotesOff();
    Log ("Plinkett module: stopped");
}

bool PlinkettModule::Notify (ModuleComponent* target, int code, int x, int y, int, double d, void* p)
{
    // The parts are asked in turn and the first that returns true ends the search, so a later part
    // does not see a notification that an earlier one took.
    if (envelope.OnNotify (target, code, p))
        return true;
    if (services.OnNotify (code, d, p) || keyboard.OnNotify (target, code, x) || mpe.OnNotify (code, d))
        return true;
    if (code == NOTIFY_RESET)
    {
        AllNotesOff();
        return true;
    }
    if (code == NOTIFY_THEME_CHANGED)
    {
        labels.OnThemeChanged (static_cast<const juce::String*> (p));
        return true;
    }
    if (code == NOTIFY_BEFORE_PRESET_STATE)
    {
        Log (y != 0 ? "Plinkett module: state follows (host restore: 1)"
                    : "Plinkett module: state follows (host restore: 0)");
        return true;
    }
    return false;
}

const char* PlinkettModule::GetValueText (ModuleComponent* record)
{
    if (const char* text = knobs.ValueText (record))
        return text;
    return controls.ValueText (record);
}

const void* PlinkettModule::GetState (int& size)
{
    // The block is a member, so the returned pointer stays valid after the call; the next call
    // overwrites the gain in it.
    state.gain = knobs.GetGain();
    size = (int) sizeof (state);
    return &state;
}

void PlinkettModule::SetState (const void*, int)
{
    // The block holds the gain knob's value as it was written and nothing else of the module's own: the panel has
    // restored the knob itself just before, with any value the host set after the block was written, so the block
    // does not move it back.
}

void PlinkettModule::OnUndo (const char*, const void*, double) {}
void PlinkettModule::SetTypedValue (ModuleComponent* record, const char*, double value)
{
    if (! knobs.TakeTypedValue (record, value))
        controls.TakeTypedValue (record, value);
}
ModuleCable* PlinkettModule::CreateCable (int cableType) { return jacks.CreateCable (cableType); }
void PlinkettModule::CableDeleted (ModuleCable* cable) { jacks.CableDeleted (cable); }
void PlinkettModule::Connect (ModuleJack* jack, ModuleCable* cable) { jacks.Connect (jack, cable); }
void PlinkettModule::Disconnect (ModuleJack* jack) { jacks.Disconnect (jack); }
void PlinkettModule::OnTimer (int timerId)
{
    displays.OnTimer (timerId);
    if (timerId == PanelDisplays::SCOPE_TIMER)
        sound.OnTimer();
}

void PlinkettModule::BeforeStart (int) {}

void PlinkettModule::Prepare (int, double sampleRate)
{
    // A voice works out its pitch step from the rate at its start, so sounding notes are ended
    // before the rate changes.
    AllNotesOff();
    PrepareVoices (sampleRate);
    // The host may prepare on any thread: the sound view is the panel's, and follows the host's rate from the
    // module's timer on the message thread.
}

//==============================================================================
void PlinkettModule::NoteOn (int note, float velocity, int channel)
{
    // At least one voice stays usable whatever the preference says, so there is one to take below.
    // A lowered limit only restricts new notes: voices above it play on, since Process renders
    // them all.
    const auto usable = (size_t) std::clamp (prefsPage.VoiceLimit(), 1, NUM_VOICES);
    // The value `usable` stands for "none found" and also keeps the search going; the first idle
    // voice ends it.
    size_t chosen = usable;
    for (size_t i = 0; i < usable && chosen == usable; ++i)
        if (! voices[i].IsActive())
            chosen = i;

    // Every usable voice sounds: take the one started longest ago.
    if (chosen == usable)
    {
        // With start orders 7, 5 and 9 the second voice is taken, as 5 is the lowest.
        chosen = 0;
        for (size_t i = 1; i < usable; ++i)
            if (voices[i].GetStartOrder() < voices[chosen].GetStartOrder())
                chosen = i;
    }
    voices[chosen].Start (note, prefsPage.VelocityFor (velocity), ++noteCounter);
    voiceChannels[chosen] = channel;
}

void PlinkettModule::NoteOff (int note)
{
    // Releases every held voice on this note, whatever its channel. A voice already in release is
    // passed over, and one that was taken for another note no longer matches.
    for (auto& voice : voices)
        if (voice.IsHeld() && voice.GetNote() == note)
            voice.Release();
}

void PlinkettModule::StartKey (int key, float velocity, int channel)
{
    // The mask keeps the index within the 128 entries. Key 60 transposed by 12 stores 72, and
    // EndKey ends 72 even if the transposition is back at 0 by then; key 125 would be limited to
    // 127.
    auto& sounding = soundingNotes[(size_t) (key & 127)];
    sounding = juce::jlimit (0, 127, key + labels.GetTranspose());
    NoteOn (sounding, velocity, channel);
    displays.OnNoteOn (sounding);
}

void PlinkettModule::EndKey (int key)
{
    NoteOff (soundingNotes[(size_t) (key & 127)]);
}

void PlinkettModule::AllNotesOff()
{
    for (auto& voice : voices)
        voice.Kill();
}

void PlinkettModule::SetPitchWheel (int value)
{
    // A value of 12288 gives 4096 / 8192 * 2 = 1 semitone and a ratio of about 1.059; 0 gives
    // exactly -2 semitones. Idle voices get the ratio too, so a note started while the wheel is
    // held is bent from its first sample.
    const double semitones = (value - PITCH_WHEEL_CENTRE) / (double) PITCH_WHEEL_CENTRE * BEND_RANGE_SEMITONES;
    const double ratio = std::pow (2.0, semitones / 12.0);
    for (auto& voice : voices)
        voice.SetBend (ratio);
}

float PlinkettModule::NextTremolo()
{
    if (preparedRate <= 0.0)
        return 1.0f;
    // The phase runs on while the wheel is at 0, so raising the wheel joins the cycle where it
    // stands.
    tremoloPhase += TREMOLO_HZ / preparedRate;
    if (tremoloPhase >= 1.0)
        tremoloPhase -= 1.0;
    if (modulation == 0.0f)
        return 1.0f;
    // Goes from 0 at phase 0 to 1 at phase 0.5 and back. At full modulation the factor is
    // therefore lowest at mid-cycle, 1 - 0.6 = 0.4.
    const float dip = 0.5f * (1.0f - (float) std::cos (TWO_PI * tremoloPhase));
    return 1.0f - TREMOLO_DEPTH * modulation * dip;
}

void PlinkettModule::Process (int numSamples, juce::MidiBuffer* midi, int oversamplingFactor)
{
    if (! running || numSamples <= 0)
        return;

    const int factor = oversamplingFactor > 1 ? oversamplingFactor : 1;
    if (const double rate = ReadHostSampleRate (host); rate != preparedRate)
        PrepareVoices (rate);

    // Panel keys carry no frame position: they take effect at the start of the block, ahead of its
    // MIDI events, on channel 0.
    keyboard.TakeKeys ([this] (int key, bool isOn) {
        if (isOn)
            StartKey (key, PanelKeyboard::KEY_VELOCITY);
        else
            EndKey (key);
    });
    keyboard.ShowMidi (midi);
    // The values the host wrote during the last block are in use from now on.
    knobs.TakeMPEValues();

    // Without a buffer both iterators keep their equal defaults, so the event loop below finds
    // nothing to do.
    juce::MidiBufferIterator next {}, end {};
    if (midi != nullptr)
    {
        next = midi->cbegin();
        end = midi->cend();
    }

    // Each voice's gain holds for the block until a MIDI event may have moved a voice to another channel.
    std::array<float, NUM_VOICES> voiceGains {};
    const auto takeVoiceGains = [this, &voiceGains] {
        for (size_t i = 0; i < voices.size(); ++i)
            voiceGains[i] = knobs.GetGainForChannel (voiceChannels[i]);
    };
    takeVoiceGains();

    float peak = 0.0f;
    for (int frame = 0; frame < numSamples; ++frame)
    {
        // Has to be worked out before the loop, which moves `next` past the events.
        const bool hadEvents = next != end && (*next).samplePosition <= frame;
        for (; next != end && (*next).samplePosition <= frame; ++next)
        {
            const auto message = (*next).getMessage();
            mpe.OnMessage (message);
            // JUCE counts a note-on with velocity 0 as a note-off, so such a message ends the key.
            // Its channels run from 1 to 16, the voices' from 0 to 15.
            if (message.isNoteOn())
                StartKey (message.getNoteNumber(), message.getFloatVelocity(), message.getChannel() - 1);
            else if (message.isNoteOff())
                EndKey (message.getNoteNumber());
            else if (message.isAllNotesOff() || message.isAllSoundOff())
                AllNotesOff();
            else if (message.isPitchWheel())
                SetPitchWheel (message.getPitchWheelValue());
            else if (message.isControllerOfType (MODULATION_WHEEL))
                modulation = (float) message.getControllerValue() / 127.0f;
        }

        if (hadEvents)
            takeVoiceGains();

        host.sampleIndex = frame;
        const float tremolo = NextTremolo();

        // At an oversampling factor of n the voices run n steps per host frame; only the last one is stored, the
        // others only advance the host's output filters.
        for (int step = 0; step < factor; ++step)
        {
            float left = 0.0f, right = 0.0f;
            for (size_t i = 0; i < voices.size(); ++i)
            {
                const float sample = voices[i].Render() * voiceGains[i];
                // Even voices lean left (0.6 left, 0.4 right) and odd ones right; the two shares
                // add up to 1.
                const float pan = (i % 2 == 0) ? 0.4f : 0.6f;
                left += sample * (1.0f - pan);
                right += sample * pan;
            }
            // Joins after the voices' gains and so is not scaled by them, but it shares the output
            // gain and the tremolo.
            sound.AddNextFrame (left, right);

            // At a factor of 4, steps 0 to 2 set this to 1 and step 3 sets it to 0.
            host.skipOutput = step + 1 < factor ? 1 : 0;
            const float gain = OUTPUT_GAIN * tremolo;
            host.KXModule_SetOutput (0, left * gain, right * gain);
            if (step + 1 == factor)
            {
                // The displays get the signal without the module scale: an output of 2.0 reaches
                // them as 0.4. The peak below keeps that scale.
                displays.OnFrame (left * gain / HOST_SCALE, right * gain / HOST_SCALE);
                peak = std::max (peak, std::max (std::abs (left * gain), std::abs (right * gain)));
            }
        }
    }
    host.skipOutput = 0;
    jacks.SetLevel (peak);
    displays.OnBlockEnd();
    envelope.ShowProgress (voices);
}
