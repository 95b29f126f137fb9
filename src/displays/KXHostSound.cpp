#include "displays/KXHostSound.h"
#include "core/KXHostLookup.h"

#include "core/interface/ModuleComponent.h"
#include "core/ModuleText.h"
#include "displays/KXSound.h"
#include "gui/KXContainer.h"

// The audio clip family, for plain clips and waveform views alike. Loads and metadata belong to the message thread
// (they decode and answer at once what they did): called from another thread they log the misuse and do nothing.
// Playing and stopping start a timer and broadcast: from another thread they are queued for the message thread
// (the deferred queue; that allocates), and `ModuleSound_IsPlaying` follows once they ran. Reads, seeks and the
// other queries may come from any thread, the module's audio thread among them: the clip is reached under the
// registry lock, so it cannot be freed meanwhile, and they take only its own lock.
// A handle that names no clip (another component's included) does nothing and answers 0, false or null.

using namespace KXHostLookup;

namespace
{
/** Runs `action` with the clip of that handle on any thread and answers its result, or `otherwise`. */
template <typename Result, typename Action>
Result WithClip (KXCore* core, KXHandle handle, Result otherwise, Action&& action)
{
    Result result = otherwise;
    WithControl<KXSound> (core, handle, [&result, &action] (KXSound& clip) { result = action (clip); });
    return result;
}
} // namespace

KXHandle KXHostSound::ModuleSound_CreateSoundObject (ModuleSound* record)
{
    auto* container = ContainerForCreate (owner, record, "ModuleSound_CreateSoundObject");
    if (container == nullptr)
        return 0;

    // Freed by the module (ModuleComponent_FreeComponent). No widget, so nothing is shown; no name is copied.
    auto* clip = new KXSound (owner);
    clip->moduleComponent = record;
    container->AddKXComponent (clip);
    return clip->id;
}

bool KXHostSound::ModuleSound_LoadFromMemory (KXHandle h, const void* data, int size)
{
    auto* clip = Find<KXSound> (owner, h, "ModuleSound_LoadFromMemory");
    return clip != nullptr && data != nullptr && size >= 0 && clip->LoadFromMemory (data, (size_t) size);
}

bool KXHostSound::ModuleSound_LoadFromFile (KXHandle h, const char* path)
{
    auto* clip = Find<KXSound> (owner, h, "ModuleSound_LoadFromFile");
    const auto text = FromModuleText (path);
    return clip != nullptr && juce::File::isAbsolutePath (text) && clip->LoadFromFile (juce::File (text));
}

bool KXHostSound::ModuleSound_LoadFromResource (KXHandle h, const char* resourceName)
{
    auto* clip = Find<KXSound> (owner, h, "ModuleSound_LoadFromResource");
    return clip != nullptr && clip->LoadFromResource (FromModuleText (resourceName));
}

bool KXHostSound::ModuleSound_LoadAudioData (KXHandle h, float* left, float* right, int numSamples, int sampleRate)
{
    auto* clip = Find<KXSound> (owner, h, "ModuleSound_LoadAudioData");
    if (clip == nullptr || left == nullptr || numSamples < 0 || numSamples > KXSound::MAX_CLIP_SAMPLES)
        return false;

    // Two channels, the left samples twice without right ones; the clip copies them.
    float* channels[] = { left, right != nullptr ? right : left };
    const juce::AudioBuffer<float> samples (channels, 2, numSamples);
    return clip->LoadAudioData (samples, (double) sampleRate, KXSound::DATA_OUTPUT_RATE);
}

const char* KXHostSound::ModuleSound_GetMetaDataValue (KXHandle h, const char* key)
{
    auto* clip = Find<KXSound> (owner, h, "ModuleSound_GetMetaDataValue");
    return clip != nullptr ? clip->GetMetaDataValue (FromModuleText (key)) : nullptr;
}

int KXHostSound::ModuleSound_ReadSamples (KXHandle h, int numSamples, float* left, float* right)
{
    return WithClip (owner, h, 0, [=] (KXSound& clip) { return clip.ReadSamples (numSamples, left, right); });
}

int KXHostSound::ModuleSound_NumSamples (KXHandle h)
{
    return WithClip (owner, h, 0, [] (KXSound& clip) { return clip.NumSamples(); });
}

double KXHostSound::ModuleSound_SampleRate (KXHandle h)
{
    return WithClip (owner, h, 0.0, [] (KXSound& clip) { return clip.SampleRate(); });
}

void KXHostSound::ModuleSound_SetResampling (KXHandle h, bool resampling)
{
    WithControl<KXSound> (owner, h, [resampling] (KXSound& clip) { clip.SetResampling (resampling); });
}

bool KXHostSound::ModuleSound_IsStereo (KXHandle h)
{
    return WithClip (owner, h, false, [] (KXSound& clip) { return clip.IsStereo(); });
}

int KXHostSound::ModuleSound_CurrentOffset (KXHandle h)
{
    return WithClip (owner, h, 0, [] (KXSound& clip) { return clip.CurrentOffset(); });
}

bool KXHostSound::ModuleSound_SeekTo (KXHandle h, int offset)
{
    return WithClip (owner, h, false, [offset] (KXSound& clip) { return clip.SeekTo (offset); });
}

bool KXHostSound::ModuleSound_Looping (KXHandle h)
{
    return WithClip (owner, h, false, [] (KXSound& clip) { return clip.IsLooping(); });
}

void KXHostSound::ModuleSound_SetLooping (KXHandle h, bool looping)
{
    WithControl<KXSound> (owner, h, [looping] (KXSound& clip) { clip.SetLooping (looping); });
}

bool KXHostSound::ModuleSound_IsPlaying (KXHandle h)
{
    return WithClip (owner, h, false, [] (KXSound& clip) { return clip.IsPlaying(); });
}

void KXHostSound::ModuleSound_Play (KXHandle h, bool releaseWhenStopped)
{
    ChangeOnMessageThread<KXSound> (owner, h,
                                    [releaseWhenStopped] (KXSound& clip) { clip.Play (releaseWhenStopped); });
}

void KXHostSound::ModuleSound_Stop (KXHandle h)
{
    ChangeOnMessageThread<KXSound> (owner, h, [] (KXSound& clip) { clip.Stop(); });
}

void KXHostSound::ModuleSound_SetOutputSampleRate (KXHandle h, double rate)
{
    WithControl<KXSound> (owner, h, [rate] (KXSound& clip) { clip.SetOutputSampleRate (rate); });
}
