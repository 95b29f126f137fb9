#include "controls/KXToggle.h"

#include "controls/ControlGestures.h"
#include "core/base/ThreadRules.h"
#include "core/interface/ModuleComponent.h"
#include "core/KXCore.h"
#include "gui/KXComponentUndo.h"

namespace
{
/** Set on the message thread while a user's press switches a radio member on. The members it switches off report
    their new state inside a gesture, as part of the user's change; switched off by anything else (host automation,
    a preset or state restore, the module, undo) they report it without one, since a host takes a gesture for the
    user touching that very control. */
bool radioSwitchedByUser = false;

/** The toggle's own state for the host, never inside a gesture: the program set it, not the user. The report runs
    on the message thread; from another thread it is queued there. */
void ReportProgramStateToHost (KXComponent& toggle)
{
    if (ThreadRules::IsMessageThread())
        toggle.NotifyHostOfParameterChange (false);
    else
        toggle.thread_safe_notifyhostofparameterchange();
}

/** After `member` switched on: every other member of its group is off in its settled value too. JUCE switches off
    the members whose widgets are on; a host's restore on its own thread writes the settled values before the widgets
    follow, so until the message thread applies it a member may be on there while its widget is off. Left on, the
    group would hold two members on, and the restore's application, which loads the settled values, would keep the
    older one. The widget being off already, nothing else of it changes. */
void SettleOtherMembersOff (KXToggle& member)
{
    auto* parent = member.getParentComponent();
    if (parent == nullptr)
        return;
    for (auto* child : parent->getChildren())
        if (auto* other = dynamic_cast<KXToggle*> (child); other != nullptr && other != &member
            && other->getRadioGroupId() == member.getRadioGroupId() && ! other->getToggleState()
            && other->valueModel.Value() >= 0.5)
            other->valueModel.SetValue (0.0);
}
} // namespace

KXToggle::KXToggle (KXCore* c, int radioGroupId)
    : KXButton (c)
{
    setClickingTogglesState (true);
    setTriggeredOnMouseDown (true);
    if (radioGroupId > 0)
        setRadioGroupId (radioGroupId);
    // The toggle state shown is written to the model, the settled value the state and the mappings read.
    getToggleStateValue().referTo (juce::Value (new AttachedValueSource (valueModel, getToggleState())));
    valueModel.SetKind (ControlValueModel::Kind::flag);
    valueModel.SetSwitchedOffOnlyByOthers (radioGroupId > 0);
    toggledImage.ownerComponent = this;
    for (auto& image : toggledOverlayImages)
    {
        image.owner = this;
        image.ownerComponent = this;
    }
}

void KXToggle::SetToggledOverlayImage (const juce::Uuid& identifier, int state)
{
    if (state < 0 || state > 3)
        return;
    if (identifier.isNull())
    {
        toggledOverlayImages[(size_t) state].ClearAll();
        toggledOverlayImageIDs[(size_t) state] = juce::Uuid::null();
        CheckWhetherOverlayImagesShouldBeActive();
    }
    else if (LoadOverlay (toggledOverlayImages[(size_t) state], identifier))
    {
        toggledOverlayImageIDs[(size_t) state] = identifier;
        overlayImagesActive = true;
    }
    repaint();
}

void KXToggle::SetToggledTextColour (juce::Colour colour, int state)
{
    if (state >= 0 && state <= 3)
        toggledTextColours[(size_t) state] = colour;
}

//==============================================================================
void KXToggle::SaveToPresetTree (juce::ValueTree& tree)
{
    if (name.isNotEmpty())
        tree.setProperty (juce::Identifier (name), valueModel.Value() >= 0.5, nullptr);
}

void KXToggle::LoadFromPresetTree (const juce::ValueTree& tree)
{
    if (name.isEmpty())
        return;
    const juce::Identifier property (name);
    if (! tree.hasProperty (property))
        return;

    setToggleState ((bool) tree.getProperty (property), juce::dontSendNotification);
    const auto loaded = getToggleState() ? 1.0 : 0.0;
    // A value posted before the load and superseded by it must not stay the settled value.
    valueModel.SetValue (loaded);
    // The module may have heard a value posted from another thread that never reached this toggle (a member the
    // host switched on just before the load): it is told whenever it holds something else.
    if (loaded != value || (moduleComponent != nullptr && moduleComponent->GetCurrentValue() != loaded))
    {
        value = loaded;
        if (moduleComponent != nullptr)
            moduleComponent->ValueChanged (0, true, false, value);
        ReportProgramStateToHost (*this);
    }
}

void KXToggle::GetResourcesUsed (juce::Array<CorvResource*>& list)
{
    AddResources (toggledOverlayImageIDs, list);
    KXButton::GetResourcesUsed (list);
}

void KXToggle::OnLoadSkin (SkinObj& loadedSkin)
{
    mainImage.Load (loadedSkin, "button");
    toggledImage.Load (loadedSkin, "buttonDown");
    repaint();
}

void KXToggle::SetComponentValue (double newValue, bool updateWidget, bool notifyModule, bool)
{
    value = newValue < 0.5 ? 0.0 : 1.0;
    if (updateWidget)
    {
        // A radio member is switched off only by switching another one on.
        if (IsRadio() && newValue < 0.5)
            return;
        setToggleState (value == 1.0, IsRadio() ? juce::sendNotification : juce::dontSendNotification);
    }
    if (notifyModule)
    {
        if (moduleComponent != nullptr && moduleComponent->GetCurrentValue() != value)
            moduleComponent->ValueChanged (0, true, false, value);
        ReportProgramStateToHost (*this);
    }
}

void KXToggle::NotifyModuleOfValue (double newValue)
{
    if (IsRadio() && newValue < 0.5)
        return;
    KXButton::NotifyModuleOfValue (newValue);
}

void KXToggle::SetComponentNormalized (double normalizedValue, bool updateWidget, bool notifyModule, bool)
{
    if (! isEnabled() || (IsRadio() && normalizedValue < 0.5))
        return;
    SetComponentValue (normalizedValue, updateWidget, notifyModule, true);
}

void KXToggle::SetDragButtonMode (bool on)
{
    if (! IsRadio())
        dragButtonMode = on;
}

void KXToggle::CheckWhetherOverlayImagesShouldBeActive()
{
    overlayImagesActive = false;
    for (auto* set : { &overlayImages, &toggledOverlayImages })
        for (auto& image : *set)
            overlayImagesActive = overlayImagesActive || image.HasArt();
}

//==============================================================================
void KXToggle::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    if (IsPlainLeftPress (e) && ! ControlGestures::TakenByLearn (*this, e))
    {
        if (ControlGestures::UndoEnabled())
            ControlGestures::BeginTransaction (*this, "Push");
        else
            ControlGestures::MarkPresetModified (*this);

        if (IsRadio() && ! ControlGestures::FileChooserOpen (*this))
        {
            value = 1.0;
            if (moduleComponent != nullptr)
                moduleComponent->ValueChanged (0, true, false, 1.0);
            ControlGestures::BeginGesture (*this);
            NotifyHostOfParameterChange (false);
        }
        {
            const juce::ScopedValueSetter<bool> byUser (radioSwitchedByUser, true);
            juce::Button::mouseDown (e);
        }
        pressInProgress = true;
    }
    ProcessMouseDownForNotifications (e);
}

void KXToggle::clicked()
{
    if (IsRadio() && getToggleState())
        SettleOtherMembersOff (*this);
    if (! isEnabled())
        return;

    const double newValue = getToggleState() ? 1.0 : 0.0;
    const double oldValue = 1.0 - newValue;
    if (newValue == 0.0 && IsRadio())
    {
        value = 0.0;
        if (moduleComponent != nullptr)
            moduleComponent->ValueChanged (0, true, false, 0.0);
        NotifyHostOfParameterChange (radioSwitchedByUser);
    }
    // Only the musician's press: a toggle state set with a notification (a posted value taken, a load) comes here too.
    if (radioSwitchedByUser)
        TakeMusiciansEdit();

    if (ControlGestures::ViewOf (*this) == nullptr)
        return;
    if (ControlGestures::UndoEnabled())
    {
        auto& undo = core->GetUndoManager();
        if (allowUndo && ! undo.isPerformingUndoRedo())
            undo.perform (new KXComponentUndo (core, this, oldValue, newValue, true));
    }
    else
    {
        ControlGestures::MarkPresetModified (*this);
    }
}

void KXToggle::ReportRelease()
{
    value = getToggleState() ? 1.0 : 0.0;
    if (moduleComponent != nullptr)
        moduleComponent->ValueChanged (0, true, false, value);
    NotifyHostOfParameterChange (false);
    ControlGestures::EndGesture (*this);
}

void KXToggle::mouseUp (const juce::MouseEvent& e)
{
    if (! isEnabled())
    {
        pressInProgress = false;
        ControlGestures::EndGesture (*this);
        return;
    }

    const bool chooserOpen = ControlGestures::FileChooserOpen (*this);
    if (WantsContextMenu (e))
    {
        // A long touch flipped a plain toggle at its press: its release still reports the new state.
        if (pressInProgress && ! IsRadio() && ! chooserOpen)
            ReportRelease();
        pressInProgress = false;
        DoContextPopupMenu (false, nullptr);
        if (! isMouseOver())
            setState (juce::Button::buttonNormal);
        repaint();
    }
    else if (pressInProgress)
    {
        juce::Button::mouseUp (e);
        pressInProgress = false;
        if (! IsRadio() && ! chooserOpen)
            ReportRelease();
        repaint();
    }
    ControlGestures::EndGesture (*this);
    ProcessMouseUpForNotifications (e);
}

void KXToggle::mouseMove (const juce::MouseEvent& e)
{
    KXWidgetMixin::mouseMove (e);
}

void KXToggle::mouseDrag (const juce::MouseEvent& e)
{
    if (pressInProgress)
        juce::Button::mouseDrag (e);
    ControlGestures::NotifyMoved (*this, e);
}

//==============================================================================
void KXToggle::paintButton (juce::Graphics& g, bool mouseOver, bool)
{
    const auto state = PaintState (isDown(), mouseOver);
    const bool on = getToggleState();
    auto& face = on ? toggledImage : mainImage;
    if (face.HasArt())
        face.Paint (g, state, false, 0.0f, nullptr);

    StateImage* image = nullptr;
    juce::Colour colour;
    if (on)
    {
        if (toggledOverlayImages[(size_t) state].HasArt())
            image = &toggledOverlayImages[(size_t) state];
        else if (toggledOverlayImages[0].HasArt())
            image = &toggledOverlayImages[0];
        else
            image = &overlayImages[0];

        if (toggledTextColours[(size_t) state].getAlpha() != 0)
            colour = toggledTextColours[(size_t) state];
        else if (toggledTextColours[0].getAlpha() != 0)
            colour = toggledTextColours[0];
        else
            colour = overlayTextColours[0];
    }
    else
    {
        image = ChooseOverlayImage (state);
        colour = ChooseTextColour (state);
    }
    PaintOverlay (g, image, state, colour);
    ControlGestures::PaintOverlays (g, *this, false);
}
