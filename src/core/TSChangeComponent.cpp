/*
 * Carries a function to its target when run, doing nothing if either is empty.
 */
#include "core/TSChangeComponent.h"

#include "gui/KXComponent.h"

TSChangeComponent::TSChangeComponent (KXComponent* t, std::function<void (KXComponent&)> c)
    : TSUpdaterBase (t),
      change (std::move (c))
{
}

bool TSChangeComponent::DoAction()
{
    if (auto* component = target.get(); component != nullptr && change)
        change (*component);
    return true;
}

std::unique_ptr<TSUpdaterBase> TSChangeComponent::Copy() const
{
    auto copy = std::make_unique<TSChangeComponent> (target.get(), change);
    // The constructor is not given the key, so the copy takes it here.
    copy->targetKey = targetKey;
    return copy;
}
