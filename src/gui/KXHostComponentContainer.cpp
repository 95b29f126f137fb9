/*
 * Turns handle-based requests about component containers into calls on the matching
 * KXComponentContainer of the core's panel. Creation registers a new group and hands out its id,
 * and the later operations take that id back as their first argument. Operations that edit layers
 * or children go through WithGroup, which insists on the message thread; showing a layer or all
 * children goes through WithAnyThreadGroup, which works from other threads too. Child controls are
 * looked up in the same panel as the group, so both handles must belong to one instance.
 */
#include "gui/KXHostComponentContainer.h"

#include "core/base/ThreadRules.h"
#include "core/interface/ModuleComponent.h"
#include "core/KXCore.h"
#include "core/ModuleText.h"
#include "gui/KXComponentContainer.h"
#include "gui/KXContainer.h"
#include "prefs/RealtimeLog.h"

#include <cstdio>

// The `ModuleComponentContainer_` family. A first handle that names no live component container (unknown, freed,
// another instance's, or another kind of component) makes every operation do nothing.

namespace
{
// Null stands for a missing core as well as a missing panel, so callers need a single test.
KXContainer* PanelOf (KXCore* core)
{
    return core != nullptr ? core->GetContainer() : nullptr;
}

bool IsMessageThread()
{
    return ThreadRules::IsMessageThread();
}

/** Runs `action` with the group `h` names; message thread only (layers are plain lists), elsewhere nothing. */
template <typename Action>
void WithGroup (const char* operation, KXCore* core, KXHandle h, const Action& action)
{
    // The panel is tested before the thread, so a call from the wrong thread is logged only when
    // there is a panel to work on.
    auto* panel = PanelOf (core);
    if (panel == nullptr)
        return;
    if (! IsMessageThread())
    {
        // The line is built in a stack buffer; snprintf cuts it at 127 characters and always
        // terminates it.
        char line[128];
        std::snprintf (line, sizeof (line), "%s: called off the message thread; ignored", operation);
        RealtimeLog::Write (line);
        return;
    }
    auto component = panel->GetKXComponent (h);
    // The cast gives null both for an unknown handle and for a component of another kind, so the
    // action only ever sees a group.
    if (auto* group = dynamic_cast<KXComponentContainer*> (component.get()))
        action (*group, *panel);
}

/** Runs `action` with the group `h` names on any thread, while the group cannot leave the registry. The group defers
    what it must do on the message thread. */
template <typename Action>
void WithAnyThreadGroup (KXCore* core, KXHandle h, const Action& action)
{
    // The lambda captures locals by reference, which relies on WithKXComponent running it before
    // returning.
    if (auto* panel = PanelOf (core))
        panel->WithKXComponent (h, [&] (KXComponent& component) {
            if (auto* group = dynamic_cast<KXComponentContainer*> (&component))
                action (*group);
        });
}
} // namespace

// Answers the new group's id, or 0 when the record is null, there is no panel or the caller is off
// the message thread; no group is allocated in those cases.
KXHandle KXHostComponentContainer::ModuleComponentContainer_CreateComponentContainerGUIObject
    (ModuleComponentContainer* record)
{
    auto* panel = PanelOf (owner);
    if (record == nullptr || panel == nullptr)
        return 0;
    if (! IsMessageThread())
    {
        RealtimeLog::Write ("ModuleComponentContainer_CreateComponentContainerGUIObject: called off the message "
                            "thread; nothing made");
        return 0;
    }

    // Freed by the module (ModuleComponent_FreeComponent); the panel only shows it.
    auto* group = new KXComponentContainer (owner);
    group->moduleComponent = record;
    // Both names are read with NAME_BYTES as the size of the record's field, and are set before
    // the group is registered and shown.
    group->SetName (FromModuleField (record->name, ModuleComponent::NAME_BYTES));
    group->SetDisplayName (FromModuleField (record->displayName, ModuleComponent::NAME_BYTES));
    panel->AddKXComponent (group);
    panel->addAndMakeVisible (group);
    return group->id;
}

void KXHostComponentContainer::ModuleComponentContainer_AddLayer (KXHandle h, const char* layerName)
{
    WithGroup ("ModuleComponentContainer_AddLayer", owner, h, [&] (KXComponentContainer& group, KXContainer&) { group.AddLayer (FromModuleText (layerName)); });
}

void KXHostComponentContainer::ModuleComponentContainer_RemoveLayer (KXHandle h, const char* layerName)
{
    WithGroup ("ModuleComponentContainer_RemoveLayer", owner, h, [&] (KXComponentContainer& group, KXContainer&) { group.RemoveLayer (FromModuleText (layerName)); });
}

void KXHostComponentContainer::ModuleComponentContainer_ShowLayer (KXHandle h, const char* layerName)
{
    // The text is converted into the lambda's own copy before the registry is entered, so the
    // action never touches the caller's pointer.
    WithAnyThreadGroup (owner, h, [name = FromModuleText (layerName)] (KXComponentContainer& group) { group.ShowLayer (name); });
}

void KXHostComponentContainer::ModuleComponentContainer_AddComponentToLayer (KXHandle h, long child,
                                                                             const char* layerName)
{
    WithGroup ("ModuleComponentContainer_AddComponentToLayer", owner, h, [&] (KXComponentContainer& group, KXContainer& panel) {
        // An unknown child handle leaves the layer as it was.
        if (auto component = panel.GetKXComponent (child))
            group.AddToLayer (component.get(), FromModuleText (layerName));
    });
}

void KXHostComponentContainer::ModuleComponentContainer_RemoveComponentFromLayer (KXHandle h, long child,
                                                                                  const char* layerName)
{
    WithGroup ("ModuleComponentContainer_RemoveComponentFromLayer", owner, h, [&] (KXComponentContainer& group, KXContainer& panel) {
        if (auto component = panel.GetKXComponent (child))
            group.RemoveFromLayer (component.get(), FromModuleText (layerName));
    });
}

bool KXHostComponentContainer::ModuleComponentContainer_AddChildComponent (KXHandle h, long child)
{
    // Stays false when the action does not get as far as the group's own answer: no panel, wrong
    // thread, a handle that names no group, or an unknown child.
    bool added = false;
    WithGroup ("ModuleComponentContainer_AddChildComponent", owner, h, [&] (KXComponentContainer& group, KXContainer& panel) {
        if (auto component = panel.GetKXComponent (child))
            added = group.AddChildComponent (component.get());
    });
    return added;
}

bool KXHostComponentContainer::ModuleComponentContainer_RemoveChildComponent (KXHandle h, long child)
{
    bool removed = false;
    WithGroup ("ModuleComponentContainer_RemoveChildComponent", owner, h, [&] (KXComponentContainer& group, KXContainer& panel) {
        if (auto component = panel.GetKXComponent (child))
            removed = group.RemoveChildComponent (component.get());
    });
    return removed;
}

void KXHostComponentContainer::ModuleComponentContainer_ShowAllChildren (KXHandle h)
{
    WithAnyThreadGroup (owner, h, [] (KXComponentContainer& group) { group.ShowAllChildren(); });
}
