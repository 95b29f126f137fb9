/*
 * Puts a clickable waveform on the panel and mixes its sample into the module's output. A click
 * raises two flags, on which the audio thread pulls chunks of samples through the host. When a
 * read brings nothing, the audio thread lowers one flag and raises another, and the next timer
 * call stops and rewinds the view. Create has to run before Load, which needs the view's handle.
 */
#include "PanelSound.h"

#include <cstring>

namespace
{
constexpr int VIEW_X = 562, VIEW_Y = 340, VIEW_WIDTH = 126, VIEW_HEIGHT = 48;
/** Milliseconds of audio per waveform point. */
constexpr int RESOLUTION_MS = 2;
constexpr int OPAQUE = 255;
} // namespace

PanelSound::ViewRecord::ViewRecord (PanelSound& o)
    : owner (o)
{
    std::strncpy (name, "chime", NAME_BYTES - 1);
    std::strncpy (displayName, "Chime", NAME_BYTES - 1);
}

void PanelSound::ViewRecord::LeftButtonDown (int, int, int)
{
    owner.Play();
}

//==============================================================================
PanelSound::PanelSound (KXHost& h)
    : host (h)
{
}

PanelSound::~PanelSound()
{
    // The host must not call a record of a module that has gone.
    if (viewHandle != 0)
        host.ModuleComponent_FreeComponent (viewHandle);
}

void PanelSound::Create()
{
    if (viewHandle != 0)
        return;
    viewHandle = host.ModuleSoundView_CreateSoundViewObject (&viewRecord, true, RESOLUTION_MS);
    if (viewHandle == 0)
        return;

    host.ModuleComponent_SetSize (viewHandle, VIEW_WIDTH, VIEW_HEIGHT);
    host.ModuleComponent_SetPosition (viewHandle, VIEW_X, VIEW_Y);
    host.ModuleComponent_SetWantsMouseNotifications (viewHandle, true);
    host.ModuleSoundView_SetColors (viewHandle, 47, 181, 173, 88, 96, 108, 20, 23, 28, 240, 240, 240);
    host.ModuleSoundView_SetBackColor (viewHandle, 20, 23, 28, OPAQUE);
}

void PanelSound::Load()
{
    // Only a load that succeeded blocks the next one, so a failed load is tried again at the next
    // start.
    if (loaded || viewHandle == 0)
        return;
    loaded = host.ModuleSound_LoadFromResource (viewHandle, RESOURCE_NAME);
    outputRate = ReadHostSampleRate (host);
}

void PanelSound::Prepare (double sampleRate)
{
    outputRate = sampleRate;
    host.ModuleSound_SetOutputSampleRate (viewHandle, sampleRate);
}

void PanelSound::Play()
{
    host.ModuleSound_Play (viewHandle, false);
    // Goes before sounding, since the first mixed frame has to drop what is left of the old chunk.
    restart.store (true);
    sounding.store (true);
}

void PanelSound::OnTimer()
{
    if (const double rate = ReadHostSampleRate (host); rate > 0.0 && rate != outputRate)
        Prepare (rate);

    if (finished.exchange (false))
    {
        host.ModuleSound_Stop (viewHandle);
        host.ModuleSound_SeekTo (viewHandle, 0);
    }
}

void PanelSound::MixNextFrame (float& left, float& right)
{
    // With both at 0, the check below reads a new chunk in this same call.
    if (restart.exchange (false))
        chunkLength = chunkPosition = 0;

    if (chunkPosition >= chunkLength)
    {
        // The last chunk may be short: one of 10 frames is played out, and the next read, which
        // brings 0, ends the chime.
        chunkLength = host.ModuleSound_ReadSamples (viewHandle, CHUNK, leftChunk.data(), rightChunk.data());
        chunkPosition = 0;
        if (chunkLength <= 0)
        {
            sounding.store (false);
            finished.store (true);
            return;
        }
    }

    left += leftChunk[(size_t) chunkPosition] * LEVEL;
    right += rightChunk[(size_t) chunkPosition] * LEVEL;
    ++chunkPosition;
}
