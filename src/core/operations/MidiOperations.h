#pragma once

#include "core/interface/KXHost.h"

#include <memory>

/** The host operations of the keyboard family (`ModuleKeyboard_`). `KXHostImpl` forwards the module's calls here,
    unchanged; `KXHostKeyboard` (midi/) carries them out. */
class KeyboardOperations
{
public:
    virtual ~KeyboardOperations() = default;

    virtual KXHandle ModuleKeyboard_CreateKeyboardGUIObject (ModuleKeyboard* record, int orientation) = 0;
    virtual void ModuleKeyboard_SetKeyboardColors (KXHandle h, juce::Colour c1, juce::Colour c2, juce::Colour c3,
                                                   juce::Colour c4, juce::Colour c5, juce::Colour c6, juce::Colour c7,
                                                   juce::Colour c8, juce::Colour c9, juce::Colour c10) = 0;
    virtual void ModuleKeyboard_SetKeySizes (KXHandle h, float whiteKeyWidth, float blackKeyWidthRatio,
                                             float blackKeyLengthRatio) = 0;
    virtual void ModuleKeyboard_SetKeyRange (KXHandle h, int lowest, int highest) = 0;
    virtual void ModuleKeyboard_SetScrollButtonsVisible (KXHandle h, bool visible) = 0;
    virtual void ModuleKeyboard_SetScrollButtonWidth (KXHandle h, int width) = 0;
    virtual void ModuleKeyboard_SetVelocity (KXHandle h, float velocity, bool fromPosition) = 0;
    virtual void ModuleKeyboard_SetMidiChannel (KXHandle h, int channel) = 0;
    virtual bool ModuleKeyboard_IsNoteOn (KXHandle h, int channel, int note) = 0;
    virtual void ModuleKeyboard_SetNoteOn (KXHandle h, int channel, int note, float velocity) = 0;
    virtual void ModuleKeyboard_SetNoteOff (KXHandle h, int channel, int note, float velocity) = 0;
    virtual void ModuleKeyboard_SetAllNotesOff (KXHandle h, int channel) = 0;
    virtual void ModuleKeyboard_SetNoteText (KXHandle h, int note, const char* text) = 0;
    virtual void ModuleKeyboard_ClearNoteText (KXHandle h, int note) = 0;
    virtual void ModuleKeyboard_ClearAllNoteText (KXHandle h) = 0;
    virtual void ModuleKeyboard_SetKeyPressForNote (KXHandle h, int keyCode, int noteOffset) = 0;
    virtual void ModuleKeyboard_RemoveKeyPressForNote (KXHandle h, int noteOffset) = 0;
    virtual void ModuleKeyboard_SetKeyPressBaseOctave (KXHandle h, int octave) = 0;
    virtual void ModuleKeyboard_SetShowKeyPressMappingsOnKeys (KXHandle h, bool show) = 0;
    virtual void ModuleKeyboard_SetOctaveForMiddleC (KXHandle h, int octave) = 0;
    virtual int ModuleKeyboard_GetOctaveForMiddleC (KXHandle h) = 0;
    virtual void ModuleKeyboard_SetOrientation (KXHandle h, KeyboardOrientation orientation) = 0;
    virtual void ModuleKeyboard_ProcessMidiBuffer (KXHandle h, juce::MidiBuffer* midi) = 0;
};

/** The host operations of the module's MPE reports (`KXModule_OnMPEMessage`). `KXHostImpl` forwards the module's calls
    here, unchanged; `KXHostMPE` (midi/) carries them out. */
class MPEOperations
{
public:
    virtual ~MPEOperations() = default;

    virtual void KXModule_OnMPEMessage (TMPEParamType type, int channel, double unipolarValue, double bipolarValue,
                                        bool force) = 0;
};

/** The keyboard and MPE families' operations, one object each, owned by the host. */
struct MidiFamilyOperations
{
    std::unique_ptr<KeyboardOperations> keyboard;
    std::unique_ptr<MPEOperations> mpe;
};

/** Makes the keyboard and MPE families' operations for `host`, which outlives them. Defined in midi/. */
MidiFamilyOperations MakeMidiOperations (KXHost& host);
