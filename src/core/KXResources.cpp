#include "core/interface/KXResources.h"

#include "core/ModuleText.h"
#include "prefs/RealtimeLog.h"

void KXResources::Reserved0 (unsigned int) {}

void KXResources::Log (const char* text)
{
    RealtimeLog::Write (text, FromModuleText);
}
