#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KXCore;

/** The preferences window's content, built by the GUI manager and shown in an in-editor dialog. */
class KXPreferencePanel : public juce::Component
{
public:
    explicit KXPreferencePanel (KXCore* core);
    ~KXPreferencePanel() override;

private:
    KXCore* mCore;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXPreferencePanel)
};
