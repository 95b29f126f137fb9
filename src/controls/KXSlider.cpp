/*
 * Turns a value into a drawn fader and passes values between the slider, the value model and the
 * module record. SetSliderRange sets up the slider's own range and a separate report grid, which
 * ReportedValue applies to what the module hears. OnLoadSkin picks one of two drawing modes, a
 * series of frames or a track with a handle, and drawLinearSlider follows it. In the handle mode
 * painting also stores thumbBounds, which hitTest reads when the hit area is restricted. A change
 * of range or skew must be followed by SyncValueRange, or the value model keeps the old mapping.
 */
#include "controls/KXSlider.h"

#include "controls/ControlGestures.h"
#include "core/KXCore.h"
#include "core/interface/ModuleComponent.h"
#include "prefs/KXPrefs.h"

#include <cmath>
#include <utility>

namespace
{
// Distance between neighbouring values; n values have n - 1 gaps, so 5 steps over 0..10 give 2.5.
// One step would divide by zero and is taken as the whole span, which leaves the two ends as
// values. An interval of 0 means continuous.
double IntervalForSteps (double minimum, double maximum, int steps)
{
    if (steps <= 0)
        return 0.0;
    if (steps == 1)
        return maximum - minimum;
    return (maximum - minimum) / (steps - 1);
}
} // namespace

KXSlider::KXSlider (KXCore* c, bool vertical)
    : KXRangeControl (c, ControlValueModel::Mapping::continuous, false, true)
{
    setSliderStyle (vertical ? juce::Slider::LinearVertical : juce::Slider::LinearHorizontal);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setRange (0.0, 1.0, 0.0);
    SyncValueRange();
    // Holding the command modifier during a drag swaps to velocity mode.
    setVelocityModeParameters (1.0, 1, 0.0, true, juce::ModifierKeys::commandModifier);
    setBufferedToImage (true);
    // The control is its own look-and-feel, which is how the slider's painting reaches
    // drawLinearSlider.
    setLookAndFeel (this);
    addListener (this);
    isValueControl = true;
    gestureRules.dragsWithLeftButtonOnly = true;
    for (auto* image : { &trackBackImage, &trackFilledImage, &handleImage })
        image->ownerComponent = this;
}

KXSlider::~KXSlider()
{
    removeListener (this);
    // The look-and-feel base is destroyed before the slider base, so the slider must stop pointing
    // at it while both still exist.
    setLookAndFeel (nullptr);
}

bool KXSlider::IsVertical() const
{
    return getSliderStyle() == juce::Slider::LinearVertical;
}

double KXSlider::Proportion (double value)
{
    // Written as a negated comparison so that a NaN span also gives 0; an empty range has no
    // proportion to compute.
    if (! (Span() > 0.0))
        return 0.0;
    return juce::jlimit (0.0, 1.0, valueToProportionOfLength (value));
}

//==============================================================================
void KXSlider::SetSliderRange (double minimum, double maximum, double newDefault, int steps)
{
    // A bound that is not finite leaves the range, value and default as they were.
    if (! std::isfinite (minimum) || ! std::isfinite (maximum))
        return;
    if (! std::isfinite (newDefault))
        newDefault = minimum;

    // A reversed range would give a negative interval; it becomes 0 here, and the maximum is
    // raised to the minimum below.
    const auto interval = juce::jmax (0.0, IntervalForSteps (minimum, maximum, steps));
    reportInterval = interval;
    reportMinimum = minimum;
    reportMaximum = juce::jmax (maximum, minimum);
    // The range comes before the value, because setValue limits and snaps to the range in force at
    // that moment.
    setRange (minimum, juce::jmax (maximum, minimum), interval);
    SyncValueRange();
    setValue (newDefault, juce::dontSendNotification);
    setDoubleClickReturnValue (true, newDefault);
    defaultValue = newDefault;
    hasDefault = true;
}

// Works from the slider's length at the time of the call, so a later resize does not change the
// extent. A length of 200 at 0.5 gives 100 pixels; a length of 20 gives 10, raised to 25. A result
// that is not finite also gives 25.
void KXSlider::SetMouseSensitivity (double sensitivity)
{
    const auto length = (double) (IsVertical() ? getHeight() : getWidth());
    const auto pixels = std::trunc (length * sensitivity);
    int extent = MIN_DRAG_EXTENT;
    if (std::isfinite (pixels))
        extent = (int) juce::jlimit ((double) MIN_DRAG_EXTENT, (double) MAX_DRAG_EXTENT, pixels);
    setMouseDragSensitivity (extent);
}

void KXSlider::SetSliderSize (int width, int height)
{
    if (handleImage.hasFull && handleImage.fullBounds.getWidth() == width
        && handleImage.fullBounds.getHeight() == height)
    {
        customThumbSize = false;
    }
    else
    {
        thumbWidth = width;
        thumbHeight = height;
        customThumbSize = true;
    }
    // Run directly, since the component's bounds have not changed, to refresh the thumb ratio and
    // the restricted hit area.
    resized();
}

void KXSlider::SetTrackSize (int size)
{
    // The thickness is measured across the direction of travel. With background art, a size equal
    // to it needs no custom track, as the full area is already that thick.
    const int thickness = IsVertical() ? getWidth() : getHeight();
    if (trackBackImage.HasArt() && size == thickness)
    {
        customTrackSize = false;
    }
    else
    {
        trackSize = size;
        customTrackSize = true;
    }
    resized();
}

void KXSlider::SetBlankPixels (int atMinimum, int atMaximum)
{
    minBlankPixels = juce::jmax (0, atMinimum);
    maxBlankPixels = juce::jmax (0, atMaximum);
}

void KXSlider::SetThumbOffsets (int atMinimum, int atMaximum)
{
    thumbOffsetAtMinimum = atMinimum;
    thumbOffsetAtMaximum = atMaximum;
    // The offsets shift the two ends of the hit path, so an active path must be built again.
    if (restrictHitTest)
        RebuildThumbTrackPath();
}

void KXSlider::SetThumbMargins (int top, int bottom)
{
    thumbMarginTop = top;
    thumbMarginBottom = bottom;
    if (restrictHitTest)
        RebuildThumbTrackPath();
}

void KXSlider::SetRestrictHitTest (bool restrict)
{
    restrictHitTest = restrict;
    RebuildThumbTrackPath();
}

void KXSlider::SetHitMargins (int left, int right, int top, int bottom)
{
    hitMarginLeft = left;
    hitMarginRight = right;
    hitMarginTop = top;
    hitMarginBottom = bottom;
    // With the restriction off this just clears the path; the margins are kept and take effect
    // once SetRestrictHitTest turns it on.
    RebuildThumbTrackPath();
}

void KXSlider::SetMidpoint (double midpoint)
{
    const auto minimum = getMinimum(), maximum = getMaximum();
    // Strictly inside, because a midpoint on the minimum would take the logarithm of 0 and one on
    // the maximum would divide by log 1 = 0. NaN fails the test too.
    if (! (minimum < midpoint && midpoint < maximum))
        return;
    // Solves proportion ^ skew = 0.5. For 10 in 0..100 the skew is log 0.5 / log 0.1, about 0.301,
    // and 0.1 ^ 0.301 is 0.5.
    setSkewFactor (std::log (0.5) / std::log ((midpoint - minimum) / (maximum - minimum)), false);
    SyncValueRange();
}

void KXSlider::NotifyModuleOfValue (double value)
{
    if (moduleComponent != nullptr)
        moduleComponent->ValueChanged (0, true, false, ReportedValue (value));
}

double KXSlider::ReportedValue (double value) const
{
    if (reportInterval > 0.0)
        value = reportMinimum + reportInterval * std::floor ((value - reportMinimum) / reportInterval + 0.5);
    if (reportInterval != 0.0)
    {
        // The negated comparison sends NaN to the minimum as well.
        if (! (value > reportMinimum) || ! (reportMaximum > reportMinimum))
            value = reportMinimum;
        else
            value = juce::jmin (value, reportMaximum);
    }
    return value;
}

//==============================================================================
juce::String KXSlider::WantsSkinType()
{
    return IsVertical() ? "vert-slider" : "horiz-slider";
}

void KXSlider::LoadFromPresetTree (const juce::ValueTree& tree)
{
    ControlGestures::LoadValueFromPresetTree (*this, tree);
}

void KXSlider::SaveToPresetTree (juce::ValueTree& tree)
{
    ControlGestures::SaveValueToPresetTree (*this, tree, valueModel.Value());
}

void KXSlider::OnLoadSkin (SkinObj& loadedSkin)
{
    // Emptied first, so that loading another skin does not append to the old series.
    frames.clear();
    // A "state0" section selects the frame mode; without it the slider is drawn from track and
    // handle.
    if (loadedSkin.GetSectionIndex ("state0") >= 0)
    {
        for (int i = 0;; ++i)
        {
            auto frame = std::make_unique<StateImage> (this, "state" + juce::String (i));
            frame->ownerComponent = this;
            // The series ends at the first number that does not load, so a gap hides the frames
            // after it.
            if (! frame->Load (loadedSkin, "state" + juce::String (i)))
                break;
            frames.push_back (std::move (frame));
        }
        trackBackImage.Load (loadedSkin, "slider-track-back");
        frameMode = true;
    }
    else
    {
        frameMode = false;
        trackBackImage.Load (loadedSkin, "slider-track-back");
        trackFilledImage.Load (loadedSkin, "slider-track-filled");
        handleImage.Load (loadedSkin, "slider-handle");
        UpdateThumbRatio();
    }
    repaint();
}

//==============================================================================
void KXSlider::SetComponentValue (double value, bool updateWidget, bool notifyModule, bool)
{
    // A value that arrives during a drag is dropped, not kept for later, and the module is not
    // notified of it either.
    if (mouseHeld)
        return;

    // The upper limit is built from Span(), which is never negative, so the limits cannot be
    // reversed.
    value = juce::jlimit (getMinimum(), getMinimum() + Span(), value);
    const auto before = getValue();
    if (updateWidget)
    {
        // The slider snaps to its interval; an unchanged value sends no change and must not leave the mark set.
        setByProgram = true;
        // Must be synchronous: the change handler has to run while setByProgram is still set.
        setValue (value, juce::sendNotificationSync);
        setByProgram = false;
    }
    // Compares the slider's value, not the requested one, because snapping can swallow a change:
    // at 5 with interval 2.5, a request for 6 lands on 5 again.
    if (! updateWidget || getValue() == before)
        valueSetByModule = false;
    if (notifyModule && moduleComponent != nullptr)
        moduleComponent->ValueChanged (0, true, false, ReportedValue (value));
}

// Unlike SetComponentValue, this also ignores values while the control is disabled. Without
// notifyWidget the slider moves silently and its change handler does not run; notifyModule works
// independently of both widget flags.
void KXSlider::SetComponentNormalized (double normalizedValue, bool updateWidget, bool notifyModule,
                                       bool notifyWidget)
{
    if (! isEnabled() || mouseHeld)
        return;

    // A symmetric skew is treated as linear here; otherwise the slider's own skew applies. With
    // 0..100 and a midpoint of 10, 0.5 gives 10.
    const auto value = isSymmetricSkew() ? getMinimum() + Span() * normalizedValue
                                         : proportionOfLengthToValue (normalizedValue);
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
            setValue (value, juce::dontSendNotification);
        }
    }
    if (notifyModule && moduleComponent != nullptr)
        moduleComponent->ValueChanged (0, true, false, ReportedValue (value));
}

// Linear over the range, without the skew: 0.5 over 0..100 gives 50.
double KXSlider::ConvertComponentNormalizedValue (double normalizedValue)
{
    return getMinimum() + Span() * normalizedValue;
}

double KXSlider::GetComponentNormalizedValue()
{
    return GetComponentNormalizedValue (valueModel.Value());
}

// Reverses the mapping of SetComponentNormalized, with the same split between symmetric and
// ordinary skew. An empty range gives 0 instead of a division by zero.
double KXSlider::GetComponentNormalizedValue (double value)
{
    if (isSymmetricSkew())
    {
        const auto span = Span();
        return span > 0.0 ? juce::jlimit (0.0, 1.0, (value - getMinimum()) / span) : 0.0;
    }
    return Span() > 0.0 ? valueToProportionOfLength (value) : 0.0;
}

// The result tells the caller what was filled in: 0 the rectangle, 1 the path, 2 nothing, because
// the pointer for the shape in use was null.
int KXSlider::GetMidiLearnBounds (juce::Rectangle<int>* bounds, juce::Path* path)
{
    if (restrictHitTest)
    {
        if (path == nullptr)
            return 2;
        *path = thumbTrackPath;
        return 1;
    }
    if (bounds == nullptr)
        return 2;
    *bounds = getLocalBounds();
    return 0;
}

//==============================================================================
void KXSlider::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    auto* gui = ControlGestures::ViewOf (*this);
    // Without a view there is nowhere to open the editor, so the double click falls back to the
    // slider's own handling.
    if (gui != nullptr && KXPrefs::get()->mSettings.DoubleClickToEdit && isValueControl && controllerID >= 0)
        gui->EditPopupTip (this);
    else
        juce::Slider::mouseDoubleClick (e);
    ControlGestures::NotifyDoubleClick (*this, e);
}

bool KXSlider::hitTest (int x, int y)
{
    if (! restrictHitTest)
        return juce::Slider::hitTest (x, y);
    // The thumb counts in addition to the path, since it may be wider than the strip. Its bounds
    // are those of the last handle-mode paint.
    return thumbTrackPath.contains ((float) x, (float) y) || thumbBounds.contains (x, y);
}

void KXSlider::resized()
{
    UpdateThumbRatio();
    juce::Slider::resized();
    // The path is built from the current width and height, so it goes stale with each resize.
    if (restrictHitTest)
        RebuildThumbTrackPath();
}

//==============================================================================
void KXSlider::UpdateThumbRatio()
{
    if (! trackBackImage.HasArt())
        return;
    const auto track = trackBackImage.hasFull ? trackBackImage.fullBounds : trackBackImage.lowBounds;
    const auto handle = handleImage.hasFull ? handleImage.fullBounds : juce::Rectangle<int>();
    if (! handleImage.HasArt())
    {
        thumbRatio = 0.0f;
        return;
    }
    const auto trackLength = IsVertical() ? track.getHeight() : track.getWidth();
    const auto handleLength = IsVertical() ? handle.getHeight() : handle.getWidth();
    thumbRatio = trackLength > 0 ? (float) handleLength / (float) trackLength : 0.0f;
}

void KXSlider::RebuildThumbTrackPath()
{
    thumbTrackPath.clear();
    if (! restrictHitTest)
        return;

    // The strip is as wide as the thumb less the side margins, and at least two pixels. A thumb
    // width of 20 with side margins of 3 gives half = 7; in a control 40 wide the centre is 20, so
    // the strip spans 13..27.
    const int l = hitMarginLeft, r = hitMarginRight, t = hitMarginTop, b = hitMarginBottom;
    int half = (thumbWidth - l - r) / 2;
    if (half < 2)
        half = 1;
    const int centre = juce::jmax (0, (getWidth() - l - r) / 2 + l);
    const int bottom = getHeight() - b;
    // The top edge takes the offset at the maximum and the bottom edge the one at the minimum, so
    // the strip slants along with the thumb's sideways shift.
    thumbTrackPath.startNewSubPath ((float) (centre - half + thumbOffsetAtMaximum), (float) t);
    thumbTrackPath.lineTo ((float) (centre + half + thumbOffsetAtMaximum), (float) t);
    thumbTrackPath.lineTo ((float) (centre + half + thumbOffsetAtMinimum), (float) bottom);
    thumbTrackPath.lineTo ((float) (centre - half + thumbOffsetAtMinimum), (float) bottom);
    thumbTrackPath.closeSubPath();
}

ImageState KXSlider::CurrentState() const
{
    if (! isEnabled())
        return IMAGE_STATE_DISABLED;
    auto* gui = ControlGestures::ViewOf (*this);
    // The hover look is held back while the view is editing a value.
    if (hovering && ! (gui != nullptr && gui->IsEditingValue()))
        return IMAGE_STATE_HOVER;
    return IMAGE_STATE_NORMAL;
}

juce::Rectangle<int> KXSlider::PaintedTrackArea() const
{
    const int W = getWidth(), H = getHeight();
    juce::Rectangle<int> track (0, 0, W, H);
    if (customTrackSize)
        track = IsVertical() ? juce::Rectangle<int> ((W - trackSize) / 2, 0, trackSize, H)
                             : juce::Rectangle<int> (0, (H - trackSize) / 2, W, trackSize);

    // The maximum is at the top of a vertical slider and at the right of a horizontal one, hence
    // the different trimming. A height of 200 with 10 blank at the minimum and 20 at the maximum
    // leaves 170 pixels from y = 20. Blanks that use up the length give an empty area.
    if (IsVertical())
    {
        const int length = track.getHeight() - maxBlankPixels - minBlankPixels;
        return length > 0 ? track.withTrimmedTop (maxBlankPixels).withHeight (length) : track.withHeight (0);
    }
    const int length = track.getWidth() - minBlankPixels - maxBlankPixels;
    return length > 0 ? track.withTrimmedLeft (minBlankPixels).withWidth (length) : track.withWidth (0);
}

// The positions the slider passes in are ignored; the geometry is worked out from the component's
// size and value.
void KXSlider::drawLinearSlider (juce::Graphics& g, int, int, int, int, float, float, float,
                                 juce::Slider::SliderStyle, juce::Slider&)
{
    const int W = getWidth(), H = getHeight();
    const auto state = CurrentState();
    const auto area = PaintedTrackArea();
    const auto normalized = (float) GetComponentNormalizedValue (getValue());

    if (frameMode)
    {
        if (trackBackImage.HasArt())
            trackBackImage.Paint (g, IMAGE_STATE_NORMAL, false, 0.0f, &area);
        if (! frames.empty())
        {
            const auto count = (int) frames.size();
            // Rounds to the nearest frame: with 5 frames, 0.6 gives 0.6 * 4 + 0.5 = 2.9, so index
            // 2.
            const auto index = juce::jlimit (0, count - 1, (int) (normalized * (float) (count - 1) + 0.5f));
            auto& frame = *frames[(size_t) index];
            if (frame.HasArt())
            {
                const int fw = customThumbSize ? thumbWidth : W;
                const int fh = customThumbSize ? thumbHeight : (int) ((float) H * thumbRatio);
                const juce::Rectangle<int> frameArea ((W - fw) / 2, (H - fh) / 2, fw, fh);
                frame.Paint (g, state, false, 0.0f, &frameArea);
            }
        }
        ControlGestures::PaintOverlays (g, *this, true);
        // Frames have no travelling thumb, so thumbBounds is not updated on this path.
        return;
    }

    juce::Rectangle<int> track (0, 0, W, H);
    if (customTrackSize)
        track = IsVertical() ? juce::Rectangle<int> ((W - trackSize) / 2, 0, trackSize, H)
                             : juce::Rectangle<int> (0, (H - trackSize) / 2, W, trackSize);

    int tw = 0, th = 0;
    if (customThumbSize)
    {
        tw = thumbWidth;
        th = thumbHeight;
    }
    else if (IsVertical())
    {
        tw = track.getWidth();
        th = (int) ((float) H * thumbRatio);
    }
    else
    {
        tw = (int) ((float) W * thumbRatio);
        th = track.getHeight();
    }

    const auto proportion = Proportion (getValue());
    if (IsVertical())
    {
        const int travel = H - (thumbMarginTop + th + thumbMarginBottom);
        // Measured from the top, so a larger value gives a smaller y. With height 200, thumb 30
        // and margins of 5 the travel is 160: proportion 0 puts the top at 165, 0.25 at 125 and 1
        // at 5.
        const int top = thumbMarginTop + travel - (int) (proportion * travel);
        // Slides sideways between the two offsets: from 4 to 10, a normalized 0.5 gives 7.
        const int shift = thumbOffsetAtMinimum
                          + (int) ((double) (thumbOffsetAtMaximum - thumbOffsetAtMinimum) * (double) normalized);
        thumbBounds = { track.getX() + track.getWidth() / 2 - tw / 2 + shift, top, tw, th };
    }
    else
    {
        // The thumb stays inside the track: width 200 and thumb 30 leave 170 of travel, so 0.5
        // puts its left edge at 85.
        const int left = (int) (proportion * (track.getWidth() - tw));
        thumbBounds = { left, track.getY() + track.getHeight() / 2 - th / 2, tw, th };
    }

    if (! trackFilledImage.HasArt())
    {
        if (trackBackImage.HasArt())
            trackBackImage.Paint (g, state, false, 0.0f, &area);
    }
    else
    {
        juce::Rectangle<int> backPart, filledPart;
        if (IsVertical())
        {
            const int split = juce::jlimit (0, area.getHeight(), thumbBounds.getCentreY() - area.getY());
            filledPart = area.withHeight (split);
            backPart = area.withTrimmedTop (split);
        }
        else
        {
            // The images meet under the thumb's centre. The limit matters when blank pixels
            // shorten the area and the centre falls outside it.
            const int split = juce::jlimit (0, area.getWidth(), thumbBounds.getCentreX() - area.getX());
            filledPart = area.withWidth (split);
            backPart = area.withTrimmedLeft (split);
        }
        for (auto [part, image] : { std::pair (backPart, &trackBackImage), std::pair (filledPart, &trackFilledImage) })
        {
            if (part.isEmpty())
                continue;
            // The clip is restored after each part; otherwise the second would be cut by the first
            // and, as the two do not overlap, show nothing.
            juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (part);
            // Both images get the whole area as their target and are cut by the clip, so moving
            // the split does not rescale them.
            image->Paint (g, state, false, 0.0f, &area);
        }
    }

    // Painted after the track, so the handle covers the seam between the two parts.
    if (handleImage.HasArt())
        handleImage.Paint (g, state, false, 0.0f, &thumbBounds);
    ControlGestures::PaintOverlays (g, *this, true);
}
