#pragma once

#include "gui/KXComponent.h"
#include "midi/MyKeyboardComponent.h"
#include "midi/MyMidiKeyboardState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <memory>

class KXMidiMessageListener;

/** The on-screen keyboard control of the module's panel (and of the QWERTY keyboard panel). It owns the keys' state
    and a skinned keyboard and stands between them and the module: notes played on the keys reach the module as
    notifications 39 and 40 (and, with a MIDI listener attached, as MIDI); notes the module wants shown are posted
    from any thread, applied on the message thread, light the keys without making MIDI or 39/40, and answer with
    notifications 41 and 42.

    Message thread, except `SetVisualNoteOn`, `SetVisualNoteOff`, `RequestAllNotesOff`, `RequestMidiChannel`,
    `IsNoteOn`, `ShowMidi` and `SetComponentNormalized`, which any thread may call, the audio thread included: off
    the message thread they only append to a fixed-size list under the control's lock (no allocation) and the
    message thread takes the list at its next poll. */
class KXKeyboard : public juce::Component,
                   public KXComponent,
                   public juce::SettableTooltipClient,
                   public CorvaneKeyboardListener
{
public:
    /** Changes posted between two message-thread polls; later ones are dropped (and logged). */
    static constexpr int MAX_PENDING_EVENTS = 512;
    /** How often the message thread looks for changes posted from other threads. */
    static constexpr int POLL_INTERVAL_MS = 20;

    /** A change waiting for the message thread. */
    struct VisualNoteEvent
    {
        enum Kind : int
        {
            NOTE_ON = 0,
            NOTE_OFF = 1,
            ALL_NOTES_OFF = 2, // channel: 0 or less for all
            MIDI_CHANNEL = 3
        };

        Kind kind = NOTE_ON;
        int channel = 1;
        int note = 0;
        float velocity = 0.0f;
    };

    KXKeyboard (KXCore* core, MyMidiKeyboardComponent::Orientation orientation);
    ~KXKeyboard() override;

    //==============================================================================
    /** Queues a note to show; the module hears 41 (or 42) once it is applied. Any thread. */
    void SetVisualNoteOn (int channel, int note, float velocity);
    void SetVisualNoteOff (int channel, int note, float velocity);

    /** Lights the keys from a block's note messages within the key range. Any thread; null does nothing. */
    void ShowMidi (const juce::MidiBuffer* midi);

    /** Ends every note of the channel (0 or less: all channels) as played notes end: notification 40 and MIDI to an
        attached listener. At once on the message thread, else at the next poll in posting order. */
    void RequestAllNotesOff (int channel);

    /** Releases the held notes, then plays on the channel (limited to 1..16) from now on. At once on the message
        thread, else at the next poll in posting order. */
    void RequestMidiChannel (int channel);

    /** True when 0 <= note <= 127 and the note is on in that channel. Any thread. */
    bool IsNoteOn (int channel, int note) const;

    /** The ten colours in the module's order: white key, black key, separator, mouse-over, key-down, text label,
        black-key label, scroll-button background, scroll-button arrow, shadow. */
    void SetColors (juce::Colour white, juce::Colour black, juce::Colour separator, juce::Colour mouseOver,
                    juce::Colour keyDown, juce::Colour textLabel, juce::Colour blackKeyLabel,
                    juce::Colour buttonBackground, juce::Colour buttonArrow, juce::Colour shadow);

    /** Limits both ends to 0..127 with at least two keys, stores them for `ShowMidi` and hands them to the keys. */
    void SetKeyRange (int lowest, int highest);

    /** The computer key (that key code, no modifiers) plays and labels the note offset. */
    void SetKeyPressForNote (int keyCode, int noteOffset);
    void RemoveKeyPressForNote (int noteOffset);
    void SetKeyPressBaseOctave (int octave);

    /** The listener that gets played notes as MIDI (the processor, while the QWERTY panel shows); not owned. */
    void SetMidiListener (KXMidiMessageListener* listener) { midiListener = listener; }
    KXMidiMessageListener* GetMidiListener() const { return midiListener; }

    MyKeyboardComponent& GetKeyboard() { return *keyboard; }
    MyMidiKeyboardState& GetKeyState() { return keyState; }
    int GetLowestNote() const { return lowestNote.load(); }
    int GetHighestNote() const { return highestNote.load(); }

    //==============================================================================
    /** Ends every note at once, then shows note (value x 127) on channel 1. The flags are not used. */
    void SetComponentNormalized (double value, bool updateWidget, bool notifyModule, bool thirdFlag) override;
    void OnLoadSkin (SkinObj& loadedSkin) override;
    void Destroy() override;
    juce::String WantsSkinType() override { return "keyboard"; }
    juce::String getTooltip() override { return GetTooltipText(); }
    void handleAsyncUpdate() override;
    void resized() override;

    /** The keys' reports of played notes. */
    void handleNoteOn (MyMidiKeyboardState* source, int channel, int note, float velocity) override;
    void handleNoteOff (MyMidiKeyboardState* source, int channel, int note, float velocity) override;

private:
    class PollTimer : public juce::Timer
    {
    public:
        explicit PollTimer (KXKeyboard& ownerToUse) : owner (ownerToUse) {}
        void timerCallback() override;

    private:
        KXKeyboard& owner;
    };

    /** Appends under the control's lock, then asks for the message thread. Any thread. */
    void Post (const VisualNoteEvent& event);
    /** Applies every posted change in posting order. Message thread. */
    void ApplyPendingEvents();
    void Apply (const VisualNoteEvent& event);
    void SendToModule (int code, int a, int b, int c);
    void SendMidi (bool isOn, int channel, int note, float velocity);

    KXMidiMessageListener* midiListener = nullptr;
    MyMidiKeyboardState keyState;
    std::unique_ptr<MyKeyboardComponent> keyboard;
    bool ignoreNextNoteOn = false;
    bool ignoreNextNoteOff = false;
    std::atomic<int> lowestNote { 0 };
    std::atomic<int> highestNote { 127 };

    /** The control's lock: guards `pendingEvents` and `numPending`; held only to append or to take the list. */
    juce::CriticalSection pendingLock;
    std::array<VisualNoteEvent, MAX_PENDING_EVENTS> pendingEvents {};
    int numPending = 0;
    /** The message thread's copy of the list while it applies it. */
    std::array<VisualNoteEvent, MAX_PENDING_EVENTS> applyingEvents {};
    std::atomic<bool> eventsPosted { false };
    std::atomic<int> droppedEvents { 0 };
    PollTimer pollTimer { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXKeyboard)
};
