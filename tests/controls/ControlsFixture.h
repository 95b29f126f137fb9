#pragma once

#include "core/interface/KXHost.h"
#include "core/interface/ModuleComponent.h"
#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "editor/GuiManager.h"
#include "gui/KXContainer.h"
#include "support/CapturingLogger.h"
#include "support/InstanceFixture.h"
#include "support/NullModule.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

class KXButton;
class SegmentNode;

/** What the module heard, in order, across every record of one test. */
using HeardLog = std::vector<std::string>;

/** A module record of any family that writes each callback into the test's log, prefixed with its name. It answers
    the host's value question with the last value it heard. */
template <typename Base>
class Recorder : public Base
{
public:
    Recorder (const char* recordName, const char* recordDisplayName, HeardLog& heardLog)
        : log (heardLog), tag (recordName)
    {
        std::strncpy (this->name, recordName, ModuleComponent::NAME_BYTES - 1);
        std::strncpy (this->displayName, recordDisplayName, ModuleComponent::NAME_BYTES - 1);
    }

    double GetCurrentValue() override { return lastValue; }

    void ValueChanged (int, bool, bool first, double value) override
    {
        lastValue = value;
        log.push_back (tag + " " + juce::String (value).toStdString() + (first ? " first" : ""));
    }

    void OnEvent (int code, int a, int, int, double, void* p) override
    {
        std::string text = tag + " event " + std::to_string (code);
        if (code == 18)
            text += " at " + std::to_string (a);
        if (p != nullptr)
            text += " from " + std::string (static_cast<ModuleComponent*> (p)->name);
        log.push_back (text);
    }

    void MouseMoved (int, int, int) override { log.push_back (tag + " moved"); }
    void LeftButtonDown (int, int, int) override { log.push_back (tag + " down"); }
    void LeftButtonUp (int, int, int) override { log.push_back (tag + " up"); }
    void RightButtonDown (int, int, int) override { log.push_back (tag + " right down"); }
    void RightButtonUp (int, int, int) override { log.push_back (tag + " right up"); }
    void LeftDoubleClick (int, int, int) override { log.push_back (tag + " double"); }

    double lastValue = 0.0;

private:
    HeardLog& log;
    std::string tag;
};

/** A module object that answers every question with nothing. */
class QuietModule : public NullModule
{
public:
};

/** Counts what an automation parameter tells the host. */
struct ParameterListener : juce::AudioProcessorParameter::Listener
{
    void parameterValueChanged (int, float newValue) override { values.push_back (newValue); }
    void parameterGestureChanged (int, bool starting) override { gestures.push_back (starting); }

    std::vector<float> values;
    std::vector<bool> gestures;
};

/** A mouse event on a widget, positions in its own coordinates. */
juce::MouseEvent MakeMouseEvent (juce::Component& widget, juce::Point<int> at, juce::Point<int> pressedAt,
                                 juce::ModifierKeys mods, bool dragged = false, int clicks = 1);

/** Drags an envelope node with the left button: a press at `from`, a drag to each point of `path` and a release at
    the last one, all in the envelope's coordinates (the node moves under the mouse as it goes). */
void DragSegmentNode (SegmentNode& node, juce::Point<int> from, std::initializer_list<juce::Point<int>> path);

/** A real plug-in instance (no module package) in a temporary home, whose host interface makes the controls under
    test. Records live as long as the test; every control made is freed at teardown. */
class ControlsTest : public InstanceFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** A record of that family, kept for the test. */
    template <typename Base>
    Recorder<Base>& NewRecord (const char* name, const char* displayName = "")
    {
        auto holder = std::make_unique<Recorder<Base>> (name, displayName, heard);
        auto& record = *holder;
        records.push_back (std::unique_ptr<ModuleComponent> (holder.release()));
        return record;
    }

    /** Remembers a handle to free at teardown; returns it. */
    KXHandle Made (KXHandle handle);

    /** The live control of that handle as `Control`, or null. */
    template <typename Control>
    Control* Get (KXHandle handle)
    {
        return dynamic_cast<Control*> (Container().GetKXComponent (handle).get());
    }

    juce::UndoManager& Undo() { return core->GetGuiManager()->GetUndoManager(); }

    /** Adds a skin to the resource store under `id` and loads it into the control. */
    static bool GiveSkin (KXComponent& control, const juce::String& id, const juce::ValueTree& skinTree);

    /** A skin with a section per name, each with a normal-state image of that size and colour. */
    static juce::ValueTree SkinWithSections (const juce::String& skinId, const juce::StringArray& sections, int size,
                                             juce::Colour colour);

    /** The button drawn as it paints itself, hovered or not, into an image of its size. */
    static juce::Image Paint (KXButton& button, bool mouseOver = false);

    /** Number of pixels within a small distance of the opaque `colour`. */
    static int Ink (const juce::Image& image, juce::Colour colour);

    /** Adds an image record (PNG of one colour) to the resource store; returns its identifier text. */
    static juce::String AddImage (const juce::String& id, int width, int height, juce::Colour colour);

    //==============================================================================
    /** Mouse events on a widget, positions in its own coordinates. */
    static juce::MouseEvent Event (juce::Component& widget, juce::Point<int> at, juce::Point<int> pressedAt,
                                   juce::ModifierKeys mods, bool wasDragged = false, int clicks = 1)
    {
        return MakeMouseEvent (widget, at, pressedAt, mods, wasDragged, clicks);
    }
    void Click (juce::Component& widget, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);
    void Press (juce::Component& widget, juce::Point<int> at,
                juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);
    void DragTo (juce::Component& widget, juce::Point<int> at,
                 juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);
    void Release (juce::Component& widget, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier);

    CapturingLogger logger;
    KXCore* core = nullptr;
    KXHost* host = nullptr;
    QuietModule module;
    HeardLog heard;

private:
    std::vector<std::unique_ptr<ModuleComponent>> records;
    std::vector<KXHandle> handles;
    juce::Point<int> pressPoint, lastPoint;
    bool dragged = false;
};
