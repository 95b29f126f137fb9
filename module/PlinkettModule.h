#pragma once

#include "KXHost.h"
#include "KXModule.h"
#include "PanelControls.h"
#include "PanelImages.h"
#include "PanelJacks.h"
#include "PanelKeyboard.h"
#include "PanelDisplays.h"
#include "PanelEnvelope.h"
#include "PanelKnobs.h"
#include "PanelLabels.h"
#include "PanelMPE.h"
#include "PanelPrefsPage.h"
#include "PanelServices.h"
#include "PanelSound.h"
#include "SynthVoice.h"

#include <array>

/** The project's own module: a small polyphonic instrument. MIDI notes from the block start voices; the mixed voices
    go out through the host one frame at a time. It sees only the interface headers and asks the host for
    everything else (skin, logging). */
class PlinkettModule final : public KXModule
{
public:
    static constexpr int INTERFACE_VERSION = 3;
    static constexpr int NUM_VOICES = 16;

    explicit PlinkettModule (KXHost& host);
    ~PlinkettModule() override;

    void Start() override;
    void Stop() override;
    bool Notify (ModuleComponent* target, int code, int x, int y, int z, double d, void* p) override;
    const char* GetValueText (ModuleComponent* record) override;
    const void* GetState (int& size) override;
    void SetState (const void* bytes, int size) override;
    void OnUndo (const char* id, const void* data, double value) override;
    void SetTypedValue (ModuleComponent* record, const char* utf8Text, double value) override;
    void Process (int numSamples, juce::MidiBuffer* midi, int oversamplingFactor) override;
    ModuleCable* CreateCable (int cableType) override;
    void CableDeleted (ModuleCable* cable) override;
    void Prepare (int blockSize, double sampleRate) override;
    void Connect (ModuleJack* jack, ModuleCable* cable) override;
    void Disconnect (ModuleJack* jack) override;
    void OnTimer (int timerId) override;
    void BeforeStart (int value) override;

    /** Writes one line to the host's log. */
    void Log (const char* text);

private:
    /** Starts a voice; `channel` (0..15) is the MIDI channel whose MPE values shape it. */
    void NoteOn (int note, float velocity, int channel);
    void NoteOff (int note);
    /** Starts the voice of a key (MIDI or panel keyboard), transposed; `EndKey` ends the note that key started. */
    void StartKey (int key, float velocity, int channel = 0);
    void EndKey (int key);
    void AllNotesOff();
    /** The pitch wheel (0..16383, centre 8192) bends every voice by up to two semitones either way. */
    void SetPitchWheel (int value);
    /** The level factor of the modulation wheel's tremolo at the current phase; advances the phase by one frame. */
    float NextTremolo();
    void PrepareVoices (double sampleRate);

    static constexpr double BEND_RANGE_SEMITONES = 2.0;
    static constexpr double TREMOLO_HZ = 5.0;
    /** How far the tremolo pulls the level down at full modulation. */
    static constexpr float TREMOLO_DEPTH = 0.6f;

    /** Module signal scale: the host divides outputs by 5. */
    static constexpr float HOST_SCALE = 5.0f;
    static constexpr float OUTPUT_GAIN = HOST_SCALE * 0.4f;

    /** The state blob: a format version and a copy of the gain knob's value, which a restore never applies (the
        panel restores the knob itself). */
    struct State
    {
        int32_t version = 1;
        float gain = 1.0f;
    };

    KXHost& host;
    PanelKnobs knobs { host };
    PanelServices services { host };
    std::array<SynthVoice, NUM_VOICES> voices;
    PanelControls controls { host };
    PanelLabels labels { host };
    PanelImages images { host };
    PanelDisplays displays { host };
    PanelKeyboard keyboard { host };
    PanelSound sound { host };
    PanelEnvelope envelope { host };
    PanelPrefsPage prefsPage { host };
    PanelMPE mpe { host };
    /** The MIDI channel of each voice's note (0..15). */
    std::array<int, NUM_VOICES> voiceChannels {};
    PanelJacks jacks { host };
    /** The note each key started, transposed; its note-off ends that note even when the transposition changed. */
    std::array<int, 128> soundingNotes {};
    uint64_t noteCounter = 0;
    /** The modulation wheel, 0..1, and the tremolo's phase in cycles. Audio thread. */
    float modulation = 0.0f;
    double tremoloPhase = 0.0;
    double preparedRate = 0.0;
    State state;
    bool running = false;
};
