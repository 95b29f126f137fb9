#include "controls/KXHostADSR.h"
#include "core/KXHostLookup.h"
#include "core/ModuleText.h"

#include "controls/KXGuiADSREnvelope.h"
#include "gui/ResourceManager.h"

// The four-stage envelope family. Every operation but the create operation finds its editor by handle and does
// nothing when no live four-stage envelope bears it. Every operation works from any thread. The stage values and
// the playback marker are posted to the editor from other threads, without allocating or waiting, and the deferred
// queue's next tick shows them. The set-up operations (ranges, skews, looks) change the editor's segments, which the
// message thread lays out and paints: there they act at once, elsewhere they are queued for it (the deferred
// queue, in order; that allocates).

namespace
{
using namespace KXHostLookup;

/** Runs `change` with the live envelope of that handle: at once on the message thread, else queued for it. */
template <typename Change>
void ChangeEnvelope (KXCore* core, KXHandle handle, Change change)
{
    ChangeOnMessageThread<KXGuiADSREnvelope> (core, handle, std::move (change));
}

/** Sets a stage value at once on the message thread, else posts it. */
void SetStage (KXCore* core, KXHandle handle, int segment, bool isY, double value)
{
    if (OnMessageThread())
    {
        WithLiveControl<KXGuiADSREnvelope> (core, handle, [&] (KXGuiADSREnvelope& envelope) {
            envelope.SetSegmentValue (segment, isY, value);
        });
        return;
    }
    WithControl<KXGuiADSREnvelope> (core, handle, [&] (KXGuiADSREnvelope& envelope) {
        envelope.PostSegmentValue (segment, isY, value);
    });
}

void SetRange (KXCore* core, KXHandle handle, int segment, bool isY, double minimum, double maximum)
{
    ChangeEnvelope (core, handle, [=] (KXGuiADSREnvelope& envelope) {
        envelope.SetSegmentRange (segment, isY, minimum, maximum);
    });
}

void SetSkew (KXCore* core, KXHandle handle, int segment, bool isY, double skew)
{
    if (skew <= 0.0)
        return;
    ChangeEnvelope (core, handle, [=] (KXGuiADSREnvelope& envelope) {
        if (auto* line = envelope.GetSegment (segment))
            (isY ? line->ySkew : line->xSkew) = 1.0 / skew;
    });
}

/** A skin identifier from the module's hexadecimal text; null text reads as empty. */
juce::Uuid SkinIdFromText (const char* text)
{
    return ResourceManager::IdFromText (FromModuleText (text));
}
} // namespace

KXHandle KXHostADSR::ModuleADSRGui_CreateADSRObject (ModuleADSRGui* record)
{
    auto* container = ContainerForCreate (owner, record, "ModuleADSRGui_CreateADSRObject");
    if (container == nullptr)
        return 0;
    auto* envelope = new KXGuiADSREnvelope (owner);
    envelope->adsrRecord = record;
    return Place (envelope, record, *container)->id;
}

void KXHostADSR::ModuleADSRGui_SetAttackRange (KXHandle h, double minimum, double maximum)
{
    SetRange (owner, h, KXGuiADSREnvelope::ATTACK, false, minimum, maximum);
}

void KXHostADSR::ModuleADSRGui_SetDecayRange (KXHandle h, double minimum, double maximum)
{
    SetRange (owner, h, KXGuiADSREnvelope::DECAY, false, minimum, maximum);
}

void KXHostADSR::ModuleADSRGui_SetSustainRange (KXHandle h, double minimum, double maximum)
{
    SetRange (owner, h, KXGuiADSREnvelope::DECAY, true, minimum, maximum);
    SetRange (owner, h, KXGuiADSREnvelope::SUSTAIN, true, minimum, maximum);
}

void KXHostADSR::ModuleADSRGui_SetReleaseRange (KXHandle h, double minimum, double maximum)
{
    SetRange (owner, h, KXGuiADSREnvelope::RELEASE, false, minimum, maximum);
}

void KXHostADSR::ModuleADSRGui_SetAttack (KXHandle h, double value)
{
    SetStage (owner, h, KXGuiADSREnvelope::ATTACK, false, value);
}

void KXHostADSR::ModuleADSRGui_SetDecay (KXHandle h, double value)
{
    SetStage (owner, h, KXGuiADSREnvelope::DECAY, false, value);
}

void KXHostADSR::ModuleADSRGui_SetSustain (KXHandle h, double value)
{
    // The hold segment carries the sustain level on.
    SetStage (owner, h, KXGuiADSREnvelope::DECAY, true, value);
    SetStage (owner, h, KXGuiADSREnvelope::SUSTAIN, true, value);
}

void KXHostADSR::ModuleADSRGui_SetRelease (KXHandle h, double value)
{
    SetStage (owner, h, KXGuiADSREnvelope::RELEASE, false, value);
}

void KXHostADSR::ModuleADSRGui_SetEditable (KXHandle h, bool editable)
{
    ChangeEnvelope (owner, h, [editable] (KXGuiADSREnvelope& envelope) { envelope.SetEditable (editable); });
}

void KXHostADSR::ModuleADSRGui_SetSegmentColor (KXHandle h, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    const juce::Colour colour (red, green, blue, alpha);
    ChangeEnvelope (owner, h, [colour] (KXGuiADSREnvelope& envelope) {
        envelope.defaultSegmentColours[SEGMENT_NORMAL] = colour;
        for (auto* segment : envelope.segments)
            segment->colours[SEGMENT_NORMAL] = colour;
    });
}

void KXHostADSR::ModuleADSRGui_SetNodeSkin (KXHandle h, const char* identifier)
{
    ChangeEnvelope (owner, h, [id = SkinIdFromText (identifier)] (KXGuiADSREnvelope& envelope) {
        envelope.SetNodeSkin (id);
    });
}

void KXHostADSR::ModuleADSRGui_SetSegmentThickness (KXHandle h, float thickness)
{
    ChangeEnvelope (owner, h, [thickness] (KXGuiADSREnvelope& envelope) {
        envelope.defaultSegmentThickness = thickness;
        for (auto* segment : envelope.segments)
            segment->thicknesses.fill (thickness);
        envelope.repaint();
    });
}

void KXHostADSR::ModuleADSRGui_SetAttackSkew (KXHandle h, double skew)
{
    SetSkew (owner, h, KXGuiADSREnvelope::ATTACK, false, skew);
}

void KXHostADSR::ModuleADSRGui_SetDecaySkew (KXHandle h, double skew)
{
    SetSkew (owner, h, KXGuiADSREnvelope::DECAY, false, skew);
}

void KXHostADSR::ModuleADSRGui_SetSustainSkew (KXHandle h, double skew)
{
    SetSkew (owner, h, KXGuiADSREnvelope::DECAY, true, skew);
}

void KXHostADSR::ModuleADSRGui_SetReleaseSkew (KXHandle h, double skew)
{
    SetSkew (owner, h, KXGuiADSREnvelope::RELEASE, false, skew);
}

void KXHostADSR::ModuleADSRGui_SetAnimationPosition (KXHandle h, bool show, int segment, double position)
{
    if (OnMessageThread())
    {
        WithLiveControl<KXGuiADSREnvelope> (owner, h, [&] (KXGuiADSREnvelope& envelope) {
            envelope.SetAnimationPosition (show, segment, position, false);
        });
        return;
    }
    WithControl<KXGuiADSREnvelope> (owner, h, [&] (KXGuiADSREnvelope& envelope) {
        envelope.PostAnimationPosition (show, segment, position);
    });
}

void KXHostADSR::ModuleADSRGui_SetAnimationSkin (KXHandle h, const char* identifier)
{
    ChangeEnvelope (owner, h, [id = SkinIdFromText (identifier)] (KXGuiADSREnvelope& envelope) {
        envelope.SetMarkerSkin (id);
    });
}
