#pragma once

#include <juce_core/juce_core.h>

#include <chrono>
#include <thread>

namespace juce
{
// The Linux message loop's single step; JUCE defines it without declaring it in a header.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

/** Dispatches every message waiting on this (the message) thread's queue. */
inline void DispatchPendingMessages()
{
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
}

/** Dispatches this (the message) thread's messages for `ms` milliseconds. */
inline void PumpMessagesFor (int ms)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + ms;
    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
}
