#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The look and feel shared by every instance: made on first use, deleted by the shutdown of the last instance. */
class KXLookAndFeel : public juce::LookAndFeel_V4
{
public:
    /** The shared look and feel, made on first use. Message thread. */
    static KXLookAndFeel* Init();
    static KXLookAndFeel* getWithoutCreating();
    /** Deletes the shared look and feel; the next Init makes a new one. */
    static void Delete();

    ~KXLookAndFeel() override;

private:
    KXLookAndFeel() = default;

    static KXLookAndFeel* instance;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXLookAndFeel)
};
