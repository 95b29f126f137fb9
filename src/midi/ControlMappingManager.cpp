#include "midi/ControlMappingManager.h"

ControlMappingManager::ControlMappingManager (KXCore* core) : mCore (core) {}

ControlMappingManager::~ControlMappingManager() = default;

int ControlMappingManager::getNumRows() { return 0; }

void ControlMappingManager::paintRowBackground (juce::Graphics&, int, int, int, bool) {}

void ControlMappingManager::paintCell (juce::Graphics&, int, int, int, int, bool) {}

bool ControlMappingManager::keyPressed (const juce::KeyPress&, juce::Component*) { return false; }

juce::StringArray ControlMappingManager::MappingTypeNames()
{
    return { juce::translate ("Unset"), juce::translate ("Note"), juce::translate ("CC"), juce::translate ("MMC"),
             juce::translate ("Pressure"), juce::translate ("Key") };
}
