/*
 * Declares the operations that give a module an audio clip by handle. The usual path is to create
 * the clip, fill it with one of the load calls on the message thread, and then read, seek or play
 * it. The load calls answer false when they refuse their input.
 */
#pragma once

#include "core/operations/DisplayOperations.h"

class KXCore;

/** The audio clip family (`ModuleSound_`): the host interface's operations, carried out on the core's panel. */
class KXHostSound final : public SoundOperations
{
public:
    /** `core` may be null: then every operation does nothing (getters answer their defaults). */
    explicit KXHostSound (KXCore* core) : owner (core) {}

    KXHandle ModuleSound_CreateSoundObject (ModuleSound* record) override;
    /* Null `data` or a negative `size` answers false before the clip is touched. */
    bool ModuleSound_LoadFromMemory (KXHandle h, const void* data, int size) override;
    /* The path must be absolute; a relative one answers false. */
    bool ModuleSound_LoadFromFile (KXHandle h, const char* path) override;
    bool ModuleSound_LoadFromResource (KXHandle h, const char* resourceName) override;
    /* `right` may be null, and `left` then serves both channels. A null `left` or a negative count
       answers false. */
    bool ModuleSound_LoadAudioData (KXHandle h, float* left, float* right, int numSamples, int sampleRate) override;
    const char* ModuleSound_GetMetaDataValue (KXHandle h, const char* key) override;
    int ModuleSound_ReadSamples (KXHandle h, int numSamples, float* left, float* right) override;
    int ModuleSound_NumSamples (KXHandle h) override;
    double ModuleSound_SampleRate (KXHandle h) override;
    void ModuleSound_SetResampling (KXHandle h, bool resampling) override;
    bool ModuleSound_IsStereo (KXHandle h) override;
    int ModuleSound_CurrentOffset (KXHandle h) override;
    bool ModuleSound_SeekTo (KXHandle h, int offset) override;
    bool ModuleSound_Looping (KXHandle h) override;
    void ModuleSound_SetLooping (KXHandle h, bool looping) override;
    bool ModuleSound_IsPlaying (KXHandle h) override;
    void ModuleSound_Play (KXHandle h, bool releaseWhenStopped) override;
    void ModuleSound_Stop (KXHandle h) override;
    void ModuleSound_SetOutputSampleRate (KXHandle h, double rate) override;

private:
    KXCore* const owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXHostSound)
};
