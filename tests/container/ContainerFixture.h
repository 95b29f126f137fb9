#pragma once

#include "core/PluginProcessor.h"
#include "gui/KXComponent.h"
#include "gui/KXContainer.h"
#include "support/CapturingLogger.h"
#include "support/InstanceFixture.h"
#include "support/NullModule.h"

#include <atomic>
#include <memory>
#include <vector>

/** A panel control of the test's own: its value is a plain number saved under its name, and it records what the
    module would hear. Values may arrive on a host thread, hence the atomics. */
class TestControl : public juce::Component,
                    public KXComponent
{
public:
    explicit TestControl (KXCore* core, const juce::String& controlName, bool savesToPresets = true);

    bool ShouldSaveToPresetTree() override { return saves; }
    void LoadFromPresetTree (const juce::ValueTree& tree) override;
    void SaveToPresetTree (juce::ValueTree& tree) override;
    void SetComponentValue (double newValue, bool updateWidget, bool notifyModule, bool) override;
    double GetComponentNormalizedValue() override { return value; }
    double GetComponentNormalizedValue (double v) override { return v; }
    int GetNumSteps() override { return steps; }
    bool IsDiscrete() override { return steps > 0; }

    const bool saves;
    int steps = 0;
    std::atomic<double> value { 0.0 };
    std::atomic<double> widgetValue { -1.0 };
    std::atomic<double> lastHeardByModule { -1.0 };
    std::atomic<int> timesHeardByModule { 0 };
    int loads = 0;
    /** When set, every load appends "control <name>" here. */
    juce::StringArray* sequence = nullptr;
};

/** A push button: a control whose widget is a button. */
class TestButton : public juce::TextButton,
                   public KXComponent
{
public:
    explicit TestButton (KXCore* core, const juce::String& controlName);
    void SetComponentValue (double newValue, bool, bool, bool) override { value = newValue; }
    double GetComponentNormalizedValue() override { return value; }

    std::atomic<double> value { 0.0 };
};

/** A module object that records what the host asks of it. */
class RecordingModule : public NullModule
{
public:
    struct Notification
    {
        int code, x, y, z;
    };

    bool Notify (ModuleComponent*, int code, int x, int y, int z, double, void*) override;
    const char* GetValueText (ModuleComponent*) override { return valueText; }
    const void* GetState (int& size) override;
    void SetState (const void* bytes, int size) override;

    /** Every call, in order: "notify 23", "set state <text>", "notify 24", "control <name>" ... */
    juce::StringArray calls;
    std::vector<Notification> notifications;
    juce::MemoryBlock state;
    const char* valueText = nullptr;
};

/** One real plug-in instance without a module package, in a temporary home, and the controls a test registers in
    its panel container. Controls go before the instance. */
class ContainerTest : public InstanceFixture
{
protected:
    void SetUp() override;
    void TearDown() override;


    /** A new control, registered in the container; under `handle` when that is not 0. */
    TestControl& AddControl (const juce::String& controlName, int automationIndex = -1, bool savesToPresets = true,
                             juce::int64 handle = 0);

    /** Gives the container a module object of the test's own, taken back at teardown. */
    RecordingModule& UseRecordingModule();

    CapturingLogger log;
    std::vector<std::unique_ptr<KXComponent>> controls;
    RecordingModule module;
};
