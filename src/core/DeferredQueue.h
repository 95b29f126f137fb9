#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class KXComponent;

/** One change waiting for the message thread. It names its component by weak reference, so an action whose
    component died does nothing. Made on any thread, run and deleted on the message thread. */
class TSUpdaterBase
{
public:
    /** Kinds; no two action classes share one. */
    enum Kind
    {
        KIND_REPAINT = 0,
        KIND_UPDATE_SKIN = 1,
        KIND_SET_VALUE = 2,
        KIND_SET_NORMALIZED_VALUE = 3,
        KIND_SET_LABEL_TEXT = 4,
        KIND_SET_DOUBLE_PROPERTY = 5,
        KIND_NOTIFY_HOST = 8,
        KIND_SET_POSITION = 9,
        KIND_SET_VISIBLE = 10,
        KIND_ENABLE = 11,
        KIND_SHOW_LAYER = 12
    };

    /** `target` may be null; its weak reference must already exist (the component makes it when built). */
    explicit TSUpdaterBase (KXComponent* target);
    virtual ~TSUpdaterBase() = default;

    virtual int Type() const = 0;

    /** Carries the change out on the message thread; every action answers true. */
    virtual bool DoAction() = 0;

    /** A new action of the same class with the same target and payload. */
    virtual std::unique_ptr<TSUpdaterBase> Copy() const = 0;

    /** True when both actions were made for the same component (or both for none). Compares the address given
        at construction, never the component itself, so it is safe while the component dies on another thread. */
    bool SameTarget (const TSUpdaterBase& other) const { return targetKey == other.targetKey; }

    const void* GetTargetKey() const { return targetKey; }

    /** True when `other` (same target and kind) changes what this action changes, so the newer replaces it. */
    virtual bool SameSlot (const TSUpdaterBase&) const { return true; }

protected:
    juce::WeakReference<KXComponent> target;
    const void* targetKey;
};

/** The instance's deferred-action queue: changes made off the message thread wait here and run on the message
    thread every 50 ms, in order, outside the lock. A pending action of the same target and kind is replaced by the
    newer one, so a flood of changes shrinks to the latest state per target and kind. Owned by the GUI manager. */
class ThreadSafeCorvaneComponentManager : public juce::Timer
{
public:
    static constexpr int INTERVAL_MS = 50;

    ThreadSafeCorvaneComponentManager();

    /** Stops the timer and deletes the waiting actions without running them. */
    ~ThreadSafeCorvaneComponentManager() override;

    /** Queues an action, replacing a pending one of the same target and kind. Any thread; takes the lock briefly. */
    void AddThreadSafeAction (std::unique_ptr<TSUpdaterBase> action);

    /** Runs the waiting actions, then hands posted values to their widgets. Message thread, from the timer. */
    void timerCallback() override;

    /** Drops every waiting value action (value, normalised value, double property, host report): a host state
        restore supersedes them, also those a tick has taken and not yet run. Any thread; takes the lock briefly. */
    void DiscardValueActions();

    /** Notes that a control posted a value to its value model. Any thread; lock-free, allocates nothing. */
    void MarkValuesPosted() { valuesPosted.store (true); }

    /** Set by the owner before the timer runs: gives every control its posted value. Called on the message thread
        at a tick that follows a post. */
    std::function<void()> applyPostedValues;

    /** Set by the owner before the timer runs: looks, at every tick, for flags that real-time threads raise without
        posting a message. Message thread. */
    std::function<void()> pollPendingFlags;

    /** Number of waiting actions; any thread. */
    int NumPending() const;

    /** Number of waiting actions made for that component and of that kind; any thread. */
    int NumPendingFor (const KXComponent* target, int kind) const;

private:
    std::atomic<bool> valuesPosted { false };
    /** Counts `DiscardValueActions`: a tick runs no value action taken before a restore that came after it. */
    std::atomic<std::uint32_t> valueGeneration { 0 };

    /** Guards `pending` only; never held while actions run. Last in the lock order: nothing is taken under it. */
    mutable juce::CriticalSection lock;
    std::vector<std::unique_ptr<TSUpdaterBase>> pending;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThreadSafeCorvaneComponentManager)
};
