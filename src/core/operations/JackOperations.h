#pragma once

#include "core/interface/KXHost.h"

#include <memory>

/** The host operations of the jack and multi-jack families (`ModuleJack_`, `ModuleMultiJack_`). `KXHostImpl` forwards
    the module's calls here, unchanged; `KXHostJack` (patching/) carries them out. */
class JackOperations
{
public:
    virtual ~JackOperations() = default;

    virtual KXHandle ModuleJack_CreateJackGUIObject (ModuleJack* record, JackType type) = 0;
    virtual void ModuleJack_AddToMultiJack (KXHandle jack, long multiJack) = 0;
    virtual KXHandle ModuleMultiJack_CreateMultiJackGUIObject (ModuleMultiJack* record, JackType type) = 0;
};

/** Makes the jack operations for `host`, which outlives them. Defined in patching/. */
std::unique_ptr<JackOperations> MakeJackOperations (KXHost& host);
