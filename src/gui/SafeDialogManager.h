#pragma once

#include "core/CountedSingleton.h"

#include <juce_events/juce_events.h>

/** The process-wide manager of in-editor dialogs. Made on first use; every GUI manager counts itself in and the
    GUI manager that lowers the count to 0 deletes it. Message thread. */
class SafeDialogManager : public juce::ActionBroadcaster,
                          public CountedSingleton<SafeDialogManager>
{
public:
    /** The manager, made on first use; switches its z-order updates on. */
    static SafeDialogManager* get();

    void SetZOrderUpdates (bool on) { mZOrderUpdates = on; }
    bool ZOrderUpdatesOn() const { return mZOrderUpdates; }

private:
    friend class CountedSingleton<SafeDialogManager>;
    SafeDialogManager() = default;

    bool mZOrderUpdates = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SafeDialogManager)
};
