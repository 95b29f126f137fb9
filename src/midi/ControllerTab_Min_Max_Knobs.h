#pragma once

#include "controls/KXKnob.h"

#include <memory>

class KXCore;

/** The small knob of the tables' value cells (a mapping's minimum or maximum, an MPE assignment's range or amount).
    A tool for editing other controls: it cannot be learnt, refuses the controls' context menu for a menu of its own
    ("Edit Value", "Return To Default Value"), and its drags and typed values mark the preset modified. Owners listen
    to it as to any slider. Message thread. */
class ControllerMinMaxKnob : public KXKnob
{
public:
    static constexpr int SIZE = 33;
    /** The base and marker sit this many of the ring art's 33 units inside each edge. */
    static constexpr float RING_INSET = 5.0f;

    ControllerMinMaxKnob (KXCore* core, bool showNameInTooltip);
    ~ControllerMinMaxKnob() override;

    void mouseUp (const juce::MouseEvent& e) override;
    void startedDragging() override;
    void stoppedDragging() override;
    /** The value in percent with one decimal, after the knob's name and ": " when asked. */
    juce::String GetTooltipText() override;
    /** A typed 50 gives 0.5; marks the preset modified. */
    void UserEditComponentValue (double value, const juce::String& typedText) override;
    bool AllowKXComponentPopupMenuForThisControl() override { return false; }

    bool showNameInTooltip;
    /** What "Return To Default Value" sets. */
    double defaultValue = 0.0;
    /** The value when the last drag began. */
    double dragStartValue = 0.0;

private:
    /** Sets the preset's modified flag (refreshing the toolbar when it changes) after a user edit. */
    void MarkPresetModified();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllerMinMaxKnob)
};

/** The component of a mapping table's Min or Max cell: one knob, centred, as tall as the cell less 9 pixels. */
class ControlKnobContainer : public juce::Component
{
public:
    explicit ControlKnobContainer (KXCore* core);
    ~ControlKnobContainer() override;

    void resized() override;

    ControllerMinMaxKnob& GetKnob() { return *knob; }

private:
    std::unique_ptr<ControllerMinMaxKnob> knob;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlKnobContainer)
};
