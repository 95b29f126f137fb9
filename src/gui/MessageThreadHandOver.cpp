#include "gui/MessageThreadHandOver.h"

#include "core/base/ThreadRules.h"

/** The one message-thread timer that runs every marked hand-over. It exists while any hand-over does; hand-overs
    join and leave on the message thread, where it also runs, so its list needs no lock. */
class HandOverTimer : private juce::Timer
{
public:
    static constexpr int INTERVAL_MS = 50;

    static void Add (MessageThreadHandOver* handOver)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        if (instance == nullptr)
            instance = new HandOverTimer();
        instance->handOvers.add (handOver);
    }

    static void Remove (MessageThreadHandOver* handOver)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        if (instance == nullptr)
            return;
        instance->handOvers.removeFirstMatchingValue (handOver);
        if (instance->handOvers.isEmpty())
        {
            delete instance;
            instance = nullptr;
        }
    }

private:
    HandOverTimer() { startTimer (INTERVAL_MS); }
    ~HandOverTimer() override { stopTimer(); }

    void timerCallback() override
    {
        // An apply step only changes its widget, repaints and starts or stops timers, so no hand-over leaves the
        // list meanwhile; the index is checked all the same.
        for (int i = 0; i < handOvers.size(); ++i)
            handOvers.getUnchecked (i)->RunIfMarked();
    }

    static inline HandOverTimer* instance = nullptr;
    juce::Array<MessageThreadHandOver*> handOvers;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HandOverTimer)
};

MessageThreadHandOver::MessageThreadHandOver (juce::Component& w, std::function<void()> applyStep)
    : widget (w), apply (std::move (applyStep))
{
    HandOverTimer::Add (this);
}

MessageThreadHandOver::~MessageThreadHandOver()
{
    HandOverTimer::Remove (this);
}

void MessageThreadHandOver::Mark()
{
    marked.store (true, std::memory_order_release);
}

void MessageThreadHandOver::AddRepaint (juce::Rectangle<int> area)
{
    {
        const juce::SpinLock::ScopedLockType hold (pendingAreaLock);
        if (area.getWidth() == 0 && area.getHeight() == 0)
            pendingWhole = true;
        else
            pendingArea = pendingArea.getUnion (area);
    }
    Mark();
}

void MessageThreadHandOver::RepaintAnyThread()
{
    if (ThreadRules::IsMessageThread())
    {
        if (widget.isShowing())
            widget.repaint();
        return;
    }
    AddRepaint ({});
}

void MessageThreadHandOver::RunIfMarked()
{
    if (marked.exchange (false, std::memory_order_acquire))
        Run();
}

void MessageThreadHandOver::Run()
{
    if (apply)
        apply();

    juce::Rectangle<int> area;
    bool whole = false;
    {
        const juce::SpinLock::ScopedLockType hold (pendingAreaLock);
        area = pendingArea;
        whole = pendingWhole;
        pendingArea = {};
        pendingWhole = false;
    }

    if (! widget.isShowing())
        return;
    if (whole)
        widget.repaint();
    else if (const auto clipped = area.getIntersection (widget.getLocalBounds()); ! clipped.isEmpty())
        widget.repaint (clipped);
}
