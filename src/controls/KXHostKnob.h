/*
 * Declares the knob operations a module calls through the host interface, as overrides of
 * `KnobOperations`. The create operation answers a handle, and the rest take it as their first
 * argument to configure the knob, move its ring or convert between values and proportions.
 */
#pragma once

#include "core/operations/ControlOperations.h"

class KXCore;

/** The knob family (`ModuleKnob_`): the host interface's operations, carried out on the core's panel. */
class KXHostKnob final : public KnobOperations
{
public:
    /** `core` may be null: then every operation does nothing (getters answer their defaults). */
    explicit KXHostKnob (KXCore* core) : owner (core) {}

    KXHandle ModuleKnob_CreateKnobGUIObject (ModuleKnob* record, double minimum, double maximum,
                                             double defaultValue) override;
    void ModuleKnob_SetKnobParams (KXHandle h, float startDegrees, float endDegrees) override;
    void ModuleKnob_SetMouseSensitivity (KXHandle h, double sensitivity) override;
    void ModuleKnob_SetKnobRange (KXHandle h, double minimum, double maximum, double defaultValue, bool panLike,
                                  int steps) override;
    void ModuleKnob_SetRingSkin (KXHandle h, const char* skinName) override;
    void ModuleKnob_SetKnobAdjustsRing (KXHandle h, bool adjustsRing) override;
    void ModuleKnob_SetRingValue (KXHandle h, double value) override;
    void ModuleKnob_SetRangeSkewValue (KXHandle h, double skew, bool symmetric) override;
    void ModuleKnob_SetMidpointValue (KXHandle h, double midpoint) override;
    /* Converts the knob's current value; the overload below converts a value the caller gives and
       leaves the knob as it is. */
    double ModuleKnob_GetValueToProportionOfLength (KXHandle h) override;
    double ModuleKnob_GetValueToProportionOfLength (KXHandle h, double value) override;
    double ModuleKnob_GetProportionOfLengthToValue (KXHandle h, double proportion) override;
    void ModuleKnob_SetLayersRotatable (KXHandle h, bool back, bool top, bool topmost) override;

private:
    /* Borrowed, not freed here, and fixed at construction: a non-null core has to outlive this
       object. */
    KXCore* const owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXHostKnob)
};
