/*
 * Keeps one 16-bit word per note, with one bit per channel, and turns changes into listener calls
 * made under the recursive lock. noteOn announces even a repeated note, while noteOff first asks
 * isNoteOn and stays silent for a note that is not down. allNotesOff is built on noteOff, so
 * listeners hear just of the notes that were on.
 */
#include "midi/MyMidiKeyboardState.h"

namespace
{
bool IsNote (int note)
{
    return note >= 0 && note < MyMidiKeyboardState::NUM_NOTES;
}

/** The channel's bit; 0 for a channel outside 1..16, which then sets and clears nothing. */
juce::uint16 ChannelBit (int channel)
{
    return channel >= 1 && channel <= MyMidiKeyboardState::NUM_CHANNELS ? (juce::uint16) (1u << (channel - 1)) : 0;
}
} // namespace

MyMidiKeyboardState::MyMidiKeyboardState() = default;
MyMidiKeyboardState::~MyMidiKeyboardState() = default;

void MyMidiKeyboardState::noteOn (int channel, int note, float velocity)
{
    const juce::ScopedLock sl (lock);
    if (! IsNote (note))
        return;
    noteStates[(size_t) note] |= ChannelBit (channel);
    // The index is tested again before the call because a listener may remove listeners from its
    // callback: if a list of three shrinks to one during the call at index 2, index 1 is skipped
    // and index 0 is still served.
    for (int i = listeners.size(); --i >= 0;)
        if (i < listeners.size())
            listeners.getUnchecked (i)->handleNoteOn (this, channel, note, velocity);
}

void MyMidiKeyboardState::noteOff (int channel, int note, float velocity)
{
    const juce::ScopedLock sl (lock);
    if (! isNoteOn (channel, note))
        return;
    // The complement is computed as an int, so it is narrowed back: channel 1 gives the mask
    // 0xFFFE.
    noteStates[(size_t) note] &= (juce::uint16) ~ChannelBit (channel);
    for (int i = listeners.size(); --i >= 0;)
        if (i < listeners.size())
            listeners.getUnchecked (i)->handleNoteOff (this, channel, note, velocity);
}

void MyMidiKeyboardState::allNotesOff (int channel)
{
    // Held over the nested noteOff calls, so to other threads the sweep is one step.
    const juce::ScopedLock sl (lock);
    if (channel <= 0)
    {
        for (int c = 1; c <= NUM_CHANNELS; ++c)
            allNotesOff (c);
        return;
    }
    for (int note = 0; note < NUM_NOTES; ++note)
        noteOff (channel, note, 0.0f);
}

bool MyMidiKeyboardState::isNoteOn (int channel, int note) const
{
    const juce::ScopedLock sl (lock);
    return IsNote (note) && (noteStates[(size_t) note] & ChannelBit (channel)) != 0;
}

bool MyMidiKeyboardState::isNoteOnForChannels (int channelMask, int note) const
{
    return (getNoteWord (note) & channelMask) != 0;
}

juce::uint16 MyMidiKeyboardState::getNoteWord (int note) const
{
    const juce::ScopedLock sl (lock);
    return IsNote (note) ? noteStates[(size_t) note] : (juce::uint16) 0;
}

void MyMidiKeyboardState::addListener (MyMidiKeyboardStateListener* listener)
{
    const juce::ScopedLock sl (lock);
    listeners.addIfNotAlreadyThere (listener);
}

void MyMidiKeyboardState::removeListener (MyMidiKeyboardStateListener* listener)
{
    const juce::ScopedLock sl (lock);
    listeners.removeFirstMatchingValue (listener);
}
