#pragma once

#include "KXHost.h"
#include "ModuleComponent.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

/** A patch bay of four jacks (two outputs, two inputs) and the module's cable objects. Each cable carries the
    instrument's output level, which the host shows as signal dots. Connections are kept per jack; the host reports
    them on the message thread (interface version 2 up: through the module object). */
class PanelJacks
{
public:
    static constexpr int NUM_JACKS = 4;

    explicit PanelJacks (KXHost& host);
    ~PanelJacks();

    /** Places the jacks. Message thread. */
    void Create();

    ModuleCable* CreateCable (int cableType);
    void CableDeleted (ModuleCable* cable);
    void Connect (ModuleJack* jack, ModuleCable* cable);
    void Disconnect (ModuleJack* jack);

    /** The output level of the last block, shown on every cable. Audio thread. */
    void SetLevel (float level) { outputLevel.store (level); }

private:
    class Cable : public ModuleCable
    {
    public:
        explicit Cable (const std::atomic<float>& level);
        double GetSignalLevel() override { return level.load(); }
        void SetCableID (KXHandle newId) override { id = newId; }

        const std::atomic<float>& level;
        KXHandle id = 0;
    };

    class Jack : public ModuleJack
    {
    public:
        Jack (const char* name, const char* displayName);
        void CableConnected (ModuleCable* cable) override { connected = cable; }
        void CableDisconnected() override { connected = nullptr; }

        ModuleCable* connected = nullptr;
    };

    Jack* Find (ModuleJack* jack);

    KXHost& host;
    std::atomic<float> outputLevel { 0.0f };
    std::array<Jack, NUM_JACKS> jacks { Jack { "patch_out_1", "Out 1" }, Jack { "patch_out_2", "Out 2" },
                                        Jack { "patch_in_1", "In 1" }, Jack { "patch_in_2", "In 2" } };
    std::array<KXHandle, NUM_JACKS> handles {};
    std::vector<std::unique_ptr<Cable>> cables;
};
