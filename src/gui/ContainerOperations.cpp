#include "core/operations/ContainerOperations.h"

#include "gui/KXHostComponentContainer.h"
#include "gui/KXHostLayout.h"

ContainerFamilyOperations MakeContainerOperations (KXHost& host)
{
    ContainerFamilyOperations operations;
    operations.componentContainer = std::make_unique<KXHostComponentContainer> (host.owner);
    operations.layout = std::make_unique<KXHostLayout> (host);
    return operations;
}
