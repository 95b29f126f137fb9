#include "core/base/ThreadStops.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <vector>

namespace
{
/** A thread that waits for work until asked to stop, or, when `ignoresStop`, runs until released. */
class Worker : public juce::Thread
{
public:
    explicit Worker (bool ignoresStop) : juce::Thread ("Stop Test"), ignoresStop (ignoresStop) {}
    ~Worker() override
    {
        released = true;
        stopThread (-1);
    }

    void run() override
    {
        while (ignoresStop ? ! released.load() : ! threadShouldExit())
            wait (ignoresStop ? 1 : -1);
    }

    const bool ignoresStop;
    std::atomic<bool> released { false };
};
} // namespace

TEST (ThreadStops, StopsWaitingThreadsTogetherAndGivesUpOnOneThatDoesNotEnd)
{
    std::vector<std::unique_ptr<Worker>> workers;
    for (int i = 0; i < 4; ++i)
    {
        workers.push_back (std::make_unique<Worker> (false));
        workers.back()->startThread();
    }
    // Threads waiting for work with no timeout end: they are woken, not left to wait.
    EXPECT_TRUE (ThreadStops::StopTogether (
        { workers[0].get(), workers[1].get(), workers[2].get(), workers[3].get() }, 5000));
    for (const auto& worker : workers)
        EXPECT_FALSE (worker->isThreadRunning());
    EXPECT_TRUE (ThreadStops::WaitForExit ({ workers[0].get(), nullptr }, 0)) << "ended threads need no wait";

    Worker stubborn (true);
    stubborn.startThread();
    EXPECT_FALSE (ThreadStops::StopTogether ({ &stubborn }, 20));
    EXPECT_TRUE (stubborn.isThreadRunning());
    stubborn.released = true;
    EXPECT_TRUE (ThreadStops::WaitForExit ({ &stubborn }, -1));
}
