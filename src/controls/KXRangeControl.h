#pragma once

#include "gui/KXComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

class KXCore;

/** What the knob, the slider and the switch share: a `juce::Slider` that is a control of the module's panel and
    draws itself, the mouse hold during which values from other threads are ignored, the program-set mark of the
    change handler, and the copy of the slider's range in the value model. Message thread, except where noted. */
class KXRangeControl : public juce::Slider,
                       public KXComponent,
                       protected juce::Slider::Listener,
                       protected juce::LookAndFeel_V4
{
public:
    /** True while the mouse holds the control. Any thread. */
    bool IsMouseHeld() const { return mouseHeld; }

    /** Copies the slider's range into the value model; after every change of range or skew. */
    void SyncValueRange();

    /** Hands the value to the module record as it is. Any thread. */
    void NotifyModuleOfValue (double value) override;

    /** Values from other threads wait while the mouse holds the control (and, where the control follows its
        enablement, while it is disabled). Any thread. */
    bool TakesValuesFromOtherThreads() const override;

protected:
    /** `mapping` and `snapToInterval` say how other threads turn a normalised value into the control's units;
        `followsEnablement` makes a disabled control ignore them. */
    KXRangeControl (KXCore* core, ControlValueModel::Mapping mapping, bool snapToInterval, bool followsEnablement);

    /** Maximum minus minimum, never negative. */
    double Span() const;

    std::atomic<bool> mouseHeld { false };
    /** Set around a value the program gives the slider, so that the change handler knows it. */
    bool setByProgram = false;
    bool dragJustStarted = false;

private:
    const ControlValueModel::Mapping valueMapping;
    const bool snapsToInterval;
    const bool followsEnablement;

    JUCE_DECLARE_NON_COPYABLE (KXRangeControl)
};
