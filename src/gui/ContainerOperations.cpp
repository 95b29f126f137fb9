/*
 * Builds the three host objects of a container family and returns them to the caller, which owns
 * them; the layout takes the host itself, the others its owner.
 */
#include "core/operations/ContainerOperations.h"

#include "gui/KXHostComponent.h"
#include "gui/KXHostComponentContainer.h"
#include "gui/KXHostLayout.h"

ContainerFamilyOperations MakeContainerOperations (KXHost& host)
{
    ContainerFamilyOperations operations;
    operations.component = std::make_unique<KXHostComponent> (host.owner);
    operations.componentContainer = std::make_unique<KXHostComponentContainer> (host.owner);
    operations.layout = std::make_unique<KXHostLayout> (host);
    return operations;
}
