/*
 * Turns segment values into points on screen, and dragged points back into values. Every value
 * change ends in UpdateSegments, which chains the segments from left to right, then refreshes node
 * limits, the outline and a visible marker. A node press records the starting point, limits and
 * values; drag steps write straight to the segment, and the finished drag goes through
 * ApplyNodeValues, normally by way of an undo action. Other threads only fill atomics, which
 * ApplyPostedValue drains on the message thread, values before marker. Slopes and the marker's
 * start are cached and rebuilt after a geometry change.
 */
#include "controls/KXGuiEnvelope.h"

#include "controls/ControlGestures.h"
#include "core/KXCore.h"
#include "gui/KXContainer.h"
#include "gui/ThreadSafeOperations.h"

#include <cmath>

namespace
{
/** Slope stored for a vertical segment. */
constexpr double VERTICAL_SLOPE = 1000.0;
/** The marker skips pixel steps along the minor axis only on segments this steep or flatter. */
constexpr double MIN_STEADY_SLOPE = 0.1, MAX_STEADY_SLOPE = 10.0;

// The limits may come in either order; jlimit itself needs the lower one first.
float ClampBetween (float value, juce::Point<float> limits)
{
    return juce::jlimit (juce::jmin (limits.x, limits.y), juce::jmax (limits.x, limits.y), value);
}

// A skew of 1 is linear, and zero or negative values are treated as linear too, so the callers
// never divide by zero in 1 / skew.
bool HasSkew (double skew)
{
    return skew > 0.0 && skew != 1.0;
}
} // namespace

KXGuiEnvelope::KXGuiEnvelope (KXCore* c)
    : KXComponent (c, this)
{
    setOpaque (false);
    nodeImage.owner = this;
    nodeImage.ownerComponent = this;
    markerImage.owner = &progressMarker;
    markerImage.ownerComponent = this;
    progressMarker.image.ownerComponent = this;
    // Added without being made visible; SetAnimationPosition shows it on the first valid
    // placement.
    addChildComponent (progressMarker);
}

KXGuiEnvelope::~KXGuiEnvelope()
{
    // Nodes are deleted while this component is still whole, since they are its children and call
    // it as their listener.
    nodes.clear();
    segments.clear();
    masterReference.clear();
}

//==============================================================================
void KXGuiEnvelope::AddLine (const juce::Uuid& identifier)
{
    auto* segment = segments.add (new LineSegment (identifier));
    segment->colours = defaultSegmentColours;
    segment->thicknesses.fill (defaultSegmentThickness);
}

void KXGuiEnvelope::AddNode (int segment, bool movesY, bool, bool)
{
    if (segment < 0 || segment >= segments.size())
        return;
    // The array owns the node; addChildComponent only links it into the component tree.
    auto* node = nodes.add (new SegmentNode());
    node->segmentIndex = segment;
    node->movesY = movesY;
    node->image.ownerComponent = this;
    node->image.owner = node;
    node->AddListener (this);
    addChildComponent (node);
    if (editable)
    {
        node->setVisible (true);
        UpdateSegments();
    }
}

void KXGuiEnvelope::SetEditable (bool shouldBeEditable)
{
    if (shouldBeEditable == editable)
        return;
    editable = shouldBeEditable;
    for (auto* node : nodes)
        node->setVisible (editable);
    // Node positions and drag limits are computed only while editable, so they may be out of date
    // when editing is switched on.
    UpdateSegments();
}

juce::Point<float> KXGuiEnvelope::NodePoint (const SegmentNode& node) const
{
    const auto* segment = segments[node.segmentIndex];
    if (segment == nullptr)
        return {};
    return node.atStart ? segment->startPoint : segment->endPoint;
}

// For the last segment the index runs past the list, which gives null and so false.
bool KXGuiEnvelope::NextHolds (int segment) const
{
    const auto* next = segments[segment + 1];
    return next != nullptr && next->hold;
}

//==============================================================================
void KXGuiEnvelope::UpdateSegments()
{
    // The lock must be recursive: SetAnimationPosition, called further down, takes it again.
    const juce::ScopedLock sl (geometryLock);
    const int w = getWidth(), h = getHeight();

    // The largest size over all image states is used, so the margins do not change when a node
    // changes state.
    int artWidth = 0, artHeight = 0;
    if (! segments.isEmpty())
        for (int state = 0; state < StateImage::NUM_STATES; ++state)
        {
            const auto size = EnvelopeArtSize (nodeImage, (ImageState) state);
            artWidth = juce::jmax (artWidth, size.getWidth());
            artHeight = juce::jmax (artHeight, size.getHeight());
        }
    leftMargin = artWidth / 2;
    // The remainder goes to the right, so both margins add up to the full width: art 15 wide gives
    // 7 and 8.
    rightMargin = artWidth - leftMargin;
    topMargin = artHeight / 2;
    bottomMargin = artHeight - topMargin;
    // Tells SetAnimationPosition to rebuild its slopes and the marker's start point before using
    // them.
    geometryChanged = true;

    float x = (float) leftMargin, y = (float) h;
    for (int i = 0; i < segments.size(); ++i)
    {
        auto& segment = *segments.getUnchecked (i);
        segment.startPoint = { x, y };
        // An empty or reversed range would make the divisions below meaningless. The segment keeps
        // its old end point, and the next one starts where this one did.
        if (! (segment.xMaximum > segment.xMinimum && segment.yMaximum > segment.yMinimum))
            continue;

        // With a width of 416 and side margins of 8 each, 25 percent gives a share of 100 pixels.
        // Since x is the previous end point, moving one segment's end also moves all later
        // segments.
        const int share = (segment.widthPercent * (w - leftMargin - rightMargin)) / 100;
        segment.xStart = x;
        segment.xEnd = x + (float) share - 1.0f;
        const double u = (segment.xValue - segment.xMinimum) / (segment.xMaximum - segment.xMinimum);
        float endX;
        // The exponent is the reciprocal of the skew, and the drag code applies the skew itself to
        // get back: with skew 2, a proportion of 0.25 is drawn at 0.5, and 0.5 is read back as
        // 0.25.
        if (HasSkew (segment.xSkew) && segment.xEnd > segment.xStart)
            endX = segment.xStart
                   + (segment.xEnd - segment.xStart) * (float) std::pow (juce::jlimit (0.0, 1.0, u), 1.0 / segment.xSkew);
        else
            endX = x + (float) (u * share);

        // A hold segment ends at the height it started from; its yValue plays no part in the
        // drawing.
        float endY = y;
        if (! segment.hold)
        {
            segment.yTop = (float) topMargin;
            segment.yBottom = (float) (h - (i == 0 ? 0 : bottomMargin));
            const double v = (segment.yValue - segment.yMinimum) / (segment.yMaximum - segment.yMinimum);
            if (HasSkew (segment.ySkew) && segment.yBottom > segment.yTop)
                endY = segment.yBottom
                       - (segment.yBottom - segment.yTop)
                             * (float) std::pow (juce::jlimit (0.0, 1.0, v), 1.0 / segment.ySkew);
            else
                endY = (float) (topMargin + (1.0 - v) * (h - topMargin - bottomMargin));
        }
        segment.endPoint = { endX, endY };
        x = endX;
        y = endY;
    }

    // Subtracting the margins, which are half the largest art size, centres the art on its point.
    // Limits are copied only for the axes a node may move along.
    if (editable)
        for (auto* node : nodes)
        {
            const auto* segment = segments[node->segmentIndex];
            if (segment == nullptr)
                continue;
            const auto p = NodePoint (*node);
            node->setTopLeftPosition (juce::roundToInt (p.x - (float) leftMargin), juce::roundToInt (p.y - (float) topMargin));
            if (node->movesX)
                node->xLimits = { segment->xStart, segment->xEnd };
            if (node->movesY)
                node->yLimits = { segment->yTop, segment->yBottom };
        }

    // Each addLineSegment call adds a closed strip one pixel thick, which paint then strokes
    // around.
    outline.clear();
    if (! segments.isEmpty())
    {
        outline.startNewSubPath (segments.getFirst()->startPoint);
        for (auto* segment : segments)
            outline.addLineSegment ({ segment->startPoint, segment->endPoint }, 1.0f);
        outline.closeSubPath();
    }

    if (progressMarker.isVisible())
    {
        // Forced, because the marker must follow the new geometry even where the steadiness rule
        // would leave it in place.
        SetAnimationPosition (true, markerSegment, markerPosition, true);
        progressMarker.repaint();
    }
    repaint();
}

void KXGuiEnvelope::SetAnimationPosition (bool show, int segmentIndex, double position, bool force)
{
    const juce::ScopedLock sl (geometryLock);
    // Hiding leaves markerSegment and markerPosition as they were.
    if (! show || segmentIndex < 0 || segmentIndex >= segments.size())
    {
        progressMarker.setVisible (false);
        return;
    }

    position = juce::jlimit (0.0, 1.0, position);
    markerPosition = position;
    const auto& segment = *segments.getUnchecked (segmentIndex);
    const auto end = segment.endPoint;
    const int halfWidth = progressMarker.getWidth() / 2, halfHeight = progressMarker.getHeight() / 2;

    // Records the segment only when the marker is placed, so the steadiness test below still
    // compares against the previous one.
    auto showAt = [&] (int left, int top) {
        progressMarker.setTopLeftPosition (left, top);
        progressMarker.setVisible (true);
        progressMarker.toFront (false);
        markerSegment = segmentIndex;
    };

    // The end point needs no slope, so this returns early and leaves geometryChanged set for a
    // later call.
    if (position == 1.0)
    {
        showAt (juce::roundToInt (end.x - (float) halfWidth), juce::roundToInt (end.y - (float) halfHeight));
        return;
    }

    bool changedNow = false;
    // Slopes are rebuilt on demand, not on every geometry update. Rising lines are positive: from
    // (0, 200) to (50, 100) gives 100 / 50 = 2. A vertical segment takes the fixed slope instead
    // of dividing by zero.
    if (geometryChanged)
    {
        geometryChanged = false;
        markerStartStale = true;
        changedNow = true;
        slopes.clearQuick();
        for (auto* s : segments)
            slopes.add (s->endPoint.x == s->startPoint.x
                            ? VERTICAL_SLOPE
                            : (double) (s->startPoint.y - s->endPoint.y) / (double) (s->endPoint.x - s->startPoint.x));
    }
    const double slope = slopes[segmentIndex];

    // The first segment starts on the bottom edge, under the node margin: its path starts on its line at the
    // height of the margin.
    auto p0 = segment.startPoint;
    if (segmentIndex == 0)
    {
        // The stale flag is separate because a marker on a later segment may already have cleared
        // geometryChanged; the start point is then still recomputed when the marker next reaches
        // the first segment.
        if (markerStartStale || changedNow)
        {
            const double envelopeHeight = getHeight();
            p0.y = segment.startPoint.y - (float) bottomMargin;
            // Solves the line equation for x, with heights measured from the bottom. For height
            // 216, bottom margin 8, start (8, 216) and end (58, 16), the slope is 4 and the
            // intercept 200 - 58 * 4 = -32, so x = (8 + 32) / 4 = 10. A flat line keeps its own x.
            if (slope != 0.0)
                p0.x = (float) (((envelopeHeight - p0.y) - ((envelopeHeight - end.y) - end.x * slope)) / slope);
            markerStart = p0;
            markerStartStale = false;
        }
        else
        {
            p0 = markerStart;
        }
    }

    if (position == 0.0)
    {
        showAt (juce::roundToInt (p0.x - (float) halfWidth), juce::roundToInt (p0.y - (float) halfHeight));
        return;
    }

    const int left = juce::roundToInt (p0.x + (end.x - p0.x) * (float) position) - halfWidth;
    const int top = juce::roundToInt (p0.y + (end.y - p0.y) * (float) position) - halfHeight;
    const double steepness = std::abs (slope);
    // Avoids jitter from rounding: a step that moves only along the minor axis is dropped. At
    // slope 2 the vertical axis is the major one, so going from (20, 80) to (21, 80) leaves the
    // marker where it is until its top changes.
    const bool steady = segmentIndex == markerSegment && steepness > MIN_STEADY_SLOPE && steepness < MAX_STEADY_SLOPE
                        && ! force
                        && (steepness >= 1.0 ? top == progressMarker.getY() : left == progressMarker.getX());
    if (! steady)
        progressMarker.setTopLeftPosition (left, top);
    // Passes the current position, which is either the one just set or the one deliberately kept.
    showAt (progressMarker.getX(), progressMarker.getY());
    progressMarker.repaint();
}

//==============================================================================
void KXGuiEnvelope::MarkPosted()
{
    // The value is a placeholder that ApplyPostedValue takes and discards; the real data is in the
    // atomics, which callers must fill before this call.
    valueModel.Post (0.0, false);
    if (core != nullptr)
        if (core->GetView() != nullptr)
            if (auto* queue = core->GetDeferredQueue())
                queue->MarkValuesPosted();
}

void KXGuiEnvelope::PostAnimationPosition (bool show, int segment, double position)
{
    postedShow.store (show);
    postedSegment.store (segment);
    postedPosition.store (position);
    // Set after the three values, so a reader that sees the flag also sees values at least as new
    // as this post.
    markerPosted.store (true);
    MarkPosted();
}

void KXGuiEnvelope::PostSegmentValue (int segment, bool isY, double value)
{
    if (segment < 0 || segment >= MAX_POSTED_SEGMENTS)
        return;
    // Even slots hold x and odd slots y: the y value of segment 1 is slot 3, mask bit 8. Eight
    // segments need 16 bits, which fit the 32-bit mask.
    const int slot = 2 * segment + (isY ? 1 : 0);
    postedValues[(size_t) slot].store (value);
    // The value is stored before its bit is set, so a set bit never refers to a value not yet
    // written. Posting again before the tick replaces the value.
    postedValueMask.fetch_or (1u << slot);
    MarkPosted();
}

void KXGuiEnvelope::ApplyPostedValue (bool)
{
    double ignored = 0.0;
    bool ignoredFlag = false;
    valueModel.TakePosted (ignored, ignoredFlag);

    // The mask is emptied before the values are read, so a post arriving during the loop sets its
    // bit again and is handled on the next tick instead of being lost.
    if (const auto mask = postedValueMask.exchange (0); mask != 0)
    {
        for (int slot = 0; slot < 2 * MAX_POSTED_SEGMENTS; ++slot)
        {
            auto* segment = segments[slot / 2];
            // A value posted for a segment that does not exist is dropped here.
            if ((mask & (1u << slot)) == 0 || segment == nullptr)
                continue;
            const double value = postedValues[(size_t) slot].load();
            if (slot % 2 == 0)
                segment->xValue = juce::jmin (segment->xMaximum, juce::jmax (segment->xMinimum, value));
            else
                segment->yValue = juce::jmin (segment->yMaximum, juce::jmax (segment->yMinimum, value));
        }
        UpdateSegments();
    }

    // Done after the values, so the marker is placed on the updated geometry.
    if (markerPosted.exchange (false))
        SetAnimationPosition (postedShow.load(), postedSegment.load(), postedPosition.load(), false);
}

//==============================================================================
void KXGuiEnvelope::OnNodeMouseDown (SegmentNode* node)
{
    const auto* segment = node != nullptr ? segments[node->segmentIndex] : nullptr;
    if (segment == nullptr)
        return;
    const auto p = NodePoint (*node);
    pressPoint = p;
    // A locked axis gets equal limits, which the drag code takes as a sign not to convert that
    // axis into a value.
    pressXLimits = node->movesX ? juce::Point<float> (segment->xStart, segment->xEnd) : juce::Point<float> (p.x, p.x);
    pressYLimits = node->movesY ? juce::Point<float> (segment->yTop, segment->yBottom) : juce::Point<float> (p.y, p.y);
    // These become the old values of the undo step, since the live drag overwrites those in the
    // segment.
    pressValues[0] = segment->xValue;
    pressValues[1] = segment->yValue;
}

void KXGuiEnvelope::OnSegmentNodeDragged (SegmentNode* node, juce::Point<int> pressPosition,
                                          juce::Point<int> position, bool finished)
{
    auto* segment = node != nullptr ? segments[node->segmentIndex] : nullptr;
    if (segment == nullptr)
        return;

    // Measured from the press, not from the last step, so a pointer that overshoots a limit must
    // come back to it before the node moves again.
    const auto delta = (position - pressPosition).toFloat();
    const auto current = NodePoint (*node);
    const float nx = node->movesX ? ClampBetween (pressPoint.x + delta.x, pressXLimits) : current.x;
    const float ny = node->movesY ? ClampBetween (pressPoint.y + delta.y, pressYLimits) : current.y;
    // A release usually arrives at the point of the last drag step. It may be skipped only if the
    // node is also back at its press point; otherwise the undo step would be missing.
    if (juce::Point<float> (nx, ny) == current && (! finished || current == pressPoint))
        return;

    // An axis whose pixel position is unchanged keeps its exact value instead of one rounded
    // through pixels.
    double newX = segment->xValue, newY = segment->yValue;
    if (nx != current.x && pressXLimits.x != pressXLimits.y)
    {
        double t = (nx - pressXLimits.x) / (pressXLimits.y - pressXLimits.x);
        if (HasSkew (segment->xSkew))
            t = std::pow (juce::jlimit (0.0, 1.0, t), segment->xSkew);
        newX = segment->xMinimum + t * (segment->xMaximum - segment->xMinimum);
    }
    if (ny != current.y && pressYLimits.x != pressYLimits.y)
    {
        // Measured up from the bottom: with limits 8 and 208, a node at y = 58 gives 150 / 200 =
        // 0.75.
        double b = (pressYLimits.y - ny) / (pressYLimits.y - pressYLimits.x);
        if (HasSkew (segment->ySkew))
            b = std::pow (juce::jlimit (0.0, 1.0, b), segment->ySkew);
        newY = segment->yMinimum + b * (segment->yMaximum - segment->yMinimum);
    }
    // The following hold segment must carry the same level as this end point, so its value is
    // changed along with it.
    const bool syncHold = ! node->atStart && NextHolds (node->segmentIndex);

    // Intermediate steps write directly and report `false`, leaving no undo history until the
    // release.
    if (! finished)
    {
        segment->xValue = newX;
        segment->yValue = newY;
        if (syncHold)
            segments[node->segmentIndex + 1]->yValue = newY;
        UpdateSegments();
        OnNodeDragged (false);
        return;
    }

    if (newX == pressValues[0] && newY == pressValues[1])
    {
        // Back where it started: the values the drag left behind go too, or they would stay without an undo step.
        ApplyNodeValues (node->segmentIndex, newX, newY, syncHold);
        return;
    }

    // The undo action finds the envelope through the core's view and container, so without a view
    // the values are applied directly and no step is recorded.
    if (ControlGestures::ViewOf (*this) == nullptr)
    {
        ApplyNodeValues (node->segmentIndex, newX, newY, syncHold);
        return;
    }
    auto& undo = core->GetUndoManager();
    // A new transaction keeps each drag a separate undo step. The undo manager owns the action and
    // performs it at once, which is how the final values are applied and the module is told.
    undo.beginNewTransaction (juce::translate ("Adjust") + " " + displayName);
    undo.perform (new KXEnvelopeUndo (core, name, pressValues[0], newX, pressValues[1], newY, node->segmentIndex,
                                      syncHold));
}

void KXGuiEnvelope::OnNodeDragged (bool) {}

// Stores the values without clamping. The hold flag is checked again because the step may be
// replayed after the segments have changed.
bool KXGuiEnvelope::ApplyNodeValues (int segmentIndex, double x, double y, bool syncHold)
{
    auto* segment = segments[segmentIndex];
    if (segment == nullptr)
        return false;
    segment->xValue = x;
    segment->yValue = y;
    if (syncHold && NextHolds (segmentIndex))
        segments[segmentIndex + 1]->yValue = y;
    UpdateSegments();
    OnNodeDragged (true);
    return true;
}

void KXGuiEnvelope::paint (juce::Graphics& g)
{
    if (segments.isEmpty())
        return;
    const auto& first = *segments.getFirst();
    // The whole outline takes the look of the first segment; a thickness below 1 is drawn as 1.
    g.setColour (first.colours[SEGMENT_NORMAL]);
    g.strokePath (outline, juce::PathStrokeType (juce::jmax (first.thicknesses[SEGMENT_NORMAL], 1.0f),
                                                 juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void KXGuiEnvelope::resized()
{
    UpdateSegments();
}

//==============================================================================
KXEnvelopeUndo::KXEnvelopeUndo (KXCore* c, const juce::String& component, double oldXValue, double newXValue,
                                double oldYValue, double newYValue, int segment, bool sync)
    : core (c),
      componentName (component),
      oldX (oldXValue),
      newX (newXValue),
      oldY (oldYValue),
      newY (newYValue),
      segmentIndex (segment),
      syncHold (sync)
{
}

bool KXEnvelopeUndo::perform()
{
    return Apply (newX, newY);
}

bool KXEnvelopeUndo::undo()
{
    return Apply (oldX, oldY);
}

// The envelope is looked up by name on each call instead of being kept as a pointer, so a step can
// outlive the component. An unknown name, or a component of another type, makes the cast null and
// the result false.
bool KXEnvelopeUndo::Apply (double x, double y) const
{
    auto* container = core != nullptr && core->GetView() != nullptr ? core->GetContainer() : nullptr;
    if (container == nullptr || componentName.isEmpty())
        return false;
    auto* envelope = dynamic_cast<KXGuiEnvelope*> (container->GetKXComponentByName (componentName).get());
    return envelope != nullptr && envelope->ApplyNodeValues (segmentIndex, x, y, syncHold);
}
