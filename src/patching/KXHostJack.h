#pragma once

#include "core/operations/JackOperations.h"

class KXCore;

/** The jack and multi-jack families (`ModuleJack_`, `ModuleMultiJack_`): the host interface's operations, carried out
    on the core's panel. */
class KXHostJack final : public JackOperations
{
public:
    /** `core` may be null: then every operation does nothing (getters answer their defaults). */
    explicit KXHostJack (KXCore* core) : owner (core) {}

    KXHandle ModuleJack_CreateJackGUIObject (ModuleJack* record, JackType type) override;
    void ModuleJack_AddToMultiJack (KXHandle jack, long multiJack) override;
    KXHandle ModuleMultiJack_CreateMultiJackGUIObject (ModuleMultiJack* record, JackType type) override;

private:
    KXCore* const owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXHostJack)
};
