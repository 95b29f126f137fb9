#include "core/KXHostImpl.h"
#include "core/KXHostLookup.h"

#include "controls/KXGuiADSREnvelope.h"
#include "gui/ResourceManager.h"

// The four-stage envelope family. Every operation but the create operation finds its editor by handle and does
// nothing when no live four-stage envelope bears it. Set-up operations belong to the message thread: called from
// another thread they log the misuse and do nothing. The stage values and the playback marker may come from the
// module's own threads: there they are posted to the editor, without allocating or waiting, and the deferred
// queue's next tick shows them.

namespace
{
using namespace KXHostLookup;

KXGuiADSREnvelope* FindEnvelope (KXCore* core, KXHandle handle, const char* operation)
{
    return Find<KXGuiADSREnvelope> (core, handle, operation);
}

/** Sets a stage value at once on the message thread, else posts it. */
void SetStage (KXCore* core, KXHandle handle, int segment, bool isY, double value)
{
    if (OnMessageThread())
    {
        if (auto* envelope = Find<KXGuiADSREnvelope> (core, handle, "ModuleADSRGui_Set"))
            envelope->SetSegmentValue (segment, isY, value);
        return;
    }
    WithControl<KXGuiADSREnvelope> (core, handle, [&] (KXGuiADSREnvelope& envelope) {
        envelope.PostSegmentValue (segment, isY, value);
    });
}

void SetRange (KXCore* core, KXHandle handle, const char* operation, int segment, bool isY, double minimum,
               double maximum)
{
    if (auto* envelope = FindEnvelope (core, handle, operation))
        envelope->SetSegmentRange (segment, isY, minimum, maximum);
}

void SetSkew (KXCore* core, KXHandle handle, const char* operation, int segment, bool isY, double skew)
{
    auto* envelope = FindEnvelope (core, handle, operation);
    if (envelope == nullptr || skew <= 0.0)
        return;
    if (auto* line = envelope->GetSegment (segment))
        (isY ? line->ySkew : line->xSkew) = 1.0 / skew;
}

/** A skin identifier from the module's hexadecimal text; null text reads as empty. */
juce::Uuid SkinIdFromText (const char* text)
{
    return ResourceManager::IdFromText (text != nullptr ? juce::String (text) : juce::String());
}
} // namespace

KXHandle KXHostImpl::ModuleADSRGui_CreateADSRObject (ModuleADSRGui* record)
{
    auto* container = ContainerForCreate (owner, record, "ModuleADSRGui_CreateADSRObject");
    if (container == nullptr)
        return 0;
    auto* envelope = new KXGuiADSREnvelope (owner);
    envelope->adsrRecord = record;
    return Place (envelope, record, *container)->id;
}

void KXHostImpl::ModuleADSRGui_SetAttackRange (KXHandle h, double minimum, double maximum)
{
    SetRange (owner, h, "ModuleADSRGui_SetAttackRange", KXGuiADSREnvelope::ATTACK, false, minimum, maximum);
}

void KXHostImpl::ModuleADSRGui_SetDecayRange (KXHandle h, double minimum, double maximum)
{
    SetRange (owner, h, "ModuleADSRGui_SetDecayRange", KXGuiADSREnvelope::DECAY, false, minimum, maximum);
}

void KXHostImpl::ModuleADSRGui_SetSustainRange (KXHandle h, double minimum, double maximum)
{
    SetRange (owner, h, "ModuleADSRGui_SetSustainRange", KXGuiADSREnvelope::DECAY, true, minimum, maximum);
    SetRange (owner, h, "ModuleADSRGui_SetSustainRange", KXGuiADSREnvelope::SUSTAIN, true, minimum, maximum);
}

void KXHostImpl::ModuleADSRGui_SetReleaseRange (KXHandle h, double minimum, double maximum)
{
    SetRange (owner, h, "ModuleADSRGui_SetReleaseRange", KXGuiADSREnvelope::RELEASE, false, minimum, maximum);
}

void KXHostImpl::ModuleADSRGui_SetAttack (KXHandle h, double value)
{
    SetStage (owner, h, KXGuiADSREnvelope::ATTACK, false, value);
}

void KXHostImpl::ModuleADSRGui_SetDecay (KXHandle h, double value)
{
    SetStage (owner, h, KXGuiADSREnvelope::DECAY, false, value);
}

void KXHostImpl::ModuleADSRGui_SetSustain (KXHandle h, double value)
{
    // The hold segment carries the sustain level on.
    SetStage (owner, h, KXGuiADSREnvelope::DECAY, true, value);
    SetStage (owner, h, KXGuiADSREnvelope::SUSTAIN, true, value);
}

void KXHostImpl::ModuleADSRGui_SetRelease (KXHandle h, double value)
{
    SetStage (owner, h, KXGuiADSREnvelope::RELEASE, false, value);
}

void KXHostImpl::ModuleADSRGui_SetEditable (KXHandle h, bool editable)
{
    if (auto* envelope = FindEnvelope (owner, h, "ModuleADSRGui_SetEditable"))
        envelope->SetEditable (editable);
}

void KXHostImpl::ModuleADSRGui_SetSegmentColor (KXHandle h, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    auto* envelope = FindEnvelope (owner, h, "ModuleADSRGui_SetSegmentColor");
    if (envelope == nullptr)
        return;
    const juce::Colour colour (red, green, blue, alpha);
    envelope->defaultSegmentColours[SEGMENT_NORMAL] = colour;
    for (auto* segment : envelope->segments)
        segment->colours[SEGMENT_NORMAL] = colour;
}

void KXHostImpl::ModuleADSRGui_SetNodeSkin (KXHandle h, const char* identifier)
{
    if (auto* envelope = FindEnvelope (owner, h, "ModuleADSRGui_SetNodeSkin"))
        envelope->SetNodeSkin (SkinIdFromText (identifier));
}

void KXHostImpl::ModuleADSRGui_SetSegmentThickness (KXHandle h, float thickness)
{
    auto* envelope = FindEnvelope (owner, h, "ModuleADSRGui_SetSegmentThickness");
    if (envelope == nullptr)
        return;
    envelope->defaultSegmentThickness = thickness;
    for (auto* segment : envelope->segments)
        segment->thicknesses.fill (thickness);
    envelope->repaint();
}

void KXHostImpl::ModuleADSRGui_SetAttackSkew (KXHandle h, double skew)
{
    SetSkew (owner, h, "ModuleADSRGui_SetAttackSkew", KXGuiADSREnvelope::ATTACK, false, skew);
}

void KXHostImpl::ModuleADSRGui_SetDecaySkew (KXHandle h, double skew)
{
    SetSkew (owner, h, "ModuleADSRGui_SetDecaySkew", KXGuiADSREnvelope::DECAY, false, skew);
}

void KXHostImpl::ModuleADSRGui_SetSustainSkew (KXHandle h, double skew)
{
    SetSkew (owner, h, "ModuleADSRGui_SetSustainSkew", KXGuiADSREnvelope::DECAY, true, skew);
}

void KXHostImpl::ModuleADSRGui_SetReleaseSkew (KXHandle h, double skew)
{
    SetSkew (owner, h, "ModuleADSRGui_SetReleaseSkew", KXGuiADSREnvelope::RELEASE, false, skew);
}

void KXHostImpl::ModuleADSRGui_SetAnimationPosition (KXHandle h, bool show, int segment, double position)
{
    if (OnMessageThread())
    {
        if (auto* envelope = FindEnvelope (owner, h, "ModuleADSRGui_SetAnimationPosition"))
            envelope->SetAnimationPosition (show, segment, position, false);
        return;
    }
    WithControl<KXGuiADSREnvelope> (owner, h, [&] (KXGuiADSREnvelope& envelope) {
        envelope.PostAnimationPosition (show, segment, position);
    });
}

void KXHostImpl::ModuleADSRGui_SetAnimationSkin (KXHandle h, const char* identifier)
{
    if (auto* envelope = FindEnvelope (owner, h, "ModuleADSRGui_SetAnimationSkin"))
        envelope->SetMarkerSkin (SkinIdFromText (identifier));
}
