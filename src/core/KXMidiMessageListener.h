#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** Receives the MIDI messages a keyboard component makes. Only the QWERTY keyboard panel's keyboard has a listener
    (the processor, while the panel is shown). */
class KXMidiMessageListener
{
public:
    virtual ~KXMidiMessageListener() = default;
    virtual void OnMidiMessage (juce::MidiMessage&) {}
};
