#pragma once

#include "support/InstanceFixture.h"
#include "support/NullModule.h"

#include "core/interface/KXHost.h"
#include "gui/KXContainer.h"
#include "patching/CableMgr.h"
#include "patching/KXJack.h"

#include <memory>
#include <string>
#include <vector>

/** A module that writes down every cable operation the host calls, in order: "create <type>", "delete",
    "connect <jack>" and "disconnect <jack>" (interface version 2 up), and through its jack records "plugged <jack>"
    and "pulled <jack>" (version 1 and below). */
class RecordingModule : public NullModule
{
public:
    class Cable : public ModuleCable
    {
    public:
        void SetCableID (KXHandle newId) override { id = newId; }
        double GetSignalLevel() override { return level; }
        KXHandle id = 0;
        double level = 0.5;
    };

    class Jack : public ModuleJack
    {
    public:
        Jack (const std::string& jackName, std::vector<std::string>& journal);
        void CableConnected (ModuleCable*) override { log.push_back ("plugged " + std::string (name)); }
        void CableDisconnected() override { log.push_back ("pulled " + std::string (name)); }
        std::vector<std::string>& log;
    };

    ModuleCable* CreateCable (int type) override;
    void CableDeleted (ModuleCable*) override { log.push_back ("delete"); }
    void Connect (ModuleJack* jack, ModuleCable*) override { log.push_back ("connect " + std::string (jack->name)); }
    void Disconnect (ModuleJack* jack) override { log.push_back ("disconnect " + std::string (jack->name)); }

    std::vector<std::string> log;
    std::vector<std::unique_ptr<Cable>> cables;
};

/** An instance of the product with cables (the product configuration switched on), a recording module and jacks
    made through the host interface as a module makes them. */
class PatchingTest : public InstanceFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** A jack of `type` named `name`, 24 by 24 at (x, y) on the panel. */
    KXJack* MakeJack (const std::string& name, JackType type, int x, int y, int size = 24);
    /** Frees a jack as the module does. */
    void FreeJack (KXJack* jack);

    CableMgr& Cables() const { return *CableMgr::Of (&Core()); }

    /** A left-button event on `c` at `position`, pressed at `down` (both in `c`'s coordinates). */
    static juce::MouseEvent MouseAt (juce::Component& c, juce::Point<float> position, juce::Point<float> down,
                                     juce::ModifierKeys mods = juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier));
    /** Presses on `from`'s centre, drags through the middle to `to` (a point in `from`'s coordinates) and releases. */
    static void DragOnJack (KXJack& from, juce::Point<float> to);
    static juce::Point<float> CentreOf (KXJack& jack, KXJack& inCoordinatesOf);

    RecordingModule module;
    std::vector<std::unique_ptr<RecordingModule::Jack>> records;
};
