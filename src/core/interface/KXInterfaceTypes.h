#pragma once

#include <cstdint>

/** Types shared by the host interface, the module object and the module-side records. Every enumeration here is
    32 bits wide because the module passes it by value through the operation table. */

/** A component handle: a signed 64-bit id from one process-wide counter; 0 names no component. */
using KXHandle = int64_t;

/** The interface level the host speaks; a resource tree of another level is refused. */
static constexpr int KX_HOST_API_LEVEL = 8;

/** MPE dimension reported by the module. */
enum TMPEParamType : int32_t
{
    MPE_PARAM_X = 0,
    MPE_PARAM_Y = 1,
    MPE_PARAM_Z = 2,
    MPE_PARAM_NOTE_END = 3
};

/** Icon of a module message box: 1 question, 2 warning, 3 information, any other value none. */
enum MessageBoxType : int32_t
{
    MESSAGE_BOX_NO_ICON = 0,
    MESSAGE_BOX_QUESTION = 1,
    MESSAGE_BOX_WARNING = 2,
    MESSAGE_BOX_INFORMATION = 3
};

/** First argument of `KXModule_GetExtendedValue`. */
enum ExtendedValueCode : int32_t
{
    EXTENDED_IS_PERFORMING_UNDO_REDO = 2,
    EXTENDED_LOG_TEXT = 3,
    EXTENDED_DATA_FOLDER = 4,
    EXTENDED_MODIFIER_KEYS = 5
};

/** Text placement of buttons and digit displays, 0..15; mapped to the dependency's justification flags. */
enum TextJustification : int32_t
{
    TEXT_LEFT = 0,
    TEXT_RIGHT,
    TEXT_HORIZONTALLY_CENTRED,
    TEXT_TOP,
    TEXT_BOTTOM,
    TEXT_VERTICALLY_CENTRED,
    TEXT_HORIZONTALLY_JUSTIFIED,
    TEXT_CENTRED,
    TEXT_CENTRED_LEFT,
    TEXT_CENTRED_RIGHT,
    TEXT_CENTRED_TOP,
    TEXT_CENTRED_BOTTOM,
    TEXT_TOP_LEFT,
    TEXT_TOP_RIGHT,
    TEXT_BOTTOM_LEFT,
    TEXT_BOTTOM_RIGHT
};

/** How an image animation steps through its frames. */
enum AnimationMode : int32_t
{
    ANIMATE_FORWARD = 0,
    ANIMATE_BACKWARD = 1,
    ANIMATE_BOUNCE_END_AT_FIRST = 2,
    ANIMATE_BOUNCE_END_AT_LAST = 3
};

/** Orientation of a module keyboard: 1 and 2 vertical, any other value horizontal. */
enum KeyboardOrientation : int32_t
{
    KEYBOARD_HORIZONTAL = 0,
    KEYBOARD_VERTICAL_FACING_LEFT = 1,
    KEYBOARD_VERTICAL_FACING_RIGHT = 2
};

/** Mouse state that selects a curve's colours; 5 as a colour-setter argument means all four states. */
enum TCurveMouseState : int32_t
{
    CURVE_NORMAL = 0,
    CURVE_OVER = 1,
    CURVE_DOWN = 2,
    CURVE_FOURTH_STATE = 3,
    CURVE_ALL_STATES = 5
};

/** 0 cubic (two control points), 1 quadratic (one). */
enum TCurveType : int32_t
{
    CURVE_CUBIC = 0,
    CURVE_QUADRATIC = 1
};

/** How a curve's first control point follows the mouse. */
enum TCurveEditType : int32_t
{
    CURVE_EDIT_FREE = 0,
    CURVE_EDIT_ANTIDIAGONAL_Y = 1,
    CURVE_EDIT_ANTIDIAGONAL_X = 2
};

/** Kind of a jack, 0..5; two jacks connect when one's type is the other's xor 1. With the lowest bit cleared,
    2 is MIDI, 4 polyphonic, anything else signal. */
enum JackType : int32_t
{
    JACK_SIGNAL = 0,
    JACK_SIGNAL_PARTNER = 1,
    JACK_MIDI = 2,
    JACK_MIDI_PARTNER = 3,
    JACK_POLY = 4,
    JACK_POLY_PARTNER = 5
};
