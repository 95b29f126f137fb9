#pragma once

#include "core/operations/DisplayOperations.h"

class KXCore;

/** The ellipse and rectangle families (`ModuleEllipse_`, `ModuleRectangle_`): the host interface's operations, carried
    out on the core's panel. */
class KXHostShapes final : public ShapeOperations
{
public:
    /** `core` may be null: then every operation does nothing (getters answer their defaults). */
    explicit KXHostShapes (KXCore* core) : owner (core) {}

    KXHandle ModuleEllipse_CreateEllipseGUIObject (ModuleEllipse* record) override;
    void ModuleEllipse_SetEllipseColor (KXHandle h, int red, int green, int blue, int alpha) override;
    void ModuleEllipse_SetBorderColor (KXHandle h, int red, int green, int blue, int alpha) override;
    void ModuleEllipse_SetBorderSize (KXHandle h, int pixels) override;
    KXHandle ModuleRectangle_CreateRectangleGUIObject (ModuleRectangle* record) override;
    void ModuleRectangle_SetRectangleColor (KXHandle h, int red, int green, int blue, int alpha) override;
    void ModuleRectangle_SetBorderColor (KXHandle h, int red, int green, int blue, int alpha) override;
    void ModuleRectangle_SetBorderSize (KXHandle h, int pixels) override;
    void ModuleRectangle_SetCornerSize (KXHandle h, int pixels) override;

private:
    KXCore* const owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXHostShapes)
};
