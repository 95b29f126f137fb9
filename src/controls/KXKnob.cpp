/*
 * Builds a skinned rotary knob on the JUCE slider. Range and skew calls change the slider first
 * and then copy its range to the value model through `SyncValueRange`, so both map values alike.
 * The user's drags reach the base class's `sliderValueChanged`; values from the program come in by
 * `SetComponentValue` or `SetComponentNormalized`, which mark a notifying change as the program's
 * and tell the module themselves when asked. Painting derives its angles from the slider position
 * and the ring value.
 */
#include "controls/KXKnob.h"

#include "controls/ControlGestures.h"
#include "core/KXCore.h"
#include "core/interface/ModuleComponent.h"
#include "prefs/KXPrefs.h"

#include <cmath>

namespace
{
constexpr float TWO_PI = juce::MathConstants<float>::twoPi;
// In radians: an arc this close to empty (lit part) or to a full circle (which leaves no unlit
// part) is not drawn.
constexpr float RING_EPSILON = 0.01f;
constexpr float RING_OVERLAP = 0.05f;

// The distance between neighbouring stops: 0..10 with 5 steps gives 10 / 4 = 2.5, so 0, 2.5, 5,
// 7.5 and 10. One step is handled apart because its divisor would be 0; the whole span as interval
// leaves just the two ends.
double IntervalForSteps (double minimum, double maximum, int steps)
{
    if (steps <= 0)
        return 0.0;
    if (steps == 1)
        return maximum - minimum;
    return (maximum - minimum) / (steps - 1);
}
} // namespace

KXKnob::KXKnob (KXCore* c)
    : KXRangeControl (c, ControlValueModel::Mapping::continuous, true, false)
{
    // Set before the preferences are asked: without preferences, or with a style there that is not
    // rotary, this one stays.
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    ApplyPreferredStyle();
    // `commandModifier` is Ctrl on Windows and Linux but Cmd on macOS; holding it swaps between
    // the absolute and the velocity drag mode.
    setVelocityModeParameters (1.0, 1, 0.0, true, juce::ModifierKeys::commandModifier);
    // The slider is painted from a cached image, so a change to a field that painting reads shows
    // only after a `repaint()`.
    setBufferedToImage (true);
    isValueControl = true;
    // The knob is its own look and feel and its own listener: the slider's painting calls
    // `drawRotarySlider` below, and value changes come back to `sliderValueChanged`. The
    // destructor undoes both ties.
    setLookAndFeel (this);
    addListener (this);
    setRepaintsOnMouseActivity (true);
    // A right click or ctrl press drags as any press does: ctrl swaps the drag mode (fine adjustment).
    gestureRules.rightClickDrags = true;
    for (auto* image : { &backImage, &topImage, &topmostImage, &ringOffImage, &ringOnImage })
        image->ownerComponent = this;
    for (auto* image : { &backImage, &topImage, &topmostImage })
        image->roundVeil = true;
}

KXKnob::~KXKnob()
{
    // Both ties point at this same object, so they are cut before its parts are destroyed; JUCE
    // requires that no component still uses a look and feel when it goes away.
    removeListener (this);
    setLookAndFeel (nullptr);
    ringSkin.UnloadSkin();
}

void KXKnob::ApplyPreferredStyle()
{
    if (auto* prefs = KXPrefs::getWithoutCreating())
    {
        // The stored number is cast unchecked and then filtered: `drawRotarySlider` serves rotary
        // styles only, so a linear style would bypass the knob's art.
        const auto style = (juce::Slider::SliderStyle) prefs->mSettings.KnobStyle;
        if (style == juce::Slider::Rotary || style == juce::Slider::RotaryHorizontalDrag
            || style == juce::Slider::RotaryVerticalDrag)
            setSliderStyle (style);
    }
    repaint();
}

//==============================================================================
void KXKnob::SetValueSilently (double value)
{
    // No listener runs, so neither the module nor the host hears of it and no bubble appears.
    setValue (value, juce::dontSendNotification);
}

void KXKnob::SetInitialRange (double minimum, double maximum, double newDefault)
{
    // Values from the module: a range that is not finite falls back to 0..1, a default that is not to the minimum.
    if (! std::isfinite (minimum) || ! std::isfinite (maximum))
    {
        minimum = 0.0;
        maximum = 1.0;
    }
    if (! std::isfinite (newDefault))
        newDefault = minimum;
    // Drops a skew left from an earlier call, so the new range starts linear.
    setSkewFactor (1.0, false);
    // A maximum below the minimum collapses the range to one point: 5..2 becomes 5..5. This also
    // keeps the limits of the `jlimit` below in order.
    setRange (minimum, juce::jmax (minimum, maximum), 0.0);
    SyncValueRange();
    ringValue = juce::jlimit (getMinimum(), getMaximum(), ringValue);
    setDoubleClickReturnValue (true, newDefault);
    panLike = false;
    SetValueSilently (newDefault);
    declaredDefault = newDefault;
}

void KXKnob::SetKnobRange (double minimum, double maximum, double newDefault, bool newPanLike, int steps)
{
    // Unlike the initial range, a range that is not finite drops the whole call and leaves range,
    // value and defaults as they were.
    if (! std::isfinite (minimum) || ! std::isfinite (maximum))
        return;
    if (! std::isfinite (newDefault))
        newDefault = minimum;

    maximum = juce::jmax (minimum, maximum);
    setRange (minimum, maximum, juce::jmax (0.0, IntervalForSteps (minimum, maximum, steps)));
    // Goes before the value is set, so that the value meets the model with the range it belongs to
    // already in place.
    SyncValueRange();
    ringValue = juce::jlimit (minimum, maximum, ringValue);
    setDoubleClickReturnValue (true, newDefault);
    panLike = newPanLike;
    SetValueSilently (newDefault);
    // The component default and its flag are set here but not in `SetInitialRange`, which records
    // the declared default alone.
    defaultValue = newDefault;
    declaredDefault = newDefault;
    hasDefault = true;
}

void KXKnob::SetRange (double minimum, double value, bool newPanLike)
{
    // A minimum above 1 collapses the range to that minimum. The component default and the
    // declared default stay untouched.
    setRange (minimum, juce::jmax (minimum, 1.0), 0.0);
    SyncValueRange();
    ringValue = juce::jlimit (getMinimum(), getMaximum(), ringValue);
    setDoubleClickReturnValue (true, value);
    panLike = newPanLike;
    SetValueSilently (value);
}

void KXKnob::SetKnobParams (float startDegrees, float endDegrees)
{
    const float start = startDegrees * TWO_PI / 360.0f;
    // From 225 to 135 degrees the end becomes 495, a sweep of 270 degrees (about 3.93 to 8.64
    // radians). Equal angles give a full circle.
    const float end = (startDegrees < endDegrees ? endDegrees : endDegrees + 360.0f) * TWO_PI / 360.0f;
    // The last argument makes a circular drag stop at the ends of the arc instead of jumping
    // across the gap.
    setRotaryParameters (start, end, true);
}

void KXKnob::SetMouseSensitivity (double sensitivity)
{
    int extent = MIN_DRAG_EXTENT;
    if (sensitivity > 0.0)
    {
        const auto pixels = std::trunc (FULL_RANGE_PIXELS / sensitivity);
        // Sensitivity 1 gives 250 pixels, 0.1 gives 2500 limited to 1000, 20 gives 12 raised to
        // 25. The limit is applied as a double because casting a number too large for `int` is
        // undefined.
        if (std::isfinite (pixels))
            extent = (int) juce::jlimit ((double) MIN_DRAG_EXTENT, (double) MAX_DRAG_EXTENT, pixels);
    }
    setMouseDragSensitivity (extent);
}

void KXKnob::SetRingSkin (const juce::Uuid& skinId)
{
    if (skinId.isNull())
        return;
    // The old art is dropped before the load is tried, so a failed load leaves the knob without a
    // ring. A successful one also replaces `panLike`, overriding what an earlier range call set.
    ringSkin.UnloadSkin();
    ringOffImage.ClearAll();
    ringOnImage.ClearAll();
    if (ringSkin.LoadSkin (skinId))
    {
        ringOffImage.Load (ringSkin, "dialOff");
        ringOnImage.Load (ringSkin, "dialOn");
        ringSize = (float) (double) ringSkin.GetSkinProperty ("dialSize");
        panLike = (bool) ringSkin.GetSkinProperty ("panlike");
    }
    repaint();
}

void KXKnob::SetRingValue (double value)
{
    if (value == ringValue)
        return;
    // Kept unclamped; painting limits its proportion to 0..1.
    ringValue = value;
    repaint();
}

void KXKnob::SetSkew (double skew, bool symmetric)
{
    // Written as a negated comparison so that NaN is refused as well as zero and negative skews.
    if (! (skew > 0.0) || ! std::isfinite (skew))
        return;
    setSkewFactor (skew, symmetric);
    SyncValueRange();
    repaint();
}

void KXKnob::SetMidpoint (double midpoint)
{
    const auto minimum = getMinimum(), maximum = getMaximum();
    // The midpoint has to lie strictly inside: at the minimum the logarithm below would be taken
    // of 0, and at the maximum the divisor would be 0. NaN fails the test too.
    if (! (minimum < midpoint && midpoint < maximum))
        return;
    // Picks the skew that puts the midpoint halfway along the travel: for 0..100 and midpoint 25,
    // log 0.5 / log 0.25 = 0.5, and 0.25^0.5 = 0.5.
    setSkewFactor (std::log (0.5) / std::log ((midpoint - minimum) / (maximum - minimum)), false);
    SyncValueRange();
    repaint();
}

//==============================================================================
void KXKnob::LoadFromPresetTree (const juce::ValueTree& tree)
{
    ControlGestures::LoadValueFromPresetTree (*this, tree);
}

void KXKnob::SaveToPresetTree (juce::ValueTree& tree)
{
    ControlGestures::SaveValueToPresetTree (*this, tree, valueModel.Value());
}

void KXKnob::GetResourcesUsed (juce::Array<CorvResource*>& list)
{
    KXComponent::GetResourcesUsed (list);
    ringSkin.GetResourcesUsed (list);
}

void KXKnob::OnLoadSkin (SkinObj& loadedSkin)
{
    backImage.Load (loadedSkin, "knobBack");
    topImage.Load (loadedSkin, "knobTop");
    topmostImage.Load (loadedSkin, "knobToppermost");
    repaint();
}

double KXKnob::Snap (double value) const
{
    const auto minimum = getMinimum();
    const auto maximum = minimum + Span();
    value = juce::jlimit (minimum, maximum, value);
    const auto interval = getInterval();
    // Counts intervals from the minimum: in 0..10 with interval 2.5, the value 6 is 2.4 intervals,
    // rounds to 2 and gives 5. The second limit catches a rounding that lands beyond the maximum.
    if (interval > 0.0)
        value = juce::jlimit (minimum, maximum, minimum + interval * std::nearbyint ((value - minimum) / interval));
    return value;
}

void KXKnob::SetComponentValue (double value, bool updateWidget, bool notifyModule, bool)
{
    // The user's hand wins: a value arriving during a press neither moves the knob nor is
    // reported.
    if (mouseHeld)
        return;

    const auto result = Snap (value);
    if (updateWidget && result != getValue())
    {
        // The notification is synchronous, so the listener runs while the mark is up. The mark is
        // taken down again here because the slider may skip the callback, and a leftover mark
        // would make the user's next change pass for the program's.
        setByProgram = true;
        setValue (result, juce::sendNotificationSync);
        setByProgram = false;
    }
    else
    {
        // No change follows that would consume the module's mark.
        valueSetByModule = false;
    }
    // `sliderValueChanged` does not tell the module about a program change, so it is told here
    // when asked, even if the value was already set.
    if (notifyModule && moduleComponent != nullptr)
        moduleComponent->ValueChanged (0, true, false, result);
}

void KXKnob::SetComponentNormalized (double normalizedValue, bool updateWidget, bool notifyModule, bool notifyWidget)
{
    if (mouseHeld)
        return;

    // A symmetric skew is bypassed and maps linearly, a plain one applies: for 0..100 and 0.5,
    // symmetric gives 50, a plain skew of 0.5 gives 25.
    auto value = isSymmetricSkew() ? getMinimum() + Span() * normalizedValue
                                   : proportionOfLengthToValue (normalizedValue);
    if (getInterval() > 0.0)
        value = Snap (value);

    if (updateWidget && value != getValue())
    {
        if (notifyWidget)
        {
            setByProgram = true;
            setValue (value, juce::sendNotificationSync);
            setByProgram = false;
        }
        else
        {
            SetValueSilently (value);
        }
    }
    if (notifyModule && moduleComponent != nullptr)
        moduleComponent->ValueChanged (0, true, false, value);
}

double KXKnob::ConvertComponentNormalizedValue (double normalizedValue)
{
    // Linear over the span: 0.25 of -12..12 is -6. It only converts; the widget does not move.
    const auto value = getMinimum() + Span() * normalizedValue;
    return getInterval() > 0.0 ? Snap (value) : value;
}

double KXKnob::GetComponentNormalizedValue()
{
    return GetComponentNormalizedValue (valueModel.Value());
}

double KXKnob::GetComponentNormalizedValue (double value)
{
    if (isSymmetricSkew())
    {
        const auto span = Span();
        // An empty range answers 0 instead of dividing by zero.
        return span > 0.0 ? juce::jlimit (0.0, 1.0, (value - getMinimum()) / span) : 0.0;
    }
    return Span() > 0.0 ? valueToProportionOfLength (value) : 0.0;
}

//==============================================================================
void KXKnob::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    // Released before anything else, because `SetComponentValue` and `SetComponentNormalized`
    // ignore values while the mouse holds the knob.
    mouseHeld = false;
    doubleClicked = true;
    auto* gui = ControlGestures::ViewOf (*this);
    if (gui != nullptr && KXPrefs::get()->mSettings.DoubleClickToEdit)
    {
        gui->EditPopupTip (this);
    }
    else
    {
        // Shown explicitly, since a knob already at its double-click value changes nothing and
        // would bring up no bubble through the listener.
        if (gui != nullptr)
            gui->ShowPopupTip (this, false, true);
        juce::Slider::mouseDoubleClick (e);
    }
    ControlGestures::NotifyDoubleClick (*this, e);
}

//==============================================================================
void KXKnob::drawRotarySlider (juce::Graphics& g, int, int, int, int, float position, float startAngle,
                               float endAngle, juce::Slider&)
{
    const int W = getWidth(), H = getHeight();
    // The position runs 0..1 along the arc: with 225 to 495 degrees, 0.5 gives 360, which is
    // twelve o'clock.
    const float knobAngle = startAngle + position * (endAngle - startAngle);
    const float ringAngle = knobAdjustsRing
                                ? knobAngle
                                : startAngle
                                      + (endAngle - startAngle)
                                            * (float) (Span() > 0.0 ? juce::jlimit (0.0, 1.0, valueToProportionOfLength (
                                                                                                  ringValue))
                                                                    : 0.0);

    juce::Rectangle<int> layers (0, 0, W, H);
    if (ringOffImage.HasArt() || ringOnImage.HasArt())
    {
        // The lit arc runs from `a` to `b`. A pan-like ring starts at the middle instead: on an
        // arc of -135..135 degrees with the ring at -45, it is lit from -45 to 0.
        float a = startAngle, b = ringAngle;
        if (panLike)
        {
            const float mid = startAngle + 0.5f * (endAngle - startAngle);
            a = juce::jmin (mid, ringAngle);
            b = juce::jmax (mid, ringAngle);
        }
        const auto whole = juce::Rectangle<float> (0.0f, 0.0f, (float) W, (float) H);

        // The unlit art fills the rest of the circle, from `b` round to `a` one turn on; nothing
        // is left of it when the lit arc is a full circle.
        if (ringOffImage.HasArt() && std::abs (b - (a + TWO_PI)) > RING_EPSILON)
        {
            juce::Graphics::ScopedSaveState saved (g);
            juce::Path pie;
            pie.addPieSegment (whole, b, a > b ? a : a + TWO_PI, 0.0f);
            g.reduceClipRegion (pie);
            ringOffImage.Paint (g, IMAGE_STATE_NORMAL, false, 0.0f, nullptr);
        }
        // The test keeps an empty arc dark: the overlap alone would otherwise draw a sliver. On a
        // real arc the overlap covers the seams with the unlit art painted before it.
        if (ringOnImage.HasArt() && std::abs (a - b) > RING_EPSILON)
        {
            juce::Graphics::ScopedSaveState saved (g);
            juce::Path pie;
            pie.addPieSegment (whole, a - RING_OVERLAP, b + RING_OVERLAP, 0.0f);
            g.reduceClipRegion (pie);
            ringOnImage.Paint (g, IMAGE_STATE_NORMAL, false, 0.0f, nullptr);
        }

        // Ring art with only a low-quality set measures by that set.
        const auto& ring = ringOffImage.HasArt() ? ringOffImage : ringOnImage;
        const int artWidth = ring.hasFull ? ring.fullBounds.getWidth() : ring.lowBounds.getWidth();
        // Scales the ring's width from art to screen pixels: a knob 100 wide, art 200 wide and
        // `ringSize` 20 give an inset of 10, so the layers get 80 pixels of width.
        const int inset = artWidth > 0 ? (int) ((float) W / (float) artWidth * ringSize) : 0;
        layers = { inset, inset, juce::jmax (0, W - 2 * inset), juce::jmax (0, H - 2 * inset) };
    }

    auto* gui = ControlGestures::ViewOf (*this);
    // While a value is being typed the knob does not show its hover art.
    const bool typingValue = gui != nullptr && gui->IsEditingValue();
    const auto state = ! isEnabled() ? IMAGE_STATE_DISABLED
                       : (isMouseOverOrDragging() && ! typingValue) ? IMAGE_STATE_HOVER
                                                                     : IMAGE_STATE_NORMAL;
    // Painted from back to front, so each layer covers the one before it; a layer that does not
    // turn gets angle 0.
    backImage.Paint (g, state, backRotates, backRotates ? knobAngle : 0.0f, &layers);
    topImage.Paint (g, state, topRotates, topRotates ? knobAngle : 0.0f, &layers);
    if (topmostImage.HasArt())
        topmostImage.Paint (g, state, topmostRotates, topmostRotates ? knobAngle : 0.0f, &layers);

    ControlGestures::PaintOverlays (g, *this, true);
}
