#include "gui/ResourceManager.h"

std::atomic<ResourceManager*> ResourceManager::instance { nullptr };
std::atomic<int> ResourceManager::instanceCount { 0 };

ResourceManager* ResourceManager::get()
{
    if (instance == nullptr)
        instance = new ResourceManager();
    return instance;
}

ResourceManager* ResourceManager::getWithoutCreating() { return instance; }

void ResourceManager::AddInstance()
{
    get();
    ++instanceCount;
}

void ResourceManager::ReleaseInstance()
{
    if (--instanceCount <= 0)
    {
        instanceCount = 0;
        delete instance.exchange (nullptr);
    }
}

int ResourceManager::InstanceCount() { return instanceCount; }
