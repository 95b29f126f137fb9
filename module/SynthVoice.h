#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

/** Steps of the velocity response table: one per MIDI velocity. */
constexpr int VELOCITY_STEPS = 128;

/** Sound settings shared by every voice: written from the panel on the message thread, read while rendering. */
struct VoiceSettings
{
    std::atomic<double> sawMix { 0.7 };          // the saw's share; the sine takes the rest
    std::atomic<bool> sineOn { true };
    std::atomic<float> pitchRatio { 1.0f };
    std::atomic<float> attackSeconds { 0.005f };  // taken when a note starts
    std::atomic<float> releaseSeconds { 0.3f };   // taken when a note is released
    std::atomic<bool> muted { false };
    std::atomic<float> decaySeconds { 0.25f };    // taken when a note starts
    std::atomic<float> sustainLevel { 0.6f };     // taken when a note starts
    /** The level of a note by its velocity (index: velocity × 127, rounded); linear until the panel fills it. */
    std::array<std::atomic<float>, VELOCITY_STEPS> velocityResponse {};

    VoiceSettings()
    {
        for (std::size_t i = 0; i < velocityResponse.size(); ++i)
            velocityResponse[i] = (float) i / (float) (VELOCITY_STEPS - 1);
    }

    /** The level for a note velocity of 0..1. */
    float LevelFor (float velocity) const
    {
        const auto limited = velocity < 0.0f ? 0.0f : (velocity > 1.0f ? 1.0f : velocity);
        return velocityResponse[(std::size_t) (limited * (VELOCITY_STEPS - 1) + 0.5f)].load (std::memory_order_relaxed);
    }
};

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

    /** The pitch-wheel factor on the note's frequency (1: unbent). */
    void SetBend (double ratio) { bend = ratio; }

    /** Settings that replace the built-in sound; null returns to it. They must outlive the voice's use of them. */
    void SetSettings (const VoiceSettings* shared) { settings = shared; }

    /** The next sample, before panning. */
    float Render();

    /** Where the envelope stands: the stage as 0 attack, 1 decay, 2 sustain, 3 release, and how far through it the
        voice is (0..1; the sustain stands at its middle). False while idle. */
    bool GetEnvelopePosition (int& segment, double& position) const;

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
    double phase = 0.0, sinePhase = 0.0, increment = 0.0, bend = 1.0;
    float level = 0.0f, velocity = 0.0f;
    float sustainLevel = SUSTAIN_LEVEL, releaseStartLevel = 0.0f;
    float attackStep = 0.0f, decayStep = 0.0f, releaseStep = 0.0f;
    Stage stage = Stage::idle;
    int note = -1;
    uint64_t startOrder = 0;
    const VoiceSettings* settings = nullptr;
};
