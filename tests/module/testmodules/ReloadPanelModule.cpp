// A module of three knobs with automation indices, built in two editions for module reloads: the second renames the
// "tone" knob to "colour" and gives the "pan" knob the index that "tone" had. Each notification and the stop go to
// the host's log, with the notification's code and value.

#include "KXHost.h"
#include "KXModule.h"
#include "ModuleComponent.h"

#include <array>
#include <cstdio>
#include <cstring>

#ifndef PANEL_EDITION
#define PANEL_EDITION 1
#endif

namespace
{
struct KnobSpec
{
    const char* name;
    const char* displayName;
    // Index under which the constructor registers the knob's component as controller ID with the
    // host.
    int automationIndex;
};

#if PANEL_EDITION == 1
constexpr std::array<KnobSpec, 3> KNOBS { { { "gain", "Gain", 0 }, { "tone", "Tone", 1 }, { "pan", "Pan", 2 } } };
#else
// "pan" keeps its name but moves from index 2 to 1, and index 2 goes to "colour". Matching by name
// and matching by index therefore give different knobs after a reload: index 1 was "tone" and is
// now "pan".
constexpr std::array<KnobSpec, 3> KNOBS { { { "gain", "Gain", 0 }, { "colour", "Colour", 2 }, { "pan", "Pan", 1 } } };
#endif

constexpr int KNOB_SIZE = 48;
// Distance between the left edges, not the free space: knobs stand at x = 0, 60 and 120, which
// leaves 12 between knobs 48 wide.
constexpr int KNOB_GAP = 60;

class Knob : public ModuleKnob
{
public:
    void Name (const KnobSpec& knob)
    {
        std::strncpy (name, knob.name, NAME_BYTES - 1);
        std::strncpy (displayName, knob.displayName, NAME_BYTES - 1);
        mpeAssigned = 1;
        // The pointer leads into this same object, so a Knob must stay where it is once named; a
        // copy would still point at the first knob's values.
        mpeValues = channelValues.data();
    }

    std::array<double, MPE_CHANNELS> channelValues {};
};

class ReloadPanelModule final : public KXModule
{
public:
    explicit ReloadPanelModule (KXHost& h) : host (h)
    {
        for (size_t i = 0; i < KNOBS.size(); ++i)
        {
            // Knobs are named in place, inside the member array, because the next call hands the
            // host their address.
            knobs[i].Name (KNOBS[i]);
            handles[i] = host.ModuleKnob_CreateKnobGUIObject (&knobs[i], 0.0, 1.0, 0.5);
            host.ModuleComponent_SetSize (handles[i], KNOB_SIZE, KNOB_SIZE);
            host.ModuleComponent_SetPosition (handles[i], KNOB_GAP * (int) i, 0);
            host.ModuleComponent_SetControllerID (handles[i], KNOBS[i].automationIndex);
        }
    }

    ~ReloadPanelModule() override
    {
        // Runs before the members are destroyed, so the components are freed while the knobs they
        // were made from still exist.
        for (const auto handle : handles)
            if (handle != 0)
                host.ModuleComponent_FreeComponent (handle);
    }

    void Start() override {}
    void Stop() override { Log ("reload panel: stop"); }
    bool Notify (ModuleComponent*, int code, int, int, int, double d, void*) override
    {
        // The longest text, with an 11-character int and a 13-character %g value, takes 46
        // characters and fits.
        char line[64];
        std::snprintf (line, sizeof (line), "reload panel: notify %d %g", code, d);
        Log (line);
        return true;
    }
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

private:
    void Log (const char* text)
    {
        host.KXModule_GetExtendedValue (EXTENDED_LOG_TEXT, 0.0, 0.0, 0.0, 0, 0, 0, const_cast<char*> (text), nullptr,
                                        nullptr, nullptr, nullptr);
    }

    // Must outlive the module, as the destructor still calls it.
    KXHost& host;
    std::array<Knob, KNOBS.size()> knobs;
    // Starts as zeros; the destructor takes zero to mean that there is no component to free.
    std::array<KXHandle, KNOBS.size()> handles {};
};
} // namespace

extern "C" __attribute__ ((visibility ("default"))) KXModule* GetModule (KXHost* host)
{
    return host != nullptr ? new ReloadPanelModule (*host) : nullptr;
}

// Deletes in the library that did the new, so both use the same allocator; a null module is
// harmless to delete.
extern "C" __attribute__ ((visibility ("default"))) void FreeModule (KXModule* module)
{
    delete module;
}

extern "C" __attribute__ ((visibility ("default"))) int GetAPIVersion()
{
    return 3;
}
