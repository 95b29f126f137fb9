#include "core/base/ThreadStops.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace ThreadStops
{
namespace
{
/** The first pause between checks, doubled up to the longest: a thread that was idle ends within the first few. */
constexpr auto FIRST_PAUSE = std::chrono::microseconds (50);
constexpr auto LONGEST_PAUSE = std::chrono::microseconds (2000);

struct ExitStops
{
    std::mutex lock;
    std::vector<std::pair<const void*, std::function<void()>>> stops;
};

/** Never destroyed: the exit handler uses it after static objects made later have gone. */
ExitStops& TheExitStops()
{
    static auto* exitStops = new ExitStops();
    return *exitStops;
}

void RunExitStops()
{
    auto& exitStops = TheExitStops();
    for (;;)
    {
        std::function<void()> stop;
        {
            const std::lock_guard<std::mutex> sl (exitStops.lock);
            if (exitStops.stops.empty())
                return;
            stop = std::move (exitStops.stops.back().second);
            exitStops.stops.pop_back();
        }
        // Outside the lock: the stop may end an owner whose destructor cancels its entry.
        stop();
    }
}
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

void StopAtExit (const void* owner, std::function<void()> stop)
{
    // Exit handlers and static objects go in the reverse order of their making: JUCE's statics that the threads use
    // (the thread registry, the name pool) are made first, and each registration comes after those made so far.
    // The newest registration runs the stops; the others find none left.
    juce::ignoreUnused (juce::Thread::getCurrentThread(), &juce::StringPool::getGlobalPool());
    std::atexit (RunExitStops);
    auto& exitStops = TheExitStops();
    const std::lock_guard<std::mutex> sl (exitStops.lock);
    exitStops.stops.emplace_back (owner, std::move (stop));
}

void CancelAtExit (const void* owner)
{
    auto& exitStops = TheExitStops();
    const std::lock_guard<std::mutex> sl (exitStops.lock);
    auto& stops = exitStops.stops;
    stops.erase (std::remove_if (stops.begin(), stops.end(), [owner] (const auto& entry) { return entry.first == owner; }),
                 stops.end());
}
} // namespace ThreadStops
