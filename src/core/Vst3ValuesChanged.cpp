#include "core/Vst3ValuesChanged.h"

#include <pluginterfaces/vst/ivsteditcontroller.h>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

struct Vst3ValuesChanged::Link
{
    /** Asks for a notice: to the handler set now, or owed to the next one when there is none (`onlyIfOwed` false),
        or only for a notice owed to the handler (true). True when the caller must queue the link for the telling
        thread: it is not queued already. Any thread. */
    bool Ask (bool onlyIfOwed)
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (stopped)
            return false;
        (onlyIfOwed ? askedIfOwed : askedToTell) = true;
        return ! std::exchange (queued, true);
    }

    /** Tells the host what was asked, if anything. The telling thread only; holds no lock across the call. */
    void Serve()
    {
        bool tell = false, ifOwed = false;
        {
            const std::lock_guard<std::mutex> guard (lock);
            queued = false;
            tell = std::exchange (askedToTell, false);
            ifOwed = std::exchange (askedIfOwed, false);
        }
        if (! tell && ! ifOwed)
            return;
        if (auto* current = TakeHandler (tell, ! tell))
        {
            current->restartComponent (Steinberg::Vst::kParamValuesChanged);
            current->release();
        }
    }

    /** A restore under way tells the host of its own values: a notice owed to the handler set now is dropped. */
    void DropOwed()
    {
        const std::lock_guard<std::mutex> guard (lock);
        if (handler != nullptr)
            owedToNext = false;
    }

    /** The handler, counted for the caller (who releases it), or null; null too when `onlyIfOwed` and no notice is
        owed to the next handler. With none, and `oweToNext`, the notice is owed to the next handler. */
    Steinberg::Vst::IComponentHandler* TakeHandler (bool oweToNext, bool onlyIfOwed)
    {
        for (;;)
        {
            Steinberg::Vst::IComponentHandler* current = nullptr;
            {
                const std::lock_guard<std::mutex> guard (lock);
                if (onlyIfOwed && ! owedToNext)
                    return nullptr;
                if (handler == nullptr)
                {
                    owedToNext = owedToNext || (oweToNext && ! stopped);
                    return nullptr;
                }
                current = taking = handler;
            }
            // Counted for the call, outside the lock: the host may withdraw it meanwhile, from inside the call or on
            // another thread, and a withdrawal before the count leaves its release to this thread.
            current->addRef();
            int releases = 0;
            bool stillSet = false;
            {
                const std::lock_guard<std::mutex> guard (lock);
                taking = nullptr;
                releases = std::exchange (takingReleases, 0);
                stillSet = handler == current;
                if (stillSet)
                    owedToNext = false;
            }
            for (; releases > 0; --releases)
                current->release();
            if (stillSet)
                return current;
            // Withdrawn while it was counted: not called; the handler set since, if any, is.
            current->release();
        }
    }

    /** Swaps in `newHandler` (counted already) and returns the previous one for the caller to release, or null when
        the telling thread is counting it right now and releases it instead. Under `lock`. */
    Steinberg::Vst::IComponentHandler* SwapLocked (Steinberg::Vst::IComponentHandler* newHandler)
    {
        auto* previous = std::exchange (handler, newHandler);
        if (previous != nullptr && previous == taking)
        {
            ++takingReleases;
            return nullptr;
        }
        return previous;
    }

    /** Guards every member; never held across a call into the host, not even across a handler's addRef or
        release. */
    std::mutex lock;
    Steinberg::Vst::IComponentHandler* handler = nullptr;
    /** The handler the telling thread is counting for a call, outside the lock. */
    Steinberg::Vst::IComponentHandler* taking = nullptr;
    /** Releases of `taking` owed by swaps made while it was being counted, left to the telling thread. */
    int takingReleases = 0;
    /** The block went out while no handler was set: the next handler is told. */
    bool owedToNext = false;
    bool stopped = false;
    /** Notices asked for and not yet served, and whether the link waits in the telling thread's queue. */
    bool askedToTell = false;
    bool askedIfOwed = false;
    bool queued = false;
};

namespace
{
/** The one thread that tells the hosts of every instance, in the order asked. It belongs to no instance, so no
    release waits for it: a host may close an instance while this thread waits in its call, from the thread the
    call waits for or from inside the call. It is stopped when the library is unloaded or the process ends. */
class NoticeThread
{
public:
    ~NoticeThread()
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            stopping = true;
        }
        wake.notify_all();
        if (worker.joinable())
            worker.join();
    }

    /** Runs `serve` on the thread, after every notice queued before it. Message thread. */
    void Queue (std::function<void()> serve)
    {
        {
            const std::lock_guard<std::mutex> guard (lock);
            if (stopping)
                return;
            queue.push_back (std::move (serve));
            if (! worker.joinable())
            {
                try
                {
                    worker = std::thread ([this] { Run(); });
                }
                catch (const std::system_error&)
                {
                    // No thread to be had now: the notices wait in the queue for the next try.
                    return;
                }
            }
        }
        wake.notify_all();
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> guard (lock);
        while (! stopping)
        {
            if (queue.empty())
            {
                wake.wait (guard);
                continue;
            }
            auto next = std::move (queue.front());
            queue.pop_front();
            guard.unlock();
            next();
            next = nullptr;
            guard.lock();
        }
    }

    std::mutex lock;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    std::thread worker;
    bool stopping = false;
};

NoticeThread& TheNoticeThread()
{
    static NoticeThread thread;
    return thread;
}
} // namespace

Vst3ValuesChanged::Vst3ValuesChanged (std::function<bool()> restoringState)
    : link (std::make_shared<Link>()),
      restoring (std::move (restoringState))
{
}

Vst3ValuesChanged::~Vst3ValuesChanged()
{
    // Stop has run on the message thread already when the instance goes on another one.
    if (juce::MessageManager::existsAndIsCurrentThread())
        Stop();
    else
        SetHandler (nullptr);
}

void Vst3ValuesChanged::SetHandler (Steinberg::FUnknown* newHandler)
{
    Steinberg::Vst::IComponentHandler* queried = nullptr;
    if (newHandler == nullptr
        || newHandler->queryInterface (Steinberg::Vst::IComponentHandler_iid, reinterpret_cast<void**> (&queried))
               != Steinberg::kResultOk)
        queried = nullptr;

    Steinberg::Vst::IComponentHandler* previous = nullptr;
    bool tellNow = false;
    {
        const std::lock_guard<std::mutex> guard (link->lock);
        if (link->stopped && queried != nullptr)
            std::swap (queried, previous);
        else
            previous = link->SwapLocked (queried);
        tellNow = queried != nullptr && link->owedToNext;
    }
    // A call under way holds a reference of its own: the handler lives until it ends.
    if (previous != nullptr)
        previous->release();
    // The message thread decides, since it knows whether a restore is under way.
    if (tellNow)
        triggerAsyncUpdate();
}

void Vst3ValuesChanged::Arm (std::uint64_t published)
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    awaited = published;
    if (! isTimerRunning())
        startTimer (POLL_MS);
}

void Vst3ValuesChanged::Stop()
{
    JUCE_ASSERT_MESSAGE_MANAGER_IS_LOCKED
    stopTimer();
    Steinberg::Vst::IComponentHandler* previous = nullptr;
    {
        const std::lock_guard<std::mutex> guard (link->lock);
        link->stopped = true;
        link->owedToNext = false;
        link->askedToTell = link->askedIfOwed = false;
        previous = link->SwapLocked (nullptr);
    }
    // After `stopped`: no handler set from here on triggers another.
    cancelPendingUpdate();
    if (previous != nullptr)
        previous->release();
}

void Vst3ValuesChanged::timerCallback()
{
    // Waits for the block that sent every report handed over so far, not an earlier one: reports handed over
    // while the notice waited would otherwise be told before they went out, and the host would read the values
    // from before them. The host hands its output changes on before the next look.
    if (sent.load (std::memory_order_acquire) < awaited)
    {
        sentSeen = false;
        return;
    }
    if (! std::exchange (sentSeen, true))
        return;
    sentSeen = false;
    stopTimer();
    if (restoring())
        return;
    if (link->Ask (false))
        TheNoticeThread().Queue ([served = link] { served->Serve(); });
}

void Vst3ValuesChanged::handleAsyncUpdate()
{
    if (restoring())
        link->DropOwed();
    else if (link->Ask (true))
        TheNoticeThread().Queue ([served = link] { served->Serve(); });
}
