// libFuzzer target for the settings file: any bytes as the file must open as settings or as a damaged file with
// the defaults, never a crash, a hang or an unbounded allocation in a parser. Nothing is saved.

#include "FuzzSupport.h"

#include "prefs/KXApplicationProperties.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const auto home = fuzz::MakeHome ("settings");

    juce::PropertiesFile::Options options;
    options.applicationName = "Plinkett 72Q";
    options.filenameSuffix = ".settings";
    options.folderName = "BriselAudio/Plinkett 72Q/Settings";
    options.millisecondsBeforeSaving = 0;
    options.doNotSave = true;

    KXApplicationProperties properties;
    properties.setStorageParameters (options);
    fuzz::WriteInput (properties.GetUserSettingsFile(), data, size);

    if (auto* settings = properties.getUserSettings())
    {
        // What the preferences load does with the values: read each, and the device setup as XML.
        const auto& all = settings->getAllProperties();
        for (const auto& key : all.getAllKeys())
            settings->getValue (key).length();
        juce::parseXML (settings->getValue ("audioDeviceSettings"));
    }
    return 0;
}
