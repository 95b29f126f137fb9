/*
 * A single worker thread, started by the first Schedule, sleeps on a condition variable and calls
 * malloc_trim once a deadline has passed undisturbed. Schedule arms the trim and moves the
 * deadline out, Postpone only moves the deadline of a trim already armed, and Run reads these
 * shared fields again under the lock after every wake-up. Without glibc the same cycle runs, but
 * only the counter changes.
 */
#include "core/base/HeapTrimmer.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#if defined(__GLIBC__)
 #include <malloc.h>
#endif

namespace HeapTrimmer
{
namespace
{
using Clock = std::chrono::steady_clock;

class Trimmer
{
public:
    ~Trimmer()
    {
        {
            // Set under the lock, so the worker cannot miss it between its test and its wait;
            // released before the join, because the worker needs the lock to leave its loop.
            const std::lock_guard<std::mutex> sl (lock);
            stopping = true;
        }
        wake.notify_all();
        if (worker.joinable())
            worker.join();
    }

    void Schedule()
    {
        {
            const std::lock_guard<std::mutex> sl (lock);
            if (stopping)
                return;
            pending = true;
            deadline = Clock::now() + std::chrono::milliseconds (QUIET_MS);
            if (! worker.joinable())
                worker = std::thread ([this] { Run(); });
        }
        wake.notify_all();
    }

    void Postpone()
    {
        const std::lock_guard<std::mutex> sl (lock);
        // Needs no notify: the worker wakes at the old deadline, finds the new one still ahead and
        // waits again.
        if (pending)
            deadline = Clock::now() + std::chrono::milliseconds (QUIET_MS);
    }

    std::atomic<int> trimsRun { 0 };

private:
    void Run()
    {
        std::unique_lock<std::mutex> sl (lock);
        while (! stopping)
        {
            if (! pending)
            {
                wake.wait (sl);
                continue;
            }
            if (Clock::now() < deadline)
            {
                wake.wait_until (sl, deadline);
                continue;
            }
            // Cleared before the unlock, so a Schedule arriving during the trim arms another one
            // instead of being lost.
            pending = false;
            sl.unlock();
           #if defined(__GLIBC__)
            malloc_trim (0);
           #endif
            ++trimsRun;
            sl.lock();
        }
    }

    std::mutex lock;
    std::condition_variable wake;
    std::thread worker;
    Clock::time_point deadline {};
    bool pending = false;
    bool stopping = false;
};

/** Destroyed when the library is unloaded or the process ends: the thread is stopped then, and a trim still waiting
    for its quiet is left undone. */
Trimmer& TheTrimmer()
{
    static Trimmer trimmer;
    return trimmer;
}
} // namespace

void Schedule() { TheTrimmer().Schedule(); }
void Postpone() { TheTrimmer().Postpone(); }
int TrimsRun() { return TheTrimmer().trimsRun.load(); }
} // namespace HeapTrimmer
