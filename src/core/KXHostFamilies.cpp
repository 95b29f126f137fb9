/*
 * Gives KXHostImpl its component-facing surface as a flat layer of single-statement functions that
 * hold no state of their own. A call picks its target through controlFamilies, displayFamilies,
 * containerFamilies or midiFamilies, or goes straight to editorOperations or jackOperations, and
 * any result comes back the same way. Those pointers are followed without a test, so they must be
 * set before the first call arrives. A family's create function turns a record into a KXHandle,
 * and that handle is the first argument of the family's later calls; named layouts are found by
 * their name instead. Handles, ranges and text are not examined here, so a change in behaviour
 * belongs in the family, while a change of signature has to be made on both sides.
 */
#include "core/KXHostImpl.h"

#include <juce_graphics/juce_graphics.h>

// The component families' operations: each goes, unchanged, to the operations object of its family, which its
// folder makes (`MakeControlOperations` and the others) and carries out. The thread rules are the family's.

//==============================================================================
// The four-stage envelope family.
KXHandle KXHostImpl::ModuleADSRGui_CreateADSRObject (ModuleADSRGui* record)
{
    // The handle is returned just as the family gives it, so whatever value the family uses to
    // report a failed creation reaches the caller, who has to test for it.
    return controlFamilies.adsr->ModuleADSRGui_CreateADSRObject (record);
}

// Minimum comes before maximum. Both are doubles, so a swapped pair compiles without complaint,
// and equal or reversed bounds travel on as they are. The decay, sustain and release versions
// share this order.
void KXHostImpl::ModuleADSRGui_SetAttackRange (KXHandle h, double minimum, double maximum)
{
    controlFamilies.adsr->ModuleADSRGui_SetAttackRange (h, minimum, maximum);
}

void KXHostImpl::ModuleADSRGui_SetDecayRange (KXHandle h, double minimum, double maximum)
{
    controlFamilies.adsr->ModuleADSRGui_SetDecayRange (h, minimum, maximum);
}

void KXHostImpl::ModuleADSRGui_SetSustainRange (KXHandle h, double minimum, double maximum)
{
    controlFamilies.adsr->ModuleADSRGui_SetSustainRange (h, minimum, maximum);
}

void KXHostImpl::ModuleADSRGui_SetReleaseRange (KXHandle h, double minimum, double maximum)
{
    controlFamilies.adsr->ModuleADSRGui_SetReleaseRange (h, minimum, maximum);
}

// The value is not compared here with the bounds given to ModuleADSRGui_SetAttackRange. What
// happens to a value outside them, or to one that arrives before the range does, is decided in the
// envelope family.
void KXHostImpl::ModuleADSRGui_SetAttack (KXHandle h, double value)
{
    controlFamilies.adsr->ModuleADSRGui_SetAttack (h, value);
}

void KXHostImpl::ModuleADSRGui_SetDecay (KXHandle h, double value)
{
    controlFamilies.adsr->ModuleADSRGui_SetDecay (h, value);
}

void KXHostImpl::ModuleADSRGui_SetSustain (KXHandle h, double value)
{
    controlFamilies.adsr->ModuleADSRGui_SetSustain (h, value);
}

void KXHostImpl::ModuleADSRGui_SetRelease (KXHandle h, double value)
{
    controlFamilies.adsr->ModuleADSRGui_SetRelease (h, value);
}

void KXHostImpl::ModuleADSRGui_SetEditable (KXHandle h, bool editable)
{
    controlFamilies.adsr->ModuleADSRGui_SetEditable (h, editable);
}

// The channels are bytes, so a larger number is already reduced modulo 256 when this function
// starts: a caller passing 300 delivers 44. Other colour setters here take int channels, where 300
// would arrive as 300.
void KXHostImpl::ModuleADSRGui_SetSegmentColor (KXHandle h, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
{
    controlFamilies.adsr->ModuleADSRGui_SetSegmentColor (h, red, green, blue, alpha);
}

// Just the pointer is handed on, with no copy of the text, so the caller must keep the string
// alive at least until the call returns.
void KXHostImpl::ModuleADSRGui_SetNodeSkin (KXHandle h, const char* skinId)
{
    controlFamilies.adsr->ModuleADSRGui_SetNodeSkin (h, skinId);
}

void KXHostImpl::ModuleADSRGui_SetSegmentThickness (KXHandle h, float thickness)
{
    controlFamilies.adsr->ModuleADSRGui_SetSegmentThickness (h, thickness);
}

// Each of the four stages has its own skew call, so shaping one stage sends nothing about the
// other three.
void KXHostImpl::ModuleADSRGui_SetAttackSkew (KXHandle h, double skew)
{
    controlFamilies.adsr->ModuleADSRGui_SetAttackSkew (h, skew);
}

void KXHostImpl::ModuleADSRGui_SetDecaySkew (KXHandle h, double skew)
{
    controlFamilies.adsr->ModuleADSRGui_SetDecaySkew (h, skew);
}

void KXHostImpl::ModuleADSRGui_SetSustainSkew (KXHandle h, double skew)
{
    controlFamilies.adsr->ModuleADSRGui_SetSustainSkew (h, skew);
}

void KXHostImpl::ModuleADSRGui_SetReleaseSkew (KXHandle h, double skew)
{
    controlFamilies.adsr->ModuleADSRGui_SetReleaseSkew (h, skew);
}

// Segment and position go along even when show is false, so the family receives all three together
// and decides which of them matter.
void KXHostImpl::ModuleADSRGui_SetAnimationPosition (KXHandle h, bool show, int segment, double position)
{
    controlFamilies.adsr->ModuleADSRGui_SetAnimationPosition (h, show, segment, position);
}

// Kept apart from ModuleADSRGui_SetNodeSkin: the two calls have the same signature, so using the
// wrong one compiles and sends the skin to the wrong operation.
void KXHostImpl::ModuleADSRGui_SetAnimationSkin (KXHandle h, const char* skinId)
{
    controlFamilies.adsr->ModuleADSRGui_SetAnimationSkin (h, skinId);
}

//==============================================================================
// The slider, switch, push button, toggle and scroll bar families.
KXHandle KXHostImpl::ModuleButton_CreateButtonGUIObject (ModuleButton* record)
{
    // Buttons, sliders, switches, toggles and scroll bars share the one controls object. Every
    // creator returns the same KXHandle type, so the compiler cannot catch a slider's handle
    // passed to a switch call.
    return controlFamilies.controls->ModuleButton_CreateButtonGUIObject (record);
}

void KXHostImpl::ModuleButton_SetImageOverlay (KXHandle h, const char* resourceName)
{
    controlFamilies.controls->ModuleButton_SetImageOverlay (h, resourceName);
}

// The state is a plain int and comes last, after the name. ModuleButton_SetImageOverlay is the
// form that names no state.
void KXHostImpl::ModuleButton_SetButtonStateImageOverlay (KXHandle h, const char* resourceName, int state)
{
    controlFamilies.controls->ModuleButton_SetButtonStateImageOverlay (h, resourceName, state);
}

void KXHostImpl::ModuleButton_SetAutoRepeat (KXHandle h, bool autoRepeat)
{
    controlFamilies.controls->ModuleButton_SetAutoRepeat (h, autoRepeat);
}

void KXHostImpl::ModuleButton_ShowOverlay (KXHandle h, bool show)
{
    controlFamilies.controls->ModuleButton_ShowOverlay (h, show);
}

// A JUCE rectangle holds a position and a size, not two corners: Rectangle<int> (10, 5, 40, 20)
// has its right edge at 10 + 40 = 50 and its bottom at 5 + 20 = 25.
void KXHostImpl::ModuleButton_SetOverlayArea (KXHandle h, juce::Rectangle<int> area)
{
    controlFamilies.controls->ModuleButton_SetOverlayArea (h, area);
}

// Size comes before the two style flags. An int converts silently to bool, so a size passed in the
// place of bold would simply read as true.
void KXHostImpl::ModuleButton_SetOverlayTextFont (KXHandle h, const char* fontName, int size, bool bold, bool italic)
{
    controlFamilies.controls->ModuleButton_SetOverlayTextFont (h, fontName, size, bold, italic);
}

void KXHostImpl::ModuleButton_SetOverlayText (KXHandle h, const char* text)
{
    controlFamilies.controls->ModuleButton_SetOverlayText (h, text);
}

// Takes the host's own TextJustification, whereas the label family's counterpart takes a
// juce::Justification, so the two calls expect different argument types.
void KXHostImpl::ModuleButton_SetOverlayTextJustification (KXHandle h, TextJustification justification)
{
    controlFamilies.controls->ModuleButton_SetOverlayTextJustification (h, justification);
}

void KXHostImpl::ModuleButton_SetDragMode (KXHandle h, bool dragMode)
{
    controlFamilies.controls->ModuleButton_SetDragMode (h, dragMode);
}

// A juce::Colour carries its alpha with it, so opacity needs no separate argument. A colour built
// from red, green and blue alone is fully opaque.
void KXHostImpl::ModuleButton_SetOverlayTextColor (KXHandle h, juce::Colour colour)
{
    controlFamilies.controls->ModuleButton_SetOverlayTextColor (h, colour);
}

// The colour comes before the state here. The toggle family's similar call spreads the colour over
// four ints and also puts the state last.
void KXHostImpl::ModuleButton_SetOverlayStateTextColor (KXHandle h, juce::Colour colour, int state)
{
    controlFamilies.controls->ModuleButton_SetOverlayStateTextColor (h, colour, state);
}

// The orientation is given at creation, and no later slider call in this group carries it. The
// default value is not checked against the minimum and maximum on the way through.
KXHandle KXHostImpl::ModuleSlider_CreateSliderGUIObject (ModuleSlider* record, bool vertical, double minimum,
                                                         double maximum, double defaultValue, int steps)
{
    return controlFamilies.controls->ModuleSlider_CreateSliderGUIObject (record, vertical, minimum, maximum,
                                                                         defaultValue, steps);
}

// The skew and the symmetric flag travel in one call, so the family never sees a new skew paired
// with an old flag.
void KXHostImpl::ModuleSlider_SetRangeSkewValue (KXHandle h, double skew, bool symmetric)
{
    controlFamilies.controls->ModuleSlider_SetRangeSkewValue (h, skew, symmetric);
}

void KXHostImpl::ModuleSlider_SetMidpointValue (KXHandle h, double midpoint)
{
    controlFamilies.controls->ModuleSlider_SetMidpointValue (h, midpoint);
}

// Carries the same four range values as the creator, in the same order, but not the orientation.
// Sending them together spares the family a state in which a new minimum stands beside an old
// maximum.
void KXHostImpl::ModuleSlider_SetSliderRange (KXHandle h, double minimum, double maximum, double defaultValue,
                                              int steps)
{
    controlFamilies.controls->ModuleSlider_SetSliderRange (h, minimum, maximum, defaultValue, steps);
}

void KXHostImpl::ModuleSlider_SetMouseSensitivity (KXHandle h, double sensitivity)
{
    controlFamilies.controls->ModuleSlider_SetMouseSensitivity (h, sensitivity);
}

// Width and height are both ints and come in that order for vertical sliders too; nothing here
// swaps them to suit the orientation.
void KXHostImpl::ModuleSlider_SetSliderSize (KXHandle h, int width, int height)
{
    controlFamilies.controls->ModuleSlider_SetSliderSize (h, width, height);
}

void KXHostImpl::ModuleSlider_SetTrackSize (KXHandle h, int size)
{
    controlFamilies.controls->ModuleSlider_SetTrackSize (h, size);
}

void KXHostImpl::ModuleSlider_SetMouseDownRelativeDragMode (KXHandle h, bool relative)
{
    controlFamilies.controls->ModuleSlider_SetMouseDownRelativeDragMode (h, relative);
}

// The two ends of the range have separate calls, so a caller who wants matching margins must make
// this one and ModuleSlider_SetRangeMaxBlankPixels with the same number.
void KXHostImpl::ModuleSlider_SetRangeMinBlankPixels (KXHandle h, int pixels)
{
    controlFamilies.controls->ModuleSlider_SetRangeMinBlankPixels (h, pixels);
}

void KXHostImpl::ModuleSlider_SetRangeMaxBlankPixels (KXHandle h, int pixels)
{
    controlFamilies.controls->ModuleSlider_SetRangeMaxBlankPixels (h, pixels);
}

// One of two overloads told apart by their argument count. This one sends no value, so the family
// has to take it from the slider that the handle stands for.
double KXHostImpl::ModuleSlider_GetValueToProportionOfLength (KXHandle h)
{
    return controlFamilies.controls->ModuleSlider_GetValueToProportionOfLength (h);
}

double KXHostImpl::ModuleSlider_GetValueToProportionOfLength (KXHandle h, double value)
{
    // The value must stay in this argument list. Without it the line would still compile, pick the
    // handle-only overload, and ignore the number the caller asked about.
    return controlFamilies.controls->ModuleSlider_GetValueToProportionOfLength (h, value);
}

// Runs in the opposite direction to the pair above: a proportion goes in and a value comes out.
// Both are doubles, so the compiler cannot notice a caller who mixes up the directions.
double KXHostImpl::ModuleSlider_GetProportionOfLengthToValue (KXHandle h, double proportion)
{
    return controlFamilies.controls->ModuleSlider_GetProportionOfLengthToValue (h, proportion);
}

// Only the starting position is given here, not the number of positions. A caller who needs that
// count asks for it with ModuleSwitch_GetNumStates once there is a handle.
KXHandle KXHostImpl::ModuleSwitch_CreateSwitchGUIObject (ModuleSwitch* record, int initialPosition)
{
    return controlFamilies.controls->ModuleSwitch_CreateSwitchGUIObject (record, initialPosition);
}

int KXHostImpl::ModuleSwitch_GetNumStates (KXHandle h)
{
    return controlFamilies.controls->ModuleSwitch_GetNumStates (h);
}

void KXHostImpl::ModuleSwitch_SetMouseSensitivity (KXHandle h, double sensitivity)
{
    controlFamilies.controls->ModuleSwitch_SetMouseSensitivity (h, sensitivity);
}

// Takes the same kind of int as the creator's initialPosition, for use after the switch exists.
void KXHostImpl::ModuleSwitch_SetInitialState (KXHandle h, int position)
{
    controlFamilies.controls->ModuleSwitch_SetInitialState (h, position);
}

// Vertical and flag are neighbouring bools, so exchanging them compiles. The order here must match
// the family's signature exactly.
KXHandle KXHostImpl::ModuleScrollbar_CreateScrollbarGUIObject (ModuleScrollbar* record, bool vertical, bool flag)
{
    return controlFamilies.controls->ModuleScrollbar_CreateScrollbarGUIObject (record, vertical, flag);
}

// Scroll bar bounds are ints, unlike the slider's doubles. A fractional bound is cut at the call
// itself, so 2.7 has become 2 before this function runs.
void KXHostImpl::ModuleScrollbar_SetRange (KXHandle h, int minimum, int maximum)
{
    controlFamilies.controls->ModuleScrollbar_SetRange (h, minimum, maximum);
}

void KXHostImpl::ModuleScrollbar_SetThumbSize (KXHandle h, int size)
{
    controlFamilies.controls->ModuleScrollbar_SetThumbSize (h, size);
}

void KXHostImpl::ModuleScrollbar_SetSingleStepSize (KXHandle h, int step)
{
    controlFamilies.controls->ModuleScrollbar_SetSingleStepSize (h, step);
}

void KXHostImpl::ModuleScrollbar_ScrollTo (KXHandle h, int position)
{
    controlFamilies.controls->ModuleScrollbar_ScrollTo (h, position);
}

// Channels are ints, so a number outside 0 to 255 reaches the family unaltered, and any limiting
// has to happen there.
void KXHostImpl::ModuleScrollbar_SetThumbColor (KXHandle h, int red, int green, int blue, int alpha)
{
    controlFamilies.controls->ModuleScrollbar_SetThumbColor (h, red, green, blue, alpha);
}

void KXHostImpl::ModuleScrollbar_SetBackgroundColor (KXHandle h, int red, int green, int blue, int alpha)
{
    controlFamilies.controls->ModuleScrollbar_SetBackgroundColor (h, red, green, blue, alpha);
}

// This size is a double while ModuleScrollbar_SetThumbSize takes an int, so a fractional corner
// survives the trip and a fractional thumb size does not.
void KXHostImpl::ModuleScrollbar_SetThumbCornerSize (KXHandle h, double size)
{
    controlFamilies.controls->ModuleScrollbar_SetThumbCornerSize (h, size);
}

// The group id is a long, which has 32 bits on Windows and 64 on 64-bit macOS and Linux. An id
// meant to work on all of them has to fit in 32 bits.
KXHandle KXHostImpl::ModuleToggle_CreateToggleGUIObject (ModuleToggle* record, bool initialState, long radioGroupId)
{
    return controlFamilies.controls->ModuleToggle_CreateToggleGUIObject (record, initialState, radioGroupId);
}

void KXHostImpl::ModuleToggle_SetButtonToggledStateImageOverlay (KXHandle h, const char* resourceName, int state)
{
    controlFamilies.controls->ModuleToggle_SetButtonToggledStateImageOverlay (h, resourceName, state);
}

// Five ints stand in a row with the state at the end: (h, 255, 0, 0, 128, 2) means red 255, alpha
// 128 and state 2. Putting the state first would compile and shift every channel by one place.
void KXHostImpl::ModuleToggle_SetToggledOverlayStateTextColor (KXHandle h, int red, int green, int blue, int alpha,
                                                               int state)
{
    controlFamilies.controls->ModuleToggle_SetToggledOverlayStateTextColor (h, red, green, blue, alpha, state);
}

// The offset for the minimum comes first, whichever end of the slider that is on screen. Like the
// other slider calls it goes through the controls object.
void KXHostImpl::ModuleSlider_SetVerticalSliderThumbOffsets (KXHandle h, int atMinimum, int atMaximum)
{
    controlFamilies.controls->ModuleSlider_SetVerticalSliderThumbOffsets (h, atMinimum, atMaximum);
}

// Here the order is by screen position, top then bottom, whereas the offsets above are ordered by
// value.
void KXHostImpl::ModuleSlider_SetVerticalSliderThumbMargins (KXHandle h, int top, int bottom)
{
    controlFamilies.controls->ModuleSlider_SetVerticalSliderThumbMargins (h, top, bottom);
}

// The parameter name restrict is an ordinary identifier in C++ but a keyword in C, so this
// signature cannot be copied into a C header as it stands.
void KXHostImpl::ModuleSlider_SetRestrictHitTestToThumbTrack (KXHandle h, bool restrict)
{
    controlFamilies.controls->ModuleSlider_SetRestrictHitTestToThumbTrack (h, restrict);
}

// The order is left, right, top, bottom. It differs from juce::BorderSize, whose constructor takes
// top, left, bottom, right, so margins copied from one to the other must be rearranged.
void KXHostImpl::ModuleSlider_SetHitTestAreaMargins (KXHandle h, int left, int right, int top, int bottom)
{
    controlFamilies.controls->ModuleSlider_SetHitTestAreaMargins (h, left, right, top, bottom);
}

// The bool is the sole report of how the drag request went, so it has to be passed back and not
// dropped.
bool KXHostImpl::ModuleButton_StartFileDrag (KXHandle h, const char* filePath)
{
    return controlFamilies.controls->ModuleButton_StartFileDrag (h, filePath);
}

//==============================================================================
// The curve family.
KXHandle KXHostImpl::ModuleCurve_CreateCurveGUIObject (ModuleCurve* record)
{
    // Curves have an operations object of their own, so a curve's handle belongs with the
    // ModuleCurve calls below and not with those of the controls group.
    return controlFamilies.curve->ModuleCurve_CreateCurveGUIObject (record);
}

// The names a and b do not tell which bound is which, so keep the order as it is; reversing the
// two would compile and change what the family receives.
void KXHostImpl::ModuleCurve_SetRange (KXHandle h, float a, float b)
{
    controlFamilies.curve->ModuleCurve_SetRange (h, a, b);
}

void KXHostImpl::ModuleCurve_SetStartValue (KXHandle h, float value)
{
    controlFamilies.curve->ModuleCurve_SetStartValue (h, value);
}

void KXHostImpl::ModuleCurve_SetEndValue (KXHandle h, float value)
{
    controlFamilies.curve->ModuleCurve_SetEndValue (h, value);
}

// Both coordinates and the flag are sent at once, so a point never reaches the family with a new x
// and an old y.
void KXHostImpl::ModuleCurve_SetControlPoint1 (KXHandle h, float x, float y, bool flag)
{
    controlFamilies.curve->ModuleCurve_SetControlPoint1 (h, x, y, flag);
}

void KXHostImpl::ModuleCurve_SetControlPoint2 (KXHandle h, float x, float y, bool flag)
{
    controlFamilies.curve->ModuleCurve_SetControlPoint2 (h, x, y, flag);
}

void KXHostImpl::ModuleCurve_SetCurveThickness (KXHandle h, float thickness)
{
    controlFamilies.curve->ModuleCurve_SetCurveThickness (h, thickness);
}

// A float here, while the border sizes of labels, ellipses and rectangles are whole pixels, so a
// curve border of 1.5 arrives undamaged.
void KXHostImpl::ModuleCurve_SetBorderSize (KXHandle h, float size)
{
    controlFamilies.curve->ModuleCurve_SetBorderSize (h, size);
}

void KXHostImpl::ModuleCurve_SetHasRoundedCorners (KXHandle h, bool rounded)
{
    controlFamilies.curve->ModuleCurve_SetHasRoundedCorners (h, rounded);
}

void KXHostImpl::ModuleCurve_SetEditable (KXHandle h, bool editable)
{
    controlFamilies.curve->ModuleCurve_SetEditable (h, editable);
}

void KXHostImpl::ModuleCurve_SetHorizontal (KXHandle h, bool horizontal)
{
    controlFamilies.curve->ModuleCurve_SetHorizontal (h, horizontal);
}

// One call carries one colour and one state value. The curve, border and dotted line calls work
// the same way, so a full colour scheme takes a series of calls.
void KXHostImpl::ModuleCurve_SetBackgroundColor (KXHandle h, juce::Colour colour, TCurveMouseState state)
{
    controlFamilies.curve->ModuleCurve_SetBackgroundColor (h, colour, state);
}

void KXHostImpl::ModuleCurve_SetCurveColor (KXHandle h, juce::Colour colour, TCurveMouseState state)
{
    controlFamilies.curve->ModuleCurve_SetCurveColor (h, colour, state);
}

void KXHostImpl::ModuleCurve_SetBorderColor (KXHandle h, juce::Colour colour, TCurveMouseState state)
{
    controlFamilies.curve->ModuleCurve_SetBorderColor (h, colour, state);
}

void KXHostImpl::ModuleCurve_SetDottedLineColor (KXHandle h, juce::Colour colour, TCurveMouseState state)
{
    controlFamilies.curve->ModuleCurve_SetDottedLineColor (h, colour, state);
}

void KXHostImpl::ModuleCurve_SetCurveType (KXHandle h, TCurveType type)
{
    controlFamilies.curve->ModuleCurve_SetCurveType (h, type);
}

// Exists for the first control point; this group has no matching call for the second one.
void KXHostImpl::ModuleCurve_SetControlPoint1EditType (KXHandle h, TCurveEditType type)
{
    controlFamilies.curve->ModuleCurve_SetControlPoint1EditType (h, type);
}

bool KXHostImpl::ModuleCurve_IsEditable (KXHandle h)
{
    return controlFamilies.curve->ModuleCurve_IsEditable (h);
}

bool KXHostImpl::ModuleCurve_IsHorizontal (KXHandle h)
{
    return controlFamilies.curve->ModuleCurve_IsHorizontal (h);
}

// Reads the setting that ModuleCurve_SetControlPoint1EditType sends. The getter shortens Point to
// Pt, so a search for the setter's wording will miss it.
TCurveEditType KXHostImpl::ModuleCurve_GetControlPt1EditType (KXHandle h)
{
    return controlFamilies.curve->ModuleCurve_GetControlPt1EditType (h);
}

TCurveType KXHostImpl::ModuleCurve_GetCurveType (KXHandle h)
{
    return controlFamilies.curve->ModuleCurve_GetCurveType (h);
}

// The results come back through the two references, and nothing is written to them here. A default
// juce::Point<float> is (0, 0), so callers have a defined value even if the family leaves the
// points untouched.
void KXHostImpl::ModuleCurve_GetControlPoints (KXHandle h, juce::Point<float>& p1, juce::Point<float>& p2)
{
    controlFamilies.curve->ModuleCurve_GetControlPoints (h, p1, p2);
}

void KXHostImpl::ModuleCurve_GetStartAndEndPoints (KXHandle h, juce::Point<float>& start, juce::Point<float>& end)
{
    controlFamilies.curve->ModuleCurve_GetStartAndEndPoints (h, start, end);
}

// Unlike the calls that fill juce::Point objects, this one fills four plain floats, which have no
// starting value of their own. Callers do well to initialise them in case the family writes
// nothing.
void KXHostImpl::ModuleCurve_GetNormalizedControlPts (KXHandle h, float& x1, float& y1, float& x2, float& y2)
{
    controlFamilies.curve->ModuleCurve_GetNormalizedControlPts (h, x1, y1, x2, y2);
}

// Returned by value, so the caller owns the point and nothing ties it to the curve afterwards.
juce::Point<float> KXHostImpl::ModuleCurve_GetCurvePositionNormalized (KXHandle h, float position)
{
    return controlFamilies.curve->ModuleCurve_GetCurvePositionNormalized (h, position);
}

// Has the same signature as the normalized form above, so taking one for the other compiles. The
// difference lies entirely in the family's result.
juce::Point<float> KXHostImpl::ModuleCurve_GetCurvePosition (KXHandle h, float position)
{
    return controlFamilies.curve->ModuleCurve_GetCurvePosition (h, position);
}

//==============================================================================
// The knob family.
KXHandle KXHostImpl::ModuleKnob_CreateKnobGUIObject (ModuleKnob* record, double minimum, double maximum,
                                                     double defaultValue)
{
    // The creator takes no step count and no pan flag. Those first travel with
    // ModuleKnob_SetKnobRange.
    return controlFamilies.knob->ModuleKnob_CreateKnobGUIObject (record, minimum, maximum, defaultValue);
}

// The parameters are named in degrees and no conversion happens here. JUCE's rotation and arc
// functions work in radians, where 180 degrees is about 3.1416, so the unit matters to whoever
// draws with these numbers.
void KXHostImpl::ModuleKnob_SetKnobParams (KXHandle h, float startDegrees, float endDegrees)
{
    controlFamilies.knob->ModuleKnob_SetKnobParams (h, startDegrees, endDegrees);
}

void KXHostImpl::ModuleKnob_SetMouseSensitivity (KXHandle h, double sensitivity)
{
    controlFamilies.knob->ModuleKnob_SetMouseSensitivity (h, sensitivity);
}

// The pan flag sits between the default value and the steps, unlike the slider's range call. Bool
// and int convert into each other silently: passing 5 and true in the wrong order would arrive as
// panLike true and steps 1.
void KXHostImpl::ModuleKnob_SetKnobRange (KXHandle h, double minimum, double maximum, double defaultValue, bool panLike,
                                          int steps)
{
    controlFamilies.knob->ModuleKnob_SetKnobRange (h, minimum, maximum, defaultValue, panLike, steps);
}

void KXHostImpl::ModuleKnob_SetRingSkin (KXHandle h, const char* skinName)
{
    controlFamilies.knob->ModuleKnob_SetRingSkin (h, skinName);
}

// The flag and the ring's own value are sent by separate calls, so switching this does not send a
// ring value along with it.
void KXHostImpl::ModuleKnob_SetKnobAdjustsRing (KXHandle h, bool adjustsRing)
{
    controlFamilies.knob->ModuleKnob_SetKnobAdjustsRing (h, adjustsRing);
}

void KXHostImpl::ModuleKnob_SetRingValue (KXHandle h, double value)
{
    controlFamilies.knob->ModuleKnob_SetRingValue (h, value);
}

// Same signature as the slider's skew call but a different operations object, so the prefix must
// match the kind of component the handle was made for.
void KXHostImpl::ModuleKnob_SetRangeSkewValue (KXHandle h, double skew, bool symmetric)
{
    controlFamilies.knob->ModuleKnob_SetRangeSkewValue (h, skew, symmetric);
}

void KXHostImpl::ModuleKnob_SetMidpointValue (KXHandle h, double midpoint)
{
    controlFamilies.knob->ModuleKnob_SetMidpointValue (h, midpoint);
}

// Sends the handle alone, as the slider's shorter overload does, so the family supplies the value
// to convert.
double KXHostImpl::ModuleKnob_GetValueToProportionOfLength (KXHandle h)
{
    return controlFamilies.knob->ModuleKnob_GetValueToProportionOfLength (h);
}

double KXHostImpl::ModuleKnob_GetValueToProportionOfLength (KXHandle h, double value)
{
    // Dropping the value here would silently select the overload above and answer for the knob's
    // own value instead of the one asked about.
    return controlFamilies.knob->ModuleKnob_GetValueToProportionOfLength (h, value);
}

double KXHostImpl::ModuleKnob_GetProportionOfLengthToValue (KXHandle h, double proportion)
{
    return controlFamilies.knob->ModuleKnob_GetProportionOfLengthToValue (h, proportion);
}

// All three flags go in every call, so a caller who wants to change one layer has to repeat the
// settings of the other two.
void KXHostImpl::ModuleKnob_SetLayersRotatable (KXHandle h, bool back, bool top, bool topmost)
{
    controlFamilies.knob->ModuleKnob_SetLayersRotatable (h, back, top, topmost);
}

//==============================================================================
// The canvas family.
KXHandle KXHostImpl::ModuleCanvas_CreateImageGUIObject (ModuleCanvas* record, int width, int height)
{
    // The name after the prefix is the same as the image family's creator. What separates them is
    // the prefix, the record type and the two dimensions given here.
    return displayFamilies.canvas->ModuleCanvas_CreateImageGUIObject (record, width, height);
}

void KXHostImpl::ModuleCanvas_SetHighDensity (KXHandle h, bool highDensity)
{
    displayFamilies.canvas->ModuleCanvas_SetHighDensity (h, highDensity);
}

// Takes no area, so it stands for the whole canvas. ModuleCanvas_InvalidateRect is the form for a
// part of it.
void KXHostImpl::ModuleCanvas_Invalidate (KXHandle h)
{
    displayFamilies.canvas->ModuleCanvas_Invalidate (h);
}

// The last two numbers are a size and not a corner: (h, 20, 10, 30, 15) describes an area that
// ends at x = 50 and y = 25.
void KXHostImpl::ModuleCanvas_InvalidateRect (KXHandle h, int x, int y, int width, int height)
{
    displayFamilies.canvas->ModuleCanvas_InvalidateRect (h, x, y, width, height);
}

//==============================================================================
// The digit display family.
KXHandle KXHostImpl::ModuleDigitalCounter_CreateDigitalCounterGUIObject (ModuleDigitalCounter* record, int numDigits)
{
    // The number of digits is given here, and no other call in this group changes it.
    return displayFamilies.digitalCounter->ModuleDigitalCounter_CreateDigitalCounterGUIObject (record, numDigits);
}

void KXHostImpl::ModuleDigitalCounter_ClearDigitsBars (KXHandle h, int digit)
{
    displayFamilies.digitalCounter->ModuleDigitalCounter_ClearDigitsBars (h, digit);
}

// The digit comes before the mask and both are ints, so an exchange compiles. The mask's bits are
// passed on without any being added or removed.
void KXHostImpl::ModuleDigitalCounter_SetDigitsBars (KXHandle h, int digit, int mask)
{
    displayFamilies.digitalCounter->ModuleDigitalCounter_SetDigitsBars (h, digit, mask);
}

void KXHostImpl::ModuleDigitalCounter_SetJustificationFlags (KXHandle h, TextJustification justification)
{
    displayFamilies.digitalCounter->ModuleDigitalCounter_SetJustificationFlags (h, justification);
}

//==============================================================================
// The image family.
KXHandle KXHostImpl::ModuleImage_CreateImageGUIObject (ModuleImage* record, bool animation)
{
    // Whether the object is an animation is stated at creation, and none of the later image calls
    // carries that flag again.
    return displayFamilies.image->ModuleImage_CreateImageGUIObject (record, animation);
}

void KXHostImpl::ModuleImage_SetCurrentImage (KXHandle h, const char* name)
{
    displayFamilies.image->ModuleImage_SetCurrentImage (h, name);
}

void KXHostImpl::ModuleImage_AddNewImage (KXHandle h, const char* name)
{
    displayFamilies.image->ModuleImage_AddNewImage (h, name);
}

void KXHostImpl::ModuleImage_AddImageFromMemory (KXHandle h, const void* data, long size)
{
    // The size must describe the memory behind data, since nothing here can verify it. No copy is
    // made at this level, so how long the memory has to stay valid depends on the image family.
    displayFamilies.image->ModuleImage_AddImageFromMemory (h, data, size);
}

void KXHostImpl::ModuleImage_Clear (KXHandle h)
{
    displayFamilies.image->ModuleImage_Clear (h);
}

int KXHostImpl::ModuleImage_GetNumberOfFrames (KXHandle h)
{
    return displayFamilies.image->ModuleImage_GetNumberOfFrames (h);
}

// The frame number is not compared here with ModuleImage_GetNumberOfFrames; the handling of one
// outside the range is left to the family.
void KXHostImpl::ModuleImage_SetCurrentFrame (KXHandle h, int frame)
{
    displayFamilies.image->ModuleImage_SetCurrentFrame (h, frame);
}

int KXHostImpl::ModuleImage_GetCurrentFrame (KXHandle h)
{
    return displayFamilies.image->ModuleImage_GetCurrentFrame (h);
}

void KXHostImpl::ModuleImage_SetAnimationSpeed (KXHandle h, int milliseconds, bool now)
{
    displayFamilies.image->ModuleImage_SetAnimationSpeed (h, milliseconds, now);
}

// Carries nothing but the loop flag. Mode and speed have calls of their own,
// ModuleImage_SetAnimateMode and ModuleImage_SetAnimationSpeed, while ModuleImage_StartAnimation
// takes all of these and a start frame together.
void KXHostImpl::ModuleImage_Animate (KXHandle h, bool loop)
{
    displayFamilies.image->ModuleImage_Animate (h, loop);
}

void KXHostImpl::ModuleImage_SetAnimateMode (KXHandle h, AnimationMode mode)
{
    displayFamilies.image->ModuleImage_SetAnimateMode (h, mode);
}

// Loop, milliseconds and startFrame follow one another and convert silently between bool and int,
// so an argument out of place would compile. Keep this order in step with the family's.
void KXHostImpl::ModuleImage_StartAnimation (KXHandle h, AnimationMode mode, bool loop, int milliseconds,
                                             int startFrame)
{
    displayFamilies.image->ModuleImage_StartAnimation (h, mode, loop, milliseconds, startFrame);
}

// Two results come back: the data pointer as the return value and its length through size. The
// name has to be kept as well, because ModuleImage_FreeImageResource is told what to release by
// name and not by pointer.
const char* KXHostImpl::ModuleImage_GetImageResource (KXHandle h, const char* name, int& size)
{
    return displayFamilies.image->ModuleImage_GetImageResource (h, name, size);
}

void KXHostImpl::ModuleImage_FreeImageResource (KXHandle h, const char* name)
{
    displayFamilies.image->ModuleImage_FreeImageResource (h, name);
}

// Passes a normal and a high-resolution name in one call, so the family gets the pair together.
// ModuleImage_SetCurrentImage is the form with a single name.
void KXHostImpl::ModuleImage_SetCurrentImages (KXHandle h, const char* name, const char* highResolutionName)
{
    displayFamilies.image->ModuleImage_SetCurrentImages (h, name, highResolutionName);
}

void KXHostImpl::ModuleImage_AddNewImagePair (KXHandle h, const char* name, const char* highResolutionName)
{
    displayFamilies.image->ModuleImage_AddNewImagePair (h, name, highResolutionName);
}

//==============================================================================
// The LED family.
KXHandle KXHostImpl::ModuleLED_CreateLEDGUIObject (ModuleLED* record)
{
    return displayFamilies.led->ModuleLED_CreateLEDGUIObject (record);
}

void KXHostImpl::ModuleLED_SetMomentaryBlink (KXHandle h, int milliseconds)
{
    displayFamilies.led->ModuleLED_SetMomentaryBlink (h, milliseconds);
}

// Period first, on time second: a period of 1000 with an on time of 250 is written (h, 1000, 250).
// Nothing here makes sure that the on time fits inside the period.
void KXHostImpl::ModuleLED_SetBlinkEvery (KXHandle h, int periodMs, int onMs)
{
    displayFamilies.led->ModuleLED_SetBlinkEvery (h, periodMs, onMs);
}

// Takes no duration, so it is the counterpart to the repeating form above and not a way to set its
// times.
void KXHostImpl::ModuleLED_SetStopBlinking (KXHandle h)
{
    displayFamilies.led->ModuleLED_SetStopBlinking (h);
}

//==============================================================================
// The label family.
KXHandle KXHostImpl::ModuleLabel_CreateLabelGUIObject (ModuleLabel* record, const char* initialText)
{
    // The opening text is part of creation; later text goes through ModuleLabel_SetNativeText.
    return displayFamilies.label->ModuleLabel_CreateLabelGUIObject (record, initialText);
}

void KXHostImpl::ModuleLabel_SetNativeText (KXHandle h, const char* text)
{
    displayFamilies.label->ModuleLabel_SetNativeText (h, text);
}

void KXHostImpl::ModuleLabel_SetTextColor (KXHandle h, int red, int green, int blue, int alpha)
{
    displayFamilies.label->ModuleLabel_SetTextColor (h, red, green, blue, alpha);
}

void KXHostImpl::ModuleLabel_SetBackgroundColor (KXHandle h, int red, int green, int blue, int alpha)
{
    displayFamilies.label->ModuleLabel_SetBackgroundColor (h, red, green, blue, alpha);
}

void KXHostImpl::ModuleLabel_SetBorderColor (KXHandle h, int red, int green, int blue, int alpha)
{
    displayFamilies.label->ModuleLabel_SetBorderColor (h, red, green, blue, alpha);
}

void KXHostImpl::ModuleLabel_SetEditBackColor (KXHandle h, int red, int green, int blue, int alpha)
{
    displayFamilies.label->ModuleLabel_SetEditBackColor (h, red, green, blue, alpha);
}

// The same argument order as the button's overlay font call, with the third one named height
// instead of size. It is an int, so a fractional height is cut before it arrives.
void KXHostImpl::ModuleLabel_SetFont (KXHandle h, const char* fontName, int height, bool bold, bool italic)
{
    displayFamilies.label->ModuleLabel_SetFont (h, fontName, height, bold, italic);
}

// A juce::Justification is a small set of bit flags passed by value. For example, centred is
// horizontallyCentred (4) plus verticallyCentred (32), which makes 36.
void KXHostImpl::ModuleLabel_SetJustificationFlags (KXHandle h, juce::Justification justification)
{
    displayFamilies.label->ModuleLabel_SetJustificationFlags (h, justification);
}

void KXHostImpl::ModuleLabel_SetTextHoverColor (KXHandle h, int red, int green, int blue, int alpha)
{
    displayFamilies.label->ModuleLabel_SetTextHoverColor (h, red, green, blue, alpha);
}

// The hover colour and the flag for having one are separate calls, and this layer does not send
// the flag when a colour is set. A caller who wants a custom hover colour should make both.
void KXHostImpl::ModuleLabel_SetHasCustomTextHoverColor (KXHandle h, bool hasCustom)
{
    displayFamilies.label->ModuleLabel_SetHasCustomTextHoverColor (h, hasCustom);
}

void KXHostImpl::ModuleLabel_SetIsNumberEditor (KXHandle h, bool isNumberEditor)
{
    displayFamilies.label->ModuleLabel_SetIsNumberEditor (h, isNumberEditor);
}

// Range, interval and mouse wheel use each have their own call beside
// ModuleLabel_SetIsNumberEditor, and none of these sends the number editor flag itself. The bounds
// are whole numbers.
void KXHostImpl::ModuleLabel_SetNumberEditorRange (KXHandle h, int minimum, int maximum)
{
    displayFamilies.label->ModuleLabel_SetNumberEditorRange (h, minimum, maximum);
}

void KXHostImpl::ModuleLabel_SetNumberEditorInterval (KXHandle h, int interval)
{
    displayFamilies.label->ModuleLabel_SetNumberEditorInterval (h, interval);
}

void KXHostImpl::ModuleLabel_SetNumberEditorUsesMouseWheel (KXHandle h, bool usesWheel)
{
    displayFamilies.label->ModuleLabel_SetNumberEditorUsesMouseWheel (h, usesWheel);
}

void KXHostImpl::ModuleLabel_SetEditTextColor (KXHandle h, int red, int green, int blue, int alpha)
{
    displayFamilies.label->ModuleLabel_SetEditTextColor (h, red, green, blue, alpha);
}

void KXHostImpl::ModuleLabel_SetEditOutlineColor (KXHandle h, int red, int green, int blue, int alpha)
{
    displayFamilies.label->ModuleLabel_SetEditOutlineColor (h, red, green, blue, alpha);
}

void KXHostImpl::ModuleLabel_SetBorderSize (KXHandle h, int pixels)
{
    displayFamilies.label->ModuleLabel_SetBorderSize (h, pixels);
}

// Single click comes first, then double click, the same order as in juce::Label::setEditable.
// JUCE's third argument, about losing focus, has no place in this call.
void KXHostImpl::ModuleLabel_SetEditable (KXHandle h, bool onSingleClick, bool onDoubleClick)
{
    displayFamilies.label->ModuleLabel_SetEditable (h, onSingleClick, onDoubleClick);
}

void KXHostImpl::ModuleLabel_SetMultiLineEdit (KXHandle h, bool multiLine)
{
    displayFamilies.label->ModuleLabel_SetMultiLineEdit (h, multiLine);
}

// The scale is a double while kerning and leading are floats, so those two lose precision at the
// call when given a double.
void KXHostImpl::ModuleLabel_SetHorizontalScale (KXHandle h, double scale)
{
    displayFamilies.label->ModuleLabel_SetHorizontalScale (h, scale);
}

void KXHostImpl::ModuleLabel_SetKerning (KXHandle h, float kerning)
{
    displayFamilies.label->ModuleLabel_SetKerning (h, kerning);
}

void KXHostImpl::ModuleLabel_SetLeading (KXHandle h, float leading)
{
    displayFamilies.label->ModuleLabel_SetLeading (h, leading);
}

void KXHostImpl::ModuleLabel_SetMaxLines (KXHandle h, int maxLines)
{
    displayFamilies.label->ModuleLabel_SetMaxLines (h, maxLines);
}

//==============================================================================
// The line family.
KXHandle KXHostImpl::ModuleLine_CreateLineGUIObject (ModuleLine* record)
{
    // Colour, width, positions and arrow are not arguments here; each has its own call that needs
    // the handle returned by this one.
    return displayFamilies.line->ModuleLine_CreateLineGUIObject (record);
}

void KXHostImpl::ModuleLine_SetLineColor (KXHandle h, int red, int green, int blue, int alpha)
{
    displayFamilies.line->ModuleLine_SetLineColor (h, red, green, blue, alpha);
}

void KXHostImpl::ModuleLine_SetLineWidth (KXHandle h, float width)
{
    displayFamilies.line->ModuleLine_SetLineWidth (h, width);
}

void KXHostImpl::ModuleLine_SetStartPosition (KXHandle h, int x, int y)
{
    displayFamilies.line->ModuleLine_SetStartPosition (h, x, y);
}

void KXHostImpl::ModuleLine_SetEndPosition (KXHandle h, int x, int y)
{
    displayFamilies.line->ModuleLine_SetEndPosition (h, x, y);
}

// Sends both ends at once. Moving a line with ModuleLine_SetStartPosition and
// ModuleLine_SetEndPosition takes two calls, and between them the family knows one new end and one
// old one.
void KXHostImpl::ModuleLine_SetPosition (KXHandle h, int startX, int startY, int endX, int endY)
{
    displayFamilies.line->ModuleLine_SetPosition (h, startX, startY, endX, endY);
}

// Sends just the flag; the arrow's width and length go separately and keep their fractions, being
// floats.
void KXHostImpl::ModuleLine_SetHasArrow (KXHandle h, bool hasArrow)
{
    displayFamilies.line->ModuleLine_SetHasArrow (h, hasArrow);
}

void KXHostImpl::ModuleLine_SetArrowWidth (KXHandle h, float width)
{
    displayFamilies.line->ModuleLine_SetArrowWidth (h, width);
}

void KXHostImpl::ModuleLine_SetArrowLength (KXHandle h, float length)
{
    displayFamilies.line->ModuleLine_SetArrowLength (h, length);
}

//==============================================================================
// The needle and bar meter families.
KXHandle KXHostImpl::ModuleAnalogVUMeter_CreateAnalogVUMeterGUIObject (ModuleAnalogVUMeter* record)
{
    // The two kinds of meter share one operations object, and creating them is all that this layer
    // asks of it.
    return displayFamilies.meters->ModuleAnalogVUMeter_CreateAnalogVUMeterGUIObject (record);
}

KXHandle KXHostImpl::ModuleVUMeter_CreateVUMeterGUIObject (ModuleVUMeter* record)
{
    return displayFamilies.meters->ModuleVUMeter_CreateVUMeterGUIObject (record);
}

//==============================================================================
// The ellipse and rectangle families.
KXHandle KXHostImpl::ModuleEllipse_CreateEllipseGUIObject (ModuleEllipse* record)
{
    // Ellipses and rectangles share the shapes object. Their handles have one type, so nothing
    // here stops an ellipse's handle from being passed to a rectangle call.
    return displayFamilies.shapes->ModuleEllipse_CreateEllipseGUIObject (record);
}

void KXHostImpl::ModuleEllipse_SetEllipseColor (KXHandle h, int red, int green, int blue, int alpha)
{
    displayFamilies.shapes->ModuleEllipse_SetEllipseColor (h, red, green, blue, alpha);
}

void KXHostImpl::ModuleEllipse_SetBorderColor (KXHandle h, int red, int green, int blue, int alpha)
{
    displayFamilies.shapes->ModuleEllipse_SetBorderColor (h, red, green, blue, alpha);
}

void KXHostImpl::ModuleEllipse_SetBorderSize (KXHandle h, int pixels)
{
    displayFamilies.shapes->ModuleEllipse_SetBorderSize (h, pixels);
}

KXHandle KXHostImpl::ModuleRectangle_CreateRectangleGUIObject (ModuleRectangle* record)
{
    return displayFamilies.shapes->ModuleRectangle_CreateRectangleGUIObject (record);
}

void KXHostImpl::ModuleRectangle_SetRectangleColor (KXHandle h, int red, int green, int blue, int alpha)
{
    displayFamilies.shapes->ModuleRectangle_SetRectangleColor (h, red, green, blue, alpha);
}

void KXHostImpl::ModuleRectangle_SetBorderColor (KXHandle h, int red, int green, int blue, int alpha)
{
    displayFamilies.shapes->ModuleRectangle_SetBorderColor (h, red, green, blue, alpha);
}

void KXHostImpl::ModuleRectangle_SetBorderSize (KXHandle h, int pixels)
{
    displayFamilies.shapes->ModuleRectangle_SetBorderSize (h, pixels);
}

// Rectangles have this call and ellipses have none. The size is in whole pixels, while the scroll
// bar's corner size is a double.
void KXHostImpl::ModuleRectangle_SetCornerSize (KXHandle h, int pixels)
{
    displayFamilies.shapes->ModuleRectangle_SetCornerSize (h, pixels);
}

//==============================================================================
// The audio clip family.
KXHandle KXHostImpl::ModuleSound_CreateSoundObject (ModuleSound* record)
{
    // The new object is given no audio here. One of the load calls below supplies it, and the
    // handle returned here is what they need.
    return displayFamilies.sound->ModuleSound_CreateSoundObject (record);
}

// The bool is how a failed load becomes known, as with the other load calls. The size is an int,
// whereas the image family's memory call takes a long.
bool KXHostImpl::ModuleSound_LoadFromMemory (KXHandle h, const void* data, int size)
{
    return displayFamilies.sound->ModuleSound_LoadFromMemory (h, data, size);
}

bool KXHostImpl::ModuleSound_LoadFromFile (KXHandle h, const char* path)
{
    return displayFamilies.sound->ModuleSound_LoadFromFile (h, path);
}

bool KXHostImpl::ModuleSound_LoadFromResource (KXHandle h, const char* resourceName)
{
    return displayFamilies.sound->ModuleSound_LoadFromResource (h, resourceName);
}

// The rate is an int here but a double in ModuleSound_SampleRate and
// ModuleSound_SetOutputSampleRate, so a fractional rate is cut on the way in. The sample pointers
// are not const, so the signature lets the family write to them.
bool KXHostImpl::ModuleSound_LoadAudioData (KXHandle h, float* left, float* right, int numSamples, int sampleRate)
{
    return displayFamilies.sound->ModuleSound_LoadAudioData (h, left, right, numSamples, sampleRate);
}

// Only a pointer comes back and no copy is made here, so the text lives as long as the sound
// family allows. A caller who needs it later should copy it after testing the pointer.
const char* KXHostImpl::ModuleSound_GetMetaDataValue (KXHandle h, const char* key)
{
    return displayFamilies.sound->ModuleSound_GetMetaDataValue (h, key);
}

// The count comes before the buffers, the reverse of ModuleSound_LoadAudioData. It is the one
// length sent along, so both arrays must have room for that many floats; the int result goes back
// to the caller as it is.
int KXHostImpl::ModuleSound_ReadSamples (KXHandle h, int numSamples, float* left, float* right)
{
    return displayFamilies.sound->ModuleSound_ReadSamples (h, numSamples, left, right);
}

int KXHostImpl::ModuleSound_NumSamples (KXHandle h)
{
    return displayFamilies.sound->ModuleSound_NumSamples (h);
}

double KXHostImpl::ModuleSound_SampleRate (KXHandle h)
{
    return displayFamilies.sound->ModuleSound_SampleRate (h);
}

void KXHostImpl::ModuleSound_SetResampling (KXHandle h, bool resampling)
{
    displayFamilies.sound->ModuleSound_SetResampling (h, resampling);
}

bool KXHostImpl::ModuleSound_IsStereo (KXHandle h)
{
    return displayFamilies.sound->ModuleSound_IsStereo (h);
}

int KXHostImpl::ModuleSound_CurrentOffset (KXHandle h)
{
    return displayFamilies.sound->ModuleSound_CurrentOffset (h);
}

// The offset is an int, as in ModuleSound_CurrentOffset, and the bool reports the outcome. No
// comparison with ModuleSound_NumSamples is made before the call goes on.
bool KXHostImpl::ModuleSound_SeekTo (KXHandle h, int offset)
{
    return displayFamilies.sound->ModuleSound_SeekTo (h, offset);
}

bool KXHostImpl::ModuleSound_Looping (KXHandle h)
{
    return displayFamilies.sound->ModuleSound_Looping (h);
}

void KXHostImpl::ModuleSound_SetLooping (KXHandle h, bool looping)
{
    displayFamilies.sound->ModuleSound_SetLooping (h, looping);
}

bool KXHostImpl::ModuleSound_IsPlaying (KXHandle h)
{
    return displayFamilies.sound->ModuleSound_IsPlaying (h);
}

// The release flag is given when playback is started, and no other sound call here changes it
// afterwards, so a caller has to decide at this point.
void KXHostImpl::ModuleSound_Play (KXHandle h, bool releaseWhenStopped)
{
    displayFamilies.sound->ModuleSound_Play (h, releaseWhenStopped);
}

void KXHostImpl::ModuleSound_Stop (KXHandle h)
{
    displayFamilies.sound->ModuleSound_Stop (h);
}

// Has its own call apart from the clip's rate: ModuleSound_SampleRate reads a rate from the
// family, while this one sends an output rate to it.
void KXHostImpl::ModuleSound_SetOutputSampleRate (KXHandle h, double rate)
{
    displayFamilies.sound->ModuleSound_SetOutputSampleRate (h, rate);
}

//==============================================================================
// The waveform view family.
KXHandle KXHostImpl::ModuleSoundView_CreateSoundViewObject (ModuleSoundView* record, bool acceptsClicks,
                                                            int thumbnailResolution)
{
    return displayFamilies.soundView->ModuleSoundView_CreateSoundViewObject (record, acceptsClicks,
                                                                             thumbnailResolution);
}

// Twelve ints form four triples, in the order played, unplayed, background, indicator, with no
// alpha in any of them. Leaving out one number and adding another elsewhere still compiles and
// moves every channel in between, so check the triples when editing.
void KXHostImpl::ModuleSoundView_SetColors (KXHandle h, int playedRed, int playedGreen, int playedBlue, int unplayedRed,
                                            int unplayedGreen, int unplayedBlue, int backRed, int backGreen,
                                            int backBlue, int indicatorRed, int indicatorGreen, int indicatorBlue)
{
    displayFamilies.soundView->ModuleSoundView_SetColors (h, playedRed, playedGreen, playedBlue, unplayedRed,
                                                          unplayedGreen, unplayedBlue, backRed, backGreen, backBlue,
                                                          indicatorRed, indicatorGreen, indicatorBlue);
}

// This call and the three after it send one colour each and add an alpha, which the combined call
// above lacks.
void KXHostImpl::ModuleSoundView_SetPlayedColor (KXHandle h, int red, int green, int blue, int alpha)
{
    displayFamilies.soundView->ModuleSoundView_SetPlayedColor (h, red, green, blue, alpha);
}

void KXHostImpl::ModuleSoundView_SetUnplayedColor (KXHandle h, int red, int green, int blue, int alpha)
{
    displayFamilies.soundView->ModuleSoundView_SetUnplayedColor (h, red, green, blue, alpha);
}

void KXHostImpl::ModuleSoundView_SetBackColor (KXHandle h, int red, int green, int blue, int alpha)
{
    displayFamilies.soundView->ModuleSoundView_SetBackColor (h, red, green, blue, alpha);
}

void KXHostImpl::ModuleSoundView_SetPlayIndicatorColor (KXHandle h, int red, int green, int blue, int alpha)
{
    displayFamilies.soundView->ModuleSoundView_SetPlayIndicatorColor (h, red, green, blue, alpha);
}

//==============================================================================
// The component container family.
void KXHostImpl::ModuleComponent_UpdateGUIValue (KXHandle h, double value, bool reportToAutomation)
{
    // The flag says whether the new value is to be reported to automation, and it goes with the
    // value in the same call, so the choice is made afresh for each update.
    containerFamilies.component->ModuleComponent_UpdateGUIValue (h, value, reportToAutomation);
}

// The parent is a KXHandle but the child is an int, while the container family's similar call
// takes a long. Keep the types as declared, since they must agree with the family's interface.
bool KXHostImpl::ModuleComponent_AddChildComponent (KXHandle parent, int child)
{
    return containerFamilies.component->ModuleComponent_AddChildComponent (parent, child);
}

bool KXHostImpl::ModuleComponent_RemoveChildComponent (KXHandle parent, int child)
{
    return containerFamilies.component->ModuleComponent_RemoveChildComponent (parent, child);
}

void KXHostImpl::ModuleComponent_SetCanBeAutomated (KXHandle h, bool canBeAutomated)
{
    containerFamilies.component->ModuleComponent_SetCanBeAutomated (h, canBeAutomated);
}

void KXHostImpl::ModuleComponent_SetZOrder (KXHandle h, int zOrder)
{
    containerFamilies.component->ModuleComponent_SetZOrder (h, zOrder);
}

void KXHostImpl::ModuleComponent_SetTransparency (KXHandle h, double transparency)
{
    containerFamilies.component->ModuleComponent_SetTransparency (h, transparency);
}

void KXHostImpl::ModuleComponent_SetSkin (KXHandle h, const char* skinName)
{
    containerFamilies.component->ModuleComponent_SetSkin (h, skinName);
}

// Enabled state and visibility travel by separate calls; changing one sends nothing about the
// other.
void KXHostImpl::ModuleComponent_SetEnabled (KXHandle h, bool enabled)
{
    containerFamilies.component->ModuleComponent_SetEnabled (h, enabled);
}

void KXHostImpl::ModuleComponent_SetVisible (KXHandle h, bool visible)
{
    containerFamilies.component->ModuleComponent_SetVisible (h, visible);
}

void KXHostImpl::ModuleComponent_SetPosition (KXHandle h, int x, int y)
{
    containerFamilies.component->ModuleComponent_SetPosition (h, x, y);
}

void KXHostImpl::ModuleComponent_SetSize (KXHandle h, int width, int height)
{
    containerFamilies.component->ModuleComponent_SetSize (h, width, height);
}

void KXHostImpl::ModuleComponent_SetWantsMouseNotifications (KXHandle h, bool wants)
{
    containerFamilies.component->ModuleComponent_SetWantsMouseNotifications (h, wants);
}

// This layer keeps no list of handles, so there is nothing to clear here when a component is
// freed. Any copy of h held by the caller is the caller's to drop.
void KXHostImpl::ModuleComponent_FreeComponent (KXHandle h)
{
    containerFamilies.component->ModuleComponent_FreeComponent (h);
}

void KXHostImpl::ModuleComponent_SetControllerID (KXHandle h, int controllerId)
{
    containerFamilies.component->ModuleComponent_SetControllerID (h, controllerId);
}

// Takes no flag, and no counterpart in this group turns undo back on, so a caller cannot use it as
// a switch.
void KXHostImpl::ModuleComponent_DoNotAllowUndo (KXHandle h)
{
    containerFamilies.component->ModuleComponent_DoNotAllowUndo (h);
}

// Separate from ModuleComponent_SetWantsMouseNotifications: this flag is about the disabled state,
// and neither call sends the other's setting.
void KXHostImpl::ModuleComponent_SendMouseNotificationsWhenDisabled (KXHandle h, bool send)
{
    containerFamilies.component->ModuleComponent_SendMouseNotificationsWhenDisabled (h, send);
}

// Layers are identified by name, so the same text must be used here and in the show, remove and
// child calls that refer to the layer.
void KXHostImpl::ModuleComponentContainer_AddLayer (KXHandle h, const char* layerName)
{
    containerFamilies.componentContainer->ModuleComponentContainer_AddLayer (h, layerName);
}

// It stands below ModuleComponentContainer_AddLayer, but it has to be called first, because every
// other call of this family needs the handle it returns.
KXHandle KXHostImpl::ModuleComponentContainer_CreateComponentContainerGUIObject (ModuleComponentContainer* record)
{
    return containerFamilies.componentContainer->ModuleComponentContainer_CreateComponentContainerGUIObject (record);
}

void KXHostImpl::ModuleComponentContainer_RemoveLayer (KXHandle h, const char* layerName)
{
    containerFamilies.componentContainer->ModuleComponentContainer_RemoveLayer (h, layerName);
}

// Names the layer to show; this group has no call that hides one by name.
void KXHostImpl::ModuleComponentContainer_ShowLayer (KXHandle h, const char* layerName)
{
    containerFamilies.componentContainer->ModuleComponentContainer_ShowLayer (h, layerName);
}

// The child is a long, not a KXHandle, and stands between the container's handle and the layer
// name. Nothing is returned, so the caller gets no sign here of whether the child or the layer was
// found.
void KXHostImpl::ModuleComponentContainer_AddComponentToLayer (KXHandle h, long child, const char* layerName)
{
    containerFamilies.componentContainer->ModuleComponentContainer_AddComponentToLayer (h, child, layerName);
}

void KXHostImpl::ModuleComponentContainer_RemoveComponentFromLayer (KXHandle h, long child, const char* layerName)
{
    containerFamilies.componentContainer->ModuleComponentContainer_RemoveComponentFromLayer (h, child, layerName);
}

// Adds a child without naming a layer and, unlike the layer form, returns a bool.
bool KXHostImpl::ModuleComponentContainer_AddChildComponent (KXHandle h, long child)
{
    return containerFamilies.componentContainer->ModuleComponentContainer_AddChildComponent (h, child);
}

bool KXHostImpl::ModuleComponentContainer_RemoveChildComponent (KXHandle h, long child)
{
    return containerFamilies.componentContainer->ModuleComponentContainer_RemoveChildComponent (h, child);
}

void KXHostImpl::ModuleComponentContainer_ShowAllChildren (KXHandle h)
{
    containerFamilies.componentContainer->ModuleComponentContainer_ShowAllChildren (h);
}

//==============================================================================
// The named layout family.
void KXHostImpl::ModuleLayout_CreateLayoutObject (const char* name, int width, int height)
{
    // Nothing is returned, so the name is the layout's identity from here on. Adding controls,
    // showing and freeing must repeat the same text.
    containerFamilies.layout->ModuleLayout_CreateLayoutObject (name, width, height);
}

void KXHostImpl::ModuleLayout_FreeLayoutObject (const char* name)
{
    containerFamilies.layout->ModuleLayout_FreeLayoutObject (name);
}

// The argument h is the control to be placed and not the layout, which is named by the first
// argument. It is a long here, with the position following as x and then y.
bool KXHostImpl::ModuleLayout_AddChildControl (const char* layoutName, long h, int x, int y)
{
    return containerFamilies.layout->ModuleLayout_AddChildControl (layoutName, h, x, y);
}

void KXHostImpl::ModuleLayout_ShowLayout (const char* name)
{
    containerFamilies.layout->ModuleLayout_ShowLayout (name);
}

//==============================================================================
// The keyboard family.
KXHandle KXHostImpl::ModuleKeyboard_CreateKeyboardGUIObject (ModuleKeyboard* record, int orientation)
{
    // The orientation is an int at creation but a KeyboardOrientation in
    // ModuleKeyboard_SetOrientation. C++ does not turn an int into an enum implicitly, so one
    // variable of type int cannot serve both calls.
    return midiFamilies.keyboard->ModuleKeyboard_CreateKeyboardGUIObject (record, orientation);
}

// Ten colours of one type are told apart by position alone, so exchanging any two compiles. Both
// argument lists have to run from c1 to c10 in the same order as the family's.
void KXHostImpl::ModuleKeyboard_SetKeyboardColors (KXHandle h, juce::Colour c1, juce::Colour c2, juce::Colour c3,
                                                   juce::Colour c4, juce::Colour c5, juce::Colour c6, juce::Colour c7,
                                                   juce::Colour c8, juce::Colour c9, juce::Colour c10)
{
    midiFamilies.keyboard->ModuleKeyboard_SetKeyboardColors (h, c1, c2, c3, c4, c5, c6, c7, c8, c9, c10);
}

// One width and two ratios, all floats. The ratios are not multiplied out here: a width of 20 with
// ratios 0.7 and 0.6 arrives as exactly those three numbers.
void KXHostImpl::ModuleKeyboard_SetKeySizes (KXHandle h, float whiteKeyWidth, float blackKeyWidthRatio,
                                             float blackKeyLengthRatio)
{
    midiFamilies.keyboard->ModuleKeyboard_SetKeySizes (h, whiteKeyWidth, blackKeyWidthRatio, blackKeyLengthRatio);
}

// Lowest comes before highest, with no check on either. MIDI note numbers run from 0 to 127, and
// middle C is 60.
void KXHostImpl::ModuleKeyboard_SetKeyRange (KXHandle h, int lowest, int highest)
{
    midiFamilies.keyboard->ModuleKeyboard_SetKeyRange (h, lowest, highest);
}

void KXHostImpl::ModuleKeyboard_SetScrollButtonsVisible (KXHandle h, bool visible)
{
    midiFamilies.keyboard->ModuleKeyboard_SetScrollButtonsVisible (h, visible);
}

void KXHostImpl::ModuleKeyboard_SetScrollButtonWidth (KXHandle h, int width)
{
    midiFamilies.keyboard->ModuleKeyboard_SetScrollButtonWidth (h, width);
}

// The velocity is a float; JUCE expresses float velocities from 0.0 to 1.0, not as MIDI's 0 to
// 127. No scaling is done here, so a caller holding a MIDI number must know which scale the family
// expects.
void KXHostImpl::ModuleKeyboard_SetVelocity (KXHandle h, float velocity, bool fromPosition)
{
    midiFamilies.keyboard->ModuleKeyboard_SetVelocity (h, velocity, fromPosition);
}

// The number is sent without any shift. JUCE counts MIDI channels from 1 to 16, while the raw
// status byte holds 0 to 15, so a caller working from raw bytes has to mind the difference.
void KXHostImpl::ModuleKeyboard_SetMidiChannel (KXHandle h, int channel)
{
    midiFamilies.keyboard->ModuleKeyboard_SetMidiChannel (h, channel);
}

bool KXHostImpl::ModuleKeyboard_IsNoteOn (KXHandle h, int channel, int note)
{
    return midiFamilies.keyboard->ModuleKeyboard_IsNoteOn (h, channel, note);
}

// Channel comes before note, as in juce::MidiKeyboardState. Both are ints, so note 60 on channel 1
// must be written (h, 1, 60, velocity); the reverse compiles just as well.
void KXHostImpl::ModuleKeyboard_SetNoteOn (KXHandle h, int channel, int note, float velocity)
{
    midiFamilies.keyboard->ModuleKeyboard_SetNoteOn (h, channel, note, velocity);
}

// A note-off takes a velocity too, since MIDI note-off messages carry a release velocity.
void KXHostImpl::ModuleKeyboard_SetNoteOff (KXHandle h, int channel, int note, float velocity)
{
    midiFamilies.keyboard->ModuleKeyboard_SetNoteOff (h, channel, note, velocity);
}

void KXHostImpl::ModuleKeyboard_SetAllNotesOff (KXHandle h, int channel)
{
    midiFamilies.keyboard->ModuleKeyboard_SetAllNotesOff (h, channel);
}

// Text belongs to a single note number. ModuleKeyboard_ClearNoteText addresses one such note, and
// ModuleKeyboard_ClearAllNoteText needs no number.
void KXHostImpl::ModuleKeyboard_SetNoteText (KXHandle h, int note, const char* text)
{
    midiFamilies.keyboard->ModuleKeyboard_SetNoteText (h, note, text);
}

void KXHostImpl::ModuleKeyboard_ClearNoteText (KXHandle h, int note)
{
    midiFamilies.keyboard->ModuleKeyboard_ClearNoteText (h, note);
}

void KXHostImpl::ModuleKeyboard_ClearAllNoteText (KXHandle h)
{
    midiFamilies.keyboard->ModuleKeyboard_ClearAllNoteText (h);
}

// Takes an offset and not a full note number. The octave it builds on is sent separately by
// ModuleKeyboard_SetKeyPressBaseOctave, and nothing here adds the two together.
void KXHostImpl::ModuleKeyboard_SetKeyPressForNote (KXHandle h, int keyCode, int noteOffset)
{
    midiFamilies.keyboard->ModuleKeyboard_SetKeyPressForNote (h, keyCode, noteOffset);
}

// The mapping is identified by its note offset and not by the key code, so the caller has to
// remember the offset used when it was set.
void KXHostImpl::ModuleKeyboard_RemoveKeyPressForNote (KXHandle h, int noteOffset)
{
    midiFamilies.keyboard->ModuleKeyboard_RemoveKeyPressForNote (h, noteOffset);
}

void KXHostImpl::ModuleKeyboard_SetKeyPressBaseOctave (KXHandle h, int octave)
{
    midiFamilies.keyboard->ModuleKeyboard_SetKeyPressBaseOctave (h, octave);
}

void KXHostImpl::ModuleKeyboard_SetShowKeyPressMappingsOnKeys (KXHandle h, bool show)
{
    midiFamilies.keyboard->ModuleKeyboard_SetShowKeyPressMappingsOnKeys (h, show);
}

// MIDI fixes middle C as note 60 but not its octave number: 3 makes it C3 and 4 makes it C4.
// Programs differ in this, which is why it can be set.
void KXHostImpl::ModuleKeyboard_SetOctaveForMiddleC (KXHandle h, int octave)
{
    midiFamilies.keyboard->ModuleKeyboard_SetOctaveForMiddleC (h, octave);
}

int KXHostImpl::ModuleKeyboard_GetOctaveForMiddleC (KXHandle h)
{
    return midiFamilies.keyboard->ModuleKeyboard_GetOctaveForMiddleC (h);
}

void KXHostImpl::ModuleKeyboard_SetOrientation (KXHandle h, KeyboardOrientation orientation)
{
    midiFamilies.keyboard->ModuleKeyboard_SetOrientation (h, orientation);
}

// The buffer goes on as a non-const pointer with no copy, so the family may change the caller's
// events in place, and the buffer must stay valid for the whole call.
void KXHostImpl::ModuleKeyboard_ProcessMidiBuffer (KXHandle h, juce::MidiBuffer* midi)
{
    midiFamilies.keyboard->ModuleKeyboard_ProcessMidiBuffer (h, midi);
}

//==============================================================================
// The module's MPE reports.
void KXHostImpl::KXModule_OnMPEMessage (TMPEParamType type, int channel, double unipolarValue, double bipolarValue,
                                        bool force)
{
    // Takes no handle, as the report belongs to the module and not to one component. The caller
    // supplies both forms of the value and nothing here checks that they agree: a unipolar 0.75 on
    // a 0 to 1 scale matches a bipolar 2 * 0.75 - 1 = 0.5.
    midiFamilies.mpe->KXModule_OnMPEMessage (type, channel, unipolarValue, bipolarValue, force);
}

//==============================================================================
// The services the editor gives.
void KXHostImpl::KXModule_ShowAbout()
{
    // From here to the file extension call the target is the single editorOperations pointer, not
    // a member of a families group, so it must be set before any of these are used.
    editorOperations->KXModule_ShowAbout();
}

void KXHostImpl::KXModule_ShowMessageBox (MessageBoxType type, const char* title, const char* message)
{
    editorOperations->KXModule_ShowMessageBox (type, title, message);
}

void KXHostImpl::KXModule_ZoomToComponent (KXHandle h, double zoom)
{
    editorOperations->KXModule_ZoomToComponent (h, zoom);
}

void KXHostImpl::KXModule_MoveToToolbar (KXHandle h, bool onToolbar)
{
    editorOperations->KXModule_MoveToToolbar (h, onToolbar);
}

// The handle comes last and is a long, unlike the usual leading KXHandle. Items must hold at least
// count pointers, since the count is the only length sent, and the menu's answer is the returned
// int.
int KXHostImpl::KXModule_ShowDropDownMenu (const char** items, int count, int selected, long h)
{
    return editorOperations->KXModule_ShowDropDownMenu (items, count, selected, h);
}

// Returns nothing, so the user's answer cannot be read from this call, unlike the drop-down menu
// and the file dialogs, which do return a result.
void KXHostImpl::KXModule_ShowQuestionBox (const char* key, const char* title, const char* message)
{
    editorOperations->KXModule_ShowQuestionBox (key, title, message);
}

// The bool reports the outcome and the chosen path is written through result. No buffer length
// goes with it, so the caller must supply as much room as the editor's operation requires.
bool KXHostImpl::KXModule_ShowOpenFileDialog (const char* title, const char* initialPath, const char* patterns,
                                              char* result)
{
    return editorOperations->KXModule_ShowOpenFileDialog (title, initialPath, patterns, result);
}

// Has the same signature as the open dialog, so confusing the two compiles; the call inside must
// name the save version.
bool KXHostImpl::KXModule_ShowSaveFileDialog (const char* title, const char* initialPath, const char* patterns,
                                              char* result)
{
    return editorOperations->KXModule_ShowSaveFileDialog (title, initialPath, patterns, result);
}

// Like the question box this returns void and has no output argument, so the text that was entered
// does not come back from this call.
void KXHostImpl::KXModule_GetTextDialog (const char* key, MessageBoxType type, const char* title, const char* message,
                                         const char* initialText)
{
    editorOperations->KXModule_GetTextDialog (key, type, title, message, initialText);
}

void KXHostImpl::KXModule_RegisterDropFileExtension (const char* extension)
{
    editorOperations->KXModule_RegisterDropFileExtension (extension);
}

//==============================================================================
// The jack and multi-jack families.
KXHandle KXHostImpl::ModuleJack_CreateJackGUIObject (ModuleJack* record, JackType type)
{
    // The jack's type is given at creation, and no later jack call here can change it.
    return jackOperations->ModuleJack_CreateJackGUIObject (record, type);
}

// The jack to be added comes first as a KXHandle and the group it joins second as a long. Both
// must already have been created, each by its own create function.
void KXHostImpl::ModuleJack_AddToMultiJack (KXHandle jack, long multiJack)
{
    jackOperations->ModuleJack_AddToMultiJack (jack, multiJack);
}

// Goes to the same object as the single jacks and takes the same JackType. Nothing here compares
// the group's type with that of the jacks added later.
KXHandle KXHostImpl::ModuleMultiJack_CreateMultiJackGUIObject (ModuleMultiJack* record, JackType type)
{
    return jackOperations->ModuleMultiJack_CreateMultiJackGUIObject (record, type);
}
