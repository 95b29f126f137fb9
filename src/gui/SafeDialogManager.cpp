#include "gui/SafeDialogManager.h"

SafeDialogManager* SafeDialogManager::get()
{
    auto* manager = CountedSingleton<SafeDialogManager>::get();
    manager->mZOrderUpdates = true;
    return manager;
}
