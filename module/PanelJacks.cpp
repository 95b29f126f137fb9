/*
 * Keeps a patch bay's cables and records which cable sits in which jack. The host receives plain
 * pointers, while the jacks and cables themselves belong to this object. A cable lives from
 * CreateCable to CableDeleted, and Connect and Disconnect merely change what a jack points at in
 * between.
 */
#include "PanelJacks.h"

#include <algorithm>
#include <cstring>

namespace
{
constexpr int FIRST_X = 616, JACKS_Y = 20, JACK_SIZE = 24, JACK_GAP = 4;

void CopyName (char (&field)[ModuleComponent::NAME_BYTES], const char* text)
{
    std::strncpy (field, text, ModuleComponent::NAME_BYTES - 1);
    // strncpy adds no terminator when the text fills the space, so it is set here.
    field[ModuleComponent::NAME_BYTES - 1] = 0;
}
} // namespace

// Holds a reference, not a value: all cables read the one outputLevel, which must outlive them.
PanelJacks::Cable::Cable (const std::atomic<float>& levelToShow)
    : level (levelToShow)
{
    std::strncpy (name, "patch_cable", NAME_BYTES - 1);
    std::strncpy (displayName, "Patch Cable", NAME_BYTES - 1);
}

PanelJacks::Jack::Jack (const char* recordName, const char* recordDisplayName)
{
    CopyName (name, recordName);
    CopyName (displayName, recordDisplayName);
}

PanelJacks::PanelJacks (KXHost& h)
    : host (h)
{
}

PanelJacks::~PanelJacks()
{
    // The host must not call a record of a module that has gone.
    for (auto handle : handles)
        if (handle != 0)
            host.ModuleComponent_FreeComponent (handle);
}

void PanelJacks::Create()
{
    if (handles[0] != 0)
        return;
    for (size_t i = 0; i < jacks.size(); ++i)
    {
        // Outputs (odd types) first, then inputs.
        const auto type = i < 2 ? JACK_SIGNAL_PARTNER : JACK_SIGNAL;
        handles[i] = host.ModuleJack_CreateJackGUIObject (&jacks[i], type);
        // A jack that could not be made keeps handle 0, and the others are still placed.
        if (handles[i] == 0)
            continue;
        host.ModuleComponent_SetSize (handles[i], JACK_SIZE, JACK_SIZE);
        // Two columns, filled row by row: jack 3 lands at x = 616 + 28 = 644 and y = 20 + 28 = 48.
        host.ModuleComponent_SetPosition (handles[i], FIRST_X + (int) (i % 2) * (JACK_SIZE + JACK_GAP),
                                          JACKS_Y + (int) (i / 2) * (JACK_SIZE + JACK_GAP));
    }
}

ModuleCable* PanelJacks::CreateCable (int)
{
    // The vector holds pointers, so when it grows the cables stay where they are and the addresses
    // handed out remain valid.
    cables.push_back (std::make_unique<Cable> (outputLevel));
    return cables.back().get();
}

void PanelJacks::CableDeleted (ModuleCable* cable)
{
    // Jacks let go first, because the erase below destroys the cable and would leave them pointing
    // at freed memory.
    for (auto& jack : jacks)
        if (jack.connected == cable)
            jack.connected = nullptr;
    cables.erase (std::remove_if (cables.begin(), cables.end(),
                                  [cable] (const std::unique_ptr<Cable>& c) { return c.get() == cable; }),
                  cables.end());
}

PanelJacks::Jack* PanelJacks::Find (ModuleJack* jack)
{
    // Compares addresses without looking into the jack, so null or a jack from elsewhere simply
    // finds nothing.
    for (auto& candidate : jacks)
        if (&candidate == jack)
            return &candidate;
    return nullptr;
}

void PanelJacks::Connect (ModuleJack* jack, ModuleCable* cable)
{
    // Replaces any earlier cable. Jack::CableConnected sets the same field, so a report by both
    // routes has the same result.
    if (auto* found = Find (jack))
        found->connected = cable;
}

void PanelJacks::Disconnect (ModuleJack* jack)
{
    // The cable object itself stays until CableDeleted.
    if (auto* found = Find (jack))
        found->connected = nullptr;
}
