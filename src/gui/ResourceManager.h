#pragma once

#include <juce_core/juce_core.h>

#include <atomic>

/** The process-wide store of the module's resources. Every core counts itself in; the one lowering the count to 0
    deletes the store. */
class ResourceManager
{
public:
    static ResourceManager* get();
    static ResourceManager* getWithoutCreating();
    static void AddInstance();
    static void ReleaseInstance();
    static int InstanceCount();

private:
    ResourceManager() = default;

    static std::atomic<ResourceManager*> instance;
    static std::atomic<int> instanceCount;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ResourceManager)
};
