#include "displays/KXHostDigitalCounter.h"
#include "core/KXHostLookup.h"

#include "displays/KXDigitalCounter.h"
#include "prefs/RealtimeLog.h"

#include <cstdio>

// The digit display family. The bar operations may come from any thread: the display is reached under the registry
// lock and its masks are atomics. The placement repaints at once and belongs to the message thread.

using namespace KXHostLookup;

KXHandle KXHostDigitalCounter::ModuleDigitalCounter_CreateDigitalCounterGUIObject (ModuleDigitalCounter* record,
                                                                                   int numDigits)
{
    auto* container = ContainerForCreate (owner, record, "ModuleDigitalCounter_CreateDigitalCounterGUIObject");
    if (container == nullptr)
        return 0;

    if (numDigits < 1 || numDigits > KXDigitalCounter::MAX_DIGITS)
    {
        char line[128];
        std::snprintf (line, sizeof (line),
                       "ModuleDigitalCounter_CreateDigitalCounterGUIObject: %d digits limited to 1..%d", numDigits,
                       KXDigitalCounter::MAX_DIGITS);
        RealtimeLog::Write (line);
    }
    auto* display = Place (new KXDigitalCounter (owner, numDigits), record, *container);
    display->repaint();
    return display->id;
}

void KXHostDigitalCounter::ModuleDigitalCounter_ClearDigitsBars (KXHandle h, int digit)
{
    WithControl<KXDigitalCounter> (owner, h, [digit] (KXDigitalCounter& display) { display.ClearDigitsBars (digit); });
}

void KXHostDigitalCounter::ModuleDigitalCounter_SetDigitsBars (KXHandle h, int digit, int mask)
{
    WithControl<KXDigitalCounter> (owner, h,
                                   [digit, mask] (KXDigitalCounter& display) { display.SetDigitsBars (digit, mask); });
}

void KXHostDigitalCounter::ModuleDigitalCounter_SetJustificationFlags (KXHandle h, TextJustification justification)
{
    if (auto* display = Find<KXDigitalCounter> (owner, h, "ModuleDigitalCounter_SetJustificationFlags"))
        display->SetJustification (justification);
}
