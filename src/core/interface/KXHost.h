/*
 * Defines the abstract object that a module calls by position in the operation table and whose
 * state it reads at fixed byte offsets, so the order of declarations is itself the contract.
 * Control comes in through the virtual operations, which a derived class implements; data passes
 * through the fields, with sampleIndex going from the module to the host. The asserts after the
 * class stop the build when a field moves, but they check no operation's position. The two inline
 * functions at the end give the sample rate field atomic access, because different threads write
 * and read it.
 */
#pragma once

#include "KXInterfaceLayout.h"
#include "KXInterfaceTypes.h"
#include "ModuleComponent.h"

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>

namespace juce
{
// Used through pointers alone (operations 4 and 203 and the midiOut field), so the name is enough
// here. Code that reads or fills the buffer includes juce_audio_basics itself.
class MidiBuffer;
// Appears as a pointer in operation 231 and nowhere else, so its size plays no part in this
// layout.
class MidiMessage;
// Passed by value, for instance in operations 57 and 125. The language accepts an incomplete type
// in a declaration as long as nothing there defines or calls the function; a file that does either
// must include juce_graphics first.
class Colour;
// Taken by value in operation 83, while operations 55 and 107 take TextJustification. Check which
// of the two a family uses before copying a signature from another one.
class Justification;
// Operations 225 and 226 hand points back through references, 228 and 229 by value. The value
// itself crosses the binary interface, so the implementing and the calling side must be built with
// the same complete type.
template <typename ValueType> class Point;
// Operation 52 takes a Rectangle<int> by value. Naming the specialisation in a declaration does
// not need the template's body; defining or calling the operation does.
template <typename ValueType> class Rectangle;
} // namespace juce

// Left incomplete so that this header does not depend on the core: `owner` is a pointer and takes
// 8 bytes whatever the class holds.
class KXCore;
// Appears as a pointer in operations 292 and 294, so an implementation that merely ignores the
// page or passes it on needs no definition either.
class PrefPage;

/** Function the module runs on the message thread through `KXModule_CallFunctionOnMessageThread`. */
using KXMessageThreadFunction = void* (*) (void*);

/** The one object through which the module library reaches the host: one per plug-in instance, made by the
    instance's core and handed to the module's "GetModule" export.

    The module calls the operations by their position in the operation table and reads and writes the data fields
    at their byte offsets without any call. Both are the module's binary interface: never insert, remove or move an
    operation or a field. The shell derives one class from this (`KXHostImpl`); the module only calls.

    Conventions every operation keeps:
    - An operation on a component takes its handle first. A handle that names no live component (0, a deleted
      component, another instance's component) makes a command do nothing and a query answer 0, false, 0.0 or null.
    - Text is 8-bit and NUL-terminated; a byte of 0x80 or above is the code point of the same value.
    - The audio operations (2, 3, 4, 231) are called from the module's process operation on the audio thread;
      every other operation may come from any thread. */
class KXHost
{
public:
    // Has to be written out: the non-copyable macro at the end of the class declares a copy
    // constructor, and a class with a declared constructor gets no implicit default one. Once it
    // has run, each field holds the value given at its declaration, so `owner` and `midiOut` are
    // null until somebody sets them.
    KXHost() = default;
    /** Positions 0 (destroys the host) and 1 (destroys and frees it). Only the core destroys the host. */
    virtual ~KXHost() = default;

    // General services (`KXModule_`), positions 2-19.
    /*   2 */ virtual void KXModule_GetInput (int port, double& left, double& right) = 0;
    /*   3 */ virtual void KXModule_SetOutput (int port, double left, double right) = 0;
    /*   4 */ virtual juce::MidiBuffer* KXModule_GetMIDIMessages() = 0;
    /*   5 */ virtual void KXModule_SetSize (int width, int height) = 0;
    /*   6 */ virtual void KXModule_SetSkin (const char* name) = 0;
    /*   7 */ virtual void KXModule_ShowAbout() = 0;
    /*   8 */ virtual void KXModule_Reserved8 (double value) = 0;
    /*   9 */ virtual bool KXModule_CreateUndoNode (const char* id, const char* name, double oldValue,
                                                    double newValue) = 0;
    /*  10 */ virtual bool KXModule_CreateUndoNode (const char* id, const char* name, const void* oldData,
                                                    int oldSize, const void* newData, int newSize) = 0;
    /*  11 */ virtual void KXModule_OnMPEMessage (TMPEParamType type, int channel, double unipolarValue,
                                                  double bipolarValue, bool force) = 0;
    /*  12 */ virtual void KXModule_ShowMessageBox (MessageBoxType type, const char* title, const char* message) = 0;
    /*  13 */ virtual void KXModule_ZoomToComponent (KXHandle h, double zoom) = 0;
    /*  14 */ virtual void KXModule_MoveToToolbar (KXHandle h, bool onToolbar) = 0;
    /*  15 */ virtual const char* KXModule_GetProductName() = 0;
    /*  16 */ virtual void KXModule_StartTimer (int timerId, int milliseconds) = 0;
    /*  17 */ virtual void KXModule_StopTimer (int timerId) = 0;
    /*  18 */ virtual bool KXModule_IsTimerRunning (int timerId) = 0;
    /*  19 */ virtual int KXModule_GetExtendedValue (ExtendedValueCode code, double d1, double d2, double d3,
                                                     int i1, int i2, int i3, void* p1, void* p2, void* p3,
                                                     void* p4, void* p5) = 0;

    // Common component operations (`ModuleComponent_`), positions 20-34.
    /*  20 */ virtual void ModuleComponent_UpdateGUIValue (KXHandle h, double value, bool reportToAutomation) = 0;
    /*  21 */ virtual bool ModuleComponent_AddChildComponent (KXHandle parent, int child) = 0;
    /*  22 */ virtual bool ModuleComponent_RemoveChildComponent (KXHandle parent, int child) = 0;
    /*  23 */ virtual void ModuleComponent_SetCanBeAutomated (KXHandle h, bool canBeAutomated) = 0;
    /*  24 */ virtual void ModuleComponent_SetZOrder (KXHandle h, int zOrder) = 0;
    /*  25 */ virtual void ModuleComponent_SetTransparency (KXHandle h, double transparency) = 0;
    /*  26 */ virtual void ModuleComponent_SetSkin (KXHandle h, const char* skinName) = 0;
    /*  27 */ virtual void ModuleComponent_SetEnabled (KXHandle h, bool enabled) = 0;
    /*  28 */ virtual void ModuleComponent_SetVisible (KXHandle h, bool visible) = 0;
    /*  29 */ virtual void ModuleComponent_SetPosition (KXHandle h, int x, int y) = 0;
    /*  30 */ virtual void ModuleComponent_SetSize (KXHandle h, int width, int height) = 0;
    /*  31 */ virtual void ModuleComponent_SetWantsMouseNotifications (KXHandle h, bool wants) = 0;
    /*  32 */ virtual void ModuleComponent_FreeComponent (KXHandle h) = 0;
    /*  33 */ virtual void ModuleComponent_SetControllerID (KXHandle h, int controllerId) = 0;
    /*  34 */ virtual void ModuleComponent_DoNotAllowUndo (KXHandle h) = 0;

    // `ModuleKnob_`, positions 35-46.
    /*  35 */ virtual KXHandle ModuleKnob_CreateKnobGUIObject (ModuleKnob* record, double minimum,
                                                               double maximum, double defaultValue) = 0;
    /*  36 */ virtual void ModuleKnob_SetKnobParams (KXHandle h, float startDegrees, float endDegrees) = 0;
    /*  37 */ virtual void ModuleKnob_SetMouseSensitivity (KXHandle h, double sensitivity) = 0;
    /*  38 */ virtual void ModuleKnob_SetKnobRange (KXHandle h, double minimum, double maximum,
                                                    double defaultValue, bool panLike, int steps) = 0;
    /*  39 */ virtual void ModuleKnob_SetRingSkin (KXHandle h, const char* skinName) = 0;
    /*  40 */ virtual void ModuleKnob_SetKnobAdjustsRing (KXHandle h, bool adjustsRing) = 0;
    /*  41 */ virtual void ModuleKnob_SetRingValue (KXHandle h, double value) = 0;
    /*  42 */ virtual void ModuleKnob_SetRangeSkewValue (KXHandle h, double skew, bool symmetric) = 0;
    /*  43 */ virtual void ModuleKnob_SetMidpointValue (KXHandle h, double midpoint) = 0;
    /*  44 */ virtual double ModuleKnob_GetValueToProportionOfLength (KXHandle h) = 0;
    /*  45 */ virtual double ModuleKnob_GetValueToProportionOfLength (KXHandle h, double value) = 0;
    /*  46 */ virtual double ModuleKnob_GetProportionOfLengthToValue (KXHandle h, double proportion) = 0;

    // `ModuleButton_`, positions 47-58.
    /*  47 */ virtual KXHandle ModuleButton_CreateButtonGUIObject (ModuleButton* record) = 0;
    /*  48 */ virtual void ModuleButton_SetImageOverlay (KXHandle h, const char* resourceName) = 0;
    /*  49 */ virtual void ModuleButton_SetButtonStateImageOverlay (KXHandle h, const char* resourceName,
                                                                    int state) = 0;
    /*  50 */ virtual void ModuleButton_SetAutoRepeat (KXHandle h, bool autoRepeat) = 0;
    /*  51 */ virtual void ModuleButton_ShowOverlay (KXHandle h, bool show) = 0;
    /*  52 */ virtual void ModuleButton_SetOverlayArea (KXHandle h, juce::Rectangle<int> area) = 0;
    /*  53 */ virtual void ModuleButton_SetOverlayTextFont (KXHandle h, const char* fontName, int size,
                                                            bool bold, bool italic) = 0;
    /*  54 */ virtual void ModuleButton_SetOverlayText (KXHandle h, const char* text) = 0;
    /*  55 */ virtual void ModuleButton_SetOverlayTextJustification (KXHandle h, TextJustification justification) = 0;
    /*  56 */ virtual void ModuleButton_SetDragMode (KXHandle h, bool dragMode) = 0;
    /*  57 */ virtual void ModuleButton_SetOverlayTextColor (KXHandle h, juce::Colour colour) = 0;
    /*  58 */ virtual void ModuleButton_SetOverlayStateTextColor (KXHandle h, juce::Colour colour, int state) = 0;

    // `ModuleSlider_`, positions 59-71.
    /*  59 */ virtual KXHandle ModuleSlider_CreateSliderGUIObject (ModuleSlider* record, bool vertical,
                                                                   double minimum, double maximum,
                                                                   double defaultValue, int steps) = 0;
    /*  60 */ virtual void ModuleSlider_SetRangeSkewValue (KXHandle h, double skew, bool symmetric) = 0;
    /*  61 */ virtual void ModuleSlider_SetMidpointValue (KXHandle h, double midpoint) = 0;
    /*  62 */ virtual void ModuleSlider_SetSliderRange (KXHandle h, double minimum, double maximum,
                                                        double defaultValue, int steps) = 0;
    /*  63 */ virtual void ModuleSlider_SetMouseSensitivity (KXHandle h, double sensitivity) = 0;
    /*  64 */ virtual void ModuleSlider_SetSliderSize (KXHandle h, int width, int height) = 0;
    /*  65 */ virtual void ModuleSlider_SetTrackSize (KXHandle h, int size) = 0;
    /*  66 */ virtual void ModuleSlider_SetMouseDownRelativeDragMode (KXHandle h, bool relative) = 0;
    /*  67 */ virtual void ModuleSlider_SetRangeMinBlankPixels (KXHandle h, int pixels) = 0;
    /*  68 */ virtual void ModuleSlider_SetRangeMaxBlankPixels (KXHandle h, int pixels) = 0;
    /*  69 */ virtual double ModuleSlider_GetValueToProportionOfLength (KXHandle h) = 0;
    /*  70 */ virtual double ModuleSlider_GetValueToProportionOfLength (KXHandle h, double value) = 0;
    /*  71 */ virtual double ModuleSlider_GetProportionOfLengthToValue (KXHandle h, double proportion) = 0;

    // `ModuleSwitch_`, positions 72-75.
    /*  72 */ virtual KXHandle ModuleSwitch_CreateSwitchGUIObject (ModuleSwitch* record, int initialPosition) = 0;
    /*  73 */ virtual int ModuleSwitch_GetNumStates (KXHandle h) = 0;
    /*  74 */ virtual void ModuleSwitch_SetMouseSensitivity (KXHandle h, double sensitivity) = 0;
    /*  75 */ virtual void ModuleSwitch_SetInitialState (KXHandle h, int position) = 0;

    // `ModuleLabel_`, positions 76-98.
    /*  76 */ virtual KXHandle ModuleLabel_CreateLabelGUIObject (ModuleLabel* record, const char* initialText) = 0;
    /*  77 */ virtual void ModuleLabel_SetNativeText (KXHandle h, const char* text) = 0;
    /*  78 */ virtual void ModuleLabel_SetTextColor (KXHandle h, int red, int green, int blue, int alpha) = 0;
    /*  79 */ virtual void ModuleLabel_SetBackgroundColor (KXHandle h, int red, int green, int blue, int alpha) = 0;
    /*  80 */ virtual void ModuleLabel_SetBorderColor (KXHandle h, int red, int green, int blue, int alpha) = 0;
    /*  81 */ virtual void ModuleLabel_SetEditBackColor (KXHandle h, int red, int green, int blue, int alpha) = 0;
    /*  82 */ virtual void ModuleLabel_SetFont (KXHandle h, const char* fontName, int height, bool bold,
                                                bool italic) = 0;
    /*  83 */ virtual void ModuleLabel_SetJustificationFlags (KXHandle h, juce::Justification justification) = 0;
    /*  84 */ virtual void ModuleLabel_SetTextHoverColor (KXHandle h, int red, int green, int blue, int alpha) = 0;
    /*  85 */ virtual void ModuleLabel_SetHasCustomTextHoverColor (KXHandle h, bool hasCustom) = 0;
    /*  86 */ virtual void ModuleLabel_SetIsNumberEditor (KXHandle h, bool isNumberEditor) = 0;
    /*  87 */ virtual void ModuleLabel_SetNumberEditorRange (KXHandle h, int minimum, int maximum) = 0;
    /*  88 */ virtual void ModuleLabel_SetNumberEditorInterval (KXHandle h, int interval) = 0;
    /*  89 */ virtual void ModuleLabel_SetNumberEditorUsesMouseWheel (KXHandle h, bool usesWheel) = 0;
    /*  90 */ virtual void ModuleLabel_SetEditTextColor (KXHandle h, int red, int green, int blue, int alpha) = 0;
    /*  91 */ virtual void ModuleLabel_SetEditOutlineColor (KXHandle h, int red, int green, int blue, int alpha) = 0;
    /*  92 */ virtual void ModuleLabel_SetBorderSize (KXHandle h, int pixels) = 0;
    /*  93 */ virtual void ModuleLabel_SetEditable (KXHandle h, bool onSingleClick, bool onDoubleClick) = 0;
    /*  94 */ virtual void ModuleLabel_SetMultiLineEdit (KXHandle h, bool multiLine) = 0;
    /*  95 */ virtual void ModuleLabel_SetHorizontalScale (KXHandle h, double scale) = 0;
    /*  96 */ virtual void ModuleLabel_SetKerning (KXHandle h, float kerning) = 0;
    /*  97 */ virtual void ModuleLabel_SetLeading (KXHandle h, float leading) = 0;
    /*  98 */ virtual void ModuleLabel_SetMaxLines (KXHandle h, int maxLines) = 0;

    // `ModuleLED_`, positions 99-102.
    /*  99 */ virtual KXHandle ModuleLED_CreateLEDGUIObject (ModuleLED* record) = 0;
    /* 100 */ virtual void ModuleLED_SetMomentaryBlink (KXHandle h, int milliseconds) = 0;
    /* 101 */ virtual void ModuleLED_SetBlinkEvery (KXHandle h, int periodMs, int onMs) = 0;
    /* 102 */ virtual void ModuleLED_SetStopBlinking (KXHandle h) = 0;

    // `ModuleAnalogVUMeter_`, position 103.
    /* 103 */ virtual KXHandle ModuleAnalogVUMeter_CreateAnalogVUMeterGUIObject (ModuleAnalogVUMeter* record) = 0;

    // `ModuleDigitalCounter_`, positions 104-107.
    /* 104 */ virtual KXHandle ModuleDigitalCounter_CreateDigitalCounterGUIObject (ModuleDigitalCounter* record,
                                                                                   int numDigits) = 0;
    /* 105 */ virtual void ModuleDigitalCounter_ClearDigitsBars (KXHandle h, int digit) = 0;
    /* 106 */ virtual void ModuleDigitalCounter_SetDigitsBars (KXHandle h, int digit, int mask) = 0;
    /* 107 */ virtual void ModuleDigitalCounter_SetJustificationFlags (KXHandle h,
                                                                       TextJustification justification) = 0;

    // `ModuleEllipse_`, positions 108-111.
    /* 108 */ virtual KXHandle ModuleEllipse_CreateEllipseGUIObject (ModuleEllipse* record) = 0;
    /* 109 */ virtual void ModuleEllipse_SetEllipseColor (KXHandle h, int red, int green, int blue, int alpha) = 0;
    /* 110 */ virtual void ModuleEllipse_SetBorderColor (KXHandle h, int red, int green, int blue, int alpha) = 0;
    /* 111 */ virtual void ModuleEllipse_SetBorderSize (KXHandle h, int pixels) = 0;

    // `ModuleImage_`, positions 112-123.
    /* 112 */ virtual KXHandle ModuleImage_CreateImageGUIObject (ModuleImage* record, bool animation) = 0;
    /* 113 */ virtual void ModuleImage_SetCurrentImage (KXHandle h, const char* name) = 0;
    /* 114 */ virtual void ModuleImage_AddNewImage (KXHandle h, const char* name) = 0;
    /* 115 */ virtual void ModuleImage_AddImageFromMemory (KXHandle h, const void* data, long size) = 0;
    /* 116 */ virtual void ModuleImage_Clear (KXHandle h) = 0;
    /* 117 */ virtual int ModuleImage_GetNumberOfFrames (KXHandle h) = 0;
    /* 118 */ virtual void ModuleImage_SetCurrentFrame (KXHandle h, int frame) = 0;
    /* 119 */ virtual int ModuleImage_GetCurrentFrame (KXHandle h) = 0;
    /* 120 */ virtual void ModuleImage_SetAnimationSpeed (KXHandle h, int milliseconds, bool now) = 0;
    /* 121 */ virtual void ModuleImage_Animate (KXHandle h, bool loop) = 0;
    /* 122 */ virtual void ModuleImage_SetAnimateMode (KXHandle h, AnimationMode mode) = 0;
    /* 123 */ virtual void ModuleImage_StartAnimation (KXHandle h, AnimationMode mode, bool loop,
                                                       int milliseconds, int startFrame) = 0;

    // `ModuleKeyboard_`, positions 124-144.
    /* 124 */ virtual KXHandle ModuleKeyboard_CreateKeyboardGUIObject (ModuleKeyboard* record, int orientation) = 0;
    /* 125 */ virtual void ModuleKeyboard_SetKeyboardColors (KXHandle h, juce::Colour c1, juce::Colour c2,
                                                             juce::Colour c3, juce::Colour c4, juce::Colour c5,
                                                             juce::Colour c6, juce::Colour c7, juce::Colour c8,
                                                             juce::Colour c9, juce::Colour c10) = 0;
    /* 126 */ virtual void ModuleKeyboard_SetKeySizes (KXHandle h, float whiteKeyWidth, float blackKeyWidthRatio,
                                                       float blackKeyLengthRatio) = 0;
    /* 127 */ virtual void ModuleKeyboard_SetKeyRange (KXHandle h, int lowest, int highest) = 0;
    /* 128 */ virtual void ModuleKeyboard_SetScrollButtonsVisible (KXHandle h, bool visible) = 0;
    /* 129 */ virtual void ModuleKeyboard_SetScrollButtonWidth (KXHandle h, int width) = 0;
    /* 130 */ virtual void ModuleKeyboard_SetVelocity (KXHandle h, float velocity, bool fromPosition) = 0;
    /* 131 */ virtual void ModuleKeyboard_SetMidiChannel (KXHandle h, int channel) = 0;
    /* 132 */ virtual bool ModuleKeyboard_IsNoteOn (KXHandle h, int channel, int note) = 0;
    /* 133 */ virtual void ModuleKeyboard_SetNoteOn (KXHandle h, int channel, int note, float velocity) = 0;
    /* 134 */ virtual void ModuleKeyboard_SetNoteOff (KXHandle h, int channel, int note, float velocity) = 0;
    /* 135 */ virtual void ModuleKeyboard_SetAllNotesOff (KXHandle h, int channel) = 0;
    /* 136 */ virtual void ModuleKeyboard_SetNoteText (KXHandle h, int note, const char* text) = 0;
    /* 137 */ virtual void ModuleKeyboard_ClearNoteText (KXHandle h, int note) = 0;
    /* 138 */ virtual void ModuleKeyboard_ClearAllNoteText (KXHandle h) = 0;
    /* 139 */ virtual void ModuleKeyboard_SetKeyPressForNote (KXHandle h, int keyCode, int noteOffset) = 0;
    /* 140 */ virtual void ModuleKeyboard_RemoveKeyPressForNote (KXHandle h, int noteOffset) = 0;
    /* 141 */ virtual void ModuleKeyboard_SetKeyPressBaseOctave (KXHandle h, int octave) = 0;
    /* 142 */ virtual void ModuleKeyboard_SetShowKeyPressMappingsOnKeys (KXHandle h, bool show) = 0;
    /* 143 */ virtual void ModuleKeyboard_SetOctaveForMiddleC (KXHandle h, int octave) = 0;
    /* 144 */ virtual int ModuleKeyboard_GetOctaveForMiddleC (KXHandle h) = 0;

    // `ModuleLine_`, positions 145-153.
    /* 145 */ virtual KXHandle ModuleLine_CreateLineGUIObject (ModuleLine* record) = 0;
    /* 146 */ virtual void ModuleLine_SetLineColor (KXHandle h, int red, int green, int blue, int alpha) = 0;
    /* 147 */ virtual void ModuleLine_SetLineWidth (KXHandle h, float width) = 0;
    /* 148 */ virtual void ModuleLine_SetStartPosition (KXHandle h, int x, int y) = 0;
    /* 149 */ virtual void ModuleLine_SetEndPosition (KXHandle h, int x, int y) = 0;
    /* 150 */ virtual void ModuleLine_SetPosition (KXHandle h, int startX, int startY, int endX, int endY) = 0;
    /* 151 */ virtual void ModuleLine_SetHasArrow (KXHandle h, bool hasArrow) = 0;
    /* 152 */ virtual void ModuleLine_SetArrowWidth (KXHandle h, float width) = 0;
    /* 153 */ virtual void ModuleLine_SetArrowLength (KXHandle h, float length) = 0;

    // `ModuleRectangle_`, positions 154-158.
    /* 154 */ virtual KXHandle ModuleRectangle_CreateRectangleGUIObject (ModuleRectangle* record) = 0;
    /* 155 */ virtual void ModuleRectangle_SetRectangleColor (KXHandle h, int red, int green, int blue,
                                                              int alpha) = 0;
    /* 156 */ virtual void ModuleRectangle_SetBorderColor (KXHandle h, int red, int green, int blue, int alpha) = 0;
    /* 157 */ virtual void ModuleRectangle_SetBorderSize (KXHandle h, int pixels) = 0;
    /* 158 */ virtual void ModuleRectangle_SetCornerSize (KXHandle h, int pixels) = 0;

    // `ModuleScrollbar_`, positions 159-166.
    /* 159 */ virtual KXHandle ModuleScrollbar_CreateScrollbarGUIObject (ModuleScrollbar* record, bool vertical,
                                                                         bool flag) = 0;
    /* 160 */ virtual void ModuleScrollbar_SetRange (KXHandle h, int minimum, int maximum) = 0;
    /* 161 */ virtual void ModuleScrollbar_SetThumbSize (KXHandle h, int size) = 0;
    /* 162 */ virtual void ModuleScrollbar_SetSingleStepSize (KXHandle h, int step) = 0;
    /* 163 */ virtual void ModuleScrollbar_ScrollTo (KXHandle h, int position) = 0;
    /* 164 */ virtual void ModuleScrollbar_SetThumbColor (KXHandle h, int red, int green, int blue, int alpha) = 0;
    /* 165 */ virtual void ModuleScrollbar_SetBackgroundColor (KXHandle h, int red, int green, int blue,
                                                               int alpha) = 0;
    /* 166 */ virtual void ModuleScrollbar_SetThumbCornerSize (KXHandle h, double size) = 0;

    // `ModuleSound_`, positions 167-184.
    /* 167 */ virtual KXHandle ModuleSound_CreateSoundObject (ModuleSound* record) = 0;
    /* 168 */ virtual bool ModuleSound_LoadFromMemory (KXHandle h, const void* data, int size) = 0;
    /* 169 */ virtual bool ModuleSound_LoadFromFile (KXHandle h, const char* path) = 0;
    /* 170 */ virtual bool ModuleSound_LoadFromResource (KXHandle h, const char* resourceName) = 0;
    /* 171 */ virtual bool ModuleSound_LoadAudioData (KXHandle h, float* left, float* right, int numSamples,
                                                      int sampleRate) = 0;
    /* 172 */ virtual const char* ModuleSound_GetMetaDataValue (KXHandle h, const char* key) = 0;
    /* 173 */ virtual int ModuleSound_ReadSamples (KXHandle h, int numSamples, float* left, float* right) = 0;
    /* 174 */ virtual int ModuleSound_NumSamples (KXHandle h) = 0;
    /* 175 */ virtual double ModuleSound_SampleRate (KXHandle h) = 0;
    /* 176 */ virtual void ModuleSound_SetResampling (KXHandle h, bool resampling) = 0;
    /* 177 */ virtual bool ModuleSound_IsStereo (KXHandle h) = 0;
    /* 178 */ virtual int ModuleSound_CurrentOffset (KXHandle h) = 0;
    /* 179 */ virtual bool ModuleSound_SeekTo (KXHandle h, int offset) = 0;
    /* 180 */ virtual bool ModuleSound_Looping (KXHandle h) = 0;
    /* 181 */ virtual void ModuleSound_SetLooping (KXHandle h, bool looping) = 0;
    /* 182 */ virtual bool ModuleSound_IsPlaying (KXHandle h) = 0;
    /* 183 */ virtual void ModuleSound_Play (KXHandle h, bool releaseWhenStopped) = 0;
    /* 184 */ virtual void ModuleSound_Stop (KXHandle h) = 0;

    // `ModuleSoundView_`, positions 185-190.
    /* 185 */ virtual KXHandle ModuleSoundView_CreateSoundViewObject (ModuleSoundView* record,
                                                                      bool acceptsClicks,
                                                                      int thumbnailResolution) = 0;
    /* 186 */ virtual void ModuleSoundView_SetColors (KXHandle h, int playedRed, int playedGreen, int playedBlue,
                                                      int unplayedRed, int unplayedGreen, int unplayedBlue,
                                                      int backRed, int backGreen, int backBlue, int indicatorRed,
                                                      int indicatorGreen, int indicatorBlue) = 0;
    /* 187 */ virtual void ModuleSoundView_SetPlayedColor (KXHandle h, int red, int green, int blue, int alpha) = 0;
    /* 188 */ virtual void ModuleSoundView_SetUnplayedColor (KXHandle h, int red, int green, int blue, int alpha) = 0;
    /* 189 */ virtual void ModuleSoundView_SetBackColor (KXHandle h, int red, int green, int blue, int alpha) = 0;
    /* 190 */ virtual void ModuleSoundView_SetPlayIndicatorColor (KXHandle h, int red, int green, int blue,
                                                                  int alpha) = 0;

    // `ModuleToggle_`, positions 191-193.
    /* 191 */ virtual KXHandle ModuleToggle_CreateToggleGUIObject (ModuleToggle* record, bool initialState,
                                                                   long radioGroupId) = 0;
    /* 192 */ virtual void ModuleToggle_SetButtonToggledStateImageOverlay (KXHandle h, const char* resourceName,
                                                                           int state) = 0;
    /* 193 */ virtual void ModuleToggle_SetToggledOverlayStateTextColor (KXHandle h, int red, int green,
                                                                         int blue, int alpha, int state) = 0;

    // `ModuleVUMeter_`, position 194.
    /* 194 */ virtual KXHandle ModuleVUMeter_CreateVUMeterGUIObject (ModuleVUMeter* record) = 0;

    // `ModuleCanvas_`, positions 195-198.
    /* 195 */ virtual KXHandle ModuleCanvas_CreateImageGUIObject (ModuleCanvas* record, int width, int height) = 0;
    /* 196 */ virtual void ModuleCanvas_SetHighDensity (KXHandle h, bool highDensity) = 0;
    /* 197 */ virtual void ModuleCanvas_Invalidate (KXHandle h) = 0;
    /* 198 */ virtual void ModuleCanvas_InvalidateRect (KXHandle h, int x, int y, int width, int height) = 0;

    // `ModuleJack_`, positions 199-200.
    /* 199 */ virtual KXHandle ModuleJack_CreateJackGUIObject (ModuleJack* record, JackType type) = 0;
    /* 200 */ virtual void ModuleJack_AddToMultiJack (KXHandle jack, long multiJack) = 0;

    // `ModuleMultiJack_`, position 201.
    /* 201 */ virtual KXHandle ModuleMultiJack_CreateMultiJackGUIObject (ModuleMultiJack* record, JackType type) = 0;

    // `ModuleKeyboard_`, positions 202-203.
    /* 202 */ virtual void ModuleKeyboard_SetOrientation (KXHandle h, KeyboardOrientation orientation) = 0;
    /* 203 */ virtual void ModuleKeyboard_ProcessMidiBuffer (KXHandle h, juce::MidiBuffer* midi) = 0;

    // `ModuleCurve_`, positions 204-229.
    /* 204 */ virtual KXHandle ModuleCurve_CreateCurveGUIObject (ModuleCurve* record) = 0;
    /* 205 */ virtual void ModuleCurve_SetRange (KXHandle h, float a, float b) = 0;
    /* 206 */ virtual void ModuleCurve_SetStartValue (KXHandle h, float value) = 0;
    /* 207 */ virtual void ModuleCurve_SetEndValue (KXHandle h, float value) = 0;
    /* 208 */ virtual void ModuleCurve_SetControlPoint1 (KXHandle h, float x, float y, bool flag) = 0;
    /* 209 */ virtual void ModuleCurve_SetControlPoint2 (KXHandle h, float x, float y, bool flag) = 0;
    /* 210 */ virtual void ModuleCurve_SetCurveThickness (KXHandle h, float thickness) = 0;
    /* 211 */ virtual void ModuleCurve_SetBorderSize (KXHandle h, float size) = 0;
    /* 212 */ virtual void ModuleCurve_SetHasRoundedCorners (KXHandle h, bool rounded) = 0;
    /* 213 */ virtual void ModuleCurve_SetEditable (KXHandle h, bool editable) = 0;
    /* 214 */ virtual void ModuleCurve_SetHorizontal (KXHandle h, bool horizontal) = 0;
    /* 215 */ virtual void ModuleCurve_SetBackgroundColor (KXHandle h, juce::Colour colour,
                                                           TCurveMouseState state) = 0;
    /* 216 */ virtual void ModuleCurve_SetCurveColor (KXHandle h, juce::Colour colour, TCurveMouseState state) = 0;
    /* 217 */ virtual void ModuleCurve_SetBorderColor (KXHandle h, juce::Colour colour, TCurveMouseState state) = 0;
    /* 218 */ virtual void ModuleCurve_SetDottedLineColor (KXHandle h, juce::Colour colour,
                                                           TCurveMouseState state) = 0;
    /* 219 */ virtual void ModuleCurve_SetCurveType (KXHandle h, TCurveType type) = 0;
    /* 220 */ virtual void ModuleCurve_SetControlPoint1EditType (KXHandle h, TCurveEditType type) = 0;
    /* 221 */ virtual bool ModuleCurve_IsEditable (KXHandle h) = 0;
    /* 222 */ virtual bool ModuleCurve_IsHorizontal (KXHandle h) = 0;
    /* 223 */ virtual TCurveEditType ModuleCurve_GetControlPt1EditType (KXHandle h) = 0;
    /* 224 */ virtual TCurveType ModuleCurve_GetCurveType (KXHandle h) = 0;
    /* 225 */ virtual void ModuleCurve_GetControlPoints (KXHandle h, juce::Point<float>& p1,
                                                         juce::Point<float>& p2) = 0;
    /* 226 */ virtual void ModuleCurve_GetStartAndEndPoints (KXHandle h, juce::Point<float>& start,
                                                             juce::Point<float>& end) = 0;
    /* 227 */ virtual void ModuleCurve_GetNormalizedControlPts (KXHandle h, float& x1, float& y1, float& x2,
                                                                float& y2) = 0;
    /* 228 */ virtual juce::Point<float> ModuleCurve_GetCurvePositionNormalized (KXHandle h, float position) = 0;
    /* 229 */ virtual juce::Point<float> ModuleCurve_GetCurvePosition (KXHandle h, float position) = 0;

    // General services (`KXModule_`), positions 230-240.
    /* 230 */ virtual int KXModule_ShowDropDownMenu (const char** items, int count, int selected, long h) = 0;
    /* 231 */ virtual void KXModule_OutputMidiToHost (juce::MidiMessage* message) = 0;
    /* 232 */ virtual void KXModule_SetModuleOversampling (int factor) = 0;
    /* 233 */ virtual void KXModule_ShowQuestionBox (const char* key, const char* title, const char* message) = 0;
    /* 234 */ virtual bool KXModule_HasProperty (const char* key) = 0;
    /* 235 */ virtual bool KXModule_RemoveProperty (const char* key) = 0;
    /* 236 */ virtual juce::var KXModule_GetProperty (const char* key) = 0;
    /* 237 */ virtual int KXModule_GetPropertyDataSize (const char* key) = 0;
    /* 238 */ virtual bool KXModule_GetPropertyData (const char* key, char* destination) = 0;
    /* 239 */ virtual void KXModule_SetProperty (const char* key, juce::var& value) = 0;
    /* 240 */ virtual void KXModule_SetProperty (const char* key, const char* data, int size) = 0;

    // Common component operations (`ModuleComponent_`), position 241.
    /* 241 */ virtual void ModuleComponent_SendMouseNotificationsWhenDisabled (KXHandle h, bool send) = 0;

    // Component containers and layers (`ModuleComponentContainer_`), positions 242-250.
    /* 242 */ virtual void ModuleComponentContainer_AddLayer (KXHandle h, const char* layerName) = 0;
    /* 243 */ virtual KXHandle ModuleComponentContainer_CreateComponentContainerGUIObject (ModuleComponentContainer* record) = 0;
    /* 244 */ virtual void ModuleComponentContainer_RemoveLayer (KXHandle h, const char* layerName) = 0;
    /* 245 */ virtual void ModuleComponentContainer_ShowLayer (KXHandle h, const char* layerName) = 0;
    /* 246 */ virtual void ModuleComponentContainer_AddComponentToLayer (KXHandle h, long child,
                                                                         const char* layerName) = 0;
    /* 247 */ virtual void ModuleComponentContainer_RemoveComponentFromLayer (KXHandle h, long child,
                                                                              const char* layerName) = 0;
    /* 248 */ virtual bool ModuleComponentContainer_AddChildComponent (KXHandle h, long child) = 0;
    /* 249 */ virtual bool ModuleComponentContainer_RemoveChildComponent (KXHandle h, long child) = 0;
    /* 250 */ virtual void ModuleComponentContainer_ShowAllChildren (KXHandle h) = 0;

    // `ModuleImage_`, positions 251-252.
    /* 251 */ virtual const char* ModuleImage_GetImageResource (KXHandle h, const char* name, int& size) = 0;
    /* 252 */ virtual void ModuleImage_FreeImageResource (KXHandle h, const char* name) = 0;

    // General services (`KXModule_`), positions 253-255.
    /* 253 */ virtual bool KXModule_ShowOpenFileDialog (const char* title, const char* initialPath,
                                                        const char* patterns, char* result) = 0;
    /* 254 */ virtual bool KXModule_ShowSaveFileDialog (const char* title, const char* initialPath,
                                                        const char* patterns, char* result) = 0;
    /* 255 */ virtual void KXModule_GetTextDialog (const char* key, MessageBoxType type, const char* title,
                                                   const char* message, const char* initialText) = 0;

    // `ModuleADSRGui_`, positions 256-274.
    /* 256 */ virtual KXHandle ModuleADSRGui_CreateADSRObject (ModuleADSRGui* record) = 0;
    /* 257 */ virtual void ModuleADSRGui_SetAttackRange (KXHandle h, double minimum, double maximum) = 0;
    /* 258 */ virtual void ModuleADSRGui_SetDecayRange (KXHandle h, double minimum, double maximum) = 0;
    /* 259 */ virtual void ModuleADSRGui_SetSustainRange (KXHandle h, double minimum, double maximum) = 0;
    /* 260 */ virtual void ModuleADSRGui_SetReleaseRange (KXHandle h, double minimum, double maximum) = 0;
    /* 261 */ virtual void ModuleADSRGui_SetAttack (KXHandle h, double value) = 0;
    /* 262 */ virtual void ModuleADSRGui_SetDecay (KXHandle h, double value) = 0;
    /* 263 */ virtual void ModuleADSRGui_SetSustain (KXHandle h, double value) = 0;
    /* 264 */ virtual void ModuleADSRGui_SetRelease (KXHandle h, double value) = 0;
    /* 265 */ virtual void ModuleADSRGui_SetEditable (KXHandle h, bool editable) = 0;
    /* 266 */ virtual void ModuleADSRGui_SetSegmentColor (KXHandle h, uint8_t red, uint8_t green, uint8_t blue,
                                                          uint8_t alpha) = 0;
    /* 267 */ virtual void ModuleADSRGui_SetNodeSkin (KXHandle h, const char* skinId) = 0;
    /* 268 */ virtual void ModuleADSRGui_SetSegmentThickness (KXHandle h, float thickness) = 0;
    /* 269 */ virtual void ModuleADSRGui_SetAttackSkew (KXHandle h, double skew) = 0;
    /* 270 */ virtual void ModuleADSRGui_SetDecaySkew (KXHandle h, double skew) = 0;
    /* 271 */ virtual void ModuleADSRGui_SetSustainSkew (KXHandle h, double skew) = 0;
    /* 272 */ virtual void ModuleADSRGui_SetReleaseSkew (KXHandle h, double skew) = 0;
    /* 273 */ virtual void ModuleADSRGui_SetAnimationPosition (KXHandle h, bool show, int segment,
                                                               double position) = 0;
    /* 274 */ virtual void ModuleADSRGui_SetAnimationSkin (KXHandle h, const char* skinId) = 0;

    // `ModuleImage_`, positions 275-276.
    /* 275 */ virtual void ModuleImage_SetCurrentImages (KXHandle h, const char* name,
                                                         const char* highResolutionName) = 0;
    /* 276 */ virtual void ModuleImage_AddNewImagePair (KXHandle h, const char* name,
                                                        const char* highResolutionName) = 0;

    // `ModuleSlider_`, positions 277-280.
    /* 277 */ virtual void ModuleSlider_SetVerticalSliderThumbOffsets (KXHandle h, int atMinimum, int atMaximum) = 0;
    /* 278 */ virtual void ModuleSlider_SetVerticalSliderThumbMargins (KXHandle h, int top, int bottom) = 0;
    /* 279 */ virtual void ModuleSlider_SetRestrictHitTestToThumbTrack (KXHandle h, bool restrict) = 0;
    /* 280 */ virtual void ModuleSlider_SetHitTestAreaMargins (KXHandle h, int left, int right, int top,
                                                               int bottom) = 0;

    // `ModuleKnob_`, position 281.
    /* 281 */ virtual void ModuleKnob_SetLayersRotatable (KXHandle h, bool back, bool top, bool topmost) = 0;

    // `ModuleButton_`, position 282.
    /* 282 */ virtual bool ModuleButton_StartFileDrag (KXHandle h, const char* filePath) = 0;

    // Named layouts (`ModuleLayout_`), positions 283-286.
    /* 283 */ virtual void ModuleLayout_CreateLayoutObject (const char* name, int width, int height) = 0;
    /* 284 */ virtual void ModuleLayout_FreeLayoutObject (const char* name) = 0;
    /* 285 */ virtual bool ModuleLayout_AddChildControl (const char* layoutName, long h, int x, int y) = 0;
    /* 286 */ virtual void ModuleLayout_ShowLayout (const char* name) = 0;

    // General services (`KXModule_`), positions 287-290.
    /** Runs `function` with `argument` on the message thread and returns its result; the calling thread waits. On
        the message thread it runs at once. Called from a host's thread inside a module operation (the module's
        state taken or given during a host save or restore, a value handed to a control), it is run by the message
        loop or, when the message thread is itself waiting for that thread, by the wait, which serves it. Waits that
        serve it: a module reload or exchange (including the module freed at shutdown and the automation parameters
        bound after a load) waiting for module calls on other threads to end; a save, restore or the application of
        a restore on the message thread waiting for a host's state call under way; the message thread waiting for the
        module's state lock held by a host's save or restore; a control removed while another thread calls out with
        it. No other wait of the message thread serves it: keep such a function short, and never call this from the
        audio thread. */
    /* 287 */ virtual void* KXModule_CallFunctionOnMessageThread (KXMessageThreadFunction function,
                                                                  void* argument) = 0;
    /* 288 */ virtual void KXModule_RegisterDropFileExtension (const char* extension) = 0;
    /* 289 */ virtual bool KXModule_PresetCategoryExists (const char* category) = 0;
    /* 290 */ virtual bool KXModule_SaveUserPreset (const char* name, const char* category) = 0;

    // `ModuleSound_`, position 291.
    /* 291 */ virtual void ModuleSound_SetOutputSampleRate (KXHandle h, double rate) = 0;

    // Module-supplied preference pages (`KXPrefs_`), positions 292-294.
    /* 292 */ virtual void KXPrefs_RegisterPrefsPage (PrefPage* page) = 0;
    /* 293 */ virtual void KXPrefs_CustomPagesGoBeforeBuiltIn (bool first) = 0;
    /* 294 */ virtual void KXPrefs_UnregisterPrefsPage (PrefPage* page) = 0;

    //==============================================================================
    // Data fields, at fixed byte offsets. The audio path writes its fields only while holding `lock`.

    KXCore* owner = nullptr;                       // 8: the creating core
    // Shares its rhythm with preparedFlag: both return to their starting values at every prepare,
    // so something stored here lasts at most until the next one.
    int64_t preparedValue = 0;                     // 16: 0 at creation and at every prepare
    // Starts at 1, while the other byte flags (isPlaying, isLoading, skipOutput) start at 0.
    // Clearing the object to zeros would therefore not give the state that construction gives.
    uint8_t preparedFlag = 1;                      // 24: 1 at creation and at every prepare
    // Fills bytes 25 to 31. The compiler would leave the same gap before an 8-byte aligned double;
    // as a named array the bytes have a defined value of 0 and the gap is visible to whoever edits
    // the layout.
    uint8_t padding25[7] = {};
    // At 120 a quarter note lasts 60 / 120 = 0.5 s, which is 24000 frames at the initial
    // sampleRate of 48000. The starting value is not zero, so dividing by the tempo before the
    // first update is defined.
    double tempo = 120.0;                          // 32: beats per minute
    // Gives a bar's length only together with the denominator: numerator * 4 / denominator quarter
    // notes. The initial 4/4 gives 4, and 6/8 gives 6 * 4 / 8 = 3.
    int32_t timeSignatureNumerator = 4;            // 40
    // Numerator and denominator are two separate writes: a change from 4/4 to 6/8 can pass through
    // 6/4 or 4/8. Reading both while holding `lock` gives a matching pair when the writer holds it
    // too.
    int32_t timeSignatureDenominator = 4;          // 44
    // A host running at 44100 with a factor of 4 puts 176400 here, so a time counted in module
    // frames is divided by this field and not by the host's own rate. Go through
    // ReadHostSampleRate and WriteHostSampleRate instead of touching it directly, because the
    // writer and the readers can be on different threads.
    double sampleRate = 48000.0;                   // 48: the host rate times the effective oversampling factor
    // The initialiser already equals the value promised after creation, so a host object has it
    // from its first moment. Change one and the other has to follow.
    int32_t createValue0 = 0;                      // 56: 0 after every `KXCore::CreateHost`
    // Has to stay a 32-bit field of its own. Read as a single 64-bit number on a little-endian
    // machine, this 1 and the 0 before it would give 4294967296.
    int32_t createValue1 = 1;                      // 60: 1 after every `KXCore::CreateHost`
    // Belongs to the block in progress and may change from one block to the next; a count
    // remembered from an earlier block can be too large for this one. Before the first block a
    // reader finds 0, so loops over the channels must cope with none.
    int32_t numInputChannels = 0;                  // 64: of the current block
    // Independent of the input count: an instrument may have 0 inputs and 2 outputs, so neither
    // number can stand in for the other.
    int32_t numOutputChannels = 0;                 // 68: of the current block
    // Taken from the constant the host was compiled with. A module built separately has to read
    // the field to learn the host's level, since the constant in its own headers tells only what
    // the module was built against.
    int32_t interfaceLevel = KX_HOST_API_LEVEL;    // 72
    // Bytes 76 to 79. The next field needs 8-byte alignment, and the first multiple of 8 after 76
    // is 80.
    uint8_t padding76[4] = {};
    // In two's complement -1 has all 64 bits set, so reading 1, 2, 4 or 8 bytes from offset 80
    // gives all ones at each width. It must stay 64 bits wide and must not be used to store
    // anything.
    int64_t allBitsSet = -1;                       // 80: constant
    // With a steady tempo of 120 from the start, 2.0 here goes with 2 * 120 / 60 = 4.0 in
    // positionQuarterNotes. Once the tempo has changed along the way, the current tempo no longer
    // converts one into the other, so both have to be updated.
    double positionSeconds = 0.0;                  // 88
    // Counts quarter notes whatever the time signature says. In 6/8 a bar is 3.0 long, so finding
    // a bar line takes this value and both halves of the signature, not the numerator alone.
    double positionQuarterNotes = 0.0;             // 96
    // KXModule_GetInput and KXModule_SetOutput take a port and no frame number; the frame the
    // module is at is carried here, so the module moves it along as it works through a block. Its
    // 64 bits do not run out in practice: at 192000 frames a second they last for more than a
    // million years.
    int64_t sampleIndex = 0;                       // 104: the frame the module works on; set by the module
    // A raw pointer: this class's destructor does not delete the buffer, so the code that sets it
    // also ends its life, and not while a module may still send. It is null until set.
    juce::MidiBuffer* midiOut = nullptr;           // 112: MIDI the module sends during a block; owned by the host
    // A byte and not a bool, so its width is fixed by the type and not by the compiler. Treat any
    // nonzero value as playing. It and isLoading are separate bytes, and writing one leaves the
    // other alone.
    uint8_t isPlaying = 0;                         // 120
    // A load sets this while holding `lock`, and the audio path holds the same lock for a whole
    // block, so the flag cannot turn on in the middle of a block. A block under way finishes
    // first; the next one finds the flag set and is skipped. Setting it without the lock would
    // lose that guarantee.
    uint8_t isLoading = 0;                         // 121: while set, audio blocks are skipped
    // Bytes 122 to 127, after the two flags at 120 and 121; 122 + 6 = 128 is where the lock's
    // 64-byte slot begins.
    uint8_t padding122[6] = {};
    /** The host lock (recursive, priority inheritance): the outer lock of the system. The audio path holds it for a
        whole block; a module (re)load holds it while it sets `isLoading`. Whoever needs the processor lock too
        takes this one first. */
    juce::CriticalSection lock;                    // 128
    // Rounds the lock up to a slot of 64 bytes, so that platforms with mutexes of different sizes
    // still agree on everything behind it: a 40-byte lock leaves 24 bytes here, a 48-byte one
    // leaves 16. The size is computed for that reason and must not be replaced by a plain number.
    uint8_t lockPadding[64 - sizeof (juce::CriticalSection)] = {};
    // A live juce::File and not characters: its one pointer leads to string storage with a
    // reference count. Assign and copy it as a File; copying the 8 raw bytes would leave the count
    // wrong. Members are destroyed in reverse order, so it goes before `lock`.
    juce::File pluginFile;                         // 192: the running plug-in's own file
    // With a factor of 4 the module makes four frames for each host frame; while this is nonzero
    // the module can still run, but those frames are not kept. Nothing in this class clears the
    // flag, so whoever sets it must also reset it.
    uint8_t skipOutput = 0;                        // 200: while set, oversampled output frames are not stored
    // Bytes 201 to 207. The double that follows has to start on a multiple of 8, and the first one
    // after the flag is 208.
    uint8_t padding201[7] = {};
    // With previousBlockLength this tells where the last block ended: a start of 1024 and a length
    // of 512 give 1536, which is where the next block begins if playback ran on without a jump. As
    // a double it holds whole sample counts exactly up to 9007199254740992.
    double previousBlockStart = 0.0;               // 208: samples
    // Zero together with previousBlockStart before a block has been recorded, so the computed end
    // is then 0 as well. Update the two together: a new start with an old length gives an end that
    // no block had.
    int32_t previousBlockLength = 0;               // 216: samples
    // The initialiser clears all 1024 bytes, so the name is empty at first, and a copy that leaves
    // the last byte untouched is always terminated. The text lies inside the object and not behind
    // a pointer, so the module reads it at its offset without a call, and no allocation has to be
    // kept alive for it.
    char currentLayoutName[1024] = {};             // 220: the layout shown last, at most 1023 characters

    // A copy would carry the same `owner` and `midiOut` pointers but a lock of its own, so two
    // threads could each hold a lock and still work on one buffer. Pass the host by pointer or
    // reference.
    JUCE_DECLARE_NON_COPYABLE (KXHost)
};

// The class has virtual functions and so is not a standard-layout type; for such types the
// language leaves the support of offsetof to the compiler. The checks that use it therefore stay
// between this macro and KX_END_LAYOUT_CHECKS.
KX_BEGIN_LAYOUT_CHECKS
static_assert (sizeof (juce::CriticalSection) <= 64, "the host lock must fit its 64 bytes");
// A juce::File holds a single juce::String, which is itself one pointer. Should JUCE add a member,
// skipOutput and everything behind it would move; this names the cause where the offset checks
// show only the result. It also ties the layout to 64-bit targets, since a 4-byte pointer fails
// here.
static_assert (sizeof (juce::File) == 8, "the plug-in file field is one pointer");
// The last field ends at 220 + 1024 = 1244, and the alignment of 8 adds 4 bytes at the end. A new
// field of up to 4 bytes behind currentLayoutName would fit into them and leave the size at 1248,
// so a passing check does not prove that nothing was added. In the Itanium C++ ABI a derived class
// may place its own first members there.
static_assert (sizeof (KXHost) == 1248, "KXHost layout");
// The 8 bytes before it are the hidden pointer to the operation table. This fails when a base
// class with data is added or a field is declared ahead of `owner`.
static_assert (offsetof (KXHost, owner) == 8, "KXHost layout");
// Follows the owner pointer directly: 8 + 8 = 16, again counting on 8-byte pointers.
static_assert (offsetof (KXHost, preparedValue) == 16, "KXHost layout");
// 16 + 8 = 24. A single byte has no alignment of its own to meet, so no gap comes before it.
static_assert (offsetof (KXHost, preparedFlag) == 24, "KXHost layout");
// 24 + 1 + 7 = 32. A shorter padding25 would still pass, because the compiler would restore the
// gap; a longer one of 8 bytes would end at 33 and push the tempo to 40.
static_assert (offsetof (KXHost, tempo) == 32, "KXHost layout");
// 32 + 8 = 40. Turning the tempo into a float would still leave room for this field at 36 and fail
// here.
static_assert (offsetof (KXHost, timeSignatureNumerator) == 40, "KXHost layout");
// Swapping two fields of the same type changes no size, so it takes an offset check for each to
// notice. Without these two a swapped signature would compile and the module would read 6/8 as
// 8/6.
static_assert (offsetof (KXHost, timeSignatureDenominator) == 44, "KXHost layout");
// 48 is a multiple of 8, so in an aligned object the double is aligned too. The atomic load and
// store below count on that to reach it in one access.
static_assert (offsetof (KXHost, sampleRate) == 48, "KXHost layout");
// 48 + 8 = 56, the first of five 32-bit integers in a row that end at 76.
static_assert (offsetof (KXHost, createValue0) == 56, "KXHost layout");
// This pair has different constants, 0 and 1, so exchanging the two declarations would show the
// module the wrong one in both places.
static_assert (offsetof (KXHost, createValue1) == 60, "KXHost layout");
// 60 + 4 = 64. Both channel counts lie in the same aligned 8 bytes, yet they are written as two
// fields and not as one.
static_assert (offsetof (KXHost, numInputChannels) == 64, "KXHost layout");
// 64 + 4 = 68. An exchange with the input count would go unnoticed with equal counts and show only
// with a layout such as 1 in and 2 out.
static_assert (offsetof (KXHost, numOutputChannels) == 68, "KXHost layout");
// A module that looks here for the level cannot find out that the level itself has moved, so this
// offset has to stay the same from one level to the next.
static_assert (offsetof (KXHost, interfaceLevel) == 72, "KXHost layout");
// 72 + 4 for the level and 4 for padding76 give 80.
static_assert (offsetof (KXHost, allBitsSet) == 80, "KXHost layout");
// 80 + 8 = 88. The two positions are both doubles, so this check and the next one together keep
// them from changing places.
static_assert (offsetof (KXHost, positionSeconds) == 88, "KXHost layout");
// 88 + 8 = 96. At a tempo of 60 both positions have the same value, so a mix-up could pass a test
// at that tempo; the offset settles it.
static_assert (offsetof (KXHost, positionQuarterNotes) == 96, "KXHost layout");
// The module writes at this offset. If the field moved, the module would not just read a wrong
// number but overwrite a neighbour, such as positionQuarterNotes before it or midiOut behind it.
static_assert (offsetof (KXHost, sampleIndex) == 104, "KXHost layout");
// 104 + 8 = 112. Code that takes a pointer from the wrong offset follows whatever bytes lie there,
// so a shift here would end in damaged memory and not in a wrong value.
static_assert (offsetof (KXHost, midiOut) == 112, "KXHost layout");
// 112 + 8 = 120, directly behind the pointer.
static_assert (offsetof (KXHost, isPlaying) == 120, "KXHost layout");
// 120 + 1 = 121 holds only while isPlaying is one byte wide. As a 32-bit integer it would push
// this flag to 124.
static_assert (offsetof (KXHost, isLoading) == 121, "KXHost layout");
// Fixes the start of the lock's slot. Its end is fixed by the size limit above and by the offset
// of pluginFile below, so the three checks belong together.
static_assert (offsetof (KXHost, lock) == 128, "KXHost layout");
// 128 + 64 = 192. This holds for each lock size that lockPadding can fill up to 64, which is why a
// different platform mutex does not disturb it.
static_assert (offsetof (KXHost, pluginFile) == 192, "KXHost layout");
// 192 + 8 = 200, and so depends on the size of juce::File checked above.
static_assert (offsetof (KXHost, skipOutput) == 200, "KXHost layout");
// 200 + 1 + 7 = 208.
static_assert (offsetof (KXHost, previousBlockStart) == 208, "KXHost layout");
// 208 + 8 = 216. The start is a double and the length a 32-bit integer, so exchanging them would
// move both and fail here.
static_assert (offsetof (KXHost, previousBlockLength) == 216, "KXHost layout");
// 216 + 4 = 220, which is not a multiple of 8. That suits characters, which need no alignment; a
// pointer or a double declared here instead would move to 224.
static_assert (offsetof (KXHost, currentLayoutName) == 220, "KXHost layout");
// A check for a new field that uses offsetof goes above this line, inside the pair of macros.
KX_END_LAYOUT_CHECKS

/** The sample rate field is written by the thread that prepares the instance (a host's thread) and read by the
    module's timers and audio: both sides access it whole, as a relaxed atomic of the field's own layout. */
inline double ReadHostSampleRate (const KXHost& host)
{
    // Needs no starting value: the load fills all of it before it is returned. It exists because
    // this form of the builtin delivers its result through a pointer.
    double rate;
    // The builtin works on a plain double, so the field needs no std::atomic and keeps the type
    // and offset the module expects. Relaxed order makes the value whole, the old rate or the new
    // one and never a mix, but it orders nothing else: a thread that already sees 96000 may still
    // see older values in other fields. Whatever has to match the rate needs `lock` or another
    // form of synchronisation.
    __atomic_load (&host.sampleRate, &rate, __ATOMIC_RELAXED);
    // A snapshot that may be out of date at once. A calculation that needs the rate twice should
    // call this once and keep the result; two calls could give 48000 and then 96000.
    return rate;
}

// Stores the number as given, so the caller passes the effective rate and not the host's: 48000
// with a factor of 2 is written as 96000. It takes no lock and wakes nobody; readers notice a
// change at their next read.
inline void WriteHostSampleRate (KXHost& host, double rate)
{
    // The builtin wants the address of the new value, and the by-value parameter gives it one that
    // no other thread can change meanwhile. A plain assignment would be a data race with
    // ReadHostSampleRate, undefined in the language even where the processor writes 8 bytes at
    // once. With two writers the later store simply wins.
    __atomic_store (&host.sampleRate, &rate, __ATOMIC_RELAXED);
}
