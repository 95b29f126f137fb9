/*
 * Puts changes into the deferred queue from other threads, or as probe actions of the test's own,
 * and runs them with a tick. A pending action is identified by its target and its kind: a new one
 * with the same pair replaces the old and goes to the end of the queue. Actions whose control has
 * been freed, or whose queue is destroyed, have no effect. Whatever is added during a tick waits
 * for the next one.
 */
#include "PanelFixture.h"

#include <functional>
#include <thread>

namespace
{
/** Runs `work` on a thread of its own and waits for it: the component operations then take their deferred path. */
void OffMessageThread (const std::function<void()>& work)
{
    // The caller is blocked until the work ends, so no tick can run in between and pending counts
    // read afterwards are exact.
    std::thread (work).join();
}

/** An action that runs a function of the test's own. */
class ProbeAction : public TSUpdaterBase
{
public:
    // Target and kind are chosen by the test because they decide which pending action this one
    // replaces.
    ProbeAction (KXComponent* target, int kind, std::function<void()> onRun)
        : TSUpdaterBase (target), kind (kind), run (std::move (onRun))
    {
    }

    int Type() const override { return kind; }
    bool DoAction() override
    {
        // An empty function is allowed, for probes that only need to occupy a place in the queue.
        if (run)
            run();
        return true;
    }
    // The copy shares the captured references of the original function, so running it would write
    // to the same test variables.
    std::unique_ptr<TSUpdaterBase> Copy() const override { return std::make_unique<ProbeAction> (target.get(), kind, run); }

private:
    int kind;
    std::function<void()> run;
};
} // namespace

TEST_F (PanelTest, ChangesOfOneKindForOneControlShrinkToTheLatest)
{
    const auto handle = MakeKnob ("flood");
    auto* knob = Knob (handle);
    knob->setBounds (10, 10, 40, 40);

    struct Case
    {
        const char* what;
        std::function<void()> changes;
        int pending;
        std::function<void()> check;
    };
    // The pending number counts kinds, not calls: hiding and moving leave two actions, while
    // hiding and then showing leave one whose result is the later call. The repaint case checks
    // only that two areas share one action.
    const Case cases[] = {
        { "value twice", [knob] { knob->thread_safe_SetComponentValue (0.3, true, false, false, false);
                                  knob->thread_safe_SetComponentValue (0.6, true, false, false, false); },
          1, [knob] { EXPECT_DOUBLE_EQ (knob->getValue(), 0.6); } },
        { "hide then move", [knob] { knob->SetVisible (false); knob->SetPosition (70, 80); },
          2, [knob] { EXPECT_FALSE (knob->isVisible()); EXPECT_EQ (knob->getPosition(), juce::Point<int> (70, 80)); } },
        { "hide then show", [knob] { knob->SetVisible (false); knob->SetVisible (true); },
          1, [knob] { EXPECT_TRUE (knob->isVisible()); } },
        { "disable then enable", [knob] { knob->SetEnabled (false); knob->SetEnabled (true); },
          1, [knob] { EXPECT_TRUE (knob->isEnabled()); } },
        { "two repaint areas", [knob] { knob->thread_safe_repaint ({ 0, 0, 5, 5 }, false);
                                        knob->thread_safe_repaint ({ 5, 5, 5, 5 }, false); },
          1, [] {} },
    };
    for (const auto& c : cases)
    {
        // Run off the message thread, where these calls are queued; made here, the changes would
        // not wait for the tick.
        OffMessageThread (c.changes);
        EXPECT_EQ (Queue().NumPending(), c.pending) << c.what;
        Tick();
        EXPECT_EQ (Queue().NumPending(), 0) << c.what;
        c.check();
    }
    EXPECT_EQ (Record (handle).timesHeard, 0) << "widget updates reached the module";
}

TEST_F (PanelTest, ReplacementComparesTargetAndKindAndMovesTheChangeToTheEnd)
{
    auto* first = Knob (MakeKnob ("first"));
    auto* second = Knob (MakeKnob ("second"));
    std::vector<juce::String> order;
    // The label is captured by value and the order list by reference, so each probe records its
    // own name when it runs, not when it is queued.
    auto probe = [&order] (KXComponent* target, int kind, const char* label) {
        return std::make_unique<ProbeAction> (target, kind, [&order, label] { order.push_back (label); });
    };

    Queue().AddThreadSafeAction (probe (first, 2, "first value A"));
    Queue().AddThreadSafeAction (probe (second, 2, "second value"));
    Queue().AddThreadSafeAction (probe (first, 0, "first repaint"));
    Queue().AddThreadSafeAction (probe (nullptr, 0, "plain repaint A"));
    // Replaces "first value A" but joins at the end, behind the first repaint. The second knob's
    // value has the same kind and the first repaint the same target, yet both stay, as only one
    // half of the pair matches.
    Queue().AddThreadSafeAction (probe (first, 2, "first value B"));
    // Two null targets count as equal, so this replaces "plain repaint A" and four of the six
    // probes remain.
    Queue().AddThreadSafeAction (probe (nullptr, 0, "plain repaint B"));
    EXPECT_EQ (Queue().NumPendingFor (first, 2), 1);

    Tick();
    EXPECT_EQ (order, (std::vector<juce::String> { "second value", "first repaint", "first value B", "plain repaint B" }));
}

TEST_F (PanelTest, AQueuedValueWinsOverADirectOneMadeInTheSameTick)
{
    auto* knob = Knob (MakeKnob ("race"));
    OffMessageThread ([knob] { knob->thread_safe_SetComponentValue (0.4, true, false, false, false); });
    // Set directly, so it shows at once but leaves the queued 0.4 in place. The tick then applies
    // that value, although it was made earlier.
    knob->SetComponentValue (0.9, true, false, false);
    EXPECT_DOUBLE_EQ (knob->getValue(), 0.9);
    Tick();
    EXPECT_DOUBLE_EQ (knob->getValue(), 0.4);
}

TEST_F (PanelTest, OffTheMessageThreadTheModuleHearsAtOnceAndTheWidgetAtTheTick)
{
    const auto handle = MakeKnob ("heard", 0.0, 10.0);
    auto* knob = Knob (handle);
    // The third flag asks for the module to be told, which happens on the calling thread: 0.5 of
    // 0..10 arrives as 5.0 before the widget has moved.
    OffMessageThread ([knob] { knob->thread_safe_SetComponentNormalizedValue (0.5, true, true, false); });
    EXPECT_EQ (Record (handle).timesHeard, 1);
    EXPECT_DOUBLE_EQ (Record (handle).lastHeard, 5.0);
    EXPECT_DOUBLE_EQ (knob->getValue(), 0.0);

    Tick();
    EXPECT_DOUBLE_EQ (knob->getValue(), 5.0);
    EXPECT_EQ (Record (handle).timesHeard, 1) << "the widget update was reported again";
}

TEST_F (PanelTest, ActionsOfAFreedControlDoNothing)
{
    const auto handle = MakeKnob ("gone");
    auto* knob = Knob (handle);
    // Four kinds of change, so nothing is replaced and four actions are pending when the knob is
    // freed.
    OffMessageThread ([knob] {
        knob->thread_safe_SetComponentValue (0.5, true, false, false, false);
        knob->SetVisible (false);
        knob->thread_safe_repaint ({}, true);
        knob->thread_safe_notifyhostofparameterchange();
    });
    EXPECT_EQ (Queue().NumPending(), 4);

    // From here on `knob` dangles, so the rest of the test goes through the queue and the record
    // only.
    host->ModuleComponent_FreeComponent (handle);
    Tick();
    // The tick still takes the orphaned actions out, so they do not pile up in the queue.
    EXPECT_EQ (Queue().NumPending(), 0);
    EXPECT_EQ (Record (handle).timesHeard, 0);
}

TEST_F (PanelTest, AnActionQueuedWhileTheQueueRunsWaitsForTheNextTick)
{
    int secondRuns = 0;
    auto* knob = Knob (MakeKnob ("chain"));
    Queue().AddThreadSafeAction (std::make_unique<ProbeAction> (knob, 2, [this, knob, &secondRuns] {
        // Added while the tick is running its actions. Leaving it for the next tick means an
        // action that queues a successor each time cannot keep a single tick going forever.
        Queue().AddThreadSafeAction (std::make_unique<ProbeAction> (knob, 3, [&secondRuns] { ++secondRuns; }));
    }));

    Tick();
    EXPECT_EQ (secondRuns, 0);
    EXPECT_EQ (Queue().NumPending(), 1);
    Tick();
    EXPECT_EQ (secondRuns, 1);
}

TEST_F (PanelTest, AQueueThatGoesDropsItsActionsWithoutRunningThem)
{
    bool ran = false;
    {
        // A queue of its own that no tick serves, so its destruction at the end of the block is
        // the only thing that could run the action. `ran` is declared outside and outlives it.
        ThreadSafeCorvaneComponentManager queue;
        queue.AddThreadSafeAction (std::make_unique<ProbeAction> (nullptr, 0, [&ran] { ran = true; }));
        EXPECT_EQ (queue.NumPending(), 1);
    }
    EXPECT_FALSE (ran);
}

TEST_F (PanelTest, ForcedRepaintIsDeferredEvenOnTheMessageThread)
{
    auto* knob = Knob (MakeKnob ("painted"));
    // Without the force flag a repaint on the message thread goes straight to the widget and
    // leaves nothing pending.
    knob->thread_safe_repaint ({}, false);
    EXPECT_EQ (Queue().NumPending(), 0);
    knob->thread_safe_repaint ({}, true);
    EXPECT_EQ (Queue().NumPendingFor (knob, TSUpdaterBase::KIND_REPAINT), 1);
}
