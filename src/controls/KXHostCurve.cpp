/*
 * Applies curve settings and answers curve queries by running a small lambda on the control that a
 * handle names. Setters go through ChangeCurve, which can ask for a repaint after the change.
 * Queries with one result use Ask and its fallback value, while those with several fill reference
 * arguments inside WithControl. Creation takes the other route, through a container and Place, and
 * its id is the handle that the rest depend on.
 */
#include "controls/KXHostCurve.h"
#include "core/KXHostLookup.h"

#include "controls/KXCurveControl.h"

// The curve family. Every operation but the create operation finds its curve by handle and does nothing (getters
// answer their stated defaults, output arguments stay untouched) when no live curve bears it. All of them work from
// any thread, the module's audio thread among them: the curve is reached under the registry lock, the fields they
// write and read are the curve's atomics, which it paints from, and the repaint follows on the message thread
// without allocating.

namespace
{
using namespace KXHostLookup;

// Runs `change` on the curve and then, if asked, requests a repaint; with no live curve neither
// happens. The repaint comes second so that painting finds the new value. `change` is captured by
// reference, so it has to run before WithControl returns and must not be stored for later.
template <typename Action>
void ChangeCurve (KXCore* core, KXHandle handle, bool repaint, Action&& change)
{
    WithControl<KXCurveControl> (core, handle, [repaint, &change] (KXCurveControl& curve) {
        change (curve);
        if (repaint)
            curve.RepaintAnyThread();
    });
}
} // namespace

KXHandle KXHostCurve::ModuleCurve_CreateCurveGUIObject (ModuleCurve* record)
{
    auto* container = ContainerForCreate (owner, record, "ModuleCurve_CreateCurveGUIObject");
    if (container == nullptr)
        return 0;
    return Place (new KXCurveControl (owner), record, *container)->id;
}

void KXHostCurve::ModuleCurve_SetRange (KXHandle h, float a, float b)
{
    // Passes false because this code requests no repaint for the range; the same holds for the
    // other setters that do so. Anything that must be redrawn is then up to the curve's own
    // method.
    ChangeCurve (owner, h, false, [=] (KXCurveControl& c) { c.SetRange (a, b); });
}

void KXHostCurve::ModuleCurve_SetStartValue (KXHandle h, float value)
{
    // The value is stored as given, without clamping it to the range here.
    ChangeCurve (owner, h, true, [=] (KXCurveControl& c) { c.startValue.store (value); });
}

void KXHostCurve::ModuleCurve_SetEndValue (KXHandle h, float value)
{
    ChangeCurve (owner, h, true, [=] (KXCurveControl& c) { c.endValue.store (value); });
}

void KXHostCurve::ModuleCurve_SetControlPoint1 (KXHandle h, float x, float y, bool)
{
    // Both coordinates go in as one point in a single store, so a reader on another thread cannot
    // pair a new x with an old y.
    ChangeCurve (owner, h, true, [=] (KXCurveControl& c) { c.controlPoint1.store ({ x, y }); });
}

void KXHostCurve::ModuleCurve_SetControlPoint2 (KXHandle h, float x, float y, bool)
{
    ChangeCurve (owner, h, true, [=] (KXCurveControl& c) { c.controlPoint2.store ({ x, y }); });
}

void KXHostCurve::ModuleCurve_SetCurveThickness (KXHandle h, float thickness)
{
    ChangeCurve (owner, h, true, [=] (KXCurveControl& c) { c.curveThickness.store (thickness); });
}

void KXHostCurve::ModuleCurve_SetBorderSize (KXHandle h, float size)
{
    ChangeCurve (owner, h, true, [=] (KXCurveControl& c) { c.borderSize.store (size); });
}

void KXHostCurve::ModuleCurve_SetHasRoundedCorners (KXHandle h, bool rounded)
{
    ChangeCurve (owner, h, true, [=] (KXCurveControl& c) { c.roundedCorners.store (rounded); });
}

void KXHostCurve::ModuleCurve_SetEditable (KXHandle h, bool editable)
{
    ChangeCurve (owner, h, false, [=] (KXCurveControl& c) { c.SetEditable (editable); });
}

void KXHostCurve::ModuleCurve_SetHorizontal (KXHandle h, bool horizontal)
{
    ChangeCurve (owner, h, true, [=] (KXCurveControl& c) { c.horizontal.store (horizontal); });
}

void KXHostCurve::ModuleCurve_SetBackgroundColor (KXHandle h, juce::Colour colour, TCurveMouseState state)
{
    // The four colour setters share SetStateColour and differ only in the colour set they hand it;
    // `state` selects what is changed within that set.
    ChangeCurve (owner, h, false,
            [=] (KXCurveControl& c) { KXCurveControl::SetStateColour (c.backgroundColours, colour, state); });
}

void KXHostCurve::ModuleCurve_SetCurveColor (KXHandle h, juce::Colour colour, TCurveMouseState state)
{
    ChangeCurve (owner, h, false,
            [=] (KXCurveControl& c) { KXCurveControl::SetStateColour (c.curveColours, colour, state); });
}

void KXHostCurve::ModuleCurve_SetBorderColor (KXHandle h, juce::Colour colour, TCurveMouseState state)
{
    ChangeCurve (owner, h, false,
            [=] (KXCurveControl& c) { KXCurveControl::SetStateColour (c.borderColours, colour, state); });
}

void KXHostCurve::ModuleCurve_SetDottedLineColor (KXHandle h, juce::Colour colour, TCurveMouseState state)
{
    ChangeCurve (owner, h, false,
            [=] (KXCurveControl& c) { KXCurveControl::SetStateColour (c.dottedLineColours, colour, state); });
}

void KXHostCurve::ModuleCurve_SetCurveType (KXHandle h, TCurveType type)
{
    ChangeCurve (owner, h, false, [=] (KXCurveControl& c) { c.curveType.store (type); });
}

void KXHostCurve::ModuleCurve_SetControlPoint1EditType (KXHandle h, TCurveEditType type)
{
    ChangeCurve (owner, h, false,
            [=] (KXCurveControl& c) { c.controlPoint1EditType.store (type); });
}

bool KXHostCurve::ModuleCurve_IsEditable (KXHandle h)
{
    // The third argument is the answer for a missing curve. False here means that a stale handle
    // looks the same as a curve that is not editable.
    return Ask<KXCurveControl> (owner, h, false, [] (KXCurveControl& curve) { return curve.editable.load(); });
}

bool KXHostCurve::ModuleCurve_IsHorizontal (KXHandle h)
{
    // The fallback is true, unlike the one for editability, so a missing curve is reported as
    // horizontal.
    return Ask<KXCurveControl> (owner, h, true, [] (KXCurveControl& curve) { return curve.horizontal.load(); });
}

TCurveEditType KXHostCurve::ModuleCurve_GetControlPt1EditType (KXHandle h)
{
    return Ask<KXCurveControl> (owner, h, CURVE_EDIT_FREE,
                                [] (KXCurveControl& curve) { return curve.controlPoint1EditType.load(); });
}

TCurveType KXHostCurve::ModuleCurve_GetCurveType (KXHandle h)
{
    return Ask<KXCurveControl> (owner, h, CURVE_QUADRATIC,
                                [] (KXCurveControl& curve) { return curve.curveType.load(); });
}

void KXHostCurve::ModuleCurve_GetControlPoints (KXHandle h, juce::Point<float>& p1, juce::Point<float>& p2)
{
    WithControl<KXCurveControl> (owner, h, [&] (KXCurveControl& curve) {
        p1 = curve.CurvePoint1();
        // The second point is written only for a cubic curve. For other types `p2` keeps what the
        // caller put there, so it should be initialised before the call.
        if (curve.curveType.load() == CURVE_CUBIC)
            p2 = curve.CurvePoint2();
    });
}

void KXHostCurve::ModuleCurve_GetStartAndEndPoints (KXHandle h, juce::Point<float>& start, juce::Point<float>& end)
{
    // Both ends are read in one visit, so they come from the same curve even if controls are being
    // removed on another thread.
    WithControl<KXCurveControl> (owner, h, [&] (KXCurveControl& curve) {
        start = curve.StartPoint();
        end = curve.EndPoint();
    });
}

void KXHostCurve::ModuleCurve_GetNormalizedControlPts (KXHandle h, float& x1, float& y1, float& x2, float& y2)
{
    WithControl<KXCurveControl> (owner, h, [&] (KXCurveControl& curve) {
        const auto c1 = curve.EffectiveControlPoint1();
        juce::Point<float> first (curve.Normalize (c1.x), curve.Normalize (c1.y));
        const auto c2 = curve.controlPoint2.load();
        // jlimit needs its lower bound not to exceed the upper. If the stored maximum is below the
        // minimum, say 0.4 against 0.6, jmax raises `high` to 0.6 and the range shrinks to a
        // single value.
        const float low = curve.rangeMinimum.load(), high = juce::jmax (low, curve.rangeMaximum.load());
        juce::Point<float> second;
        if (curve.curveType.load() == CURVE_CUBIC)
            second = { curve.Normalize (c2.x), curve.Normalize (c2.y) };
        else
            second = { juce::jlimit (low, high, c2.x), juce::jlimit (low, high, c2.y) };
        // A vertical curve is turned by a quarter: x takes the old y, and y becomes one minus the
        // old x. The point (0.2, 0.7) becomes (0.7, 0.8). Each new point is built in full before
        // it is assigned, so the old x is still there when the second coordinate needs it.
        if (! curve.horizontal.load())
        {
            first = { first.y, 1.0f - first.x };
            second = { second.y, 1.0f - second.x };
        }
        // The outputs are written last, from finished local points, so the caller's variables do
        // not receive the unturned coordinates.
        x1 = first.x;
        y1 = first.y;
        x2 = second.x;
        y2 = second.y;
    });
}

juce::Point<float> KXHostCurve::ModuleCurve_GetCurvePositionNormalized (KXHandle h, float position)
{
    // A missing curve gives the point (0, 0), which is also a possible position on a real one.
    return Ask<KXCurveControl> (owner, h, juce::Point<float>(), [position] (KXCurveControl& curve) {
        return curve.GetCurvePositionNormalized (position);
    });
}

juce::Point<float> KXHostCurve::ModuleCurve_GetCurvePosition (KXHandle h, float position)
{
    return Ask<KXCurveControl> (owner, h, juce::Point<float>(), [position] (KXCurveControl& curve) {
        return curve.GetCurvePositionNormalized (position);
    });
}
