

/*
 * Puts a playable keyboard on the host's panel and passes notes between it and the audio thread.
 * Create() makes and sets up the component, and OnNotify() packs a played key into one int and
 * queues it for TakeKeys(). ShowMidi() goes the other way and hands a block's MIDI to the host for
 * display. The atomic handle ties them together: 0 means there is no keyboard to talk to, and
 * Create() stores it only after the setup is done.
 */
#include "PanelKeyboard.h"

#include "KXModule.h"

#include <cstdio>
#include <cstring>

namespace
{
constexpr int KEYBOARD_X = 24, KEYBOARD_Y = 340, KEYBOARD_WIDTH = 528, KEYBOARD_HEIGHT = 90;
/** The computer keys' notes count from the C of this octave: 12 x 5 = 60, middle C. */
constexpr int KEY_BASE_OCTAVE = 5;
// A letter's index is its distance from C in semitones: a is 0, w is 1 and k is 12, so k plays 60
// + 12 = 72.
constexpr const char* KEY_LETTERS = "awsedftgyhujk";
} // namespace

PanelKeyboard::PanelKeyboard (KXHost& h)
    : host (h)
{
    std::strncpy (record.name, "keyboard", ModuleComponent::NAME_BYTES - 1);
    std::strncpy (record.displayName, "Keyboard", ModuleComponent::NAME_BYTES - 1);
}

PanelKeyboard::~PanelKeyboard()
{
    // The host must not report to a record of a module that has gone.
    if (const auto made = handle.exchange (0); made != 0)
        host.ModuleComponent_FreeComponent (made);
}

void PanelKeyboard::Create()
{
    if (handle.load() != 0)
        return;
    const auto made = host.ModuleKeyboard_CreateKeyboardGUIObject (&record, KEYBOARD_HORIZONTAL);
    if (made == 0)
        return;

    host.ModuleComponent_SetSize (made, KEYBOARD_WIDTH, KEYBOARD_HEIGHT);
    host.ModuleComponent_SetPosition (made, KEYBOARD_X, KEYBOARD_Y);
    // The skin gives the key sizes and the colours.
    host.ModuleComponent_SetSkin (made, "plinkett-keyboard");
    host.ModuleKeyboard_SetKeyRange (made, LOWEST_NOTE, HIGHEST_NOTE);

    const auto middleCOctave = host.ModuleKeyboard_GetOctaveForMiddleC (made);
    // Octaves count from note 60: if the host calls middle C C3, note 48 gives 48 / 12 - 5 + 3, so
    // C2, and 84 gives C5. LOWEST_NOTE must be a C for this to hold.
    for (int note = LOWEST_NOTE; note <= HIGHEST_NOTE; note += 12)
    {
        char text[8];
        std::snprintf (text, sizeof (text), "C%d", note / 12 - 5 + middleCOctave);
        host.ModuleKeyboard_SetNoteText (made, note, text);
    }

    host.ModuleKeyboard_SetKeyPressBaseOctave (made, KEY_BASE_OCTAVE);
    for (int offset = 0; KEY_LETTERS[offset] != 0; ++offset)
        host.ModuleKeyboard_SetKeyPressForNote (made, KEY_LETTERS[offset], offset);
    host.ModuleKeyboard_SetShowKeyPressMappingsOnKeys (made, true);
    handle = made;
}

bool PanelKeyboard::OnNotify (ModuleComponent* target, int code, int note)
{
    if (target != &record)
        return false;
    if (code == NOTIFY_KEYBOARD_KEY_DOWN || code == NOTIFY_KEYBOARD_KEY_UP)
    {
        // A full queue drops the key: the audio thread has stopped taking them.
        const auto key = (note & NOTE_MASK) | (code == NOTIFY_KEYBOARD_KEY_DOWN ? KEY_DOWN_FLAG : 0);
        const auto scope = queue.write (1);
        // The single slot may come in either block. The key becomes readable when scope is
        // destroyed, after it has been stored.
        if (scope.blockSize1 > 0)
            keys[(size_t) scope.startIndex1] = key;
        else if (scope.blockSize2 > 0)
            keys[(size_t) scope.startIndex2] = key;
    }
    // A key dropped by a full queue still counts as handled.
    return code == NOTIFY_KEYBOARD_KEY_DOWN || code == NOTIFY_KEYBOARD_KEY_UP || code == NOTIFY_NOTE_SHOWN_ON
           || code == NOTIFY_NOTE_SHOWN_OFF;
}

void PanelKeyboard::ShowMidi (juce::MidiBuffer* midi)
{
    if (const auto made = handle.load(); made != 0 && midi != nullptr && ! midi->isEmpty())
        host.ModuleKeyboard_ProcessMidiBuffer (made, midi);
}
