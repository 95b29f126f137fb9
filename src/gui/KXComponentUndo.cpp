#include "gui/KXComponentUndo.h"

#include "core/KXCore.h"
#include "gui/KXComponent.h"
#include "gui/KXContainer.h"

KXComponentUndo::KXComponentUndo (KXCore* c, KXComponent* component, double oldV, double newV, bool skipFirst)
    : core (c),
      componentName (component != nullptr ? component->name : juce::String()),
      oldValue (oldV),
      newValue (newV),
      skipNextPerform (skipFirst)
{
}

bool KXComponentUndo::perform()
{
    if (skipNextPerform)
    {
        skipNextPerform = false;
        return true;
    }
    Apply (newValue);
    return true;
}

bool KXComponentUndo::undo()
{
    Apply (oldValue);
    return true;
}

void KXComponentUndo::Apply (double value) const
{
    // An unnamed control cannot be told apart from other unnamed ones.
    if (core == nullptr || componentName.isEmpty())
        return;
    auto* container = core->GetContainer();
    if (container == nullptr)
        return;

    // An undo or redo is the musician's word when it is asked for, after every value given before it.
    if (auto* component = container->GetKXComponentByName (componentName).get())
        component->TakeMusiciansEdit ([component, value] { component->SetComponentValue (value, true, true, false); });
}
