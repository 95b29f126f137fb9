/*
 * Carries the steps that surround a change made by hand: an undo transaction or the modified
 * marker, the automation gesture, MIDI learn, module mouse callbacks and the overlays painted on
 * top. The functions keep no state of their own; what must last between calls sits on the control
 * (`gestureOpen`) or its core (`mPresetModified`). BeginTransaction comes before the
 * RecordValueChange calls it is to group, and BeginGesture before the matching EndGesture. Missing
 * links such as a null core, view or parameter turn the calls into no-ops.
 */
#include "controls/ControlGestures.h"

#include "core/AutomationParam.h"
#include "core/interface/ModuleComponent.h"
#include "core/KXCore.h"
#include "gui/KXComponent.h"
#include "gui/KXComponentUndo.h"
#include "gui/KXContainer.h"
#include "prefs/KXPrefs.h"

namespace ControlGestures
{
KXInstanceView* ViewOf (const KXComponent& control)
{
    return control.core != nullptr ? control.core->GetView() : nullptr;
}

bool UndoEnabled()
{
    return KXPrefs::get()->mSettings.AddUndoForControls;
}

void BeginTransaction (KXComponent& control, const char* action)
{
    // The undo manager collects the actions performed after this call into one named step, so the
    // values recorded during one drag are undone together.
    if (ViewOf (control) != nullptr && UndoEnabled())
        control.core->GetUndoManager().beginNewTransaction (juce::translate (action) + " " + control.displayName);
}

void RecordValueChange (KXComponent& control, double oldValue, double newValue)
{
    if (ViewOf (control) == nullptr)
        return;
    // With undo on, the change goes in as an action holding both values; the modified marker is
    // set directly only on the other path.
    if (UndoEnabled())
        control.core->GetUndoManager().perform (new KXComponentUndo (control.core, &control, oldValue, newValue, true));
    else
        MarkPresetModified (control);
}

void MarkPresetModified (KXComponent& control)
{
    auto* view = ViewOf (control);
    if (view == nullptr)
        return;
    // Cleared ahead of the early return below, so it also happens when the preset is already
    // marked modified.
    control.core->mSkipNextUndoChange = false;
    if (control.core->mPresetModified)
        return;
    control.core->mPresetModified = true;
    view->UpdateToolbar();
}

void BeginGesture (KXComponent& control)
{
    // Loaded once into a local, so the null test and the call below use the same pointer.
    auto* parameter = control.autoParameter.load();
    if (parameter == nullptr || control.gestureOpen)
        return;
    parameter->beginChangeGesture();
    control.gestureOpen = true;
}

void EndGesture (KXComponent& control)
{
    auto* parameter = control.autoParameter.load();
    // The flag makes a second call harmless, which KXButton::mouseUp relies on when EndPress has
    // already closed the gesture.
    if (parameter == nullptr || ! control.gestureOpen)
        return;
    parameter->endChangeGesture();
    control.gestureOpen = false;
}

bool FileChooserOpen (const KXComponent& control)
{
    auto* view = ViewOf (control);
    return view != nullptr && view->IsFileChooserOpen();
}

bool LearnMode (const KXComponent& control)
{
    auto* mapping = control.core != nullptr ? control.core->GetControlMappings() : nullptr;
    return mapping != nullptr && mapping->IsLearning();
}

bool TakenByLearn (KXComponent& control, const juce::MouseEvent& e)
{
    if (! e.mods.isLeftButtonDown() || ! control.isValueControl || ! LearnMode (control))
        return false;
    // No null tests are needed here: LearnMode returned true, which it does only with a core and a
    // mapping object.
    return control.core->GetControlMappings()->SetLearnControl (&control, false);
}

bool WantsNotifications (const KXComponent& control)
{
    return control.wantsMouseNotifications && control.moduleComponent != nullptr && control.widget != nullptr
           && control.widget->isEnabled();
}

void NotifyMoved (KXComponent& control, const juce::MouseEvent& e)
{
    if (WantsNotifications (control))
        control.moduleComponent->MouseMoved (e.x, e.y, e.mods.getRawFlags());
}

void ReportMoveToCables (KXComponent& control, const juce::MouseEvent& e)
{
    if (auto* container = control.GetContainer())
        if (auto* overlay = container->GetCableOverlay())
            overlay->HandleMouseMoveCableLogic (e);
}

void NotifyExited (KXComponent& control, const juce::MouseEvent& e)
{
    if (WantsNotifications (control))
        control.moduleComponent->MouseExited (e.mods.getRawFlags());
}

void NotifyDoubleClick (KXComponent& control, const juce::MouseEvent& e)
{
    if (WantsNotifications (control) && e.mods.isLeftButtonDown())
        control.moduleComponent->LeftDoubleClick (e.x, e.y, e.mods.getRawFlags());
}

void PaintOverlays (juce::Graphics& g, KXComponent& control, bool withMPE)
{
    if (control.core == nullptr)
        return;
    // The overlay draws only while learning, from its own copy of the learn state: a paint takes no lock.
    if (auto* mappings = control.core->GetControlMappings())
        mappings->PaintLearnModeOnControl (g, &control);
    if (withMPE && control.moduleComponent != nullptr && control.moduleComponent->mpeAssigned != 0)
        if (auto* mpe = control.core->GetMPEAssignments())
            mpe->PaintMPEHighlight (g, &control);
}

bool ShowsOnScreen (const juce::Component& widget)
{
    if (! widget.isShowing())
        return false;
    auto* top = widget.getTopLevelComponent();
    if (top == nullptr || top == &widget)
        return true;
    // Both rectangles are compared in the top-level component's coordinates. In a window 480 wide,
    // a widget starting at x = 500 gives false, one at x = 470 and 40 wide gives true.
    return top->getLocalBounds().intersects (top->getLocalArea (&widget, widget.getLocalBounds()));
}

void WheelSlider (juce::Slider& slider, const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // A wheel the control does not take goes up to the panel, which may scroll.
    if (! KXPrefs::get()->mSettings.bMouseWheelingOverControlsAdjustsValue || ! slider.isEnabled())
    {
        // The base-class version passes the event on to the parent, whereas the slider's own would
        // handle it here.
        slider.juce::Component::mouseWheelMove (e, wheel);
        return;
    }

    auto details = wheel;
    // With a sensitivity of 250, a delta of 0.5 becomes 0.002. The lower limit of 1 rules out a
    // division by zero.
    if (e.mods.isCtrlDown())
        details.deltaY *= 1.0f / (float) juce::jmax (1, slider.getMouseDragSensitivity());
    slider.juce::Slider::mouseWheelMove (e, details);
}

void LoadValueFromPresetTree (KXComponent& control, const juce::ValueTree& tree)
{
    if (control.name.isEmpty())
        return;
    // Built only after the name test, because a juce::Identifier must not be empty.
    const juce::Identifier property (control.name);
    if (tree.hasProperty (property))
        control.thread_safe_SetComponentValue ((double) tree.getProperty (property), true, true, true, false);
}

void SaveValueToPresetTree (const KXComponent& control, juce::ValueTree& tree, double value)
{
    // The null undo manager makes this a plain write that the tree does not record for undo.
    if (control.name.isNotEmpty())
        tree.setProperty (juce::Identifier (control.name), value, nullptr);
}
} // namespace ControlGestures
