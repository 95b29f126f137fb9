#include "core/interface/KXResources.h"

#include "core/ModuleText.h"

void KXResources::Reserved0 (unsigned int) {}

void KXResources::Log (const char* text)
{
    juce::Logger::writeToLog (FromModuleText (text));
}
