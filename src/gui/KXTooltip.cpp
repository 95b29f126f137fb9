/*
 * Shows a control's value in a bubble and lets the user type a new one. The tooltip window reports
 * hovering to the manager, whose timer opens a bubble once the mouse has rested. The bubble then
 * polls the control, lays its text out again on a change, and closes through a fade timer and a
 * hide timer, after which the manager deletes it. Typing replaces polling with a label, whose
 * callbacks write the value back and restart the bubble. Controls and widgets are held by weak
 * pointers and tested before use, since either can go while a bubble is open.
 */
#include "gui/KXTooltip.h"

#include "core/interface/KXModule.h"
#include "core/KXCore.h"
#include "core/ModuleText.h"
#include "gui/KXComponent.h"
#include "gui/KXComponentUndo.h"
#include "gui/KXContainer.h"
#include "prefs/KXPrefs.h"

#include <cmath>

namespace
{
constexpr int EDIT_LABEL_X = 20;
constexpr int EDIT_LABEL_Y = 16;
constexpr int EDIT_LABEL_MARGIN = 6;
constexpr int NARROW_BUBBLE = 26;
// Equals 26 - 6, so the label's width does not jump at the narrow limit: contents 25 and 26 pixels
// wide both give 20.
constexpr int NARROW_LABEL_WIDTH = 20;

KXInstanceView* ViewOf (const KXComponent* control)
{
    return control != nullptr && control->core != nullptr ? control->core->GetView() : nullptr;
}

/** Whole-pixel distance, fractions dropped. */
int PixelDistance (juce::Point<int> a, juce::Point<int> b)
{
    // A move of (1, 1) measures 1.41 and counts as 1, still below the two-pixel threshold.
    return (int) a.getDistanceFrom (b);
}

juce::Point<int> MousePosition()
{
    return juce::Desktop::getMousePosition();
}

/** "nan" or "inf" after an optional sign, in any letter case. */
bool NamesNonFinite (const juce::String& text)
{
    auto rest = text.trimStart();
    if (rest.startsWithChar ('+') || rest.startsWithChar ('-'))
        rest = rest.substring (1);
    return rest.startsWithIgnoreCase ("nan") || rest.startsWithIgnoreCase ("inf");
}
} // namespace

//==============================================================================
KXTooltipLabel::KXTooltipLabel() : juce::Label ("Edit Value") {}

void KXTooltipLabel::textEditorReturnKeyPressed (juce::TextEditor& editor)
{
    const auto mouse = juce::Desktop::getInstance().getMainMouseSource();
    if (mouse.isDragging() || juce::ModifierKeys::currentModifiers.isAnyMouseButtonDown())
    {
        // The mouse source reports screen coordinates; a null source component converts from
        // those. Returning without the base call keeps the editor open.
        const auto local = editor.getLocalPoint (nullptr, mouse.getScreenPosition()).toInt();
        if (editor.getLocalBounds().contains (local))
        {
            editor.setCaretPosition (editor.getTextIndexAt (local.x, local.y));
            return;
        }
    }
    juce::Label::textEditorReturnKeyPressed (editor);
}

//==============================================================================
KXToolTip::KXToolTip (KXComponent* control, juce::Component* parentComponent, bool isPressed, bool stay)
    : target (control),
      targetWidget (control != nullptr ? control->widget : nullptr),
      parent (parentComponent)
{
    // Clicks pass through the bubble to what lies beneath, yet still reach its child, the edit
    // label.
    setInterceptsMouseClicks (false, true);
    setAlwaysOnTop (true);
    bubbleText.setJustification (juce::Justification::centred);
    SetMonitoring (true, isPressed, stay);
}

KXToolTip::~KXToolTip()
{
    stopTimer (MONITOR_TIMER);
    stopTimer (HIDE_TIMER);
    stopTimer (FADE_TIMER);
    if (listeningToWidget && targetWidget != nullptr)
        targetWidget->removeMouseListener (this);
    if (editLabel != nullptr)
        editLabel->removeListener (this);
    masterReference.clear();
}

void KXToolTip::SetManagerEditing (bool isEditing) const
{
    if (auto* view = ViewOf (target.get()))
    {
        view->SetEditingValue (isEditing);
        if (auto* manager = view->GetToolTipManager())
            manager->editing = isEditing;
    }
}

void KXToolTip::SetMonitoring (bool on, bool isPressed, bool stay)
{
    if (on)
    {
        // A bubble already running ignores the new flags, so `OnTipForExisting` stops it before
        // starting it again.
        if (monitoring)
            return;
        pressed = isPressed;
        stayUntilMoved = stay;
        Restart();
        return;
    }

    if (! monitoring)
        return;
    if (auto* owner = getParentComponent())
        owner->removeChildComponent (this);
    stopTimer (MONITOR_TIMER);
    stopTimer (HIDE_TIMER);
    stopTimer (FADE_TIMER);
    if (listeningToWidget && targetWidget != nullptr)
        targetWidget->removeMouseListener (this);
    listeningToWidget = false;
    monitoring = false;
    // Forgetting the last value and text makes the first tick after a restart count as a change
    // and lay the text out anew.
    lastValue = -1.0;
    valueText.clear();
}

void KXToolTip::Restart()
{
    // The mouse position is taken afresh on the first tick, 100 ms from now; that tick also lays
    // out the text.
    positionRecorded = false;
    ShowInParent();
    if (! listeningToWidget && targetWidget != nullptr)
    {
        targetWidget->addMouseListener (this, false);
        listeningToWidget = true;
    }
    lastValue = -1.0;
    startTimer (MONITOR_TIMER, MONITOR_INTERVAL_MS);
    monitoring = true;
}

void KXToolTip::ShowInParent()
{
    if (parent == nullptr)
        return;
    // A fade leaves the bubble fully transparent, and one still running would make it so again when it ends: the
    // bubble is shown again whole.
    juce::Desktop::getInstance().getAnimator().cancelAnimation (this, false);
    setAlpha (1.0f);
    setVisible (true);
    parent->addChildComponent (this);
}

bool KXToolTip::ActivelyShowing()
{
    if (target == nullptr || targetWidget == nullptr)
        SetMonitoring (false, false, false);
    return monitoring;
}

void KXToolTip::OnTipForExisting (bool isPressed, bool stay)
{
    if ((isPressed == pressed && stay == stayUntilMoved) || editing)
        return;
    SetMonitoring (false, isPressed, stay);
    SetMonitoring (true, isPressed, stay);
}

juce::String KXToolTip::ValueText() const
{
    auto* control = target.get();
    if (control == nullptr)
        return {};
    // The module pointer is atomic: it is loaded once, so the test and the call use the same one.
    auto* module = control->core != nullptr ? control->core->mModule.load() : nullptr;
    if (control->moduleComponent != nullptr && module != nullptr)
        return FromModuleText (module->GetValueText (control->moduleComponent));
    return control->GetTooltipText();
}

void KXToolTip::ShowTip()
{
    auto* control = target.get();
    if (control == nullptr || targetWidget == nullptr)
        return;

    const juce::Font font (TEXT_HEIGHT, juce::Font::bold);
    bubbleText.clear();
    bubbleText.setJustification (juce::Justification::centred);
    const auto text = control->displayName.isEmpty() ? valueText : control->displayName + " \n" + valueText;
    bubbleText.append (text, font, juce::Colours::white);
    // The layout must exist before `setPosition`, which asks `getContentSize` for the size to
    // place.
    layout.createLayoutWithBalancedLineLengths (bubbleText, (float) MAX_TEXT_WIDTH);

    toFront (false);
    setPosition (targetWidget.getComponent(), DISTANCE_FROM_TARGET, ARROW_LENGTH);
    int width = 0, height = 0;
    getContentSize (width, height);
    // Mirrors where JUCE puts the body inside the bubble. A layout of 40.3 by 24 gives a content
    // of 57 by 40 (41 + 16, 24 + 16), at (15, 15).
    contentArea = { DISTANCE_FROM_TARGET, DISTANCE_FROM_TARGET, width, height };
    repaint();
}

void KXToolTip::getContentSize (int& width, int& height)
{
    width = (int) std::ceil (layout.getWidth()) + 2 * TEXT_MARGIN;
    height = (int) std::ceil (layout.getHeight()) + 2 * TEXT_MARGIN;
}

void KXToolTip::paintContent (juce::Graphics& g, int width, int height)
{
    g.setColour (juce::Colours::white);
    layout.draw (g, juce::Rectangle<int> (width, height).reduced (TEXT_MARGIN).toFloat());
}

void KXToolTip::EditTip()
{
    auto* control = target.get();
    if (control == nullptr || targetWidget == nullptr)
        return;

    // Stopping ends the timers and the widget listening, so no tick rewrites the text or fades the
    // bubble during typing. `monitoring` is then set by hand: the bubble still counts as showing,
    // and `editorHidden` can later stop it properly.
    SetMonitoring (false, pressed, stayUntilMoved);
    monitoring = true;
    editing = true;
    SetManagerEditing (true);
    ShowInParent();

    lastValue = control->GetComponentNormalizedValue();
    valueText = ValueText();
    ShowTip();

    // The label of the previous edit may still exist, because `editorHidden` only takes it out of
    // the bubble.
    if (editLabel != nullptr)
        editLabel->removeListener (this);
    editLabel = std::make_unique<KXTooltipLabel>();
    editLabel->setText (valueText, juce::dontSendNotification);
    editLabel->setColour (juce::Label::backgroundWhenEditingColourId, juce::Colour (EDIT_BACKGROUND));
    editLabel->setColour (juce::Label::textWhenEditingColourId, juce::Colours::white);
    // The value is typed where it was shown, in the bubble's own font.
    editLabel->setFont (juce::Font (TEXT_HEIGHT, juce::Font::bold));
    editLabel->setJustificationType (juce::Justification::centred);

    int contentWidth = 0, contentHeight = 0;
    getContentSize (contentWidth, contentHeight);
    // `ShowTip` has already sized the bubble, so `getHeight` is current. With a name the label
    // covers the lower half, where the value stands: a content height of 40 in a bubble 70 high
    // puts it at y = 35, 19 high.
    if (control->name.isNotEmpty())
        editLabel->setBounds (EDIT_LABEL_X, getHeight() / 2, contentWidth - EDIT_LABEL_MARGIN, contentHeight / 2 - 1);
    else
        editLabel->setBounds (EDIT_LABEL_X, EDIT_LABEL_Y,
                              contentWidth < NARROW_BUBBLE ? NARROW_LABEL_WIDTH : contentWidth - EDIT_LABEL_MARGIN,
                              contentHeight - 2);

    addAndMakeVisible (*editLabel);
    editLabel->addListener (this);
    editLabel->setEditable (true, false, false);
    editLabel->showEditor();
}

//==============================================================================
void KXToolTip::timerCallback (int timerId)
{
    switch (timerId)
    {
        case MONITOR_TIMER:
            Monitor();
            break;
        case FADE_TIMER:
            // Timers repeat until stopped, and the fade must start only once.
            stopTimer (FADE_TIMER);
            FadeAndHide();
            break;
        case HIDE_TIMER:
            SetMonitoring (false, pressed, stayUntilMoved);
            break;
        default:
            break;
    }
}

void KXToolTip::FadeAndHide()
{
    if (isShowing())
        juce::Desktop::getInstance().getAnimator().fadeOut (this, FADE_MS);
    // Started even when the bubble is not on screen, so that it still closes; otherwise it waits
    // out the animation.
    startTimer (HIDE_TIMER, FADE_MS);
}

void KXToolTip::Monitor()
{
    auto* control = target.get();
    if (control == nullptr || targetWidget == nullptr)
        return;

    if (stayUntilMoved)
    {
        const auto mouse = MousePosition();
        if (! positionRecorded)
        {
            // The first tick only records where the mouse is; later ticks measure from there. The
            // hide timer is checked below because restarting its 250 ms on each 100 ms tick would
            // keep it from ever firing.
            recordedPosition = mouse;
            positionRecorded = true;
        }
        else if (! pressed && PixelDistance (mouse, recordedPosition) >= MOVE_THRESHOLD_PX
                 && ! isTimerRunning (HIDE_TIMER))
        {
            FadeAndHide();
        }
    }

    bool settled = true;
    if (control->isValueControl)
    {
        // The text is fetched only after the value has changed. A change too small to alter the
        // text leaves `settled` true, but has already stopped the fade timer unless the control is
        // pressed, so the 250 ms start over below.
        const double value = control->GetComponentNormalizedValue();
        if (value != lastValue)
        {
            if (! pressed)
                stopTimer (FADE_TIMER);
            lastValue = value;
            const auto text = ValueText();
            if (text != valueText)
            {
                valueText = text;
                ShowTip();
                settled = false;
            }
        }
    }
    else
    {
        const auto text = ValueText();
        if (text != valueText)
        {
            valueText = text;
            ShowTip();
            settled = false;
        }
    }

    // From the first quiet tick the bubble waits 250 ms, then fades for 250 ms. A pressed control,
    // a bubble that stays until the mouse moves, and typing each hold this off.
    if (settled && ! pressed && ! stayUntilMoved && ! editing && ! isTimerRunning (FADE_TIMER))
        startTimer (FADE_TIMER, FADE_MS);
}

void KXToolTip::mouseExit (const juce::MouseEvent& e)
{
    // The bubble is a component itself and gets its own mouse events here too; only the widget's
    // count.
    if (e.eventComponent != targetWidget.getComponent() || isTimerRunning (HIDE_TIMER))
        return;
    FadeAndHide();
}

void KXToolTip::mouseUp (const juce::MouseEvent& e)
{
    if (e.eventComponent == targetWidget.getComponent())
        pressed = false;
}

void KXToolTip::editorHidden (juce::Label* label, juce::TextEditor&)
{
    if (label != editLabel.get())
        return;
    // The label is still inside its own callback: take it out of the bubble, delete it at the next edit.
    removeChildComponent (label);
    editing = false;
    // JUCE's label hides its editor before it reports new text, so this runs ahead of
    // `labelTextChanged`. Stopping clears `valueText`, which that callback needs to tell whether
    // the typed text differs, so it is put back.
    const auto keptText = valueText;
    SetMonitoring (false, pressed, stayUntilMoved);
    valueText = keptText;
    SetManagerEditing (false);
}

void KXToolTip::labelTextChanged (juce::Label* label)
{
    if (label != editLabel.get())
        return;

    // A decimal comma is accepted: "0,5" is read as 0.5.
    const auto typed = label->getText().replaceCharacter (',', '.');
    if (NamesNonFinite (typed))
        return;
    const double number = typed.getDoubleValue();
    // A refused entry leaves the control unchanged and the bubble closed, since the restart at the
    // end is skipped.
    if (! std::isfinite (number))
        return;

    auto* control = target.get();
    if (typed != valueText && control != nullptr)
    {
        const double oldValue = control->GetComponentValue();
        control->UserEditComponentValue (number, typed);
        // Read back from the control, not taken from `number`, so the undo step records the value
        // the control really holds.
        const double newValue = control->GetComponentValue();

        if (auto* view = ViewOf (control))
        {
            auto* prefs = KXPrefs::getWithoutCreating();
            // A table cell's control is no panel control an undo step could find again; the cell records its own edit.
            auto* container = control->GetContainer();
            const bool onPanel = container != nullptr && container->GetKXComponent (control->id).get() == control;
            if (onPanel && (prefs == nullptr || prefs->mSettings.AddUndoForControls))
            {
                auto& undo = control->core->GetUndoManager();
                // A transaction of its own makes each typed value a separate undo step. The undo
                // manager takes ownership of the action.
                undo.beginNewTransaction (juce::translate ("Edit") + " " + control->displayName);
                undo.perform (new KXComponentUndo (control->core, control, oldValue, newValue, true));
            }
            else if (onPanel)
            {
                control->core->mSkipNextUndoChange = false;
                // The toolbar is refreshed only when the preset goes from unmodified to modified.
                if (! control->core->mPresetModified)
                {
                    control->core->mPresetModified = true;
                    view->UpdateToolbar();
                }
            }
        }
    }

    // `editorHidden` has already stopped the bubble, so it is opened again to show the resulting
    // value until the mouse moves.
    if (! monitoring)
    {
        stayUntilMoved = true;
        Restart();
    }
}

//==============================================================================
KXToolTipManager::KXToolTipManager (juce::Component* parentComponent)
    : parent (parentComponent), hadParent (parentComponent != nullptr)
{
    if (auto* prefs = KXPrefs::getWithoutCreating())
        hoverDelayMs = prefs->mSettings.tooltipDelayMils;
    startTimer (HOUSEKEEPING_TIMER, HOUSEKEEPING_INTERVAL_MS);
}

KXToolTipManager::~KXToolTipManager()
{
    stopTimer (HOUSEKEEPING_TIMER);
    stopTimer (HOVER_TIMER);
    RemoveAll();
}

void KXToolTipManager::RemoveAll()
{
    openTips.clear();
    // A bubble deleted while typing never reaches `editorHidden`, so its flag is cleared here;
    // left set, it would block `DoTipFor`.
    editing = false;
}

void KXToolTipManager::SetSuspended (bool shouldBeSuspended)
{
    suspended = shouldBeSuspended;
    if (! suspended && ! isTimerRunning (HOUSEKEEPING_TIMER))
        startTimer (HOUSEKEEPING_TIMER, HOUSEKEEPING_INTERVAL_MS);
}

juce::Component* KXToolTipManager::ParentFor (KXComponent* control) const
{
    if (ViewOf (control) != nullptr)
        if (auto* editor = control->core->GetEditorComponent())
            return editor;
    return control->widget != nullptr ? control->widget->getTopLevelComponent() : nullptr;
}

KXToolTip* KXToolTipManager::FindTipFor (const KXComponent* control) const
{
    for (auto* tip : openTips)
        if (tip->GetTarget() == control)
            return tip;
    return nullptr;
}

void KXToolTipManager::DoTipFor (KXComponent* control, bool pressed, bool stayUntilMoved)
{
    // `hadParent` tells a parent that has been deleted from one that was never given; only the
    // first blocks bubbles.
    if (control == nullptr || suspended || ! control->WantsToShowToolTips() || (hadParent && parent == nullptr)
        || editing)
        return;

    for (int i = openTips.size(); --i >= 0;)
    {
        auto* tip = openTips.getUnchecked (i);
        if (tip->GetTarget() != control)
            continue;
        // A closed bubble that housekeeping has not yet deleted is started again, so a control
        // does not get a second one.
        if (tip->ActivelyShowing())
            tip->OnTipForExisting (pressed, stayUntilMoved);
        else
            tip->SetMonitoring (true, pressed, stayUntilMoved);
        return;
    }

    openTips.add (new KXToolTip (control, ParentFor (control), pressed, stayUntilMoved));
}

void KXToolTipManager::EditTipFor (KXComponent* control)
{
    if (control == nullptr)
        return;
    auto* tip = (! hadParent || parent != nullptr) ? FindTipFor (control) : nullptr;
    if (tip == nullptr)
        tip = openTips.add (new KXToolTip (control, ParentFor (control), false, false));
    tip->EditTip();
}

void KXToolTipManager::OnHover (KXComponent* control, juce::Point<int> mouse)
{
    // The tooltip window calls this repeatedly. Armed at (100, 100), a mouse at (101, 101) leaves
    // the timer running, while (102, 100) restarts it; without this test a resting mouse would
    // keep postponing its bubble.
    if (armedControl.get() == control && control != nullptr
        && PixelDistance (mouse, armedPosition) < KXToolTip::MOVE_THRESHOLD_PX)
        return;

    stopTimer (HOVER_TIMER);
    armedControl = control;
    armedPosition = mouse;
    startTimer (HOVER_TIMER, hoverDelayMs);
}

void KXToolTipManager::timerCallback (int timerId)
{
    if (timerId == HOVER_TIMER)
    {
        stopTimer (HOVER_TIMER);
        auto* control = armedControl.get();
        const bool stillResting = control != nullptr
                                  && PixelDistance (MousePosition(), armedPosition) < KXToolTip::MOVE_THRESHOLD_PX;
        // Disarmed before opening, so a later hover can arm the same control again; `DoTipFor`
        // leaves a bubble with unchanged flags alone.
        armedControl = nullptr;
        if (stillResting)
            DoTipFor (control, false, true);
        return;
    }

    if (timerId == HOUSEKEEPING_TIMER)
    {
        // Backwards, because removing a bubble shifts those after it.
        for (int i = openTips.size(); --i >= 0;)
        {
            auto* tip = openTips.getUnchecked (i);
            if (! tip->ActivelyShowing() && ! tip->IsEditing())
                openTips.remove (i);
        }
    }
}

//==============================================================================
ModifiedTooltipWindow::ModifiedTooltipWindow() : juce::TooltipWindow (nullptr, DELAY_MS) {}

juce::String ModifiedTooltipWindow::getTipFor (juce::Component& component)
{
    auto* control = dynamic_cast<KXComponent*> (&component);
    auto* view = ViewOf (control);
    // Plain tooltips remain for other components, for the core's own container and for controls
    // that want no bubbles.
    if (control == nullptr || view == nullptr
        || &component == static_cast<juce::Component*> (control->core->GetContainer())
        || ! control->WantsToShowToolTips())
        return juce::TooltipWindow::getTipFor (component);

    if (auto* prefs = KXPrefs::getWithoutCreating())
        if (! prefs->mSettings.bShowTooltipsOnMouseDown && ! prefs->mSettings.bShowTooltipsWhenAdjustingAControl)
            return {};

    if (auto* manager = view->GetToolTipManager())
        manager->OnHover (control, MousePosition());
    // An empty text makes the tooltip window show nothing, leaving the place to the bubble.
    return {};
}
