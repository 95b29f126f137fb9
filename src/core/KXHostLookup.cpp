#include "core/KXHostLookup.h"

#include "core/base/ThreadRules.h"
#include "core/KXCore.h"
#include "core/TSChangeComponent.h"
#include "prefs/RealtimeLog.h"

#include <cstdio>

namespace KXHostLookup
{
KXContainer* ContainerOf (KXCore* core)
{
    return core != nullptr ? core->GetContainer() : nullptr;
}

bool OnMessageThread()
{
    // A thread that holds the message manager's lock stands in for the message thread, which waits meanwhile:
    // plug-in wrappers delete instances that way (the VST3 wrapper on Linux does).
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && (ThreadRules::IsMessageThread() || mm->currentThreadHasLockedMessageManager());
}

bool OnMessageThread (const char* operation)
{
    if (OnMessageThread())
    {
        ThreadRules::CheckOutsideAudioBlock (operation);
        return true;
    }
    char line[128];
    std::snprintf (line, sizeof (line), "%s: called off the message thread; ignored", operation);
    RealtimeLog::Write (line);
    return false;
}

void QueueChange (KXCore* core, KXComponent& component, std::function<void (KXComponent&)> change)
{
    if (auto* queue = core != nullptr ? core->GetDeferredQueue() : nullptr)
        queue->AddThreadSafeAction (std::make_unique<TSChangeComponent> (&component, std::move (change)));
}

KXContainer* ContainerForCreate (KXCore* core, const void* record, const char* operation)
{
    if (! OnMessageThread (operation) || record == nullptr)
        return nullptr;
    return ContainerOf (core);
}
} // namespace KXHostLookup
