#pragma once

#include "controls/KXGuiEnvelope.h"

class ModuleADSRGui;

/** The attack, decay, sustain, release editor: an envelope of four segments (attack, decay, a sustain hold and
    release) with nodes on the attack, decay and release end points. Every user change is written into the module's
    `ModuleADSRGui` record and announced to the module with notify code 53; the values live in the module, so the
    editor saves no preset state. Message thread, except the posting operations of its base. */
class KXGuiADSREnvelope : public KXGuiEnvelope
{
public:
    enum Segment
    {
        ATTACK = 0,
        DECAY = 1,
        SUSTAIN = 2,
        RELEASE = 3,
        NUM_STAGES = 4
    };

    /** Builds the four segments with their initial values and the three nodes (hidden until editable). */
    explicit KXGuiADSREnvelope (KXCore* core);

    /** The four values: attack, decay, sustain (the decay segment's level), release. */
    std::array<double, NUM_STAGES> GetValues() const;

    /** Clamps a value into the segment's x (or y) range and updates the geometry. */
    void SetSegmentValue (int segment, bool isY, double value);

    /** Sets a segment's x (or y) range in the order passed (not sorted, value kept) and updates the geometry. */
    void SetSegmentRange (int segment, bool isY, double minimum, double maximum);

    /** Node artwork from the skin of that identifier: every node takes it and its size; the margins follow. Nothing
        when the identifier is the one asked for last or the skin does not load. */
    void SetNodeSkin (const juce::Uuid& skinId);

    /** Marker artwork from the skin of that identifier, as `SetNodeSkin`. */
    void SetMarkerSkin (const juce::Uuid& skinId);

    /** Writes the values into the record and tells the module (code 53, with `finished`). */
    void OnNodeDragged (bool finished) override;

    /** The module's record, as handed to the create operation (also `moduleComponent`); may be null. */
    ModuleADSRGui* adsrRecord = nullptr;

private:
    /** Remembers the identifier as the one last asked for and loads that skin's "node" section into `image`; false,
        leaving the art alone, when it was already the last one asked for or the skin does not load. */
    bool TakeArt (const juce::Uuid& skinId, juce::Uuid& lastAsked, StateImage& image);

    /** The size a piece of artwork gives its node or marker: its normal drawable's, at least 1 × 1. */
    static juce::Rectangle<int> PieceSize (const StateImage& image);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXGuiADSREnvelope)
};
