/*
 * Sorts MIDI messages by kind from their status bytes, for mappings that learn from or follow a
 * source. MakeSourceMessage works on loose bytes and builds a message of an accepted kind; the
 * predicates then recognise that message, and SourceKey uses them to reduce it to one integer. No
 * state is kept between calls.
 */
#include "core/MappingSources.h"

namespace
{
constexpr int MMC_BYTES = 6;
constexpr juce::uint8 SYSEX_START = 0xF0, SYSEX_END = 0xF7, UNIVERSAL_REALTIME = 0x7F, MMC_SUB_ID = 0x06;
constexpr juce::uint8 MIDI_START = 0xFA, MIDI_STOP = 0xFC;

bool AreDataBytes (const juce::uint8* bytes, int numBytes)
{
    for (int i = 0; i < numBytes; ++i)
        if (bytes[i] >= 0x80)
            return false;
    return true;
}
} // namespace

int MappingSources::SecondByte (const juce::MidiMessage& m)
{
    return m.getRawDataSize() >= 2 ? m.getRawData()[1] : 0;
}

bool MappingSources::IsTransport (const juce::MidiMessage& m)
{
    return m.getRawDataSize() == 1 && m.getRawData()[0] >= MIDI_START && m.getRawData()[0] <= MIDI_STOP;
}

bool MappingSources::IsNote (const juce::MidiMessage& m)
{
    // The mask drops the channel and the on/off bit, so 0x80 to 0x9F all match: note off and note
    // on, on every channel.
    return m.getRawDataSize() >= 1 && (m.getRawData()[0] & 0xE0) == 0x80;
}

bool MappingSources::IsController (const juce::MidiMessage& m)
{
    return m.getRawDataSize() >= 1 && (m.getRawData()[0] & 0xF0) == 0xB0;
}

bool MappingSources::IsPressure (const juce::MidiMessage& m)
{
    return m.getRawDataSize() >= 1 && (m.getRawData()[0] & 0xF0) == 0xD0;
}

bool MappingSources::IsMachineControl (const juce::MidiMessage& m)
{
    const auto* bytes = m.getRawData();
    // The length test must come first, since it guards the reads of bytes 1 and 3.
    return m.getRawDataSize() >= MMC_BYTES && bytes[0] == SYSEX_START && bytes[1] == UNIVERSAL_REALTIME
           && bytes[3] == MMC_SUB_ID;
}

bool MappingSources::MakeSourceMessage (const juce::uint8* bytes, int numBytes, double timeStamp, bool wholeMessage,
                                        juce::MidiMessage& out)
{
    if (bytes == nullptr || numBytes < 1)
        return false;
    const juce::uint8 status = bytes[0];
    int needed = 0;
    if ((status & 0xE0) == 0x80 || (status & 0xF0) == 0xB0)
        needed = 3;
    else if ((status & 0xF0) == 0xD0)
        needed = 2;
    else if (status >= MIDI_START && status <= MIDI_STOP)
        needed = 1;

    if (needed > 0)
    {
        // A transport byte has no data bytes, so AreDataBytes gets a count of 0 and passes.
        if (wholeMessage ? numBytes != needed || ! AreDataBytes (bytes + 1, needed - 1) : numBytes < needed)
            return false;
        out = juce::MidiMessage (bytes, needed, timeStamp);
        return true;
    }

    if (numBytes < MMC_BYTES || status != SYSEX_START || bytes[1] != UNIVERSAL_REALTIME || bytes[3] != MMC_SUB_ID)
        return false;
    if (wholeMessage && (bytes[numBytes - 1] != SYSEX_END || ! AreDataBytes (bytes + 1, numBytes - 2)))
        return false;
    // Whatever follows the command byte is dropped: F0 7F 00 06 44 06 01 F7 becomes F0 7F 00 06 44
    // F7.
    const juce::uint8 command[MMC_BYTES] = { SYSEX_START, UNIVERSAL_REALTIME, bytes[2], MMC_SUB_ID, bytes[4], SYSEX_END };
    out = juce::MidiMessage (command, MMC_BYTES, timeStamp);
    return true;
}

int MappingSources::SourceKey (const juce::MidiMessage& m)
{
    // The kind sits above the low eight bits, so no data byte can run into it: controller 7 gives
    // 512 + 7 = 519. The channel is not part of the key, and a note's on and off share one.
    enum { NOTE = 1 << 8, CONTROLLER = 2 << 8, MACHINE_CONTROL = 3 << 8, PRESSURE = 4 << 8, TRANSPORT = 5 << 8 };
    if (IsNote (m))
        return NOTE | SecondByte (m);
    if (IsController (m))
        return CONTROLLER | SecondByte (m);
    if (IsMachineControl (m))
        return MACHINE_CONTROL | m.getRawData()[4];
    if (IsPressure (m))
        return PRESSURE;
    if (IsTransport (m))
        return TRANSPORT | m.getRawData()[0];
    return -1;
}

