#include "displays/KXLine.h"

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

float Pixels (float value)
{
    return std::isfinite (value) ? juce::jlimit (-KXLine::MAX_LINE_PIXELS, KXLine::MAX_LINE_PIXELS, value) : 0.0f;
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
    lineColour = colour;
    repaint();
}

void KXLine::SetLineThickness (float thickness)
{
    lineThickness = Pixels (thickness);
    UpdateSizeAndPosition (nullptr);
}

void KXLine::SetStartPosition (int x, int y)
{
    startX = Coordinate (x);
    startY = Coordinate (y);
    UpdateSizeAndPosition (nullptr);
    repaint();
}

void KXLine::SetEndPosition (int x, int y)
{
    endX = Coordinate (x);
    endY = Coordinate (y);
    UpdateSizeAndPosition (nullptr);
    repaint();
}

void KXLine::SetPoints (int newStartX, int newStartY, int newEndX, int newEndY)
{
    repaint();
    startX = Coordinate (newStartX);
    startY = Coordinate (newStartY);
    endX = Coordinate (newEndX);
    endY = Coordinate (newEndY);
    UpdateSizeAndPosition (nullptr);
}

void KXLine::SetHasArrow (bool arrow)
{
    hasArrow = arrow;
    UpdateSizeAndPosition (nullptr);
}

void KXLine::SetArrowWidth (float width)
{
    arrowWidth = Pixels (width);
    UpdateSizeAndPosition (nullptr);
}

void KXLine::SetArrowLength (float length)
{
    arrowLength = Pixels (length);
    repaint();
}

//==============================================================================
void KXLine::UpdateMargin()
{
    lineMargin = std::max (MarginExtra(), GetLineThickness() / 2.0f);
    if (HasArrow())
        lineMargin = std::max (lineMargin, GetArrowWidth() / 2.0f);
}

void KXLine::UpdateComponentPosition (juce::UndoManager*)
{
    UpdateMargin();
    setTopLeftPosition ((int) ((float) std::min (GetStartXPosition(), GetEndXPosition()) - lineMargin),
                        (int) ((float) std::min (GetStartYPosition(), GetEndYPosition()) - lineMargin));
}

void KXLine::UpdateWidthAndHeight (juce::UndoManager*)
{
    UpdateMargin();
    const int room = (int) (2.0f * lineMargin);
    setSize (std::abs (GetStartXPosition() - GetEndXPosition()) + room,
             std::abs (GetStartYPosition() - GetEndYPosition()) + room);
}

void KXLine::UpdateSizeAndPosition (juce::UndoManager* undoManager)
{
    UpdateMargin();
    UpdateComponentPosition (undoManager);
    UpdateWidthAndHeight (undoManager);

    if (moduleComponent != nullptr)
    {
        const int32_t bounds[4] = { getX(), getY(), getWidth(), getHeight() };
        std::memcpy (moduleComponent->moduleArea + ModuleLine::BOUNDS_IN_MODULE_AREA, bounds, sizeof (bounds));
    }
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

    const float m = lineMargin;
    const bool arrow = HasArrow() && GetArrowWidth() > 0.0f && GetArrowLength() > 0.0f;
    const int x1 = GetStartXPosition(), y1 = GetStartYPosition(), x2 = GetEndXPosition(), y2 = GetEndYPosition();
    g.setColour (colour);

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

    const juce::Line<float> line ((float) (x1 - getX()), (float) (y1 - getY()), (float) (x2 - getX()),
                                  (float) (y2 - getY()));
    if (arrow)
        g.drawArrow (line, t, GetArrowWidth(), GetArrowLength());
    else
        g.drawLine (line, t);
}
