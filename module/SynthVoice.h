#pragma once

#include <cstdint>

/** One voice of the instrument: a band-limited saw with a sine at the same pitch (so the note's fundamental is the
    lowest partial), shaped by a linear ADSR envelope. Plain arithmetic, no allocation: rendered on the audio
    thread. */
class SynthVoice
{
public:
    void Prepare (double sampleRate);
    void Start (int note, float velocity, uint64_t startOrder);
    /** Moves the voice into its release; it falls silent by itself. */
    void Release();
    /** Silences at once (all notes off). */
    void Kill();

    /** The next sample, before panning. */
    float Render();

    bool IsActive() const { return stage != Stage::idle; }
    bool IsHeld() const { return stage != Stage::idle && stage != Stage::release; }
    int GetNote() const { return note; }
    uint64_t GetStartOrder() const { return startOrder; }

private:
    enum class Stage { idle, attack, decay, sustain, release };

    static constexpr float ATTACK_SECONDS = 0.005f;
    static constexpr float DECAY_SECONDS = 0.25f;
    static constexpr float SUSTAIN_LEVEL = 0.6f;
    static constexpr float RELEASE_SECONDS = 0.3f;

    double sampleRate = 48000.0;
    double phase = 0.0, sinePhase = 0.0, increment = 0.0;
    float level = 0.0f, velocity = 0.0f;
    float attackStep = 0.0f, decayStep = 0.0f, releaseStep = 0.0f;
    Stage stage = Stage::idle;
    int note = -1;
    uint64_t startOrder = 0;
};
