#include "core/base/ThreadStops.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace ThreadStops
{
namespace
{
/** The first pause between checks, doubled up to the longest: a thread that was idle ends within the first few. */
constexpr auto FIRST_PAUSE = std::chrono::microseconds (50);
constexpr auto LONGEST_PAUSE = std::chrono::microseconds (2000);
} // namespace

bool WaitForExit (std::initializer_list<const juce::Thread*> threads, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (std::max (timeoutMs, 0));
    auto pause = FIRST_PAUSE;
    for (;;)
    {
        const bool anyRunning = std::any_of (threads.begin(), threads.end(), [] (const juce::Thread* thread) {
            return thread != nullptr && thread->isThreadRunning();
        });
        if (! anyRunning)
            return true;
        if (timeoutMs >= 0 && std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for (pause);
        pause = std::min (pause * 2, LONGEST_PAUSE);
    }
}

bool StopTogether (std::initializer_list<juce::Thread*> threads, int timeoutMs)
{
    for (auto* thread : threads)
        if (thread != nullptr)
        {
            thread->signalThreadShouldExit();
            thread->notify();
        }
    bool stopped = true;
    for (auto* thread : threads)
        stopped = WaitForExit ({ thread }, timeoutMs) && stopped;
    return stopped;
}
} // namespace ThreadStops
