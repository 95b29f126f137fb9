#pragma once

#include "core/operations/DisplayOperations.h"

class KXCore;

/** The needle and bar meter families (`ModuleAnalogVUMeter_`, `ModuleVUMeter_`): the host interface's operations,
    carried out on the core's panel. */
class KXHostMeters final : public MeterOperations
{
public:
    /** `core` may be null: then every operation does nothing (getters answer their defaults). */
    explicit KXHostMeters (KXCore* core) : owner (core) {}

    KXHandle ModuleAnalogVUMeter_CreateAnalogVUMeterGUIObject (ModuleAnalogVUMeter* record) override;
    KXHandle ModuleVUMeter_CreateVUMeterGUIObject (ModuleVUMeter* record) override;

private:
    KXCore* const owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXHostMeters)
};
