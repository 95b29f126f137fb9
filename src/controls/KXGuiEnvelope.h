#pragma once

#include "controls/EnvelopeParts.h"
#include "gui/KXComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <vector>

/** An envelope drawn as a chain of straight segments, reshaped by dragging nodes that sit on segment end points.
    Each segment owns a share of the width and an x value (time-like, placing its end within the share) and a y
    value (a level), each with its own range and skew. A hold segment keeps the level of its start. A progress
    marker shows where playback is along a segment. A finished node drag becomes one `KXEnvelopeUndo` step.

    Message thread. `PostAnimationPosition` and `PostSegmentValue` may be called from any thread, the module's audio
    thread among them: they store atomics and post to the value model, so the deferred queue's next tick applies
    them on the message thread without an allocation or a wait. */
class KXGuiEnvelope : public juce::Component,
                      public KXComponent,
                      public SegmentNode::Listener
{
public:
    /** Slots of values handed over from other threads: x and y value of the first segments. */
    static constexpr int MAX_POSTED_SEGMENTS = 8;

    explicit KXGuiEnvelope (KXCore* core);
    ~KXGuiEnvelope() override;

    //==============================================================================
    /** Appends a segment with the default colours and thickness. */
    void AddLine (const juce::Uuid& identifier);

    /** Puts a node on a segment's end point; nothing for a segment index outside the list. The node shows (and the
        geometry follows) while the envelope is editable. */
    void AddNode (int segment, bool movesY, bool unused1 = false, bool unused2 = false);

    /** The geometry update: margins from the node artwork, every segment's points and limits, the nodes, the
        outline and the marker. Takes `geometryLock`. */
    void UpdateSegments();

    /** Places the progress marker at `position` (0..1) along a segment, or hides it. Takes `geometryLock`. */
    void SetAnimationPosition (bool show, int segment, double position, bool force);

    /** Shows or hides every node; nothing when unchanged. */
    void SetEditable (bool shouldBeEditable);

    /** The segment of that index, or null. */
    LineSegment* GetSegment (int index) const { return segments[index]; }
    int GetNumSegments() const { return segments.size(); }

    //==============================================================================
    /** Any thread: the marker placement waits for the message thread (the latest one wins). */
    void PostAnimationPosition (bool show, int segment, double position);

    /** Any thread: an x (`isY` false) or y value of a segment waits for the message thread, which stores it clamped
        into the segment's range and updates the geometry. Segments past `MAX_POSTED_SEGMENTS` are ignored. */
    void PostSegmentValue (int segment, bool isY, double value);

    /** Applies what other threads posted: the values, one geometry update, then the marker. Message thread, from
        the deferred queue's tick. */
    /** The posted values come from the module: it is never told them. */
    void ApplyPostedValue (bool retellModule) override;

    //==============================================================================
    void OnSegmentNodeDragged (SegmentNode* node, juce::Point<int> pressPosition, juce::Point<int> position,
                               bool finished) override;
    void OnNodeMouseDown (SegmentNode* node) override;

    /** Called after node values changed; nothing here. */
    virtual void OnNodeDragged (bool finished);

    /** Sets a segment's values (and the next hold segment's level with `syncHold`), updates the geometry and calls
        `OnNodeDragged (true)`: what an undo step applies. False for a segment index outside the list. */
    bool ApplyNodeValues (int segment, double x, double y, bool syncHold);

    void paint (juce::Graphics& g) override;
    void resized() override;

    //==============================================================================
    juce::OwnedArray<LineSegment> segments;
    juce::OwnedArray<SegmentNode> nodes;
    AnimationProgressMarker progressMarker;
    bool editable = false;
    std::array<juce::Colour, NUM_SEGMENT_STATES> defaultSegmentColours {};
    float defaultSegmentThickness = 1.0f;
    int topMargin = 0, bottomMargin = 0, leftMargin = 0, rightMargin = 0;
    juce::Uuid nodeSkinId;
    juce::Uuid markerSkinId;
    StateImage nodeImage;
    StateImage markerImage;
    juce::Point<float> pressPoint;
    juce::Point<float> pressXLimits, pressYLimits;
    double pressValues[2] = { 0.0, 0.0 };
    juce::Point<float> markerStart;
    bool geometryChanged = true;
    bool markerStartStale = true;
    int markerSegment = -1;
    double markerPosition = 0.0;
    juce::Array<double> slopes;
    juce::Path outline;
    /** Guards the geometry against a marker placement; recursive, with priority inheritance on this platform. */
    juce::CriticalSection geometryLock;

private:
    /** The point a node sits on. */
    juce::Point<float> NodePoint (const SegmentNode& node) const;

    /** Whether the next segment after `segment` holds its level. */
    bool NextHolds (int segment) const;

    // Hand-over from other threads; see PostAnimationPosition and PostSegmentValue.
    std::atomic<bool> markerPosted { false };
    std::atomic<bool> postedShow { false };
    std::atomic<int> postedSegment { -1 };
    std::atomic<double> postedPosition { 0.0 };
    std::array<std::atomic<double>, 2 * MAX_POSTED_SEGMENTS> postedValues {};
    std::atomic<juce::uint32> postedValueMask { 0 };

    void MarkPosted();

    JUCE_DECLARE_WEAK_REFERENCEABLE (KXGuiEnvelope)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXGuiEnvelope)
};

/** One finished node drag of an envelope, found again by the envelope's component name. */
class KXEnvelopeUndo : public juce::UndoableAction
{
public:
    static constexpr int SIZE_IN_UNITS = 56;

    KXEnvelopeUndo (KXCore* core, const juce::String& componentName, double oldX, double newX, double oldY,
                    double newY, int segmentIndex, bool syncHold);

    /** Applies the new values; false when the envelope or its segment is gone. */
    bool perform() override;
    /** Applies the old values; false when the envelope or its segment is gone. */
    bool undo() override;
    int getSizeInUnits() override { return SIZE_IN_UNITS; }

private:
    bool Apply (double x, double y) const;

    KXCore* core;
    juce::String componentName;
    double oldX, newX, oldY, newY;
    int segmentIndex;
    bool syncHold;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXEnvelopeUndo)
};
