/*
 * Renders one note as a saw and a sine that run in step, under an envelope that moves once per
 * sample. Prepare sets the rate that the later steps are worked out from, so it comes before
 * Start. Shared settings, when present, replace the built-in values: envelope times are read when
 * a stage is set up, the mix, pitch and mute at every sample. A voice that has finished its
 * release turns itself idle.
 */
#include "SynthVoice.h"

#include <cmath>

namespace
{
constexpr double TWO_PI = 6.283185307179586;

/** PolyBLEP correction that takes the step out of a naive saw near its wrap. */
double PolyBlep (double t, double dt)
{
    // The saw jumps from 1 to -1 at the wrap; this gives 1 just before it and -1 at it, so the
    // corrected saw meets at 0 on both sides. With a `dt` of 0 neither branch is taken and nothing
    // is divided by it.
    if (t < dt)
    {
        t /= dt;
        return t + t - t * t - 1.0;
    }
    if (t > 1.0 - dt)
    {
        t = (t - 1.0) / dt;
        return t * t + t + t + 1.0;
    }
    return 0.0;
}

float StepFor (float seconds, double sampleRate)
{
    // The step that covers the full range 0..1 in the given time: 0.005 s at 48000 Hz is 240
    // samples, so 1/240.
    return (float) (1.0 / (seconds * sampleRate));
}
} // namespace

void SynthVoice::Prepare (double rate)
{
    sampleRate = rate > 0.0 ? rate : 48000.0;
    attackStep = StepFor (ATTACK_SECONDS, sampleRate);
    // The decay only falls from 1 to the sustain level, so its step is scaled by that distance to
    // last the whole time.
    decayStep = StepFor (DECAY_SECONDS, sampleRate) * (1.0f - SUSTAIN_LEVEL);
    releaseStep = StepFor (RELEASE_SECONDS, sampleRate);
}

void SynthVoice::Start (int midiNote, float noteVelocity, uint64_t order)
{
    note = midiNote;
    velocity = noteVelocity;
    startOrder = order;
    increment = 440.0 * std::pow (2.0, (midiNote - 69) / 12.0) / sampleRate;
    // Level and phases are not reset: a voice taken while sounding rises from its present level.
    stage = Stage::attack;
    if (settings != nullptr)
    {
        velocity = settings->LevelFor (noteVelocity);
        attackStep = StepFor (settings->attackSeconds.load(), sampleRate);
        sustainLevel = settings->sustainLevel.load();
        decayStep = StepFor (settings->decaySeconds.load(), sampleRate) * (1.0f - sustainLevel);
    }
}

void SynthVoice::Release()
{
    if (stage != Stage::idle && stage != Stage::release)
    {
        stage = Stage::release;
        // Only the first release of a note records this, as the base for GetEnvelopePosition. The
        // step is for the full range, so a release from 0.6 takes 0.6 of the set time.
        releaseStartLevel = level;
    }
    if (settings != nullptr)
        releaseStep = StepFor (settings->releaseSeconds.load(), sampleRate);
}

void SynthVoice::Kill()
{
    stage = Stage::idle;
    level = 0.0f;
    note = -1;
}

bool SynthVoice::GetEnvelopePosition (int& segment, double& position) const
{
    switch (stage)
    {
        case Stage::idle:
            return false;
        case Stage::attack:
            segment = 0;
            position = level;
            break;
        case Stage::decay:
            segment = 1;
            // With a sustain of 0.6, a level of 0.8 is halfway, 0.5. A sustain of 1 leaves no
            // distance to divide by.
            position = sustainLevel < 1.0f ? (1.0f - level) / (1.0f - sustainLevel) : 1.0;
            break;
        case Stage::sustain:
            segment = 2;
            position = 0.5;
            break;
        case Stage::release:
            segment = 3;
            position = releaseStartLevel > 0.0f ? 1.0f - level / releaseStartLevel : 1.0;
            break;
    }
    return true;
}

float SynthVoice::Render()
{
    switch (stage)
    {
        case Stage::idle:
            return 0.0f;
        case Stage::attack:
            level += attackStep;
            if (level >= 1.0f)
            {
                level = 1.0f;
                stage = Stage::decay;
            }
            break;
        case Stage::decay:
            level -= decayStep;
            if (level <= sustainLevel)
            {
                level = sustainLevel;
                stage = Stage::sustain;
            }
            break;
        case Stage::sustain:
            break;
        case Stage::release:
            level -= releaseStep;
            if (level <= 0.0f)
            {
                Kill();
                return 0.0f;
            }
            break;
    }

    // Capped at half a cycle per sample, which also keeps PolyBlep's two ranges from overlapping.
    double sawShare = 0.7, sineShare = 0.3, step = std::fmin (increment * bend, 0.5);
    if (settings != nullptr)
    {
        sawShare = settings->sawMix.load (std::memory_order_relaxed);
        sineShare = settings->sineOn.load (std::memory_order_relaxed) ? 1.0 - sawShare : 0.0;
        step = std::fmin (increment * bend * settings->pitchRatio.load (std::memory_order_relaxed), 0.5);
    }

    const double saw = 2.0 * phase - 1.0 - PolyBlep (phase, step);
    const double sine = std::sin (TWO_PI * sinePhase);

    phase += step;
    if (phase >= 1.0)
        phase -= 1.0;
    sinePhase += step;
    if (sinePhase >= 1.0)
        sinePhase -= 1.0;

    // Checked only after envelope and phases have moved, so a muted note goes on silently and
    // unmuting joins it where it stands.
    if (settings != nullptr && settings->muted.load (std::memory_order_relaxed))
        return 0.0f;
    // The rising saw's fundamental is a negative sine: the sine joins it in phase, so the fundamental stays the
    // strongest partial.
    return (float) ((sawShare * saw - sineShare * sine) * level * velocity);
}
