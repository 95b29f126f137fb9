#pragma once

#include "core/interface/KXInterfaceTypes.h"
#include "core/interface/ModuleComponent.h"
#include "core/ModuleText.h"
#include "gui/KXContainer.h"

#include <functional>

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

/** The live component of that handle when it is of type `Control`, or null; null off the message thread (logged).
    Only for the operations that their family keeps on the message thread; the others reach their component from
    any thread through `WithControl`, `WithLiveControl`, `ChangeOnMessageThread` or `Ask`. */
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

/** Runs `action` with the live component of that handle when it is of type `Control`; nothing otherwise. Any
    thread. On the message thread, where components are freed, the container lock is not held while the action
    runs, so it may take its time and call the module; elsewhere it runs as `WithControl`, under the lock, and must
    be brief, must not call the module, and must not allocate when the caller is the audio thread. */
template <typename Control, typename Action>
void WithLiveControl (KXCore* core, KXHandle handle, Action&& action)
{
    if (! OnMessageThread())
    {
        WithControl<Control> (core, handle, action);
        return;
    }
    auto* container = ContainerOf (core);
    if (auto* control = container != nullptr ? dynamic_cast<Control*> (container->GetKXComponent (handle).get())
                                             : nullptr)
        action (*control);
}

/** Queues `change` of `component` for the message thread (the deferred queue's next tick); nothing without a
    queue. Any thread; allocates. */
void QueueChange (KXCore* core, KXComponent& component, std::function<void (KXComponent&)> change);

/** Runs `change` with the live component of that handle when it is of type `Control`: at once on the message
    thread, else queued for it (`QueueChange`), in order. For operations that change what only the message thread
    may touch (a JUCE widget's properties, resources); off the message thread it allocates, so it does not suit the
    audio thread. `change` is copied. */
template <typename Control, typename Change>
void ChangeOnMessageThread (KXCore* core, KXHandle handle, Change change)
{
    if (OnMessageThread())
    {
        WithLiveControl<Control> (core, handle, change);
        return;
    }
    WithControl<Control> (core, handle, [core, &change] (Control& control) {
        QueueChange (core, control, [change] (KXComponent& component) {
            if (auto* target = dynamic_cast<Control*> (&component))
                change (*target);
        });
    });
}

/** What `getter` answers for the live component of that handle when it is of type `Control`, else `fallback`.
    Any thread: the getter runs under the container lock (`WithControl`) and must only read the component's model. */
template <typename Control, typename Result, typename Getter>
Result Ask (KXCore* core, KXHandle handle, Result fallback, Getter&& getter)
{
    Result result = fallback;
    WithControl<Control> (core, handle, [&result, &getter] (Control& control) { result = getter (control); });
    return result;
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
