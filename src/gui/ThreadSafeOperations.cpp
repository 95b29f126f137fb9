/*
 * Small actions that each carry a target component and the values for one change, to be applied
 * later through DoAction. The target is looked up again when the action runs, and if the component
 * has gone by then the action does nothing and still returns true. Copy makes an independent
 * action with the same values and target.
 */
#include "gui/ThreadSafeOperations.h"

#include "gui/KXComponent.h"

namespace
{
/** The part of `area` inside the component's local bounds; an area of width and height 0 stands for all of it. */
void RepaintInside (juce::Component& component, juce::Rectangle<int> area)
{
    // Only a size of 0 by 0 means the whole component; 0 by 5 intersects to nothing and repaints
    // nothing. In a 100 by 50 component, an area at 90, 0 of 20 by 10 is cut to 10 by 10.
    const auto local = component.getLocalBounds();
    const bool whole = area.getWidth() == 0 && area.getHeight() == 0;
    const auto clipped = whole ? local : area.getIntersection (local);
    if (! clipped.isEmpty())
        component.repaint (clipped);
}
} // namespace

//==============================================================================
TSRepainter::TSRepainter (KXComponent* t, juce::Rectangle<int> a)
    : TSUpdaterBase (t),
      area (a)
{
}

// For components without a KXComponent. The base gets a null target, which sends DoAction to its
// second branch.
TSRepainter::TSRepainter (juce::Component* plain, juce::Rectangle<int> a)
    : TSUpdaterBase (nullptr),
      area (a),
      plainComponent (plain)
{
}

bool TSRepainter::DoAction()
{
    // A live target decides alone: if it has no widget, nothing is painted and the plain component
    // is not tried. Only the plain branch asks whether the component is showing.
    if (auto* component = target.get())
    {
        if (auto* widget = component->widget)
            RepaintInside (*widget, area);
    }
    else if (auto* plain = plainComponent.getComponent(); plain != nullptr && plain->isShowing())
    {
        RepaintInside (*plain, area);
    }
    return true;
}

std::unique_ptr<TSUpdaterBase> TSRepainter::Copy() const
{
    // This constructor knows nothing of a plain component, so that is copied afterwards. targetKey
    // is carried over by hand here and in the other copies, because target.get() is null once the
    // component has gone.
    auto copy = std::make_unique<TSRepainter> (target.get(), area);
    copy->plainComponent = plainComponent;
    copy->targetKey = targetKey;
    return copy;
}

//==============================================================================
TSUpdateSkin::TSUpdateSkin (KXComponent* t, const juce::Uuid& id)
    : TSUpdaterBase (t),
      skinId (id)
{
}

bool TSUpdateSkin::DoAction()
{
    auto* component = target.get();
    if (component == nullptr || component->widget == nullptr)
        return true;

    // The component's new skin is announced only if it loaded, but the repaint below happens
    // either way.
    if (component->skin.LoadSkin (skinId))
        component->OnLoadSkin (component->skin);

    // OnLoadSkin may have let the component go.
    if (auto* alive = target.get(); alive != nullptr && alive->widget != nullptr && alive->widget->isShowing())
        alive->widget->repaint();
    return true;
}

std::unique_ptr<TSUpdaterBase> TSUpdateSkin::Copy() const
{
    auto copy = std::make_unique<TSUpdateSkin> (target.get(), skinId);
    copy->targetKey = targetKey;
    return copy;
}

//==============================================================================
TSSetValue::TSSetValue (KXComponent* t, double v, bool update)
    : TSUpdaterBase (t),
      value (v),
      updateWidget (update)
{
}

bool TSSetValue::DoAction()
{
    // `component` is fetched once and tested, so a target that went away while the action was
    // waiting is skipped.
    if (auto* component = target.get())
        component->SetComponentValue (value, updateWidget, false, false);
    return true;
}

std::unique_ptr<TSUpdaterBase> TSSetValue::Copy() const
{
    auto copy = std::make_unique<TSSetValue> (target.get(), value, updateWidget);
    copy->targetKey = targetKey;
    return copy;
}

TSSetNormalizedValue::TSSetNormalizedValue (KXComponent* t, double v, bool update, bool third)
    : TSUpdaterBase (t),
      normalizedValue (v),
      updateWidget (update),
      thirdFlag (third)
{
}

// The value is handed on as given, with no clamping to a range here; thirdFlag becomes the call's
// last argument.
bool TSSetNormalizedValue::DoAction()
{
    if (auto* component = target.get())
        component->SetComponentNormalized (normalizedValue, updateWidget, false, thirdFlag);
    return true;
}

std::unique_ptr<TSUpdaterBase> TSSetNormalizedValue::Copy() const
{
    auto copy = std::make_unique<TSSetNormalizedValue> (target.get(), normalizedValue, updateWidget, thirdFlag);
    copy->targetKey = targetKey;
    return copy;
}

TSSetLabelText::TSSetLabelText (KXComponent* t, const juce::String& newText, bool isQuiet)
    : TSUpdaterBase (t),
      text (newText),
      quiet (isQuiet)
{
}

bool TSSetLabelText::DoAction()
{
    // The cast also fails for a null widget, so anything but a label is left alone. When not
    // quiet, the label's listeners run before DoAction returns.
    if (auto* component = target.get())
        if (auto* label = dynamic_cast<juce::Label*> (component->widget))
            label->setText (text, quiet ? juce::dontSendNotification : juce::sendNotificationSync);
    return true;
}

std::unique_ptr<TSUpdaterBase> TSSetLabelText::Copy() const
{
    auto copy = std::make_unique<TSSetLabelText> (target.get(), text, quiet);
    copy->targetKey = targetKey;
    return copy;
}

// Reuses the value and update flag of TSSetValue and adds the property they are meant for.
TSSetDoublePropertyValue::TSSetDoublePropertyValue (KXComponent* t, double v, bool update,
                                                    const juce::String& property)
    : TSSetValue (t, v, update),
      propertyName (property)
{
}

bool TSSetDoublePropertyValue::DoAction()
{
    if (auto* component = target.get())
        component->SetDoublePropertyValue (value, propertyName, updateWidget, false);
    return true;
}

// Needs its own version: the inherited one would produce a plain TSSetValue, which sets the
// component's main value and loses the property name.
std::unique_ptr<TSUpdaterBase> TSSetDoublePropertyValue::Copy() const
{
    auto copy = std::make_unique<TSSetDoublePropertyValue> (target.get(), value, updateWidget, propertyName);
    copy->targetKey = targetKey;
    return copy;
}

// True only for another property update with the same name, so updates of two different properties
// never count as the same slot. Neither target nor value is compared here.
bool TSSetDoublePropertyValue::SameSlot (const TSUpdaterBase& other) const
{
    const auto* property = dynamic_cast<const TSSetDoublePropertyValue*> (&other);
    return property != nullptr && property->propertyName == propertyName;
}

//==============================================================================
bool TSNotifyHost::DoAction()
{
    // The action carries no value of its own, so the component reports at the time this runs, not
    // when the action was made.
    if (auto* component = target.get())
        component->ReportValueToHost();
    return true;
}

std::unique_ptr<TSUpdaterBase> TSNotifyHost::Copy() const
{
    auto copy = std::make_unique<TSNotifyHost> (target.get());
    copy->targetKey = targetKey;
    return copy;
}

// Both coordinates travel in one action, so the component is moved by a single call.
TSSetPosition::TSSetPosition (KXComponent* t, int newX, int newY)
    : TSUpdaterBase (t),
      x (newX),
      y (newY)
{
}

bool TSSetPosition::DoAction()
{
    if (auto* component = target.get())
        component->SetPosition (x, y);
    return true;
}

std::unique_ptr<TSUpdaterBase> TSSetPosition::Copy() const
{
    auto copy = std::make_unique<TSSetPosition> (target.get(), x, y);
    copy->targetKey = targetKey;
    return copy;
}

TSSetVisible::TSSetVisible (KXComponent* t, bool v)
    : TSUpdaterBase (t),
      visible (v)
{
}

// Goes through the component rather than its widget, so no widget test is needed here.
bool TSSetVisible::DoAction()
{
    if (auto* component = target.get())
        component->SetVisible (visible);
    return true;
}

std::unique_ptr<TSUpdaterBase> TSSetVisible::Copy() const
{
    auto copy = std::make_unique<TSSetVisible> (target.get(), visible);
    copy->targetKey = targetKey;
    return copy;
}

TSEnable::TSEnable (KXComponent* t, bool e)
    : TSUpdaterBase (t),
      enabled (e)
{
}

// Sets the state given at construction instead of toggling, so running the action or its copy
// twice asks for the same result.
bool TSEnable::DoAction()
{
    if (auto* component = target.get())
        component->SetEnabled (enabled);
    return true;
}

std::unique_ptr<TSUpdaterBase> TSEnable::Copy() const
{
    auto copy = std::make_unique<TSEnable> (target.get(), enabled);
    copy->targetKey = targetKey;
    return copy;
}
