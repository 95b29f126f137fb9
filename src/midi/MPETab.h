#pragma once

#include "midi/TabPanelEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>

class KXCore;

/** The MPE page of the side tab window. Message thread. */
class MPETab : public juce::Component,
               public TabPanelEvents
{
public:
    explicit MPETab (KXCore* core);
    ~MPETab() override;

    void OnShow() override;
    void OnHide() override;

    /** Shows the MPE manager's current assignments and pitch-bend settings. */
    void Refresh();

    void paint (juce::Graphics& g) override;

private:
    KXCore* mCore;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MPETab)
};
