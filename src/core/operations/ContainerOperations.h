#pragma once

#include "core/interface/KXHost.h"

#include <memory>

/** The host operations every component shares (`ModuleComponent_`). `KXHostImpl` forwards the module's calls here,
    unchanged; `KXHostComponent` (gui/) carries them out. */
class ComponentOperations
{
public:
    virtual ~ComponentOperations() = default;

    virtual void ModuleComponent_UpdateGUIValue (KXHandle h, double value, bool reportToAutomation) = 0;
    virtual bool ModuleComponent_AddChildComponent (KXHandle parent, int child) = 0;
    virtual bool ModuleComponent_RemoveChildComponent (KXHandle parent, int child) = 0;
    virtual void ModuleComponent_SetCanBeAutomated (KXHandle h, bool canBeAutomated) = 0;
    virtual void ModuleComponent_SetZOrder (KXHandle h, int zOrder) = 0;
    virtual void ModuleComponent_SetTransparency (KXHandle h, double transparency) = 0;
    virtual void ModuleComponent_SetSkin (KXHandle h, const char* skinName) = 0;
    virtual void ModuleComponent_SetEnabled (KXHandle h, bool enabled) = 0;
    virtual void ModuleComponent_SetVisible (KXHandle h, bool visible) = 0;
    virtual void ModuleComponent_SetPosition (KXHandle h, int x, int y) = 0;
    virtual void ModuleComponent_SetSize (KXHandle h, int width, int height) = 0;
    virtual void ModuleComponent_SetWantsMouseNotifications (KXHandle h, bool wants) = 0;
    virtual void ModuleComponent_FreeComponent (KXHandle h) = 0;
    virtual void ModuleComponent_SetControllerID (KXHandle h, int controllerId) = 0;
    virtual void ModuleComponent_DoNotAllowUndo (KXHandle h) = 0;
    virtual void ModuleComponent_SendMouseNotificationsWhenDisabled (KXHandle h, bool send) = 0;
};

/** The host operations of the component container family (`ModuleComponentContainer_`). `KXHostImpl` forwards the
    module's calls here, unchanged; `KXHostComponentContainer` (gui/) carries them out. */
class ComponentContainerOperations
{
public:
    virtual ~ComponentContainerOperations() = default;

    virtual void ModuleComponentContainer_AddLayer (KXHandle h, const char* layerName) = 0;
    virtual KXHandle ModuleComponentContainer_CreateComponentContainerGUIObject (ModuleComponentContainer* record) = 0;
    virtual void ModuleComponentContainer_RemoveLayer (KXHandle h, const char* layerName) = 0;
    virtual void ModuleComponentContainer_ShowLayer (KXHandle h, const char* layerName) = 0;
    virtual void ModuleComponentContainer_AddComponentToLayer (KXHandle h, long child, const char* layerName) = 0;
    virtual void ModuleComponentContainer_RemoveComponentFromLayer (KXHandle h, long child, const char* layerName) = 0;
    virtual bool ModuleComponentContainer_AddChildComponent (KXHandle h, long child) = 0;
    virtual bool ModuleComponentContainer_RemoveChildComponent (KXHandle h, long child) = 0;
    virtual void ModuleComponentContainer_ShowAllChildren (KXHandle h) = 0;
};

/** The host operations of the named layout family (`ModuleLayout_`). `KXHostImpl` forwards the module's calls here,
    unchanged; `KXHostLayout` (gui/) carries them out. */
class LayoutOperations
{
public:
    virtual ~LayoutOperations() = default;

    virtual void ModuleLayout_CreateLayoutObject (const char* name, int width, int height) = 0;
    virtual void ModuleLayout_FreeLayoutObject (const char* name) = 0;
    virtual bool ModuleLayout_AddChildControl (const char* layoutName, long h, int x, int y) = 0;
    virtual void ModuleLayout_ShowLayout (const char* name) = 0;
};

/** The common component, container and layout families' operations, one object each, owned by the host. */
struct ContainerFamilyOperations
{
    std::unique_ptr<ComponentOperations> component;
    std::unique_ptr<ComponentContainerOperations> componentContainer;
    std::unique_ptr<LayoutOperations> layout;
};

/** Makes the common component, container and layout families' operations for `host`, which outlives them. Defined in gui/. */
ContainerFamilyOperations MakeContainerOperations (KXHost& host);
