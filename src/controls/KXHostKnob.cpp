/*
 * Turns handle-based knob calls from a module into calls on `KXKnob` widgets. The create operation
 * builds the widget, shows it in the core's container and answers its id; the module hands that id
 * back as the handle of later calls. The other operations resolve the handle through `FindKnob`
 * and pass their arguments on, so range checks and clamping are left to the knob. No state is kept
 * here beyond the core pointer.
 */
#include "controls/KXHostKnob.h"
#include "core/KXHostLookup.h"

#include "controls/KXKnob.h"
#include "core/interface/ModuleComponent.h"
#include "core/KXCore.h"
#include "core/ModuleText.h"
#include "gui/KXContainer.h"
#include "prefs/RealtimeLog.h"

#include <cstdio>

// The knob family. Every operation but the create operation finds its knob by handle and does nothing (getters
// answer 0) when no live knob bears it. They touch the widget directly and belong to the message thread: called
// from another thread they log the misuse and do nothing.

namespace
{
using namespace KXHostLookup;

// May answer null, so each caller tests the result. The pointer is used within one operation and
// not stored, so a knob freed between two calls is not reached through an old pointer.
KXKnob* FindKnob (KXCore* core, KXHandle handle, const char* operation)
{
    return Find<KXKnob> (core, handle, operation);
}
} // namespace

KXHandle KXHostKnob::ModuleKnob_CreateKnobGUIObject (ModuleKnob* record, double minimum, double maximum,
                                                     double defaultValue)
{
    // The thread test comes first so that a call from another thread touches neither the record
    // nor the container. The tests stand before the `new`, so a refused creation allocates
    // nothing; 0 is the failure answer.
    if (! OnMessageThread ("ModuleKnob_CreateKnobGUIObject") || record == nullptr)
        return 0;
    auto* container = ContainerOf (owner);
    if (container == nullptr)
        return 0;

    // Freed by the module (ModuleComponent_FreeComponent); the container only shows it.
    auto* knob = new KXKnob (owner);
    // The knob keeps this pointer and reports value changes through it, so the record has to stay
    // valid as long as the knob can call it.
    knob->moduleComponent = record;
    knob->SetName (FromModuleField (record->name, ModuleComponent::NAME_BYTES));
    knob->SetDisplayName (FromModuleField (record->displayName, ModuleComponent::NAME_BYTES));
    container->AddKXComponent (knob);
    container->addAndMakeVisible (knob);
    // Sets the starting value without notification, so creating a knob does not report a value
    // change to the module.
    knob->SetInitialRange (minimum, maximum, defaultValue);
    return knob->id;
}

void KXHostKnob::ModuleKnob_SetKnobParams (KXHandle h, float startDegrees, float endDegrees)
{
    if (auto* knob = FindKnob (owner, h, "ModuleKnob_SetKnobParams"))
        knob->SetKnobParams (startDegrees, endDegrees);
}

void KXHostKnob::ModuleKnob_SetMouseSensitivity (KXHandle h, double sensitivity)
{
    if (auto* knob = FindKnob (owner, h, "ModuleKnob_SetMouseSensitivity"))
        knob->SetMouseSensitivity (sensitivity);
}

void KXHostKnob::ModuleKnob_SetKnobRange (KXHandle h, double minimum, double maximum, double defaultValue,
                                          bool panLike, int steps)
{
    if (auto* knob = FindKnob (owner, h, "ModuleKnob_SetKnobRange"))
        knob->SetKnobRange (minimum, maximum, defaultValue, panLike, steps);
}

void KXHostKnob::ModuleKnob_SetRingSkin (KXHandle h, const char* skinName)
{
    auto* knob = FindKnob (owner, h, "ModuleKnob_SetRingSkin");
    auto* container = ContainerOf (owner);
    if (knob == nullptr || container == nullptr || skinName == nullptr)
        return;
    // The name is resolved to a skin identifier first. If that is the null identifier, the knob
    // returns at once and keeps the ring it has.
    knob->SetRingSkin (container->GetRezID (FromModuleText (skinName), "dial-ring"));
}

void KXHostKnob::ModuleKnob_SetKnobAdjustsRing (KXHandle h, bool adjusts)
{
    if (auto* knob = FindKnob (owner, h, "ModuleKnob_SetKnobAdjustsRing"))
        knob->knobAdjustsRing = adjusts;
}

void KXHostKnob::ModuleKnob_SetRingValue (KXHandle h, double value)
{
    if (auto* knob = FindKnob (owner, h, "ModuleKnob_SetRingValue"))
        knob->SetRingValue (value);
}

void KXHostKnob::ModuleKnob_SetRangeSkewValue (KXHandle h, double skew, bool symmetric)
{
    if (auto* knob = FindKnob (owner, h, "ModuleKnob_SetRangeSkewValue"))
        knob->SetSkew (skew, symmetric);
}

void KXHostKnob::ModuleKnob_SetMidpointValue (KXHandle h, double midpoint)
{
    if (auto* knob = FindKnob (owner, h, "ModuleKnob_SetMidpointValue"))
        knob->SetMidpoint (midpoint);
}

double KXHostKnob::ModuleKnob_GetValueToProportionOfLength (KXHandle h)
{
    auto* knob = FindKnob (owner, h, "ModuleKnob_GetValueToProportionOfLength");
    // Goes through the slider's skew: in a range 0..100 with a plain skew of 0.5, the value 25
    // gives 0.25^0.5 = 0.5.
    return knob != nullptr ? knob->valueToProportionOfLength (knob->getValue()) : 0.0;
}

double KXHostKnob::ModuleKnob_GetValueToProportionOfLength (KXHandle h, double value)
{
    auto* knob = FindKnob (owner, h, "ModuleKnob_GetValueToProportionOfLength");
    return knob != nullptr ? knob->valueToProportionOfLength (value) : 0.0;
}

double KXHostKnob::ModuleKnob_GetProportionOfLengthToValue (KXHandle h, double proportion)
{
    auto* knob = FindKnob (owner, h, "ModuleKnob_GetProportionOfLengthToValue");
    // The inverse of the conversion above: with range 0..100 and a plain skew of 0.5, the
    // proportion 0.5 gives 0.25 of the range, so 25.
    return knob != nullptr ? knob->proportionOfLengthToValue (proportion) : 0.0;
}

void KXHostKnob::ModuleKnob_SetLayersRotatable (KXHandle h, bool back, bool top, bool topmost)
{
    if (auto* knob = FindKnob (owner, h, "ModuleKnob_SetLayersRotatable"))
    {
        knob->backRotates = back;
        knob->topRotates = top;
        knob->topmostRotates = topmost;
    }
}
