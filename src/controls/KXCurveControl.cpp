/*
 * Keeps a Bezier curve in value units and turns it into pixels for painting and hit tests, and
 * into value pairs for callers that evaluate it. Preset loads, property setters and mouse drags
 * all end in a store to the control point atomics, which the geometry getters and paint then read.
 * For pixels, a point passes through Normalize and then Map, so the range and the orientation are
 * applied there and not in the stored data. A drag relies on its order: mouseDown picks the target
 * and records the start point, mouseDrag adds the mouse offset to that start, and mouseUp compares
 * against it.
 */
#include "controls/KXCurveControl.h"

#include "controls/ControlGestures.h"
#include "core/base/ThreadRules.h"
#include "core/KXCore.h"
#include "prefs/KXPrefs.h"

namespace
{
// Suffixes appended to the component name to form the property names, so a curve named "env" uses
// "env.ctrl1.x". Presets store these strings: changing one makes coordinates saved under the old
// name unfindable.
constexpr const char* CTRL1_X = ".ctrl1.x";
constexpr const char* CTRL1_Y = ".ctrl1.y";
constexpr const char* CTRL2_X = ".ctrl2.x";
constexpr const char* CTRL2_Y = ".ctrl2.y";
} // namespace

KXCurveControl::KXCurveControl (KXCore* c)
    : KXComponent (c, this)
{
}

KXCurveControl::~KXCurveControl()
{
    // Clears weak references before any member is destroyed, so a holder that looks during
    // teardown gets null and not a half-destroyed curve.
    masterReference.clear();
}

//==============================================================================
void KXCurveControl::SetStateColour (StateColours& colours, juce::Colour colour, int state)
{
    // Tested first because the all-states value lies outside the array's index range and would
    // otherwise be dropped by the bounds check below.
    if (state == CURVE_ALL_STATES)
    {
        for (auto& entry : colours)
            entry.store (colour);
    }
    else if (state >= 0 && state < NUM_STATES)
    {
        colours[(size_t) state].store (colour);
    }
}

void KXCurveControl::SetRange (float a, float b)
{
    // The new limits must be stored before the lines below, since Clamp reads them. SetRange (2,
    // -1) gives -1..2, and a start value of 3 then becomes 2. Values already inside the range stay
    // as they are and are not rescaled: 0.5 is still 0.5 after a change to 0..10.
    rangeMinimum.store (juce::jmin (a, b));
    rangeMaximum.store (juce::jmax (a, b));
    startValue.store (Clamp (startValue.load()));
    endValue.store (Clamp (endValue.load()));
    const auto c1 = controlPoint1.load(), c2 = controlPoint2.load();
    controlPoint1.store ({ Clamp (c1.x), Clamp (c1.y) });
    controlPoint2.store ({ Clamp (c2.x), Clamp (c2.y) });
}

void KXCurveControl::SetEditable (bool shouldBeEditable)
{
    // Stored before the branch, because ApplyHandOver reads it back through NeedsMouseEvents,
    // either right here or later on the message thread.
    editable.store (shouldBeEditable);
    if (ThreadRules::IsMessageThread())
        ApplyHandOver();
    else
        handOver.Mark();
}

void KXCurveControl::resized()
{
    modelWidth.store (getWidth());
    modelHeight.store (getHeight());
}

void KXCurveControl::ApplyHandOver()
{
    setInterceptsMouseClicks (NeedsMouseEvents(), NeedsMouseEvents());
}

float KXCurveControl::Normalize (float value) const
{
    const auto clamped = Clamp (value);
    const float low = rangeMinimum.load(), high = rangeMaximum.load();
    // Guards the division: with equal limits the width is zero, so the clamped value is returned
    // unscaled. For a range of -1..1, a value of 0.5 gives 1.5 / 2 = 0.75.
    if (high > low)
        return (clamped - low) / (high - low);
    return clamped;
}

juce::Point<float> KXCurveControl::EffectiveControlPoint1() const
{
    const auto c1 = controlPoint1.load();
    switch (controlPoint1EditType.load())
    {
        case CURVE_EDIT_ANTIDIAGONAL_Y:
            // Mirrors the dragged coordinate within the range, so x and y add up to minimum plus
            // maximum. In 0..1, y = 0.3 gives x = 0.7; in -1..1, y = 0.5 gives x = -0.5. The
            // stored x is ignored for this edit type.
            return { rangeMaximum.load() - c1.y + rangeMinimum.load(), c1.y };
        case CURVE_EDIT_ANTIDIAGONAL_X:
            return { c1.x, rangeMaximum.load() - c1.x + rangeMinimum.load() };
        case CURVE_EDIT_FREE:
        default:
            return c1;
    }
}

juce::Point<float> KXCurveControl::Map (float a, float b) const
{
    const float t = curveThickness.load();
    const bool horizontal = this->horizontal.load();
    // The inset of one stroke thickness per side keeps lines at the edge from being cut off. The
    // floor of 0 stops a widget smaller than two thicknesses from getting a negative span, which
    // would mirror the curve.
    const float cw = juce::jmax (0.0f, (float) modelWidth.load() - 2.0f * t);
    const float ch = juce::jmax (0.0f, (float) modelHeight.load() - 2.0f * t);
    // Pixel y grows downwards, so the value axis is flipped here. With thickness 1 and a size of
    // 102 x 52, the spans are 100 and 50, and (0.25, 1.0) lands at (26, 1), near the top. When
    // turned, the input runs downwards and the value to the right, with no flip.
    if (horizontal)
        return { t + a * cw, t + (1.0f - b) * ch };
    return { t + b * cw, t + a * ch };
}

juce::Point<float> KXCurveControl::StartPoint() const { return Map (0.0f, Normalize (startValue.load())); }
juce::Point<float> KXCurveControl::EndPoint() const { return Map (1.0f, Normalize (endValue.load())); }

juce::Point<float> KXCurveControl::CurvePoint1() const
{
    // Uses the effective point, so the drawn bend obeys the edit type even if the stored pair is
    // off the anti-diagonal.
    const auto p = EffectiveControlPoint1();
    return Map (Normalize (p.x), Normalize (p.y));
}

juce::Point<float> KXCurveControl::CurvePoint2() const
{
    const auto c2 = controlPoint2.load();
    return Map (Normalize (c2.x), Normalize (c2.y));
}

juce::Rectangle<int> KXCurveControl::HandleBounds (int which) const
{
    const auto point = which == 2 ? controlPoint2.load() : controlPoint1.load();
    const float a = Normalize (point.x), b = Normalize (point.y);
    // The handle size is taken off the span so that the square stays inside the widget at both
    // ends. In a width of 108 with a handle of 8, a coordinate of 0.5 gives a left edge of 50 and
    // so a centre of 54, the middle of the widget.
    const float spanX = (float) (modelWidth.load() - handleSize), spanY = (float) (modelHeight.load() - handleSize);
    if (horizontal)
        return { (int) (spanX * a), (int) (spanY * (1.0f - b)), handleSize, handleSize };
    return { (int) (spanX * b), (int) (spanY * a), handleSize, handleSize };
}

bool KXCurveControl::IsStraight() const
{
    const auto p = EffectiveControlPoint1();
    // Both coordinates must be within the tolerance, compared after normalising so that it means
    // the same in any range. With 0.01, a normalised (0.495, 0.5) counts as straight and (0.52,
    // 0.5) does not.
    return std::abs (Normalize (p.x) - 0.5) < straightTolerance && std::abs (Normalize (p.y) - 0.5) < straightTolerance;
}

juce::Point<float> KXCurveControl::GetCurvePositionNormalized (float position) const
{
    const float p = juce::jlimit (0.0f, 1.0f, position);
    const float u = 1.0f - p;
    // One load of each end value serves the whole calculation, so a change from another thread
    // cannot mix old and new ends in one result.
    const float startValue = this->startValue.load(), endValue = this->endValue.load();
    if (curveType.load() == CURVE_QUADRATIC)
    {
        if (IsStraight())
            return { p, startValue + (endValue - startValue) * p };
        const auto c = EffectiveControlPoint1();
        // The input axis starts at 0 and ends at 1, so its start term vanishes and its end term is
        // p * p. With start 0, end 1, control point (0.2, 0.8) and p = 0.5, the result is (0.1 +
        // 0.25, 0.4 + 0.25) = (0.35, 0.65). The parameter is therefore not the input coordinate:
        // 0.5 gave 0.35 here.
        return { 2.0f * u * p * c.x + p * p, u * u * startValue + 2.0f * u * p * c.y + p * p * endValue };
    }
    const auto c1 = controlPoint1.load();
    const auto c2 = controlPoint2.load();
    // The cubic form of the same sum, with weights u³, 3u²p, 3up² and p³. They add up to 1, so p =
    // 0 gives exactly the start value and p = 1 the end value.
    return { 3.0f * u * u * p * c1.x + 3.0f * u * p * p * c2.x + p * p * p,
             u * u * u * startValue + 3.0f * u * u * p * c1.y + 3.0f * u * p * p * c2.y + p * p * p * endValue };
}

bool KXCurveControl::HandlesActive() const
{
    // A quadratic curve tied to the anti-diagonal is grabbed as a whole, so it has no handles to
    // draw or hit.
    return curveType == CURVE_CUBIC || controlPoint1EditType == CURVE_EDIT_FREE;
}

TCurveHitType KXCurveControl::GetHitType (juce::Point<float> point) const
{
    // Handle rectangles are in whole pixels, and their right and bottom edges lie outside: a
    // handle at x = 50 with size 8 is hit from 50 to 57.
    const juce::Point<int> at ((int) point.x, (int) point.y);
    if (HandlesActive() && HandleBounds (1).contains (at))
        return CURVE_HIT_HANDLE1;
    if (curveType == CURVE_CUBIC && HandleBounds (2).contains (at))
        return CURVE_HIT_HANDLE2;
    return CURVE_HIT_NONE;
}

void KXCurveControl::OnValueChangedViaDrag (TCurveHitType) {}

juce::String KXCurveControl::GetControlPoint1XPropertyName (const juce::String& n) { return n + CTRL1_X; }
juce::String KXCurveControl::GetControlPoint1YPropertyName (const juce::String& n) { return n + CTRL1_Y; }
juce::String KXCurveControl::GetControlPoint2XPropertyName (const juce::String& n) { return n + CTRL2_X; }
juce::String KXCurveControl::GetControlPoint2YPropertyName (const juce::String& n) { return n + CTRL2_Y; }

//==============================================================================
void KXCurveControl::Destroy()
{
    KXComponent::Destroy();
    // The object frees itself, so it must have been created with new, and neither the caller nor
    // this method may touch it afterwards. The base cleanup has to run first, while the object is
    // still whole.
    delete this;
}

bool KXCurveControl::HasPresetState (const juce::ValueTree& tree)
{
    for (const auto& propertyName : { GetControlPoint1XPropertyName (name), GetControlPoint1YPropertyName (name),
                                      GetControlPoint2XPropertyName (name), GetControlPoint2YPropertyName (name) })
        if (tree.hasProperty (juce::Identifier (propertyName)))
            return true;
    return false;
}

void KXCurveControl::LoadFromPresetTree (const juce::ValueTree& tree)
{
    // An unnamed curve has no property names of its own, so it loads nothing. A property absent
    // from the tree leaves its coordinate unchanged, so a partial preset alters just the
    // coordinates it holds.
    if (name.isNotEmpty())
        for (const auto& propertyName : { GetControlPoint1XPropertyName (name), GetControlPoint1YPropertyName (name),
                                          GetControlPoint2XPropertyName (name), GetControlPoint2YPropertyName (name) })
            if (const auto* property = tree.getPropertyPointer (juce::Identifier (propertyName)))
                thread_safe_SetDoublePropertyValue ((double) *property, propertyName, true, true, false);
    sendChangeMessage();
}

void KXCurveControl::SaveToPresetTree (juce::ValueTree& tree)
{
    WriteSavedStateOfAnyThread (tree);
}

void KXCurveControl::WriteSavedStateOfAnyThread (juce::ValueTree& tree) const
{
    // Without a name, the keys would be the bare suffixes, and unnamed curves sharing a tree would
    // overwrite one another.
    if (name.isEmpty())
        return;
    // Each point is loaded once, so its saved x and y belong together even if another thread
    // stores a new point meanwhile. The null argument in the calls below means no undo manager
    // records the writes.
    const auto c1 = controlPoint1.load(), c2 = controlPoint2.load();
    tree.setProperty (juce::Identifier (GetControlPoint1XPropertyName (name)), (double) c1.x, nullptr);
    tree.setProperty (juce::Identifier (GetControlPoint1YPropertyName (name)), (double) c1.y, nullptr);
    tree.setProperty (juce::Identifier (GetControlPoint2XPropertyName (name)), (double) c2.x, nullptr);
    tree.setProperty (juce::Identifier (GetControlPoint2YPropertyName (name)), (double) c2.y, nullptr);
}

double KXCurveControl::GetComponentValue()
{
    const auto c1 = controlPoint1.load();
    // Reports the coordinate that the edit type treats as the leading one, matching what
    // SetComponentValue writes.
    return controlPoint1EditType.load() == CURVE_EDIT_ANTIDIAGONAL_X ? c1.x : c1.y;
}

void KXCurveControl::SetComponentValue (double value, bool updateWidget, bool, bool)
{
    // The point is a single atomic, so one coordinate is changed by loading the pair, editing the
    // copy and storing it whole. Readers never see half an update.
    auto c1 = controlPoint1.load();
    if (controlPoint1EditType.load() == CURVE_EDIT_ANTIDIAGONAL_X)
        c1.x = (float) value;
    else
        c1.y = (float) value;
    controlPoint1.store (c1);
    if (updateWidget)
        repaint();
}

void KXCurveControl::SetComponentNormalized (double value, bool updateWidget, bool notifyModule, bool thirdFlag)
{
    // No scaling takes place: the normalised getter also returns the plain value, so reading and
    // writing back through this pair round-trips.
    SetComponentValue (value, updateWidget, notifyModule, thirdFlag);
}

void KXCurveControl::SetDoublePropertyValue (double value, const juce::String& propertyName, bool updateWidget, bool)
{
    const bool first = propertyName == GetControlPoint1XPropertyName (name)
                       || propertyName == GetControlPoint1YPropertyName (name);
    const bool second = propertyName == GetControlPoint2XPropertyName (name)
                        || propertyName == GetControlPoint2YPropertyName (name);
    if (! first && ! second)
        return;
    // The early return above leaves just two cases, so not being the first point means being the
    // second.
    auto& point = first ? controlPoint1 : controlPoint2;
    auto changed = point.load();
    if (propertyName == GetControlPoint1XPropertyName (name) || propertyName == GetControlPoint2XPropertyName (name))
        changed.x = (float) value;
    else
        changed.y = (float) value;
    point.store (changed);
    sendChangeMessage();
    if (updateWidget)
        repaint();
}

void KXCurveControl::thread_safe_SetDoublePropertyValue (double value, const juce::String& propertyName,
                                                         bool updateWidget, bool notifyModule, bool ignoredFlag)
{
    // The base would also write the coordinate at once on the calling thread to "tell the module", racing paint.
    const bool onMessageThread = ThreadRules::IsMessageThread();
    KXComponent::thread_safe_SetDoublePropertyValue (value, propertyName, updateWidget,
                                                     notifyModule && onMessageThread, ignoredFlag);
}

//==============================================================================
void KXCurveControl::SetCursorByEditType()
{
    switch (controlPoint1EditType.load())
    {
        // The arrow follows the axis that the drag reads: the value axis here, which is vertical
        // unless the curve is turned. The other anti-diagonal type swaps the two.
        case CURVE_EDIT_ANTIDIAGONAL_Y:
            setMouseCursor (horizontal ? juce::MouseCursor::UpDownResizeCursor
                                       : juce::MouseCursor::LeftRightResizeCursor);
            break;
        case CURVE_EDIT_ANTIDIAGONAL_X:
            setMouseCursor (horizontal ? juce::MouseCursor::LeftRightResizeCursor
                                       : juce::MouseCursor::UpDownResizeCursor);
            break;
        case CURVE_EDIT_FREE:
        default:
            setMouseCursor (juce::MouseCursor::DraggingHandCursor);
            break;
    }
}

void KXCurveControl::mouseEnter (const juce::MouseEvent& e)
{
    mouseState = CURVE_OVER;
    hoverHitType = editable && HandlesActive() ? GetHitType (e.position) : CURVE_HIT_CURVE;
    repaint();
    SetCursorByEditType();
}

void KXCurveControl::mouseMove (const juce::MouseEvent& e)
{
    const auto part = controlPoint1EditType == CURVE_EDIT_FREE ? GetHitType (e.position) : CURVE_HIT_CURVE;
    if (editable && curveType == CURVE_QUADRATIC && controlPoint1EditType != CURVE_EDIT_FREE)
        SetCursorByEditType();

    if ((mouseState == CURVE_OVER || mouseState == CURVE_DOWN) && editable && HandlesActive())
    {
        // Repaints when the part under the mouse changes, not on every move.
        if (part != hoverHitType)
        {
            hoverHitType = part;
            repaint();
        }
        if (part == CURVE_HIT_HANDLE1 || part == CURVE_HIT_HANDLE2)
            setMouseCursor (juce::MouseCursor::DraggingHandCursor);
        else if (part == CURVE_HIT_CURVE)
            SetCursorByEditType();
        else
            setMouseCursor (juce::MouseCursor::NormalCursor);
    }
    ControlGestures::NotifyMoved (*this, e);
}

void KXCurveControl::mouseExit (const juce::MouseEvent& e)
{
    mouseState = CURVE_NORMAL;
    repaint();
    ControlGestures::NotifyExited (*this, e);
}

void KXCurveControl::mouseDown (const juce::MouseEvent& e)
{
    if (! editable)
    {
        // With this target, none of the branches in mouseDrag stores a point and mouseUp sees no
        // movement, so a locked curve still handles the press but cannot change.
        dragHitType = CURVE_HIT_NONE;
        dragStartPoint = controlPoint1.load();
    }
    else if (curveType == CURVE_QUADRATIC && controlPoint1EditType != CURVE_EDIT_FREE)
    {
        // The curve has no handle then: a press anywhere grabs it.
        dragHitType = CURVE_HIT_CURVE;
        dragStartPoint = controlPoint1.load();
    }
    else
    {
        dragHitType = GetHitType (e.position);
        // The start must come from the point being dragged, since mouseDrag adds its offset to it.
        // A miss records point 1, which goes unused because no branch acts on that target.
        dragStartPoint = dragHitType == CURVE_HIT_HANDLE2 ? controlPoint2.load() : controlPoint1.load();
    }
    mouseState = CURVE_DOWN;
    repaint();
    SetCursorByEditType();
    ProcessMouseDownForNotifications (e);
}

void KXCurveControl::mouseDrag (const juce::MouseEvent& e)
{
    // This is the total distance since the press, not the step since the last event. Adding it to
    // the fixed start point means that overshooting a limit loses nothing: the value follows again
    // as soon as the pointer returns.
    const auto offset = e.getOffsetFromDragStart();
    const float dx = (float) offset.x / PIXELS_PER_UNIT, dy = (float) offset.y / PIXELS_PER_UNIT;
    // Turns pixel movement into (input, value) movement, the reverse of Map. At 200 pixels per
    // unit, 50 pixels up on a horizontal curve gives dy = -0.25 and raises the value by 0.25. When
    // turned, moving down raises the input and moving right raises the value.
    const juce::Point<float> valueOffset = horizontal ? juce::Point<float> (dx, -dy) : juce::Point<float> (dy, dx);
    bool changed = false;

    if (dragHitType == CURVE_HIT_HANDLE1 || dragHitType == CURVE_HIT_HANDLE2)
    {
        auto& point = dragHitType == CURVE_HIT_HANDLE1 ? controlPoint1 : controlPoint2;
        const juce::Point<float> moved (Clamp (dragStartPoint.x + valueOffset.x), Clamp (dragStartPoint.y + valueOffset.y));
        // Compared before the store, otherwise the new point would be checked against itself.
        // Pushing against a limit gives the same clamped point again and sends no message.
        changed = moved != point.load();
        point.store (moved);
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    }
    else if (dragHitType == CURVE_HIT_CURVE && controlPoint1EditType == CURVE_EDIT_ANTIDIAGONAL_Y)
    {
        const float y = Clamp (dragStartPoint.y + valueOffset.y);
        changed = y != controlPoint1.load().y;
        // The mirrored coordinate is stored too, so code that reads the stored point directly,
        // such as saving, gets the pair that is drawn.
        controlPoint1.store ({ rangeMaximum.load() - y + rangeMinimum.load(), y });
        SetCursorByEditType();
    }
    else if (dragHitType == CURVE_HIT_CURVE && controlPoint1EditType == CURVE_EDIT_ANTIDIAGONAL_X)
    {
        const float x = Clamp (dragStartPoint.x + valueOffset.x);
        changed = x != controlPoint1.load().x;
        controlPoint1.store ({ x, rangeMaximum.load() - x + rangeMinimum.load() });
        SetCursorByEditType();
    }

    if (changed)
        sendChangeMessage();
    repaint();
    ControlGestures::NotifyMoved (*this, e);
}

void KXCurveControl::mouseUp (const juce::MouseEvent& e)
{
    // Must be read before the next line overwrites the state.
    const bool wasPressed = mouseState == CURVE_DOWN;
    mouseState = CURVE_OVER;
    repaint();

    bool moved = false;
    if (dragHitType == CURVE_HIT_CURVE)
        // The dragged coordinate decides: the other one follows it, and may start anywhere.
        moved = controlPoint1EditType == CURVE_EDIT_ANTIDIAGONAL_Y ? controlPoint1.load().y != dragStartPoint.y
                                                                   : controlPoint1.load().x != dragStartPoint.x;
    else if (dragHitType == CURVE_HIT_HANDLE1)
        moved = controlPoint1.load() != dragStartPoint;
    else if (dragHitType == CURVE_HIT_HANDLE2)
        moved = controlPoint2.load() != dragStartPoint;

    // Compares release with press, so dragging away and back to the exact start does not call
    // OnValueChangedViaDrag, although messages were sent on the way.
    if (wasPressed && moved)
    {
        sendChangeMessage();
        OnValueChangedViaDrag (dragHitType);
    }
    ProcessMouseUpForNotifications (e);
}

void KXCurveControl::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (auto* gui = ControlGestures::ViewOf (*this))
    {
        // The preference chooses between typing a value and resetting. With the default reset
        // value of 0.5 in a 0..1 range, both points land in the centre, where IsStraight holds. If
        // no view is found, the points stay as they are.
        if (KXPrefs::get()->mSettings.DoubleClickToEdit)
        {
            gui->EditPopupTip (this);
        }
        else
        {
            controlPoint1.store ({ resetValue, resetValue });
            controlPoint2.store ({ resetValue, resetValue });
            gui->ShowPopupTip (this, false, true);
        }
    }
    repaint();
    ControlGestures::NotifyDoubleClick (*this, e);
}

//==============================================================================
void KXCurveControl::paint (juce::Graphics& g)
{
    // Limits the state to a valid index, as it selects from the four-entry colour arrays below.
    const auto state = (size_t) juce::jlimit (0, NUM_STATES - 1, (int) mouseState);
    const auto bounds = getLocalBounds().toFloat();
    const bool rounded = roundedCorners && cornerSize > 0.0f;
    // Local copies keep each value the same for this whole pass, so the border test and the border
    // drawing cannot disagree. StartPoint and its relatives load the thickness for themselves
    // through Map.
    const float curveThickness = this->curveThickness.load(), borderSize = this->borderSize.load();

    g.setColour (backgroundColours[state]);
    if (rounded)
        g.fillRoundedRectangle (bounds, cornerSize);
    else
        g.fillAll();

    // The dashed line goes down before the curve so that the curve covers it where they meet. A
    // straight curve runs along the same two points.
    const auto start = StartPoint(), end = EndPoint();
    const float dashes[] = { DASH_LENGTH, DASH_LENGTH };
    g.setColour (dottedLineColours[state]);
    g.drawDashedLine ({ start, end }, dashes, 2, curveThickness);

    g.setColour (curveColours[state]);
    if (IsStraight())
    {
        g.drawLine ({ start, end }, curveThickness);
    }
    else
    {
        juce::Path path;
        path.startNewSubPath (start);
        if (curveType == CURVE_QUADRATIC)
            path.quadraticTo (CurvePoint1(), end);
        else
            path.cubicTo (CurvePoint1(), CurvePoint2(), end);
        g.strokePath (path, juce::PathStrokeType (curveThickness, juce::PathStrokeType::mitered,
                                                  juce::PathStrokeType::butt));
    }

    if (borderSize > 0.0f)
    {
        g.setColour (borderColours[state]);
        if (rounded)
            g.drawRoundedRectangle (bounds, cornerSize, borderSize);
        else
            g.drawRect (bounds, borderSize);
    }

    // Drawn last, so the handles stay visible on top of the curve and the border.
    if ((mouseState == CURVE_OVER || mouseState == CURVE_DOWN) && editable && HandlesActive())
    {
        g.setColour (handleColour1);
        g.drawRect (HandleBounds (1), 1);
        if (curveType == CURVE_CUBIC)
        {
            g.setColour (handleColour2);
            g.drawRect (HandleBounds (2), 1);
        }
    }
}
