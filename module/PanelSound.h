#pragma once

#include "KXHost.h"
#include "ModuleComponent.h"

#include <array>
#include <atomic>

/** The panel's chime: a one-shot sample from the module's resources, shown as a waveform beside the keyboard. A click
    on the waveform plays it from the clicked point (the view seeks there first); the audio thread reads it through
    the host, at the host's rate, and mixes it into the output. Made when the module starts, freed when it goes. */
class PanelSound
{
public:
    static constexpr const char* RESOURCE_NAME = "chime";
    /** Samples read from the host at a time. */
    static constexpr int CHUNK = 64;
    /** The chime's level in the module's output scale. */
    static constexpr float LEVEL = 1.5f;

    explicit PanelSound (KXHost& host);
    ~PanelSound();

    /** Places the waveform view. Message thread. */
    void Create();

    /** Loads the chime into the view, once: the host lends resources only to a module it holds, so not before
        the module has started. Message thread. */
    void Load();

    /** The chime read out at `sampleRate`, the host's rate for one output frame. Not the audio thread. */
    void Prepare (double sampleRate);

    /** Adds the chime's next frame while it plays. Audio thread; inline, since it runs at every output frame. */
    void AddNextFrame (float& left, float& right)
    {
        if (sounding.load (std::memory_order_relaxed))
            MixNextFrame (left, right);
    }

    /** Ends a chime that ran out and follows a changed host rate. Message thread, from the module timer. */
    void OnTimer();

    KXHandle GetView() const { return viewHandle; }
    bool IsSounding() const { return sounding.load(); }

private:
    void MixNextFrame (float& left, float& right);

    /** The view's record: a left click plays the chime. */
    class ViewRecord : public ModuleSoundView
    {
    public:
        explicit ViewRecord (PanelSound& owner);
        void LeftButtonDown (int x, int y, int modifiers) override;

    private:
        PanelSound& owner;
    };

    /** Plays from the read position. Message thread. */
    void Play();

    KXHost& host;
    ViewRecord viewRecord { *this };
    KXHandle viewHandle = 0;
    double outputRate = 0.0;
    bool loaded = false;

    // Set on the message thread, read by the audio thread: play from the read position (a fresh chunk).
    std::atomic<bool> sounding { false };
    std::atomic<bool> restart { false };
    // Set by the audio thread when the chime ran out.
    std::atomic<bool> finished { false };

    // Audio thread only.
    std::array<float, CHUNK> leftChunk {};
    std::array<float, CHUNK> rightChunk {};
    int chunkLength = 0;
    int chunkPosition = 0;
};
