#pragma once

#include "KXHost.h"
#include "KXModule.h"
#include "ModuleComponent.h"
#include "SynthVoice.h"

#include "GraphicsTypes.h"

#include <array>

/** The amplitude envelope editor and the velocity response curve. Shaping the envelope sets the voices' attack,
    decay, sustain and release (the host reports each change with notify code 53); the curve maps note velocities
    to levels, read back into the voices' table whenever the user has touched it or a preset has set it. The
    envelope's marker follows the newest sounding voice. Made when the module starts, freed when it goes. */
class PanelEnvelope
{
public:
    /** Value ranges of the envelope's stages: times in seconds, the sustain as a level. */
    static constexpr double ATTACK_MAX = 1.0, DECAY_MAX = 2.0, RELEASE_MAX = 2.0, MIN_SECONDS = 0.001;
    /** Skew of the time stages: short times get the wider part of each share. */
    static constexpr double TIME_SKEW = 0.5;

    explicit PanelEnvelope (KXHost& host);
    ~PanelEnvelope();

    /** Places the envelope and the curve, showing the settings' current envelope. Message thread. */
    void Create (VoiceSettings& settings);

    /** Takes an envelope report (code 53) or a preset's end (code 24, the curve may have changed); true when the
        notification was the envelope's. Message thread. */
    bool OnNotify (ModuleComponent* target, int code, void* p);

    /** Moves the playback marker to the newest sounding voice, or hides it. Audio thread: the host posts it without
        allocating or waiting. */
    template <size_t N>
    void ShowProgress (const std::array<SynthVoice, N>& voices)
    {
        const SynthVoice* newest = nullptr;
        for (auto& voice : voices)
            if (voice.IsActive() && (newest == nullptr || voice.GetStartOrder() > newest->GetStartOrder()))
                newest = &voice;
        ShowProgress (newest);
    }

    KXHandle GetEnvelope() const { return envelopeHandle; }
    KXHandle GetCurve() const { return curveHandle; }

private:
    /** The curve's record: every release of a drag and every double-click reads the curve again. */
    class CurveRecord : public ModuleCurve
    {
    public:
        explicit CurveRecord (PanelEnvelope& owner);
        void LeftButtonUp (int, int, int) override { owner.ReadCurve(); }
        void LeftDoubleClick (int, int, int) override { owner.ReadCurve(); }

    private:
        PanelEnvelope& owner;
    };

    void ShowProgress (const SynthVoice* voice);

    /** Fills the voices' velocity table from the curve. Message thread. */
    void ReadCurve();

    KXHost& host;
    VoiceSettings* settings = nullptr;
    ModuleADSRGui envelopeRecord;
    CurveRecord curveRecord { *this };
    KXHandle envelopeHandle = 0, curveHandle = 0;

    // Audio thread only.
    bool markerShown = false;
    int shownSegment = -1;
    double shownPosition = -1.0;
};
