#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class KXComponent;
class KXCore;
class KXInstanceView;

/** What the value controls share around a user gesture: the undo history or the modified marker, the automation
    gesture, MIDI learn, the file-chooser flag and the module's mouse notifications. Message thread. */
namespace ControlGestures
{
/** The view of the control's instance, or null without core or view. */
KXInstanceView* ViewOf (const KXComponent& control);

/** Whether "AddUndoForControls" is on. */
bool UndoEnabled();

/** Opens an undo transaction named translate(`action`) + " " + display name when "AddUndoForControls" is on. */
void BeginTransaction (KXComponent& control, const char* action);

/** Records one value step (already applied) with "AddUndoForControls", else marks the current preset modified. */
void RecordValueChange (KXComponent& control, double oldValue, double newValue);

/** Clears the just-loaded state and, the first time, sets the modified flag and refreshes the toolbar. */
void MarkPresetModified (KXComponent& control);

/** Opens the automation gesture unless one is open. */
void BeginGesture (KXComponent& control);

/** Closes the automation gesture when one is open. */
void EndGesture (KXComponent& control);

/** True while an operating-system file dialog is showing. */
bool FileChooserOpen (const KXComponent& control);

/** True while the controller mapping waits for a message. */
bool LearnMode (const KXComponent& control);

/** A left press in learn mode: offers the control as the learn target; true when it was taken. */
bool TakenByLearn (KXComponent& control, const juce::MouseEvent& e);

/** Whether the module asked for mouse notifications and the widget (with its parents) is enabled. */
bool WantsNotifications (const KXComponent& control);

/** Callbacks 36, 37 and 42 under the notification conditions; 42 for the left button only. */
void NotifyMoved (KXComponent& control, const juce::MouseEvent& e);

/** A mouse move over a knob, slider, push button or switch, for the cable overlay (products with cables). */
void ReportMoveToCables (KXComponent& control, const juce::MouseEvent& e);
void NotifyExited (KXComponent& control, const juce::MouseEvent& e);
void NotifyDoubleClick (KXComponent& control, const juce::MouseEvent& e);

/** The learn overlay (learn mode) and the MPE highlight (the record's flag) over a control. */
void PaintOverlays (juce::Graphics& g, KXComponent& control, bool withMPE);

/** True when the widget lies at least partly inside its top-level component and is showing. */
bool ShowsOnScreen (const juce::Component& widget);

/** The wheel over a slider-based control: nothing unless "bMouseWheelingOverControlsAdjustsValue" is on and the
    widget is enabled; with Ctrl the step shrinks by the drag sensitivity (fine adjustment). */
void WheelSlider (juce::Slider& slider, const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel);

/** A preset's value for the control, stored under the control's name: the control takes it (widget and module,
    through the thread-safe path). Nothing for an unnamed control or a tree without the value. */
void LoadValueFromPresetTree (KXComponent& control, const juce::ValueTree& tree);

/** Stores `value` under the control's name; nothing for an unnamed control. */
void SaveValueToPresetTree (const KXComponent& control, juce::ValueTree& tree, double value);
} // namespace ControlGestures
