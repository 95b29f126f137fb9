#pragma once

#include "controls/KXKnob.h"
#include "core/interface/KXHost.h"
#include "core/interface/ModuleComponent.h"
#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "editor/GuiManager.h"
#include "gui/KXContainer.h"
#include "gui/ThreadSafeOperations.h"
#include "support/CapturingLogger.h"
#include "support/InstanceFixture.h"
#include "support/NullModule.h"

#include <atomic>
#include <deque>
#include <memory>
#include <vector>

/** A knob record of the test's own: it counts what the host tells it. Values may arrive on other threads. */
class RecordingKnob : public ModuleKnob
{
public:
    explicit RecordingKnob (const char* recordName, const char* recordDisplayName = "");

    void ValueChanged (int, bool, bool firstChangeOfDrag, double value) override;
    void MPEAssigned (bool assigned) override { mpeCalls.push_back (assigned); }
    const char* GetTooltipText() override { return tooltip; }

    std::atomic<int> timesHeard { 0 };
    std::atomic<double> lastHeard { -1.0 };
    std::vector<bool> firstFlags;
    std::vector<bool> mpeCalls;
    const char* tooltip = nullptr;
};

/** A module object that records typed values and otherwise does nothing. */
class TypedValueModule : public NullModule
{
public:
    struct TypedValue
    {
        ModuleComponent* record;
        juce::String text;
        double value;
    };

    void SetTypedValue (ModuleComponent* record, const char* utf8Text, double value) override
    {
        typed.push_back ({ record, juce::String::fromUTF8 (utf8Text), value });
    }

    std::vector<TypedValue> typed;
};

/** Counts what a parameter tells the host. */
struct HostListener : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float newValue) override
    {
        values.push_back (newValue);
    }
    void parameterGestureChanged (int, bool starting) override { gestures.push_back (starting); }

    std::vector<float> values;
    std::vector<bool> gestures;
};

/** One real plug-in instance without a module package, with its host interface, in a temporary home. Knobs are made
    through the host's create operation and freed at teardown; records live as long as the test. */
class PanelTest : public InstanceFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** A knob from the host's create operation with a new record of that name. */
    KXHandle MakeKnob (const char* name, double minimum = 0.0, double maximum = 1.0, double defaultValue = 0.0,
                       const char* displayName = "");

    /** The record given to the knob with that handle. */
    RecordingKnob& Record (KXHandle handle);

    /** The live knob of that handle, or null. */
    KXKnob* Knob (KXHandle handle);

    ThreadSafeCorvaneComponentManager& Queue() { return *core->GetGuiManager()->GetDeferredQueue(); }
    juce::UndoManager& Undo() { return core->GetGuiManager()->GetUndoManager(); }

    /** Runs the deferred actions waiting now, as one tick of the queue's timer does. */
    void Tick() { Queue().timerCallback(); }

    /** Calls a `KXHost` operation by its position in the raw table, as a module does. */
    template <typename Result, typename... Args>
    Result CallHost (int position, Args... args)
    {
        using Fn = Result (*) (KXHost*, Args...);
        auto** table = *reinterpret_cast<void***> (host);
        return reinterpret_cast<Fn> (table[position]) (host, args...);
    }

    CapturingLogger log;
    KXCore* core = nullptr;
    KXHost* host = nullptr;
    TypedValueModule module;

private:
    std::deque<RecordingKnob> records;
    std::vector<std::pair<KXHandle, RecordingKnob*>> made;
};
