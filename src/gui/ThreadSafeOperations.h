#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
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

/** Repaints part of a component's widget, or of a plain component when the target is none. */
class TSRepainter : public TSUpdaterBase
{
public:
    TSRepainter (KXComponent* target, juce::Rectangle<int> area);

    /** Repaints a plain component; message thread (the safe pointer is made here). */
    TSRepainter (juce::Component* plainComponent, juce::Rectangle<int> area);

    int Type() const override { return KIND_REPAINT; }
    bool DoAction() override;
    std::unique_ptr<TSUpdaterBase> Copy() const override;

private:
    juce::Rectangle<int> area;
    juce::Component::SafePointer<juce::Component> plainComponent;
};

/** Loads a skin by identifier into the target. */
class TSUpdateSkin : public TSUpdaterBase
{
public:
    TSUpdateSkin (KXComponent* target, const juce::Uuid& skinId);

    int Type() const override { return KIND_UPDATE_SKIN; }
    bool DoAction() override;
    std::unique_ptr<TSUpdaterBase> Copy() const override;

private:
    juce::Uuid skinId;
};

/** Shows a value in the target's widget without telling the module. */
class TSSetValue : public TSUpdaterBase
{
public:
    TSSetValue (KXComponent* target, double value, bool updateWidget);

    int Type() const override { return KIND_SET_VALUE; }
    bool DoAction() override;
    std::unique_ptr<TSUpdaterBase> Copy() const override;

protected:
    double value;
    bool updateWidget;
};

class TSSetNormalizedValue : public TSUpdaterBase
{
public:
    TSSetNormalizedValue (KXComponent* target, double normalizedValue, bool updateWidget, bool thirdFlag);

    int Type() const override { return KIND_SET_NORMALIZED_VALUE; }
    bool DoAction() override;
    std::unique_ptr<TSUpdaterBase> Copy() const override;

private:
    double normalizedValue;
    bool updateWidget, thirdFlag;
};

/** Sets the text of a label widget; quiet sends no change notification. */
class TSSetLabelText : public TSUpdaterBase
{
public:
    TSSetLabelText (KXComponent* target, const juce::String& text, bool quiet);

    int Type() const override { return KIND_SET_LABEL_TEXT; }
    bool DoAction() override;
    std::unique_ptr<TSUpdaterBase> Copy() const override;

private:
    juce::String text;
    bool quiet;
};

class TSSetDoublePropertyValue : public TSSetValue
{
public:
    TSSetDoublePropertyValue (KXComponent* target, double value, bool updateWidget, const juce::String& propertyName);

    int Type() const override { return KIND_SET_DOUBLE_PROPERTY; }
    bool DoAction() override;
    std::unique_ptr<TSUpdaterBase> Copy() const override;
    /** Each property is a slot of its own: a curve's four coordinates queued together all arrive. */
    bool SameSlot (const TSUpdaterBase& other) const override;

private:
    juce::String propertyName;
};

/** Reports the target's normalised value to its automation parameter. */
class TSNotifyHost : public TSUpdaterBase
{
public:
    explicit TSNotifyHost (KXComponent* target) : TSUpdaterBase (target) {}

    int Type() const override { return KIND_NOTIFY_HOST; }
    bool DoAction() override;
    std::unique_ptr<TSUpdaterBase> Copy() const override;
};

class TSSetPosition : public TSUpdaterBase
{
public:
    TSSetPosition (KXComponent* target, int x, int y);

    int Type() const override { return KIND_SET_POSITION; }
    bool DoAction() override;
    std::unique_ptr<TSUpdaterBase> Copy() const override;

private:
    int x, y;
};

class TSSetVisible : public TSUpdaterBase
{
public:
    TSSetVisible (KXComponent* target, bool visible);

    int Type() const override { return KIND_SET_VISIBLE; }
    bool DoAction() override;
    std::unique_ptr<TSUpdaterBase> Copy() const override;

private:
    bool visible;
};

class TSEnable : public TSUpdaterBase
{
public:
    TSEnable (KXComponent* target, bool enabled);

    int Type() const override { return KIND_ENABLE; }
    bool DoAction() override;
    std::unique_ptr<TSUpdaterBase> Copy() const override;

private:
    bool enabled;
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
        restore supersedes them. Any thread; takes the lock briefly. */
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

    /** Guards `pending` only; never held while actions run. Last in the lock order: nothing is taken under it. */
    mutable juce::CriticalSection lock;
    std::vector<std::unique_ptr<TSUpdaterBase>> pending;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ThreadSafeCorvaneComponentManager)
};
