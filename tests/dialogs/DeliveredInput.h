#pragma once

#include "XTestInput.h"
#include "support/TempHome.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** Real X input whose mouse steps wait, with a deadline, until the framework has taken them, so a step never
    overtakes the one before and a test never guesses how long delivery takes. A move is waited for until `target`
    or one of its children has it; a press or release until the framework's mouse has the button's new state (seen
    before any component acts, so a component that closes on the press does not hide it). Each step returns false
    when its event did not arrive in time. */
class DeliveredInput : private juce::MouseListener
{
public:
    DeliveredInput (XTestInput& xInput, juce::Component& targetComponent)
        : input (xInput), target (&targetComponent)
    {
        targetComponent.addMouseListener (this, true);
    }

    ~DeliveredInput() override
    {
        if (auto* component = target.getComponent())
            component->removeMouseListener (this);
    }

    /** Moves the pointer; a move to where it already is sends nothing and so waits for nothing. */
    bool MoveTo (juce::Point<int> screen)
    {
        if (input.PointerIsAt (screen.x, screen.y))
            return true;
        const auto since = seen.size();
        input.MoveTo (screen.x, screen.y);
        return PumpMessagesUntil ([&] {
            for (auto i = since; i < seen.size(); ++i)
                // A scaled editor may round a position by a pixel on its way through the component tree.
                if (seen[i].getDistanceFrom (screen) <= 1)
                    return true;
            return false;
        });
    }

    /** Moves the pointer to `screen`, outside the target, and waits until the framework has it over no part of the
        target (at once when it was not). */
    bool MoveOutside (juce::Point<int> screen)
    {
        input.MoveTo (screen.x, screen.y);
        return PumpMessagesUntil ([&] {
            auto* under = Mouse().getComponentUnderMouse();
            return target == nullptr || under == nullptr || (under != target && ! target->isParentOf (under));
        });
    }

    /** Moves to `screen`, then the left button goes down there. */
    bool Press (juce::Point<int> screen)
    {
        const bool moved = MoveTo (screen);
        input.Press();
        return PumpMessagesUntil ([] { return Mouse().isDragging(); }) && moved;
    }

    /** The left button goes up. */
    bool Release()
    {
        input.Release();
        return PumpMessagesUntil ([] { return ! Mouse().isDragging(); });
    }

    /** A click at `screen`; the button is always released, whatever a step before did. */
    bool Click (juce::Point<int> screen)
    {
        const bool pressed = Press (screen);
        return Release() && pressed;
    }

    /** Presses on `from`, moves in `steps` steps to `to` and releases there, as a hand would. */
    bool Drag (juce::Point<int> from, juce::Point<int> to, int steps = 8)
    {
        bool delivered = Press (from);
        for (int step = 1; step <= steps; ++step)
            delivered = MoveTo (from + (to - from) * step / steps) && delivered;
        return Release() && delivered;
    }

private:
    static juce::MouseInputSource Mouse() { return juce::Desktop::getInstance().getMainMouseSource(); }

    void Add (const juce::MouseEvent& e) { seen.push_back (e.getScreenPosition()); }

    void mouseEnter (const juce::MouseEvent& e) override { Add (e); }
    void mouseMove (const juce::MouseEvent& e) override { Add (e); }
    void mouseDrag (const juce::MouseEvent& e) override { Add (e); }

    XTestInput& input;
    juce::Component::SafePointer<juce::Component> target;
    std::vector<juce::Point<int>> seen;
};
