#include "core/interface/KXResources.h"

#include "core/ModuleText.h"
#include "prefs/RealtimeLog.h"

void KXResources::Reserved0 (unsigned int) {}

void KXResources::Log (const char* text)
{
    // A null text is an empty line.
    RealtimeLog::Write (text != nullptr ? text : "", FromModuleText);
}
