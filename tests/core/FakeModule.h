/*
 * Takes the module's place in tests and keeps what the host passes in, so a test can act on the
 * host first and check the calls afterwards. Notifications, prepares and MIDI messages pile up in
 * call order and are not cleared here, so a test that needs a fresh count must clear them itself.
 */
#pragma once

#include "support/NullModule.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <vector>

/** A module object that records what the host asks of it; its process call runs `onProcess`. */
class FakeModule final : public NullModule
{
public:
    struct Notification
    {
        int code, x, y, z;
        double value = 0.0;
    };

    bool Notify (ModuleComponent*, int code, int x, int y, int z, double value, void*) override
    {
        notifications.push_back ({ code, x, y, z, value });
        return true;
    }
    const void* GetState (int& size) override
    {
        /* The pointer leads into `state` and holds only until the next SetState replaces that
           block. */
        size = (int) state.getSize();
        return state.getData();
    }
    /** A restored state becomes the module's state, as in a real module. */
    void SetState (const void* bytes, int size) override
    {
        /* The block copies the caller's bytes. `restored` stays empty until a restore, which tells
           one from the initial `blob`. */
        restored = juce::MemoryBlock (bytes, (size_t) size);
        state = restored;
    }
    void Process (int numSamples, juce::MidiBuffer* midi, int factor) override
    {
        ++processCalls;
        lastFactor = factor;
        /* Messages are copied before `onProcess` runs, since the callback may change the buffer. */
        if (midi != nullptr)
            for (const auto metadata : *midi)
                midiSeen.push_back (metadata.getMessage());
        if (onProcess)
            onProcess (numSamples, midi, factor);
    }
    void Prepare (int blockSize, double sampleRate) override { prepares.push_back ({ blockSize, sampleRate }); }

    int Count (int code) const
    {
        int n = 0;
        for (const auto& notification : notifications)
            n += notification.code == code ? 1 : 0;
        return n;
    }

    std::vector<Notification> notifications;
    std::vector<std::pair<int, double>> prepares;
    std::vector<juce::MidiMessage> midiSeen;
    std::function<void (int, juce::MidiBuffer*, int)> onProcess;
    juce::MemoryBlock state { "blob", 4 };
    juce::MemoryBlock restored;
    int processCalls = 0;
    int lastFactor = 0;
};
