/*
 * Declares the object through which a module reaches the shell, with the host calls listed by
 * position number rather than gathered by family. A Create call gives the module a KXHandle, which
 * it passes back in later calls on that component. The constructor builds the operations objects
 * that serve the component calls, while audio, MIDI and timer calls work through `owner`. The core
 * pointer, the frame index and the MIDI-out buffer are not declared here: they are inherited from
 * KXHost.
 */
#pragma once

#include "core/interface/KXHost.h"
#include "core/operations/ContainerOperations.h"
#include "core/operations/ControlOperations.h"
#include "core/operations/DisplayOperations.h"
#include "core/operations/EditorOperations.h"
#include "core/operations/JackOperations.h"
#include "core/operations/MidiOperations.h"

class KXCore;

/** The shell's host interface: one per instance, made by `KXCore::CreateHost`. The general services are defined in
    KXHostImpl.cpp; each component family's operations go to that family's operations object (KXHostFamilies.cpp),
    which the family's folder makes and defines, so that the host needs nothing of those folders but their factories.

    Destruction frees the MIDI-out buffer, releases the plug-in file and destroys the lock. */
class KXHostImpl final : public KXHost
{
public:
    /** A host with the values at creation; `core` may be null (then every service that needs it does nothing). */
    explicit KXHostImpl (KXCore* core);
    // The body deletes `midiOut` and sets it to null; the operations objects are members, so they
    // are destroyed after that. A MIDI-out call arriving in between finds the null pointer and
    // does nothing.
    ~KXHostImpl() override;

    // General services (`KXModule_`), positions 2-19.
    void KXModule_GetInput (int port, double& left, double& right) override;
    // Handles one frame per call, at the inherited `sampleIndex`, so the module has to move that
    // index before each new frame. Storing replaces the sample instead of adding to it: of two
    // calls for the same port and frame, the last one stays. When the core's integer factor is 2
    // or more, each call also advances the port's filters, so an extra call changes later output
    // too.
    void KXModule_SetOutput (int port, double left, double right) override;
    // The pointer is the core's own and can be null, so test it and do not delete the buffer. MIDI
    // meant for the host goes through KXModule_OutputMidiToHost, which fills `midiOut` instead.
    juce::MidiBuffer* KXModule_GetMIDIMessages() override;
    void KXModule_SetSize (int width, int height) override;
    void KXModule_SetSkin (const char* name) override;
    void KXModule_ShowAbout() override;
    // Position 8 of the interface, with an empty body: the argument is ignored and a call has no
    // effect.
    void KXModule_Reserved8 (double value) override;
    bool KXModule_CreateUndoNode (const char* id, const char* name, double oldValue, double newValue) override;
    // For state that does not fit in a double. Each block has its own size, so the old and the new
    // state may differ in length.
    bool KXModule_CreateUndoNode (const char* id, const char* name, const void* oldData, int oldSize,
                                  const void* newData, int newSize) override;
    void KXModule_OnMPEMessage (TMPEParamType type, int channel, double unipolarValue, double bipolarValue,
                                bool force) override;
    void KXModule_ShowMessageBox (MessageBoxType type, const char* title, const char* message) override;
    void KXModule_ZoomToComponent (KXHandle h, double zoom) override;
    void KXModule_MoveToToolbar (KXHandle h, bool onToolbar) override;
    // The text is a constant with static storage: the pointer stays valid for as long as the
    // program's code is loaded, and the caller must not free it.
    const char* KXModule_GetProductName() override;
    // The ids come from the module, and the host hands them unchanged to the core without keeping
    // any timer state here. Without a core a start is ignored and KXModule_IsTimerRunning answers
    // false.
    void KXModule_StartTimer (int timerId, int milliseconds) override;
    void KXModule_StopTimer (int timerId) override;
    bool KXModule_IsTimerRunning (int timerId) override;
    // One entry for several small services. The pointers are untyped, so the compiler cannot check
    // them against the code: EXTENDED_LOG_TEXT reads `p1` as text, EXTENDED_MODIFIER_KEYS writes
    // an int through it, and EXTENDED_DATA_FOLDER clears and fills 2047 bytes at `p4`. A new code
    // needs its own case in the switch and a clear rule for which pointer it uses.
    int KXModule_GetExtendedValue (ExtendedValueCode code, double d1, double d2, double d3, int i1, int i2,
                                   int i3, void* p1, void* p2, void* p3, void* p4, void* p5) override;

    // Common component operations (`ModuleComponent_`), positions 20-34.
    void ModuleComponent_UpdateGUIValue (KXHandle h, double value, bool reportToAutomation) override;
    // The parent is declared as a KXHandle but the child as an int, whereas the container family
    // takes the child as a long. The types have to match KXHost exactly, or `override` stops the
    // build, so do not change one side alone.
    bool ModuleComponent_AddChildComponent (KXHandle parent, int child) override;
    bool ModuleComponent_RemoveChildComponent (KXHandle parent, int child) override;
    void ModuleComponent_SetCanBeAutomated (KXHandle h, bool canBeAutomated) override;
    void ModuleComponent_SetZOrder (KXHandle h, int zOrder) override;
    void ModuleComponent_SetTransparency (KXHandle h, double transparency) override;
    void ModuleComponent_SetSkin (KXHandle h, const char* skinName) override;
    void ModuleComponent_SetEnabled (KXHandle h, bool enabled) override;
    void ModuleComponent_SetVisible (KXHandle h, bool visible) override;
    void ModuleComponent_SetPosition (KXHandle h, int x, int y) override;
    void ModuleComponent_SetSize (KXHandle h, int width, int height) override;
    void ModuleComponent_SetWantsMouseNotifications (KXHandle h, bool wants) override;
    void ModuleComponent_FreeComponent (KXHandle h) override;
    void ModuleComponent_SetControllerID (KXHandle h, int controllerId) override;
    void ModuleComponent_DoNotAllowUndo (KXHandle h) override;

    // `ModuleKnob_`, positions 35-46.
    KXHandle ModuleKnob_CreateKnobGUIObject (ModuleKnob* record, double minimum, double maximum,
                                             double defaultValue) override;
    void ModuleKnob_SetKnobParams (KXHandle h, float startDegrees, float endDegrees) override;
    void ModuleKnob_SetMouseSensitivity (KXHandle h, double sensitivity) override;
    // Takes the three numbers of the Create call again, plus `panLike` and `steps`, which that
    // call does not have. A slider differs: its Create call takes `steps` at once.
    void ModuleKnob_SetKnobRange (KXHandle h, double minimum, double maximum, double defaultValue, bool panLike,
                                  int steps) override;
    void ModuleKnob_SetRingSkin (KXHandle h, const char* skinName) override;
    void ModuleKnob_SetKnobAdjustsRing (KXHandle h, bool adjustsRing) override;
    void ModuleKnob_SetRingValue (KXHandle h, double value) override;
    void ModuleKnob_SetRangeSkewValue (KXHandle h, double skew, bool symmetric) override;
    void ModuleKnob_SetMidpointValue (KXHandle h, double midpoint) override;
    // Without a value argument the answer has to come from the knob's own state; the overload
    // below converts a value the caller supplies. The slider family has the same pair.
    double ModuleKnob_GetValueToProportionOfLength (KXHandle h) override;
    double ModuleKnob_GetValueToProportionOfLength (KXHandle h, double value) override;
    double ModuleKnob_GetProportionOfLengthToValue (KXHandle h, double proportion) override;

    // `ModuleButton_`, positions 47-58.
    KXHandle ModuleButton_CreateButtonGUIObject (ModuleButton* record) override;
    void ModuleButton_SetImageOverlay (KXHandle h, const char* resourceName) override;
    void ModuleButton_SetButtonStateImageOverlay (KXHandle h, const char* resourceName, int state) override;
    void ModuleButton_SetAutoRepeat (KXHandle h, bool autoRepeat) override;
    void ModuleButton_ShowOverlay (KXHandle h, bool show) override;
    // JUCE objects such as this rectangle and the colours below cross the interface by value, so
    // the module and the shell have to agree on the memory layout of these classes.
    void ModuleButton_SetOverlayArea (KXHandle h, juce::Rectangle<int> area) override;
    void ModuleButton_SetOverlayTextFont (KXHandle h, const char* fontName, int size, bool bold, bool italic) override;
    void ModuleButton_SetOverlayText (KXHandle h, const char* text) override;
    void ModuleButton_SetOverlayTextJustification (KXHandle h, TextJustification justification) override;
    void ModuleButton_SetDragMode (KXHandle h, bool dragMode) override;
    // Buttons take a colour as one juce::Colour; the label, line, ellipse and rectangle calls take
    // four ints in the order red, green, blue, alpha.
    void ModuleButton_SetOverlayTextColor (KXHandle h, juce::Colour colour) override;
    void ModuleButton_SetOverlayStateTextColor (KXHandle h, juce::Colour colour, int state) override;

    // `ModuleSlider_`, positions 59-71.
    KXHandle ModuleSlider_CreateSliderGUIObject (ModuleSlider* record, bool vertical, double minimum,
                                                 double maximum, double defaultValue, int steps) override;
    void ModuleSlider_SetRangeSkewValue (KXHandle h, double skew, bool symmetric) override;
    void ModuleSlider_SetMidpointValue (KXHandle h, double midpoint) override;
    // Repeats the numbers given at creation, so a range can be replaced without making a new
    // slider. The orientation is not among them: in this family `vertical` is an argument of the
    // Create call alone.
    void ModuleSlider_SetSliderRange (KXHandle h, double minimum, double maximum, double defaultValue, int steps) override;
    void ModuleSlider_SetMouseSensitivity (KXHandle h, double sensitivity) override;
    void ModuleSlider_SetSliderSize (KXHandle h, int width, int height) override;
    void ModuleSlider_SetTrackSize (KXHandle h, int size) override;
    void ModuleSlider_SetMouseDownRelativeDragMode (KXHandle h, bool relative) override;
    void ModuleSlider_SetRangeMinBlankPixels (KXHandle h, int pixels) override;
    void ModuleSlider_SetRangeMaxBlankPixels (KXHandle h, int pixels) override;
    double ModuleSlider_GetValueToProportionOfLength (KXHandle h) override;
    double ModuleSlider_GetValueToProportionOfLength (KXHandle h, double value) override;
    double ModuleSlider_GetProportionOfLengthToValue (KXHandle h, double proportion) override;

    // `ModuleSwitch_`, positions 72-75.
    KXHandle ModuleSwitch_CreateSwitchGUIObject (ModuleSwitch* record, int initialPosition) override;
    // The Create call passes an initial position but no count, so this is how a caller learns how
    // many positions there are.
    int ModuleSwitch_GetNumStates (KXHandle h) override;
    void ModuleSwitch_SetMouseSensitivity (KXHandle h, double sensitivity) override;
    void ModuleSwitch_SetInitialState (KXHandle h, int position) override;

    // `ModuleLabel_`, positions 76-98.
    KXHandle ModuleLabel_CreateLabelGUIObject (ModuleLabel* record, const char* initialText) override;
    void ModuleLabel_SetNativeText (KXHandle h, const char* text) override;
    void ModuleLabel_SetTextColor (KXHandle h, int red, int green, int blue, int alpha) override;
    void ModuleLabel_SetBackgroundColor (KXHandle h, int red, int green, int blue, int alpha) override;
    void ModuleLabel_SetBorderColor (KXHandle h, int red, int green, int blue, int alpha) override;
    void ModuleLabel_SetEditBackColor (KXHandle h, int red, int green, int blue, int alpha) override;
    void ModuleLabel_SetFont (KXHandle h, const char* fontName, int height, bool bold, bool italic) override;
    // Takes JUCE's own flags class, while buttons and digital counters take TextJustification.
    // These are different types, and a value of one should not be assumed to mean the same in the
    // other.
    void ModuleLabel_SetJustificationFlags (KXHandle h, juce::Justification justification) override;
    void ModuleLabel_SetTextHoverColor (KXHandle h, int red, int green, int blue, int alpha) override;
    void ModuleLabel_SetHasCustomTextHoverColor (KXHandle h, bool hasCustom) override;
    void ModuleLabel_SetIsNumberEditor (KXHandle h, bool isNumberEditor) override;
    void ModuleLabel_SetNumberEditorRange (KXHandle h, int minimum, int maximum) override;
    void ModuleLabel_SetNumberEditorInterval (KXHandle h, int interval) override;
    void ModuleLabel_SetNumberEditorUsesMouseWheel (KXHandle h, bool usesWheel) override;
    void ModuleLabel_SetEditTextColor (KXHandle h, int red, int green, int blue, int alpha) override;
    void ModuleLabel_SetEditOutlineColor (KXHandle h, int red, int green, int blue, int alpha) override;
    void ModuleLabel_SetBorderSize (KXHandle h, int pixels) override;
    void ModuleLabel_SetEditable (KXHandle h, bool onSingleClick, bool onDoubleClick) override;
    void ModuleLabel_SetMultiLineEdit (KXHandle h, bool multiLine) override;
    void ModuleLabel_SetHorizontalScale (KXHandle h, double scale) override;
    void ModuleLabel_SetKerning (KXHandle h, float kerning) override;
    void ModuleLabel_SetLeading (KXHandle h, float leading) override;
    void ModuleLabel_SetMaxLines (KXHandle h, int maxLines) override;

    // `ModuleLED_`, positions 99-102.
    KXHandle ModuleLED_CreateLEDGUIObject (ModuleLED* record) override;
    void ModuleLED_SetMomentaryBlink (KXHandle h, int milliseconds) override;
    // Two ints of the same unit, so swapped arguments still compile: the period comes first, then
    // the time on.
    void ModuleLED_SetBlinkEvery (KXHandle h, int periodMs, int onMs) override;
    void ModuleLED_SetStopBlinking (KXHandle h) override;

    // `ModuleAnalogVUMeter_`, position 103.
    KXHandle ModuleAnalogVUMeter_CreateAnalogVUMeterGUIObject (ModuleAnalogVUMeter* record) override;

    // `ModuleDigitalCounter_`, positions 104-107.
    KXHandle ModuleDigitalCounter_CreateDigitalCounterGUIObject (ModuleDigitalCounter* record, int numDigits) override;
    // The digit count is given once, to the Create call; no call in this family changes it
    // afterwards, so which values of `digit` exist depends on that number.
    void ModuleDigitalCounter_ClearDigitsBars (KXHandle h, int digit) override;
    void ModuleDigitalCounter_SetDigitsBars (KXHandle h, int digit, int mask) override;
    void ModuleDigitalCounter_SetJustificationFlags (KXHandle h, TextJustification justification) override;

    // `ModuleEllipse_`, positions 108-111.
    KXHandle ModuleEllipse_CreateEllipseGUIObject (ModuleEllipse* record) override;
    void ModuleEllipse_SetEllipseColor (KXHandle h, int red, int green, int blue, int alpha) override;
    void ModuleEllipse_SetBorderColor (KXHandle h, int red, int green, int blue, int alpha) override;
    void ModuleEllipse_SetBorderSize (KXHandle h, int pixels) override;

    // `ModuleImage_`, positions 112-123.
    KXHandle ModuleImage_CreateImageGUIObject (ModuleImage* record, bool animation) override;
    void ModuleImage_SetCurrentImage (KXHandle h, const char* name) override;
    void ModuleImage_AddNewImage (KXHandle h, const char* name) override;
    // The size is a long here, whereas ModuleSound_LoadFromMemory takes an int. A long is 32 bits
    // wide on Windows and 64 bits on 64-bit macOS and Linux, which matters when sizes are handed
    // on.
    void ModuleImage_AddImageFromMemory (KXHandle h, const void* data, long size) override;
    void ModuleImage_Clear (KXHandle h) override;
    int ModuleImage_GetNumberOfFrames (KXHandle h) override;
    void ModuleImage_SetCurrentFrame (KXHandle h, int frame) override;
    int ModuleImage_GetCurrentFrame (KXHandle h) override;
    void ModuleImage_SetAnimationSpeed (KXHandle h, int milliseconds, bool now) override;
    void ModuleImage_Animate (KXHandle h, bool loop) override;
    void ModuleImage_SetAnimateMode (KXHandle h, AnimationMode mode) override;
    // Bundles what the calls above pass one by one: mode, looping, speed in milliseconds and the
    // frame to begin with. It suits a run that should start with all of them known.
    void ModuleImage_StartAnimation (KXHandle h, AnimationMode mode, bool loop, int milliseconds, int startFrame) override;

    // `ModuleKeyboard_`, positions 124-144.
    KXHandle ModuleKeyboard_CreateKeyboardGUIObject (ModuleKeyboard* record, int orientation) override;
    // Ten arguments of one type: a swapped pair still compiles, so the order must be kept when a
    // call is edited.
    void ModuleKeyboard_SetKeyboardColors (KXHandle h, juce::Colour c1, juce::Colour c2, juce::Colour c3,
                                           juce::Colour c4, juce::Colour c5, juce::Colour c6, juce::Colour c7,
                                           juce::Colour c8, juce::Colour c9, juce::Colour c10) override;
    void ModuleKeyboard_SetKeySizes (KXHandle h, float whiteKeyWidth, float blackKeyWidthRatio,
                                     float blackKeyLengthRatio) override;
    void ModuleKeyboard_SetKeyRange (KXHandle h, int lowest, int highest) override;
    void ModuleKeyboard_SetScrollButtonsVisible (KXHandle h, bool visible) override;
    void ModuleKeyboard_SetScrollButtonWidth (KXHandle h, int width) override;
    void ModuleKeyboard_SetVelocity (KXHandle h, float velocity, bool fromPosition) override;
    void ModuleKeyboard_SetMidiChannel (KXHandle h, int channel) override;
    // Channel and note are both ints, channel first, in this and the two calls below, so a swapped
    // pair goes unnoticed by the compiler.
    bool ModuleKeyboard_IsNoteOn (KXHandle h, int channel, int note) override;
    void ModuleKeyboard_SetNoteOn (KXHandle h, int channel, int note, float velocity) override;
    void ModuleKeyboard_SetNoteOff (KXHandle h, int channel, int note, float velocity) override;
    void ModuleKeyboard_SetAllNotesOff (KXHandle h, int channel) override;
    void ModuleKeyboard_SetNoteText (KXHandle h, int note, const char* text) override;
    void ModuleKeyboard_ClearNoteText (KXHandle h, int note) override;
    void ModuleKeyboard_ClearAllNoteText (KXHandle h) override;
    // `noteOffset` is an offset, not a full note number; the octave it builds on is set apart from
    // it, by ModuleKeyboard_SetKeyPressBaseOctave. Removing a mapping goes by this offset too, not
    // by the key code, so a caller has to remember it.
    void ModuleKeyboard_SetKeyPressForNote (KXHandle h, int keyCode, int noteOffset) override;
    void ModuleKeyboard_RemoveKeyPressForNote (KXHandle h, int noteOffset) override;
    void ModuleKeyboard_SetKeyPressBaseOctave (KXHandle h, int octave) override;
    void ModuleKeyboard_SetShowKeyPressMappingsOnKeys (KXHandle h, bool show) override;
    void ModuleKeyboard_SetOctaveForMiddleC (KXHandle h, int octave) override;
    int ModuleKeyboard_GetOctaveForMiddleC (KXHandle h) override;

    // `ModuleLine_`, positions 145-153.
    KXHandle ModuleLine_CreateLineGUIObject (ModuleLine* record) override;
    void ModuleLine_SetLineColor (KXHandle h, int red, int green, int blue, int alpha) override;
    void ModuleLine_SetLineWidth (KXHandle h, float width) override;
    void ModuleLine_SetStartPosition (KXHandle h, int x, int y) override;
    void ModuleLine_SetEndPosition (KXHandle h, int x, int y) override;
    // Carries both ends in one call. Using the two calls above instead leaves the line for a
    // moment with one new end and one old.
    void ModuleLine_SetPosition (KXHandle h, int startX, int startY, int endX, int endY) override;
    void ModuleLine_SetHasArrow (KXHandle h, bool hasArrow) override;
    void ModuleLine_SetArrowWidth (KXHandle h, float width) override;
    void ModuleLine_SetArrowLength (KXHandle h, float length) override;

    // `ModuleRectangle_`, positions 154-158.
    KXHandle ModuleRectangle_CreateRectangleGUIObject (ModuleRectangle* record) override;
    void ModuleRectangle_SetRectangleColor (KXHandle h, int red, int green, int blue, int alpha) override;
    void ModuleRectangle_SetBorderColor (KXHandle h, int red, int green, int blue, int alpha) override;
    void ModuleRectangle_SetBorderSize (KXHandle h, int pixels) override;
    void ModuleRectangle_SetCornerSize (KXHandle h, int pixels) override;

    // `ModuleScrollbar_`, positions 159-166.
    KXHandle ModuleScrollbar_CreateScrollbarGUIObject (ModuleScrollbar* record, bool vertical, bool flag) override;
    void ModuleScrollbar_SetRange (KXHandle h, int minimum, int maximum) override;
    void ModuleScrollbar_SetThumbSize (KXHandle h, int size) override;
    void ModuleScrollbar_SetSingleStepSize (KXHandle h, int step) override;
    void ModuleScrollbar_ScrollTo (KXHandle h, int position) override;
    void ModuleScrollbar_SetThumbColor (KXHandle h, int red, int green, int blue, int alpha) override;
    void ModuleScrollbar_SetBackgroundColor (KXHandle h, int red, int green, int blue, int alpha) override;
    void ModuleScrollbar_SetThumbCornerSize (KXHandle h, double size) override;

    // `ModuleSound_`, positions 167-184.
    KXHandle ModuleSound_CreateSoundObject (ModuleSound* record) override;
    // Each of the four loaders reports its outcome as a bool, so test it before asking for
    // samples, rate or length.
    bool ModuleSound_LoadFromMemory (KXHandle h, const void* data, int size) override;
    bool ModuleSound_LoadFromFile (KXHandle h, const char* path) override;
    bool ModuleSound_LoadFromResource (KXHandle h, const char* resourceName) override;
    // Raw floats carry no header, so the caller has to supply the length and the sample rate. The
    // samples come as two separate arrays, not interleaved.
    bool ModuleSound_LoadAudioData (KXHandle h, float* left, float* right, int numSamples, int sampleRate) override;
    const char* ModuleSound_GetMetaDataValue (KXHandle h, const char* key) override;
    // `left` and `right` are the caller's arrays and need room for `numSamples` floats each. The
    // count that comes back is what to rely on, not the count that was asked for.
    int ModuleSound_ReadSamples (KXHandle h, int numSamples, float* left, float* right) override;
    int ModuleSound_NumSamples (KXHandle h) override;
    double ModuleSound_SampleRate (KXHandle h) override;
    void ModuleSound_SetResampling (KXHandle h, bool resampling) override;
    bool ModuleSound_IsStereo (KXHandle h) override;
    int ModuleSound_CurrentOffset (KXHandle h) override;
    bool ModuleSound_SeekTo (KXHandle h, int offset) override;
    bool ModuleSound_Looping (KXHandle h) override;
    void ModuleSound_SetLooping (KXHandle h, bool looping) override;
    bool ModuleSound_IsPlaying (KXHandle h) override;
    void ModuleSound_Play (KXHandle h, bool releaseWhenStopped) override;
    void ModuleSound_Stop (KXHandle h) override;

    // `ModuleSoundView_`, positions 185-190.
    KXHandle ModuleSoundView_CreateSoundViewObject (ModuleSoundView* record, bool acceptsClicks,
                                                    int thumbnailResolution) override;
    // Twelve ints: red, green and blue for the played part, the unplayed part, the background and
    // the play indicator, in that order. There is no alpha here; the four calls below set one
    // colour each and do take it.
    void ModuleSoundView_SetColors (KXHandle h, int playedRed, int playedGreen, int playedBlue, int unplayedRed,
                                    int unplayedGreen, int unplayedBlue, int backRed, int backGreen,
                                    int backBlue, int indicatorRed, int indicatorGreen, int indicatorBlue) override;
    void ModuleSoundView_SetPlayedColor (KXHandle h, int red, int green, int blue, int alpha) override;
    void ModuleSoundView_SetUnplayedColor (KXHandle h, int red, int green, int blue, int alpha) override;
    void ModuleSoundView_SetBackColor (KXHandle h, int red, int green, int blue, int alpha) override;
    void ModuleSoundView_SetPlayIndicatorColor (KXHandle h, int red, int green, int blue, int alpha) override;

    // `ModuleToggle_`, positions 191-193.
    KXHandle ModuleToggle_CreateToggleGUIObject (ModuleToggle* record, bool initialState, long radioGroupId) override;
    void ModuleToggle_SetButtonToggledStateImageOverlay (KXHandle h, const char* resourceName, int state) override;
    // The toggled counterpart of ModuleButton_SetOverlayStateTextColor, but the colour comes as
    // four ints and `state` is last, right behind alpha. One int too few fails to compile; two
    // swapped ones do not.
    void ModuleToggle_SetToggledOverlayStateTextColor (KXHandle h, int red, int green, int blue, int alpha,
                                                       int state) override;

    // `ModuleVUMeter_`, position 194.
    KXHandle ModuleVUMeter_CreateVUMeterGUIObject (ModuleVUMeter* record) override;

    // `ModuleCanvas_`, positions 195-198.
    KXHandle ModuleCanvas_CreateImageGUIObject (ModuleCanvas* record, int width, int height) override;
    void ModuleCanvas_SetHighDensity (KXHandle h, bool highDensity) override;
    void ModuleCanvas_Invalidate (KXHandle h) override;
    void ModuleCanvas_InvalidateRect (KXHandle h, int x, int y, int width, int height) override;

    // `ModuleJack_`, positions 199-200.
    KXHandle ModuleJack_CreateJackGUIObject (ModuleJack* record, JackType type) override;
    void ModuleJack_AddToMultiJack (KXHandle jack, long multiJack) override;

    // `ModuleMultiJack_`, position 201.
    KXHandle ModuleMultiJack_CreateMultiJackGUIObject (ModuleMultiJack* record, JackType type) override;

    // `ModuleKeyboard_`, positions 202-203.
    void ModuleKeyboard_SetOrientation (KXHandle h, KeyboardOrientation orientation) override;
    // Continues the keyboard group of positions 124-144. The two groups stand apart because the
    // declarations follow position numbers, so look for a family in more than one place before
    // concluding that a call does not exist.
    void ModuleKeyboard_ProcessMidiBuffer (KXHandle h, juce::MidiBuffer* midi) override;

    // `ModuleCurve_`, positions 204-229.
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
    // The colour calls in this family take a mouse state, so each call sets the colour for one
    // state; a full set needs a call per state.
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
    void ModuleCurve_GetControlPoints (KXHandle h, juce::Point<float>& p1, juce::Point<float>& p2) override;
    void ModuleCurve_GetStartAndEndPoints (KXHandle h, juce::Point<float>& start, juce::Point<float>& end) override;
    void ModuleCurve_GetNormalizedControlPts (KXHandle h, float& x1, float& y1, float& x2, float& y2) override;
    juce::Point<float> ModuleCurve_GetCurvePositionNormalized (KXHandle h, float position) override;
    juce::Point<float> ModuleCurve_GetCurvePosition (KXHandle h, float position) override;

    // General services (`KXModule_`), positions 230-240.
    int KXModule_ShowDropDownMenu (const char** items, int count, int selected, long h) override;
    // `midiOut` receives the event at `sampleIndex`, so set that index first if the event belongs
    // to another frame. A null message is ignored.
    void KXModule_OutputMidiToHost (juce::MidiMessage* message) override;
    // Passes the factor unchanged to the core's processor; with no core or no processor the call
    // is dropped, not stored for later.
    void KXModule_SetModuleOversampling (int factor) override;
    // Returns nothing, so the answer cannot be read from the call itself. The file dialogs further
    // down differ: they return a bool and take a buffer for the result.
    void KXModule_ShowQuestionBox (const char* key, const char* title, const char* message) override;
    bool KXModule_HasProperty (const char* key) override;
    bool KXModule_RemoveProperty (const char* key) override;
    juce::var KXModule_GetProperty (const char* key) override;
    int KXModule_GetPropertyDataSize (const char* key) override;
    // No size is passed, so the destination must already have room for as many bytes as
    // KXModule_GetPropertyDataSize reports for the same key. Ask for the size first.
    bool KXModule_GetPropertyData (const char* key, char* destination) override;
    // The value is a non-const reference, so pass a named variable; standard C++ does not bind a
    // temporary to it.
    void KXModule_SetProperty (const char* key, juce::var& value) override;
    void KXModule_SetProperty (const char* key, const char* data, int size) override;

    // Common component operations (`ModuleComponent_`), position 241.
    void ModuleComponent_SendMouseNotificationsWhenDisabled (KXHandle h, bool send) override;

    // Component containers and layers (`ModuleComponentContainer_`), positions 242-250.
    void ModuleComponentContainer_AddLayer (KXHandle h, const char* layerName) override;
    KXHandle ModuleComponentContainer_CreateComponentContainerGUIObject (ModuleComponentContainer* record) override;
    // Layers have no handle of their own: they are named by text, so a caller has to keep the name
    // it used when adding one in order to show, fill or remove it.
    void ModuleComponentContainer_RemoveLayer (KXHandle h, const char* layerName) override;
    void ModuleComponentContainer_ShowLayer (KXHandle h, const char* layerName) override;
    void ModuleComponentContainer_AddComponentToLayer (KXHandle h, long child, const char* layerName) override;
    void ModuleComponentContainer_RemoveComponentFromLayer (KXHandle h, long child, const char* layerName) override;
    bool ModuleComponentContainer_AddChildComponent (KXHandle h, long child) override;
    bool ModuleComponentContainer_RemoveChildComponent (KXHandle h, long child) override;
    void ModuleComponentContainer_ShowAllChildren (KXHandle h) override;

    // `ModuleImage_`, positions 251-252.
    const char* ModuleImage_GetImageResource (KXHandle h, const char* name, int& size) override;
    // Release goes by name, not by the pointer ModuleImage_GetImageResource returned; use the same
    // handle and name, and do not read the bytes afterwards.
    void ModuleImage_FreeImageResource (KXHandle h, const char* name) override;

    // General services (`KXModule_`), positions 253-255.
    bool KXModule_ShowOpenFileDialog (const char* title, const char* initialPath, const char* patterns,
                                      char* result) override;
    // `result` is a bare pointer without a size, so the caller has to provide a buffer long enough
    // for a path. Check the bool before reading it.
    bool KXModule_ShowSaveFileDialog (const char* title, const char* initialPath, const char* patterns,
                                      char* result) override;
    void KXModule_GetTextDialog (const char* key, MessageBoxType type, const char* title, const char* message,
                                 const char* initialText) override;

    // `ModuleADSRGui_`, positions 256-274.
    KXHandle ModuleADSRGui_CreateADSRObject (ModuleADSRGui* record) override;
    void ModuleADSRGui_SetAttackRange (KXHandle h, double minimum, double maximum) override;
    void ModuleADSRGui_SetDecayRange (KXHandle h, double minimum, double maximum) override;
    void ModuleADSRGui_SetSustainRange (KXHandle h, double minimum, double maximum) override;
    void ModuleADSRGui_SetReleaseRange (KXHandle h, double minimum, double maximum) override;
    void ModuleADSRGui_SetAttack (KXHandle h, double value) override;
    void ModuleADSRGui_SetDecay (KXHandle h, double value) override;
    void ModuleADSRGui_SetSustain (KXHandle h, double value) override;
    void ModuleADSRGui_SetRelease (KXHandle h, double value) override;
    void ModuleADSRGui_SetEditable (KXHandle h, bool editable) override;
    // These components are uint8_t, unlike the ints of the other calls that take red, green, blue
    // and alpha, so a larger number wraps at 256: 300 arrives as 44.
    void ModuleADSRGui_SetSegmentColor (KXHandle h, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) override;
    void ModuleADSRGui_SetNodeSkin (KXHandle h, const char* skinId) override;
    void ModuleADSRGui_SetSegmentThickness (KXHandle h, float thickness) override;
    void ModuleADSRGui_SetAttackSkew (KXHandle h, double skew) override;
    void ModuleADSRGui_SetDecaySkew (KXHandle h, double skew) override;
    void ModuleADSRGui_SetSustainSkew (KXHandle h, double skew) override;
    void ModuleADSRGui_SetReleaseSkew (KXHandle h, double skew) override;
    void ModuleADSRGui_SetAnimationPosition (KXHandle h, bool show, int segment, double position) override;
    void ModuleADSRGui_SetAnimationSkin (KXHandle h, const char* skinId) override;

    // `ModuleImage_`, positions 275-276.
    void ModuleImage_SetCurrentImages (KXHandle h, const char* name, const char* highResolutionName) override;
    void ModuleImage_AddNewImagePair (KXHandle h, const char* name, const char* highResolutionName) override;

    // `ModuleSlider_`, positions 277-280.
    void ModuleSlider_SetVerticalSliderThumbOffsets (KXHandle h, int atMinimum, int atMaximum) override;
    void ModuleSlider_SetVerticalSliderThumbMargins (KXHandle h, int top, int bottom) override;
    void ModuleSlider_SetRestrictHitTestToThumbTrack (KXHandle h, bool restrict) override;
    // The order is left, right, top, bottom, which differs from JUCE's BorderSize with top, left,
    // bottom, right. Four ints in the wrong order still compile.
    void ModuleSlider_SetHitTestAreaMargins (KXHandle h, int left, int right, int top, int bottom) override;

    // `ModuleKnob_`, position 281.
    void ModuleKnob_SetLayersRotatable (KXHandle h, bool back, bool top, bool topmost) override;

    // `ModuleButton_`, position 282.
    bool ModuleButton_StartFileDrag (KXHandle h, const char* filePath) override;

    // Named layouts (`ModuleLayout_`), positions 283-286.
    void ModuleLayout_CreateLayoutObject (const char* name, int width, int height) override;
    // Layouts are addressed by name and their Create call returns nothing, so the name is the key
    // here and in the two calls below.
    void ModuleLayout_FreeLayoutObject (const char* name) override;
    // The position is given together with the layout's name, so one control can be listed at
    // different places in different layouts.
    bool ModuleLayout_AddChildControl (const char* layoutName, long h, int x, int y) override;
    void ModuleLayout_ShowLayout (const char* name) override;

    // General services (`KXModule_`), positions 287-290.
    void* KXModule_CallFunctionOnMessageThread (KXMessageThreadFunction function, void* argument) override;
    void KXModule_RegisterDropFileExtension (const char* extension) override;
    bool KXModule_PresetCategoryExists (const char* category) override;
    // Preset name first, category second, both plain text, so swapped arguments still compile.
    // KXModule_PresetCategoryExists takes the category alone and lets a caller test it beforehand.
    bool KXModule_SaveUserPreset (const char* name, const char* category) override;

    // `ModuleSound_`, position 291.
    void ModuleSound_SetOutputSampleRate (KXHandle h, double rate) override;

    // Module-supplied preference pages (`KXPrefs_`), positions 292-294.
    void KXPrefs_RegisterPrefsPage (PrefPage* page) override;
    void KXPrefs_CustomPagesGoBeforeBuiltIn (bool first) override;
    // Registration is undone with a PrefPage pointer, so the module has to keep the one it
    // registered until this call.
    void KXPrefs_UnregisterPrefsPage (PrefPage* page) override;


private:
    /** The audio buffer and port of the current block, or null when the frame cannot be used. */
    bool IsUsablePort (int port, bool output, int& firstChannel, int& numChannels) const;

    // Made once `owner` is set; each family's calls go to its object.
    ControlFamilyOperations controlFamilies;
    // The families held by value start out default-constructed and get their contents in the
    // constructor body. Members are destroyed in reverse order of declaration, so the two pointers
    // below go first.
    DisplayFamilyOperations displayFamilies;
    ContainerFamilyOperations containerFamilies;
    MidiFamilyOperations midiFamilies;
    // Owned here and freed with the host. A unique_ptr needs the complete class where it is
    // destroyed, and the includes above supply it for both pointers.
    std::unique_ptr<EditorOperations> editorOperations;
    std::unique_ptr<JackOperations> jackOperations;

    // A copy would share the raw `midiOut` pointer, which the destructor deletes, and would hold
    // operations objects that were made for the first host.
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXHostImpl)
};
