#include "gui/ThreadSafeOperations.h"

ThreadSafeCorvaneComponentManager::ThreadSafeCorvaneComponentManager()
{
    startTimer (INTERVAL_MS);
}

ThreadSafeCorvaneComponentManager::~ThreadSafeCorvaneComponentManager()
{
    stopTimer();
}

void ThreadSafeCorvaneComponentManager::Queue (std::function<void()> action)
{
    const juce::ScopedLock sl (mLock);
    mPending.push_back (std::move (action));
}

int ThreadSafeCorvaneComponentManager::NumPending() const
{
    const juce::ScopedLock sl (mLock);
    return (int) mPending.size();
}

void ThreadSafeCorvaneComponentManager::timerCallback()
{
    std::vector<std::function<void()>> actions;
    {
        const juce::ScopedLock sl (mLock);
        actions.swap (mPending);
    }
    for (auto& action : actions)
        action();
}
