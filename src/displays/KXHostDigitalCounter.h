#pragma once

#include "core/operations/DisplayOperations.h"

class KXCore;

/** The digit display family (`ModuleDigitalCounter_`): the host interface's operations, carried out on the core's
    panel. */
class KXHostDigitalCounter final : public DigitalCounterOperations
{
public:
    /** `core` may be null: then every operation does nothing (getters answer their defaults). */
    explicit KXHostDigitalCounter (KXCore* core) : owner (core) {}

    KXHandle ModuleDigitalCounter_CreateDigitalCounterGUIObject (ModuleDigitalCounter* record, int numDigits) override;
    void ModuleDigitalCounter_ClearDigitsBars (KXHandle h, int digit) override;
    void ModuleDigitalCounter_SetDigitsBars (KXHandle h, int digit, int mask) override;
    void ModuleDigitalCounter_SetJustificationFlags (KXHandle h, TextJustification justification) override;

private:
    KXCore* const owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXHostDigitalCounter)
};
