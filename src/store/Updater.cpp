#include "store/Updater.h"

SoftwareUpdater::SoftwareUpdater (const juce::String& installerProductId)
    : mInstallerProductID (installerProductId)
{
}

SoftwareUpdater::~SoftwareUpdater() = default;
