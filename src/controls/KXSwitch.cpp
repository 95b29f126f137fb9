/*
 * Turns clicks, drags and program calls into whole positions of a JUCE slider and draws the
 * picture that belongs to the current one. Loading a skin collects the frames, and their number
 * bounds both the slider range and the stepping by clicks. Values coming through the component
 * setters are rounded, put on the slider and passed to the module on request, but dropped while
 * the mouse is held. The object is its own look-and-feel and slider listener, so the constructor
 * attaches it and the destructor detaches it.
 */
#include "controls/KXSwitch.h"

#include "controls/ControlGestures.h"
#include "core/KXCore.h"
#include "core/interface/ModuleComponent.h"
#include "gui/KXComponentMouse.h"

#include <cmath>
#include <limits>
#include <utility>

KXSwitch::KXSwitch (KXCore* c)
    : KXRangeControl (c, ControlValueModel::Mapping::stepped, false, true)
{
    setSliderStyle (juce::Slider::LinearVertical);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    setBufferedToImage (true);
    setLookAndFeel (this);
    addListener (this);
    isValueControl = true;
    gestureRules.quietToModuleWhileFileChooserOpen = true;
    // With snapping on, a press alone would already move the position, before the release could
    // step it.
    setSliderSnapsToMousePosition (false);
    setMouseDragSensitivity (DEFAULT_DRAG_EXTENT);
    setRange (0.0, UNSKINNED_MAXIMUM, 1.0);
    SyncValueRange();
}

KXSwitch::~KXSwitch()
{
    // Both registrations point back at this object, so they end before the base classes are
    // destroyed.
    removeListener (this);
    setLookAndFeel (nullptr);
    stateFrames.clear();
}

bool KXSwitch::IsAltClick (const juce::MouseEvent& e)
{
    // The match is exact: alt together with shift does not count.
    return e.mods.withoutMouseButtons() == juce::ModifierKeys (juce::ModifierKeys::altModifier);
}

void KXSwitch::SetInitialPosition (int initial)
{
    setValue (initial, juce::dontSendNotification);
    SetInitialState (initial);
}

void KXSwitch::SetInitialState (int position)
{
    defaultValue = position;
    hasDefault = true;
    setDoubleClickReturnValue (true, position, juce::ModifierKeys::altModifier);
}

void KXSwitch::SetMouseSensitivity (double sensitivity)
{
    const auto quotient = (1.0 / sensitivity) * DEFAULT_DRAG_EXTENT;
    int extent = MIN_DRAG_EXTENT;
    // Converting a double outside the int range is undefined, so the quotient is tested before the
    // cast. Sensitivity 2 gives 20 pixels, 0.01 gives 4000 and is limited to 1000, and 0 gives
    // infinity and keeps 5.
    if (std::isfinite (quotient) && quotient >= (double) std::numeric_limits<int>::min()
        && quotient <= (double) std::numeric_limits<int>::max())
        extent = juce::jlimit (MIN_DRAG_EXTENT, MAX_DRAG_EXTENT, (int) std::trunc (quotient));
    setMouseDragSensitivity (extent);
}

//==============================================================================
void KXSwitch::LoadFromPresetTree (const juce::ValueTree& tree)
{
    ControlGestures::LoadValueFromPresetTree (*this, tree);
}

void KXSwitch::SaveToPresetTree (juce::ValueTree& tree)
{
    ControlGestures::SaveValueToPresetTree (*this, tree, valueModel.Value());
}

void KXSwitch::OnLoadSkin (SkinObj& loadedSkin)
{
    stateFrames.clear();
    // Counting stops at the first missing number: with state0, state1 and state3, only the first
    // two are read.
    for (int i = 0; loadedSkin.GetSectionIndex ("state" + juce::String (i)) >= 0; ++i)
    {
        auto frame = std::make_unique<StateImage> (this, "state" + juce::String (i));
        frame->ownerComponent = this;
        if (frame->Load (loadedSkin, "state" + juce::String (i)))
            stateFrames.push_back (std::move (frame));
    }

    const auto style = loadedSkin.GetSkinProperty ("direction").toString() == "vertical"
                           ? juce::Slider::LinearVertical
                           : juce::Slider::LinearHorizontal;
    if (style != getSliderStyle())
    {
        setSliderStyle (style);
        sendLookAndFeelChange();
    }

    // The range limits the position, so the test for a position past the frames comes first.
    numStates = (int) stateFrames.size();
    const bool pastTheFrames = ! (getValue() < numStates);
    // Below two frames the earlier range stays, since 0 to 0 would leave no span.
    if (numStates >= 2)
        setRange (0.0, numStates - 1, 1.0);
    SyncValueRange();
    if (pastTheFrames)
    {
        setValue (0.0, juce::dontSendNotification);
        SetInitialState (0);
    }
    repaint();
}

//==============================================================================
void KXSwitch::SetComponentValue (double value, bool updateWidget, bool notifyModule, bool)
{
    if (mouseHeld)
        return;

    const auto position = std::nearbyint (value);
    const auto before = getValue();
    if (updateWidget && position != before)
    {
        // The flag is up only during the call, so the notification must be synchronous; a later
        // one would find it down again.
        setByProgram = true;
        setValue (position, juce::sendNotificationSync);
        setByProgram = false;
    }
    // The range can hold the slider where it was, for example at 2 when 9 is asked for in 0..2, so
    // the outcome is compared and not the request.
    if (! updateWidget || getValue() == before)
        valueSetByModule = false;
    if (notifyModule && moduleComponent != nullptr)
        moduleComponent->ValueChanged (0, true, false, position);
}

void KXSwitch::SetComponentNormalized (double normalizedValue, bool updateWidget, bool notifyModule,
                                       bool notifyWidget)
{
    if (! isEnabled() || mouseHeld)
        return;

    // With a minimum of 0 and a span of 3, 0.6 gives 1.8 and so position 2.
    const auto position = std::nearbyint (getMinimum() + Span() * normalizedValue);
    if (updateWidget && position != getValue())
    {
        if (notifyWidget)
        {
            setByProgram = true;
            setValue (position, juce::sendNotificationSync);
            setByProgram = false;
        }
        else
        {
            setValue (position, juce::dontSendNotification);
        }
    }
    if (notifyModule && moduleComponent != nullptr)
        moduleComponent->ValueChanged (0, true, false, position);
}

double KXSwitch::ConvertComponentNormalizedValue (double normalizedValue)
{
    return std::trunc (getMinimum() + Span() * normalizedValue);
}

double KXSwitch::GetComponentNormalizedValue()
{
    return GetComponentNormalizedValue (valueModel.Value());
}

double KXSwitch::GetComponentNormalizedValue (double value)
{
    const auto span = Span();
    // The negated test also catches a span that is not a number, and no division by zero can
    // follow.
    if (value < getMinimum() || ! (span > 0.0))
        return 0.0;
    return juce::jmin (1.0, (value - getMinimum()) / span);
}

//==============================================================================
void KXSwitch::mouseUp (const juce::MouseEvent& e)
{
    if (isEnabled() && ControlGestures::LearnMode (*this))
    {
        // The shared release is skipped on this path, and with the flag left up the component
        // setters would go on ignoring values.
        mouseHeld = false;
        mouseDragged = false;
        // A press that learn mode did not take began a drag: it ends here rather than at the next press.
        juce::Slider::mouseUp (e);
        return;
    }
    KXRangeControl::mouseUp (e);
}

bool KXSwitch::ReleaseOpensMenu (const juce::MouseEvent& e)
{
    return MouseGesture::IsRightClickPress (e.mods.getRawFlags());
}

void KXSwitch::ReleasedWithoutMenu (const juce::MouseEvent& e)
{
    if (e.mouseWasDraggedSinceMouseDown() || numStates <= 0 || IsAltClick (e))
        return;

    const int current = (int) std::trunc (getValue());
    int next = current + stepDirection;
    // The direction outlasts the click: three states run 0, 1, 2, 1, 0, 1. From 2 the next would
    // be 3, so the direction turns and 1 is taken. A single state stays at 0.
    if (next >= numStates)
    {
        stepDirection = -1;
        next = numStates == 1 ? 0 : numStates - 2;
    }
    else if (next < 0)
    {
        stepDirection = 1;
        next = numStates == 1 ? 0 : 1;
    }
    setValue (next, juce::sendNotificationSync);
}

void KXSwitch::drawLinearSlider (juce::Graphics& g, int, int, int, int, float, float, float,
                                 juce::Slider::SliderStyle, juce::Slider&)
{
    const auto state = ! isEnabled() ? IMAGE_STATE_DISABLED : (hovering ? IMAGE_STATE_HOVER : IMAGE_STATE_NORMAL);
    const auto index = (int) std::trunc (getValue());
    // Before a skin has supplied frames the position can lie beyond them; then no picture is
    // drawn.
    if (index >= 0 && index < (int) stateFrames.size())
        stateFrames[(size_t) index]->Paint (g, state, false, 0.0f, nullptr);
    if (ControlGestures::LearnMode (*this))
        ControlGestures::PaintOverlays (g, *this, false);
}
