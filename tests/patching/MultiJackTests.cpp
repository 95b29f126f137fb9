/*
 * Tests multi-jacks, which hold a group of jacks and open into a platter: growing and shrinking as
 * cables come and go, undo, the platter's layout and animation, drags and quick connect. The
 * fixture's module answers a request for a jack from inside the call, so jack counts can be
 * checked straight after plugging. Removed jacks wait in a pending list and animations run on
 * timers, so checks on their end pump messages first. Tests that need the final layout at once
 * switch the platter animation off and back on afterwards.
 */
#include "MultiJackFixture.h"

#include "patching/MultiJackUndo.h"

#include <algorithm>
#include <atomic>
#include <thread>

TEST_F (MultiJackTest, GrowsWhenFullAndShrinksWhenTooFree)
{
    auto* outs = MakeMultiJack ("outs", JACK_SIGNAL_PARTNER, 100, 100, 2);
    ASSERT_NE (outs, nullptr);
    EXPECT_EQ (outs->GetNumJacks(), 2);
    EXPECT_EQ (outs->GetJack (0)->name, "outs");
    EXPECT_FALSE (outs->GetJack (0)->isVisible());

    std::vector<KXJack*> ins;
    for (int i = 0; i < 9; ++i)
        ins.push_back (MakeJack ("in" + std::to_string (i), JACK_SIGNAL, 400, 10 + 45 * i));

    // Plugging the last free jack asks the module for another one.
    for (int i = 0; i < 8; ++i)
        ASSERT_NE (Cables().AddAndConnectCable (outs->GetNextEmptyJack()->id, ins[(size_t) i]->id, false), nullptr);
    // The first plug leaves one of the two jacks free. From the second on, each takes the last
    // free jack and one is added, so k cables mean k + 1 jacks: 8 give 9.
    EXPECT_EQ (outs->GetNumJacks(), 9);
    EXPECT_EQ (outs->CountFree(), 1);

    // Pulling cables out removes jacks while more than 6 remain and two are free.
    auto& cables = Cables().GetCables();
    // Eight cables on nine jacks become seven, which makes two free and removes one jack. The
    // index stays 0 because the list moves up after each deletion.
    Cables().DeleteCable (cables[0]->id, false);
    EXPECT_EQ (outs->GetNumJacks(), 8);
    // The removed jack leaves the multi-jack at once, but the object is kept for later deletion
    // instead of being destroyed inside the call.
    EXPECT_EQ (outs->pendingDeletion.size(), 1);
    Cables().DeleteCable (cables[0]->id, false);
    Cables().DeleteCable (cables[0]->id, false);
    EXPECT_EQ (outs->GetNumJacks(), 6);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return outs->pendingDeletion.isEmpty(); }));
    // Now four cables sit on six jacks. Two are free, but six is the floor, so nothing more is
    // removed.
    Cables().DeleteCable (cables[0]->id, false);
    EXPECT_EQ (outs->GetNumJacks(), 6);
}

TEST_F (MultiJackTest, UndoingARemovalBringsTheJackBackAtItsPlace)
{
    auto* outs = MakeMultiJack ("outs", JACK_SIGNAL_PARTNER, 100, 100, 8);
    auto& undo = Core().GetUndoManager();
    auto* jack = outs->GetJack (3);
    // The handle is what identifies the jack across undo and redo, as undo puts a new object under
    // the old handle.
    const auto handle = jack->id;

    // Starts a step of its own, so the undo below takes back the removal and nothing before it.
    undo.beginNewTransaction ("Remove");
    outs->RemoveJack (handle, true);
    EXPECT_EQ (outs->GetNumJacks(), 7);
    EXPECT_EQ (outs->IndexOf (jack), -1);
    ASSERT_TRUE (undo.undo());
    ASSERT_EQ (outs->GetNumJacks(), 8);
    EXPECT_EQ (outs->GetJack (3)->id, handle);
    EXPECT_EQ (Container().GetKXComponent (handle).get(), outs->GetJack (3));
    ASSERT_TRUE (undo.redo());
    EXPECT_EQ (outs->GetNumJacks(), 7);

    // Without a multi-jack of that name the record fails and changes nothing.
    MultiJackUndo orphan (&Core(), MultiJackUndo::REMOVE_JACK, outs->GetJack (0));
    orphan.multiJackName = "gone";
    // The first perform reports success without looking anything up, because a record is made for
    // a removal that is carried out already. The second is the first to search for the name, and
    // fails.
    EXPECT_TRUE (orphan.perform());
    EXPECT_FALSE (orphan.perform());
    EXPECT_FALSE (orphan.undo());
    EXPECT_EQ (outs->GetNumJacks(), 7);
}

TEST_F (MultiJackTest, PlatterGeometry)
{
    struct Case
    {
        int jacks;
        juce::Rectangle<int> platter;
    };
    const juce::Rectangle<int> home (200, 200, 30, 30), limit (0, 0, 700, 450);
    for (const auto& c : { Case { 8, { 158, 158, 114, 114 } }, Case { 7, { 165, 165, 100, 100 } },
                           Case { 6, { 170, 170, 90, 90 } }, Case { 3, { 170, 170, 90, 90 } } })
    {
        SCOPED_TRACE (c.jacks);
        // Each platter is centred on (215, 215), the middle of the closed multi-jack, and measures
        // twice the ring's radius plus one jack: 2 * 42 + 30 = 114 for eight, 2 * 35 + 30 = 100
        // for seven. Three jacks get the same 90 as six, so the ring stops shrinking there.
        EXPECT_EQ (KXMultiJack::PlatterBounds (home, 30, 30, c.jacks, limit), c.platter);
    }
    // Centred on (25, 20), a platter of 90 would begin at (-20, -25); it is moved back inside the
    // limit.
    EXPECT_EQ (KXMultiJack::PlatterBounds ({ 10, 5, 30, 30 }, 30, 30, 6, limit).getTopLeft(), juce::Point<int> (0, 0));
    // Here the centre is (695, 445) and the platter would end at (740, 490), beyond the limit of
    // (700, 450).
    EXPECT_EQ (KXMultiJack::PlatterBounds ({ 680, 430, 30, 30 }, 30, 30, 6, limit).getBottomRight(),
               juce::Point<int> (700, 450));
}

TEST_F (MultiJackTest, OpenPlatterPlacesFreeJacksCounterClockwise)
{
    // Without animation the platter reaches its final bounds inside the call, so no messages need
    // to run before the checks.
    Cables().Prefs().bDoJackPlatterAnimations = false;
    auto* outs = MakeMultiJack ("outs", JACK_SIGNAL_PARTNER, 200, 200, 8);
    outs->AnimateToPlatter (false);
    EXPECT_TRUE (outs->platterOpen);
    EXPECT_FALSE (outs->animating);
    EXPECT_EQ (outs->getBounds(), juce::Rectangle<int> (158, 158, 114, 114));
    EXPECT_TRUE (outs->GetJack (0)->isVisible());
    // R = 42: slot 0 at the right, (84, 42); J_k takes slot n - k.
    EXPECT_EQ (outs->GetJack (0)->getPosition(), juce::Point<int> (84, 42));
    const float step = 2.0f * 3.1415927f / 8.0f;
    for (int k = 1; k < 8; ++k)
    {
        // Angles run clockwise from the top. Jack 1 takes slot 7: 90 + 7 * 45 = 405 degrees, the
        // same as 45, which is the upper right.
        const float a = 3.1415927f / 2.0f + (float) (8 - k) * step;
        // The casts truncate towards zero, as the layout does. For jack 1, 42 * sin 45 is 29.7 and
        // becomes 29, giving (71, 13); rounding would miss by a pixel.
        const juce::Point<int> expected (42 + (int) (42.0f * std::sin (a)), 42 - (int) (42.0f * std::cos (a)));
        EXPECT_EQ (outs->GetJack (k)->getPosition(), expected) << k;
    }
    outs->AnimateToNormal();
    EXPECT_FALSE (outs->platterOpen);
    EXPECT_EQ (outs->getBounds(), juce::Rectangle<int> (200, 200, 30, 30));
    EXPECT_FALSE (outs->GetJack (0)->isVisible());
    Cables().Prefs().bDoJackPlatterAnimations = true;
}

TEST_F (MultiJackTest, ConnectedJacksTakeTheSlotOnTheSideOfTheirCable)
{
    Cables().Prefs().bDoJackPlatterAnimations = false;
    auto* outs = MakeMultiJack ("outs", JACK_SIGNAL_PARTNER, 200, 200, 8);
    // The open platter's centre is (215, 215). A cable exactly one slot step from a slot is a tie that single
    // precision may settle either way, so the partners lie a little off the axes, away from the slot before.
    struct Case
    {
        const char* partner;
        juce::Point<int> at, slot;
    };
    const Case cases[] = { { "left", { 20, 195 }, { 0, 42 } }, { "right", { 600, 203 }, { 84, 42 } },
                           { "below", { 193, 450 }, { 42, 84 } } };
    std::vector<KXJack*> plugged;
    for (const auto& c : cases)
    {
        auto* partner = MakeJack (c.partner, JACK_SIGNAL, c.at.x, c.at.y);
        auto* cable = Plug (*outs, *partner);
        ASSERT_NE (cable, nullptr);
        // Plug passes the multi-jack's own jack first, so it is the cable's first end.
        plugged.push_back (cable->getJack1 (false));
    }
    outs->AnimateToPlatter (false);
    for (size_t i = 0; i < plugged.size(); ++i)
    {
        SCOPED_TRACE (cases[i].partner);
        // On the ring of radius 42 the slots are left at x = 42 - 42 = 0, right at x = 42 + 42 =
        // 84 and below at y = 84. By index alone the first three jacks would sit at the right, the
        // upper right and the top, so these positions can come only from the cables.
        EXPECT_EQ (plugged[i]->getPosition(), cases[i].slot);
    }
    outs->AnimateToNormal();
    Cables().Prefs().bDoJackPlatterAnimations = true;
}

TEST_F (MultiJackTest, DropOnMultiJackUsesItsNextEmptyJack)
{
    auto* outs = MakeMultiJack ("outs", JACK_SIGNAL_PARTNER, 100, 100, 2);
    auto* ins = MakeMultiJack ("ins", JACK_SIGNAL, 400, 100, 2);
    auto& undo = Core().GetUndoManager();
    undo.clearUndoHistory();

    // A drag from the closed multi-jack starts at its first jack and drops on the other's next empty jack.
    const auto down = outs->getLocalBounds().getCentre().toFloat();
    // In the coordinates of `outs`, because the component that took the press also receives the
    // drag and the release. With the two 300 pixels apart, the press at (15, 15) gives a target of
    // (315, 15).
    const auto target = outs->getLocalPoint (ins, ins->getLocalBounds().getCentre()).toFloat();
    outs->mouseDown (MouseAt (*outs, down, down));
    outs->mouseDrag (MouseAt (*outs, (down + target) * 0.5f, down));
    outs->mouseDrag (MouseAt (*outs, target, down));
    outs->mouseUp (MouseAt (*outs, target, down));

    ASSERT_EQ (Cables().GetCables().size(), 1);
    auto* cable = Cables().GetCables()[0];
    // The jack dropped on becomes the first end and the jack the drag started from the second, the
    // reverse of the order Plug gives.
    EXPECT_EQ (cable->getJack1 (false), ins->GetJack (0));
    EXPECT_EQ (cable->getJack2 (false), outs->GetJack (0));
    // Copied now, since the undo below deletes this cable and the pointer must not be used
    // afterwards.
    const auto colour = cable->colour;

    // The record finds its ends again by multi-jack name and index.
    ASSERT_TRUE (undo.undo());
    EXPECT_TRUE (Cables().GetCables().isEmpty());
    ASSERT_TRUE (undo.redo());
    ASSERT_EQ (Cables().GetCables().size(), 1);
    EXPECT_EQ (Cables().GetCables()[0]->getJack1 (false), ins->GetJack (0));
    EXPECT_EQ (Cables().GetCables()[0]->colour, colour);
}

TEST_F (MultiJackTest, RefusedJackMakesNoConnection)
{
    auto* outs = MakeMultiJack ("outs", JACK_SIGNAL_PARTNER, 100, 100, 1);
    auto* in = MakeJack ("in", JACK_SIGNAL, 400, 100);
    // Set after MakeMultiJack, which needs the module to supply the first jack.
    multiRecords.back()->refuse = true;
    // Takes the only jack, so the module is asked for another and refuses. The cable that caused
    // the request stays connected all the same.
    ASSERT_NE (Cables().AddAndConnectCable (outs->GetNextEmptyJack()->id, in->id, false), nullptr);
    EXPECT_EQ (outs->GetNumJacks(), 1);
    // With no jack to be had the result is null, so callers have to check it before reading a
    // handle.
    EXPECT_EQ (outs->GetNextEmptyJack(), nullptr);
    EXPECT_EQ (Cables().GetCables().size(), 1);
}

TEST_F (MultiJackTest, GrowAndShrinkSequencesWithAModuleAnsweringThroughTheHost)
{
    // The module makes each new jack from inside operation 52; in the second run it also frees each removed jack
    // from inside operation 53, which must find no such handle any more.
    struct Step
    {
        // Cables to plug, cables to pull, and the jacks expected once both are done.
        int plug, unplug, jacks;
    };
    // Cables in place after the steps are 8, 5, 7, 0 and 7. Growing keeps one jack free, so 8
    // cables give 9 jacks and 7 give 8; shrinking stops at 6, even with no cable left.
    const Step steps[] = { { 8, 0, 9 }, { 0, 3, 6 }, { 2, 0, 8 }, { 0, 7, 6 }, { 7, 0, 8 } };
    for (const bool freeOnRemove : { false, true })
    {
        SCOPED_TRACE (freeOnRemove ? "module frees removed jacks" : "plain module");
        // The first run's multi-jack still exists, so the second one gets a name of its own.
        auto* outs = MakeMultiJack (freeOnRemove ? "outs2" : "outs1", JACK_SIGNAL_PARTNER, 100, 100, 2);
        multiRecords.back()->freeOnRemove = freeOnRemove;
        std::vector<KXJack*> ins;
        for (int i = 0; i < 8; ++i)
            ins.push_back (MakeJack ("in" + std::to_string (i), JACK_SIGNAL, 400 + (freeOnRemove ? 100 : 0), 10 + 45 * i));

        std::vector<juce::int64> removed;
        for (const auto& step : steps)
        {
            SCOPED_TRACE (std::to_string (step.plug) + " plugged, " + std::to_string (step.unplug) + " pulled");
            // A round plugs the first input without a cable and then stops looking. Eight inputs
            // suffice, as no step has more than eight cables in place.
            for (int i = 0; i < step.plug; ++i)
                for (auto* in : ins)
                    if (in->GetCable() == nullptr)
                    {
                        ASSERT_NE (Plug (*outs, *in), nullptr);
                        break;
                    }
            for (int i = 0; i < step.unplug; ++i)
                for (auto* in : ins)
                    if (auto* cable = in->GetCable())
                    {
                        const auto before = outs->GetNumJacks();
                        // Read before the deletion, after which the cable is gone. Its first end
                        // is the multi-jack's jack, the one that is removed when the multi-jack
                        // shrinks.
                        const auto jackId = cable->jackId1;
                        Cables().DeleteCable (cable->id, true);
                        // Some pulls remove no jack, namely those at the floor of six, so a handle
                        // is noted only when the count drops.
                        if (outs->GetNumJacks() < before)
                            removed.push_back (jackId);
                        break;
                    }
            EXPECT_EQ (outs->GetNumJacks(), step.jacks);
            EXPECT_GE (outs->CountFree(), 1);

            // Every jack of the list is found by its handle; a removed one nowhere.
            for (int i = 0; i < outs->GetNumJacks(); ++i)
            {
                auto* jack = outs->GetJack (i);
                ASSERT_NE (jack, nullptr);
                EXPECT_EQ (Container().GetKXComponent (jack->id).get(), jack);
                EXPECT_EQ (Cables().FindJack (jack->id), jack);
            }
            // The list keeps growing over the steps, so this also shows that jacks added later do
            // not take over a removed jack's handle.
            for (auto handle : removed)
            {
                EXPECT_EQ (Container().GetKXComponent (handle).get(), nullptr);
                EXPECT_EQ (Cables().FindJack (handle), nullptr);
            }
        }
        // Guards against the lookups above passing because nothing was removed. A run should lose
        // five jacks, three in the second step and two in the fourth.
        EXPECT_FALSE (removed.empty());
        ASSERT_TRUE (PumpMessagesUntil ([&] { return outs->pendingDeletion.isEmpty(); }));
        // The module must hear of each removal exactly once, also when it frees the jack from
        // inside that request.
        EXPECT_EQ (std::count (module.log.begin(), module.log.end(), "remove jack"), (long) removed.size());
        Cables().DeleteAll();
        // The second run counts the same journal entries, so it has to start from an empty
        // journal.
        module.log.clear();
    }
}

TEST_F (MultiJackTest, UndoingADisconnectBringsBackTheJackUnderItsOldHandle)
{
    auto* outs = MakeMultiJack ("outs", JACK_SIGNAL_PARTNER, 100, 100, 2);
    std::vector<KXJack*> ins;
    for (int i = 0; i < 8; ++i)
        ins.push_back (MakeJack ("in" + std::to_string (i), JACK_SIGNAL, 400, 10 + 45 * i));
    for (auto* in : ins)
        ASSERT_NE (Plug (*outs, *in), nullptr);
    ASSERT_EQ (outs->GetNumJacks(), 9);

    // Pulling the cable of jack 2 removes that jack: one step with the disconnect.
    auto& undo = Core().GetUndoManager();
    undo.beginNewTransaction ("Disconnect");
    auto* jack = outs->GetJack (2);
    const auto handle = jack->id;
    // The partner is looked up through the cable, so this has to happen before the cable is
    // deleted.
    auto* in = dynamic_cast<KXJack*> (jack->GetCable()->getJack2 (false));
    ASSERT_NE (in, nullptr);
    Cables().DeleteCable (jack->GetCable()->id, true);
    ASSERT_EQ (outs->GetNumJacks(), 8);
    // The old jack object still exists here. No messages are pumped before the undo, so that old
    // and new overlap.
    ASSERT_EQ (outs->pendingDeletion.size(), 1);

    // Undone before the removed jack is deleted: only the re-created one answers to the handle, back at index 2 and
    // plugged into its old partner.
    ASSERT_TRUE (undo.undo());
    ASSERT_EQ (outs->GetNumJacks(), 9);
    auto* back = outs->GetJack (2);
    // As the old object is still waiting for deletion, its address cannot have been reused, and a
    // different pointer proves a new jack.
    EXPECT_NE (back, jack);
    EXPECT_EQ (back->id, handle);
    EXPECT_EQ (back->getComponentID(), juce::String (handle));
    EXPECT_EQ (Container().GetKXComponent (handle).get(), back);
    EXPECT_EQ (Cables().FindJack (handle), back);
    ASSERT_NE (back->GetCable(), nullptr);
    // Both ends must point at one and the same cable object, not merely each have a cable.
    EXPECT_EQ (back->GetCable(), in->GetCable());
    // The registry is sorted by handle without duplicates. The jack that came back has to go in at
    // its old place; appending it would break the order.
    for (int i = 1; i < Container().GetNumKXComponents(); ++i)
        EXPECT_LT (Container().GetKXComponentAt (i - 1)->id, Container().GetKXComponentAt (i)->id);

    ASSERT_TRUE (undo.redo());
    EXPECT_EQ (outs->GetNumJacks(), 8);
    EXPECT_EQ (in->GetCable(), nullptr);
    EXPECT_EQ (Container().GetKXComponent (handle).get(), nullptr);
    // Both the first removed jack and the one removed again by the redo are cleared away once
    // messages run.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return outs->pendingDeletion.isEmpty(); }));
}

TEST_F (MultiJackTest, HandleLookupsFromAnotherThreadNeverMiss)
{
    // A spare handle below every jack's, so each change moves the jack across the whole registry.
    auto* spareJack = MakeJack ("spare", JACK_SIGNAL, 600, 400);
    const auto spare = spareJack->id;
    // Frees the handle, so that it is valid but unused and the moving jack can borrow it.
    FreeJack (spareJack);
    auto* outs = MakeMultiJack ("outs", JACK_SIGNAL_PARTNER, 100, 100, 8);
    for (int i = 0; i < 6; ++i)
        MakeJack ("in" + std::to_string (i), JACK_SIGNAL, 400, 10 + 45 * i);
    auto* moving = outs->GetJack (5);
    const auto own = moving->id;
    std::vector<juce::int64> others;
    // Gathered before the reader starts and unchanged from then on, so the reader can go through
    // it without a lock. The moving jack is left out because its handle is meant to change.
    for (int i = 0; i < Container().GetNumKXComponents(); ++i)
        if (auto* component = Container().GetKXComponentAt (i).get(); component != moving)
            others.push_back (component->id);

    // `changes` is odd while a change runs. Looking for the jack under its own handle, the spare and its own again
    // finds it whenever at most one change overlaps the looks, if each change is one step.
    std::atomic<bool> stop { false };
    std::atomic<int> changes { 0 }, otherMisses { 0 }, movingMisses { 0 }, lookups { 0 };
    std::thread reader ([&] {
        auto found = [&] (juce::int64 handle) { return Container().WithKXComponent (handle, [] (KXComponent&) {}); };
        while (! stop.load())
        {
            for (auto handle : others)
                if (! found (handle))
                    ++otherMisses;
            const int before = changes.load();
            // Three looks are enough for one change. If the jack goes from `own` to `spare` just
            // before the first look, the second finds it; if it comes back between looks that both
            // missed it, the third does.
            const bool seen = found (own) || found (spare) || found (own);
            const int after = changes.load();
            // Counts the changes that ran at some time between the two readings. From 2 to 4 gives
            // 0 + 3 / 2 = 1, a single whole change. From 3 to 6 gives 1 + 3 / 2 = 2: the one
            // already running and the next. With two or more a miss is possible without any fault,
            // so it is not counted.
            const int overlapping = (before % 2) + (after - before - (before % 2) + 1) / 2;
            if (! seen && overlapping <= 1)
                ++movingMisses;
            ++lookups;
        }
    });
    // An even number of rounds, so the last one, with i = 3999, gives the jack its own handle
    // back.
    for (int i = 0; i < 4000; ++i)
    {
        ++changes;
        moving->SetID (i % 2 == 0 ? spare : own, true);
        ++changes;
        std::this_thread::yield();
    }
    // Keeps the reader going until it has made a fair number of rounds, even if its thread started
    // late; otherwise the zero misses below could mean that it hardly looked.
    while (lookups.load() < 1000)
        std::this_thread::yield();
    stop = true;
    // The reader uses locals of this test by reference, so it must have ended before they go out
    // of scope, and the counters are final only then.
    reader.join();

    EXPECT_EQ (otherMisses.load(), 0);
    EXPECT_EQ (movingMisses.load(), 0);
    EXPECT_EQ (moving->id, own);
    EXPECT_EQ (Container().GetKXComponent (own).get(), moving);
    EXPECT_EQ (Container().GetKXComponent (spare).get(), nullptr);
}

TEST_F (MultiJackTest, ShiftDragTakesEveryCableAlong)
{
    auto* outs = MakeMultiJack ("outs", JACK_SIGNAL_PARTNER, 100, 100, 2);
    auto* outs2 = MakeMultiJack ("outs2", JACK_SIGNAL_PARTNER, 100, 300, 2);
    std::vector<KXJack*> ins;
    for (int i = 0; i < 3; ++i)
    {
        ins.push_back (MakeJack ("in" + std::to_string (i), JACK_SIGNAL, 400, 50 + 60 * i));
        // The second plug fills the multi-jack and makes it grow, so `outs` ends up with three
        // connected jacks and one free.
        ASSERT_NE (Plug (*outs, *ins.back()), nullptr);
    }
    auto& undo = Core().GetUndoManager();
    undo.clearUndoHistory();

    // Shift held: no platter opens on the press although two or more jacks are connected.
    const juce::ModifierKeys shift (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    const auto down = outs->getLocalBounds().getCentre().toFloat();
    const auto target = outs->getLocalPoint (outs2, outs2->getLocalBounds().getCentre()).toFloat();
    outs->mouseDown (MouseAt (*outs, down, down, shift));
    EXPECT_FALSE (outs->platterOpen);
    outs->mouseDrag (MouseAt (*outs, down + juce::Point<float> (2.0f, 0.0f), down, shift));
    EXPECT_FALSE (outs->dragging) << "a drag starts only beyond 2.5 pixels";
    outs->mouseDrag (MouseAt (*outs, (down + target) * 0.5f, down, shift));
    // With Shift held the drag picks up the cables of the whole multi-jack, not just that of one
    // jack.
    EXPECT_EQ (Cables().GetDragLayer().cables.size(), 3);
    outs->mouseDrag (MouseAt (*outs, target, down, shift));
    outs->mouseUp (MouseAt (*outs, target, down, shift));

    EXPECT_EQ (outs->CountConnected(), 0);
    // `outs2` began with two jacks, so it had to grow during the drop to take the third cable.
    EXPECT_EQ (outs2->CountConnected(), 3);
    ASSERT_EQ (Cables().GetCables().size(), 3);
    for (auto* in : ins)
    {
        ASSERT_NE (in->GetCable(), nullptr);
        EXPECT_EQ (KXMultiJack::Of (in->GetCable()->getJack1 (false)), outs2);
    }

    // One step puts all three back.
    EXPECT_EQ (undo.getUndoDescription(), "Connect Cable");
    // The three moved cables share one transaction, so a single undo is enough.
    ASSERT_TRUE (undo.undo());
    EXPECT_EQ (outs->CountConnected(), 3);
    EXPECT_EQ (outs2->CountConnected(), 0);
    for (auto* in : ins)
        ASSERT_NE (in->GetCable(), nullptr);
}

TEST_F (MultiJackTest, QuickConnectOntoMultiJacks)
{
    const juce::ModifierKeys command (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier);
    // Press and release at the same point, with the command key held in both, so nothing counts as
    // a drag and quick connect stays on between clicks.
    auto click = [&command] (juce::Component& c) {
        const auto p = c.getLocalBounds().getCentre().toFloat();
        c.mouseDown (MouseAt (c, p, p, command));
        c.mouseUp (MouseAt (c, p, p, command));
    };
    auto* outs = MakeMultiJack ("outs", JACK_SIGNAL_PARTNER, 100, 100, 2);
    auto* outs2 = MakeMultiJack ("outs2", JACK_SIGNAL_PARTNER, 100, 300, 2);
    auto* ins = MakeMultiJack ("ins", JACK_SIGNAL, 400, 100, 2);
    auto* in = MakeJack ("in", JACK_SIGNAL, 400, 300);

    // Multi-jack, then a multi-jack of the wrong kind (nothing), then one of the partner kind.
    click (*outs);
    EXPECT_EQ (Cables().quickConnectFirstMultiJack.get(), outs);
    EXPECT_EQ (Cables().quickConnectJackType, (int) JACK_SIGNAL_PARTNER);
    EXPECT_TRUE (ins->isEnabled());
    EXPECT_FALSE (outs2->isEnabled()) << "a multi-jack that cannot take the cable is dimmed";
    // Two outputs cannot be joined. The click is ignored without losing the first pick, as the
    // next click still connects from `outs`.
    click (*outs2);
    EXPECT_TRUE (Cables().GetCables().isEmpty());
    click (*ins);
    ASSERT_EQ (Cables().GetCables().size(), 1);
    auto* cable = Cables().GetCables()[0];
    EXPECT_EQ (KXMultiJack::Of (cable->getJack1 (false)), outs);
    EXPECT_EQ (KXMultiJack::Of (cable->getJack2 (false)), ins);
    // Stands for letting go of the command key, which ends quick connect and enables the dimmed
    // multi-jacks again.
    outs->modifierKeysChanged (juce::ModifierKeys());
    EXPECT_FALSE (Cables().quickConnect);
    EXPECT_TRUE (outs2->isEnabled());

    // A plain jack first: the multi-jack's next empty jack becomes the new cable's first jack.
    click (*in);
    click (*outs2);
    ASSERT_EQ (Cables().GetCables().size(), 2);
    EXPECT_EQ (KXMultiJack::Of (in->GetCable()->getJack1 (false)), outs2);
    EXPECT_EQ (in->GetCable()->getJack2 (false), in);
    in->modifierKeysChanged (juce::ModifierKeys());

    // A full multi-jack whose module makes no more jacks: the alert, and its platter opens to show it is full.
    Cables().Prefs().bDoJackPlatterAnimations = false;
    auto* full = MakeMultiJack ("full", JACK_SIGNAL_PARTNER, 100, 200, 1);
    // The back record belongs to "full", the latest one made, and it already has its single jack.
    multiRecords.back()->refuse = true;
    // Uses up that jack, and the refusal leaves the multi-jack without an empty one for the click
    // below.
    ASSERT_NE (Plug (*full, *MakeJack ("in2", JACK_SIGNAL, 400, 400)), nullptr);
    ASSERT_EQ (full->GetNumJacks(), 1);
    click (*full);
    EXPECT_TRUE (full->platterOpen);
    // A full multi-jack must not be kept as the first end, or the next click would try to connect
    // from it.
    EXPECT_EQ (Cables().quickConnectFirstMultiJack.get(), nullptr);
    Cables().Prefs().bDoJackPlatterAnimations = true;
}

TEST_F (MultiJackTest, AnimationFramesMoveEachEdgeInProportion)
{
    const juce::Rectangle<int> home (200, 200, 30, 30), platter (158, 158, 114, 114);
    struct Case
    {
        juce::int64 elapsedMs;
        juce::Rectangle<int> opening, closing;
    };
    // Half-way: 200 - truncate(42 * 0.5) = 179, 30 - truncate(-84 * 0.5) = 72; closing truncates toward the platter.
    for (const auto& c : { Case { 0, home, platter }, Case { 150, { 179, 179, 72, 72 }, { 179, 179, 72, 72 } },
                           Case { 100, { 186, 186, 58, 58 }, { 172, 172, 86, 86 } },
                           Case { 300, platter, home }, Case { 5000, platter, home } })
    {
        SCOPED_TRACE (c.elapsedMs);
        // The animation lasts 300 ms. At 100 ms a third is done: 42 / 3 = 14 moves the edge to
        // 186, and 84 / 3 = 28 widens 30 to 58. Closing goes from 158 to 172 and from 114 to 86.
        // Times past the end stay at the final bounds.
        EXPECT_EQ (KXMultiJack::AnimationFrame (home, platter, c.elapsedMs), c.opening);
        EXPECT_EQ (KXMultiJack::AnimationFrame (platter, home, c.elapsedMs), c.closing);
    }
}

TEST_F (MultiJackTest, PlatterOpensAndClosesOverItsAnimation)
{
    auto* outs = MakeMultiJack ("outs", JACK_SIGNAL_PARTNER, 200, 200, 8);
    // Made after `outs`, so it lies in front of it until the platter opens.
    auto* later = MakeMultiJack ("later", JACK_SIGNAL_PARTNER, 400, 200, 2);
    struct BoundsSeen : juce::ComponentListener
    {
        // Keeps each distinct rectangle once, so the list's size tells how many different frames
        // were shown.
        void componentMovedOrResized (juce::Component& c, bool, bool) override { seen.addIfNotAlreadyThere (c.getBounds()); }
        juce::Array<juce::Rectangle<int>> seen;
    } listener;
    outs->addComponentListener (&listener);

    outs->AnimateToPlatter (false);
    EXPECT_TRUE (outs->platterOpen);
    EXPECT_TRUE (outs->animating);
    EXPECT_TRUE (outs->isTimerRunning (KXMultiJack::ANIMATION_TIMER));
    // Wherever the display's pointer is, the check that closes the platter is the pointer tests' subject.
    ASSERT_TRUE (outs->isTimerRunning (KXMultiJack::CLOSE_CHECK_TIMER));
    // Stopped by hand, because a pointer outside the platter would let this check close it in the
    // middle of the test.
    outs->stopTimer (KXMultiJack::CLOSE_CHECK_TIMER);
    EXPECT_TRUE (outs->GetJack (7)->isVisible());
    const auto& siblings = outs->getParentComponent()->getChildren();
    EXPECT_GT (siblings.indexOf (outs), siblings.indexOf (later)) << "the platter comes to the front";
    ASSERT_TRUE (PumpMessagesUntil ([&] { return ! outs->animating; }));
    EXPECT_FALSE (outs->isTimerRunning (KXMultiJack::ANIMATION_TIMER));
    EXPECT_EQ (outs->getBounds(), juce::Rectangle<int> (158, 158, 114, 114));
    EXPECT_EQ (outs->GetJack (0)->getPosition(), juce::Point<int> (84, 42));
    EXPECT_TRUE (listener.seen.contains (juce::Rectangle<int> (158, 158, 114, 114)));

    // Starts afresh, so that the count below covers the closing alone.
    listener.seen.clear();
    outs->AnimateToNormal();
    EXPECT_FALSE (outs->platterOpen);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return ! outs->animating; }));
    EXPECT_EQ (outs->getBounds(), juce::Rectangle<int> (200, 200, 30, 30));
    EXPECT_EQ (outs->homeBounds, juce::Rectangle<int> (200, 200, 30, 30));
    for (int i = 0; i < outs->GetNumJacks(); ++i)
    {
        EXPECT_FALSE (outs->GetJack (i)->isVisible());
        EXPECT_EQ (outs->GetJack (i)->getPosition(), juce::Point<int> (0, 0));
    }
    // A jump straight to the closed bounds would show one rectangle; a second one proves a frame
    // in between.
    EXPECT_GE (listener.seen.size(), 2);
    // The listener is a local and `outs` outlives it, so it has to be taken off before the test
    // returns.
    outs->removeComponentListener (&listener);
}

// Hovering a jack of a closed multi-jack draws every cable of that multi-jack opaque; with the platter open only the
// hovered jack's cable.
TEST_F (MultiJackTest, HoveredMultiJackDrawsItsCablesOpaque)
{
    // Moving, shaded or shadowed cables would make the alpha at the middle depend on more than the
    // transparency level.
    Cables().Prefs().AnimateCables = false;
    Cables().Prefs().b3DCables = false;
    Cables().Prefs().CableShadows = false;
    Cables().Prefs().TransButCurJack = true;
    Cables().transparencyLevel = 0.4f;
    auto* ins = MakeMultiJack ("ins", JACK_SIGNAL, 300, 60, 2);
    std::vector<Cable*> plugged;
    for (int i = 0; i < 2; ++i)
    {
        auto* out = MakeJack ("out" + std::to_string (i), JACK_SIGNAL_PARTNER, 40, 200 + 60 * i);
        plugged.push_back (Plug (*ins, *out));
        ASSERT_NE (plugged.back(), nullptr);
    }
    auto* other = Cables().AddAndConnectCable (MakeJack ("lone out", JACK_SIGNAL_PARTNER, 40, 40)->id,
                                               MakeJack ("lone in", JACK_SIGNAL, 200, 40)->id, false);
    ASSERT_NE (other, nullptr);
    // Takes whichever end is the input, as that is the one in the multi-jack, without relying on
    // the order of the ends.
    auto* hovered = plugged[0]->getJack1 (false)->jackType == JACK_SIGNAL ? plugged[0]->getJack1 (false)
                                                                            : plugged[0]->getJack2 (false);
    ASSERT_NE (KXMultiJack::Of (hovered), nullptr);
    Cables().hoverJackId = hovered->id;

    const auto alphaAtMiddle = [] (const juce::Image& image, Cable& cable) {
        const auto middle = cable.PointAlongMain (cable.length * 0.5f).roundToInt();
        return image.getPixelAt (middle.x, middle.y).getAlpha();
    };
    // 0.4 * 255 = 102, the alpha expected of a cable that is not highlighted.
    const int level = juce::roundToInt (0.4f * 255.0f);
    for (const bool open : { false, true })
    {
        SCOPED_TRACE (open ? "platter open" : "platter closed");
        // Only the flag is set, without opening the platter, so the jacks and cables stay where
        // they are and both rounds sample the same points.
        ins->platterOpen = open;
        // Cleared to transparent, so the alpha read back comes from what the cable layer painted.
        juce::Image image (juce::Image::ARGB, 500, 400, true);
        {
            // In a scope of its own, so that drawing is finished before pixels are read from the
            // image.
            juce::Graphics g (image);
            Cables().GetCableLayer().paint (g);
        }
        EXPECT_NEAR (alphaAtMiddle (image, *plugged[0]), 255, 2) << "the hovered jack's own cable";
        EXPECT_NEAR (alphaAtMiddle (image, *plugged[1]), open ? level : 255, 2) << "its neighbour in the multi-jack";
        EXPECT_NEAR (alphaAtMiddle (image, *other), level, 2) << "a cable of elsewhere";
    }
    ins->platterOpen = false;
    Cables().hoverJackId = 0;
}
