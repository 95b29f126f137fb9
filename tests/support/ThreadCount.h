#pragma once

#include <juce_core/juce_core.h>

/** How many of this process's threads carry `name`, as Linux shows it (cut to 15 characters). A thread that ends
    between the listing and the read shows no name and is not counted. */
inline int ThreadsNamed (const juce::String& name)
{
    const auto shownName = name.substring (0, 15);
    int count = 0;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        const auto shown = task.getChildFile ("comm").loadFileAsString().trim();
        count += shown.isNotEmpty() && shown == shownName ? 1 : 0;
    }
    return count;
}
