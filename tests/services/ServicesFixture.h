#pragma once

#include "core/interface/KXHost.h"
#include "core/interface/ModuleComponent.h"
#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "editor/GuiManager.h"
#include "gui/KXContainer.h"
#include "support/CapturingLogger.h"
#include "support/NullModule.h"
#include "support/TempHome.h"

#include <deque>
#include <functional>
#include <memory>
#include <vector>

/** A module object that records what the host tells it: notifications with their texts, and undo calls with a copy
    of the data they point at. */
class RecordingModule : public NullModule
{
public:
    struct Notice
    {
        int code;
        double d;
        juce::StringArray texts;
    };

    struct UndoCall
    {
        juce::String id;
        bool hasData;
        juce::MemoryBlock data;
        double value;
    };

    bool Notify (ModuleComponent*, int code, int, int, int, double d, void* p) override;
    void OnUndo (const char* id, const void* data, double value) override;

    int Count (int code) const;

    std::vector<Notice> notices;
    std::vector<UndoCall> undoCalls;
    /** Bytes of the data an undo call hands over; the module knows its own sizes. */
    int undoDataBytes = 0;
    /** Runs inside `OnUndo`, as a module's own reaction would. */
    std::function<void()> duringUndo;
};

/** Plug-in instances without a module package, each with its host interface and a recording module, in one
    temporary home. Controls are made through the host's create operations and freed at teardown. */
class ServicesTest : public TempHome
{
protected:
    struct Instance
    {
        std::unique_ptr<KxpluginAudioProcessor> processor;
        KXCore* core = nullptr;
        KXHost* host = nullptr;
        RecordingModule module;
        std::vector<KXHandle> made;

        GuiManager& Gui() { return *core->GetGuiManager(); }
        KXContainer& Panel() { return *core->GetGuiManager()->GetContainer(); }
    };

    void SetUp() override;
    void TearDown() override;

    Instance& AddInstance();
    Instance& First() { return *instances.front(); }

    /** A knob from the host's create operation, with a record of that name. */
    KXHandle MakeKnob (Instance& instance, const char* name);
    /** A component container from the host's create operation. */
    KXHandle MakeGroup (Instance& instance, const char* name);
    KXComponent* Component (Instance& instance, KXHandle handle);

    CapturingLogger log;
    std::vector<std::unique_ptr<Instance>> instances;

private:
    std::deque<ModuleKnob> knobRecords;
    std::deque<ModuleComponentContainer> groupRecords;
};
