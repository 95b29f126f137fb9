#include "displays/KXDisplayComponent.h"

#include <cmath>

namespace
{
bool OnMessageThread()
{
    return juce::MessageManager::existsAndIsCurrentThread();
}
} // namespace

/** The one message-thread timer that hands every display the changes made for it on other threads. It exists while
    any display does; displays register and leave on the message thread, where it also runs, so its list needs no
    lock. */
class DisplayHandOverTimer : private juce::Timer
{
public:
    static constexpr int INTERVAL_MS = 50;

    static void Add (KXDisplayComponent* display)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        if (instance == nullptr)
            instance = new DisplayHandOverTimer();
        instance->displays.add (display);
    }

    static void Remove (KXDisplayComponent* display)
    {
        JUCE_ASSERT_MESSAGE_THREAD
        if (instance == nullptr)
            return;
        instance->displays.removeFirstMatchingValue (display);
        if (instance->displays.isEmpty())
        {
            delete instance;
            instance = nullptr;
        }
    }

private:
    DisplayHandOverTimer() { startTimer (INTERVAL_MS); }
    ~DisplayHandOverTimer() override { stopTimer(); }

    void timerCallback() override
    {
        // A hand-over only repaints and starts or stops timers, so no display leaves the list meanwhile; the index
        // is checked all the same.
        for (int i = 0; i < displays.size(); ++i)
            if (auto* display = displays.getUnchecked (i); display->handOverMarked.exchange (false))
                display->RunHandOver();
    }

    static inline DisplayHandOverTimer* instance = nullptr;
    juce::Array<KXDisplayComponent*> displays;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DisplayHandOverTimer)
};

bool IsFiniteValue (double value)
{
    return std::isfinite (value);
}

juce::Colour ColourFromModule (int red, int green, int blue, int alpha)
{
    return juce::Colour ((juce::uint8) (red & 0xFF), (juce::uint8) (green & 0xFF), (juce::uint8) (blue & 0xFF),
                         (juce::uint8) (alpha & 0xFF));
}

KXDisplayComponent::KXDisplayComponent (KXCore* c)
    : KXWidgetMixin (c)
{
    DisplayHandOverTimer::Add (this);
}

KXDisplayComponent::~KXDisplayComponent()
{
    DisplayHandOverTimer::Remove (this);
}

//==============================================================================
void KXDisplayComponent::thread_safe_repaint (juce::Rectangle<int> area, bool forceDeferred)
{
    if (OnMessageThread())
    {
        KXComponent::thread_safe_repaint (area, forceDeferred);
        return;
    }

    {
        const juce::SpinLock::ScopedLockType hold (pendingAreaLock);
        if (area.getWidth() == 0 && area.getHeight() == 0)
            pendingWhole = true;
        else
            pendingArea = pendingArea.getUnion (area);
    }
    MarkHandOver();
}

void KXDisplayComponent::MarkHandOver()
{
    handOverMarked.store (true, std::memory_order_release);
}

void KXDisplayComponent::RepaintAnyThread()
{
    thread_safe_repaint ({}, false);
}

void KXDisplayComponent::RunHandOver()
{
    ApplyHandOvers();

    juce::Rectangle<int> area;
    bool whole = false;
    {
        const juce::SpinLock::ScopedLockType hold (pendingAreaLock);
        area = pendingArea;
        whole = pendingWhole;
        pendingArea = {};
        pendingWhole = false;
    }

    if (! isShowing())
        return;
    if (whole)
        repaint();
    else if (const auto clipped = area.getIntersection (getLocalBounds()); ! clipped.isEmpty())
        repaint (clipped);
}

void KXDisplayComponent::PostValue (double value)
{
    postedValue.store (value, std::memory_order_relaxed);
    valuePosted.store (true, std::memory_order_release);
}

bool KXDisplayComponent::TakePostedValue (double& value)
{
    if (! valuePosted.exchange (false, std::memory_order_acquire))
        return false;
    value = postedValue.load (std::memory_order_relaxed);
    return true;
}
