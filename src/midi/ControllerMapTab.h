#pragma once

#include "midi/TabPanelEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

class KXCore;

/** The MIDI learn page of the side tab window. Message thread. */
class ControllerMapTab : public juce::Component,
                         public TabPanelEvents
{
public:
    explicit ControllerMapTab (KXCore* core);
    ~ControllerMapTab() override;

    void OnShow() override;
    /** Leaving the page ends MIDI learn. */
    void OnHide() override;

    void paint (juce::Graphics& g) override;

private:
    KXCore* mCore;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControllerMapTab)
};
