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

#include <cstring>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace juce
{
/** Readable failures for the geometry and colours the display tests compare. */
inline void PrintTo (const Rectangle<int>& r, std::ostream* out) { *out << r.toString(); }
inline void PrintTo (const Point<float>& p, std::ostream* out) { *out << p.toString(); }
inline void PrintTo (const Colour& c, std::ostream* out) { *out << c.toDisplayString (true); }
} // namespace juce

/** Puts `window` on the test display (Xvfb) and shows it, so that its children are showing. */
void ShowOnTestDisplay (juce::Component& window);

/** Puts the instance's GUI into `window`, 600 x 400 with the panel container filling it, on the test display. */
void ShowPanelOnTestDisplay (juce::Component& window, KXCore& core);

/** A module record of any display family that writes its mouse callbacks into a shared log. */
template <typename Base>
class DisplayRecord : public Base
{
public:
    DisplayRecord (const char* recordName, std::vector<std::string>& heardLog)
        : log (heardLog)
    {
        std::strncpy (this->name, recordName, ModuleComponent::NAME_BYTES - 1);
        std::strncpy (this->displayName, recordName, ModuleComponent::NAME_BYTES - 1);
    }

    void MouseMoved (int x, int y, int) override { Add ("moved", x, y); }
    void MouseExited (int) override { log.push_back ("exited"); }
    void LeftButtonDown (int x, int y, int) override { Add ("down", x, y); }
    void LeftButtonUp (int x, int y, int) override { Add ("up", x, y); }
    void RightButtonDown (int x, int y, int) override { Add ("right down", x, y); }
    void RightButtonUp (int x, int y, int) override { Add ("right up", x, y); }
    void LeftDoubleClick (int x, int y, int) override { Add ("double", x, y); }

private:
    void Add (const char* what, int x, int y)
    {
        log.push_back (std::string (what) + " " + std::to_string (x) + "," + std::to_string (y));
    }

    std::vector<std::string>& log;
};

/** Records every area a component asks to repaint, in its own coordinates, without painting anything. The
    component owns it: `RecordRepaints` installs one, `setCachedComponentImage (nullptr)` deletes it. */
class RepaintRecorder : public juce::CachedComponentImage
{
public:
    /** Installs a new recorder on `component` and returns it, empty. */
    static RepaintRecorder& RecordRepaints (juce::Component& component)
    {
        auto* recorder = new RepaintRecorder();
        component.setCachedComponentImage (recorder);
        recorder->areas.clear();
        return *recorder;
    }

    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        areas.push_back ({ 0, 0, -1, -1 });
        return false;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.push_back (area);
        return false;
    }
    void releaseResources() override {}

    /** A whole-component repaint is recorded as a rectangle of size -1 x -1. */
    std::vector<juce::Rectangle<int>> areas;
};

/** A real plug-in instance (no module package) in a temporary home whose host interface makes the displays under
    test; the panel container sits in a window on the test display, so the displays are showing. Records live as
    long as the test; every display made is freed at teardown. */
class DisplaysTest : public InstanceFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** A record of that family, kept for the test. */
    template <typename Base>
    DisplayRecord<Base>& NewRecord (const char* name)
    {
        auto holder = std::make_unique<DisplayRecord<Base>> (name, heard);
        auto& record = *holder;
        records.push_back (std::unique_ptr<ModuleComponent> (holder.release()));
        return record;
    }

    /** Remembers a handle to free at teardown; returns it. */
    KXHandle Made (KXHandle handle);

    /** The live component of that handle as `Display`, or null. */
    template <typename Display>
    Display* Get (KXHandle handle)
    {
        return dynamic_cast<Display*> (Container().GetKXComponent (handle).get());
    }


    /** Adds a skin to the resource store under `id` and loads it into the display. */
    static bool GiveSkin (KXComponent& display, const juce::String& id, const juce::ValueTree& skinTree);

    /** Adds a PNG image record of that size, drawn by `draw`, to the resource store under `id`. */
    static void AddImage (const juce::String& id, int width, int height,
                          const std::function<void (juce::Graphics&)>& draw);

    /** A skin with one section per entry: the section name and the image identifier of its normal state. */
    static juce::ValueTree Skin (const juce::String& skinId, const std::vector<std::pair<juce::String, juce::String>>& sections);

    /** Sets the item property of a skin section's item, creating the section and the item when absent. */
    static void SetItemProperty (juce::ValueTree& skin, const juce::String& section, const juce::String& item,
                                 const juce::String& property, const juce::var& value);

    /** Mouse event on a widget, positions in its own coordinates. */
    static juce::MouseEvent Event (juce::Component& widget, juce::Point<int> at, juce::ModifierKeys mods,
                                   int clicks = 1);

    /** Whether the component itself takes mouse clicks. */
    static bool TakesClicks (const juce::Component& component);

    /** The colour of a snapshot of the whole component at `at`. */
    static juce::Colour PixelAt (juce::Component& component, juce::Point<int> at);

    CapturingLogger logger;
    KXCore* core = nullptr;
    KXHost* host = nullptr;
    NullModule module;
    std::vector<std::string> heard;
    juce::Component window;

private:
    std::vector<std::unique_ptr<ModuleComponent>> records;
    std::vector<KXHandle> handles;
};
