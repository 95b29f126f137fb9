#include "core/KXCore.h"

bool KXCore::CreateHost (int)
{
    return false;
}
