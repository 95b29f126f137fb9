#include "core/KXHostImpl.h"
#include "core/KXHostLookup.h"

#include "controls/KXCurveControl.h"

// The curve family. Every operation but the create operation finds its curve by handle and does nothing (getters
// answer their stated defaults, output arguments stay untouched) when no live curve bears it. They touch the widget
// directly and belong to the message thread: called from another thread they log the misuse and do nothing.

namespace
{
using namespace KXHostLookup;

KXCurveControl* FindCurve (KXCore* core, KXHandle handle, const char* operation)
{
    return Find<KXCurveControl> (core, handle, operation);
}

template <typename Action>
void ChangeCurve (KXCore* core, KXHandle handle, const char* operation, bool repaint, Action&& change)
{
    if (auto* curve = FindCurve (core, handle, operation))
    {
        change (*curve);
        if (repaint)
            curve->repaint();
    }
}
} // namespace

KXHandle KXHostImpl::ModuleCurve_CreateCurveGUIObject (ModuleCurve* record)
{
    auto* container = ContainerForCreate (owner, record, "ModuleCurve_CreateCurveGUIObject");
    if (container == nullptr)
        return 0;
    return Place (new KXCurveControl (owner), record, *container)->id;
}

void KXHostImpl::ModuleCurve_SetRange (KXHandle h, float a, float b)
{
    ChangeCurve (owner, h, "ModuleCurve_SetRange", false, [=] (KXCurveControl& c) { c.SetRange (a, b); });
}

void KXHostImpl::ModuleCurve_SetStartValue (KXHandle h, float value)
{
    ChangeCurve (owner, h, "ModuleCurve_SetStartValue", true, [=] (KXCurveControl& c) { c.startValue = value; });
}

void KXHostImpl::ModuleCurve_SetEndValue (KXHandle h, float value)
{
    ChangeCurve (owner, h, "ModuleCurve_SetEndValue", true, [=] (KXCurveControl& c) { c.endValue = value; });
}

void KXHostImpl::ModuleCurve_SetControlPoint1 (KXHandle h, float x, float y, bool)
{
    ChangeCurve (owner, h, "ModuleCurve_SetControlPoint1", true, [=] (KXCurveControl& c) { c.controlPoint1 = { x, y }; });
}

void KXHostImpl::ModuleCurve_SetControlPoint2 (KXHandle h, float x, float y, bool)
{
    ChangeCurve (owner, h, "ModuleCurve_SetControlPoint2", true, [=] (KXCurveControl& c) { c.controlPoint2 = { x, y }; });
}

void KXHostImpl::ModuleCurve_SetCurveThickness (KXHandle h, float thickness)
{
    ChangeCurve (owner, h, "ModuleCurve_SetCurveThickness", true, [=] (KXCurveControl& c) { c.curveThickness = thickness; });
}

void KXHostImpl::ModuleCurve_SetBorderSize (KXHandle h, float size)
{
    ChangeCurve (owner, h, "ModuleCurve_SetBorderSize", true, [=] (KXCurveControl& c) { c.borderSize = size; });
}

void KXHostImpl::ModuleCurve_SetHasRoundedCorners (KXHandle h, bool rounded)
{
    ChangeCurve (owner, h, "ModuleCurve_SetHasRoundedCorners", true, [=] (KXCurveControl& c) { c.roundedCorners = rounded; });
}

void KXHostImpl::ModuleCurve_SetEditable (KXHandle h, bool editable)
{
    ChangeCurve (owner, h, "ModuleCurve_SetEditable", false, [=] (KXCurveControl& c) {
        c.editable = editable;
        c.setInterceptsMouseClicks (c.NeedsMouseEvents(), c.NeedsMouseEvents());
    });
}

void KXHostImpl::ModuleCurve_SetHorizontal (KXHandle h, bool horizontal)
{
    ChangeCurve (owner, h, "ModuleCurve_SetHorizontal", true, [=] (KXCurveControl& c) { c.horizontal = horizontal; });
}

void KXHostImpl::ModuleCurve_SetBackgroundColor (KXHandle h, juce::Colour colour, TCurveMouseState state)
{
    ChangeCurve (owner, h, "ModuleCurve_SetBackgroundColor", false,
            [=] (KXCurveControl& c) { KXCurveControl::SetStateColour (c.backgroundColours, colour, state); });
}

void KXHostImpl::ModuleCurve_SetCurveColor (KXHandle h, juce::Colour colour, TCurveMouseState state)
{
    ChangeCurve (owner, h, "ModuleCurve_SetCurveColor", false,
            [=] (KXCurveControl& c) { KXCurveControl::SetStateColour (c.curveColours, colour, state); });
}

void KXHostImpl::ModuleCurve_SetBorderColor (KXHandle h, juce::Colour colour, TCurveMouseState state)
{
    ChangeCurve (owner, h, "ModuleCurve_SetBorderColor", false,
            [=] (KXCurveControl& c) { KXCurveControl::SetStateColour (c.borderColours, colour, state); });
}

void KXHostImpl::ModuleCurve_SetDottedLineColor (KXHandle h, juce::Colour colour, TCurveMouseState state)
{
    ChangeCurve (owner, h, "ModuleCurve_SetDottedLineColor", false,
            [=] (KXCurveControl& c) { KXCurveControl::SetStateColour (c.dottedLineColours, colour, state); });
}

void KXHostImpl::ModuleCurve_SetCurveType (KXHandle h, TCurveType type)
{
    ChangeCurve (owner, h, "ModuleCurve_SetCurveType", false, [=] (KXCurveControl& c) { c.curveType = type; });
}

void KXHostImpl::ModuleCurve_SetControlPoint1EditType (KXHandle h, TCurveEditType type)
{
    ChangeCurve (owner, h, "ModuleCurve_SetControlPoint1EditType", false,
            [=] (KXCurveControl& c) { c.controlPoint1EditType = type; });
}

bool KXHostImpl::ModuleCurve_IsEditable (KXHandle h)
{
    auto* curve = FindCurve (owner, h, "ModuleCurve_IsEditable");
    return curve != nullptr && curve->editable;
}

bool KXHostImpl::ModuleCurve_IsHorizontal (KXHandle h)
{
    auto* curve = FindCurve (owner, h, "ModuleCurve_IsHorizontal");
    return curve == nullptr || curve->horizontal;
}

TCurveEditType KXHostImpl::ModuleCurve_GetControlPt1EditType (KXHandle h)
{
    auto* curve = FindCurve (owner, h, "ModuleCurve_GetControlPt1EditType");
    return curve != nullptr ? curve->controlPoint1EditType : CURVE_EDIT_FREE;
}

TCurveType KXHostImpl::ModuleCurve_GetCurveType (KXHandle h)
{
    auto* curve = FindCurve (owner, h, "ModuleCurve_GetCurveType");
    return curve != nullptr ? curve->curveType : CURVE_QUADRATIC;
}

void KXHostImpl::ModuleCurve_GetControlPoints (KXHandle h, juce::Point<float>& p1, juce::Point<float>& p2)
{
    if (auto* curve = FindCurve (owner, h, "ModuleCurve_GetControlPoints"))
    {
        p1 = curve->CurvePoint1();
        if (curve->curveType == CURVE_CUBIC)
            p2 = curve->CurvePoint2();
    }
}

void KXHostImpl::ModuleCurve_GetStartAndEndPoints (KXHandle h, juce::Point<float>& start, juce::Point<float>& end)
{
    if (auto* curve = FindCurve (owner, h, "ModuleCurve_GetStartAndEndPoints"))
    {
        start = curve->StartPoint();
        end = curve->EndPoint();
    }
}

void KXHostImpl::ModuleCurve_GetNormalizedControlPts (KXHandle h, float& x1, float& y1, float& x2, float& y2)
{
    auto* curve = FindCurve (owner, h, "ModuleCurve_GetNormalizedControlPts");
    if (curve == nullptr)
        return;

    const auto c1 = curve->EffectiveControlPoint1();
    juce::Point<float> first (curve->Normalize (c1.x), curve->Normalize (c1.y));
    const auto& c2 = curve->controlPoint2;
    juce::Point<float> second;
    if (curve->curveType == CURVE_CUBIC)
        second = { curve->Normalize (c2.x), curve->Normalize (c2.y) };
    else
        second = { juce::jlimit (curve->rangeMinimum, curve->rangeMaximum, c2.x),
                   juce::jlimit (curve->rangeMinimum, curve->rangeMaximum, c2.y) };
    if (! curve->horizontal)
    {
        first = { first.y, 1.0f - first.x };
        second = { second.y, 1.0f - second.x };
    }
    x1 = first.x;
    y1 = first.y;
    x2 = second.x;
    y2 = second.y;
}

juce::Point<float> KXHostImpl::ModuleCurve_GetCurvePositionNormalized (KXHandle h, float position)
{
    auto* curve = FindCurve (owner, h, "ModuleCurve_GetCurvePositionNormalized");
    return curve != nullptr ? curve->GetCurvePositionNormalized (position) : juce::Point<float>();
}

juce::Point<float> KXHostImpl::ModuleCurve_GetCurvePosition (KXHandle h, float position)
{
    auto* curve = FindCurve (owner, h, "ModuleCurve_GetCurvePosition");
    return curve != nullptr ? curve->GetCurvePositionNormalized (position) : juce::Point<float>();
}
