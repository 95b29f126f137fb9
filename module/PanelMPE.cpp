/*
 * Turns the MIDI of each channel into MPE reports for the host. OnNotify() takes the mode and the
 * bend range from the host; while the mode is on, OnMessage() decodes messages and sends them
 * through Report(), which also remembers the last values in current. A note start sends those
 * remembered values again. heldNotes counts the notes of each channel, so that EndNotes() runs
 * when the last one ends.
 */
#include "PanelMPE.h"

#include "KXModule.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace
{
constexpr double SEVEN_BIT_TOP = 127.0;
constexpr double PITCH_WHEEL_TOP = 16383.0;
constexpr double PITCH_WHEEL_CENTRE = 8192.0;

/** Both forms of a 7-bit value: 0..1 and -1..1 (64 is the middle). */
double Unipolar7 (int value) { return value / SEVEN_BIT_TOP; }
// 127 gives (127 - 64) / 63 = 1, but 0 gives about -1.016, which the limit brings back to -1.
double Bipolar7 (int value) { return juce::jlimit (-1.0, 1.0, (value - 64) / 63.0); }
} // namespace

PanelMPE::PanelMPE (KXHost& h)
    : host (h)
{
    // X rests in the middle of its range: with zeros in both forms, a note before any pitch bend
    // would report a unipolar 0, the wheel's lowest position.
    for (auto& channel : current)
        channel[MPE_PARAM_X] = { 0.5, 0.0 };
}

bool PanelMPE::OnNotify (int code, double d)
{
    if (code == NOTIFY_MPE_MODE)
    {
        mpeMode = d != 0.0;
        return true;
    }
    if (code == NOTIFY_PITCH_BEND_RANGE)
    {
        pitchBendRange = (int) d;
        return true;
    }
    return false;
}

void PanelMPE::Report (TMPEParamType type, int channel, Value value, bool force)
{
    // A note end is no dimension and has no slot among the three kept per channel.
    if (type != MPE_PARAM_NOTE_END)
        current[(size_t) channel][(size_t) type] = value;
    host.KXModule_OnMPEMessage (type, channel, value.unipolar, value.bipolar, force);
}

void PanelMPE::EndNotes (int channel)
{
    heldNotes[(size_t) channel] = 0;
    // The next note on this channel starts without the old pressure; X and Y keep their values.
    current[(size_t) channel][MPE_PARAM_Z] = {};
    Report (MPE_PARAM_NOTE_END, channel, {}, false);
}

void PanelMPE::OnMessage (const juce::MidiMessage& message)
{
    // JUCE counts channels from 1 and gives 0 for messages without one, which becomes -1 and is
    // turned away below.
    const int channel = message.getChannel() - 1;
    if (! mpeMode.load (std::memory_order_relaxed) || ! juce::isPositiveAndBelow (channel, CHANNELS))
        return;
    auto& held = heldNotes[(size_t) channel];

    if (message.isNoteOn())
    {
        ++held;
        for (auto type : { MPE_PARAM_X, MPE_PARAM_Y, MPE_PARAM_Z })
            Report (type, channel, current[(size_t) channel][(size_t) type], true);
    }
    else if (message.isNoteOff())
    {
        // A stray note-off cannot take the count below 0, and only the step from 1 to 0 ends the
        // channel.
        if (held > 0 && --held == 0)
            EndNotes (channel);
    }
    else if (message.isAllNotesOff() || message.isAllSoundOff())
    {
        if (held > 0)
            EndNotes (channel);
    }
    else if (message.isChannelPressure())
    {
        const int pressure = message.getChannelPressureValue();
        Report (MPE_PARAM_Z, channel, { Unipolar7 (pressure), Bipolar7 (pressure) }, false);
    }
    else if (message.isControllerOfType (TIMBRE_CONTROLLER))
    {
        const int timbre = message.getControllerValue();
        Report (MPE_PARAM_Y, channel, { Unipolar7 (timbre), Bipolar7 (timbre) }, false);
    }
    else if (message.isPitchWheel())
    {
        const int wheel = message.getPitchWheelValue();
        // The wheel runs from 0 to 16383 around 8192, so the top gives 8191 / 8192, just under 1,
        // and the bottom exactly -1.
        const double bipolar = juce::jlimit (-1.0, 1.0, (wheel - PITCH_WHEEL_CENTRE) / PITCH_WHEEL_CENTRE);
        Report (MPE_PARAM_X, channel, { wheel / PITCH_WHEEL_TOP, bipolar }, false);
    }
}
