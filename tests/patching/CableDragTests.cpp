/*
 * Plays mouse gestures on jacks and checks what they leave behind: the messages in the module's
 * log, the cables the manager holds, the ids on jacks and cables, and the undo history. The jack a
 * gesture starts on gets the press, the moves and the release, all in its own coordinates, so a
 * target's centre is first converted with CentreOf. A cable comes into being during the drag, not
 * at the press. Jacks of the kinds JACK_SIGNAL_PARTNER and JACK_SIGNAL connect to each other, two
 * of one kind do not. Tests that ask whether undo is possible clear the history first.
 */
#include "PatchingFixture.h"

namespace
{
/** "plugged"/"connect" and "pulled"/"disconnect" by interface version. */
std::vector<std::string> Expected (int version, std::initializer_list<std::string> steps)
{
    std::vector<std::string> result;
    for (const auto& step : steps)
    {
        const auto space = step.find (' ');
        // The space stays at the front of rest: "plugged out" splits into "plugged" and " out",
        // which version 2 joins to "connect out". A step without a space, such as "delete", is all
        // verb and has an empty rest.
        const auto verb = step.substr (0, space), rest = step.substr (space == std::string::npos ? step.size() : space);
        // Versions up to 1 keep the step as written. From 2 on only the two plug verbs change, so
        // "create 0" and "delete" read the same for both.
        if (version > 1 && verb == "plugged")
            result.push_back ("connect" + rest);
        else if (version > 1 && verb == "pulled")
            result.push_back ("disconnect" + rest);
        else
            result.push_back (step);
    }
    return result;
}
} // namespace

TEST_F (PatchingTest, DragGesturesTellTheModule)
{
    auto* out = MakeJack ("out", JACK_SIGNAL_PARTNER, 40, 40);
    auto* in = MakeJack ("in", JACK_SIGNAL, 340, 40);
    auto* out2 = MakeJack ("out2", JACK_SIGNAL_PARTNER, 340, 240);

    enum Gesture
    {
        PRESS_ONLY,
        DROP_ON_PARTNER,
        DROP_ON_SAME_KIND,
        DROP_IN_SPACE
    };
    struct Case
    {
        Gesture gesture;
        std::initializer_list<std::string> steps;
        bool connected;
    };
    const Case cases[] = {
        { PRESS_ONLY, {}, false },
        // The dragged cable makes way for a new cable from the target to the fixed end.
        { DROP_ON_PARTNER,
          { "create 0", "plugged out", "pulled out", "delete", "create 0", "plugged in", "plugged out" },
          true },
        { DROP_ON_SAME_KIND, { "create 0", "plugged out", "pulled out", "delete" }, false },
        { DROP_IN_SPACE, { "create 0", "plugged out", "pulled out", "delete" }, false },
    };
    for (int version : { 1, 2 })
        for (const auto& c : cases)
        {
            SCOPED_TRACE ("version " + std::to_string (version) + ", gesture " + std::to_string (c.gesture));
            Core().mInterfaceVersion = version;
            // Drops what DeleteAll told the module at the end of the previous case, so the log
            // holds this gesture alone.
            module.log.clear();
            const auto centre = out->getLocalBounds().getCentre().toFloat();
            switch (c.gesture)
            {
                case PRESS_ONLY:
                    // There is no mouseDrag between press and release: the empty log expected for
                    // this case shows that neither of them makes a cable.
                    out->mouseDown (MouseAt (*out, centre, centre));
                    out->mouseUp (MouseAt (*out, centre, centre));
                    break;
                case DROP_ON_PARTNER: DragOnJack (*out, CentreOf (*in, *out)); break;
                case DROP_ON_SAME_KIND: DragOnJack (*out, CentreOf (*out2, *out)); break;
                // 120 pixels below the centre of in and 80 above that of out2, so the drop hits
                // neither jack.
                case DROP_IN_SPACE: DragOnJack (*out, CentreOf (*in, *out) + juce::Point<float> (0.0f, 120.0f)); break;
            }
            EXPECT_EQ (module.log, Expected (version, c.steps));
            EXPECT_EQ (Cables().GetCables().size(), c.connected ? 1 : 0);
            EXPECT_EQ (in->GetCable() != nullptr, c.connected);
            EXPECT_EQ (out->GetCable() != nullptr, c.connected);
            EXPECT_TRUE (Cables().notDragging);
            // The drag layer has to leave the component tree when the gesture ends, whether or not
            // the drop made a connection.
            EXPECT_EQ (Cables().GetDragLayer().getParentComponent(), nullptr);
            // The next case uses the same jacks. A cable left on out would be picked up by the
            // next drag instead of a new one being made.
            Cables().DeleteAll();
        }
}

TEST_F (PatchingTest, DraggedCableFormsOneUndoStep)
{
    auto* out = MakeJack ("out", JACK_SIGNAL_PARTNER, 40, 40);
    auto* in = MakeJack ("in", JACK_SIGNAL, 340, 40);
    auto& undo = Core().GetUndoManager();
    undo.clearUndoHistory();

    // A new cable dropped in space leaves no undo step.
    DragOnJack (*out, { 200.0f, 300.0f });
    EXPECT_FALSE (undo.canUndo());

    DragOnJack (*out, CentreOf (*in, *out));
    ASSERT_EQ (Cables().GetCables().size(), 1);
    // Kept as a value, since undo empties the cable list and redo has to bring the same colour
    // back.
    const auto colour = Cables().GetCables()[0]->colour;
    EXPECT_EQ (undo.getUndoDescription(), "Connect Cable");
    ASSERT_TRUE (undo.undo());
    EXPECT_TRUE (Cables().GetCables().isEmpty());
    // Undo has to clear the jack's side as well as the list; id 0 means no cable.
    EXPECT_EQ (in->cableId, 0);
    ASSERT_TRUE (undo.redo());
    ASSERT_EQ (Cables().GetCables().size(), 1);
    EXPECT_EQ (Cables().GetCables()[0]->colour, colour);
    // Compared with the cable now in the list, not with a pointer from before the undo, which need
    // not be valid any more.
    EXPECT_EQ (in->GetCable(), Cables().GetCables()[0]);
    EXPECT_EQ (out->GetCable(), Cables().GetCables()[0]);

    // Picking an end up and dropping it in space unplugs the cable; undo plugs it back with its colour.
    DragOnJack (*in, { 200.0f, 300.0f });
    EXPECT_TRUE (Cables().GetCables().isEmpty());
    ASSERT_TRUE (undo.undo());
    ASSERT_EQ (Cables().GetCables().size(), 1);
    EXPECT_EQ (Cables().GetCables()[0]->colour, colour);
    EXPECT_NE (in->GetCable(), nullptr);
}

TEST_F (PatchingTest, PickedUpFirstEndGoesBackWithoutARecord)
{
    auto* out = MakeJack ("out", JACK_SIGNAL_PARTNER, 40, 40);
    auto* in = MakeJack ("in", JACK_SIGNAL, 340, 40);
    auto* cable = Cables().AddAndConnectCable (out->id, in->id, false);
    ASSERT_NE (cable, nullptr);
    auto& undo = Core().GetUndoManager();
    undo.clearUndoHistory();

    // Picking up end 1 makes the former jack 2 the fixed jack 1; dropping on end 1's jack plugs it in again.
    const auto down = out->getLocalBounds().getCentre().toFloat();
    out->mouseDown (MouseAt (*out, down, down));
    out->mouseDrag (MouseAt (*out, down + juce::Point<float> (60.0f, 60.0f), down));
    // Id 0 marks the loose end. The jack the cable was lifted from forgets it at once, while the
    // drag is still going on.
    EXPECT_EQ (cable->jackId1, in->id);
    EXPECT_EQ (cable->jackId2, 0);
    EXPECT_EQ (out->cableId, 0);
    out->mouseUp (MouseAt (*out, down, down));

    ASSERT_EQ (Cables().GetCables().size(), 1);
    // It is the same cable object, with its ends in their first order: going back home plugs the
    // cable in again and does not replace it, unlike a new cable dropped on a partner.
    EXPECT_EQ (Cables().GetCables()[0], cable);
    EXPECT_EQ (cable->jackId1, out->id);
    EXPECT_EQ (cable->jackId2, in->id);
    EXPECT_EQ (out->GetCable(), cable);
    // Beginning a transaction adds no action by itself, so canUndo stays false only if the gesture
    // performed none.
    undo.beginNewTransaction();
    EXPECT_FALSE (undo.canUndo());
}

TEST_F (PatchingTest, LooseEndSnapsToPartnerJacks)
{
    auto* out = MakeJack ("out", JACK_SIGNAL_PARTNER, 40, 40);
    auto* in = MakeJack ("in", JACK_SIGNAL, 340, 40, 40);
    const auto down = out->getLocalBounds().getCentre().toFloat();
    const auto inCentre = CentreOf (*in, *out);
    out->mouseDown (MouseAt (*out, down, down));
    out->mouseDrag (MouseAt (*out, down + juce::Point<float> (30.0f, 0.0f), down));
    // The cable exists only after the first move, so it cannot be fetched before the mouseDrag
    // above.
    auto* cable = Cables().GetCables()[0];

    struct Case
    {
        juce::Point<float> offset;
        bool snaps;
    };
    // For this 40-pixel jack the snap area reaches 10 pixels from the centre and is a square: (9,
    // -9) is about 12.7 away and still snaps. Its left edge belongs to it and its right edge does
    // not, so -10 snaps and +10 does not.
    for (const auto& c : { Case { { 9.0f, -9.0f }, true }, Case { { -10.0f, 0.0f }, true },
                           Case { { 10.0f, 0.0f }, false }, Case { { 0.0f, 14.0f }, false } })
    {
        SCOPED_TRACE (c.offset.toString());
        out->mouseDrag (MouseAt (*out, inCentre + c.offset, down));
        // A snapped end sits half a pixel past the jack's whole-number centre, here (360.5, 60.5).
        // None of the offsets above lands there by itself, so equality can only come from
        // snapping.
        const auto snapped = Cables().getLocalPoint (in, in->getLocalBounds().getCentre()).toFloat()
                             + juce::Point<float> (0.5f, 0.5f);
        EXPECT_EQ (cable->endPoint2 == snapped, c.snaps) << cable->endPoint2.toString();
    }
    // Ends the gesture on in, so the test does not finish with a drag still open.
    out->mouseUp (MouseAt (*out, inCentre, down));
}

TEST_F (PatchingTest, QuickConnectWhileCommandIsHeld)
{
    auto* out = MakeJack ("out", JACK_SIGNAL_PARTNER, 40, 40);
    auto* in = MakeJack ("in", JACK_SIGNAL, 340, 40);
    auto* in2 = MakeJack ("in2", JACK_SIGNAL, 340, 240);
    auto* out2 = MakeJack ("out2", JACK_SIGNAL_PARTNER, 40, 240);
    const juce::ModifierKeys command (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::commandModifier);
    // A press and release on one spot with the command key down. No drag takes place, so cables
    // made below come from the clicks alone.
    auto click = [&command] (KXJack& jack) {
        const auto p = jack.getLocalBounds().getCentre().toFloat();
        jack.mouseDown (MouseAt (jack, p, p, command));
        jack.mouseUp (MouseAt (jack, p, p, command));
    };

    click (*out);
    EXPECT_TRUE (Cables().quickConnect);
    // The kind of the first jack is remembered, which is what lets the next click on a jack of the
    // same kind be ignored.
    EXPECT_EQ (Cables().quickConnectJackType, (int) JACK_SIGNAL_PARTNER);
    click (*out2); // same kind: nothing
    EXPECT_TRUE (Cables().GetCables().isEmpty());
    click (*in);
    click (*in2); // the first jack stays chosen
    // Both cables start at out, so the checks below ask in and in2, which hold one cable each.
    ASSERT_EQ (Cables().GetCables().size(), 2);
    EXPECT_NE (in->GetCable(), nullptr);
    EXPECT_NE (in2->GetCable(), nullptr);
    EXPECT_EQ (Core().GetUndoManager().getUndoDescription(), "Connect Cable");

    // Releasing the command key ends quick connect.
    out->modifierKeysChanged (juce::ModifierKeys());
    EXPECT_FALSE (Cables().quickConnect);
    EXPECT_EQ (Cables().quickConnectJackType, CableMgr::NO_JACK_TYPE);
    EXPECT_EQ (Cables().quickConnectFirstJack.get(), nullptr);
}

