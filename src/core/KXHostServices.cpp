#include "core/KXHostImpl.h"

#include "core/KXContainer.h"
#include "core/KXCore.h"
#include "core/ModuleDialogs.h"
#include "core/base/MessageConstants.h"
#include "core/ModuleText.h"
#include "core/ModuleUndo.h"
#include "editor/AboutBox.h"
#include "editor/GuiManager.h"
#include "editor/Toolbar.h"
#include "editor/ToolbarFactory.h"
#include "presets/PresetManager.h"
#include "prefs/RealtimeLog.h"

// The general services of the host interface that belong to no component family: panel size, about box, the
// module's undo steps, zoom, toolbar placement, message-thread calls, drop extensions, presets, properties, boxes,
// menus and file choosers.

namespace
{
bool IsMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr && mm->isThisTheMessageThread();
}

GuiManager* GuiOf (KXCore* core)
{
    return core != nullptr ? core->GetGuiManager() : nullptr;
}

KXContainer* PanelOf (KXCore* core)
{
    auto* gui = GuiOf (core);
    return gui != nullptr ? gui->GetContainer() : nullptr;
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

void KXHostImpl::KXModule_ShowAbout()
{
    if (! IsMessageThread())
        return;
    if (auto* gui = GuiOf (owner))
        AboutBox::ShowFor (*gui);
}

bool KXHostImpl::KXModule_CreateUndoNode (const char* id, const char* name, double oldValue, double newValue)
{
    auto* gui = GuiOf (owner);
    if (gui == nullptr || ! IsMessageThread())
        return false;

    // The history keeps no step made while it replays one; asking first spares it a recursive perform.
    auto& history = gui->GetUndoManager();
    if (history.isPerformingUndoRedo())
        return false;
    history.beginNewTransaction (FromModuleText (name));
    return history.perform (new ModuleUndo (owner, FromModuleText (id), oldValue, newValue));
}

bool KXHostImpl::KXModule_CreateUndoNode (const char* id, const char* name, const void* oldData, int oldSize,
                                          const void* newData, int newSize)
{
    auto* gui = GuiOf (owner);
    if (gui == nullptr || ! IsMessageThread())
        return false;

    // The history keeps no step made while it replays one; asking first spares it a recursive perform.
    auto& history = gui->GetUndoManager();
    if (history.isPerformingUndoRedo())
        return false;
    history.beginNewTransaction (FromModuleText (name));
    return history.perform (new ModuleUndo (owner, FromModuleText (id), oldData, oldSize, newData, newSize));
}

void KXHostImpl::KXModule_ZoomToComponent (KXHandle h, double zoom)
{
    if (! IsMessageThread())
        return;
    if (auto* gui = GuiOf (owner))
        gui->ZoomToComponent (h, zoom);
}

void KXHostImpl::KXModule_MoveToToolbar (KXHandle h, bool onToolbar)
{
    if (! IsMessageThread())
        return;

    auto* gui = GuiOf (owner);
    auto* panel = PanelOf (owner);
    auto* toolbar = gui != nullptr ? gui->GetToolbar() : nullptr;
    if (panel == nullptr || toolbar == nullptr)
        return;

    auto component = panel->GetKXComponent (h);
    if (component == nullptr || component->widget == nullptr)
        return;

    // The item that hosts the component now, if any.
    int hostIndex = -1;
    for (int i = 0; i < toolbar->getNumItems() && hostIndex < 0; ++i)
        if (auto* item = dynamic_cast<CustomGenericToolbarItem*> (toolbar->getItemComponent (i)))
            if (item->mComponent == component->widget)
                hostIndex = i;

    if (! onToolbar)
    {
        // Off the toolbar: the component goes back to where it was and its item goes.
        if (hostIndex >= 0)
        {
            static_cast<CustomGenericToolbarItem*> (toolbar->getItemComponent (hostIndex))->ReleaseContent();
            toolbar->RemoveItem (hostIndex);
        }
        return;
    }

    // The counter moves at every call, also when no item can be made for the id.
    auto& factory = gui->GetToolbarFactory();
    const int itemId = factory.NextGenericId();
    if (hostIndex >= 0 || ! KXToolbarItemFactory::IsGenericId (itemId))
        return;

    const int helpIndex = toolbar->IndexOfItem (KXToolbarItemFactory::HELP_ID);
    if (! toolbar->InsertItem (itemId, (itemId - KXToolbarItemFactory::FIRST_GENERIC_ID) + helpIndex + 1))
        return;
    if (auto* item = dynamic_cast<CustomGenericToolbarItem*> (toolbar->getItemComponent (toolbar->IndexOfItem (itemId))))
    {
        item->SetContent (component->widget);
        toolbar->resized();
    }
}

void* KXHostImpl::KXModule_CallFunctionOnMessageThread (KXMessageThreadFunction f, void* arg)
{
    if (f == nullptr)
        return nullptr;
    if (IsMessageThread())
        return f (arg);
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm != nullptr ? mm->callFunctionOnMessageThread (f, arg) : nullptr;
}

void KXHostImpl::KXModule_RegisterDropFileExtension (const char* extension)
{
    auto* gui = GuiOf (owner);
    if (extension == nullptr || gui == nullptr)
        return;
    if (! IsMessageThread())
    {
        RealtimeLog::Write ("KXModule_RegisterDropFileExtension: called off the message thread; ignored");
        return;
    }
    gui->mDropFileExtensions.add (FromModuleText (extension));
}

bool KXHostImpl::KXModule_PresetCategoryExists (const char* category)
{
    auto* gui = GuiOf (owner);
    auto* presets = gui != nullptr ? gui->GetPresetManager() : nullptr;
    if (presets == nullptr)
        return false;

    const auto wanted = juce::String::fromUTF8 (category != nullptr ? category : "");
    const auto categories = presets->mCategories;
    for (const auto& entry : categories)
        if (entry.name.equalsIgnoreCase (wanted))
            return true;
    return false;
}

bool KXHostImpl::KXModule_SaveUserPreset (const char* name, const char* category)
{
    auto* gui = GuiOf (owner);
    auto* presets = gui != nullptr ? gui->GetPresetManager() : nullptr;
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

//==============================================================================
void KXHostImpl::KXModule_ShowMessageBox (MessageBoxType type, const char* title, const char* message)
{
    if (auto* gui = GuiOf (owner))
        ModuleDialogs::ShowMessageBox (*gui, (int) type, FromModuleText (title), FromModuleText (message));
}

void KXHostImpl::KXModule_ShowQuestionBox (const char* key, const char* title, const char* message)
{
    if (auto* gui = GuiOf (owner))
        ModuleDialogs::ShowQuestionBox (*gui, FromModuleText (key), FromModuleText (title),
                                        FromModuleText (message));
}

void KXHostImpl::KXModule_GetTextDialog (const char* key, MessageBoxType type, const char* title,
                                         const char* message, const char* initialText)
{
    if (auto* gui = GuiOf (owner))
        ModuleDialogs::ShowTextBox (*gui, FromModuleText (key), (int) type, FromModuleText (title),
                                    FromModuleText (message), FromModuleText (initialText));
}

int KXHostImpl::KXModule_ShowDropDownMenu (const char** items, int count, int selected, long handle)
{
    return ModuleDialogs::ShowDropDownMenu (GuiOf (owner), items, count, selected, handle);
}

bool KXHostImpl::KXModule_ShowOpenFileDialog (const char* title, const char* initialPath, const char* patterns,
                                              char* result)
{
    return ModuleDialogs::ShowFileChooser (GuiOf (owner), false, FromModuleText (title), FromModuleText (initialPath),
                                           FromModuleText (patterns), result);
}

bool KXHostImpl::KXModule_ShowSaveFileDialog (const char* title, const char* initialPath, const char* patterns,
                                              char* result)
{
    return ModuleDialogs::ShowFileChooser (GuiOf (owner), true, FromModuleText (title), FromModuleText (initialPath),
                                           FromModuleText (patterns), result);
}
