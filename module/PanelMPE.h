#pragma once

#include "KXHost.h"

#include <array>
#include <atomic>

namespace juce
{
class MidiMessage;
}

/** The module's MPE input. While the host has MPE mode on it decodes the block's MIDI per channel and reports each
    dimension to the host: pitch bend as X, controller 74 as Y, channel pressure as Z, and the end of a channel's
    last note. A note start reports its channel's current values again, with force. The host writes the shaped
    values into the records of the assigned controls. Audio thread, except the notifications. */
class PanelMPE
{
public:
    static constexpr int CHANNELS = 16;
    static constexpr int TIMBRE_CONTROLLER = 74;

    explicit PanelMPE (KXHost& host);

    /** MPE mode (44) and the pitch-bend range (45); message thread. */
    bool OnNotify (int code, double d);

    /** One MIDI message of the block. */
    void OnMessage (const juce::MidiMessage& message);

    bool IsOn() const { return mpeMode.load(); }
    /** Semitones of a full MPE pitch bend; 0 while the host has MPE pitch bend off. */
    int GetPitchBendRange() const { return pitchBendRange.load(); }

private:
    /** The last value of one dimension on one channel, in both forms. */
    struct Value
    {
        double unipolar = 0.0;
        double bipolar = 0.0;
    };

    void Report (TMPEParamType type, int channel, Value value, bool force);
    void EndNotes (int channel);

    KXHost& host;
    std::atomic<bool> mpeMode { false };
    std::atomic<int> pitchBendRange { 48 };
    std::array<int, CHANNELS> heldNotes {};
    std::array<std::array<Value, 3>, CHANNELS> current {};
};
