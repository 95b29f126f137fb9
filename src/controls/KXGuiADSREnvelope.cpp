/*
 * Builds the four stage segments and carries their values in both directions. Values and ranges
 * set by the program enter through SetSegmentValue and SetSegmentRange, which redo the geometry
 * but do not tell the module, while user edits leave through OnNodeDragged. The Segment enum
 * indexes both the segment list and the array from GetValues, so the table order, AddNode calls
 * and that array must agree. Sustain has no node: its value is the level at the end of decay.
 */
#include "controls/KXGuiADSREnvelope.h"

#include "core/KXCore.h"
#include "core/interface/KXModule.h"
#include "core/interface/ModuleComponent.h"

#include <cstring>

namespace
{
struct StageSetup
{
    const char* identifier;
    double xValue, yValue;
    bool hold;
};

constexpr int STAGE_SHARE_PERCENT = 25;

// The order must match the Segment enum. With 200 pixels and no margins each share is 50, so the
// ends fall at 25, 50, 100 and 125: a share starts where the previous segment ended.
constexpr StageSetup STAGES[KXGuiADSREnvelope::NUM_STAGES] = {
    { "2646b4b3-3db3-4135-99a5-b0bf8d7f8d95", 0.5, 1.0, false },
    { "e00f3449-49be-4d6a-b73a-723a5b015fca", 0.5, 0.5, false },
    { "97874893-6978-4681-9bac-3478573169ce", 1.0, 0.5, true },
    { "72780c43-061b-41f9-8bde-952788607ca3", 0.5, 0.0, false },
};

/** Hexadecimal text read byte by byte, as the dependency's loader does: dashes and other characters skipped. */
juce::Uuid IdFromHex (const char* text)
{
    juce::MemoryBlock bytes;
    bytes.loadFromHexString (text);
    juce::uint8 raw[16] = {};
    // Text of fewer than 16 bytes leaves the tail of `raw` zero; longer text is cut off.
    std::memcpy (raw, bytes.getData(), juce::jmin ((size_t) 16, bytes.getSize()));
    return juce::Uuid (raw);
}
} // namespace

KXGuiADSREnvelope::KXGuiADSREnvelope (KXCore* c)
    : KXGuiEnvelope (c)
{
    for (const auto& stage : STAGES)
    {
        AddLine (IdFromHex (stage.identifier));
        auto& segment = *segments.getLast();
        segment.widthPercent = STAGE_SHARE_PERCENT;
        segment.xMinimum = 0.0;
        segment.xMaximum = 1.0;
        segment.yMinimum = 0.0;
        segment.yMaximum = 1.0;
        // The range must be set first, because this call clamps against it.
        SetSegmentValue (segments.size() - 1, false, stage.xValue);
        SetSegmentValue (segments.size() - 1, true, stage.yValue);
        segment.hold = stage.hold;
    }
    AddNode (ATTACK, false);
    AddNode (DECAY, true);
    AddNode (RELEASE, false);
}

std::array<double, KXGuiADSREnvelope::NUM_STAGES> KXGuiADSREnvelope::GetValues() const
{
    return { segments[ATTACK]->xValue, segments[DECAY]->xValue, segments[DECAY]->yValue, segments[RELEASE]->xValue };
}

// An index outside the list yields null and is ignored. If the range is reversed, the outer jmin
// wins and the result is the maximum.
void KXGuiADSREnvelope::SetSegmentValue (int index, bool isY, double value)
{
    auto* segment = segments[index];
    if (segment == nullptr)
        return;
    if (isY)
        segment->yValue = juce::jmin (segment->yMaximum, juce::jmax (segment->yMinimum, value));
    else
        segment->xValue = juce::jmin (segment->xMaximum, juce::jmax (segment->xMinimum, value));
    UpdateSegments();
}

// The stored value may lie outside the new range until it is next set. UpdateSegments leaves the
// end point alone while the maximum is not above the minimum.
void KXGuiADSREnvelope::SetSegmentRange (int index, bool isY, double minimum, double maximum)
{
    auto* segment = segments[index];
    if (segment == nullptr)
        return;
    (isY ? segment->yMinimum : segment->xMinimum) = minimum;
    (isY ? segment->yMaximum : segment->xMaximum) = maximum;
    UpdateSegments();
}

bool KXGuiADSREnvelope::TakeArt (const juce::Uuid& skinId, juce::Uuid& lastAsked, StateImage& image)
{
    if (skinId == lastAsked)
        return false;
    // Stored before loading, so an identifier that fails is not tried again until another one has
    // been asked for.
    lastAsked = skinId;
    if (! LoadSkin (skinId) || skin.GetSkinID() != skinId)
        return false;
    image.Load (skin, "node");
    return true;
}

juce::Rectangle<int> KXGuiADSREnvelope::PieceSize (const StateImage& image)
{
    const auto size = EnvelopeArtSize (image, IMAGE_STATE_NORMAL);
    return { juce::jmax (1, size.getWidth()), juce::jmax (1, size.getHeight()) };
}

void KXGuiADSREnvelope::SetNodeSkin (const juce::Uuid& skinId)
{
    if (! TakeArt (skinId, nodeSkinId, nodeImage))
        return;
    const auto size = PieceSize (nodeImage);
    for (auto* node : nodes)
    {
        node->image = nodeImage;
        node->setSize (size.getWidth(), size.getHeight());
    }
    // The margins come from nodeImage, so new art shifts the whole curve.
    if (! nodes.isEmpty())
        UpdateSegments();
}

void KXGuiADSREnvelope::SetMarkerSkin (const juce::Uuid& skinId)
{
    if (! TakeArt (skinId, markerSkinId, markerImage))
        return;
    const auto size = PieceSize (markerImage);
    progressMarker.image = markerImage;
    progressMarker.setSize (size.getWidth(), size.getHeight());
}

void KXGuiADSREnvelope::OnNodeDragged (bool finished)
{
    const auto values = GetValues();
    if (auto* record = adsrRecord)
    {
        record->attack = values[ATTACK];
        record->decay = values[DECAY];
        record->sustain = values[SUSTAIN];
        record->release = values[RELEASE];
    }
    if (auto* module = core != nullptr ? core->mModule.load() : nullptr)
    {
        // The block lives on the stack, so its address is valid only during the Notify call.
        KXADSRValues block;
        block.attack = values[ATTACK];
        block.decay = values[DECAY];
        block.sustain = values[SUSTAIN];
        block.release = values[RELEASE];
        block.finished = finished;
        module->Notify (moduleComponent, NOTIFY_ENVELOPE_EDITED, 0, 0, 0, 0.0, &block);
    }
}
