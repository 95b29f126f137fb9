#pragma once

#include <juce_events/juce_events.h>

#include <atomic>

/** The process-wide manager of in-editor dialogs. Made on first use; every GUI manager counts itself in and the
    GUI manager that lowers the count to 0 deletes it. Message thread. */
class SafeDialogManager : public juce::ActionBroadcaster
{
public:
    /** The manager, made on first use; switches its z-order updates on. */
    static SafeDialogManager* get();
    static SafeDialogManager* getWithoutCreating();
    static void AddInstance();
    static void ReleaseInstance();
    static int InstanceCount();

    void SetZOrderUpdates (bool on) { mZOrderUpdates = on; }
    bool ZOrderUpdatesOn() const { return mZOrderUpdates; }

private:
    SafeDialogManager() = default;

    static std::atomic<SafeDialogManager*> instance;
    static std::atomic<int> instanceCount;

    bool mZOrderUpdates = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SafeDialogManager)
};
