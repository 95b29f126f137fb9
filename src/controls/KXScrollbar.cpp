/*
 * Draws a flat scroll bar and carries movements between it and the module's record. The setters
 * push range, thumb and position into the juce::ScrollBar without notification, so scrollBarMoved
 * does not run for them. A movement that does notify arrives there, is stored in the record and is
 * raised as an event.
 */
#include "controls/KXScrollbar.h"

#include "core/interface/ModuleComponent.h"

#include <cmath>

KXScrollbarLookAndFeel::KXScrollbarLookAndFeel()
{
    setColour (juce::ScrollBar::thumbColourId, juce::Colour (DEFAULT_THUMB_COLOUR));
    setColour (juce::ScrollBar::backgroundColourId, juce::Colour (DEFAULT_BACKGROUND_COLOUR));
}

juce::Colour KXScrollbarLookAndFeel::HoverColour (juce::Colour thumb)
{
    // Keeps 80% of the distance to white: 122 becomes 255 - 0.8 * 133 = 148.6, cut to 148.
    auto lighten = [] (juce::uint8 c) { return (juce::uint8) (255.0 - 0.8 * (255.0 - c)); };
    return juce::Colour (lighten (thumb.getRed()), lighten (thumb.getGreen()), lighten (thumb.getBlue()),
                         thumb.getAlpha());
}

void KXScrollbarLookAndFeel::drawScrollbar (juce::Graphics& g, juce::ScrollBar&, int x, int y, int width, int height,
                                            bool vertical, int thumbStart, int thumbSize, bool mouseOver, bool)
{
    const auto background = findColour (juce::ScrollBar::backgroundColourId);
    if (background.getAlpha() != 0)
    {
        g.setColour (background);
        g.fillRect (x, y, width, height);
    }

    auto thumb = findColour (juce::ScrollBar::thumbColourId);
    if (mouseOver)
        thumb = HoverColour (thumb);

    auto area = vertical ? juce::Rectangle<int> (x, thumbStart, width, thumbSize)
                         : juce::Rectangle<int> (thumbStart, y, thumbSize, height);
    // Leaves a one-pixel gap around the thumb; the size stops at 0 when the thumb is thinner than
    // two pixels.
    area = { area.getX() + 1, area.getY() + 1, juce::jmax (0, area.getWidth() - 2), juce::jmax (0, area.getHeight() - 2) };
    g.setColour (thumb);
    g.fillRoundedRectangle (area.toFloat(), thumbCornerSize);
}

//==============================================================================
KXScrollbar::KXScrollbar (KXCore* c, bool vertical)
    : KXWidgetMixin (c, vertical)
{
    previousLookAndFeel = &getLookAndFeel();
    scrollbarLookAndFeel = std::make_unique<KXScrollbarLookAndFeel>();
    setLookAndFeel (scrollbarLookAndFeel.get());
    addListener (this);
}

KXScrollbar::~KXScrollbar()
{
    removeListener (this);
    // The look-and-feel member is destroyed before the component base, so the component must let
    // go of it here.
    setLookAndFeel (nullptr);
}

void KXScrollbar::SetRange (int minimum, int maximum)
{
    setRangeLimits ({ (double) minimum, (double) juce::jmax (maximum, minimum) }, juce::dontSendNotification);
}

void KXScrollbar::SetThumbSize (int size)
{
    // The start is kept only where the new size still fits: with limits 0..100 and start 90, size
    // 20 moves the start back to 80.
    const auto start = getCurrentRangeStart();
    setCurrentRange (start, (double) juce::jmax (0, size), juce::dontSendNotification);
}

void KXScrollbar::ScrollTo (int position)
{
    setCurrentRangeStart (position, juce::dontSendNotification);
}

void KXScrollbar::SetThumbColour (juce::Colour colour)
{
    scrollbarLookAndFeel->setColour (juce::ScrollBar::thumbColourId, colour);
}

void KXScrollbar::SetBackgroundColour (juce::Colour colour)
{
    scrollbarLookAndFeel->setColour (juce::ScrollBar::backgroundColourId, colour);
}

void KXScrollbar::SetThumbCornerSize (double size)
{
    scrollbarLookAndFeel->thumbCornerSize = (float) juce::jmax (0.0, size);
}

//==============================================================================
void KXScrollbar::scrollBarMoved (juce::ScrollBar*, double newRangeStart)
{
    auto* record = dynamic_cast<ModuleScrollbar*> (moduleComponent);
    if (record == nullptr)
        return;
    // Cut toward zero, so 12.9 is reported as 12.
    const auto position = (int32_t) std::trunc (newRangeStart);
    // Stored before the event is raised, so a handler that reads the record finds the new
    // position.
    record->position = position;
    record->OnEvent (EVENT_MOVED, position, 0, 0, 0.0, nullptr);
}
