/*
 * Shared behaviour of slider-based controls: it ties the slider's value to the value model,
 * follows the mouse gesture and spreads value changes. A press sets `mouseHeld`, the slider's drag
 * callbacks open and close the undo step and the host gesture, and `sliderValueChanged` decides
 * who hears of each change. Two marks steer that decision: `setByProgram` and `valueSetByModule`,
 * both used up by one change. Subclasses call `SyncValueRange` after changing range or skew.
 */
#include "controls/KXRangeControl.h"

#include "controls/ControlGestures.h"
#include "core/KXCore.h"
#include "core/interface/ModuleComponent.h"
#include "gui/KXComponentMouse.h"

#include <utility>

KXRangeControl::KXRangeControl (KXCore* core, ControlValueModel::Mapping mapping, bool snapToInterval,
                                bool followsEnablementOfWidget)
    : KXWidgetMixin (core),
      valueMapping (mapping),
      snapsToInterval (snapToInterval),
      followsEnablement (followsEnablementOfWidget)
{
    // The slider shows the model's value: every change of it is written to the model, the settled value.
    getValueObject().referTo (juce::Value (new AttachedValueSource (valueModel, getValue())));
    valueModel.SetKind (ControlValueModel::Kind::number);
}

void KXRangeControl::SyncValueRange()
{
    // An interval of 0 tells the model not to snap, even if the slider itself has steps.
    valueModel.SetRange (getMinimum(), getMaximum(), snapsToInterval ? getInterval() : 0.0, getSkewFactor(),
                         isSymmetricSkew(), valueMapping);
}

void KXRangeControl::NotifyModuleOfValue (double value)
{
    if (moduleComponent != nullptr)
        moduleComponent->ValueChanged (0, true, false, value);
}

bool KXRangeControl::TakesValuesFromOtherThreads() const
{
    // Enablement counts only for controls built to follow it, and is asked of the model rather
    // than of the widget.
    return ! mouseHeld && (! followsEnablement || valueModel.AcceptsValues());
}

double KXRangeControl::Span() const
{
    // Never negative: a maximum below the minimum counts as an empty span of 0.
    return juce::jmax (getMaximum(), getMinimum()) - getMinimum();
}

//==============================================================================
void KXRangeControl::mouseMove (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;
    KXWidgetMixin::mouseMove (e);
    ControlGestures::ReportMoveToCables (*this, e);
}

void KXRangeControl::mouseEnter (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;
    hovering = true;
    juce::Slider::mouseEnter (e);
    repaint();
}

void KXRangeControl::mouseExit (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;
    hovering = false;
    juce::Slider::mouseExit (e);
    repaint();
    ControlGestures::NotifyExited (*this, e);
}

void KXRangeControl::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    mouseHeld = true;
    doubleClicked = false;
    // Taken before the slider sees the press, which may already change the value.
    dragStartValue = getValue();
    // Learn mode is asked first and, when it takes the press, the slider never starts a drag.
    // Right clicks reach the slider only where the control's rules let them drag.
    if (! ControlGestures::TakenByLearn (*this, e)
        && (gestureRules.rightClickDrags || ! MouseGesture::IsRightClickPress (e.mods.getRawFlags())))
        juce::Slider::mouseDown (e);
    ProcessMouseDownForNotifications (e);
}

void KXRangeControl::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;
    if (! gestureRules.dragsWithLeftButtonOnly || e.mods.isLeftButtonDown())
    {
        mouseDragged = true;
        juce::Slider::mouseDrag (e);
    }
    ControlGestures::NotifyMoved (*this, e);
}

bool KXRangeControl::ReleaseOpensMenu (const juce::MouseEvent& e)
{
    const bool isTouch = e.source.getType() == juce::MouseInputSource::InputSourceType::touch;
    return AllowKXComponentPopupMenuForThisControl()
           && MouseGesture::IsRightClickRelease (e.mods.getRawFlags(), isTouch, e.getDistanceFromDragStart(),
                                                 (e.eventTime - e.mouseDownTime).inMilliseconds());
}

void KXRangeControl::mouseUp (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    mouseDragged = false;
    if (! e.mouseWasDraggedSinceMouseDown() && ReleaseOpensMenu (e))
    {
        // Cleared before the menu opens, so that a value set from it is not refused as arriving
        // during a press.
        mouseHeld = false;
        DoContextPopupMenu (false, nullptr);
        // Read afresh, since the pointer may have moved while the menu was open.
        hovering = isMouseOver();
        repaint();
    }
    else
    {
        ReleasedWithoutMenu (e);
    }
    // The slider gets the release after a menu as well, so a drag it began is closed. Without a
    // menu, `mouseHeld` stays set until it is done.
    juce::Slider::mouseUp (e);
    mouseHeld = false;
    doubleClicked = false;
    // A gesture that the slider's release did not close (a press taken by learn mode) closes here.
    ControlGestures::EndGesture (*this);
    ProcessMouseUpForNotifications (e);
}

void KXRangeControl::mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    ControlGestures::WheelSlider (*this, e, wheel);
}

//==============================================================================
void KXRangeControl::startedDragging()
{
    dragStartValue = getValue();
    ControlGestures::BeginTransaction (*this, "Set");
    if (isValueControl)
        ControlGestures::BeginGesture (*this);
    // Marks the first change of this drag for the module; `sliderValueChanged` passes the mark on
    // and clears it.
    dragJustStarted = true;
}

void KXRangeControl::stoppedDragging()
{
    const auto current = getValue();
    // An unordered comparison (NaN) counts as a change.
    if (! (current == dragStartValue))
        ControlGestures::RecordValueChange (*this, dragStartValue, current);
    // Closes the gesture after the undo entry, and also when the value came back to its start and
    // nothing was recorded.
    ControlGestures::EndGesture (*this);
    dragJustStarted = false;
}

void KXRangeControl::sliderValueChanged (juce::Slider*)
{
    // Reads and clears the mark in one step, so it covers this change alone and the next one
    // counts as the user's.
    const bool fromProgram = std::exchange (setByProgram, false);
    const bool moduleHearsUser = ! (gestureRules.quietToModuleWhileFileChooserOpen
                                    && ControlGestures::FileChooserOpen (*this));
    if (! fromProgram && moduleHearsUser && moduleComponent != nullptr)
        moduleComponent->ValueChanged (0, true, dragJustStarted, getValue());
    dragJustStarted = false;
    if (! fromProgram && isValueControl)
        TakeMusiciansEdit();

    // A value the module pushed reaches the host only when the module asks for it (the value push reports it
    // itself); reporting here would also hand the host stale values while pushes from another thread queue up.
    if (isValueControl && ! (fromProgram && valueSetByModule))
        NotifyHostOfParameterChange (false);

    // No bubble for a value that changes on a press without a drag, nor for one the module pushed.
    if (core != nullptr && ControlGestures::ShowsOnScreen (*this) && ! (mouseHeld && ! mouseDragged)
        && ! valueSetByModule)
        if (auto* gui = ControlGestures::ViewOf (*this))
            gui->ShowPopupTip (this, mouseHeld, doubleClicked);
    // Cleared last because the host report and the bubble above both depend on it.
    valueSetByModule = false;
}
