/*
 * Each operation resolves the editor anew through the owner's core, and a null link in that chain
 * ends it with no effect or hands a null editor on. About, zoom, toolbar and drop-extension
 * requests check the message thread here and act on the editor directly. Boxes, menus and file
 * choosers only have their module text converted here and go on to ModuleDialogs, which makes the
 * thread check for them.
 */
#include "editor/KXHostEditor.h"

#include "core/base/ThreadRules.h"
#include "core/KXCore.h"
#include "core/ModuleText.h"
#include "editor/AboutBox.h"
#include "editor/GuiManager.h"
#include "editor/ModuleDialogs.h"
#include "editor/Toolbar.h"
#include "editor/ToolbarFactory.h"
#include "gui/KXContainer.h"
#include "prefs/RealtimeLog.h"

// The host interface's services that the editor gives: about box, zoom, toolbar placement, drop extensions, boxes,
// menus and file choosers.

namespace
{
bool IsMessageThread()
{
    return ThreadRules::IsMessageThread();
}

// Looks the editor up at each call instead of keeping a pointer, so a core without an editor at
// that moment simply yields null.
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
void KXHostEditor::KXModule_ShowAbout()
{
    if (! IsMessageThread())
        return;
    if (auto* gui = GuiOf (owner))
        AboutBox::ShowFor (*gui);
}

void KXHostEditor::KXModule_ZoomToComponent (KXHandle h, double zoom)
{
    if (! IsMessageThread())
        return;
    if (auto* gui = GuiOf (owner))
        gui->ZoomToComponent (h, zoom);
}

// Moves the component's widget into a toolbar item of its own, or takes it back out. The handle is
// resolved first, so an unknown handle or a component without a widget changes nothing and uses up
// no item id.
void KXHostEditor::KXModule_MoveToToolbar (KXHandle h, bool onToolbar)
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
    // The cast skips items of other kinds, and the search stops at the first match because
    // hostIndex is then no longer negative.
    for (int i = 0; i < toolbar->getNumItems() && hostIndex < 0; ++i)
        if (auto* item = dynamic_cast<CustomGenericToolbarItem*> (toolbar->getItemComponent (i)))
            if (item->mComponent == component->widget)
                hostIndex = i;

    if (! onToolbar)
    {
        // Off the toolbar: the component goes back to where it was and its item goes.
        if (hostIndex >= 0)
        {
            // The static cast holds because hostIndex was set only for an item that passed the
            // dynamic cast above. The content is released before the item is removed, so the
            // widget is out of the item by the time it goes.
            static_cast<CustomGenericToolbarItem*> (toolbar->getItemComponent (hostIndex))->ReleaseContent();
            toolbar->RemoveItem (hostIndex);
        }
        return;
    }

    // The counter moves at every call, also when no item can be made for the id.
    auto& factory = gui->GetToolbarFactory();
    const int itemId = factory.NextGenericId();
    // A component already on the toolbar stays in its present item; asking again makes no second
    // one.
    if (hostIndex >= 0 || ! KXToolbarItemFactory::IsGenericId (itemId))
        return;

    // Generic items follow the help item in id order. With help at index 4, the third generic id
    // has offset 2 and goes to 2 + 4 + 1 = 7.
    const int helpIndex = toolbar->IndexOfItem (KXToolbarItemFactory::HELP_ID);
    if (! toolbar->InsertItem (itemId, (itemId - KXToolbarItemFactory::FIRST_GENERIC_ID) + helpIndex + 1))
        return;
    // The item is looked up again by its id, so the widget goes to the item that really holds that
    // id, and to none if it is of another kind.
    if (auto* item = dynamic_cast<CustomGenericToolbarItem*> (toolbar->getItemComponent (toolbar->IndexOfItem (itemId))))
    {
        item->SetContent (component->widget);
        toolbar->resized();
    }
}

void KXHostEditor::KXModule_RegisterDropFileExtension (const char* extension)
{
    // The null checks come before the thread check, so a log line is written only for a request
    // that could otherwise have been carried out.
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

//==============================================================================
void KXHostEditor::KXModule_ShowMessageBox (MessageBoxType type, const char* title, const char* message)
{
    if (auto* gui = GuiOf (owner))
        ModuleDialogs::ShowMessageBox (*gui, (int) type, FromModuleText (title), FromModuleText (message));
}

void KXHostEditor::KXModule_ShowQuestionBox (const char* key, const char* title, const char* message)
{
    if (auto* gui = GuiOf (owner))
        ModuleDialogs::ShowQuestionBox (*gui, FromModuleText (key), FromModuleText (title),
                                        FromModuleText (message));
}

void KXHostEditor::KXModule_GetTextDialog (const char* key, MessageBoxType type, const char* title,
                                           const char* message, const char* initialText)
{
    if (auto* gui = GuiOf (owner))
        ModuleDialogs::ShowTextBox (*gui, FromModuleText (key), (int) type, FromModuleText (title),
                                    FromModuleText (message), FromModuleText (initialText));
}

int KXHostEditor::KXModule_ShowDropDownMenu (const char** items, int count, int selected, long handle)
{
    // A null editor is passed on as it is: the menu then opens at the mouse position instead of
    // over a component.
    return ModuleDialogs::ShowDropDownMenu (GuiOf (owner), items, count, selected, handle);
}

bool KXHostEditor::KXModule_ShowOpenFileDialog (const char* title, const char* initialPath, const char* patterns,
                                                char* result)
{
    return ModuleDialogs::ShowFileChooser (GuiOf (owner), false, FromModuleText (title), FromModuleText (initialPath),
                                           FromModuleText (patterns), result);
}

bool KXHostEditor::KXModule_ShowSaveFileDialog (const char* title, const char* initialPath, const char* patterns,
                                                char* result)
{
    return ModuleDialogs::ShowFileChooser (GuiOf (owner), true, FromModuleText (title), FromModuleText (initialPath),
                                           FromModuleText (patterns), result);
}

//==============================================================================
std::unique_ptr<EditorOperations> MakeEditorOperations (KXHost& host)
{
    return std::make_unique<KXHostEditor> (host.owner);
}
