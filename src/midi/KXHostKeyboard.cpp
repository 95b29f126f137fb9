#include "midi/KXHostKeyboard.h"
#include "core/KXHostLookup.h"

#include "core/ModuleText.h"
#include "midi/KXKeyboard.h"

// The keyboard family. The visual notes, the MIDI display, the note query, all-notes-off and the MIDI channel may
// come from any thread, the module's audio thread among them: the control is reached under the registry lock, so
// it cannot be freed meanwhile, and those operations only append to its fixed-size list. On the message thread
// all-notes-off and the MIDI channel act at once and end notes (MIDI, notification 40, repaints): they run after the
// lock is released. The others change the keys directly and belong to the message thread: called from another
// thread they log the misuse and do nothing.

using namespace KXHostLookup;

namespace
{
MyMidiKeyboardComponent::Orientation OrientationOf (int value)
{
    switch (value)
    {
        case KEYBOARD_VERTICAL_FACING_LEFT: return MyMidiKeyboardComponent::verticalKeyboardFacingLeft;
        case KEYBOARD_VERTICAL_FACING_RIGHT: return MyMidiKeyboardComponent::verticalKeyboardFacingRight;
        default: return MyMidiKeyboardComponent::horizontalKeyboard;
    }
}

/** Runs `action` with the keyboard of that handle. Off the message thread the action only posts to the keyboard's
    list, under the registry lock so that the keyboard cannot be freed meanwhile. On the message thread it reaches
    the module, which may call back into the host, so it runs after the lock is released: components are freed on
    the message thread only, and the weak reference, checked first, says whether the keyboard is still there. */
template <typename Action>
void WithKeyboardOutsideLock (KXCore* core, KXHandle handle, Action&& action)
{
    if (! OnMessageThread())
    {
        WithControl<KXKeyboard> (core, handle, std::forward<Action> (action));
        return;
    }
    auto* container = ContainerOf (core);
    if (container == nullptr)
        return;
    const auto found = container->GetKXComponent (handle);
    if (auto* keyboard = dynamic_cast<KXKeyboard*> (found.get()))
        action (*keyboard);
}
} // namespace

KXHandle KXHostKeyboard::ModuleKeyboard_CreateKeyboardGUIObject (ModuleKeyboard* record, int orientation)
{
    auto* container = ContainerForCreate (owner, record, "ModuleKeyboard_CreateKeyboardGUIObject");
    return container != nullptr ? Place (new KXKeyboard (owner, OrientationOf (orientation)), record, *container)->id
                                : 0;
}

void KXHostKeyboard::ModuleKeyboard_SetKeyboardColors (KXHandle h, juce::Colour c1, juce::Colour c2, juce::Colour c3,
                                                       juce::Colour c4, juce::Colour c5, juce::Colour c6,
                                                       juce::Colour c7, juce::Colour c8, juce::Colour c9,
                                                       juce::Colour c10)
{
    if (auto* keyboard = Find<KXKeyboard> (owner, h, "ModuleKeyboard_SetKeyboardColors"))
        keyboard->SetColors (c1, c2, c3, c4, c5, c6, c7, c8, c9, c10);
}

void KXHostKeyboard::ModuleKeyboard_SetKeySizes (KXHandle h, float whiteKeyWidth, float blackKeyWidthRatio,
                                                 float blackKeyLengthRatio)
{
    if (auto* keyboard = Find<KXKeyboard> (owner, h, "ModuleKeyboard_SetKeySizes"))
    {
        auto& keys = keyboard->GetKeyboard();
        keys.setWhiteKeyWidth (whiteKeyWidth);
        keys.setBlackKeyWidthRatio (blackKeyWidthRatio);
        keys.setBlackKeyLengthRatio (blackKeyLengthRatio);
    }
}

void KXHostKeyboard::ModuleKeyboard_SetKeyRange (KXHandle h, int lowest, int highest)
{
    if (auto* keyboard = Find<KXKeyboard> (owner, h, "ModuleKeyboard_SetKeyRange"))
        keyboard->SetKeyRange (lowest, highest);
}

void KXHostKeyboard::ModuleKeyboard_SetScrollButtonsVisible (KXHandle h, bool visible)
{
    if (auto* keyboard = Find<KXKeyboard> (owner, h, "ModuleKeyboard_SetScrollButtonsVisible"))
        keyboard->GetKeyboard().setScrollButtonsVisible (visible);
}

void KXHostKeyboard::ModuleKeyboard_SetScrollButtonWidth (KXHandle h, int width)
{
    if (auto* keyboard = Find<KXKeyboard> (owner, h, "ModuleKeyboard_SetScrollButtonWidth"))
        keyboard->GetKeyboard().setScrollButtonWidth (width);
}

void KXHostKeyboard::ModuleKeyboard_SetVelocity (KXHandle h, float velocity, bool fromPosition)
{
    if (auto* keyboard = Find<KXKeyboard> (owner, h, "ModuleKeyboard_SetVelocity"))
        keyboard->GetKeyboard().setVelocity (velocity, fromPosition);
}

void KXHostKeyboard::ModuleKeyboard_SetMidiChannel (KXHandle h, int channel)
{
    WithKeyboardOutsideLock (owner, h, [channel] (KXKeyboard& keyboard) { keyboard.RequestMidiChannel (channel); });
}

bool KXHostKeyboard::ModuleKeyboard_IsNoteOn (KXHandle h, int channel, int note)
{
    bool isOn = false;
    WithControl<KXKeyboard> (owner, h, [&isOn, channel, note] (KXKeyboard& keyboard) {
        isOn = keyboard.IsNoteOn (channel, note);
    });
    return isOn;
}

void KXHostKeyboard::ModuleKeyboard_SetNoteOn (KXHandle h, int channel, int note, float velocity)
{
    WithControl<KXKeyboard> (owner, h, [channel, note, velocity] (KXKeyboard& keyboard) {
        keyboard.SetVisualNoteOn (channel, note, velocity);
    });
}

void KXHostKeyboard::ModuleKeyboard_SetNoteOff (KXHandle h, int channel, int note, float velocity)
{
    WithControl<KXKeyboard> (owner, h, [channel, note, velocity] (KXKeyboard& keyboard) {
        keyboard.SetVisualNoteOff (channel, note, velocity);
    });
}

void KXHostKeyboard::ModuleKeyboard_SetAllNotesOff (KXHandle h, int channel)
{
    WithKeyboardOutsideLock (owner, h, [channel] (KXKeyboard& keyboard) { keyboard.RequestAllNotesOff (channel); });
}

void KXHostKeyboard::ModuleKeyboard_SetNoteText (KXHandle h, int note, const char* text)
{
    if (auto* keyboard = Find<KXKeyboard> (owner, h, "ModuleKeyboard_SetNoteText"))
        keyboard->GetKeyboard().SetNoteText (note, text != nullptr ? FromModuleText (text) : juce::String());
}

void KXHostKeyboard::ModuleKeyboard_ClearNoteText (KXHandle h, int note)
{
    if (auto* keyboard = Find<KXKeyboard> (owner, h, "ModuleKeyboard_ClearNoteText"))
        keyboard->GetKeyboard().ClearNoteText (note);
}

void KXHostKeyboard::ModuleKeyboard_ClearAllNoteText (KXHandle h)
{
    if (auto* keyboard = Find<KXKeyboard> (owner, h, "ModuleKeyboard_ClearAllNoteText"))
        keyboard->GetKeyboard().ClearAllNoteText();
}

void KXHostKeyboard::ModuleKeyboard_SetKeyPressForNote (KXHandle h, int keyCode, int noteOffset)
{
    if (auto* keyboard = Find<KXKeyboard> (owner, h, "ModuleKeyboard_SetKeyPressForNote"))
        keyboard->SetKeyPressForNote (keyCode, noteOffset);
}

void KXHostKeyboard::ModuleKeyboard_RemoveKeyPressForNote (KXHandle h, int noteOffset)
{
    if (auto* keyboard = Find<KXKeyboard> (owner, h, "ModuleKeyboard_RemoveKeyPressForNote"))
        keyboard->RemoveKeyPressForNote (noteOffset);
}

void KXHostKeyboard::ModuleKeyboard_SetKeyPressBaseOctave (KXHandle h, int octave)
{
    if (auto* keyboard = Find<KXKeyboard> (owner, h, "ModuleKeyboard_SetKeyPressBaseOctave"))
        keyboard->SetKeyPressBaseOctave (octave);
}

void KXHostKeyboard::ModuleKeyboard_SetShowKeyPressMappingsOnKeys (KXHandle h, bool show)
{
    if (auto* keyboard = Find<KXKeyboard> (owner, h, "ModuleKeyboard_SetShowKeyPressMappingsOnKeys"))
        keyboard->GetKeyboard().SetShowKeyPressMappingsOnKeys (show);
}

void KXHostKeyboard::ModuleKeyboard_SetOctaveForMiddleC (KXHandle h, int octave)
{
    if (auto* keyboard = Find<KXKeyboard> (owner, h, "ModuleKeyboard_SetOctaveForMiddleC"))
        keyboard->GetKeyboard().setOctaveForMiddleC (octave);
}

int KXHostKeyboard::ModuleKeyboard_GetOctaveForMiddleC (KXHandle h)
{
    auto* keyboard = Find<KXKeyboard> (owner, h, "ModuleKeyboard_GetOctaveForMiddleC");
    return keyboard != nullptr ? keyboard->GetKeyboard().getOctaveForMiddleC() : 0;
}

void KXHostKeyboard::ModuleKeyboard_SetOrientation (KXHandle h, KeyboardOrientation orientation)
{
    if (auto* keyboard = Find<KXKeyboard> (owner, h, "ModuleKeyboard_SetOrientation"))
        keyboard->GetKeyboard().setOrientation (OrientationOf (orientation));
}

void KXHostKeyboard::ModuleKeyboard_ProcessMidiBuffer (KXHandle h, juce::MidiBuffer* midi)
{
    if (midi == nullptr)
        return;
    WithControl<KXKeyboard> (owner, h, [midi] (KXKeyboard& keyboard) { keyboard.ShowMidi (midi); });
}
