#include "gui/SafeDialogManager.h"

std::atomic<SafeDialogManager*> SafeDialogManager::instance { nullptr };
std::atomic<int> SafeDialogManager::instanceCount { 0 };

SafeDialogManager* SafeDialogManager::get()
{
    if (instance == nullptr)
        instance = new SafeDialogManager();
    instance.load()->mZOrderUpdates = true;
    return instance;
}

SafeDialogManager* SafeDialogManager::getWithoutCreating() { return instance; }

void SafeDialogManager::AddInstance()
{
    get();
    ++instanceCount;
}

void SafeDialogManager::ReleaseInstance()
{
    if (--instanceCount <= 0)
    {
        instanceCount = 0;
        delete instance.exchange (nullptr);
    }
}

int SafeDialogManager::InstanceCount() { return instanceCount; }
