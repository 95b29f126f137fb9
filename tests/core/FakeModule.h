#pragma once

#include "core/interface/KXModule.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <vector>

/** A module object that records what the host asks of it; its process call runs `onProcess`. */
class FakeModule final : public KXModule
{
public:
    struct Notification
    {
        int code, x, y, z;
    };

    void Start() override {}
    void Stop() override {}
    bool Notify (ModuleComponent*, int code, int x, int y, int z, double, void*) override
    {
        notifications.push_back ({ code, x, y, z });
        return true;
    }
    const char* GetValueText (ModuleComponent*) override { return nullptr; }
    const void* GetState (int& size) override
    {
        size = (int) state.getSize();
        return state.getData();
    }
    /** A restored state becomes the module's state, as in a real module. */
    void SetState (const void* bytes, int size) override
    {
        restored = juce::MemoryBlock (bytes, (size_t) size);
        state = restored;
    }
    void OnUndo (const char*, const void*, double) override {}
    void SetTypedValue (ModuleComponent*, const char*, double) override {}
    void Process (int numSamples, juce::MidiBuffer* midi, int factor) override
    {
        ++processCalls;
        lastFactor = factor;
        if (midi != nullptr)
            for (const auto metadata : *midi)
                midiSeen.push_back (metadata.getMessage());
        if (onProcess)
            onProcess (numSamples, midi, factor);
    }
    ModuleCable* CreateCable (int) override { return nullptr; }
    void CableDeleted (ModuleCable*) override {}
    void Prepare (int blockSize, double sampleRate) override { prepares.push_back ({ blockSize, sampleRate }); }
    void Connect (ModuleJack*, ModuleCable*) override {}
    void Disconnect (ModuleJack*) override {}
    void OnTimer (int) override {}
    void BeforeStart (int) override {}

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
