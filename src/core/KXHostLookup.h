#pragma once

#include "core/KXContainer.h"
#include "core/ModuleText.h"
#include "core/interface/KXInterfaceTypes.h"
#include "core/interface/ModuleComponent.h"

class KXCore;

/** How the component families' host operations find their components: by handle, in this instance's registry. */
namespace KXHostLookup
{
/** The instance's panel container, or null without core or GUI manager. */
KXContainer* ContainerOf (KXCore* core);

/** True on the message thread, or on a thread that holds the message manager's lock (the message thread waits). */
bool OnMessageThread();

/** True on the message thread; elsewhere logs "<operation>: called off the message thread; ignored" without
    allocating (the caller may be the audio thread) and answers false. Taken inside an audio block (a host rendering
    on its message thread) it counts a breach of the thread rules. `operation` is a string literal. */
bool OnMessageThread (const char* operation);

/** The live component of that handle when it is of type `Control`, or null; null off the message thread (logged). */
template <typename Control>
Control* Find (KXCore* core, KXHandle handle, const char* operation)
{
    if (! OnMessageThread (operation))
        return nullptr;
    auto* container = ContainerOf (core);
    return container != nullptr ? dynamic_cast<Control*> (container->GetKXComponent (handle).get()) : nullptr;
}

/** The container a create operation builds in, or null: off the message thread (logged), without record or
    without container. */
KXContainer* ContainerForCreate (KXCore* core, const void* record, const char* operation);

/** Runs `action` with the live component of that handle when it is of type `Control`, holding the container lock
    so that it cannot be freed meanwhile; nothing otherwise. Any thread. Allocates nothing: the callable handed to
    the container holds one reference. */
template <typename Control, typename Action>
void WithControl (KXCore* core, KXHandle handle, Action&& action)
{
    if (auto* container = ContainerOf (core))
        container->WithKXComponent (handle, [&action] (KXComponent& component) {
            if (auto* control = dynamic_cast<Control*> (&component))
                action (*control);
        });
}

/** Names a new component from its record, registers it and shows it as the container's topmost child. The module
    frees it (`ModuleComponent_FreeComponent`); the container only shows it. */
template <typename Control>
Control* Place (Control* control, ModuleComponent* record, KXContainer& container)
{
    control->moduleComponent = record;
    control->SetName (FromModuleField (record->name, ModuleComponent::NAME_BYTES));
    control->SetDisplayName (FromModuleField (record->displayName, ModuleComponent::NAME_BYTES));
    container.AddKXComponent (control);
    container.addAndMakeVisible (control);
    return control;
}
} // namespace KXHostLookup
