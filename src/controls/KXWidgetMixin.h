#pragma once

#include "controls/ControlGestures.h"
#include "gui/KXComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

class KXCore;

/** A JUCE widget that is a component of the module's panel: the widget class, then the component base, with the
    mouse overrides that every control would otherwise repeat. Each handler lets the widget do its own part first,
    then tells the module record under the notification conditions: a move or a drag (callback 36), the exit (37), a
    left double click (42), and the press and the release through the component base. A control overrides only the
    handlers in which it does more, and calls the mixin's handler for the widget's part and the notification.

    `Widget` is the JUCE class the control is (`juce::Component`, `juce::Button`, `juce::Slider` ...); the
    constructor hands it its own arguments. Message thread. */
template <typename Widget>
class KXWidgetMixin : public Widget,
                      public KXComponent
{
public:
    void mouseMove (const juce::MouseEvent& e) override
    {
        Widget::mouseMove (e);
        ControlGestures::NotifyMoved (*this, e);
    }

    void mouseExit (const juce::MouseEvent& e) override
    {
        Widget::mouseExit (e);
        ControlGestures::NotifyExited (*this, e);
    }

    void mouseDown (const juce::MouseEvent& e) override
    {
        Widget::mouseDown (e);
        ProcessMouseDownForNotifications (e);
    }

    void mouseDrag (const juce::MouseEvent& e) override
    {
        Widget::mouseDrag (e);
        ControlGestures::NotifyMoved (*this, e);
    }

    void mouseUp (const juce::MouseEvent& e) override
    {
        Widget::mouseUp (e);
        ProcessMouseUpForNotifications (e);
    }

    /** The widget's own double-click handling is not used: the module hears the double click, nothing else. */
    void mouseDoubleClick (const juce::MouseEvent& e) override { ControlGestures::NotifyDoubleClick (*this, e); }

protected:
    template <typename... WidgetArguments>
    explicit KXWidgetMixin (KXCore* core, WidgetArguments&&... widgetArguments)
        : Widget (std::forward<WidgetArguments> (widgetArguments)...),
          KXComponent (core, this)
    {
    }

private:
    JUCE_DECLARE_NON_COPYABLE (KXWidgetMixin)
};
