#pragma once

#include "core/operations/DisplayOperations.h"

class KXCore;

/** The LED family (`ModuleLED_`): the host interface's operations, carried out on the core's panel. */
class KXHostLED final : public LEDOperations
{
public:
    /** `core` may be null: then every operation does nothing (getters answer their defaults). */
    explicit KXHostLED (KXCore* core) : owner (core) {}

    KXHandle ModuleLED_CreateLEDGUIObject (ModuleLED* record) override;
    void ModuleLED_SetMomentaryBlink (KXHandle h, int milliseconds) override;
    void ModuleLED_SetBlinkEvery (KXHandle h, int periodMs, int onMs) override;
    void ModuleLED_SetStopBlinking (KXHandle h) override;

private:
    KXCore* const owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXHostLED)
};
