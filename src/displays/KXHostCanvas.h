#pragma once

#include "core/operations/DisplayOperations.h"

class KXCore;

/** The canvas family (`ModuleCanvas_`): the host interface's operations, carried out on the core's panel. */
class KXHostCanvas final : public CanvasOperations
{
public:
    /** `core` may be null: then every operation does nothing (getters answer their defaults). */
    explicit KXHostCanvas (KXCore* core) : owner (core) {}

    KXHandle ModuleCanvas_CreateImageGUIObject (ModuleCanvas* record, int width, int height) override;
    void ModuleCanvas_SetHighDensity (KXHandle h, bool highDensity) override;
    void ModuleCanvas_Invalidate (KXHandle h) override;
    void ModuleCanvas_InvalidateRect (KXHandle h, int x, int y, int width, int height) override;

private:
    KXCore* const owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXHostCanvas)
};
