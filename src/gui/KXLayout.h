#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KXCore;
class KXComponent;

/** A named arrangement of the module's top-level controls: a panel size and a position for each member. Showing it
    places and shows its members, hides every other top-level control and sizes the panel, the GUI manager and the
    editor to the layout. Controls inside a component container are left to their container's layers. The panel
    container owns the layouts. Message thread. */
class KXLayout : public juce::ActionBroadcaster,
                 public juce::ActionListener
{
public:
    /** The message that makes a layout place its controls again, when it is still the current one. */
    static constexpr const char* UPDATE_CONTROLS_MESSAGE = "UpdateControls";
    /** Ancestors searched upwards for a component container. */
    static constexpr int MAX_CONTAINER_SEARCH_DEPTH = 50;

    KXLayout (KXCore* core, const juce::String& name, int width, int height);
    ~KXLayout() override;

    /** Appends `control` at (x, y); nothing for none, a control already here (its first position stays) or a
        control inside a component container. */
    virtual void AddChild (KXComponent* control, int x, int y);
    void actionListenerCallback (const juce::String& message) override;

    /** Hides every top-level control of the panel, then places and shows this layout's controls. Unless `forced`,
        only while this layout is the host's current layout. */
    void UpdateControls (bool forced);

    /** Places the controls and sizes the panel, the GUI manager and the editor to this layout. */
    void ShowLayout();

    /** Drops every entry of `control`; the container calls it when the control leaves its registry. */
    void RemoveChild (KXComponent* control);

    /** Whether one of the widget's ancestors, up to fifty levels, is a component container. */
    static bool IsInsideComponentContainer (const KXComponent& control);

    const juce::String& GetName() const { return name; }
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }
    int GetNumEntries() const { return entries.size(); }

private:
    struct Entry
    {
        juce::WeakReference<KXComponent> control;
        int x = 0, y = 0;
    };

    juce::OwnedArray<Entry> entries;
    juce::String name;
    KXCore* core;
    int width, height;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXLayout)
};
