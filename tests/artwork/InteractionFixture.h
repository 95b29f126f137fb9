#pragma once

#include "core/interface/ModuleComponent.h"
#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "editor/GuiManager.h"
#include "gui/KXComponent.h"
#include "gui/KXContainer.h"
#include "support/CapturingLogger.h"
#include "support/InstanceFixture.h"
#include "support/NullModule.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

/** A module object that records what the host tells it. */
class RecordingModule : public NullModule
{
public:
    struct NotifyCall
    {
        ModuleComponent* target;
        int code, x, y, z;
        double d;
    };
    struct TypedValue
    {
        ModuleComponent* record;
        std::string text;
        double value;
    };

    bool Notify (ModuleComponent* target, int code, int x, int y, int z, double d, void* p) override;
    const char* GetValueText (ModuleComponent*) override { return valueText.empty() ? nullptr : valueText.c_str(); }
    void SetTypedValue (ModuleComponent* record, const char* text, double value) override;

    std::vector<NotifyCall> notifications;
    std::vector<TypedValue> typedValues;
    std::string valueText;
    /** Runs when a typed value arrives, as a module setting its control would. */
    std::function<void (double)> onTypedValue;
    /** The items handed back for a context menu (notify 50); none when empty. */
    std::vector<const char*> menuItems;
};

/** A module-side record that records the mouse calls it gets. */
class RecordingRecord : public ModuleKnob
{
public:
    struct Call
    {
        int position, x, y, flags;
    };

    void LeftButtonDown (int x, int y, int m) override { calls.push_back ({ 38, x, y, m }); }
    void LeftButtonUp (int x, int y, int m) override { calls.push_back ({ 39, x, y, m }); }
    void RightButtonDown (int x, int y, int m) override { calls.push_back ({ 40, x, y, m }); }
    void RightButtonUp (int x, int y, int m) override { calls.push_back ({ 41, x, y, m }); }
    void MPEAssigned (bool assigned) override { mpeCalls.push_back (assigned); }

    std::vector<Call> calls;
    std::vector<bool> mpeCalls;
};

/** A value control as the widget families make them: a widget and the component base in one object. It takes
    typed values as the module would and keeps its value itself. */
class TestControl : public juce::Component, public KXComponent
{
public:
    TestControl (KXCore* core, const juce::String& controlName);

    double GetComponentValue() override { return value; }
    double GetComponentNormalizedValue() override { return value; }
    void SetComponentValue (double newValue, bool, bool, bool) override { value = newValue; }
    bool CanEditValueDirectly() override { return true; }
    bool WantsToShowToolTips() override { return true; }
    juce::String GetTooltipText() override { return "value " + juce::String (value); }

    double value = 0.25;
};

/** A real plug-in instance in a temporary home, with a recording module object and controls registered in its
    panel container. */
class Interaction : public InstanceFixture
{
public:
    void SetUp() override;
    void TearDown() override;

    /** Makes a registered control with a record. */
    TestControl& AddControl (const juce::String& name, int controllerId = 0);

    GuiManager& Gui() const;

    CapturingLogger log;
    RecordingModule module;
    std::vector<std::unique_ptr<RecordingRecord>> records;
    std::vector<std::unique_ptr<TestControl>> controls;
};
