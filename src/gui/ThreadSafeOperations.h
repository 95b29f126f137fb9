#pragma once

#include <juce_events/juce_events.h>

#include <functional>

/** The GUI manager's deferred-action queue: changes from other threads wait here and run on the message thread
    every 50 ms, in order. */
class ThreadSafeCorvaneComponentManager : public juce::Timer
{
public:
    static constexpr int INTERVAL_MS = 50;

    ThreadSafeCorvaneComponentManager();
    ~ThreadSafeCorvaneComponentManager() override;

    /** Queues an action from any thread. */
    void Queue (std::function<void()> action);

    int NumPending() const;

    void timerCallback() override;

private:
    mutable juce::CriticalSection mLock;
    std::vector<std::function<void()>> mPending;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThreadSafeCorvaneComponentManager)
};
