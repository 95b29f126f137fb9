/*
 * Joins the drawn keys, the module and an optional MIDI listener around one shared `keyState`.
 * Notes to show go through `Post` into a fixed list, which `ApplyPendingEvents` empties on the
 * message thread, woken by an async update or by the poll timer. `Apply` then changes `keyState`
 * and notifies the module. Changes of `keyState` come back through `handleNoteOn` and
 * `handleNoteOff`, where two flags, set just before a shown note is applied, keep it from being
 * reported as a played one.
 */
#include "midi/KXKeyboard.h"

#include "core/KXCore.h"
#include "core/KXMidiMessageListener.h"
#include "core/KXHostLookup.h"
#include "core/interface/KXModule.h"
#include "prefs/RealtimeLog.h"

#include <cmath>

namespace
{
constexpr int HIGHEST_NOTE = 127;
constexpr juce::uint8 NOTE_ON_STATUS = 0x90;
constexpr juce::uint8 NOTE_OFF_STATUS = 0x80;
// The low four bits of a status byte hold the channel less one.
constexpr juce::uint8 CHANNEL_BITS = 0x0F;

// Scales 0..1 to a MIDI data byte: 0.8 gives 101.6, so 102, and anything above 1 stays at 127, as
// a data byte must keep its top bit clear.
juce::uint8 VelocityByte (float velocity)
{
    return (juce::uint8) juce::jlimit (0, 127, juce::roundToInt (velocity * 127.0f));
}
} // namespace

void KXKeyboard::PollTimer::timerCallback()
{
    // The flag is cleared before the list is taken. A change posted meanwhile sets it again, so at
    // worst the next poll finds an empty list; clearing it afterwards could leave a change waiting
    // unnoticed.
    if (owner.eventsPosted.exchange (false))
        owner.ApplyPendingEvents();
}

//==============================================================================
KXKeyboard::KXKeyboard (KXCore* coreToUse, MyMidiKeyboardComponent::Orientation orientation)
    : KXComponent (coreToUse, this)
{
    keyboard = std::make_unique<MyKeyboardComponent> (keyState, orientation);
    addAndMakeVisible (*keyboard);
    // Starts with no computer keys mapped; `SetKeyPressForNote` adds them one by one.
    keyboard->clearKeyMappings();
    keyboard->SetKeyboardListener (this);
    setWantsKeyboardFocus (false);
    pollTimer.startTimer (POLL_INTERVAL_MS);
}

KXKeyboard::~KXKeyboard()
{
    // Both routes into `ApplyPendingEvents` are closed first, because `Apply` uses `keyboard`,
    // which is reset below.
    pollTimer.stopTimer();
    cancelPendingUpdate();
    keyboard->SetKeyboardListener (nullptr);
    // Detached while the pointer is still valid: `keyState` is declared before `keyboard` and
    // outlives it.
    keyState.removeListener (keyboard.get());
    keyboard.reset();
}

void KXKeyboard::Destroy()
{
    // The control must have been made with `new`, and nobody may touch it after this call.
    skin.UnloadSkin();
    delete this;
}

//==============================================================================
void KXKeyboard::Post (const VisualNoteEvent& event)
{
    {
        const juce::ScopedLock sl (pendingLock);
        // A full list keeps its 512 oldest changes and refuses the new one. The refusal is only
        // counted here, since building a log line would allocate on the posting thread;
        // `ApplyPendingEvents` writes it.
        if (numPending == MAX_PENDING_EVENTS)
        {
            ++droppedEvents;
            return;
        }
        pendingEvents[(size_t) numPending++] = event;
    }

    // An asynchronous update may allocate when it posts its message: other threads leave it to the poll.
    if (KXHostLookup::OnMessageThread())
        triggerAsyncUpdate();
    else
        eventsPosted = true;
}

void KXKeyboard::SetVisualNoteOn (int channel, int note, float velocity)
{
    Post ({ VisualNoteEvent::NOTE_ON, channel, note, velocity });
}

void KXKeyboard::SetVisualNoteOff (int channel, int note, float velocity)
{
    Post ({ VisualNoteEvent::NOTE_OFF, channel, note, velocity });
}

void KXKeyboard::ShowMidi (const juce::MidiBuffer* midi)
{
    if (midi == nullptr)
        return;
    // The range is read once, so the whole block is filtered by the same limits even if
    // `SetKeyRange` runs meanwhile.
    const auto lowest = lowestNote.load();
    const auto highest = highestNote.load();
    for (const auto metadata : *midi)
    {
        const auto* data = metadata.data;
        // Note messages have three bytes; shorter ones, such as a program change, have no
        // `data[2]` to read.
        if (metadata.numBytes < 3)
            continue;
        // A status of 0x93 splits into type 0x90 and channel 4, since channels count from 1 here.
        const auto type = data[0] & 0xF0;
        const auto channel = (data[0] & CHANNEL_BITS) + 1;
        const int note = data[1];
        const auto velocity = (float) data[2] / 127.0f;
        if (note < lowest || note > highest)
            continue;
        // A note-on with velocity 0 is a note-off in MIDI, so it falls through to the second
        // branch.
        if (type == NOTE_ON_STATUS && data[2] > 0)
            SetVisualNoteOn (channel, note, velocity);
        else if (type == NOTE_OFF_STATUS || type == NOTE_ON_STATUS)
            SetVisualNoteOff (channel, note, velocity);
    }
}

void KXKeyboard::RequestAllNotesOff (int channel)
{
    // Acting at once puts this ahead of changes still in the list; from another thread it takes
    // its place behind them.
    if (KXHostLookup::OnMessageThread())
        keyState.allNotesOff (channel);
    else
        Post ({ VisualNoteEvent::ALL_NOTES_OFF, channel, 0, 0.0f });
}

void KXKeyboard::RequestMidiChannel (int channel)
{
    if (KXHostLookup::OnMessageThread())
        keyboard->setMidiChannel (channel);
    else
        Post ({ VisualNoteEvent::MIDI_CHANNEL, channel, 0, 0.0f });
}

bool KXKeyboard::IsNoteOn (int channel, int note) const
{
    // The range is tested first, so `keyState` is never asked about a note outside it.
    return note >= 0 && note <= HIGHEST_NOTE && keyState.isNoteOn (channel, note);
}

void KXKeyboard::SetComponentNormalized (double value, bool, bool, bool)
{
    RequestAllNotesOff (0);
    // NaN and infinities become 0 before the cast, which has no defined result for them. The cast
    // drops the fraction: 0.5 gives 63.5, so note 63, and 1.0 gives 127.
    const auto normalized = std::isfinite (value) ? juce::jlimit (0.0, 1.0, value) : 0.0;
    SetVisualNoteOn (1, (int) (normalized * HIGHEST_NOTE), 1.0f);
}

//==============================================================================
void KXKeyboard::handleAsyncUpdate()
{
    // The base class shares this async update, so its own handler must still run.
    KXComponent::handleAsyncUpdate();
    ApplyPendingEvents();
}

void KXKeyboard::ApplyPendingEvents()
{
    JUCE_ASSERT_MESSAGE_THREAD
    int count = 0;
    {
        // Take the list and let go of the lock before the module hears anything, so a thread that posts is never
        // kept waiting on the module.
        const juce::ScopedLock sl (pendingLock);
        count = numPending;
        std::copy (pendingEvents.begin(), pendingEvents.begin() + count, applyingEvents.begin());
        numPending = 0;
    }

    // Reading and zeroing in one step means a drop counted meanwhile is kept for the next report.
    if (const auto dropped = droppedEvents.exchange (0); dropped > 0)
        juce::Logger::writeToLog ("KXKeyboard: " + juce::String (dropped) + " visual notes dropped (" + name + ")");

    for (int i = 0; i < count; ++i)
        Apply (applyingEvents[(size_t) i]);
}

void KXKeyboard::Apply (const VisualNoteEvent& event)
{
    switch (event.kind)
    {
        case VisualNoteEvent::NOTE_ON:
            // Set before `noteOn`, which calls `handleNoteOn` back; that call uses the flag up. It
            // is cleared again below in case no call came, or the next played note would be
            // swallowed.
            ignoreNextNoteOn = true;
            keyState.noteOn (event.channel, event.note, event.velocity);
            SendToModule (NOTIFY_NOTE_SHOWN_ON, event.note, (int) event.velocity, event.channel);
            ignoreNextNoteOn = false;
            break;
        case VisualNoteEvent::NOTE_OFF:
            ignoreNextNoteOff = true;
            keyState.noteOff (event.channel, event.note, event.velocity);
            SendToModule (NOTIFY_NOTE_SHOWN_OFF, event.note, (int) event.velocity, event.channel);
            ignoreNextNoteOff = false;
            break;
        case VisualNoteEvent::ALL_NOTES_OFF:
            // No flag is set here, so the ended notes go through `handleNoteOff` as played ones.
            keyState.allNotesOff (event.channel);
            break;
        case VisualNoteEvent::MIDI_CHANNEL:
            keyboard->setMidiChannel (event.channel);
            break;
    }
}

void KXKeyboard::SendToModule (int code, int a, int b, int c)
{
    // The pointer is loaded once, so the one tested is the one called. Without a core or module
    // the notification is dropped.
    if (auto* module = core != nullptr ? core->mModule.load() : nullptr)
        module->Notify (moduleComponent, code, a, b, c, 0.0, nullptr);
}

void KXKeyboard::SendMidi (bool isOn, int channel, int note, float velocity)
{
    if (midiListener == nullptr)
        return;
    // Channel 1 on gives 0x90, channel 10 off gives 0x89.
    const auto status = (juce::uint8) ((isOn ? NOTE_ON_STATUS : NOTE_OFF_STATUS) | ((channel - 1) & CHANNEL_BITS));
    juce::MidiMessage message (status, (juce::uint8) note, VelocityByte (velocity), 0.0);
    midiListener->OnMidiMessage (message);
}

void KXKeyboard::handleNoteOn (MyMidiKeyboardState*, int channel, int note, float velocity)
{
    // A shown note ends here: `Apply` sends its own notification, and echoing it as MIDI would
    // play what the module only wanted displayed.
    if (ignoreNextNoteOn)
    {
        ignoreNextNoteOn = false;
        return;
    }
    // The MIDI listener hears the note before the module does.
    SendMidi (true, channel, note, velocity);
    SendToModule (NOTIFY_KEYBOARD_KEY_DOWN, note, 0, 0);
}

void KXKeyboard::handleNoteOff (MyMidiKeyboardState*, int channel, int note, float velocity)
{
    if (ignoreNextNoteOff)
    {
        ignoreNextNoteOff = false;
        return;
    }
    SendMidi (false, channel, note, velocity);
    SendToModule (NOTIFY_KEYBOARD_KEY_UP, note, 0, 0);
}

//==============================================================================
void KXKeyboard::SetColors (juce::Colour white, juce::Colour black, juce::Colour separator, juce::Colour mouseOver,
                            juce::Colour keyDown, juce::Colour textLabel, juce::Colour blackKeyLabel,
                            juce::Colour buttonBackground, juce::Colour buttonArrow, juce::Colour shadow)
{
    keyboard->setColour (MyMidiKeyboardComponent::whiteKeyColourId, white);
    keyboard->setColour (MyMidiKeyboardComponent::blackKeyColourId, black);
    keyboard->setColour (MyMidiKeyboardComponent::keySeparatorColourId, separator);
    keyboard->setColour (MyMidiKeyboardComponent::mouseOverOverlayColourId, mouseOver);
    keyboard->setColour (MyMidiKeyboardComponent::keyDownOverlayColourId, keyDown);
    keyboard->setColour (MyMidiKeyboardComponent::textLabelColourId, textLabel);
    keyboard->SetBlackKeyLabelColour (blackKeyLabel);
    keyboard->setColour (MyMidiKeyboardComponent::scrollButtonBackgroundColourId, buttonBackground);
    keyboard->setColour (MyMidiKeyboardComponent::scrollButtonArrowColourId, buttonArrow);
    keyboard->setColour (MyMidiKeyboardComponent::shadowColourId, shadow);
    repaint();
}

void KXKeyboard::SetKeyRange (int lowest, int highest)
{
    lowest = juce::jlimit (0, HIGHEST_NOTE, lowest);
    highest = juce::jlimit (0, HIGHEST_NOTE, highest);
    // Equal or reversed ends are widened upwards: 60 and 60 become 60 and 61, 72 and 60 become 72
    // and 73.
    if (highest <= lowest)
        highest = lowest + 1;
    // Widening at the top leaves the range: 127 and 127 give 128, which is pulled back to 126 and
    // 127.
    if (highest > HIGHEST_NOTE)
    {
        highest = HIGHEST_NOTE;
        lowest = HIGHEST_NOTE - 1;
    }
    lowestNote = lowest;
    highestNote = highest;
    keyboard->setAvailableRange (lowest, highest);
}

void KXKeyboard::SetKeyPressForNote (int keyCode, int noteOffset)
{
    const juce::KeyPress key (keyCode, juce::ModifierKeys(), 0);
    // The label and the mapping are stored separately, so they are set together here and removed
    // together in `RemoveKeyPressForNote`; otherwise a key could show a letter that no longer
    // plays it.
    keyboard->SetKeyPressLabel (noteOffset, key);
    keyboard->setKeyPressForNote (key, noteOffset);
}

void KXKeyboard::RemoveKeyPressForNote (int noteOffset)
{
    keyboard->RemoveKeyPressLabel (noteOffset);
    keyboard->removeKeyPressForNote (noteOffset);
}

void KXKeyboard::SetKeyPressBaseOctave (int octave)
{
    keyboard->setKeyPressBaseOctave (octave);
}

void KXKeyboard::OnLoadSkin (SkinObj& loadedSkin)
{
    keyboard->OnLoadSkin (loadedSkin);
}

void KXKeyboard::resized()
{
    keyboard->setBounds (getLocalBounds());
}
