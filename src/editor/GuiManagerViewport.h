#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KXCore;

/** The scrolling view round the module's panel while the module has zoomed into one of its components. It shows the
    panel without owning it; the GUI manager moves it on its timers. Message thread. */
class GuiManagerViewport : public juce::Viewport
{
public:
    explicit GuiManagerViewport (KXCore* core);
    ~GuiManagerViewport() override;

    /** Scrolls, except that a wheel over a knob, slider or switch is left to the control while
        "bMouseWheelingOverControlsAdjustsValue" is on. Without a core the wheel is ignored. */
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel) override;

private:
    KXCore* mCore;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GuiManagerViewport)
};
