#include "core/KXHostImpl.h"

#include "core/base/MessageConstants.h"
#include "core/base/OutsideText.h"
#include "core/base/ThreadRules.h"
#include "core/KXCore.h"
#include "core/ModuleText.h"
#include "core/ModuleUndo.h"
#include "core/PanelModel.h"
#include "prefs/RealtimeLog.h"
#include "presets/PresetManager.h"

// The general services of the host interface that belong to the instance: panel size, the module's undo steps,
// message-thread calls, presets and properties. Those of the editor (about box, zoom, toolbar, drop extensions, boxes,
// menus, file choosers) are in src/editor/KXHostEditor.cpp.

namespace
{
bool IsMessageThread()
{
    return ThreadRules::IsMessageThread();
}

// The instance's services answer while it has a view, as they did when they went through the editor.
KXCore* ViewedCore (KXCore* core)
{
    return core != nullptr && core->GetView() != nullptr ? core : nullptr;
}

PanelModel* PanelOf (KXCore* core)
{
    auto* viewed = ViewedCore (core);
    return viewed != nullptr ? viewed->GetPanel() : nullptr;
}

PresetManager* PresetsOf (KXCore* core)
{
    auto* viewed = ViewedCore (core);
    return viewed != nullptr ? viewed->GetPresetManager() : nullptr;
}
} // namespace

//==============================================================================
void KXHostImpl::KXModule_SetSize (int width, int height)
{
    if (! IsMessageThread())
    {
        RealtimeLog::Write ("KXModule_SetSize: called off the message thread; ignored");
        return;
    }
    if (auto* panel = PanelOf (owner))
        panel->SetInitialSize (width, height, false);
}

bool KXHostImpl::KXModule_CreateUndoNode (const char* id, const char* name, double oldValue, double newValue)
{
    auto* core = ViewedCore (owner);
    if (core == nullptr || ! IsMessageThread())
        return false;

    // The history keeps no step made while it replays one; asking first spares it a recursive perform.
    auto& history = core->GetUndoManager();
    if (history.isPerformingUndoRedo())
        return false;
    history.beginNewTransaction (FromModuleText (name));
    return history.perform (new ModuleUndo (owner, FromModuleText (id), oldValue, newValue));
}

bool KXHostImpl::KXModule_CreateUndoNode (const char* id, const char* name, const void* oldData, int oldSize,
                                          const void* newData, int newSize)
{
    auto* core = ViewedCore (owner);
    if (core == nullptr || ! IsMessageThread())
        return false;

    // The history keeps no step made while it replays one; asking first spares it a recursive perform.
    auto& history = core->GetUndoManager();
    if (history.isPerformingUndoRedo())
        return false;
    history.beginNewTransaction (FromModuleText (name));
    return history.perform (new ModuleUndo (owner, FromModuleText (id), oldData, oldSize, newData, newSize));
}

void* KXHostImpl::KXModule_CallFunctionOnMessageThread (KXMessageThreadFunction f, void* arg)
{
    if (f == nullptr)
        return nullptr;
    if (IsMessageThread())
        return f (arg);
    // Through the instance: a message thread that waits for this thread's call into the module runs it meanwhile.
    if (owner != nullptr)
        return owner->RunOnMessageThreadForModule (f, arg);
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr ? mm->callFunctionOnMessageThread (f, arg) : nullptr;
}

bool KXHostImpl::KXModule_PresetCategoryExists (const char* category)
{
    auto* presets = PresetsOf (owner);
    if (presets == nullptr)
        return false;

    const auto wanted = OutsideText::FromUtf8 (category, "the module");
    // The module may ask from any thread: the published names, not the lists the message thread rebuilds.
    return presets->GetPrograms()->categories.contains (wanted, true);
}

bool KXHostImpl::KXModule_SaveUserPreset (const char* name, const char* category)
{
    auto* presets = PresetsOf (owner);
    if (presets == nullptr)
        return false;

    if (! IsMessageThread())
    {
        RealtimeLog::Write ("KXModule_SaveUserPreset: called off the message thread; nothing saved");
        return false;
    }

    TPresetStruct record;
    record.collection = PD_USER_PRESET_FOLDER;
    record.category = FromModuleText (category);
    record.name = record.displayName = FromModuleText (name);
    record.id = juce::Uuid().toString();
    record.presetType = 2;
    record.location = presets->GetFilePathForSave (record.collection, record.category, record.name, true);
    return presets->SavePreset (record, true);
}

//==============================================================================
bool KXHostImpl::KXModule_HasProperty (const char* key)
{
    auto* panel = PanelOf (owner);
    return panel != nullptr && panel->mProperties.HasProperty (FromModuleText (key));
}

bool KXHostImpl::KXModule_RemoveProperty (const char* key)
{
    auto* panel = PanelOf (owner);
    return panel != nullptr && panel->mProperties.RemoveProperty (FromModuleText (key));
}

juce::var KXHostImpl::KXModule_GetProperty (const char* key)
{
    auto* panel = PanelOf (owner);
    return panel != nullptr ? panel->mProperties.GetProperty (FromModuleText (key)) : juce::var();
}

int KXHostImpl::KXModule_GetPropertyDataSize (const char* key)
{
    auto* panel = PanelOf (owner);
    return panel != nullptr ? panel->mProperties.GetPropertyDataSize (FromModuleText (key)) : 0;
}

bool KXHostImpl::KXModule_GetPropertyData (const char* key, char* dest)
{
    auto* panel = PanelOf (owner);
    return panel != nullptr && panel->mProperties.GetPropertyData (FromModuleText (key), dest);
}

void KXHostImpl::KXModule_SetProperty (const char* key, juce::var& value)
{
    if (auto* panel = PanelOf (owner))
        panel->mProperties.SetProperty (FromModuleText (key), value);
}

void KXHostImpl::KXModule_SetProperty (const char* key, const char* data, int size)
{
    if (auto* panel = PanelOf (owner))
        panel->mProperties.SetPropertyData (FromModuleText (key), data, size);
}
