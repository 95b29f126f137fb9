#pragma once

#include "core/operations/ContainerOperations.h"

class KXCore;

/** The operations every component shares (`ModuleComponent_`): the host interface's operations, carried out on the
    component of the core's panel that the handle names. */
class KXHostComponent final : public ComponentOperations
{
public:
    /** `core` may be null: then every operation does nothing (getters answer false). */
    explicit KXHostComponent (KXCore* core) : owner (core) {}

    void ModuleComponent_UpdateGUIValue (KXHandle h, double value, bool reportToAutomation) override;
    bool ModuleComponent_AddChildComponent (KXHandle parent, int child) override;
    bool ModuleComponent_RemoveChildComponent (KXHandle parent, int child) override;
    void ModuleComponent_SetCanBeAutomated (KXHandle h, bool canBeAutomated) override;
    void ModuleComponent_SetZOrder (KXHandle h, int zOrder) override;
    void ModuleComponent_SetTransparency (KXHandle h, double transparency) override;
    void ModuleComponent_SetSkin (KXHandle h, const char* skinName) override;
    void ModuleComponent_SetEnabled (KXHandle h, bool enabled) override;
    void ModuleComponent_SetVisible (KXHandle h, bool visible) override;
    void ModuleComponent_SetPosition (KXHandle h, int x, int y) override;
    void ModuleComponent_SetSize (KXHandle h, int width, int height) override;
    void ModuleComponent_SetWantsMouseNotifications (KXHandle h, bool wants) override;
    void ModuleComponent_FreeComponent (KXHandle h) override;
    void ModuleComponent_SetControllerID (KXHandle h, int controllerId) override;
    void ModuleComponent_DoNotAllowUndo (KXHandle h) override;
    void ModuleComponent_SendMouseNotificationsWhenDisabled (KXHandle h, bool send) override;

private:
    KXCore* const owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXHostComponent)
};
