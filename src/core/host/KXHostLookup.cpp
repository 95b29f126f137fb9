/*
 * Finds the container behind a core, passing null along when the core or its GUI manager is
 * absent, and tells whether the caller is on the message thread.
 */
#include "core/host/KXHostLookup.h"

#include "core/KXCore.h"
#include "editor/GuiManager.h"
#include "prefs/RealtimeLog.h"

#include <cstdio>

namespace KXHostLookup
{
KXContainer* ContainerOf (KXCore* core)
{
    auto* gui = core != nullptr ? core->GetGuiManager() : nullptr;
    return gui != nullptr ? gui->GetContainer() : nullptr;
}

bool OnMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

bool OnMessageThread (const char* operation)
{
    if (OnMessageThread())
        return true;
    char line[128];
    // snprintf cuts a long operation name to fit and still terminates the line.
    std::snprintf (line, sizeof (line), "%s: called off the message thread; ignored", operation);
    RealtimeLog::Write (line);
    return false;
}
} // namespace KXHostLookup
