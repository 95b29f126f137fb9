#pragma once

#include "core/operations/ContainerOperations.h"

class KXCore;

/** The component container family (`ModuleComponentContainer_`): the host interface's operations, carried out on the
    core's panel. */
class KXHostComponentContainer final : public ComponentContainerOperations
{
public:
    /** `core` may be null: then every operation does nothing (getters answer their defaults). */
    explicit KXHostComponentContainer (KXCore* core) : owner (core) {}

    void ModuleComponentContainer_AddLayer (KXHandle h, const char* layerName) override;
    KXHandle ModuleComponentContainer_CreateComponentContainerGUIObject (ModuleComponentContainer* record) override;
    void ModuleComponentContainer_RemoveLayer (KXHandle h, const char* layerName) override;
    void ModuleComponentContainer_ShowLayer (KXHandle h, const char* layerName) override;
    void ModuleComponentContainer_AddComponentToLayer (KXHandle h, long child, const char* layerName) override;
    void ModuleComponentContainer_RemoveComponentFromLayer (KXHandle h, long child, const char* layerName) override;
    bool ModuleComponentContainer_AddChildComponent (KXHandle h, long child) override;
    bool ModuleComponentContainer_RemoveChildComponent (KXHandle h, long child) override;
    void ModuleComponentContainer_ShowAllChildren (KXHandle h) override;

private:
    KXCore* const owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXHostComponentContainer)
};
