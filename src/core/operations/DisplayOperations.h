#pragma once

#include "core/interface/KXHost.h"

#include <memory>

/** The host operations of the canvas family (`ModuleCanvas_`). `KXHostImpl` forwards the module's calls here,
    unchanged; `KXHostCanvas` (displays/) carries them out. */
class CanvasOperations
{
public:
    virtual ~CanvasOperations() = default;

    virtual KXHandle ModuleCanvas_CreateImageGUIObject (ModuleCanvas* record, int width, int height) = 0;
    virtual void ModuleCanvas_SetHighDensity (KXHandle h, bool highDensity) = 0;
    virtual void ModuleCanvas_Invalidate (KXHandle h) = 0;
    virtual void ModuleCanvas_InvalidateRect (KXHandle h, int x, int y, int width, int height) = 0;
};

/** The host operations of the digit display family (`ModuleDigitalCounter_`). `KXHostImpl` forwards the module's calls
    here, unchanged; `KXHostDigitalCounter` (displays/) carries them out. */
class DigitalCounterOperations
{
public:
    virtual ~DigitalCounterOperations() = default;

    virtual KXHandle ModuleDigitalCounter_CreateDigitalCounterGUIObject (ModuleDigitalCounter* record,
                                                                         int numDigits) = 0;
    virtual void ModuleDigitalCounter_ClearDigitsBars (KXHandle h, int digit) = 0;
    virtual void ModuleDigitalCounter_SetDigitsBars (KXHandle h, int digit, int mask) = 0;
    virtual void ModuleDigitalCounter_SetJustificationFlags (KXHandle h, TextJustification justification) = 0;
};

/** The host operations of the image family (`ModuleImage_`). `KXHostImpl` forwards the module's calls here, unchanged;
    `KXHostImage` (displays/) carries them out. */
class ImageOperations
{
public:
    virtual ~ImageOperations() = default;

    virtual KXHandle ModuleImage_CreateImageGUIObject (ModuleImage* record, bool animation) = 0;
    virtual void ModuleImage_SetCurrentImage (KXHandle h, const char* name) = 0;
    virtual void ModuleImage_AddNewImage (KXHandle h, const char* name) = 0;
    virtual void ModuleImage_AddImageFromMemory (KXHandle h, const void* data, long size) = 0;
    virtual void ModuleImage_Clear (KXHandle h) = 0;
    virtual int ModuleImage_GetNumberOfFrames (KXHandle h) = 0;
    virtual void ModuleImage_SetCurrentFrame (KXHandle h, int frame) = 0;
    virtual int ModuleImage_GetCurrentFrame (KXHandle h) = 0;
    virtual void ModuleImage_SetAnimationSpeed (KXHandle h, int milliseconds, bool now) = 0;
    virtual void ModuleImage_Animate (KXHandle h, bool loop) = 0;
    virtual void ModuleImage_SetAnimateMode (KXHandle h, AnimationMode mode) = 0;
    virtual void ModuleImage_StartAnimation (KXHandle h, AnimationMode mode, bool loop, int milliseconds,
                                             int startFrame) = 0;
    virtual const char* ModuleImage_GetImageResource (KXHandle h, const char* name, int& size) = 0;
    virtual void ModuleImage_FreeImageResource (KXHandle h, const char* name) = 0;
    virtual void ModuleImage_SetCurrentImages (KXHandle h, const char* name, const char* highResolutionName) = 0;
    virtual void ModuleImage_AddNewImagePair (KXHandle h, const char* name, const char* highResolutionName) = 0;
};

/** The host operations of the LED family (`ModuleLED_`). `KXHostImpl` forwards the module's calls here, unchanged;
    `KXHostLED` (displays/) carries them out. */
class LEDOperations
{
public:
    virtual ~LEDOperations() = default;

    virtual KXHandle ModuleLED_CreateLEDGUIObject (ModuleLED* record) = 0;
    virtual void ModuleLED_SetMomentaryBlink (KXHandle h, int milliseconds) = 0;
    virtual void ModuleLED_SetBlinkEvery (KXHandle h, int periodMs, int onMs) = 0;
    virtual void ModuleLED_SetStopBlinking (KXHandle h) = 0;
};

/** The host operations of the label family (`ModuleLabel_`). `KXHostImpl` forwards the module's calls here, unchanged;
    `KXHostLabel` (displays/) carries them out. */
class LabelOperations
{
public:
    virtual ~LabelOperations() = default;

    virtual KXHandle ModuleLabel_CreateLabelGUIObject (ModuleLabel* record, const char* initialText) = 0;
    virtual void ModuleLabel_SetNativeText (KXHandle h, const char* text) = 0;
    virtual void ModuleLabel_SetTextColor (KXHandle h, int red, int green, int blue, int alpha) = 0;
    virtual void ModuleLabel_SetBackgroundColor (KXHandle h, int red, int green, int blue, int alpha) = 0;
    virtual void ModuleLabel_SetBorderColor (KXHandle h, int red, int green, int blue, int alpha) = 0;
    virtual void ModuleLabel_SetEditBackColor (KXHandle h, int red, int green, int blue, int alpha) = 0;
    virtual void ModuleLabel_SetFont (KXHandle h, const char* fontName, int height, bool bold, bool italic) = 0;
    virtual void ModuleLabel_SetJustificationFlags (KXHandle h, juce::Justification justification) = 0;
    virtual void ModuleLabel_SetTextHoverColor (KXHandle h, int red, int green, int blue, int alpha) = 0;
    virtual void ModuleLabel_SetHasCustomTextHoverColor (KXHandle h, bool hasCustom) = 0;
    virtual void ModuleLabel_SetIsNumberEditor (KXHandle h, bool isNumberEditor) = 0;
    virtual void ModuleLabel_SetNumberEditorRange (KXHandle h, int minimum, int maximum) = 0;
    virtual void ModuleLabel_SetNumberEditorInterval (KXHandle h, int interval) = 0;
    virtual void ModuleLabel_SetNumberEditorUsesMouseWheel (KXHandle h, bool usesWheel) = 0;
    virtual void ModuleLabel_SetEditTextColor (KXHandle h, int red, int green, int blue, int alpha) = 0;
    virtual void ModuleLabel_SetEditOutlineColor (KXHandle h, int red, int green, int blue, int alpha) = 0;
    virtual void ModuleLabel_SetBorderSize (KXHandle h, int pixels) = 0;
    virtual void ModuleLabel_SetEditable (KXHandle h, bool onSingleClick, bool onDoubleClick) = 0;
    virtual void ModuleLabel_SetMultiLineEdit (KXHandle h, bool multiLine) = 0;
    virtual void ModuleLabel_SetHorizontalScale (KXHandle h, double scale) = 0;
    virtual void ModuleLabel_SetKerning (KXHandle h, float kerning) = 0;
    virtual void ModuleLabel_SetLeading (KXHandle h, float leading) = 0;
    virtual void ModuleLabel_SetMaxLines (KXHandle h, int maxLines) = 0;
};

/** The host operations of the line family (`ModuleLine_`). `KXHostImpl` forwards the module's calls here, unchanged;
    `KXHostLine` (displays/) carries them out. */
class LineOperations
{
public:
    virtual ~LineOperations() = default;

    virtual KXHandle ModuleLine_CreateLineGUIObject (ModuleLine* record) = 0;
    virtual void ModuleLine_SetLineColor (KXHandle h, int red, int green, int blue, int alpha) = 0;
    virtual void ModuleLine_SetLineWidth (KXHandle h, float width) = 0;
    virtual void ModuleLine_SetStartPosition (KXHandle h, int x, int y) = 0;
    virtual void ModuleLine_SetEndPosition (KXHandle h, int x, int y) = 0;
    virtual void ModuleLine_SetPosition (KXHandle h, int startX, int startY, int endX, int endY) = 0;
    virtual void ModuleLine_SetHasArrow (KXHandle h, bool hasArrow) = 0;
    virtual void ModuleLine_SetArrowWidth (KXHandle h, float width) = 0;
    virtual void ModuleLine_SetArrowLength (KXHandle h, float length) = 0;
};

/** The host operations of the needle and bar meter families (`ModuleAnalogVUMeter_`, `ModuleVUMeter_`). `KXHostImpl`
    forwards the module's calls here, unchanged; `KXHostMeters` (displays/) carries them out. */
class MeterOperations
{
public:
    virtual ~MeterOperations() = default;

    virtual KXHandle ModuleAnalogVUMeter_CreateAnalogVUMeterGUIObject (ModuleAnalogVUMeter* record) = 0;
    virtual KXHandle ModuleVUMeter_CreateVUMeterGUIObject (ModuleVUMeter* record) = 0;
};

/** The host operations of the ellipse and rectangle families (`ModuleEllipse_`, `ModuleRectangle_`). `KXHostImpl`
    forwards the module's calls here, unchanged; `KXHostShapes` (displays/) carries them out. */
class ShapeOperations
{
public:
    virtual ~ShapeOperations() = default;

    virtual KXHandle ModuleEllipse_CreateEllipseGUIObject (ModuleEllipse* record) = 0;
    virtual void ModuleEllipse_SetEllipseColor (KXHandle h, int red, int green, int blue, int alpha) = 0;
    virtual void ModuleEllipse_SetBorderColor (KXHandle h, int red, int green, int blue, int alpha) = 0;
    virtual void ModuleEllipse_SetBorderSize (KXHandle h, int pixels) = 0;
    virtual KXHandle ModuleRectangle_CreateRectangleGUIObject (ModuleRectangle* record) = 0;
    virtual void ModuleRectangle_SetRectangleColor (KXHandle h, int red, int green, int blue, int alpha) = 0;
    virtual void ModuleRectangle_SetBorderColor (KXHandle h, int red, int green, int blue, int alpha) = 0;
    virtual void ModuleRectangle_SetBorderSize (KXHandle h, int pixels) = 0;
    virtual void ModuleRectangle_SetCornerSize (KXHandle h, int pixels) = 0;
};

/** The host operations of the audio clip family (`ModuleSound_`). `KXHostImpl` forwards the module's calls here,
    unchanged; `KXHostSound` (displays/) carries them out. */
class SoundOperations
{
public:
    virtual ~SoundOperations() = default;

    virtual KXHandle ModuleSound_CreateSoundObject (ModuleSound* record) = 0;
    virtual bool ModuleSound_LoadFromMemory (KXHandle h, const void* data, int size) = 0;
    virtual bool ModuleSound_LoadFromFile (KXHandle h, const char* path) = 0;
    virtual bool ModuleSound_LoadFromResource (KXHandle h, const char* resourceName) = 0;
    virtual bool ModuleSound_LoadAudioData (KXHandle h, float* left, float* right, int numSamples, int sampleRate) = 0;
    virtual const char* ModuleSound_GetMetaDataValue (KXHandle h, const char* key) = 0;
    virtual int ModuleSound_ReadSamples (KXHandle h, int numSamples, float* left, float* right) = 0;
    virtual int ModuleSound_NumSamples (KXHandle h) = 0;
    virtual double ModuleSound_SampleRate (KXHandle h) = 0;
    virtual void ModuleSound_SetResampling (KXHandle h, bool resampling) = 0;
    virtual bool ModuleSound_IsStereo (KXHandle h) = 0;
    virtual int ModuleSound_CurrentOffset (KXHandle h) = 0;
    virtual bool ModuleSound_SeekTo (KXHandle h, int offset) = 0;
    virtual bool ModuleSound_Looping (KXHandle h) = 0;
    virtual void ModuleSound_SetLooping (KXHandle h, bool looping) = 0;
    virtual bool ModuleSound_IsPlaying (KXHandle h) = 0;
    virtual void ModuleSound_Play (KXHandle h, bool releaseWhenStopped) = 0;
    virtual void ModuleSound_Stop (KXHandle h) = 0;
    virtual void ModuleSound_SetOutputSampleRate (KXHandle h, double rate) = 0;
};

/** The host operations of the waveform view family (`ModuleSoundView_`). `KXHostImpl` forwards the module's calls here,
    unchanged; `KXHostSoundView` (displays/) carries them out. */
class SoundViewOperations
{
public:
    virtual ~SoundViewOperations() = default;

    virtual KXHandle ModuleSoundView_CreateSoundViewObject (ModuleSoundView* record, bool acceptsClicks,
                                                            int thumbnailResolution) = 0;
    virtual void ModuleSoundView_SetColors (KXHandle h, int playedRed, int playedGreen, int playedBlue, int unplayedRed,
                                            int unplayedGreen, int unplayedBlue, int backRed, int backGreen,
                                            int backBlue, int indicatorRed, int indicatorGreen, int indicatorBlue) = 0;
    virtual void ModuleSoundView_SetPlayedColor (KXHandle h, int red, int green, int blue, int alpha) = 0;
    virtual void ModuleSoundView_SetUnplayedColor (KXHandle h, int red, int green, int blue, int alpha) = 0;
    virtual void ModuleSoundView_SetBackColor (KXHandle h, int red, int green, int blue, int alpha) = 0;
    virtual void ModuleSoundView_SetPlayIndicatorColor (KXHandle h, int red, int green, int blue, int alpha) = 0;
};

/** The display families' operations, one object each, owned by the host. */
struct DisplayFamilyOperations
{
    std::unique_ptr<CanvasOperations> canvas;
    std::unique_ptr<DigitalCounterOperations> digitalCounter;
    std::unique_ptr<ImageOperations> image;
    std::unique_ptr<LEDOperations> led;
    std::unique_ptr<LabelOperations> label;
    std::unique_ptr<LineOperations> line;
    std::unique_ptr<MeterOperations> meters;
    std::unique_ptr<ShapeOperations> shapes;
    std::unique_ptr<SoundOperations> sound;
    std::unique_ptr<SoundViewOperations> soundView;
};

/** Makes the display families' operations for `host`, which outlives them. Defined in displays/. */
DisplayFamilyOperations MakeDisplayOperations (KXHost& host);
