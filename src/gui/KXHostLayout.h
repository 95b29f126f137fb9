#pragma once

#include "core/operations/ContainerOperations.h"

/** The named layout family (`ModuleLayout_`): the host interface's operations, carried out on the core's panel. */
class KXHostLayout final : public LayoutOperations
{
public:
    explicit KXHostLayout (KXHost& hostToServe) : host (hostToServe) {}

    void ModuleLayout_CreateLayoutObject (const char* name, int width, int height) override;
    void ModuleLayout_FreeLayoutObject (const char* name) override;
    bool ModuleLayout_AddChildControl (const char* layoutName, long h, int x, int y) override;
    void ModuleLayout_ShowLayout (const char* name) override;

private:
    KXHost& host;   // its core and the layout shown last

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXHostLayout)
};
