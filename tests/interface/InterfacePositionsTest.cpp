/*
 * Checks the binary contract between host and modules: which operation sits at which position of
 * the virtual tables, and at which byte offset some fields lie. Recording subclasses of KXHost,
 * KXModule and ModuleComponent store a label and a parameter count in last; the tests read the
 * table pointer out of an object, call the slot of a listed position, and compare last with that
 * row. Further checks run the host's two destructor slots and read fields back as raw bytes. The
 * positions rest on the Itanium C++ ABI, which gives a virtual destructor two entries and leaves
 * an override in its base's slot.
 */
#include "KXHost.h"
#include "KXModule.h"
#include "KXResources.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <set>
#include <string>

// The module calls the host, the module object and its records by position. These tests call every position
// through the raw operation table and check which operation answers, against tables written from the interface
// description rather than from the headers' declaration order.

namespace
{
// Counts the parameters of a function type at compile time. The primary template is declared
// without a definition, so a type that does not match the specialisation below fails to compile
// instead of yielding a number.
template <typename> struct Arity;
// The recording macro forms the type by putting void in front of a parenthesised parameter list:
// (int, double&, double&) becomes void (int, double&, double&), whose pack Args has three types,
// so value is 3. An empty list gives an empty pack and 0. The result type R plays no part in the
// count, so void can take the place of the real one, and the object pointer is not counted,
// because a plain function type has none.
template <typename R, typename... Args> struct Arity<R (Args...)> { static constexpr int value = sizeof... (Args); };

// What one recorded call leaves behind. The recording classes assign it as a pair of label and
// parameter count, and the tests reset it to its defaults before they call the slot of a table
// row.
struct Call
{
    std::string name;
    // Starts at -1, which no operation can have as its parameter count. A slot that records
    // nothing after a reset is thereby told apart from an operation with zero parameters, such as
    // KXModule_ShowAbout.
    int arity = -1;
};

using RawTable = void**;

// Reads the operation table's address out of the object itself. In this ABI an object of these
// classes begins with its table pointer, so the first pointer-sized bytes lead to the table, and
// indexing the result with n gives slot n. The object must be fully constructed: while a base
// constructor or destructor runs, that pointer refers to the base's table and not to the recording
// class's.
template <typename Object>
RawTable TableOf (Object& object)
{
    // The object's address is treated as the address of a RawTable, and the dereference fetches
    // the pointer stored there. Casting the address straight to RawTable would index the object's
    // own bytes instead of the table.
    return *reinterpret_cast<RawTable*> (&object);
}

// Supplies the result of a recorded override whatever its type: value-initialisation gives null
// for a pointer, 0 for a number or an enumeration, false for a bool, and a default-constructed
// object for juce::var or juce::Point<float>. A new result type in the interface has to be
// default-constructible for this to compile.
template <typename T> T Nothing() { return T {}; }
// void has no value to construct, so it gets an empty version of its own. With it the macro can
// use one return statement for void and non-void operations, since C++ lets a void function return
// a void expression.
template <> void Nothing<void>() {}

/** Records which operation ran; every override ignores its arguments, so any slot can be called with only the
    object pointer. */
#define KX_RECORD(Ret, Name, Params) \
    Ret Name Params override { last = { #Name, Arity<void Params>::value }; return Nothing<Ret>(); }

// Set by ~RecordingHost and kept outside the object, because the test reads it after the object is
// gone. A RecordingHost that merely goes out of scope sets it too, including the ones in the other
// tests, so a test that relies on the flag has to clear it first.
bool hostDestroyed = false;

// Turns the host's operations into ones that just note their own name and parameter count. Through
// override each entry must match a KXHost operation's signature exactly, so a changed parameter
// type stops the build here. The order of the entries has no effect on the positions: an override
// takes the slot of its base declaration, so moving lines in this class cannot hide a moved
// operation in KXHost. The tests create objects of this class, so a pure virtual operation added
// to KXHost needs an entry too.
class RecordingHost final : public KXHost
{
public:
    // Runs for both destructor slots, 0 and 1. The flag therefore shows that the host was
    // destroyed, but not which slot did it or whether memory was released.
    ~RecordingHost() override { hostDestroyed = true; }

    // Public, so that the tests can clear it before a call and read it afterwards. It holds the
    // latest call only, as each recorded operation overwrites it, and so has to be checked before
    // the next slot runs.
    Call last;

    // The parameter list stands in parentheses so that the preprocessor takes it, commas included,
    // as one macro argument; the same parentheses then become the function's own. This entry
    // expands to an override of KXModule_GetInput that stores that name and the count 3. A result
    // type with a comma outside parentheses would be split into two arguments, so it would need an
    // alias first.
    KX_RECORD (void, KXModule_GetInput, (int, double&, double&))
    KX_RECORD (void, KXModule_SetOutput, (int, double, double))
    KX_RECORD (juce::MidiBuffer*, KXModule_GetMIDIMessages, ())
    KX_RECORD (void, KXModule_SetSize, (int, int))
    KX_RECORD (void, KXModule_SetSkin, (const char*))
    KX_RECORD (void, KXModule_ShowAbout, ())
    KX_RECORD (void, KXModule_Reserved8, (double))
    KX_RECORD (bool, KXModule_CreateUndoNode, (const char*, const char*, double, double))
    KX_RECORD (bool, KXModule_CreateUndoNode, (const char*, const char*, const void*, int, const void*, int))
    KX_RECORD (void, KXModule_OnMPEMessage, (TMPEParamType, int, double, double, bool))
    KX_RECORD (void, KXModule_ShowMessageBox, (MessageBoxType, const char*, const char*))
    KX_RECORD (void, KXModule_ZoomToComponent, (KXHandle, double))
    KX_RECORD (void, KXModule_MoveToToolbar, (KXHandle, bool))
    KX_RECORD (const char*, KXModule_GetProductName, ())
    KX_RECORD (void, KXModule_StartTimer, (int, int))
    KX_RECORD (void, KXModule_StopTimer, (int))
    KX_RECORD (bool, KXModule_IsTimerRunning, (int))
    KX_RECORD (int, KXModule_GetExtendedValue, (ExtendedValueCode, double, double, double, int, int, int, void*, void*, void*, void*, void*))
    KX_RECORD (void, ModuleComponent_UpdateGUIValue, (KXHandle, double, bool))
    KX_RECORD (bool, ModuleComponent_AddChildComponent, (KXHandle, int))
    KX_RECORD (bool, ModuleComponent_RemoveChildComponent, (KXHandle, int))
    KX_RECORD (void, ModuleComponent_SetCanBeAutomated, (KXHandle, bool))
    KX_RECORD (void, ModuleComponent_SetZOrder, (KXHandle, int))
    KX_RECORD (void, ModuleComponent_SetTransparency, (KXHandle, double))
    KX_RECORD (void, ModuleComponent_SetSkin, (KXHandle, const char*))
    KX_RECORD (void, ModuleComponent_SetEnabled, (KXHandle, bool))
    KX_RECORD (void, ModuleComponent_SetVisible, (KXHandle, bool))
    KX_RECORD (void, ModuleComponent_SetPosition, (KXHandle, int, int))
    KX_RECORD (void, ModuleComponent_SetSize, (KXHandle, int, int))
    KX_RECORD (void, ModuleComponent_SetWantsMouseNotifications, (KXHandle, bool))
    KX_RECORD (void, ModuleComponent_FreeComponent, (KXHandle))
    KX_RECORD (void, ModuleComponent_SetControllerID, (KXHandle, int))
    KX_RECORD (void, ModuleComponent_DoNotAllowUndo, (KXHandle))
    KX_RECORD (KXHandle, ModuleKnob_CreateKnobGUIObject, (ModuleKnob*, double, double, double))
    KX_RECORD (void, ModuleKnob_SetKnobParams, (KXHandle, float, float))
    KX_RECORD (void, ModuleKnob_SetMouseSensitivity, (KXHandle, double))
    KX_RECORD (void, ModuleKnob_SetKnobRange, (KXHandle, double, double, double, bool, int))
    KX_RECORD (void, ModuleKnob_SetRingSkin, (KXHandle, const char*))
    KX_RECORD (void, ModuleKnob_SetKnobAdjustsRing, (KXHandle, bool))
    KX_RECORD (void, ModuleKnob_SetRingValue, (KXHandle, double))
    KX_RECORD (void, ModuleKnob_SetRangeSkewValue, (KXHandle, double, bool))
    KX_RECORD (void, ModuleKnob_SetMidpointValue, (KXHandle, double))
    KX_RECORD (double, ModuleKnob_GetValueToProportionOfLength, (KXHandle))
    KX_RECORD (double, ModuleKnob_GetValueToProportionOfLength, (KXHandle, double))
    KX_RECORD (double, ModuleKnob_GetProportionOfLengthToValue, (KXHandle, double))
    KX_RECORD (KXHandle, ModuleButton_CreateButtonGUIObject, (ModuleButton*))
    KX_RECORD (void, ModuleButton_SetImageOverlay, (KXHandle, const char*))
    KX_RECORD (void, ModuleButton_SetButtonStateImageOverlay, (KXHandle, const char*, int))
    KX_RECORD (void, ModuleButton_SetAutoRepeat, (KXHandle, bool))
    KX_RECORD (void, ModuleButton_ShowOverlay, (KXHandle, bool))
    KX_RECORD (void, ModuleButton_SetOverlayArea, (KXHandle, juce::Rectangle<int>))
    KX_RECORD (void, ModuleButton_SetOverlayTextFont, (KXHandle, const char*, int, bool, bool))
    KX_RECORD (void, ModuleButton_SetOverlayText, (KXHandle, const char*))
    KX_RECORD (void, ModuleButton_SetOverlayTextJustification, (KXHandle, TextJustification))
    KX_RECORD (void, ModuleButton_SetDragMode, (KXHandle, bool))
    KX_RECORD (void, ModuleButton_SetOverlayTextColor, (KXHandle, juce::Colour))
    KX_RECORD (void, ModuleButton_SetOverlayStateTextColor, (KXHandle, juce::Colour, int))
    KX_RECORD (KXHandle, ModuleSlider_CreateSliderGUIObject, (ModuleSlider*, bool, double, double, double, int))
    KX_RECORD (void, ModuleSlider_SetRangeSkewValue, (KXHandle, double, bool))
    KX_RECORD (void, ModuleSlider_SetMidpointValue, (KXHandle, double))
    KX_RECORD (void, ModuleSlider_SetSliderRange, (KXHandle, double, double, double, int))
    KX_RECORD (void, ModuleSlider_SetMouseSensitivity, (KXHandle, double))
    KX_RECORD (void, ModuleSlider_SetSliderSize, (KXHandle, int, int))
    KX_RECORD (void, ModuleSlider_SetTrackSize, (KXHandle, int))
    KX_RECORD (void, ModuleSlider_SetMouseDownRelativeDragMode, (KXHandle, bool))
    KX_RECORD (void, ModuleSlider_SetRangeMinBlankPixels, (KXHandle, int))
    KX_RECORD (void, ModuleSlider_SetRangeMaxBlankPixels, (KXHandle, int))
    KX_RECORD (double, ModuleSlider_GetValueToProportionOfLength, (KXHandle))
    KX_RECORD (double, ModuleSlider_GetValueToProportionOfLength, (KXHandle, double))
    KX_RECORD (double, ModuleSlider_GetProportionOfLengthToValue, (KXHandle, double))
    KX_RECORD (KXHandle, ModuleSwitch_CreateSwitchGUIObject, (ModuleSwitch*, int))
    KX_RECORD (int, ModuleSwitch_GetNumStates, (KXHandle))
    KX_RECORD (void, ModuleSwitch_SetMouseSensitivity, (KXHandle, double))
    KX_RECORD (void, ModuleSwitch_SetInitialState, (KXHandle, int))
    KX_RECORD (KXHandle, ModuleLabel_CreateLabelGUIObject, (ModuleLabel*, const char*))
    KX_RECORD (void, ModuleLabel_SetNativeText, (KXHandle, const char*))
    KX_RECORD (void, ModuleLabel_SetTextColor, (KXHandle, int, int, int, int))
    KX_RECORD (void, ModuleLabel_SetBackgroundColor, (KXHandle, int, int, int, int))
    KX_RECORD (void, ModuleLabel_SetBorderColor, (KXHandle, int, int, int, int))
    KX_RECORD (void, ModuleLabel_SetEditBackColor, (KXHandle, int, int, int, int))
    KX_RECORD (void, ModuleLabel_SetFont, (KXHandle, const char*, int, bool, bool))
    KX_RECORD (void, ModuleLabel_SetJustificationFlags, (KXHandle, juce::Justification))
    KX_RECORD (void, ModuleLabel_SetTextHoverColor, (KXHandle, int, int, int, int))
    KX_RECORD (void, ModuleLabel_SetHasCustomTextHoverColor, (KXHandle, bool))
    KX_RECORD (void, ModuleLabel_SetIsNumberEditor, (KXHandle, bool))
    KX_RECORD (void, ModuleLabel_SetNumberEditorRange, (KXHandle, int, int))
    KX_RECORD (void, ModuleLabel_SetNumberEditorInterval, (KXHandle, int))
    KX_RECORD (void, ModuleLabel_SetNumberEditorUsesMouseWheel, (KXHandle, bool))
    KX_RECORD (void, ModuleLabel_SetEditTextColor, (KXHandle, int, int, int, int))
    KX_RECORD (void, ModuleLabel_SetEditOutlineColor, (KXHandle, int, int, int, int))
    KX_RECORD (void, ModuleLabel_SetBorderSize, (KXHandle, int))
    KX_RECORD (void, ModuleLabel_SetEditable, (KXHandle, bool, bool))
    KX_RECORD (void, ModuleLabel_SetMultiLineEdit, (KXHandle, bool))
    KX_RECORD (void, ModuleLabel_SetHorizontalScale, (KXHandle, double))
    KX_RECORD (void, ModuleLabel_SetKerning, (KXHandle, float))
    KX_RECORD (void, ModuleLabel_SetLeading, (KXHandle, float))
    KX_RECORD (void, ModuleLabel_SetMaxLines, (KXHandle, int))
    KX_RECORD (KXHandle, ModuleLED_CreateLEDGUIObject, (ModuleLED*))
    KX_RECORD (void, ModuleLED_SetMomentaryBlink, (KXHandle, int))
    KX_RECORD (void, ModuleLED_SetBlinkEvery, (KXHandle, int, int))
    KX_RECORD (void, ModuleLED_SetStopBlinking, (KXHandle))
    KX_RECORD (KXHandle, ModuleAnalogVUMeter_CreateAnalogVUMeterGUIObject, (ModuleAnalogVUMeter*))
    KX_RECORD (KXHandle, ModuleDigitalCounter_CreateDigitalCounterGUIObject, (ModuleDigitalCounter*, int))
    KX_RECORD (void, ModuleDigitalCounter_ClearDigitsBars, (KXHandle, int))
    KX_RECORD (void, ModuleDigitalCounter_SetDigitsBars, (KXHandle, int, int))
    KX_RECORD (void, ModuleDigitalCounter_SetJustificationFlags, (KXHandle, TextJustification))
    KX_RECORD (KXHandle, ModuleEllipse_CreateEllipseGUIObject, (ModuleEllipse*))
    KX_RECORD (void, ModuleEllipse_SetEllipseColor, (KXHandle, int, int, int, int))
    KX_RECORD (void, ModuleEllipse_SetBorderColor, (KXHandle, int, int, int, int))
    KX_RECORD (void, ModuleEllipse_SetBorderSize, (KXHandle, int))
    KX_RECORD (KXHandle, ModuleImage_CreateImageGUIObject, (ModuleImage*, bool))
    KX_RECORD (void, ModuleImage_SetCurrentImage, (KXHandle, const char*))
    KX_RECORD (void, ModuleImage_AddNewImage, (KXHandle, const char*))
    KX_RECORD (void, ModuleImage_AddImageFromMemory, (KXHandle, const void*, long))
    KX_RECORD (void, ModuleImage_Clear, (KXHandle))
    KX_RECORD (int, ModuleImage_GetNumberOfFrames, (KXHandle))
    KX_RECORD (void, ModuleImage_SetCurrentFrame, (KXHandle, int))
    KX_RECORD (int, ModuleImage_GetCurrentFrame, (KXHandle))
    KX_RECORD (void, ModuleImage_SetAnimationSpeed, (KXHandle, int, bool))
    KX_RECORD (void, ModuleImage_Animate, (KXHandle, bool))
    KX_RECORD (void, ModuleImage_SetAnimateMode, (KXHandle, AnimationMode))
    KX_RECORD (void, ModuleImage_StartAnimation, (KXHandle, AnimationMode, bool, int, int))
    KX_RECORD (KXHandle, ModuleKeyboard_CreateKeyboardGUIObject, (ModuleKeyboard*, int))
    KX_RECORD (void, ModuleKeyboard_SetKeyboardColors, (KXHandle, juce::Colour, juce::Colour, juce::Colour, juce::Colour, juce::Colour, juce::Colour, juce::Colour, juce::Colour, juce::Colour, juce::Colour))
    KX_RECORD (void, ModuleKeyboard_SetKeySizes, (KXHandle, float, float, float))
    KX_RECORD (void, ModuleKeyboard_SetKeyRange, (KXHandle, int, int))
    KX_RECORD (void, ModuleKeyboard_SetScrollButtonsVisible, (KXHandle, bool))
    KX_RECORD (void, ModuleKeyboard_SetScrollButtonWidth, (KXHandle, int))
    KX_RECORD (void, ModuleKeyboard_SetVelocity, (KXHandle, float, bool))
    KX_RECORD (void, ModuleKeyboard_SetMidiChannel, (KXHandle, int))
    KX_RECORD (bool, ModuleKeyboard_IsNoteOn, (KXHandle, int, int))
    KX_RECORD (void, ModuleKeyboard_SetNoteOn, (KXHandle, int, int, float))
    KX_RECORD (void, ModuleKeyboard_SetNoteOff, (KXHandle, int, int, float))
    KX_RECORD (void, ModuleKeyboard_SetAllNotesOff, (KXHandle, int))
    KX_RECORD (void, ModuleKeyboard_SetNoteText, (KXHandle, int, const char*))
    KX_RECORD (void, ModuleKeyboard_ClearNoteText, (KXHandle, int))
    KX_RECORD (void, ModuleKeyboard_ClearAllNoteText, (KXHandle))
    KX_RECORD (void, ModuleKeyboard_SetKeyPressForNote, (KXHandle, int, int))
    KX_RECORD (void, ModuleKeyboard_RemoveKeyPressForNote, (KXHandle, int))
    KX_RECORD (void, ModuleKeyboard_SetKeyPressBaseOctave, (KXHandle, int))
    KX_RECORD (void, ModuleKeyboard_SetShowKeyPressMappingsOnKeys, (KXHandle, bool))
    KX_RECORD (void, ModuleKeyboard_SetOctaveForMiddleC, (KXHandle, int))
    KX_RECORD (int, ModuleKeyboard_GetOctaveForMiddleC, (KXHandle))
    KX_RECORD (KXHandle, ModuleLine_CreateLineGUIObject, (ModuleLine*))
    KX_RECORD (void, ModuleLine_SetLineColor, (KXHandle, int, int, int, int))
    KX_RECORD (void, ModuleLine_SetLineWidth, (KXHandle, float))
    KX_RECORD (void, ModuleLine_SetStartPosition, (KXHandle, int, int))
    KX_RECORD (void, ModuleLine_SetEndPosition, (KXHandle, int, int))
    KX_RECORD (void, ModuleLine_SetPosition, (KXHandle, int, int, int, int))
    KX_RECORD (void, ModuleLine_SetHasArrow, (KXHandle, bool))
    KX_RECORD (void, ModuleLine_SetArrowWidth, (KXHandle, float))
    KX_RECORD (void, ModuleLine_SetArrowLength, (KXHandle, float))
    KX_RECORD (KXHandle, ModuleRectangle_CreateRectangleGUIObject, (ModuleRectangle*))
    KX_RECORD (void, ModuleRectangle_SetRectangleColor, (KXHandle, int, int, int, int))
    KX_RECORD (void, ModuleRectangle_SetBorderColor, (KXHandle, int, int, int, int))
    KX_RECORD (void, ModuleRectangle_SetBorderSize, (KXHandle, int))
    KX_RECORD (void, ModuleRectangle_SetCornerSize, (KXHandle, int))
    KX_RECORD (KXHandle, ModuleScrollbar_CreateScrollbarGUIObject, (ModuleScrollbar*, bool, bool))
    KX_RECORD (void, ModuleScrollbar_SetRange, (KXHandle, int, int))
    KX_RECORD (void, ModuleScrollbar_SetThumbSize, (KXHandle, int))
    KX_RECORD (void, ModuleScrollbar_SetSingleStepSize, (KXHandle, int))
    KX_RECORD (void, ModuleScrollbar_ScrollTo, (KXHandle, int))
    KX_RECORD (void, ModuleScrollbar_SetThumbColor, (KXHandle, int, int, int, int))
    KX_RECORD (void, ModuleScrollbar_SetBackgroundColor, (KXHandle, int, int, int, int))
    KX_RECORD (void, ModuleScrollbar_SetThumbCornerSize, (KXHandle, double))
    KX_RECORD (KXHandle, ModuleSound_CreateSoundObject, (ModuleSound*))
    KX_RECORD (bool, ModuleSound_LoadFromMemory, (KXHandle, const void*, int))
    KX_RECORD (bool, ModuleSound_LoadFromFile, (KXHandle, const char*))
    KX_RECORD (bool, ModuleSound_LoadFromResource, (KXHandle, const char*))
    KX_RECORD (bool, ModuleSound_LoadAudioData, (KXHandle, float*, float*, int, int))
    KX_RECORD (const char*, ModuleSound_GetMetaDataValue, (KXHandle, const char*))
    KX_RECORD (int, ModuleSound_ReadSamples, (KXHandle, int, float*, float*))
    KX_RECORD (int, ModuleSound_NumSamples, (KXHandle))
    KX_RECORD (double, ModuleSound_SampleRate, (KXHandle))
    KX_RECORD (void, ModuleSound_SetResampling, (KXHandle, bool))
    KX_RECORD (bool, ModuleSound_IsStereo, (KXHandle))
    KX_RECORD (int, ModuleSound_CurrentOffset, (KXHandle))
    KX_RECORD (bool, ModuleSound_SeekTo, (KXHandle, int))
    KX_RECORD (bool, ModuleSound_Looping, (KXHandle))
    KX_RECORD (void, ModuleSound_SetLooping, (KXHandle, bool))
    KX_RECORD (bool, ModuleSound_IsPlaying, (KXHandle))
    KX_RECORD (void, ModuleSound_Play, (KXHandle, bool))
    KX_RECORD (void, ModuleSound_Stop, (KXHandle))
    KX_RECORD (KXHandle, ModuleSoundView_CreateSoundViewObject, (ModuleSoundView*, bool, int))
    KX_RECORD (void, ModuleSoundView_SetColors, (KXHandle, int, int, int, int, int, int, int, int, int, int, int, int))
    KX_RECORD (void, ModuleSoundView_SetPlayedColor, (KXHandle, int, int, int, int))
    KX_RECORD (void, ModuleSoundView_SetUnplayedColor, (KXHandle, int, int, int, int))
    KX_RECORD (void, ModuleSoundView_SetBackColor, (KXHandle, int, int, int, int))
    KX_RECORD (void, ModuleSoundView_SetPlayIndicatorColor, (KXHandle, int, int, int, int))
    KX_RECORD (KXHandle, ModuleToggle_CreateToggleGUIObject, (ModuleToggle*, bool, long))
    KX_RECORD (void, ModuleToggle_SetButtonToggledStateImageOverlay, (KXHandle, const char*, int))
    KX_RECORD (void, ModuleToggle_SetToggledOverlayStateTextColor, (KXHandle, int, int, int, int, int))
    KX_RECORD (KXHandle, ModuleVUMeter_CreateVUMeterGUIObject, (ModuleVUMeter*))
    KX_RECORD (KXHandle, ModuleCanvas_CreateImageGUIObject, (ModuleCanvas*, int, int))
    KX_RECORD (void, ModuleCanvas_SetHighDensity, (KXHandle, bool))
    KX_RECORD (void, ModuleCanvas_Invalidate, (KXHandle))
    KX_RECORD (void, ModuleCanvas_InvalidateRect, (KXHandle, int, int, int, int))
    KX_RECORD (KXHandle, ModuleJack_CreateJackGUIObject, (ModuleJack*, JackType))
    KX_RECORD (void, ModuleJack_AddToMultiJack, (KXHandle, long))
    KX_RECORD (KXHandle, ModuleMultiJack_CreateMultiJackGUIObject, (ModuleMultiJack*, JackType))
    KX_RECORD (void, ModuleKeyboard_SetOrientation, (KXHandle, KeyboardOrientation))
    KX_RECORD (void, ModuleKeyboard_ProcessMidiBuffer, (KXHandle, juce::MidiBuffer*))
    KX_RECORD (KXHandle, ModuleCurve_CreateCurveGUIObject, (ModuleCurve*))
    KX_RECORD (void, ModuleCurve_SetRange, (KXHandle, float, float))
    KX_RECORD (void, ModuleCurve_SetStartValue, (KXHandle, float))
    KX_RECORD (void, ModuleCurve_SetEndValue, (KXHandle, float))
    KX_RECORD (void, ModuleCurve_SetControlPoint1, (KXHandle, float, float, bool))
    KX_RECORD (void, ModuleCurve_SetControlPoint2, (KXHandle, float, float, bool))
    KX_RECORD (void, ModuleCurve_SetCurveThickness, (KXHandle, float))
    KX_RECORD (void, ModuleCurve_SetBorderSize, (KXHandle, float))
    KX_RECORD (void, ModuleCurve_SetHasRoundedCorners, (KXHandle, bool))
    KX_RECORD (void, ModuleCurve_SetEditable, (KXHandle, bool))
    KX_RECORD (void, ModuleCurve_SetHorizontal, (KXHandle, bool))
    KX_RECORD (void, ModuleCurve_SetBackgroundColor, (KXHandle, juce::Colour, TCurveMouseState))
    KX_RECORD (void, ModuleCurve_SetCurveColor, (KXHandle, juce::Colour, TCurveMouseState))
    KX_RECORD (void, ModuleCurve_SetBorderColor, (KXHandle, juce::Colour, TCurveMouseState))
    KX_RECORD (void, ModuleCurve_SetDottedLineColor, (KXHandle, juce::Colour, TCurveMouseState))
    KX_RECORD (void, ModuleCurve_SetCurveType, (KXHandle, TCurveType))
    KX_RECORD (void, ModuleCurve_SetControlPoint1EditType, (KXHandle, TCurveEditType))
    KX_RECORD (bool, ModuleCurve_IsEditable, (KXHandle))
    KX_RECORD (bool, ModuleCurve_IsHorizontal, (KXHandle))
    KX_RECORD (TCurveEditType, ModuleCurve_GetControlPt1EditType, (KXHandle))
    KX_RECORD (TCurveType, ModuleCurve_GetCurveType, (KXHandle))
    KX_RECORD (void, ModuleCurve_GetControlPoints, (KXHandle, juce::Point<float>&, juce::Point<float>&))
    KX_RECORD (void, ModuleCurve_GetStartAndEndPoints, (KXHandle, juce::Point<float>&, juce::Point<float>&))
    KX_RECORD (void, ModuleCurve_GetNormalizedControlPts, (KXHandle, float&, float&, float&, float&))
    KX_RECORD (juce::Point<float>, ModuleCurve_GetCurvePositionNormalized, (KXHandle, float))
    KX_RECORD (juce::Point<float>, ModuleCurve_GetCurvePosition, (KXHandle, float))
    KX_RECORD (int, KXModule_ShowDropDownMenu, (const char**, int, int, long))
    KX_RECORD (void, KXModule_OutputMidiToHost, (juce::MidiMessage*))
    KX_RECORD (void, KXModule_SetModuleOversampling, (int))
    KX_RECORD (void, KXModule_ShowQuestionBox, (const char*, const char*, const char*))
    KX_RECORD (bool, KXModule_HasProperty, (const char*))
    KX_RECORD (bool, KXModule_RemoveProperty, (const char*))
    KX_RECORD (juce::var, KXModule_GetProperty, (const char*))
    KX_RECORD (int, KXModule_GetPropertyDataSize, (const char*))
    KX_RECORD (bool, KXModule_GetPropertyData, (const char*, char*))
    KX_RECORD (void, KXModule_SetProperty, (const char*, juce::var&))
    KX_RECORD (void, KXModule_SetProperty, (const char*, const char*, int))
    KX_RECORD (void, ModuleComponent_SendMouseNotificationsWhenDisabled, (KXHandle, bool))
    KX_RECORD (void, ModuleComponentContainer_AddLayer, (KXHandle, const char*))
    KX_RECORD (KXHandle, ModuleComponentContainer_CreateComponentContainerGUIObject, (ModuleComponentContainer*))
    KX_RECORD (void, ModuleComponentContainer_RemoveLayer, (KXHandle, const char*))
    KX_RECORD (void, ModuleComponentContainer_ShowLayer, (KXHandle, const char*))
    KX_RECORD (void, ModuleComponentContainer_AddComponentToLayer, (KXHandle, long, const char*))
    KX_RECORD (void, ModuleComponentContainer_RemoveComponentFromLayer, (KXHandle, long, const char*))
    KX_RECORD (bool, ModuleComponentContainer_AddChildComponent, (KXHandle, long))
    KX_RECORD (bool, ModuleComponentContainer_RemoveChildComponent, (KXHandle, long))
    KX_RECORD (void, ModuleComponentContainer_ShowAllChildren, (KXHandle))
    KX_RECORD (const char*, ModuleImage_GetImageResource, (KXHandle, const char*, int&))
    KX_RECORD (void, ModuleImage_FreeImageResource, (KXHandle, const char*))
    KX_RECORD (bool, KXModule_ShowOpenFileDialog, (const char*, const char*, const char*, char*))
    KX_RECORD (bool, KXModule_ShowSaveFileDialog, (const char*, const char*, const char*, char*))
    KX_RECORD (void, KXModule_GetTextDialog, (const char*, MessageBoxType, const char*, const char*, const char*))
    KX_RECORD (KXHandle, ModuleADSRGui_CreateADSRObject, (ModuleADSRGui*))
    KX_RECORD (void, ModuleADSRGui_SetAttackRange, (KXHandle, double, double))
    KX_RECORD (void, ModuleADSRGui_SetDecayRange, (KXHandle, double, double))
    KX_RECORD (void, ModuleADSRGui_SetSustainRange, (KXHandle, double, double))
    KX_RECORD (void, ModuleADSRGui_SetReleaseRange, (KXHandle, double, double))
    KX_RECORD (void, ModuleADSRGui_SetAttack, (KXHandle, double))
    KX_RECORD (void, ModuleADSRGui_SetDecay, (KXHandle, double))
    KX_RECORD (void, ModuleADSRGui_SetSustain, (KXHandle, double))
    KX_RECORD (void, ModuleADSRGui_SetRelease, (KXHandle, double))
    KX_RECORD (void, ModuleADSRGui_SetEditable, (KXHandle, bool))
    KX_RECORD (void, ModuleADSRGui_SetSegmentColor, (KXHandle, uint8_t, uint8_t, uint8_t, uint8_t))
    KX_RECORD (void, ModuleADSRGui_SetNodeSkin, (KXHandle, const char*))
    KX_RECORD (void, ModuleADSRGui_SetSegmentThickness, (KXHandle, float))
    KX_RECORD (void, ModuleADSRGui_SetAttackSkew, (KXHandle, double))
    KX_RECORD (void, ModuleADSRGui_SetDecaySkew, (KXHandle, double))
    KX_RECORD (void, ModuleADSRGui_SetSustainSkew, (KXHandle, double))
    KX_RECORD (void, ModuleADSRGui_SetReleaseSkew, (KXHandle, double))
    KX_RECORD (void, ModuleADSRGui_SetAnimationPosition, (KXHandle, bool, int, double))
    KX_RECORD (void, ModuleADSRGui_SetAnimationSkin, (KXHandle, const char*))
    KX_RECORD (void, ModuleImage_SetCurrentImages, (KXHandle, const char*, const char*))
    KX_RECORD (void, ModuleImage_AddNewImagePair, (KXHandle, const char*, const char*))
    KX_RECORD (void, ModuleSlider_SetVerticalSliderThumbOffsets, (KXHandle, int, int))
    KX_RECORD (void, ModuleSlider_SetVerticalSliderThumbMargins, (KXHandle, int, int))
    KX_RECORD (void, ModuleSlider_SetRestrictHitTestToThumbTrack, (KXHandle, bool))
    KX_RECORD (void, ModuleSlider_SetHitTestAreaMargins, (KXHandle, int, int, int, int))
    KX_RECORD (void, ModuleKnob_SetLayersRotatable, (KXHandle, bool, bool, bool))
    KX_RECORD (bool, ModuleButton_StartFileDrag, (KXHandle, const char*))
    KX_RECORD (void, ModuleLayout_CreateLayoutObject, (const char*, int, int))
    KX_RECORD (void, ModuleLayout_FreeLayoutObject, (const char*))
    KX_RECORD (bool, ModuleLayout_AddChildControl, (const char*, long, int, int))
    KX_RECORD (void, ModuleLayout_ShowLayout, (const char*))
    KX_RECORD (void*, KXModule_CallFunctionOnMessageThread, (KXMessageThreadFunction, void*))
    KX_RECORD (void, KXModule_RegisterDropFileExtension, (const char*))
    KX_RECORD (bool, KXModule_PresetCategoryExists, (const char*))
    KX_RECORD (bool, KXModule_SaveUserPreset, (const char*, const char*))
    KX_RECORD (void, ModuleSound_SetOutputSampleRate, (KXHandle, double))
    KX_RECORD (void, KXPrefs_RegisterPrefsPage, (PrefPage*))
    KX_RECORD (void, KXPrefs_CustomPagesGoBeforeBuiltIn, (bool))
    KX_RECORD (void, KXPrefs_UnregisterPrefsPage, (PrefPage*))
};

#undef KX_RECORD

// One row of an expected table, used for the host, the module object and the record alike.
// Position says where a caller looks, and name and arity say what must answer there. Since a row
// carries its position itself, a table may leave gaps, as the module object's does between 7 and
// 10.
struct Position
{
    // Zero-based index into the operation table, counted from the slot that the object's table
    // pointer refers to. In the host's table the two destructor entries take 0 and 1, which is why
    // its first operation has 2.
    int position;
    // Has to equal the label that the recording class stores. For the host that is the operation's
    // own name, made into a string by the macro; for the other two classes it is a label written
    // by hand, such as "value text". The comparison is with a std::string, so it goes by
    // characters and not by pointer.
    const char* name;
    // The number of declared parameters without the object pointer. It separates overloads:
    // positions 9 and 10 are both KXModule_CreateUndoNode, with 4 and 6 parameters, so a swap of
    // the two would go unnoticed if the name alone were compared.
    int arity;
};

// Position, name and parameter count of every host operation after the two destructors.
const Position hostTable[] = {
    { 2, "KXModule_GetInput", 3 },
    { 3, "KXModule_SetOutput", 3 },
    { 4, "KXModule_GetMIDIMessages", 0 },
    { 5, "KXModule_SetSize", 2 },
    { 6, "KXModule_SetSkin", 1 },
    { 7, "KXModule_ShowAbout", 0 },
    { 8, "KXModule_Reserved8", 1 },
    { 9, "KXModule_CreateUndoNode", 4 },
    { 10, "KXModule_CreateUndoNode", 6 },
    { 11, "KXModule_OnMPEMessage", 5 },
    { 12, "KXModule_ShowMessageBox", 3 },
    { 13, "KXModule_ZoomToComponent", 2 },
    { 14, "KXModule_MoveToToolbar", 2 },
    { 15, "KXModule_GetProductName", 0 },
    { 16, "KXModule_StartTimer", 2 },
    { 17, "KXModule_StopTimer", 1 },
    { 18, "KXModule_IsTimerRunning", 1 },
    { 19, "KXModule_GetExtendedValue", 12 },
    { 20, "ModuleComponent_UpdateGUIValue", 3 },
    { 21, "ModuleComponent_AddChildComponent", 2 },
    { 22, "ModuleComponent_RemoveChildComponent", 2 },
    { 23, "ModuleComponent_SetCanBeAutomated", 2 },
    { 24, "ModuleComponent_SetZOrder", 2 },
    { 25, "ModuleComponent_SetTransparency", 2 },
    { 26, "ModuleComponent_SetSkin", 2 },
    { 27, "ModuleComponent_SetEnabled", 2 },
    { 28, "ModuleComponent_SetVisible", 2 },
    { 29, "ModuleComponent_SetPosition", 3 },
    { 30, "ModuleComponent_SetSize", 3 },
    { 31, "ModuleComponent_SetWantsMouseNotifications", 2 },
    { 32, "ModuleComponent_FreeComponent", 1 },
    { 33, "ModuleComponent_SetControllerID", 2 },
    { 34, "ModuleComponent_DoNotAllowUndo", 1 },
    { 35, "ModuleKnob_CreateKnobGUIObject", 4 },
    { 36, "ModuleKnob_SetKnobParams", 3 },
    { 37, "ModuleKnob_SetMouseSensitivity", 2 },
    { 38, "ModuleKnob_SetKnobRange", 6 },
    { 39, "ModuleKnob_SetRingSkin", 2 },
    { 40, "ModuleKnob_SetKnobAdjustsRing", 2 },
    { 41, "ModuleKnob_SetRingValue", 2 },
    { 42, "ModuleKnob_SetRangeSkewValue", 3 },
    { 43, "ModuleKnob_SetMidpointValue", 2 },
    { 44, "ModuleKnob_GetValueToProportionOfLength", 1 },
    { 45, "ModuleKnob_GetValueToProportionOfLength", 2 },
    { 46, "ModuleKnob_GetProportionOfLengthToValue", 2 },
    { 47, "ModuleButton_CreateButtonGUIObject", 1 },
    { 48, "ModuleButton_SetImageOverlay", 2 },
    { 49, "ModuleButton_SetButtonStateImageOverlay", 3 },
    { 50, "ModuleButton_SetAutoRepeat", 2 },
    { 51, "ModuleButton_ShowOverlay", 2 },
    { 52, "ModuleButton_SetOverlayArea", 2 },
    { 53, "ModuleButton_SetOverlayTextFont", 5 },
    { 54, "ModuleButton_SetOverlayText", 2 },
    { 55, "ModuleButton_SetOverlayTextJustification", 2 },
    { 56, "ModuleButton_SetDragMode", 2 },
    { 57, "ModuleButton_SetOverlayTextColor", 2 },
    { 58, "ModuleButton_SetOverlayStateTextColor", 3 },
    { 59, "ModuleSlider_CreateSliderGUIObject", 6 },
    { 60, "ModuleSlider_SetRangeSkewValue", 3 },
    { 61, "ModuleSlider_SetMidpointValue", 2 },
    { 62, "ModuleSlider_SetSliderRange", 5 },
    { 63, "ModuleSlider_SetMouseSensitivity", 2 },
    { 64, "ModuleSlider_SetSliderSize", 3 },
    { 65, "ModuleSlider_SetTrackSize", 2 },
    { 66, "ModuleSlider_SetMouseDownRelativeDragMode", 2 },
    { 67, "ModuleSlider_SetRangeMinBlankPixels", 2 },
    { 68, "ModuleSlider_SetRangeMaxBlankPixels", 2 },
    { 69, "ModuleSlider_GetValueToProportionOfLength", 1 },
    { 70, "ModuleSlider_GetValueToProportionOfLength", 2 },
    { 71, "ModuleSlider_GetProportionOfLengthToValue", 2 },
    { 72, "ModuleSwitch_CreateSwitchGUIObject", 2 },
    { 73, "ModuleSwitch_GetNumStates", 1 },
    { 74, "ModuleSwitch_SetMouseSensitivity", 2 },
    { 75, "ModuleSwitch_SetInitialState", 2 },
    { 76, "ModuleLabel_CreateLabelGUIObject", 2 },
    { 77, "ModuleLabel_SetNativeText", 2 },
    { 78, "ModuleLabel_SetTextColor", 5 },
    { 79, "ModuleLabel_SetBackgroundColor", 5 },
    { 80, "ModuleLabel_SetBorderColor", 5 },
    { 81, "ModuleLabel_SetEditBackColor", 5 },
    { 82, "ModuleLabel_SetFont", 5 },
    { 83, "ModuleLabel_SetJustificationFlags", 2 },
    { 84, "ModuleLabel_SetTextHoverColor", 5 },
    { 85, "ModuleLabel_SetHasCustomTextHoverColor", 2 },
    { 86, "ModuleLabel_SetIsNumberEditor", 2 },
    { 87, "ModuleLabel_SetNumberEditorRange", 3 },
    { 88, "ModuleLabel_SetNumberEditorInterval", 2 },
    { 89, "ModuleLabel_SetNumberEditorUsesMouseWheel", 2 },
    { 90, "ModuleLabel_SetEditTextColor", 5 },
    { 91, "ModuleLabel_SetEditOutlineColor", 5 },
    { 92, "ModuleLabel_SetBorderSize", 2 },
    { 93, "ModuleLabel_SetEditable", 3 },
    { 94, "ModuleLabel_SetMultiLineEdit", 2 },
    { 95, "ModuleLabel_SetHorizontalScale", 2 },
    { 96, "ModuleLabel_SetKerning", 2 },
    { 97, "ModuleLabel_SetLeading", 2 },
    { 98, "ModuleLabel_SetMaxLines", 2 },
    { 99, "ModuleLED_CreateLEDGUIObject", 1 },
    { 100, "ModuleLED_SetMomentaryBlink", 2 },
    { 101, "ModuleLED_SetBlinkEvery", 3 },
    { 102, "ModuleLED_SetStopBlinking", 1 },
    { 103, "ModuleAnalogVUMeter_CreateAnalogVUMeterGUIObject", 1 },
    { 104, "ModuleDigitalCounter_CreateDigitalCounterGUIObject", 2 },
    { 105, "ModuleDigitalCounter_ClearDigitsBars", 2 },
    { 106, "ModuleDigitalCounter_SetDigitsBars", 3 },
    { 107, "ModuleDigitalCounter_SetJustificationFlags", 2 },
    { 108, "ModuleEllipse_CreateEllipseGUIObject", 1 },
    { 109, "ModuleEllipse_SetEllipseColor", 5 },
    { 110, "ModuleEllipse_SetBorderColor", 5 },
    { 111, "ModuleEllipse_SetBorderSize", 2 },
    { 112, "ModuleImage_CreateImageGUIObject", 2 },
    { 113, "ModuleImage_SetCurrentImage", 2 },
    { 114, "ModuleImage_AddNewImage", 2 },
    { 115, "ModuleImage_AddImageFromMemory", 3 },
    { 116, "ModuleImage_Clear", 1 },
    { 117, "ModuleImage_GetNumberOfFrames", 1 },
    { 118, "ModuleImage_SetCurrentFrame", 2 },
    { 119, "ModuleImage_GetCurrentFrame", 1 },
    { 120, "ModuleImage_SetAnimationSpeed", 3 },
    { 121, "ModuleImage_Animate", 2 },
    { 122, "ModuleImage_SetAnimateMode", 2 },
    { 123, "ModuleImage_StartAnimation", 5 },
    { 124, "ModuleKeyboard_CreateKeyboardGUIObject", 2 },
    { 125, "ModuleKeyboard_SetKeyboardColors", 11 },
    { 126, "ModuleKeyboard_SetKeySizes", 4 },
    { 127, "ModuleKeyboard_SetKeyRange", 3 },
    { 128, "ModuleKeyboard_SetScrollButtonsVisible", 2 },
    { 129, "ModuleKeyboard_SetScrollButtonWidth", 2 },
    { 130, "ModuleKeyboard_SetVelocity", 3 },
    { 131, "ModuleKeyboard_SetMidiChannel", 2 },
    { 132, "ModuleKeyboard_IsNoteOn", 3 },
    { 133, "ModuleKeyboard_SetNoteOn", 4 },
    { 134, "ModuleKeyboard_SetNoteOff", 4 },
    { 135, "ModuleKeyboard_SetAllNotesOff", 2 },
    { 136, "ModuleKeyboard_SetNoteText", 3 },
    { 137, "ModuleKeyboard_ClearNoteText", 2 },
    { 138, "ModuleKeyboard_ClearAllNoteText", 1 },
    { 139, "ModuleKeyboard_SetKeyPressForNote", 3 },
    { 140, "ModuleKeyboard_RemoveKeyPressForNote", 2 },
    { 141, "ModuleKeyboard_SetKeyPressBaseOctave", 2 },
    { 142, "ModuleKeyboard_SetShowKeyPressMappingsOnKeys", 2 },
    { 143, "ModuleKeyboard_SetOctaveForMiddleC", 2 },
    { 144, "ModuleKeyboard_GetOctaveForMiddleC", 1 },
    { 145, "ModuleLine_CreateLineGUIObject", 1 },
    { 146, "ModuleLine_SetLineColor", 5 },
    { 147, "ModuleLine_SetLineWidth", 2 },
    { 148, "ModuleLine_SetStartPosition", 3 },
    { 149, "ModuleLine_SetEndPosition", 3 },
    { 150, "ModuleLine_SetPosition", 5 },
    { 151, "ModuleLine_SetHasArrow", 2 },
    { 152, "ModuleLine_SetArrowWidth", 2 },
    { 153, "ModuleLine_SetArrowLength", 2 },
    { 154, "ModuleRectangle_CreateRectangleGUIObject", 1 },
    { 155, "ModuleRectangle_SetRectangleColor", 5 },
    { 156, "ModuleRectangle_SetBorderColor", 5 },
    { 157, "ModuleRectangle_SetBorderSize", 2 },
    { 158, "ModuleRectangle_SetCornerSize", 2 },
    { 159, "ModuleScrollbar_CreateScrollbarGUIObject", 3 },
    { 160, "ModuleScrollbar_SetRange", 3 },
    { 161, "ModuleScrollbar_SetThumbSize", 2 },
    { 162, "ModuleScrollbar_SetSingleStepSize", 2 },
    { 163, "ModuleScrollbar_ScrollTo", 2 },
    { 164, "ModuleScrollbar_SetThumbColor", 5 },
    { 165, "ModuleScrollbar_SetBackgroundColor", 5 },
    { 166, "ModuleScrollbar_SetThumbCornerSize", 2 },
    { 167, "ModuleSound_CreateSoundObject", 1 },
    { 168, "ModuleSound_LoadFromMemory", 3 },
    { 169, "ModuleSound_LoadFromFile", 2 },
    { 170, "ModuleSound_LoadFromResource", 2 },
    { 171, "ModuleSound_LoadAudioData", 5 },
    { 172, "ModuleSound_GetMetaDataValue", 2 },
    { 173, "ModuleSound_ReadSamples", 4 },
    { 174, "ModuleSound_NumSamples", 1 },
    { 175, "ModuleSound_SampleRate", 1 },
    { 176, "ModuleSound_SetResampling", 2 },
    { 177, "ModuleSound_IsStereo", 1 },
    { 178, "ModuleSound_CurrentOffset", 1 },
    { 179, "ModuleSound_SeekTo", 2 },
    { 180, "ModuleSound_Looping", 1 },
    { 181, "ModuleSound_SetLooping", 2 },
    { 182, "ModuleSound_IsPlaying", 1 },
    { 183, "ModuleSound_Play", 2 },
    { 184, "ModuleSound_Stop", 1 },
    { 185, "ModuleSoundView_CreateSoundViewObject", 3 },
    { 186, "ModuleSoundView_SetColors", 13 },
    { 187, "ModuleSoundView_SetPlayedColor", 5 },
    { 188, "ModuleSoundView_SetUnplayedColor", 5 },
    { 189, "ModuleSoundView_SetBackColor", 5 },
    { 190, "ModuleSoundView_SetPlayIndicatorColor", 5 },
    { 191, "ModuleToggle_CreateToggleGUIObject", 3 },
    { 192, "ModuleToggle_SetButtonToggledStateImageOverlay", 3 },
    { 193, "ModuleToggle_SetToggledOverlayStateTextColor", 6 },
    { 194, "ModuleVUMeter_CreateVUMeterGUIObject", 1 },
    { 195, "ModuleCanvas_CreateImageGUIObject", 3 },
    { 196, "ModuleCanvas_SetHighDensity", 2 },
    { 197, "ModuleCanvas_Invalidate", 1 },
    { 198, "ModuleCanvas_InvalidateRect", 5 },
    { 199, "ModuleJack_CreateJackGUIObject", 2 },
    { 200, "ModuleJack_AddToMultiJack", 2 },
    { 201, "ModuleMultiJack_CreateMultiJackGUIObject", 2 },
    { 202, "ModuleKeyboard_SetOrientation", 2 },
    { 203, "ModuleKeyboard_ProcessMidiBuffer", 2 },
    { 204, "ModuleCurve_CreateCurveGUIObject", 1 },
    { 205, "ModuleCurve_SetRange", 3 },
    { 206, "ModuleCurve_SetStartValue", 2 },
    { 207, "ModuleCurve_SetEndValue", 2 },
    { 208, "ModuleCurve_SetControlPoint1", 4 },
    { 209, "ModuleCurve_SetControlPoint2", 4 },
    { 210, "ModuleCurve_SetCurveThickness", 2 },
    { 211, "ModuleCurve_SetBorderSize", 2 },
    { 212, "ModuleCurve_SetHasRoundedCorners", 2 },
    { 213, "ModuleCurve_SetEditable", 2 },
    { 214, "ModuleCurve_SetHorizontal", 2 },
    { 215, "ModuleCurve_SetBackgroundColor", 3 },
    { 216, "ModuleCurve_SetCurveColor", 3 },
    { 217, "ModuleCurve_SetBorderColor", 3 },
    { 218, "ModuleCurve_SetDottedLineColor", 3 },
    { 219, "ModuleCurve_SetCurveType", 2 },
    { 220, "ModuleCurve_SetControlPoint1EditType", 2 },
    { 221, "ModuleCurve_IsEditable", 1 },
    { 222, "ModuleCurve_IsHorizontal", 1 },
    { 223, "ModuleCurve_GetControlPt1EditType", 1 },
    { 224, "ModuleCurve_GetCurveType", 1 },
    { 225, "ModuleCurve_GetControlPoints", 3 },
    { 226, "ModuleCurve_GetStartAndEndPoints", 3 },
    { 227, "ModuleCurve_GetNormalizedControlPts", 5 },
    { 228, "ModuleCurve_GetCurvePositionNormalized", 2 },
    { 229, "ModuleCurve_GetCurvePosition", 2 },
    { 230, "KXModule_ShowDropDownMenu", 4 },
    { 231, "KXModule_OutputMidiToHost", 1 },
    { 232, "KXModule_SetModuleOversampling", 1 },
    { 233, "KXModule_ShowQuestionBox", 3 },
    { 234, "KXModule_HasProperty", 1 },
    { 235, "KXModule_RemoveProperty", 1 },
    { 236, "KXModule_GetProperty", 1 },
    { 237, "KXModule_GetPropertyDataSize", 1 },
    { 238, "KXModule_GetPropertyData", 2 },
    { 239, "KXModule_SetProperty", 2 },
    { 240, "KXModule_SetProperty", 3 },
    { 241, "ModuleComponent_SendMouseNotificationsWhenDisabled", 2 },
    { 242, "ModuleComponentContainer_AddLayer", 2 },
    { 243, "ModuleComponentContainer_CreateComponentContainerGUIObject", 1 },
    { 244, "ModuleComponentContainer_RemoveLayer", 2 },
    { 245, "ModuleComponentContainer_ShowLayer", 2 },
    { 246, "ModuleComponentContainer_AddComponentToLayer", 3 },
    { 247, "ModuleComponentContainer_RemoveComponentFromLayer", 3 },
    { 248, "ModuleComponentContainer_AddChildComponent", 2 },
    { 249, "ModuleComponentContainer_RemoveChildComponent", 2 },
    { 250, "ModuleComponentContainer_ShowAllChildren", 1 },
    { 251, "ModuleImage_GetImageResource", 3 },
    { 252, "ModuleImage_FreeImageResource", 2 },
    { 253, "KXModule_ShowOpenFileDialog", 4 },
    { 254, "KXModule_ShowSaveFileDialog", 4 },
    { 255, "KXModule_GetTextDialog", 5 },
    { 256, "ModuleADSRGui_CreateADSRObject", 1 },
    { 257, "ModuleADSRGui_SetAttackRange", 3 },
    { 258, "ModuleADSRGui_SetDecayRange", 3 },
    { 259, "ModuleADSRGui_SetSustainRange", 3 },
    { 260, "ModuleADSRGui_SetReleaseRange", 3 },
    { 261, "ModuleADSRGui_SetAttack", 2 },
    { 262, "ModuleADSRGui_SetDecay", 2 },
    { 263, "ModuleADSRGui_SetSustain", 2 },
    { 264, "ModuleADSRGui_SetRelease", 2 },
    { 265, "ModuleADSRGui_SetEditable", 2 },
    { 266, "ModuleADSRGui_SetSegmentColor", 5 },
    { 267, "ModuleADSRGui_SetNodeSkin", 2 },
    { 268, "ModuleADSRGui_SetSegmentThickness", 2 },
    { 269, "ModuleADSRGui_SetAttackSkew", 2 },
    { 270, "ModuleADSRGui_SetDecaySkew", 2 },
    { 271, "ModuleADSRGui_SetSustainSkew", 2 },
    { 272, "ModuleADSRGui_SetReleaseSkew", 2 },
    { 273, "ModuleADSRGui_SetAnimationPosition", 4 },
    { 274, "ModuleADSRGui_SetAnimationSkin", 2 },
    { 275, "ModuleImage_SetCurrentImages", 3 },
    { 276, "ModuleImage_AddNewImagePair", 3 },
    { 277, "ModuleSlider_SetVerticalSliderThumbOffsets", 3 },
    { 278, "ModuleSlider_SetVerticalSliderThumbMargins", 3 },
    { 279, "ModuleSlider_SetRestrictHitTestToThumbTrack", 2 },
    { 280, "ModuleSlider_SetHitTestAreaMargins", 5 },
    { 281, "ModuleKnob_SetLayersRotatable", 4 },
    { 282, "ModuleButton_StartFileDrag", 2 },
    { 283, "ModuleLayout_CreateLayoutObject", 3 },
    { 284, "ModuleLayout_FreeLayoutObject", 1 },
    { 285, "ModuleLayout_AddChildControl", 4 },
    { 286, "ModuleLayout_ShowLayout", 1 },
    { 287, "KXModule_CallFunctionOnMessageThread", 2 },
    { 288, "KXModule_RegisterDropFileExtension", 1 },
    { 289, "KXModule_PresetCategoryExists", 1 },
    { 290, "KXModule_SaveUserPreset", 2 },
    { 291, "ModuleSound_SetOutputSampleRate", 2 },
    { 292, "KXPrefs_RegisterPrefsPage", 1 },
    { 293, "KXPrefs_CustomPagesGoBeforeBuiltIn", 1 },
    { 294, "KXPrefs_UnregisterPrefsPage", 1 },
};

// Calls one slot of the host as a caller would who knows just its position, and leaves the outcome
// in host.last. The position must be one listed in hostTable: 0 and 1 would destroy the host that
// the test is still using, and nothing checks the index against the table's length.
void CallHostSlot (RecordingHost& host, int position)
{
    // The slot is an untyped address, and the branches below give it a function type. A member
    // call passes the object as a leading argument, so a plain function pointer taking KXHost*
    // fits. juce::var has a copy constructor and destructor of its own and is therefore returned
    // in memory; called through the plain type, position 236 would take the host's address for
    // that of the result. The juce::Point<float> of positions 228 and 229 is two floats and needs
    // no such case.
    auto slot = TableOf (host)[position];

    // Position 236 returns a juce::var, which comes back through a hidden result pointer passed before the
    // object pointer; every other result comes back in registers and is ignored here.
    if (position == 236)
        reinterpret_cast<juce::var (*) (KXHost*, const char*)> (slot) (&host, "key");
    else
        reinterpret_cast<void (*) (KXHost*)> (slot) (&host);
}
} // namespace

// Walks hostTable and checks who answers at each listed position. A caller that goes by these
// numbers reaches a different operation as soon as a virtual function in KXHost is inserted,
// removed or reordered. A new one slipped in at 51, for example, would move the later ones up by
// one, and position 52 would answer ModuleButton_ShowOverlay where the table expects
// ModuleButton_SetOverlayArea. An operation added after the last one leaves the others in place;
// it needs a new row, and both counts in this test go up.
TEST (HostInterface, EveryPositionRunsTheOperationOfThatPosition)
{
    // Positions 2 to 294 make 294 - 2 + 1 = 293 rows. As an ASSERT it ends the test right here if
    // a row was lost or added, instead of letting that show up after the loop as a wrong number of
    // distinct operations.
    ASSERT_EQ (std::size (hostTable), 293u);

    // One host serves all the rows. The recorded operations change nothing in it but last, so one
    // call cannot influence the next.
    RecordingHost host;
    // Collects what actually answered, not what the table says, and so reveals a row entered
    // twice. If position 9 stood in two rows and position 10 in none, each row could still pass
    // and the table would still have 293 rows, but this set would hold 292 entries.
    std::set<std::string> seen;

    for (auto& op : hostTable)
    {
        // Adds the position to a failure message; in a loop the place of the failing check alone
        // would not tell which row it was.
        SCOPED_TRACE (op.position);
        // Without this reset, a slot that recorded nothing would be judged by what the previous
        // row left behind. After it, such a slot shows an empty name and -1, which match no row.
        host.last = {};
        CallHostSlot (host, op.position);
        // EXPECT lets the loop go on after a mismatch, so a shifted operation is reported together
        // with the rows it displaced, and the first failing position points to where the order
        // changed.
        EXPECT_EQ (host.last.name, op.name);
        EXPECT_EQ (host.last.arity, op.arity);
        // Makes keys such as KXModule_CreateUndoNode/4 and KXModule_CreateUndoNode/6. With the
        // name alone the set would merge the two overloads and come out smaller than the table.
        seen.insert (host.last.name + "/" + std::to_string (host.last.arity));
    }

    // Overloads share a name but not a parameter count, so 293 positions name 293 distinct operations.
    EXPECT_EQ (seen.size(), 293u);
}

// Runs the two destructor entries that come before the operations. Position 0 is the
// complete-object destructor, which ends the object but leaves its memory alone; position 1 is the
// deleting destructor, which also releases the memory, as a delete expression through a base
// pointer does. That difference decides where each object here may live: in storage that the test
// provides for 0, and on the heap for 1.
TEST (HostInterface, PositionsZeroAndOneDestroyTheHost)
{
    // Raw bytes with the size and alignment of the class, so that the object placed in them is not
    // destroyed automatically. An ordinary local variable would have its destructor run a second
    // time at the end of the scope, after position 0 had already run it. The alignas is needed
    // because an array of unsigned char promises no alignment for the class by itself.
    alignas (RecordingHost) unsigned char storage[sizeof (RecordingHost)];
    // Placement new constructs the object in the given bytes without allocating. Nothing is left
    // to free afterwards: the call through position 0 ends the object, and the array goes away
    // with the scope.
    auto* inPlace = new (storage) RecordingHost();
    // Cleared after construction and just before the call, so that a true value afterwards comes
    // from this destructor and not from a host destroyed earlier, such as the one in the test
    // above.
    hostDestroyed = false;
    reinterpret_cast<void (*) (KXHost*)> (TableOf (*inPlace)[0]) (inPlace);
    EXPECT_TRUE (hostDestroyed);

    // Allocated with plain new because position 1 ends in operator delete, which the object in the
    // array above must not reach. After the call the pointer is dangling, so the test neither
    // deletes it nor reads through it and looks at the flag alone.
    auto* onHeap = new RecordingHost();
    // The first half left the flag true. Without this second reset the last check would pass even
    // if position 1 did nothing.
    hostDestroyed = false;
    reinterpret_cast<void (*) (KXHost*)> (TableOf (*onHeap)[1]) (onHeap);   // frees it too
    EXPECT_TRUE (hostDestroyed);
}

// Pins where some fields of KXHost lie within the object, because compiled code reaches a field by
// its offset and not by its name. Most are written by name and read back from raw bytes, counted
// from the start of the object, where the table pointer stands. Adding, resizing or reordering a
// field can move the ones behind it, and a moved field that is checked here no longer matches its
// number.
TEST (HostInterface, FieldsSitAtTheirOffsets)
{
    RecordingHost host;
    // C++ lets an unsigned char pointer look at the bytes of an object of another type, and adding
    // n to it moves by exactly n bytes, so the offsets below can be used as they are.
    auto* bytes = reinterpret_cast<unsigned char*> (&host);
    // The number of bytes copied comes from the destination's type, so the declaration of the
    // variable decides how wide the field is taken to be: eight bytes for a double or an int64_t,
    // four for an int32_t. Copying with memcpy avoids reading through a cast pointer, where
    // aliasing and alignment rules would apply.
    auto read = [bytes] (auto& out, size_t offset) { std::memcpy (&out, bytes + offset, sizeof (out)); };

    // 93.5 has an exact binary form, and the bytes are copied unchanged, so the value can be
    // compared with plain equality.
    host.tempo = 93.5;
    // All eight bytes of this number differ, so a read that starts a byte too early or too late,
    // or that covers just half of the field, cannot produce the same value.
    host.sampleIndex = 0x1122334455667788;
    host.isLoading = 1;
    host.skipOutput = 1;
    host.previousBlockLength = 512;
    std::strcpy (host.currentLayoutName, "wide");

    double tempo = 0;                read (tempo, 32);
    int64_t sampleIndex = 0;         read (sampleIndex, 104);
    // The test does not write to the fields at 80 and 72. The checks below expect the values they
    // have after construction: all 64 bits set, which reads as -1 in a signed integer, and 8.
    int64_t allBits = 0;             read (allBits, 80);
    int32_t level = 0;               read (level, 72);
    EXPECT_EQ (tempo, 93.5);
    EXPECT_EQ (sampleIndex, 0x1122334455667788);
    EXPECT_EQ (allBits, -1);
    EXPECT_EQ (level, 8);
    // An odd offset such as 121 can hold only a byte-sized field under natural alignment, so the
    // flags are looked up as single bytes.
    EXPECT_EQ (bytes[121], 1);
    EXPECT_EQ (bytes[200], 1);
    // A four-byte integer at 216 ends at 220, exactly where the layout name begins, so the two
    // fields lie next to each other without a gap.
    int32_t blockLength = 0;         read (blockLength, 216);
    EXPECT_EQ (blockLength, 512);
    // The name is an array inside the host and not a pointer to text elsewhere, so the bytes from
    // 220 onwards are read as the string itself. Here "wide" takes five of them, counting the
    // terminator.
    EXPECT_STREQ (reinterpret_cast<const char*> (bytes + 220), "wide");
    // These two members are compared by address, which works whatever they contain. The distance
    // from 128 to 192 leaves room for at most 64 bytes of lock; on a platform where that type is
    // larger, pluginFile could not keep its offset.
    EXPECT_EQ (reinterpret_cast<void*> (bytes + 128), static_cast<void*> (&host.lock));
    EXPECT_EQ (reinterpret_cast<void*> (bytes + 192), static_cast<void*> (&host.pluginFile));
}

namespace
{
// Does for KXModule what RecordingHost does for the host, but with the label and the count written
// by hand in each override. The labels are free text that has to match the rows in
// ModuleObjectPositions. When a signature changes, its number must be changed as well, because
// nothing derives it from the parameter list. Where a result is needed it is null or false, and
// ExpectPositions ignores it.
class RecordingModule final : public KXModule
{
public:
    Call last;

    void Start() override { last = { "start", 0 }; }
    void Stop() override { last = { "stop", 0 }; }
    // Seven parameters: the record, four ints, a double and a pointer. They stay unnamed and
    // unread, because the raw call supplies none of them.
    bool Notify (ModuleComponent*, int, int, int, int, double, void*) override { last = { "notify", 7 }; return false; }
    const char* GetValueText (ModuleComponent*) override { last = { "value text", 1 }; return nullptr; }
    // The int reference must stay untouched. ExpectPositions passes nothing for it, so storing a
    // size here would write to whatever address the argument register happens to hold.
    const void* GetState (int&) override { last = { "state", 1 }; return nullptr; }
    void SetState (const void*, int) override { last = { "state to restore", 2 }; }
    void OnUndo (const char*, const void*, double) override { last = { "undo", 3 }; }
    void SetTypedValue (ModuleComponent*, const char*, double) override { last = { "typed value", 3 }; }
    void Process (int, juce::MidiBuffer*, int) override { last = { "process", 3 }; }
    ModuleCable* CreateCable (int) override { last = { "new cable", 1 }; return nullptr; }
    void CableDeleted (ModuleCable*) override { last = { "cable deleted", 1 }; }
    void Prepare (int, double) override { last = { "prepare", 2 }; }
    void Connect (ModuleJack*, ModuleCable*) override { last = { "connect", 2 }; }
    void Disconnect (ModuleJack*) override { last = { "disconnect", 1 }; }
    void OnTimer (int) override { last = { "timer tick", 1 }; }
    void BeforeStart (int) override { last = { "before start", 1 }; }
};

// Does the same for ModuleComponent, the base of the records that a module hands over when it
// creates a control. Under single inheritance a class derived from it keeps these positions and
// puts its own new virtual functions behind them, so checking the base covers the shared callbacks
// of the derived records too. As in the other recording classes, the order of the overrides here
// has no influence on the slots.
class RecordingRecord final : public ModuleComponent
{
public:
    Call last;

    const char* GetTooltipText() override { last = { "tooltip text", 0 }; return nullptr; }
    // A double comes back in a floating-point register on common 64-bit platforms. ExpectPositions
    // calls the slot as a function without a result, so the value is simply dropped.
    double GetCurrentValue() override { last = { "current value", 0 }; return 0.0; }
    // RecordingKnob in PanelFixture.h overrides a callback with the same name and the same four
    // parameters; there the third is named firstChangeOfDrag and the fourth value.
    void ValueChanged (int, bool, bool, double) override { last = { "value changed", 4 }; }
    void MouseMoved (int, int, int) override { last = { "mouse moved", 3 }; }
    void MouseExited (int) override { last = { "mouse left", 1 }; }
    void LeftButtonDown (int, int, int) override { last = { "left down", 3 }; }
    void LeftButtonUp (int, int, int) override { last = { "left up", 3 }; }
    void RightButtonDown (int, int, int) override { last = { "right down", 3 }; }
    void RightButtonUp (int, int, int) override { last = { "right up", 3 }; }
    void LeftDoubleClick (int, int, int) override { last = { "double click", 3 }; }
    void MPEAssigned (bool) override { last = { "MPE assigned", 1 }; }
    // Six parameters. The module object's Notify takes the same six types behind a leading
    // ModuleComponent*, which is why its count is seven.
    void OnEvent (int, int, int, int, double, void*) override { last = { "event", 6 }; }
};

// Checks a list of rows on a recording object; the type needs its table pointer at the start and a
// member last of type Call. One call type serves all rows, which suits results that are void or
// fit in registers, as the pointers, bool and double here do. An operation returning a class such
// as juce::var would need a case of its own, as position 236 has in CallHostSlot. A row whose slot
// has no recording override fails, because last then stays empty.
template <typename Object>
void ExpectPositions (Object& object, const std::vector<Position>& table)
{
    for (auto& op : table)
    {
        SCOPED_TRACE (op.position);
        object.last = {};
        // The object is passed under its own type and not as its base. Both have the same address
        // here, since the base with the table pointer sits at the very start of the object.
        reinterpret_cast<void (*) (Object*)> (TableOf (object)[op.position]) (&object);
        EXPECT_EQ (object.last.name, op.name);
        EXPECT_EQ (object.last.arity, op.arity);
    }
}
} // namespace

// Checks the positions of the module object, the counterpart of the host's table: the sixteen rows
// match the sixteen overrides of RecordingModule, so each label stored there is expected exactly
// once.
TEST (ModuleInterface, ModuleObjectPositions)
{
    RecordingModule module;
    // Positions 8, 9 and 13 have no row, so their slots are not called here, yet they still count.
    // If KXModule lost its entry at 8, the later ones would move down by one, and position 10
    // would answer "typed value" where "undo" is expected.
    ExpectPositions (module, { { 2, "start", 0 },         { 3, "stop", 0 },           { 4, "notify", 7 },
                               { 5, "value text", 1 },    { 6, "state", 1 },          { 7, "state to restore", 2 },
                               { 10, "undo", 3 },         { 11, "typed value", 3 },   { 12, "process", 3 },
                               { 14, "new cable", 1 },    { 15, "cable deleted", 1 }, { 16, "prepare", 2 },
                               { 17, "connect", 2 },      { 18, "disconnect", 1 },    { 19, "timer tick", 1 },
                               { 20, "before start", 1 } });
}

// Checks a control record in two ways: first the positions of its callbacks, then the offsets of
// four of its fields. Both belong to one contract, since a record is shared by the module that
// owns it and the host that calls it, and each side has to find functions and data in the same
// places.
TEST (ModuleInterface, RecordCallbackPositionsAndNames)
{
    RecordingRecord record;
    // The rows run from 6 to 51 with gaps between them. Positions 36 to 42 hold the seven mouse
    // callbacks in one block, so a virtual function added to ModuleComponent ahead of them would
    // move all seven at once, and their rows would fail together, along with those for 47 and 51.
    ExpectPositions (record, { { 6, "tooltip text", 0 },  { 7, "current value", 0 }, { 9, "value changed", 4 },
                               { 36, "mouse moved", 3 },  { 37, "mouse left", 1 },   { 38, "left down", 3 },
                               { 39, "left up", 3 },      { 40, "right down", 3 },   { 41, "right up", 3 },
                               { 42, "double click", 3 }, { 47, "MPE assigned", 1 }, { 51, "event", 6 } });

    // Two different texts, so that a mix-up of name and displayName would be noticed. Both are
    // arrays inside the record: name begins at 8, right behind an eight-byte table pointer, and
    // displayName at 520. The distance is 512 bytes, so a name with its terminator has to fit into
    // that.
    std::strcpy (record.name, "Cutoff");
    std::strcpy (record.displayName, "Filter Cutoff");
    record.mpeAssigned = 1;
    record.mpeAmount = 0.25;
    auto* bytes = reinterpret_cast<const unsigned char*> (&record);
    EXPECT_STREQ (reinterpret_cast<const char*> (bytes + 8), "Cutoff");
    EXPECT_STREQ (reinterpret_cast<const char*> (bytes + 520), "Filter Cutoff");
    // The flag is read as the single byte at 1442 and must be the 1 stored above.
    EXPECT_EQ (bytes[1442], 1);
    double amount = 0;
    // 1496 is 187 times 8, which suits the alignment of a double. The value 0.25 is exact in
    // binary, so plain equality is enough after the copy.
    std::memcpy (&amount, bytes + 1496, sizeof (amount));
    EXPECT_EQ (amount, 0.25);
}
