/*
 * Turns a level into the whole-pixel tip of a needle and repaints no more than the area between
 * its old and new place. SetComponentValue starts the ramp, and each timer tick passes through
 * TakePosted and recalculateNeedle, which steps the ramp and stores the tip. Painting only draws
 * to the stored tip, so a change of size or skin has to go through recalculateNeedle as well.
 */
#include "displays/KXAnalogVUMeter.h"

#include <algorithm>
#include <cmath>

KXAnalogVUMeter::KXAnalogVUMeter (KXCore* c)
    : KXMeter (c, RAMP_LENGTH)
{
    faceImage.ownerComponent = this;
    setInterceptsMouseClicks (false, false);
}

KXAnalogVUMeter::~KXAnalogVUMeter() = default;

//==============================================================================
void KXAnalogVUMeter::SetComponentValue (double value, bool updateWidget, bool, bool)
{
    float newValue = 0.0f;
    if (updateWidget && TakesValue (value, newValue))
        StartRamp (newValue);
}

void KXAnalogVUMeter::timerCallback()
{
    TakePosted();
    recalculateNeedle (false);
}

void KXAnalogVUMeter::resized()
{
    // Forced because the tip depends on the component's size: with an unchanged value the early
    // return would keep the tip of the old size.
    recalculateNeedle (true);
}

//==============================================================================
juce::Point<float> KXAnalogVUMeter::GetPivot() const
{
    return { (float) (getWidth() / 2), PIVOT_HEIGHTS * (float) getHeight() };
}

juce::Rectangle<int> KXAnalogVUMeter::NeedleBox (juce::Point<float> tip) const
{
    const auto pivot = GetPivot();
    const int px = (int) pivot.x, py = (int) pivot.y, tx = (int) tip.x, ty = (int) tip.y;
    return { std::min (px, tx), std::min (py, ty), std::abs (tx - px), std::abs (ty - py) };
}

void KXAnalogVUMeter::recalculateNeedle (bool force)
{
    // Comes before the early return, so the ramp also advances while the meter is hidden. Forced
    // calls advance it by a tick too.
    StepRamp();

    if (! force && (! isShowing() || displayedValue == lastDrawnValue))
        return;

    const auto height = (float) getHeight();
    const auto pivot = GetPivot();
    // Interpolates linearly between the two angles. With y growing downwards, angle 0 points right
    // and -90 degrees up: at 200 x 100 the pivot is (100, 120) and an upright needle ends at (100,
    // 20).
    const float angle = startAngle + (endAngle - startAngle) * displayedValue;
    const juce::Point<float> tip ((float) (int) (pivot.x + height * std::cos (angle)),
                                  (float) (int) (pivot.y + height * std::sin (angle)));

    const auto newBox = NeedleBox (tip);
    const auto oldBox = NeedleBox (needleTip);
    // The box from one pivot differs for every whole-pixel tip, so a value change too small to
    // move the tip causes no repaint.
    if (newBox != oldBox)
    {
        // Both needles' boxes, also when one of them is a line of zero width or height: the old needle has to be
        // erased wherever it lay. Both boxes share the pivot, so their union spans the pivot and both tips.
        const int left = std::min (newBox.getX(), oldBox.getX());
        const int top = std::min (newBox.getY(), oldBox.getY());
        const int right = std::max (newBox.getRight(), oldBox.getRight());
        const int bottom = std::max (newBox.getBottom(), oldBox.getBottom());
        needleTip = tip;
        const auto swept = juce::Rectangle<int> (left, top, right - left, bottom - top)
                               .expanded (REPAINT_MARGIN)
                               .getIntersection (getLocalBounds());
        if (! swept.isEmpty())
            repaint (swept);
    }
    lastDrawnValue = displayedValue;
}

//==============================================================================
void KXAnalogVUMeter::OnLoadSkin (SkinObj& loadedSkin)
{
    faceImage.Load (loadedSkin, "base");
    faceImage.cacheScaledCopies = false;
    faceImage.ResetCachedImages();

    const auto property = [&loadedSkin] (const char* name) {
        return loadedSkin.GetItemProp ("needle", "needle", name);
    };
    const int startDegrees = (int) property ("startDegrees");
    const int endDegrees = (int) property ("endDegrees");
    needleColour = juce::Colour::fromString (property ("color").toString());
    borderSize = juce::jlimit (0, MAX_BORDER_SIZE, (int) property ("borderSize"));

    // Skin degrees run clockwise from straight up: 0 becomes -90 and points up, 90 becomes 0 and
    // points right.
    startAngle = ((float) startDegrees - 90.0f) * SKIN_RADIANS_PER_DEGREE;
    endAngle = ((float) endDegrees - 90.0f) * SKIN_RADIANS_PER_DEGREE;
    recalculateNeedle (true);
}

void KXAnalogVUMeter::paint (juce::Graphics& g)
{
    faceImage.Paint (g, IMAGE_STATE_NORMAL, false, 0.0f, nullptr);

    const int b = borderSize;
    // The border size is both the inset of the clip and the line's thickness. The face is painted
    // before, so it is not cut by this inset.
    g.reduceClipRegion (b, b, std::max (getWidth() - 2 * b, 0), std::max (getHeight() - 2 * b, 0));
    const auto pivot = GetPivot();
    g.setColour (needleColour);
    g.drawLine (pivot.x, pivot.y, needleTip.x, needleTip.y, (float) b);
}
