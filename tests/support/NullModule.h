#pragma once

#include "core/interface/KXModule.h"

/** A module object that answers every call as a module with nothing to say: commands do nothing, queries give
    nothing. Test modules derive from it and override only what they observe. */
class NullModule : public KXModule
{
public:
    void Start() override {}
    void Stop() override {}
    bool Notify (ModuleComponent*, int, int, int, int, double, void*) override { return false; }
    const char* GetValueText (ModuleComponent*) override { return nullptr; }
    const void* GetState (int& size) override
    {
        size = 0;
        return nullptr;
    }
    void SetState (const void*, int) override {}
    void OnUndo (const char*, const void*, double) override {}
    void SetTypedValue (ModuleComponent*, const char*, double) override {}
    void Process (int, juce::MidiBuffer*, int) override {}
    ModuleCable* CreateCable (int) override { return nullptr; }
    void CableDeleted (ModuleCable*) override {}
    void Prepare (int, double) override {}
    void Connect (ModuleJack*, ModuleCable*) override {}
    void Disconnect (ModuleJack*) override {}
    void OnTimer (int) override {}
    void BeforeStart (int) override {}
};
