#include "controls/KXKnob.h"

#include "core/KXCore.h"
#include "core/interface/ModuleComponent.h"
#include "editor/GuiManager.h"
#include "editor/Toolbar.h"
#include "gui/KXComponentUndo.h"
#include "midi/ControlMappingManager.h"
#include "midi/MPEManager.h"
#include "midi/AutomationParam.h"
#include "prefs/KXPrefs.h"

#include <cmath>
#include <utility>

KXKnob::KXKnob (KXCore* c)
    : KXComponent (c, this)
{
    setSliderStyle (juce::Slider::RotaryVerticalDrag);
    setTextBoxStyle (juce::Slider::NoTextBox, false, 0, 0);
    if (auto* prefs = KXPrefs::mInstance)
        setSliderStyle ((juce::Slider::SliderStyle) prefs->mSettings.KnobStyle);
    setVelocityModeParameters (1.0, 1, 0.0, true, juce::ModifierKeys::commandModifier);
    setBufferedToImage (true);
    isValueControl = true;
    addListener (this);
}

KXKnob::~KXKnob()
{
    removeListener (this);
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
    setRange (minimum, juce::jmax (minimum, maximum), 0.0);
    setDoubleClickReturnValue (true, newDefault);
    setValue (newDefault, juce::dontSendNotification);
}

//==============================================================================
void KXKnob::LoadFromPresetTree (const juce::ValueTree& tree)
{
    const juce::Identifier property (name);
    if (tree.hasProperty (property))
        thread_safe_SetComponentValue ((double) tree.getProperty (property), true, true, true, false);
}

void KXKnob::SaveToPresetTree (juce::ValueTree& tree)
{
    tree.setProperty (juce::Identifier (name), getValue(), nullptr);
}

double KXKnob::Span() const
{
    return juce::jmax (getMaximum(), getMinimum()) - getMinimum();
}

double KXKnob::Snap (double value) const
{
    const auto minimum = getMinimum();
    const auto maximum = minimum + Span();
    value = juce::jlimit (minimum, maximum, value);
    const auto interval = getInterval();
    if (interval > 0.0)
        value = juce::jlimit (minimum, maximum, minimum + interval * std::nearbyint ((value - minimum) / interval));
    return value;
}

void KXKnob::SetComponentValue (double value, bool updateWidget, bool notifyModule, bool)
{
    if (mouseHeld)
        return;

    const auto result = Snap (value);
    if (updateWidget && result != getValue())
    {
        setByProgram = true;
        setValue (result, juce::sendNotificationSync);
    }
    else
    {
        // No change follows that would consume the module's mark.
        valueSetByModule = false;
    }
    if (notifyModule && moduleComponent != nullptr)
        moduleComponent->ValueChanged (0, true, false, result);
}

void KXKnob::SetComponentNormalized (double normalizedValue, bool updateWidget, bool notifyModule, bool notifyWidget)
{
    if (mouseHeld)
        return;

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
        }
        else
        {
            setValue (value, juce::dontSendNotification);
        }
    }
    if (notifyModule && moduleComponent != nullptr)
        moduleComponent->ValueChanged (0, true, false, value);
}

double KXKnob::ConvertComponentNormalizedValue (double normalizedValue)
{
    const auto value = getMinimum() + Span() * normalizedValue;
    return getInterval() > 0.0 ? Snap (value) : value;
}

double KXKnob::GetComponentNormalizedValue()
{
    return GetComponentNormalizedValue (getValue());
}

double KXKnob::GetComponentNormalizedValue (double value)
{
    if (isSymmetricSkew())
    {
        const auto span = Span();
        return span > 0.0 ? juce::jlimit (0.0, 1.0, (value - getMinimum()) / span) : 0.0;
    }
    return Span() > 0.0 ? valueToProportionOfLength (value) : 0.0;
}

//==============================================================================
void KXKnob::OnLoadSkin (SkinObj& loadedSkin)
{
    const std::pair<StateImage*, const char*> layers[] = { { &backImage, "knobBack" },
                                                           { &topImage, "knobTop" },
                                                           { &topmostImage, "knobToppermost" } };
    for (const auto& [image, section] : layers)
    {
        image->Load (loadedSkin, section);
        image->roundVeil = true;
    }
    setRepaintsOnMouseActivity (true);
}

void KXKnob::paint (juce::Graphics& g)
{
    if (! backImage.HasArt() && ! topImage.HasArt() && ! topmostImage.HasArt())
    {
        juce::Slider::paint (g);
        return;
    }

    const auto rotary = getRotaryParameters();
    const auto position = (float) GetComponentNormalizedValue();
    const float angle = rotary.startAngleRadians + position * (rotary.endAngleRadians - rotary.startAngleRadians);

    auto* gui = core != nullptr ? core->GetGuiManager() : nullptr;
    const bool typingValue = gui != nullptr && gui->mEditingValue;
    const auto state = ! isEnabled() ? IMAGE_STATE_DISABLED
                       : (isMouseOverOrDragging() && ! typingValue) ? IMAGE_STATE_HOVER
                                                                     : IMAGE_STATE_NORMAL;
    const auto area = getLocalBounds();
    backImage.Paint (g, state, backRotates, backRotates ? angle : 0.0f, &area);
    topImage.Paint (g, state, topRotates, topRotates ? angle : 0.0f, &area);
    if (topmostImage.HasArt())
        topmostImage.Paint (g, state, topmostRotates, topmostRotates ? angle : 0.0f, &area);

    if (core != nullptr)
    {
        if (auto* mapping = core->GetControlMappingManager(); mapping != nullptr && isValueControl && mapping->IsLearning())
            mapping->PaintLearnModeOnControl (g, this);
        if (auto* mpe = core->GetMPEManager(); mpe != nullptr && moduleComponent != nullptr && moduleComponent->mpeAssigned != 0)
            mpe->PaintMPEHighlight (g, this);
    }
}

//==============================================================================
void KXKnob::mouseDown (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    mouseHeld = true;
    dragStartValue = getValue();
    juce::Slider::mouseDown (e);
    ProcessMouseDownForNotifications (e);
}

void KXKnob::mouseDrag (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    mouseDragged = true;
    juce::Slider::mouseDrag (e);
    if (wantsMouseNotifications && moduleComponent != nullptr)
        moduleComponent->MouseMoved (e.x, e.y, e.mods.getRawFlags());
}

void KXKnob::mouseUp (const juce::MouseEvent& e)
{
    if (! isEnabled())
        return;

    mouseDragged = false;
    if (AllowKXComponentPopupMenuForThisControl() && ! e.mouseWasDraggedSinceMouseDown()
        && e.mods.isPopupMenu())
    {
        mouseHeld = false;
        DoContextPopupMenu (false, nullptr);
    }
    juce::Slider::mouseUp (e);
    mouseHeld = false;
    ProcessMouseUpForNotifications (e);
}

void KXKnob::startedDragging()
{
    dragStartValue = getValue();

    if (core != nullptr)
        if (auto* gui = core->GetGuiManager(); gui != nullptr && KXPrefs::get()->mSettings.AddUndoForControls)
            gui->GetUndoManager().beginNewTransaction (juce::translate ("Set") + " " + displayName);

    if (isValueControl && autoParameter != nullptr)
    {
        autoParameter->beginChangeGesture();
        gestureOpen = true;
    }
    dragJustStarted = true;
}

void KXKnob::stoppedDragging()
{
    const auto current = getValue();
    // An unordered comparison (NaN) counts as a change.
    if (! (current == dragStartValue) && core != nullptr)
    {
        if (auto* gui = core->GetGuiManager())
        {
            if (KXPrefs::get()->mSettings.AddUndoForControls)
            {
                gui->GetUndoManager().perform (new KXComponentUndo (core, this, dragStartValue, current, true));
            }
            else if (! gui->mPresetModified)
            {
                gui->mPresetModified = true;
                if (auto* toolbar = gui->GetToolbar())
                    toolbar->UpdateToolbar();
            }
        }
    }

    if (isValueControl && autoParameter != nullptr && gestureOpen)
    {
        autoParameter->endChangeGesture();
        gestureOpen = false;
    }
    dragJustStarted = false;
}

void KXKnob::sliderValueChanged (juce::Slider*)
{
    const bool fromProgram = std::exchange (setByProgram, false);
    if (moduleComponent != nullptr)
    {
        if (! fromProgram)
            moduleComponent->ValueChanged (0, true, dragJustStarted, getValue());
        dragJustStarted = false;
    }

    // A value the module pushed reaches the host only when the module asks for it (the value push reports it
    // itself); reporting here would also hand the host stale values while pushes from another thread queue up.
    if (isValueControl && ! (fromProgram && valueSetByModule))
        NotifyHostOfParameterChange (false);

    valueSetByModule = false;
}
