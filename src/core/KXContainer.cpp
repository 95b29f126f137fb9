#include "core/KXContainer.h"

#include "core/KXCore.h"
#include "core/MemoryLoader.h"

KXContainer::KXContainer (KXCore* core)
    : mCore (core)
{
    setSize (INITIAL_WIDTH, INITIAL_HEIGHT);
}

KXContainer::~KXContainer() = default;
