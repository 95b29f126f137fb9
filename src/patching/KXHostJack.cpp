/*
 * Turns the module's jack calls into panel components: it creates jacks and multi-jacks in the
 * core's container and answers with their ids. Those ids are the handles
 * `ModuleJack_AddToMultiJack` later looks up, so both components must have been created before
 * they can be joined.
 */
#include "patching/KXHostJack.h"
#include "core/KXHostLookup.h"

#include "patching/KXJack.h"
#include "patching/KXMultiJack.h"

// The jack and multi-jack families. Jacks are made while the module builds its panel; a product without cables still shows them,
// but no cable manager knows them.

using namespace KXHostLookup;

KXHandle KXHostJack::ModuleJack_CreateJackGUIObject (ModuleJack* record, JackType type)
{
    auto* container = ContainerForCreate (owner, record, "ModuleJack_CreateJackGUIObject");
    // Handle 0 tells the module that no jack was made.
    return container != nullptr ? Place (new KXJack (owner, type), record, *container)->id : 0;
}

void KXHostJack::ModuleJack_AddToMultiJack (KXHandle jackHandle, long multiJackHandle)
{
    if (! OnMessageThread ("ModuleJack_AddToMultiJack"))
        return;
    auto* container = ContainerOf (owner);
    if (container == nullptr)
        return;
    // A handle that names nothing, or a component of another kind, gives null in the cast, and the
    // call then changes nothing.
    auto* jack = dynamic_cast<KXJack*> (container->GetKXComponent (jackHandle).get());
    auto* multiJack = dynamic_cast<KXMultiJack*> (container->GetKXComponent ((KXHandle) multiJackHandle).get());
    if (jack != nullptr && multiJack != nullptr)
        multiJack->AddJack (jack);
}

KXHandle KXHostJack::ModuleMultiJack_CreateMultiJackGUIObject (ModuleMultiJack* record, JackType type)
{
    auto* container = ContainerForCreate (owner, record, "ModuleMultiJack_CreateMultiJackGUIObject");
    return container != nullptr ? Place (new KXMultiJack (owner, type), record, *container)->id : 0;
}

//==============================================================================
std::unique_ptr<JackOperations> MakeJackOperations (KXHost& host)
{
    return std::make_unique<KXHostJack> (host.owner);
}
