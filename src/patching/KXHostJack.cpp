#include "core/KXHostImpl.h"
#include "core/KXHostLookup.h"

#include "patching/KXJack.h"

// The jack family. Jacks are made while the module builds its panel; a product without cables still shows them,
// but no cable manager knows them.

using namespace KXHostLookup;

KXHandle KXHostImpl::ModuleJack_CreateJackGUIObject (ModuleJack* record, JackType type)
{
    auto* container = ContainerForCreate (owner, record, "ModuleJack_CreateJackGUIObject");
    return container != nullptr ? Place (new KXJack (owner, type), record, *container)->id : 0;
}
