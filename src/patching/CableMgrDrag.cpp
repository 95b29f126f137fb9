/*
 * Moves cable ends between jacks with the mouse, marks the multi-jacks that cannot take a cable
 * and bends connected cables out of the mouse's way. A drag runs start, continue, end: the start
 * frees one end and puts the cable on the drag layer, continue stretches it, and the end replugs,
 * replaces or deletes it. The steps share `anchorJack`, `newCable` and the drag layer's weak
 * references. The start drops the cable layer's cache and turns auto scroll on, and the end
 * reverses both, so every start needs its end.
 */
#include "patching/CableMgr.h"

#include "core/KXCore.h"
#include "patching/KXJack.h"
#include "patching/KXMultiJack.h"

#include <cmath>

// Dragging cables between jacks, quick connect and cables moving aside from the mouse.

namespace
{
constexpr int DRAG_LAYER_Z = 300;
constexpr float SNAP_RADIUS = 10.0f;
constexpr int DIM_AFTER_PIXELS = 10;
constexpr int MOVE_AWAY_REACH = 19;
constexpr int MOVE_AWAY_RADIUS = 20;
constexpr float END_CLEARANCE = 10.0f;
constexpr int MOVE_DELAY_TICKS = 10;
constexpr float SHALLOW_SLOPE = 0.2f, STEEP_SLOPE = 5.0f, VERTICAL_SLOPE = 100.0f;
constexpr float LIFT_PIXELS = 100.0f;

juce::String ConnectCableTransaction()
{
    return juce::translate ("Connect Cable");
}

/** Plugs a picked-up cable back into the jacks of its last connection when it left them. */
void PutBack (Cable& cable, juce::int64 previous1, juce::int64 previous2)
{
    if (cable.jackId1 != previous1 || cable.jackId2 != previous2)
        cable.setJacks (previous1, previous2, false);
}
} // namespace

CableMgr::DragHit CableMgr::HitAt (juce::Point<float> position) const
{
    auto* container = getParentComponent();
    if (container == nullptr)
        return {};
    // The search starts at the parent because the jacks lie beneath the overlay, not inside it.
    auto* component = container->getComponentAt (container->getLocalPoint (this, position.roundToInt()));
    if (auto* jack = dynamic_cast<KXJack*> (component))
    {
        if (! jack->isVisible())
            if (auto* multiJack = KXMultiJack::Of (jack))
                return { nullptr, multiJack };
        return { jack, nullptr };
    }
    if (auto* multiJack = dynamic_cast<KXMultiJack*> (component))
        return { nullptr, multiJack };
    return {};
}

// Lifts the cable's end out of `jack`, or starts a loose cable there when the jack holds none.
// `anchorJack` becomes the jack at the end that stays plugged in; its type decides which
// multi-jacks are dimmed.
void CableMgr::OnCableDrag_Start (KXJack* jack, juce::Point<float> position, bool allOfMultiJack)
{
    if (jack == nullptr)
        return;
    notDragging = false;
    if (core != nullptr)
        core->GetUndoManager().beginNewTransaction (ConnectCableTransaction());

    SetCableLayerCached (false);
    if (core != nullptr)
        if (auto* view = core->GetView())
            view->EnableAutoScroll (true);

    Cable* cable = jack->GetCable();
    if (cable != nullptr)
    {
        newCable = false;
        if (cable->getJack1 (false) == jack)
        {
            anchorJack = cable->getJack2 (false);
            // The staying end changes slots: a cable between jacks 5 and 9 becomes (9, 0) when
            // pulled from 5 and (0, 5) when pulled from 9.
            cable->setJacks (cable->jackId2, 0, false);
        }
        else
        {
            anchorJack = cable->getJack1 (false);
            cable->setJacks (0, cable->jackId1, false);
        }
    }
    else
    {
        cable = AddCable (CableTypeFor (jack->jackType));
        cable->setJacks (jack->id, 0, false);
        anchorJack = jack;
        newCable = true;
    }

    if (draggedCable.get() != cable)
        cable->Invalidate();
    else
        dragLayer.repaint();
    draggedCable = cable;

    cable->StretchCableDuringDragTo (position);

    dragLayer.setVisible (true);
    addAndMakeVisible (dragLayer, DRAG_LAYER_Z);
    dragLayer.setBounds (getLocalBounds());
    dragLayer.AddCable (cable);

    // The other cables of the multi-jack come along with the same swap of slots, but
    // `draggedCable` and `anchorJack` stay with the cable of `jack`.
    if (allOfMultiJack)
        if (auto* multiJack = KXMultiJack::Of (jack))
            for (int i = 0; i < multiJack->GetNumJacks(); ++i)
            {
                auto* other = multiJack->GetJack (i);
                auto* held = other != nullptr && other != jack ? other->GetCable() : nullptr;
                if (held == nullptr || held == cable)
                    continue;
                if (held->getJack1 (false) == other)
                    held->setJacks (held->jackId2, 0, false);
                else
                    held->setJacks (0, held->jackId1, false);
                dragLayer.AddCable (held);
            }

    jacksDimmed = false;
    dragStart = position;
}

void CableMgr::OnCableDrag_Continue (KXJack*, juce::Point<float> position, const juce::MouseEvent& event)
{
    auto* cable = dynamic_cast<Cable*> (draggedCable.get());
    if (position == dragStart || cable == nullptr)
        return;

    const auto hit = HitAt (position);
    auto* target = hit.jack;
    if (hit.multiJack != nullptr)
        target = hit.multiJack->isEnabled() ? hit.multiJack->GetNextEmptyJack() : nullptr;
    if (target != nullptr)
    {
        auto* first = cable->getJack1 (false);
        auto* second = cable->getJack2 (false);
        const bool partnerOfFirst = first != nullptr && target->jackType == PartnerType (first->jackType);
        const bool partnerOfSecond = second != nullptr && target->jackType == PartnerType (second->jackType);
        if (partnerOfFirst || partnerOfSecond)
        {
            const auto local = target->getLocalPoint (this, position);
            const juce::Point<float> centre ((float) (target->getWidth() / 2), (float) (target->getHeight() / 2));
            // The snap area is a square: in a jack 30 pixels wide the centre is 15, and a local x
            // from 5 up to but not including 25 snaps. Changing `position` here moves the ends of
            // all dragged cables to the centre.
            if (local.x >= centre.x - SNAP_RADIUS && local.x < centre.x + SNAP_RADIUS
                && local.y >= centre.y - SNAP_RADIUS && local.y < centre.y + SNAP_RADIUS)
                position = getLocalPoint (target, centre.roundToInt()).toFloat() + juce::Point<float> (0.5f, 0.5f);
        }
    }

    // Small movements dim nothing: at 10 pixels the multi-jacks stay as they are, at 11 they are
    // dimmed, once per drag.
    if (event.getDistanceFromDragStart() > DIM_AFTER_PIXELS && ! jacksDimmed)
    {
        UpdateJacksForDrag (true, nullptr);
        jacksDimmed = true;
    }

    for (auto& reference : dragLayer.cables)
        if (auto* dragged = dynamic_cast<Cable*> (reference.get()))
            dragged->StretchCableDuringDragTo (position);

    if (hit.multiJack != nullptr)
    {
        hit.multiJack->OnMouseOverMultiJack (true);
        auto* previous = dynamic_cast<KXMultiJack*> (hoveredMultiJack.get());
        if (previous != nullptr && previous != hit.multiJack)
            previous->OnMouseOverMultiJack (false);
        hoveredMultiJack = hit.multiJack;
    }
}

// Settles the cables on the drag layer one by one. A drop that restores the last connection, slot
// for slot, replugs the same cable; another matching jack gets a new cable in its place; otherwise
// the dragged cable is deleted. The undoable steps join the transaction opened at the start of the
// drag.
void CableMgr::OnCableDrag_End (KXJack*, juce::Point<float> position, const juce::MouseEvent&)
{
    notDragging = true;
    if (core != nullptr)
        if (auto* view = core->GetView())
            view->EnableAutoScroll (false);

    // A copy is walked because cables are deleted and connected inside the loop; a cable deleted
    // in an earlier pass reads null and is skipped.
    const auto dragged = dragLayer.cables;
    for (auto& reference : dragged)
    {
        auto* cable = dynamic_cast<Cable*> (reference.get());
        if (cable == nullptr)
            continue;

        const auto previous1 = cable->lastConnectedId1, previous2 = cable->lastConnectedId2;
        cable->StretchCableDuringDragTo (position);
        const auto remembered = cable->shownControl;

        // The fixed end, taken before any put-back, is where the new connection starts.
        KXJack* fixed = cable->getJack1 (true);
        if (fixed == nullptr)
            fixed = cable->getJack2 (true);
        const auto fixedId = fixed != nullptr ? fixed->id : 0;

        const auto hit = HitAt ({ (float) juce::roundToInt (position.x), (float) juce::roundToInt (position.y) });
        auto* target = hit.jack;
        if (auto* multiJack = hit.multiJack; multiJack != nullptr && multiJack->isEnabled() && ! multiJack->platterOpen)
        {
            target = multiJack->GetNextEmptyJack();
            if (target == nullptr)
            {
                getLookAndFeel().playAlertSound();
                multiJack->AnimateToPlatter (false);
            }
        }
        bool connected = false;
        if (target != nullptr && fixed != nullptr)
        {
            if (auto* held = target->GetCable(); held != nullptr && held != cable)
            {
                PutBack (*cable, previous1, previous2);
                DeleteCable (held->id, true);
            }
            // Null here means that the jack is no longer registered, and the drop then counts as
            // not connected.
            fixed = FindJack (fixedId);
            if (fixed != nullptr && target->jackType == PartnerType (fixed->jackType))
            {
                if (target->id == previous1 && fixedId == previous2)
                    connected = cable->setJacks (previous1, previous2, true);
                else
                {
                    auto* targetMulti = KXMultiJack::Of (target);
                    auto* fixedMulti = KXMultiJack::Of (fixed);
                    const auto colour = cable->colour;
                    // Both ends go back in before the delete, so that the disconnect step sees the
                    // whole last connection instead of a cable with one loose end.
                    PutBack (*cable, previous1, previous2);
                    auto targetId = target->id;
                    DeleteCable (cable->id, ! newCable);
                    // Keeps the clean-up after this block away from the deleted cable.
                    cable = nullptr;
                    // A multi-jack gives its next empty jack; plain jacks connect to each other directly.
                    juce::int64 fromId = fixedId;
                    if (targetMulti != nullptr)
                    {
                        // Asked only after the delete, which may have freed a jack; with none left
                        // the id is 0.
                        auto* empty = targetMulti->GetNextEmptyJack();
                        targetId = empty != nullptr ? empty->id : 0;
                    }
                    if (fixedMulti != nullptr)
                    {
                        auto* empty = fixedMulti->GetNextEmptyJack();
                        fromId = empty != nullptr ? empty->id : 0;
                    }
                    if (auto* made = AddAndConnectCable (targetId, fromId, true, colour))
                    {
                        made->shownControl = remembered;
                        made->UpdateAnimation (true);
                    }
                    connected = true;
                }
            }
        }

        if (! connected && cable != nullptr)
        {
            // A cable begun by this drag was never connected, so its removal needs no undo step.
            if (newCable)
                DeleteCable (cable->id, false);
            else
            {
                // Dragging a cable's end off into empty space unplugs it.
                PutBack (*cable, previous1, previous2);
                DeleteCable (cable->id, true);
            }
        }
    }

    UpdateJacksForDrag (false, nullptr);
    removeChildComponent (&dragLayer);
    draggedCable = nullptr;
    anchorJack = nullptr;
    // The list is emptied before the cache returns, because the cable layer leaves out the cables
    // in it and would store an image without them.
    for (auto& reference : dragLayer.cables)
        if (auto* cable = dynamic_cast<Cable*> (reference.get()))
            cableLayer.InvalidateRect (cable->getBounds());
    dragLayer.cables.clear();
    SetCableLayerCached (true);
}

// Disables the closed multi-jacks that cannot take the other end of a cable held at `jack`, or at
// `anchorJack` when `jack` is null; with `dragging` false it enables them again. `dimmedByDrag`
// marks those disabled here, so one disabled for another reason is not switched on. The loop can
// meet a multi-jack once per jack, and the flag makes the repeats do nothing.
void CableMgr::UpdateJacksForDrag (bool dragging, KXJack* jack)
{
    auto* anchor = dynamic_cast<KXJack*> (anchorJack.get());
    const int required = jack != nullptr ? PartnerType (jack->jackType)
                                         : (anchor != nullptr ? PartnerType (anchor->jackType) : NO_JACK_TYPE);
    // Only multi-jacks are dimmed; plain jacks never are.
    for (auto* member : jacks)
    {
        auto* multiJack = KXMultiJack::Of (member);
        if (multiJack == nullptr)
            continue;
        if (dragging && ! multiJack->platterOpen && multiJack->jackType != required)
        {
            if (multiJack->isEnabled() && ! multiJack->dimmedByDrag)
            {
                multiJack->dimmedByDrag = true;
                multiJack->setEnabled (false);
            }
        }
        else if (multiJack->dimmedByDrag)
        {
            multiJack->dimmedByDrag = false;
            multiJack->setEnabled (true);
        }
    }
}

// Turning the mode on opens an undo transaction for the connections that follow; turning it off
// forgets the first jacks and enables the dimmed multi-jacks. Repeating the current state does
// nothing, so no second transaction is opened.
void CableMgr::SetQuickConnectMode (bool on)
{
    if (on == quickConnect)
        return;
    quickConnect = on;
    if (on)
    {
        if (core != nullptr)
            core->GetUndoManager().beginNewTransaction (ConnectCableTransaction());
        return;
    }
    quickConnectJackType = NO_JACK_TYPE;
    quickConnectFirstJack = nullptr;
    quickConnectFirstMultiJack = nullptr;
    UpdateJacksForDrag (false, nullptr);
}

// Chooses a new control point for each connected cable near the mouse and restores the resting one
// when the mouse leaves. Without animation the cable is invalidated before and after the change,
// to cover both its old and its new area.
void CableMgr::HandleMouseMoveCableLogic (const juce::MouseEvent& event)
{
    const auto p = event.getEventRelativeTo (this).getPosition();

    if (Prefs().CablesMoveAway && getLocalBounds().contains (p))
    {
        const bool animate = Prefs().AnimateCables;
        for (auto* cable : cables)
        {
            if (cable->beingDragged)
                continue;
            juce::Point<float> onCurve;
            cable->mainCurve.getNearestPoint (p.toFloat(), onCurve);
            // A cable already aside skips this shortcut: it may lie far from the mouse by now, yet
            // must still be tested so that it can return.
            if (! cable->movedAside && (int) p.toFloat().getDistanceFrom (onCurve) > MOVE_AWAY_REACH)
                continue;
            if (cable->jackId1 == 0 || cable->jackId2 == 0)
                continue;

            if (! animate)
                cable->Invalidate();
            const auto m = getLocalPoint (nullptr, juce::Desktop::getMousePosition());
            juce::Point<float> q;
            // The curve at rest is measured, not the drawn one; otherwise a cable pushed aside
            // would count as out of reach and swing back under the mouse.
            cable->restCurve.getNearestPoint (m.toFloat(), q);
            cable->nearestRestPoint = q;

            const auto e1 = cable->endPoint1, e2 = cable->endPoint2;
            const auto qi = juce::Point<int> ((int) q.x, (int) q.y);
            if ((int) m.getDistanceFrom (qi) < MOVE_AWAY_RADIUS && q.getDistanceFrom (e1) >= END_CLEARANCE
                && q.getDistanceFrom (e2) >= END_CLEARANCE)
            {
                // Equal x values would divide by zero, so a vertical cable gets a slope that
                // counts as steep.
                const float slope = e2.x == e1.x ? VERTICAL_SLOPE : (e2.y - e1.y) / (e2.x - e1.x);
                const float steepness = std::abs (slope);
                // Medium slopes mirror the resting control height about the middle of the ends:
                // with ends at y 0 and 50 and the control at 80, the target is 0 - 80 + 50 = -30.
                // Flatter cables are lifted above the first end, steeper ones pushed sideways.
                if (steepness >= SHALLOW_SLOPE && steepness <= STEEP_SLOPE)
                    cable->targetControl = { q.x, e1.y - cable->restControl.y + e2.y };
                else if (steepness < SHALLOW_SLOPE)
                    cable->targetControl = { q.x, e1.y - LIFT_PIXELS };
                else
                {
                    // The side is picked once and kept while the cable is aside, so that it does
                    // not jump across when the mouse passes its line. With the nearest point at x
                    // 210 and the mouse at 205 it goes right.
                    if (! cable->movedAside)
                        cable->pushedRight = q.x - (float) m.x > 0.0f;
                    cable->targetControl = { cable->pushedRight ? e1.x + LIFT_PIXELS : e1.x - LIFT_PIXELS, q.y };
                }
                // Set only on a change of state, so moving along a cable already aside does not
                // restart the delay.
                if (! cable->movedAside)
                    cable->moveDelay = MOVE_DELAY_TICKS;
                cable->movedAside = true;
            }
            else
            {
                if (cable->movedAside)
                    cable->moveDelay = MOVE_DELAY_TICKS;
                cable->movedAside = false;
                cable->targetControl = cable->restControl;
            }
            if (! animate)
                cable->Invalidate();
        }
    }

    if (quickConnect && ! event.mods.isCommandDown())
        SetQuickConnectMode (false);
}
