#include "presets/PresetPaths.h"

#include "core/base/OutsideText.h"

#include <sys/stat.h>

namespace PresetPaths
{
juce::String LegalPathComponent (const juce::String& name)
{
    return OutsideText::LegalPathComponent (name);
}

juce::int64 ModificationTimeMs (const juce::String& path)
{
    struct stat info;
    if (path.isEmpty() || ::stat (path.toRawUTF8(), &info) != 0)
        return 0;
    return (juce::int64) info.st_mtim.tv_sec * 1000 + (juce::int64) info.st_mtim.tv_nsec / 1000000;
}

bool IsRegularFile (const juce::String& path)
{
    struct stat info;
    return path.isNotEmpty() && ::stat (path.toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
}

bool ExistsAsFile (const juce::String& path)
{
    return path.isNotEmpty() && juce::File (path).existsAsFile();
}

juce::String WithTrailingSlash (const juce::String& path)
{
    return path.endsWithChar ('/') ? path : path + "/";
}
} // namespace PresetPaths
