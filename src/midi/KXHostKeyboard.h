/*
 * Turns the module's handle-based calls into calls on a `KXKeyboard`. Apart from creation, which
 * makes the control and gives back its handle, each operation looks the control up again through
 * `owner`, so no pointer to a keyboard is kept between calls and a handle that finds none leaves
 * the call without effect. Looks, key range and key mappings are set directly on the message
 * thread, while shown notes, note queries, all-notes-off and the MIDI channel also work from other
 * threads.
 */
#pragma once

#include "core/operations/MidiOperations.h"

class KXCore;

/** The keyboard family (`ModuleKeyboard_`): the host interface's operations, carried out on the core's panel. */
class KXHostKeyboard final : public KeyboardOperations
{
public:
    /** `core` may be null: then every operation does nothing (getters answer their defaults). */
    explicit KXHostKeyboard (KXCore* core) : owner (core) {}

    /* Returns the new control's id, or 0 when no panel can take it. An `orientation` other than
       the two vertical values gives a horizontal keyboard. */
    KXHandle ModuleKeyboard_CreateKeyboardGUIObject (ModuleKeyboard* record, int orientation) override;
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
    /* False also when the handle finds no keyboard. */
    bool ModuleKeyboard_IsNoteOn (KXHandle h, int channel, int note) override;
    void ModuleKeyboard_SetNoteOn (KXHandle h, int channel, int note, float velocity) override;
    void ModuleKeyboard_SetNoteOff (KXHandle h, int channel, int note, float velocity) override;
    void ModuleKeyboard_SetAllNotesOff (KXHandle h, int channel) override;
    /* A null `text` is stored as an empty string. */
    void ModuleKeyboard_SetNoteText (KXHandle h, int note, const char* text) override;
    void ModuleKeyboard_ClearNoteText (KXHandle h, int note) override;
    void ModuleKeyboard_ClearAllNoteText (KXHandle h) override;
    void ModuleKeyboard_SetKeyPressForNote (KXHandle h, int keyCode, int noteOffset) override;
    void ModuleKeyboard_RemoveKeyPressForNote (KXHandle h, int noteOffset) override;
    void ModuleKeyboard_SetKeyPressBaseOctave (KXHandle h, int octave) override;
    void ModuleKeyboard_SetShowKeyPressMappingsOnKeys (KXHandle h, bool show) override;
    void ModuleKeyboard_SetOctaveForMiddleC (KXHandle h, int octave) override;
    /* Answers 0 when the handle finds no keyboard, the same value as a real octave 0. */
    int ModuleKeyboard_GetOctaveForMiddleC (KXHandle h) override;
    void ModuleKeyboard_SetOrientation (KXHandle h, KeyboardOrientation orientation) override;
    /* The buffer is only read: its notes are copied into the keyboard's list, and a null one is
       ignored. */
    void ModuleKeyboard_ProcessMidiBuffer (KXHandle h, juce::MidiBuffer* midi) override;

private:
    KXCore* const owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXHostKeyboard)
};
