/*
 * Builds the ADSR, controls, curve and knob operation objects, each constructed from the same
 * `host.owner`, and returns them in one struct that takes them over.
 */
#include "core/operations/ControlOperations.h"

#include "controls/KXHostADSR.h"
#include "controls/KXHostControls.h"
#include "controls/KXHostCurve.h"
#include "controls/KXHostKnob.h"

ControlFamilyOperations MakeControlOperations (KXHost& host)
{
    ControlFamilyOperations operations;
    operations.adsr = std::make_unique<KXHostADSR> (host.owner);
    operations.controls = std::make_unique<KXHostControls> (host.owner);
    operations.curve = std::make_unique<KXHostCurve> (host.owner);
    operations.knob = std::make_unique<KXHostKnob> (host.owner);
    return operations;
}
