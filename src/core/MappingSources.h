#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

/** The MIDI kinds a mapping can learn or be driven by, read from raw bytes. Any thread; allocates nothing. */
namespace MappingSources
{
bool IsNote (const juce::MidiMessage& m);
bool IsController (const juce::MidiMessage& m);
bool IsPressure (const juce::MidiMessage& m);
/** F0 7F <device> 06 <command> ..., at least six bytes. */
bool IsMachineControl (const juce::MidiMessage& m);
/** A one-byte start, continue or stop. */
bool IsTransport (const juce::MidiMessage& m);
/** The message's second byte (note or controller number); 0 when it has none. */
int SecondByte (const juce::MidiMessage& m);

/** A message a mapping may take: note on or off, controller, machine control, channel pressure, or start, continue
    and stop. A long machine-control message becomes its six-byte form F0 7F <device> 06 <command> F7, so that the
    result lives inside the message object. With `wholeMessage` the bytes must be exactly one complete message of
    its kind (data bytes below 0x80, machine control ending in F7); otherwise only the bytes the kind needs are
    looked at, as for events from the host. False, with `out` untouched, for anything else. */
bool MakeSourceMessage (const juce::uint8* bytes, int numBytes, double timeStamp, bool wholeMessage,
                        juce::MidiMessage& out);

/** One number per source that `CorvaneMapping::HasMapping` tells apart (kind and note, controller or command);
    -1 for a message no mapping matches. */
int SourceKey (const juce::MidiMessage& m);
} // namespace MappingSources
