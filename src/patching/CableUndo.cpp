/*
 * Records cable edits for the undo manager and replays them against whatever jacks exist at that
 * moment. The constructors turn the two ends into names and indexes; `perform` and `undo` turn
 * these back into jacks through `FindJack`, then connect, delete or recolour through the cable
 * manager. Connecting goes through `Reconnect`, while deleting and recolouring start from
 * `CableOf`.
 */
#include "patching/CableUndo.h"

#include "core/KXCore.h"
#include "gui/KXContainer.h"
#include "patching/Cable.h"
#include "patching/CableMgr.h"
#include "patching/KXJack.h"
#include "patching/KXMultiJack.h"

CableUndo::CableUndo (KXCore* c, TCableUndoType t, juce::int64 jackId1, juce::int64 jackId2, juce::Colour colour)
    : core (c),
      type (t),
      oldColour (colour),
      newColour (colour),
      skipNextPerform (true)
{
    // The ids are resolved now, while both jacks exist; an end that is not found is stored with an
    // empty name, which later resolves to no jack.
    auto* manager = CableMgr::Of (core);
    Remember (manager != nullptr ? manager->FindJack (jackId1) : nullptr, firstJackName, firstJackIndex);
    Remember (manager != nullptr ? manager->FindJack (jackId2) : nullptr, secondJackName, secondJackIndex);
}

CableUndo::CableUndo (KXCore* c, TCableUndoType, Cable* cable, juce::Colour colour)
    : core (c),
      type (COLOUR_CHANGE),
      oldColour (cable != nullptr ? cable->colour : colour),
      newColour (colour)
{
    if (cable != nullptr)
    {
        Remember (cable->getJack1 (false), firstJackName, firstJackIndex);
        Remember (cable->getJack2 (false), secondJackName, secondJackIndex);
    }
}

void CableUndo::Remember (KXJack* jack, juce::String& name, int& index)
{
    // A jack of a multi-jack is remembered by the multi-jack's own name and its index there, a plain jack by its name.
    index = -1;
    name = {};
    if (jack == nullptr)
        return;
    if (auto* multiJack = KXMultiJack::Of (jack))
    {
        name = multiJack->name;
        index = multiJack->IndexOf (jack);
        return;
    }
    name = jack->name;
}

KXJack* CableUndo::FindJack (const juce::String& name, int index) const
{
    if (name.isEmpty() || core == nullptr || core->GetContainer() == nullptr)
        return nullptr;
    auto* container = core->GetContainer();
    // A multi-jack is found by name even when its jacks (which carry the same name) were registered first.
    for (int i = 0; i < container->GetNumKXComponents(); ++i)
        if (auto* multiJack = dynamic_cast<KXMultiJack*> (container->GetKXComponentAt (i).get());
            multiJack != nullptr && multiJack->name == name)
            return multiJack->GetJack (index);
    // An index of 0 or more means the end sat in a multi-jack. With that multi-jack gone, the
    // search stops here, so a plain component of the same name is not taken for it.
    if (index >= 0)
        return nullptr;
    return dynamic_cast<KXJack*> (container->GetKXComponentByName (name).get());
}

Cable* CableUndo::CableOf (KXJack* a, KXJack* b) const
{
    // One end is enough to find the cable: if the first jack is gone or empty, the second is
    // asked.
    if (a != nullptr)
        if (auto* cable = a->GetCable())
            return cable;
    return b != nullptr ? b->GetCable() : nullptr;
}

bool CableUndo::Reconnect (KXJack* a, KXJack* b)
{
    auto* manager = CableMgr::Of (core);
    if (manager == nullptr || a == nullptr || b == nullptr || manager->FindJack (a->id) == nullptr)
        return false;
    auto* cable = manager->AddCable (CableMgr::CableTypeFor (a->jackType));
    // The cable has to be in the manager before its jacks are set, so a refused connection must
    // delete it again or a loose cable would stay in the list.
    if (! cable->setJacks (a->id, b->id, false))
    {
        manager->DeleteCable (cable->id, false);
        return false;
    }
    cable->SetColor (oldColour);
    return true;
}

bool CableUndo::perform()
{
    // `UndoManager::perform` runs a record as soon as it is handed over. For an edit already made
    // that call only clears the flag, and a later redo does the work.
    if (skipNextPerform)
    {
        skipNextPerform = false;
        return true;
    }

    auto* a = FindJack (firstJackName, firstJackIndex);
    auto* b = FindJack (secondJackName, secondJackIndex);
    auto* manager = CableMgr::Of (core);
    if (manager == nullptr)
        return false;

    switch (type)
    {
        case CONNECT:
            return Reconnect (a, b);
        case DISCONNECT:
            if (auto* cable = CableOf (a, b))
            {
                manager->DeleteCable (cable->id, false);
                return true;
            }
            return false;
        case COLOUR_CHANGE:
            if (auto* cable = CableOf (a, b))
            {
                cable->SetColor (newColour);
                return true;
            }
            return false;
    }
    return false;
}

bool CableUndo::undo()
{
    auto* a = FindJack (firstJackName, firstJackIndex);
    auto* b = FindJack (secondJackName, secondJackIndex);
    auto* manager = CableMgr::Of (core);
    // Returns true even when nothing can be undone, because JUCE clears the whole undo history
    // when an action's `undo` returns false.
    if (manager == nullptr || a == nullptr || b == nullptr)
        return true;

    switch (type)
    {
        case COLOUR_CHANGE:
            if (auto* cable = CableOf (a, b))
                cable->SetColor (oldColour);
            break;
        case DISCONNECT:
            Reconnect (a, b);
            break;
        case CONNECT:
            if (auto* cable = CableOf (a, b))
                manager->DeleteCable (cable->id, false);
            break;
    }
    return true;
}
