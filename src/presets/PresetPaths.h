#pragma once

#include <juce_core/juce_core.h>

/** File-system helpers of the preset database. Any thread. */
namespace PresetPaths
{
/** `name` made exactly one legal path component: JUCE's legal file name, with "", "." and ".." (which would name
    the base folder or its parent) turned into underscores. */
juce::String LegalPathComponent (const juce::String& name);

/** The last modification time in whole milliseconds since 1970; 0 for an empty path or one that cannot be queried. */
juce::int64 ModificationTimeMs (const juce::String& path);

/** True when the path names a regular file (not a folder, pipe or device), so reading it cannot block. */
bool IsRegularFile (const juce::String& path);

/** True when the path is not empty and something that is no folder exists there. */
bool ExistsAsFile (const juce::String& path);

/** Path with a trailing "/". */
juce::String WithTrailingSlash (const juce::String& path);
} // namespace PresetPaths
