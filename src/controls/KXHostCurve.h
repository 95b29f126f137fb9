/*
 * Declares the curve operations a module calls through the host interface, as overrides of
 * `CurveOperations`. One call creates a curve from the module's record and answers a handle; the
 * other operations take a handle as their first argument, so the caller keeps no widget pointer.
 * The setters cover shape, border, colours and edit behaviour, and the getters read the curve
 * back. The object itself holds nothing but the core pointer.
 */
#pragma once

#include "core/operations/ControlOperations.h"

class KXCore;

/** The curve family (`ModuleCurve_`): the host interface's operations, carried out on the core's panel. */
class KXHostCurve final : public CurveOperations
{
public:
    /** `core` may be null: then every operation does nothing (getters answer their defaults). */
    explicit KXHostCurve (KXCore* core) : owner (core) {}

    KXHandle ModuleCurve_CreateCurveGUIObject (ModuleCurve* record) override;
    void ModuleCurve_SetRange (KXHandle h, float a, float b) override;
    void ModuleCurve_SetStartValue (KXHandle h, float value) override;
    void ModuleCurve_SetEndValue (KXHandle h, float value) override;
    void ModuleCurve_SetControlPoint1 (KXHandle h, float x, float y, bool flag) override;
    void ModuleCurve_SetControlPoint2 (KXHandle h, float x, float y, bool flag) override;
    void ModuleCurve_SetCurveThickness (KXHandle h, float thickness) override;
    void ModuleCurve_SetBorderSize (KXHandle h, float size) override;
    void ModuleCurve_SetHasRoundedCorners (KXHandle h, bool rounded) override;
    void ModuleCurve_SetEditable (KXHandle h, bool editable) override;
    void ModuleCurve_SetHorizontal (KXHandle h, bool horizontal) override;
    /* A colour is set for one `TCurveMouseState` per call, so colouring two states takes two
       calls. */
    void ModuleCurve_SetBackgroundColor (KXHandle h, juce::Colour colour, TCurveMouseState state) override;
    void ModuleCurve_SetCurveColor (KXHandle h, juce::Colour colour, TCurveMouseState state) override;
    void ModuleCurve_SetBorderColor (KXHandle h, juce::Colour colour, TCurveMouseState state) override;
    void ModuleCurve_SetDottedLineColor (KXHandle h, juce::Colour colour, TCurveMouseState state) override;
    void ModuleCurve_SetCurveType (KXHandle h, TCurveType type) override;
    void ModuleCurve_SetControlPoint1EditType (KXHandle h, TCurveEditType type) override;
    bool ModuleCurve_IsEditable (KXHandle h) override;
    bool ModuleCurve_IsHorizontal (KXHandle h) override;
    TCurveEditType ModuleCurve_GetControlPt1EditType (KXHandle h) override;
    TCurveType ModuleCurve_GetCurveType (KXHandle h) override;
    /* Both points come back through the references, so the caller supplies the variables. */
    void ModuleCurve_GetControlPoints (KXHandle h, juce::Point<float>& p1, juce::Point<float>& p2) override;
    void ModuleCurve_GetStartAndEndPoints (KXHandle h, juce::Point<float>& start, juce::Point<float>& end) override;
    void ModuleCurve_GetNormalizedControlPts (KXHandle h, float& x1, float& y1, float& x2, float& y2) override;
    juce::Point<float> ModuleCurve_GetCurvePositionNormalized (KXHandle h, float position) override;
    juce::Point<float> ModuleCurve_GetCurvePosition (KXHandle h, float position) override;

private:
    /* Not owned: the class declares no destructor that would free it. The pointer cannot change
       after construction, so a non-null core has to outlive this object. */
    KXCore* const owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXHostCurve)
};
