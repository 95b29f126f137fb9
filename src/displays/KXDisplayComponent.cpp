/*
 * Brings repaints and values from any thread to the message thread. A repaint asked for there goes
 * straight to the base component; elsewhere its area joins the hand-over's pending one. A posted
 * value waits in a single atomic slot, behind a flag, until it is taken.
 */
#include "displays/KXDisplayComponent.h"

#include "core/base/ThreadRules.h"

#include <cmath>

namespace
{
bool OnMessageThread()
{
    return ThreadRules::IsMessageThread();
}
} // namespace

bool IsFiniteValue (double value)
{
    return std::isfinite (value);
}

juce::Colour ColourFromModule (int red, int green, int blue, int alpha)
{
    // Out-of-range input wraps rather than clamps: 256 gives 0, -1 gives 255.
    return juce::Colour ((juce::uint8) (red & 0xFF), (juce::uint8) (green & 0xFF), (juce::uint8) (blue & 0xFF),
                         (juce::uint8) (alpha & 0xFF));
}

KXDisplayComponent::KXDisplayComponent (KXCore* c)
    : KXWidgetMixin (c)
{
}

KXDisplayComponent::~KXDisplayComponent() = default;

//==============================================================================
void KXDisplayComponent::thread_safe_repaint (juce::Rectangle<int> area, bool forceDeferred)
{
    if (OnMessageThread())
    {
        KXComponent::thread_safe_repaint (area, forceDeferred);
        return;
    }

    handOver.AddRepaint (area);
}

void KXDisplayComponent::MarkHandOver()
{
    handOver.Mark();
}

void KXDisplayComponent::RepaintAnyThread()
{
    thread_safe_repaint ({}, false);
}

void KXDisplayComponent::PostValue (double value)
{
    postedValue.store (value, std::memory_order_relaxed);
    valuePosted.store (true, std::memory_order_release);
}

bool KXDisplayComponent::TakePostedValue (double& value)
{
    // Clearing the flag before the read means a post arriving in between raises it again, so the
    // newest value is not lost, though it may be delivered twice.
    if (! valuePosted.exchange (false, std::memory_order_acquire))
        return false;
    value = postedValue.load (std::memory_order_relaxed);
    return true;
}
