/*
 * Draws a line or arrow as a component of its own and keeps that component's bounds fitted to the
 * two points. Setters store into atomics, and those that affect the bounds run
 * UpdateSizeAndPosition, which works out the margin and bounds and copies the bounds into the
 * module's record. On the message thread the component moves at once; elsewhere a flag is left for
 * ApplyHandOvers. paint uses the margin as the points' inset, so it must match the last layout.
 */
#include "displays/KXLine.h"

#include "core/base/ThreadRules.h"
#include "core/interface/ModuleComponent.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
int Coordinate (int value)
{
    return juce::jlimit (-KXLine::MAX_COORDINATE, KXLine::MAX_COORDINATE, value);
}

// NaN and the infinities become 0, because limiting does not stop a NaN and the layout later casts
// to int. Negative sizes pass: a thickness of -3 stays -3, leaves the margin at its minimum and
// paints nothing.
float Pixels (float value)
{
    return std::isfinite (value) ? juce::jlimit (-KXLine::MAX_LINE_PIXELS, KXLine::MAX_LINE_PIXELS, value) : 0.0f;
}

bool OnMessageThread()
{
    return ThreadRules::IsMessageThread();
}
} // namespace

KXLine::KXLine (KXCore* c)
    : KXDisplayComponent (c)
{
    setInterceptsMouseClicks (false, false);
}

KXLine::~KXLine() = default;

//==============================================================================
void KXLine::SetLineColour (juce::Colour colour)
{
    lineColour.store (colour);
    RepaintAnyThread();
}

void KXLine::SetLineThickness (float thickness)
{
    lineThickness.store (Pixels (thickness));
    UpdateSizeAndPosition (nullptr);
}

void KXLine::SetStartPosition (int x, int y)
{
    startX.store (Coordinate (x));
    startY.store (Coordinate (y));
    UpdateSizeAndPosition (nullptr);
    RepaintAnyThread();
}

void KXLine::SetEndPosition (int x, int y)
{
    endX.store (Coordinate (x));
    endY.store (Coordinate (y));
    UpdateSizeAndPosition (nullptr);
    RepaintAnyThread();
}

void KXLine::SetPoints (int newStartX, int newStartY, int newEndX, int newEndY)
{
    // Off the message thread the old place is repainted when the component moves away from it.
    if (OnMessageThread())
        repaint();
    startX.store (Coordinate (newStartX));
    startY.store (Coordinate (newStartY));
    endX.store (Coordinate (newEndX));
    endY.store (Coordinate (newEndY));
    UpdateSizeAndPosition (nullptr);
}

void KXLine::SetHasArrow (bool arrow)
{
    hasArrow.store (arrow);
    UpdateSizeAndPosition (nullptr);
}

void KXLine::SetArrowWidth (float width)
{
    arrowWidth.store (Pixels (width));
    UpdateSizeAndPosition (nullptr);
}

void KXLine::SetArrowLength (float length)
{
    // The margin counts half the arrow's width but not its length, since the head lies along the
    // line, so the bounds stay as they are.
    arrowLength.store (Pixels (length));
    RepaintAnyThread();
}

//==============================================================================
void KXLine::UpdateMargin()
{
    float margin = std::max (MarginExtra(), GetLineThickness() / 2.0f);
    if (HasArrow())
        margin = std::max (margin, GetArrowWidth() / 2.0f);
    lineMargin.store (margin);
}

// For points (10, 20) and (110, 20) with thickness 4 the margin is 2, giving x 8, y 18, width 104
// and height 4. An arrowhead 12 wide raises the margin to 6, giving 4, 14, 112 and 12. The order
// of the two points makes no difference.
juce::Rectangle<int> KXLine::LayoutBounds() const
{
    const float margin = lineMargin.load();
    const int room = (int) (2.0f * margin);
    return { (int) ((float) std::min (GetStartXPosition(), GetEndXPosition()) - margin),
             (int) ((float) std::min (GetStartYPosition(), GetEndYPosition()) - margin),
             std::abs (GetStartXPosition() - GetEndXPosition()) + room,
             std::abs (GetStartYPosition() - GetEndYPosition()) + room };
}

void KXLine::UpdateComponentPosition (juce::UndoManager*)
{
    UpdateMargin();
    setTopLeftPosition (LayoutBounds().getPosition());
}

void KXLine::UpdateWidthAndHeight (juce::UndoManager*)
{
    UpdateMargin();
    const auto bounds = LayoutBounds();
    setSize (bounds.getWidth(), bounds.getHeight());
}

void KXLine::UpdateSizeAndPosition (juce::UndoManager* undoManager)
{
    UpdateMargin();
    const bool here = OnMessageThread();
    if (here)
    {
        UpdateComponentPosition (undoManager);
        UpdateWidthAndHeight (undoManager);
    }

    if (moduleComponent != nullptr)
    {
        // On another thread the component has not moved yet, so its bounds are computed from the
        // fields instead of read from it.
        const auto laidOut = here ? getBounds() : LayoutBounds();
        const int32_t bounds[4] = { laidOut.getX(), laidOut.getY(), laidOut.getWidth(), laidOut.getHeight() };
        std::memcpy (moduleComponent->moduleArea + ModuleLine::BOUNDS_IN_MODULE_AREA, bounds, sizeof (bounds));
    }

    if (here)
    {
        repaint();
        return;
    }
    // Set after the fields are stored, so the thread that takes the flag sees the new points.
    layoutPending.store (true);
    RepaintAnyThread();
}

void KXLine::ApplyHandOvers()
{
    // Testing and clearing in one step merges several setter calls into one layout; a setter that
    // runs during the layout sets the flag again.
    if (! layoutPending.exchange (false))
        return;
    UpdateComponentPosition (nullptr);
    UpdateWidthAndHeight (nullptr);
    repaint();
}

//==============================================================================
void KXLine::Destroy()
{
    skin.UnloadSkin();
    delete this;
}

void KXLine::paint (juce::Graphics& g)
{
    const float t = GetLineThickness();
    const auto colour = GetLineColor();
    if (t <= 0.0f || colour.getAlpha() == 0)
        return;

    const float m = lineMargin.load();
    const bool arrow = HasArrow() && GetArrowWidth() > 0.0f && GetArrowLength() > 0.0f;
    const int x1 = GetStartXPosition(), y1 = GetStartYPosition(), x2 = GetEndXPosition(), y2 = GetEndYPosition();
    g.setColour (colour);

    // An upright line is a rectangle centred on the margin: thickness 4 with margin 2 covers 0 to
    // 4 across. Two equal points also end here with height 0, so nothing shows.
    if (! arrow && x1 == x2)
    {
        g.fillRect (juce::Rectangle<float> (m - t / 2.0f, m, t, (float) std::abs (y1 - y2)));
        return;
    }
    if (! arrow && y1 == y2)
    {
        g.fillRect (juce::Rectangle<float> (m, m - t / 2.0f, (float) std::abs (x1 - x2), t));
        return;
    }

    // Taking off the component's position turns the parent's coordinates into local ones. The
    // direction from start to end is kept, which puts the arrowhead at the end point.
    const juce::Line<float> line ((float) (x1 - getX()), (float) (y1 - getY()), (float) (x2 - getX()),
                                  (float) (y2 - getY()));
    if (arrow)
        g.drawArrow (line, t, GetArrowWidth(), GetArrowLength());
    else
        g.drawLine (line, t);
}
