/*
 * Builds the ten display operation objects and returns them together in one struct. Each is
 * constructed from host.owner rather than from the host itself, so that member must be ready
 * before this function runs.
 */
#include "core/operations/DisplayOperations.h"

#include "displays/KXHostCanvas.h"
#include "displays/KXHostDigitalCounter.h"
#include "displays/KXHostImage.h"
#include "displays/KXHostLED.h"
#include "displays/KXHostLabel.h"
#include "displays/KXHostLine.h"
#include "displays/KXHostMeters.h"
#include "displays/KXHostShapes.h"
#include "displays/KXHostSound.h"
#include "displays/KXHostSoundView.h"

DisplayFamilyOperations MakeDisplayOperations (KXHost& host)
{
    // A further kind of display needs its include, a member in this struct and a line here; a
    // member left out holds no object for calls to reach.
    DisplayFamilyOperations operations;
    operations.canvas = std::make_unique<KXHostCanvas> (host.owner);
    operations.digitalCounter = std::make_unique<KXHostDigitalCounter> (host.owner);
    operations.image = std::make_unique<KXHostImage> (host.owner);
    operations.led = std::make_unique<KXHostLED> (host.owner);
    operations.label = std::make_unique<KXHostLabel> (host.owner);
    operations.line = std::make_unique<KXHostLine> (host.owner);
    operations.meters = std::make_unique<KXHostMeters> (host.owner);
    operations.shapes = std::make_unique<KXHostShapes> (host.owner);
    operations.sound = std::make_unique<KXHostSound> (host.owner);
    operations.soundView = std::make_unique<KXHostSoundView> (host.owner);
    return operations;
}
