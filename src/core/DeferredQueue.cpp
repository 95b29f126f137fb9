#include "core/DeferredQueue.h"

#include "gui/KXComponent.h"

#include <algorithm>

//==============================================================================
TSUpdaterBase::TSUpdaterBase (KXComponent* t)
    : target (t),
      targetKey (t)
{
}

//==============================================================================
ThreadSafeCorvaneComponentManager::ThreadSafeCorvaneComponentManager()
{
    startTimer (INTERVAL_MS);
}

namespace
{
/** The actions a host state restore supersedes. */
bool IsValueAction (const TSUpdaterBase& action)
{
    const auto kind = action.Type();
    return kind == TSUpdaterBase::KIND_SET_VALUE || kind == TSUpdaterBase::KIND_SET_NORMALIZED_VALUE
           || kind == TSUpdaterBase::KIND_SET_DOUBLE_PROPERTY || kind == TSUpdaterBase::KIND_NOTIFY_HOST;
}
} // namespace

ThreadSafeCorvaneComponentManager::~ThreadSafeCorvaneComponentManager()
{
    stopTimer();
    const juce::ScopedLock sl (lock);
    pending.clear();
}

void ThreadSafeCorvaneComponentManager::AddThreadSafeAction (std::unique_ptr<TSUpdaterBase> action)
{
    if (action == nullptr)
        return;

    const juce::ScopedLock sl (lock);
    const auto kind = action->Type();
    for (auto it = pending.begin(); it != pending.end(); ++it)
    {
        if ((*it)->SameTarget (*action) && (*it)->Type() == kind && (*it)->SameSlot (*action))
        {
            pending.erase (it);
            break;
        }
    }
    pending.push_back (std::move (action));
}

void ThreadSafeCorvaneComponentManager::timerCallback()
{
    // Values posted before this point are applied after the queued actions, so the latest of either wins.
    const bool valuesWaiting = valuesPosted.exchange (false);

    // The running batch is local so that an action that queues new ones, or spins a modal loop that ticks the
    // timer again, cannot disturb it; new actions wait for the next tick.
    std::vector<std::unique_ptr<TSUpdaterBase>> running;
    std::uint32_t generation = 0;
    {
        const juce::ScopedLock sl (lock);
        running.reserve (pending.size());
        for (auto& action : pending)
            running.push_back (action->Copy());
        pending.clear();
        generation = valueGeneration.load();
    }

    // A host's restore on its own thread meanwhile supersedes the value actions taken here, as it does those
    // still waiting.
    for (auto& action : running)
        if (! IsValueAction (*action) || valueGeneration.load() == generation)
            action->DoAction();
    running.clear();

    if (valuesWaiting && applyPostedValues)
        applyPostedValues();

    if (pollPendingFlags)
        pollPendingFlags();

    startTimer (INTERVAL_MS);
}

void ThreadSafeCorvaneComponentManager::DiscardValueActions()
{
    const juce::ScopedLock sl (lock);
    valueGeneration.fetch_add (1);
    pending.erase (std::remove_if (pending.begin(), pending.end(),
                                   [] (const std::unique_ptr<TSUpdaterBase>& action) { return IsValueAction (*action); }),
                   pending.end());
}

int ThreadSafeCorvaneComponentManager::NumPending() const
{
    const juce::ScopedLock sl (lock);
    return (int) pending.size();
}

int ThreadSafeCorvaneComponentManager::NumPendingFor (const KXComponent* target, int kind) const
{
    const void* key = target;
    const juce::ScopedLock sl (lock);
    int count = 0;
    for (auto& action : pending)
        if (action->GetTargetKey() == key && action->Type() == kind)
            ++count;
    return count;
}
