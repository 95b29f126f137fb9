#pragma once

#include <juce_core/juce_core.h>

#include <array>

class MyMidiKeyboardState;

/** Told of every note an on-screen keyboard's state switches on or off. */
class MyMidiKeyboardStateListener
{
public:
    virtual ~MyMidiKeyboardStateListener() = default;

    /** Channel 1..16, note 0..127, velocity 0..1. Called on the thread that changed the state, with its lock held. */
    virtual void handleNoteOn (MyMidiKeyboardState* source, int channel, int note, float velocity) = 0;
    virtual void handleNoteOff (MyMidiKeyboardState* source, int channel, int note, float velocity) = 0;
};

/** Which notes of an on-screen keyboard are down, per MIDI channel, and the listeners told of each change. The one
    record of the keys: mouse, computer keys, the module's visual notes and its all-notes-off requests all pass
    through `noteOn`, `noteOff` and `allNotesOff`.

    Any thread: every operation holds the state's recursive lock, also while the listeners run, so a listener may
    call back into the state but must not wait for a thread that could be waiting for this lock. */
class MyMidiKeyboardState
{
public:
    static constexpr int NUM_NOTES = 128;
    static constexpr int NUM_CHANNELS = 16;

    MyMidiKeyboardState();
    ~MyMidiKeyboardState();

    //==============================================================================
    /** Sets the note's bit of that channel (none for a channel outside 1..16) and tells every listener, the one
        added last first, even when the note was already on. Notes outside 0..127 are ignored. */
    void noteOn (int channel, int note, float velocity);

    /** Clears the bit and tells the listeners, the one added last first; nothing when the note is not on in that
        channel. */
    void noteOff (int channel, int note, float velocity);

    /** `noteOff` with velocity 0 for every note of the channel in ascending order; for a channel of 0 or less, for
        channels 1..16 in turn. */
    void allNotesOff (int channel);

    /** True when the note (0..127) is on in that channel (1..16). */
    bool isNoteOn (int channel, int note) const;

    /** True when the note is on in any channel of the 16-bit mask (bit 0 = channel 1). */
    bool isNoteOnForChannels (int channelMask, int note) const;

    /** The note's channel bits (bit 0 = channel 1); 0 for a note outside 0..127. */
    juce::uint16 getNoteWord (int note) const;

    //==============================================================================
    /** Appends a listener (not owned) unless it is already there. */
    void addListener (MyMidiKeyboardStateListener* listener);
    void removeListener (MyMidiKeyboardStateListener* listener);

private:
    /** Guards the note words and the listener list; held for the whole of each operation. */
    juce::CriticalSection lock;
    std::array<juce::uint16, NUM_NOTES> noteStates {};
    juce::Array<MyMidiKeyboardStateListener*> listeners;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyMidiKeyboardState)
};
