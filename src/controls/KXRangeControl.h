#pragma once

#include "controls/KXWidgetMixin.h"
#include "gui/KXComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

class KXCore;

/** What the knob, the slider and the switch share: a `juce::Slider` that is a control of the module's panel and
    draws itself, the copy of the slider's range in the value model, and the user's gestures: hover, press, drag,
    release, wheel, the gesture's start and end (undo transaction, automation gesture) and the change handler that
    reports a user's change to the module record, the host and the value bubble. While the mouse holds the control,
    values from other threads are ignored. Message thread, except where noted. */
class KXRangeControl : public KXWidgetMixin<juce::Slider>,
                       protected juce::Slider::Listener,
                       protected juce::LookAndFeel_V4
{
public:
    /** True while the mouse holds the control. Any thread. */
    bool IsMouseHeld() const { return mouseHeld; }

    /** Copies the slider's range into the value model; after every change of range or skew. */
    void SyncValueRange();

    void SettleValueFromWidget() override { valueModel.SetValue (getValue()); }

    /** Hands the value to the module record as it is. Any thread. */
    void NotifyModuleOfValue (double value) override;

    /** Values from other threads wait while the mouse holds the control (and, where the control follows its
        enablement, while it is disabled). Any thread. */
    bool TakesValuesFromOtherThreads() const override;

    //==============================================================================
    bool ShouldSaveToPresetTree() override { return true; }
    bool WantsToShowToolTips() override { return true; }
    bool CanRandomizeValue() override { return true; }
    bool NeedsMouseEvents() override { return true; }
    juce::String getTooltip() override { return GetTooltipText(); }

    //==============================================================================
    /** Enabled only: the slider's hover, callback 36 and the cable overlay. */
    void mouseMove (const juce::MouseEvent& e) override;
    /** Enabled only: the hover state, a repaint. */
    void mouseEnter (const juce::MouseEvent& e) override;
    /** Enabled only: the hover state, a repaint, callback 37. */
    void mouseExit (const juce::MouseEvent& e) override;
    /** Enabled only: holds the control; the press goes to MIDI learn when it takes it, else to the slider (a right
        click only where the control drags with it); then the module's press notification. */
    void mouseDown (const juce::MouseEvent& e) override;
    /** Enabled only: the slider's drag (the left button only, where the control says so), callback 36. */
    void mouseDrag (const juce::MouseEvent& e) override;
    /** Enabled only: a still right-click release opens the context menu (`ReleaseOpensMenu`), any other release
        goes to `ReleasedWithoutMenu`; then the slider ends its drag, the hold and an open gesture end, and the module
        hears the release. */
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

    /** A user's drag begins: an undo transaction named "Set" and, for a value control, the automation gesture. */
    void startedDragging() override;
    /** A user's drag ends: one undo step (or the modified marker) when the value moved, and the gesture ends. */
    void stoppedDragging() override;

protected:
    /** `mapping` and `snapToInterval` say how other threads turn a normalised value into the control's units;
        `followsEnablement` makes a disabled control ignore them. */
    KXRangeControl (KXCore* core, ControlValueModel::Mapping mapping, bool snapToInterval, bool followsEnablement);

    /** Maximum minus minimum, never negative. */
    double Span() const;

    /** The user's change reaches the module record (marked as the first of a drag), the host and the value bubble;
        a value the program set reaches neither the module nor, when the module pushed it, the host. */
    void sliderValueChanged (juce::Slider* slider) override;

    /** Whether a release that did not move since its press opens the context menu: a right click (or a long still
        touch) where the control allows the menu. */
    virtual bool ReleaseOpensMenu (const juce::MouseEvent& e);

    /** A release that opened no menu, before the slider ends its drag; nothing here. */
    virtual void ReleasedWithoutMenu (const juce::MouseEvent&) {}

    /** Where the three controls' gestures differ; each sets its own in its constructor. */
    struct GestureRules
    {
        /** A right click (right button or ctrl) press goes to the slider and may drag it. */
        bool rightClickDrags = false;
        /** Only a drag with the left button down moves the control. */
        bool dragsWithLeftButtonOnly = false;
        /** While an operating-system file dialog is open, a user's change is not reported to the module. */
        bool quietToModuleWhileFileChooserOpen = false;
    };
    GestureRules gestureRules;

    std::atomic<bool> mouseHeld { false };
    /** Set around a value the program gives the slider, so that the change handler knows it. */
    bool setByProgram = false;
    bool dragJustStarted = false;
    double dragStartValue = 0.0;
    bool mouseDragged = false;
    bool hovering = false;
    /** Set by a double click that reset the value; the value bubble then stays until the mouse moves. */
    bool doubleClicked = false;

private:
    const ControlValueModel::Mapping valueMapping;
    const bool snapsToInterval;
    const bool followsEnablement;

    JUCE_DECLARE_NON_COPYABLE (KXRangeControl)
};
