#pragma once

#include "KXHost.h"
#include "ModuleComponent.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

/** The panel's keyboard. Keys played on it come in as notifications on the message thread and wait in a fixed-size
    queue for the audio thread, which starts and ends the voices; the block's MIDI lights its keys. Mapped computer
    keys (a w s e d f t g y h u j k) play the octave from middle C. Made when the module starts, freed when it goes. */
class PanelKeyboard
{
public:
    static constexpr int LOWEST_NOTE = 48;
    static constexpr int HIGHEST_NOTE = 84;
    /** Notifications carry no velocity: keys play at this one. */
    static constexpr float KEY_VELOCITY = 0.8f;
    static constexpr int QUEUE_SIZE = 256;

    explicit PanelKeyboard (KXHost& host);
    ~PanelKeyboard();

    /** Places the keyboard on the panel. Message thread. */
    void Create();

    /** Takes the keyboard's notifications (keys played, notes shown); false for any other. Message thread. */
    bool OnNotify (ModuleComponent* target, int code, int note);

    /** Calls `play (note, isOn)` for every key played since the last call, in order. Audio thread. */
    template <typename Play>
    void TakeKeys (Play&& play)
    {
        const auto scope = queue.read (queue.getNumReady());
        for (int i = 0; i < scope.blockSize1; ++i)
            Deliver (keys[(size_t) (scope.startIndex1 + i)], play);
        for (int i = 0; i < scope.blockSize2; ++i)
            Deliver (keys[(size_t) (scope.startIndex2 + i)], play);
    }

    /** Lights the keys of the block's notes. Audio thread. */
    void ShowMidi (juce::MidiBuffer* midi);

    KXHandle GetHandle() const { return handle.load(); }

private:
    /** A queued key: the note, plus this flag when it starts. */
    static constexpr int KEY_DOWN_FLAG = 0x100;
    static constexpr int NOTE_MASK = 0x7F;

    template <typename Play>
    static void Deliver (int key, Play& play)
    {
        play (key & NOTE_MASK, (key & KEY_DOWN_FLAG) != 0);
    }

    KXHost& host;
    ModuleKeyboard record;
    std::atomic<KXHandle> handle { 0 };
    juce::AbstractFifo queue { QUEUE_SIZE };
    std::array<int, QUEUE_SIZE> keys {};
};
