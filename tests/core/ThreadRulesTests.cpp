/*
 * Checks the counters that record user interface access from a wrong thread and message-thread
 * work done inside an audio block. A table drives one check through combinations of thread, block
 * mark and message manager lock, and compares the growth of the counters with what each row
 * expects. The other tests cover the block mark itself, which is kept per thread, and the answer
 * to which thread is the message thread while that role moves between threads.
 */
#include "core/base/ThreadRules.h"

#include "support/TempHome.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <thread>

namespace
{
/** The breaches counted while `action` runs. */
template <typename Action>
ThreadRules::Breaches BreachesOf (Action&& action)
{
    // The counters run on from one row to the next, so a breach is measured as the difference
    // between two readings, not as a total.
    const auto before = ThreadRules::CountBreaches();
    action();
    const auto after = ThreadRules::CountBreaches();
    ThreadRules::Breaches counted;
    counted.inAudioBlock = after.inAudioBlock - before.inAudioBlock;
    counted.offMessageThread = after.offMessageThread - before.offMessageThread;
    return counted;
}
} // namespace

TEST (ThreadRules, CountEachKindOfBreachAndNameItsPlace)
{
    const struct
    {
        const char* name;
        bool inBlock, onOtherThread, withMessageManagerLock, componentAccess;
        // A row expects one breach at most: component access inside a block on another thread
        // counts 1 and 0, since the block breach is counted in place of the off-thread one.
        long expectedInBlock, expectedOffThread;
    } cases[] = {
        { "component on the message thread", false, false, false, true, 0, 0 },
        { "component inside a block on the message thread", true, false, false, true, 1, 0 },
        { "component inside a block on an audio thread", true, true, false, true, 1, 0 },
        { "component on a host thread", false, true, false, true, 0, 1 },
        { "component on a thread holding the message manager's lock", false, true, true, true, 0, 0 },
        { "message-thread path on the message thread", false, false, false, false, 0, 0 },
        { "message-thread path inside a block", true, false, false, false, 1, 0 },
        { "message-thread path on a host thread, outside blocks", false, true, false, false, 0, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Lock and block live until the lambda returns, so both are in force during the check.
        // They end in reverse order, the block first and then the lock.
        const auto check = [&c] {
            std::unique_ptr<juce::MessageManagerLock> lock;
            if (c.withMessageManagerLock)
                lock = std::make_unique<juce::MessageManagerLock>();
            std::unique_ptr<ThreadRules::ScopedAudioBlock> block;
            if (c.inBlock)
                block = std::make_unique<ThreadRules::ScopedAudioBlock>();
            if (c.componentAccess)
                ThreadRules::CheckComponentAccess ("ThreadRulesTests::component");
            else
                ThreadRules::CheckOutsideAudioBlock ("ThreadRulesTests::path");
        };

        const auto counted = BreachesOf ([&] {
            if (! c.onOtherThread)
            {
                check();
                return;
            }
            // The message thread keeps dispatching, so that the other thread can take the message manager's lock.
            std::atomic<bool> done { false };
            // The flag is set only after check has returned, so pumping goes on until the lock has
            // been both taken and given back.
            std::thread other ([&] { check(); done = true; });
            PumpMessagesUntil ([&] { return done.load(); });
            other.join();
        });
        EXPECT_EQ (counted.inAudioBlock, c.expectedInBlock);
        EXPECT_EQ (counted.offMessageThread, c.expectedOffThread);
        // Rows without a breach skip this, as LatestBreach may still name the place from an
        // earlier row.
        if (c.expectedInBlock + c.expectedOffThread > 0)
        {
            EXPECT_STREQ (ThreadRules::LatestBreach(),
                          c.componentAccess ? "ThreadRulesTests::component" : "ThreadRulesTests::path");
        }
    }
}

TEST (ThreadRules, TheBlockMarkNestsAndBelongsToItsThread)
{
    EXPECT_FALSE (ThreadRules::IsRunningAudioBlock());
    {
        const ThreadRules::ScopedAudioBlock outer;
        {
            const ThreadRules::ScopedAudioBlock inner;
            EXPECT_TRUE (ThreadRules::IsRunningAudioBlock());
        }
        EXPECT_TRUE (ThreadRules::IsRunningAudioBlock()) << "the outer block still runs";
        // Starts as true, so the test passes only if the other thread really wrote false.
        bool markedElsewhere = true;
        std::thread ([&] { markedElsewhere = ThreadRules::IsRunningAudioBlock(); }).join();
        EXPECT_FALSE (markedElsewhere);
    }
    EXPECT_FALSE (ThreadRules::IsRunningAudioBlock());
}

// The VST3 wrapper moves the message thread to the host's as an editor attaches, while other threads (a host's save)
// ask where it is, the project's checks and JUCE's alike: the answer follows each move, on every thread, read without
// a race.
TEST (ThreadRules, TheMessageThreadFollowsAWrapperMovingIt)
{
    auto* messageManager = juce::MessageManager::getInstance();
    ASSERT_TRUE (ThreadRules::IsMessageThread());

    std::atomic<bool> moving { true };
    // The asking thread loops until this is above zero, so it asks at least once even if all the
    // moves are over before it first runs.
    std::atomic<long> asked { 0 };
    std::thread asking ([&] {
        // Never the message thread, wherever it moves meanwhile.
        while (moving || asked == 0)
        {
            EXPECT_FALSE (ThreadRules::IsMessageThread());
            EXPECT_FALSE (messageManager->isThisTheMessageThread());
            EXPECT_FALSE (messageManager->currentThreadHasLockedMessageManager());
            ++asked;
        }
    });

    for (int move = 0; move < 20; ++move)
    {
        bool thereMessageThread = false, thereJuceMessageThread = false, thereLocked = false;
        std::thread host ([&] {
            messageManager->setCurrentThreadAsMessageThread();
            thereMessageThread = ThreadRules::IsMessageThread();
            thereJuceMessageThread = messageManager->isThisTheMessageThread();
            // The message thread counts as holding the lock without taking one, so this turns true
            // with the move alone.
            thereLocked = messageManager->currentThreadHasLockedMessageManager();
        });
        // The join makes the three plain bools readable here. The role stays with the ended thread
        // until this one takes it back below.
        host.join();
        EXPECT_TRUE (thereMessageThread);
        EXPECT_TRUE (thereJuceMessageThread);
        EXPECT_TRUE (thereLocked);
        EXPECT_FALSE (ThreadRules::IsMessageThread());
        EXPECT_FALSE (messageManager->isThisTheMessageThread());
        EXPECT_FALSE (messageManager->currentThreadHasLockedMessageManager());
        messageManager->setCurrentThreadAsMessageThread();
        EXPECT_TRUE (ThreadRules::IsMessageThread());
        EXPECT_TRUE (messageManager->isThisTheMessageThread());
    }
    // Must come before the join, as the asking thread ends only once this is false.
    moving = false;
    asking.join();
    EXPECT_GT (asked.load(), 0);
}
