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
    setSliderSnapsToMousePosition (false);
    setMouseDragSensitivity (DEFAULT_DRAG_EXTENT);
    setRange (0.0, UNSKINNED_MAXIMUM, 1.0);
    SyncValueRange();
}

KXSwitch::~KXSwitch()
{
    removeListener (this);
    setLookAndFeel (nullptr);
    stateFrames.clear();
}

bool KXSwitch::IsAltClick (const juce::MouseEvent& e)
{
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
        setByProgram = true;
        setValue (position, juce::sendNotificationSync);
        setByProgram = false;
    }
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
    if (value < getMinimum() || ! (span > 0.0))
        return 0.0;
    return juce::jmin (1.0, (value - getMinimum()) / span);
}

//==============================================================================
void KXSwitch::mouseMove (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;
    juce::Slider::mouseMove (e);
    ControlGestures::NotifyMoved (*this, e);
    ControlGestures::ReportMoveToCables (*this, e);
}

void KXSwitch::mouseEnter (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;
    mouseOver = true;
    juce::Slider::mouseEnter (e);
    repaint();
}

void KXSwitch::mouseExit (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;
    mouseOver = false;
    juce::Slider::mouseExit (e);
    repaint();
    ControlGestures::NotifyExited (*this, e);
}

void KXSwitch::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    mouseHeld = true;
    if (! ControlGestures::TakenByLearn (*this, e) && ! MouseGesture::IsRightClickPress (e.mods.getRawFlags()))
        juce::Slider::mouseDown (e);
    ProcessMouseDownForNotifications (e);
}

void KXSwitch::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;
    mouseDragged = true;
    juce::Slider::mouseDrag (e);
    ControlGestures::NotifyMoved (*this, e);
}

void KXSwitch::mouseUp (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    if (ControlGestures::LearnMode (*this))
    {
        mouseHeld = false;
        mouseDragged = false;
        // A press that learn mode did not take began a drag: it ends here rather than at the next press.
        juce::Slider::mouseUp (e);
        return;
    }

    mouseDragged = false;
    const bool moved = e.mouseWasDraggedSinceMouseDown();
    if (! moved && MouseGesture::IsRightClickPress (e.mods.getRawFlags()))
    {
        mouseHeld = false;
        DoContextPopupMenu (false, nullptr);
        mouseOver = isMouseOver();
        repaint();
    }
    else if (! moved && numStates > 0 && isEnabled() && ! IsAltClick (e))
    {
        const int current = (int) std::trunc (getValue());
        int next = current + stepDirection;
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
    juce::Slider::mouseUp (e);
    mouseHeld = false;
    ProcessMouseUpForNotifications (e);
}

void KXSwitch::mouseDoubleClick (const juce::MouseEvent& e)
{
    ControlGestures::NotifyDoubleClick (*this, e);
}

void KXSwitch::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    ControlGestures::WheelSlider (*this, e, wheel);
}

//==============================================================================
void KXSwitch::startedDragging()
{
    dragStartValue = getValue();
    ControlGestures::BeginTransaction (*this, "Set");
    ControlGestures::BeginGesture (*this);
    dragJustStarted = true;
}

void KXSwitch::stoppedDragging()
{
    const auto current = getValue();
    if (current != dragStartValue)
        ControlGestures::RecordValueChange (*this, dragStartValue, current);
    ControlGestures::EndGesture (*this);
    dragJustStarted = false;
}

void KXSwitch::sliderValueChanged (juce::Slider*)
{
    const bool fromProgram = std::exchange (setByProgram, false);
    if (! fromProgram && ! ControlGestures::FileChooserOpen (*this) && moduleComponent != nullptr)
        moduleComponent->ValueChanged (0, true, dragJustStarted, getValue());
    dragJustStarted = false;

    // A value the module pushed is reported to the host by the push itself.
    if (! (fromProgram && valueSetByModule))
        NotifyHostOfParameterChange (false);

    if (ControlGestures::ShowsOnScreen (*this) && ! (mouseHeld && ! mouseDragged) && ! valueSetByModule)
        if (auto* gui = ControlGestures::ViewOf (*this))
            gui->ShowPopupTip (this, mouseHeld, false);
    valueSetByModule = false;
}

void KXSwitch::drawLinearSlider (juce::Graphics& g, int, int, int, int, float, float, float,
                                 juce::Slider::SliderStyle, juce::Slider&)
{
    const auto state = ! isEnabled() ? IMAGE_STATE_DISABLED : (mouseOver ? IMAGE_STATE_HOVER : IMAGE_STATE_NORMAL);
    const auto index = (int) std::trunc (getValue());
    if (index >= 0 && index < (int) stateFrames.size())
        stateFrames[(size_t) index]->Paint (g, state, false, 0.0f, nullptr);
    if (ControlGestures::LearnMode (*this))
        ControlGestures::PaintOverlays (g, *this, false);
}
