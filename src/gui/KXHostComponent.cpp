#include "gui/KXHostComponent.h"

#include "core/AutomationParam.h"
#include "core/KXCore.h"
#include "core/KXHostLookup.h"
#include "core/ModuleText.h"
#include "gui/KXComponent.h"
#include "gui/KXContainer.h"
#include "prefs/RealtimeLog.h"

#include <cmath>
#include <cstdio>

// The common component operations. Every operation names its component by handle and finds it in this instance's
// registry; a handle that names no live component of this instance makes commands do nothing and queries answer
// false. The value push, enabling, visibility and position may come from any thread: they act under the registry
// lock, so the component cannot be freed meanwhile, and reach the widget through the deferred queue. The other
// operations change widgets directly and belong to the message thread; called from another thread they do nothing.

namespace
{
using namespace KXHostLookup;

/** The live component of that handle for a message-thread operation, or null. Off the message thread it logs the
    misuse (without allocating: the caller may be the audio thread) and answers null. */
KXComponent* FindOnMessageThread (KXCore* core, KXHandle handle, const char* operation)
{
    if (! OnMessageThread())
    {
        char line[128];
        std::snprintf (line, sizeof (line), "%s: called off the message thread for handle %lld; ignored", operation,
                       (long long) handle);
        RealtimeLog::Write (line);
        return nullptr;
    }
    auto* container = ContainerOf (core);
    return container != nullptr ? container->GetKXComponent (handle).get() : nullptr;
}

/** Runs `action` with the live component of that handle while it cannot leave the registry; any thread. */
template <typename Action>
void WithComponent (KXCore* core, KXHandle handle, Action&& action)
{
    if (auto* container = ContainerOf (core))
        container->WithKXComponent (handle, std::forward<Action> (action));
}
} // namespace

//==============================================================================
void KXHostComponent::ModuleComponent_UpdateGUIValue (KXHandle h, double value, bool reportToAutomation)
{
    WithComponent (owner, h, [value, reportToAutomation] (KXComponent& component) {
        // The parameter follows the module quietly: handing the value back through the parameter would echo it to
        // the module's own value callback.
        if (auto* parameter = component.autoParameter.load(); ! reportToAutomation && parameter != nullptr)
            parameter->StoreValue ((float) component.GetComponentNormalizedValue (value));

        component.valueSetByModule = true;
        component.thread_safe_SetComponentValue (value, true, false, false, false);

        if (reportToAutomation && component.autoParameter != nullptr)
            component.thread_safe_notifyhostofparameterchange();
    });
}

bool KXHostComponent::ModuleComponent_AddChildComponent (KXHandle parent, int child)
{
    auto* parentComponent = FindOnMessageThread (owner, parent, "ModuleComponent_AddChildComponent");
    if (parentComponent == nullptr)
        return false;
    auto* childComponent = ContainerOf (owner)->GetKXComponent (child).get();
    return childComponent != nullptr && parentComponent->AddChildComponent (childComponent);
}

bool KXHostComponent::ModuleComponent_RemoveChildComponent (KXHandle parent, int child)
{
    auto* parentComponent = FindOnMessageThread (owner, parent, "ModuleComponent_RemoveChildComponent");
    if (parentComponent == nullptr)
        return false;
    auto* childComponent = ContainerOf (owner)->GetKXComponent (child).get();
    return childComponent != nullptr && parentComponent->RemoveChildComponent (childComponent);
}

void KXHostComponent::ModuleComponent_SetCanBeAutomated (KXHandle, bool) {}

void KXHostComponent::ModuleComponent_SetZOrder (KXHandle h, int zOrder)
{
    auto* component = FindOnMessageThread (owner, h, "ModuleComponent_SetZOrder");
    if (component == nullptr || component->widget == nullptr)
        return;

    auto* widget = component->widget;
    if (auto* parent = widget->getParentComponent())
    {
        // Re-adding keeps the widget's bounds and visibility; only its place among the siblings changes.
        parent->removeChildComponent (widget);
        parent->addChildComponent (widget, zOrder);
    }
}

void KXHostComponent::ModuleComponent_SetTransparency (KXHandle h, double transparency)
{
    auto* component = FindOnMessageThread (owner, h, "ModuleComponent_SetTransparency");
    if (component == nullptr || component->widget == nullptr)
        return;

    // NaN clamps to 0 (opaque) rather than reaching the widget.
    const auto t = std::isnan (transparency) ? 0.0 : juce::jlimit (0.0, 1.0, transparency);
    component->widget->setAlpha ((float) (1.0 - t));
}

void KXHostComponent::ModuleComponent_SetSkin (KXHandle h, const char* skinName)
{
    if (auto* component = FindOnMessageThread (owner, h, "ModuleComponent_SetSkin"))
        component->SetSkin (FromModuleText (skinName));
}

void KXHostComponent::ModuleComponent_SetEnabled (KXHandle h, bool enabled)
{
    WithComponent (owner, h, [enabled] (KXComponent& component) { component.SetEnabled (enabled); });
}

void KXHostComponent::ModuleComponent_SetVisible (KXHandle h, bool visible)
{
    WithComponent (owner, h, [visible] (KXComponent& component) { component.SetVisible (visible); });
}

void KXHostComponent::ModuleComponent_SetPosition (KXHandle h, int x, int y)
{
    WithComponent (owner, h, [x, y] (KXComponent& component) { component.SetPosition (x, y); });
}

void KXHostComponent::ModuleComponent_SetSize (KXHandle h, int width, int height)
{
    if (auto* component = FindOnMessageThread (owner, h, "ModuleComponent_SetSize"))
        component->SetSize (width, height);
}

void KXHostComponent::ModuleComponent_SetWantsMouseNotifications (KXHandle h, bool wants)
{
    auto* component = FindOnMessageThread (owner, h, "ModuleComponent_SetWantsMouseNotifications");
    if (component == nullptr)
        return;

    component->wantsMouseNotifications = wants;
    if (component->widget != nullptr)
    {
        const bool takesClicks = component->NeedsMouseEvents();
        component->widget->setInterceptsMouseClicks (takesClicks, takesClicks);
    }
}

void KXHostComponent::ModuleComponent_FreeComponent (KXHandle h)
{
    auto* component = FindOnMessageThread (owner, h, "ModuleComponent_FreeComponent");
    if (component == nullptr)
        return;

    // Leave the registry before any part of the object goes, so a lookup from another thread never reaches a
    // half-destroyed control.
    ContainerOf (owner)->RemoveKXComponent (component);
    delete component;
}

void KXHostComponent::ModuleComponent_SetControllerID (KXHandle h, int controllerId)
{
    auto* component = FindOnMessageThread (owner, h, "ModuleComponent_SetControllerID");
    if (component == nullptr)
        return;

    component->controllerID = controllerId;
    if (component->autoParameterCreated)
        return;

    component->autoParameterCreated = true;
    auto parameter = std::make_unique<AutoParameter> (controllerId);
    parameter->SetName (component->displayName);
    parameter->SetDisplayName (component->displayName, false);
    // The component's own parameter until a placeholder of the processor takes its place.
    component->AdoptOwnParameter (std::move (parameter));
}

void KXHostComponent::ModuleComponent_DoNotAllowUndo (KXHandle h)
{
    if (auto* component = FindOnMessageThread (owner, h, "ModuleComponent_DoNotAllowUndo"))
        component->allowUndo = false;
}

void KXHostComponent::ModuleComponent_SendMouseNotificationsWhenDisabled (KXHandle h, bool send)
{
    if (auto* component = FindOnMessageThread (owner, h, "ModuleComponent_SendMouseNotificationsWhenDisabled"))
        component->mouseNotificationsWhenDisabled = send;
}
