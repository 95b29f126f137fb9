/*
 * Declares four abstract interfaces between the host and the code that draws and runs its
 * controls, with the bundle that carries them. `MakeControlOperations` fills that bundle with one
 * object per interface, and a call then goes through the matching pointer to whatever implements
 * it. A create call takes the module's record and returns a `KXHandle`, the type that the other
 * calls take first to say which control they mean. The interfaces hold no state and are purely
 * virtual, so a method added here must be implemented before its class can be made.
 */
#pragma once

#include "core/interface/KXHost.h"

#include <memory>

/** The host operations of the four-stage envelope family (`ModuleADSRGui_`). `KXHostImpl` forwards the module's calls
    here, unchanged; `KXHostADSR` (controls/) carries them out. */
class ADSROperations
{
public:
    /* Virtual because `ControlFamilyOperations` deletes the object through a pointer to this base;
       otherwise the derived destructor would not run, and the delete would be undefined. */
    virtual ~ADSROperations() = default;

    /* The record comes as a plain pointer, so the signature itself hands over no ownership. */
    virtual KXHandle ModuleADSRGui_CreateADSRObject (ModuleADSRGui* record) = 0;
    /* Each stage has its own range call, and nothing here orders it before the stage's value call.
       An implementation has to cope with either order. */
    virtual void ModuleADSRGui_SetAttackRange (KXHandle h, double minimum, double maximum) = 0;
    virtual void ModuleADSRGui_SetDecayRange (KXHandle h, double minimum, double maximum) = 0;
    virtual void ModuleADSRGui_SetSustainRange (KXHandle h, double minimum, double maximum) = 0;
    virtual void ModuleADSRGui_SetReleaseRange (KXHandle h, double minimum, double maximum) = 0;
    /* The four value calls return nothing, so a caller gets no answer here about a value outside
       the stage's range. */
    virtual void ModuleADSRGui_SetAttack (KXHandle h, double value) = 0;
    virtual void ModuleADSRGui_SetDecay (KXHandle h, double value) = 0;
    virtual void ModuleADSRGui_SetSustain (KXHandle h, double value) = 0;
    virtual void ModuleADSRGui_SetRelease (KXHandle h, double value) = 0;
    virtual void ModuleADSRGui_SetEditable (KXHandle h, bool editable) = 0;
    /* Channels are 8 bits wide, so a wider integer wraps at the call: 256 arrives as 0 and 300 as
       44. Clamp before calling, not in the implementation. */
    virtual void ModuleADSRGui_SetSegmentColor (KXHandle h, uint8_t red, uint8_t green, uint8_t blue,
                                                uint8_t alpha) = 0;
    virtual void ModuleADSRGui_SetNodeSkin (KXHandle h, const char* skinId) = 0;
    virtual void ModuleADSRGui_SetSegmentThickness (KXHandle h, float thickness) = 0;
    /* Skew travels apart from the range, so a range call says nothing about the skew that goes
       with it. */
    virtual void ModuleADSRGui_SetAttackSkew (KXHandle h, double skew) = 0;
    virtual void ModuleADSRGui_SetDecaySkew (KXHandle h, double skew) = 0;
    virtual void ModuleADSRGui_SetSustainSkew (KXHandle h, double skew) = 0;
    virtual void ModuleADSRGui_SetReleaseSkew (KXHandle h, double skew) = 0;
    /* Visibility, segment and position come in one call, so the marker can change in one step
       without showing a new segment at an old position. */
    virtual void ModuleADSRGui_SetAnimationPosition (KXHandle h, bool show, int segment, double position) = 0;
    virtual void ModuleADSRGui_SetAnimationSkin (KXHandle h, const char* skinId) = 0;
};

/** The host operations of the slider, switch, push button, toggle and scroll bar families (`ModuleSlider_`,
    `ModuleSwitch_`, `ModuleButton_`, `ModuleToggle_`, `ModuleScrollbar_`). `KXHostImpl` forwards the module's calls
    here, unchanged; `KXHostControls` (controls/) carries them out. */
class ControlOperations
{
public:
    virtual ~ControlOperations() = default;

    virtual KXHandle ModuleButton_CreateButtonGUIObject (ModuleButton* record) = 0;
    virtual void ModuleButton_SetImageOverlay (KXHandle h, const char* resourceName) = 0;
    /* Takes one state per call, while `ModuleButton_SetImageOverlay` names none. */
    virtual void ModuleButton_SetButtonStateImageOverlay (KXHandle h, const char* resourceName, int state) = 0;
    virtual void ModuleButton_SetAutoRepeat (KXHandle h, bool autoRepeat) = 0;
    virtual void ModuleButton_ShowOverlay (KXHandle h, bool show) = 0;
    virtual void ModuleButton_SetOverlayArea (KXHandle h, juce::Rectangle<int> area) = 0;
    virtual void ModuleButton_SetOverlayTextFont (KXHandle h, const char* fontName, int size, bool bold,
                                                  bool italic) = 0;
    virtual void ModuleButton_SetOverlayText (KXHandle h, const char* text) = 0;
    virtual void ModuleButton_SetOverlayTextJustification (KXHandle h, TextJustification justification) = 0;
    virtual void ModuleButton_SetDragMode (KXHandle h, bool dragMode) = 0;
    virtual void ModuleButton_SetOverlayTextColor (KXHandle h, juce::Colour colour) = 0;
    virtual void ModuleButton_SetOverlayStateTextColor (KXHandle h, juce::Colour colour, int state) = 0;
    /* Orientation is given only here: no later call of this interface changes it. Range, default
       and steps can be replaced through `ModuleSlider_SetSliderRange`. */
    virtual KXHandle ModuleSlider_CreateSliderGUIObject (ModuleSlider* record, bool vertical, double minimum,
                                                         double maximum, double defaultValue, int steps) = 0;
    virtual void ModuleSlider_SetRangeSkewValue (KXHandle h, double skew, bool symmetric) = 0;
    virtual void ModuleSlider_SetMidpointValue (KXHandle h, double midpoint) = 0;
    /* Replaces four values together, so a caller that wants to move one limit must pass the other
       three again. */
    virtual void ModuleSlider_SetSliderRange (KXHandle h, double minimum, double maximum, double defaultValue,
                                              int steps) = 0;
    virtual void ModuleSlider_SetMouseSensitivity (KXHandle h, double sensitivity) = 0;
    virtual void ModuleSlider_SetSliderSize (KXHandle h, int width, int height) = 0;
    virtual void ModuleSlider_SetTrackSize (KXHandle h, int size) = 0;
    virtual void ModuleSlider_SetMouseDownRelativeDragMode (KXHandle h, bool relative) = 0;
    virtual void ModuleSlider_SetRangeMinBlankPixels (KXHandle h, int pixels) = 0;
    virtual void ModuleSlider_SetRangeMaxBlankPixels (KXHandle h, int pixels) = 0;
    /* With no value argument, the value converted has to come from the control itself; the
       overload below converts one the caller supplies. Both are pure, so a concrete class
       overrides both. */
    virtual double ModuleSlider_GetValueToProportionOfLength (KXHandle h) = 0;
    virtual double ModuleSlider_GetValueToProportionOfLength (KXHandle h, double value) = 0;
    /* The opposite direction to the two above. Value and proportion are both plain doubles, so the
       compiler does not notice when they are mixed up. */
    virtual double ModuleSlider_GetProportionOfLengthToValue (KXHandle h, double proportion) = 0;
    virtual KXHandle ModuleSwitch_CreateSwitchGUIObject (ModuleSwitch* record, int initialPosition) = 0;
    virtual int ModuleSwitch_GetNumStates (KXHandle h) = 0;
    virtual void ModuleSwitch_SetMouseSensitivity (KXHandle h, double sensitivity) = 0;
    virtual void ModuleSwitch_SetInitialState (KXHandle h, int position) = 0;
    /* Two adjacent bools: swapping them still compiles, so keep their order when forwarding. */
    virtual KXHandle ModuleScrollbar_CreateScrollbarGUIObject (ModuleScrollbar* record, bool vertical, bool flag) = 0;
    virtual void ModuleScrollbar_SetRange (KXHandle h, int minimum, int maximum) = 0;
    virtual void ModuleScrollbar_SetThumbSize (KXHandle h, int size) = 0;
    virtual void ModuleScrollbar_SetSingleStepSize (KXHandle h, int step) = 0;
    virtual void ModuleScrollbar_ScrollTo (KXHandle h, int position) = 0;
    /* Channels are ints here, unlike the envelope's segment colour: 300 arrives as 300 and does
       not wrap to 44, so range handling falls to the implementation. */
    virtual void ModuleScrollbar_SetThumbColor (KXHandle h, int red, int green, int blue, int alpha) = 0;
    virtual void ModuleScrollbar_SetBackgroundColor (KXHandle h, int red, int green, int blue, int alpha) = 0;
    virtual void ModuleScrollbar_SetThumbCornerSize (KXHandle h, double size) = 0;
    /* `radioGroupId` is a `long`, 64 bits on 64-bit Linux, while JUCE's own radio group ids are
       `int`; handing it to JUCE narrows it. */
    virtual KXHandle ModuleToggle_CreateToggleGUIObject (ModuleToggle* record, bool initialState,
                                                         long radioGroupId) = 0;
    virtual void ModuleToggle_SetButtonToggledStateImageOverlay (KXHandle h, const char* resourceName, int state) = 0;
    /* The state follows four channels of the same type, so a misplaced argument compiles. The
       button's counterpart takes a `juce::Colour` instead. */
    virtual void ModuleToggle_SetToggledOverlayStateTextColor (KXHandle h, int red, int green, int blue, int alpha,
                                                               int state) = 0;
    /* Ordered by value, minimum first, whereas the margins below go top first. On a slider with
       its maximum at the top, the two orders run opposite ways. */
    virtual void ModuleSlider_SetVerticalSliderThumbOffsets (KXHandle h, int atMinimum, int atMaximum) = 0;
    virtual void ModuleSlider_SetVerticalSliderThumbMargins (KXHandle h, int top, int bottom) = 0;
    virtual void ModuleSlider_SetRestrictHitTestToThumbTrack (KXHandle h, bool restrict) = 0;
    /* The order is left, right, top, bottom, which differs from the top, left, bottom, right of
       JUCE's `BorderSize`. */
    virtual void ModuleSlider_SetHitTestAreaMargins (KXHandle h, int left, int right, int top, int bottom) = 0;
    virtual bool ModuleButton_StartFileDrag (KXHandle h, const char* filePath) = 0;
};

/** The host operations of the curve family (`ModuleCurve_`). `KXHostImpl` forwards the module's calls here, unchanged;
    `KXHostCurve` (controls/) carries them out. */
class CurveOperations
{
public:
    virtual ~CurveOperations() = default;

    virtual KXHandle ModuleCurve_CreateCurveGUIObject (ModuleCurve* record) = 0;
    virtual void ModuleCurve_SetRange (KXHandle h, float a, float b) = 0;
    virtual void ModuleCurve_SetStartValue (KXHandle h, float value) = 0;
    virtual void ModuleCurve_SetEndValue (KXHandle h, float value) = 0;
    virtual void ModuleCurve_SetControlPoint1 (KXHandle h, float x, float y, bool flag) = 0;
    virtual void ModuleCurve_SetControlPoint2 (KXHandle h, float x, float y, bool flag) = 0;
    virtual void ModuleCurve_SetCurveThickness (KXHandle h, float thickness) = 0;
    virtual void ModuleCurve_SetBorderSize (KXHandle h, float size) = 0;
    virtual void ModuleCurve_SetHasRoundedCorners (KXHandle h, bool rounded) = 0;
    virtual void ModuleCurve_SetEditable (KXHandle h, bool editable) = 0;
    virtual void ModuleCurve_SetHorizontal (KXHandle h, bool horizontal) = 0;
    /* Each colour call covers one mouse state, so giving a colour to several states takes several
       calls. */
    virtual void ModuleCurve_SetBackgroundColor (KXHandle h, juce::Colour colour, TCurveMouseState state) = 0;
    virtual void ModuleCurve_SetCurveColor (KXHandle h, juce::Colour colour, TCurveMouseState state) = 0;
    virtual void ModuleCurve_SetBorderColor (KXHandle h, juce::Colour colour, TCurveMouseState state) = 0;
    virtual void ModuleCurve_SetDottedLineColor (KXHandle h, juce::Colour colour, TCurveMouseState state) = 0;
    virtual void ModuleCurve_SetCurveType (KXHandle h, TCurveType type) = 0;
    /* Only the first control point has an edit type in this interface, both to set and to read. */
    virtual void ModuleCurve_SetControlPoint1EditType (KXHandle h, TCurveEditType type) = 0;
    virtual bool ModuleCurve_IsEditable (KXHandle h) = 0;
    virtual bool ModuleCurve_IsHorizontal (KXHandle h) = 0;
    virtual TCurveEditType ModuleCurve_GetControlPt1EditType (KXHandle h) = 0;
    virtual TCurveType ModuleCurve_GetCurveType (KXHandle h) = 0;
    /* Results come back through the references. An implementation that returns early without
       writing them leaves the caller with whatever its variables held. */
    virtual void ModuleCurve_GetControlPoints (KXHandle h, juce::Point<float>& p1, juce::Point<float>& p2) = 0;
    virtual void ModuleCurve_GetStartAndEndPoints (KXHandle h, juce::Point<float>& start, juce::Point<float>& end) = 0;
    virtual void ModuleCurve_GetNormalizedControlPts (KXHandle h, float& x1, float& y1, float& x2, float& y2) = 0;
    /* Same signature as the call below; only the name tells normalized coordinates from the
       others, so the compiler cannot catch a mix-up. */
    virtual juce::Point<float> ModuleCurve_GetCurvePositionNormalized (KXHandle h, float position) = 0;
    virtual juce::Point<float> ModuleCurve_GetCurvePosition (KXHandle h, float position) = 0;
};

/** The host operations of the knob family (`ModuleKnob_`). `KXHostImpl` forwards the module's calls here, unchanged;
    `KXHostKnob` (controls/) carries them out. */
class KnobOperations
{
public:
    virtual ~KnobOperations() = default;

    virtual KXHandle ModuleKnob_CreateKnobGUIObject (ModuleKnob* record, double minimum, double maximum,
                                                     double defaultValue) = 0;
    /* Angles are named in degrees, while JUCE's rotary parameters are in radians: 180 would become
       about 3.1416. */
    virtual void ModuleKnob_SetKnobParams (KXHandle h, float startDegrees, float endDegrees) = 0;
    virtual void ModuleKnob_SetMouseSensitivity (KXHandle h, double sensitivity) = 0;
    /* `panLike` stands before `steps`, and bool and int convert silently: passing 5, true would
       arrive as true, 1. Creation carries neither of them. */
    virtual void ModuleKnob_SetKnobRange (KXHandle h, double minimum, double maximum, double defaultValue, bool panLike,
                                          int steps) = 0;
    virtual void ModuleKnob_SetRingSkin (KXHandle h, const char* skinName) = 0;
    virtual void ModuleKnob_SetKnobAdjustsRing (KXHandle h, bool adjustsRing) = 0;
    virtual void ModuleKnob_SetRingValue (KXHandle h, double value) = 0;
    virtual void ModuleKnob_SetRangeSkewValue (KXHandle h, double skew, bool symmetric) = 0;
    virtual void ModuleKnob_SetMidpointValue (KXHandle h, double midpoint) = 0;
    virtual double ModuleKnob_GetValueToProportionOfLength (KXHandle h) = 0;
    virtual double ModuleKnob_GetValueToProportionOfLength (KXHandle h, double value) = 0;
    virtual double ModuleKnob_GetProportionOfLengthToValue (KXHandle h, double proportion) = 0;
    virtual void ModuleKnob_SetLayersRotatable (KXHandle h, bool back, bool top, bool topmost) = 0;
};

/** The control families' operations, one object each, owned by the host. */
struct ControlFamilyOperations
{
    /* The unique pointers make the bundle movable but not copyable. They start null, and are
       destroyed in reverse order, `knob` first and `adsr` last. */
    std::unique_ptr<ADSROperations> adsr;
    std::unique_ptr<ControlOperations> controls;
    std::unique_ptr<CurveOperations> curve;
    std::unique_ptr<KnobOperations> knob;
};

/** Makes the control families' operations for `host`, which outlives them. Defined in controls/. */
ControlFamilyOperations MakeControlOperations (KXHost& host);
