#pragma once

#include "core/interface/KXHost.h"

#include <memory>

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

/** The container and layout families' operations, one object each, owned by the host. */
struct ContainerFamilyOperations
{
    std::unique_ptr<ComponentContainerOperations> componentContainer;
    std::unique_ptr<LayoutOperations> layout;
};

/** Makes the container and layout families' operations for `host`, which outlives them. Defined in gui/. */
ContainerFamilyOperations MakeContainerOperations (KXHost& host);
