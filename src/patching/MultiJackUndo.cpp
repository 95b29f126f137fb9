/*
 * Undoes and redoes the adding or removing of one jack. A step keeps a name, an index and a handle
 * instead of a pointer to the multi-jack, and each undo or redo looks that up afresh. Undoing an
 * add and redoing a removal take the jack out; the other two directions build a new one. When the
 * multi-jack is gone the step returns false, on which JUCE's undo manager clears its history.
 */
#include "patching/MultiJackUndo.h"

#include "core/interface/ModuleComponent.h"
#include "core/KXCore.h"
#include "gui/KXContainer.h"
#include "patching/KXJack.h"
#include "patching/KXMultiJack.h"

MultiJackUndo::MultiJackUndo (KXCore* c, TMultiJackUndoType k, KXJack* jack)
    : core (c),
      kind (k)
{
    if (auto* multiJack = KXMultiJack::Of (jack))
    {
        multiJackName = multiJack->name;
        index = multiJack->IndexOf (jack);
    }
    if (jack != nullptr)
        jackHandle = jack->id;
}

KXMultiJack* MultiJackUndo::FindMultiJack() const
{
    if (core == nullptr || core->GetContainer() == nullptr || multiJackName.isEmpty())
        return nullptr;
    return dynamic_cast<KXMultiJack*> (core->GetContainer()->GetKXComponentByName (multiJackName).get());
}

// The module's new jack arrives under a fresh handle, which serves only to find it in the list. It
// then takes the old handle, because a later RemoveJack() of this step searches by that.
bool MultiJackUndo::Recreate (KXMultiJack& multiJack)
{
    auto* record = static_cast<ModuleMultiJack*> (multiJack.moduleComponent);
    if (record == nullptr)
        return false;
    const auto handle = record->AddJack();
    if (handle <= 0)
        return false;
    KXJack* jack = nullptr;
    for (int i = 0; i < multiJack.GetNumJacks() && jack == nullptr; ++i)
        if (auto* candidate = multiJack.GetJack (i); candidate != nullptr && candidate->id == handle)
            jack = candidate;
    if (jack == nullptr)
        return false;
    jack->SetID (jackHandle, true);
    multiJack.MoveJackToIndex (jack, index);
    return true;
}

bool MultiJackUndo::perform()
{
    // The caller makes the first change itself, so this call only reports success; later calls are
    // redos.
    if (firstPerform)
    {
        firstPerform = false;
        return true;
    }
    auto* multiJack = FindMultiJack();
    if (multiJack == nullptr)
        return false;
    switch (kind)
    {
        case ADD_JACK: return Recreate (*multiJack);
        // False, since a redo must not record a further undo step.
        case REMOVE_JACK: multiJack->RemoveJack (jackHandle, false); return true;
        case NOTHING: return true;
    }
    return false;
}

bool MultiJackUndo::undo()
{
    auto* multiJack = FindMultiJack();
    if (multiJack == nullptr)
        return false;
    switch (kind)
    {
        case ADD_JACK: multiJack->RemoveJack (jackHandle, false); return true;
        case REMOVE_JACK: return Recreate (*multiJack);
        case NOTHING: return true;
    }
    return false;
}
