#include "support/TempHome.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <new>
#include <thread>

/*  A thread that takes the message manager's lock posts a message and waits for the message thread to run it. The
    message thread marks the lock as gained, sets the flag the waiting thread reads, and then wakes it through an event
    inside the lock. A waiting thread that reads the flag before it sleeps goes on without that wake-up, and may end
    its lock and free it while the message thread is still about to wake it: the message thread then locks the mutex of
    a freed event (glibc aborts in its check of that mutex once the block is written over, as a lock taken on a
    stack is by the next call).

    The gap is a few instructions wide. To open it every time, this file takes the place of pthread_mutex_lock in the
    test program and, while a round is staged, holds two threads at their next lock: the waiting thread right after
    its message is posted (before it reads the flag), and the message thread as it locks the event inside the lock,
    until the lock is freed or the waiting thread waits on a lock someone holds (the message thread's, when ending the
    lock waits for the message thread to be done with it). Every other lock passes straight on. ThreadSanitizer
    keeps pthread_mutex_lock for itself, so under it the test is skipped. */

#if ! defined(__SANITIZE_THREAD__)
namespace
{
using MutexLock = int (*) (pthread_mutex_t*);

/** One staged round: the threads and the lock's place are set before `armed`. */
struct Stage
{
    std::atomic<bool> armed { false };
    std::atomic<pthread_t> messageThread {};
    std::atomic<pthread_t> waiter {};
    std::atomic<const unsigned char*> lockBegin { nullptr };
    std::atomic<const unsigned char*> lockEnd { nullptr };
    std::atomic<int> waiterLocks { 0 };
    std::atomic<bool> messageThreadHeld { false }; // inside the lock's wake-up, after the flag was set
    std::atomic<bool> waiterHeldUntilFlagSet { false };
    std::atomic<bool> waiterBlocked { false }; // the waiting thread met a lock another thread holds
    std::atomic<bool> lockFreed { false };
};

Stage stage;

/** Waits until `done` or 2 s: a round that cannot be staged goes on unstaged instead of hanging. */
bool WaitUntil (const std::function<bool()>& done)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (2);
    while (! done())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::yield();
    }
    return true;
}

int LockPassingOn (pthread_mutex_t* mutex)
{
    // Resolved on first use without a guarded static: the guard itself may take a lock.
    static std::atomic<MutexLock> real { nullptr };
    auto lock = real.load (std::memory_order_acquire);
    if (lock == nullptr)
    {
        lock = reinterpret_cast<MutexLock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
        real.store (lock, std::memory_order_release);
    }
    return lock (mutex);
}

/** Holds the staged threads at their locks; true when `mutex` was taken here already (by a try). */
bool HoldForStage (pthread_mutex_t* mutex)
{
    const auto self = pthread_self();
    const auto* address = reinterpret_cast<const unsigned char*> (mutex);

    if (pthread_equal (self, stage.messageThread) != 0)
    {
        if (address >= stage.lockBegin && address < stage.lockEnd)
        {
            stage.messageThreadHeld = true;
            WaitUntil ([] { return stage.lockFreed.load() || stage.waiterBlocked.load(); });
        }
        return false;
    }

    if (pthread_equal (self, stage.waiter) == 0)
        return false;

    // Its first lock is the message queue's, before the message is sent; the next comes after it was sent.
    if (stage.waiterLocks.fetch_add (1) >= 1 && ! stage.messageThreadHeld.load())
        stage.waiterHeldUntilFlagSet = WaitUntil ([] { return stage.messageThreadHeld.load(); });

    if (stage.messageThreadHeld.load())
    {
        const auto tried = pthread_mutex_trylock (mutex);
        if (tried != EBUSY)
            return tried == 0;
        stage.waiterBlocked = true;
    }
    return false;
}
} // namespace

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (stage.armed.load (std::memory_order_acquire) && HoldForStage (mutex))
        return 0;
    return LockPassingOn (mutex);
}
#endif

TEST (MessageManagerLock, EndingTheLockWaitsForTheMessageThreadToLeaveIt)
{
#if defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the test takes the place of pthread_mutex_lock, which ThreadSanitizer keeps for itself";
#else
    ASSERT_TRUE (juce::MessageManager::getInstance()->isThisTheMessageThread());

    constexpr int rounds = 20;
    int staged = 0, touchedAfterFree = 0;

    for (int round = 0; round < rounds; ++round)
    {
        alignas (juce::MessageManagerLock) unsigned char place[sizeof (juce::MessageManagerLock)] {};
        stage.messageThread = pthread_self();
        stage.lockBegin = place;
        stage.lockEnd = place + sizeof (place);
        stage.waiterLocks = 0;
        stage.messageThreadHeld = false;
        stage.waiterHeldUntilFlagSet = false;
        stage.waiterBlocked = false;
        stage.lockFreed = false;

        std::atomic<bool> done { false };
        std::thread waiter ([&] {
            stage.waiter = pthread_self();
            stage.armed.store (true, std::memory_order_release);
            auto* lock = new (place) juce::MessageManagerLock();
            lock->~MessageManagerLock();
            // A freed block as the allocator might hand it out again: anything written into it now is a late write.
            std::memset (place, 0, sizeof (place));
            stage.lockFreed = true;
            done = true;
        });
        const bool finished = PumpMessagesUntil ([&] { return done.load(); });
        waiter.join();
        stage.armed = false;
        ASSERT_TRUE (finished) << "round " << round << ": the lock was never gained";

        staged += stage.waiterHeldUntilFlagSet.load() ? 1 : 0;
        bool touched = false;
        for (const auto byte : place)
            touched = touched || byte != 0;
        touchedAfterFree += touched ? 1 : 0;
    }

    // Without a staged round the test shows nothing: the lock's steps differ from those this file holds.
    EXPECT_GT (staged, 0) << "the waiting thread was never held until the message thread had set the flag";
    EXPECT_EQ (touchedAfterFree, 0) << "the message thread wrote into a freed lock in " << touchedAfterFree << " of "
                                    << rounds << " rounds (" << staged << " staged)";
#endif
}
