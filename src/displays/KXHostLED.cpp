#include "displays/KXHostLED.h"
#include "core/KXHostLookup.h"

#include "displays/KXLED.h"

// The LED family. The blink operations may come from any thread, the module's audio thread among them: the LED is
// reached under the registry lock, so it cannot be freed meanwhile, and its blink hand-over neither allocates nor
// waits for the message thread.

using namespace KXHostLookup;

KXHandle KXHostLED::ModuleLED_CreateLEDGUIObject (ModuleLED* record)
{
    auto* container = ContainerForCreate (owner, record, "ModuleLED_CreateLEDGUIObject");
    return container != nullptr ? Place (new KXLED (owner), record, *container)->id : 0;
}

void KXHostLED::ModuleLED_SetMomentaryBlink (KXHandle h, int milliseconds)
{
    WithControl<KXLED> (owner, h, [milliseconds] (KXLED& led) { led.SetMomentaryBlink (milliseconds); });
}

void KXHostLED::ModuleLED_SetBlinkEvery (KXHandle h, int periodMs, int onMs)
{
    WithControl<KXLED> (owner, h, [periodMs, onMs] (KXLED& led) { led.SetBlinkEvery (periodMs, onMs); });
}

void KXHostLED::ModuleLED_SetStopBlinking (KXHandle h)
{
    WithControl<KXLED> (owner, h, [] (KXLED& led) { led.SetStopBlinking(); });
}
