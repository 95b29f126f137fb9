#pragma once

#include "core/operations/DisplayOperations.h"

class KXCore;

/** The line family (`ModuleLine_`): the host interface's operations, carried out on the core's panel. */
class KXHostLine final : public LineOperations
{
public:
    /** `core` may be null: then every operation does nothing (getters answer their defaults). */
    explicit KXHostLine (KXCore* core) : owner (core) {}

    KXHandle ModuleLine_CreateLineGUIObject (ModuleLine* record) override;
    void ModuleLine_SetLineColor (KXHandle h, int red, int green, int blue, int alpha) override;
    void ModuleLine_SetLineWidth (KXHandle h, float width) override;
    void ModuleLine_SetStartPosition (KXHandle h, int x, int y) override;
    void ModuleLine_SetEndPosition (KXHandle h, int x, int y) override;
    void ModuleLine_SetPosition (KXHandle h, int startX, int startY, int endX, int endY) override;
    void ModuleLine_SetHasArrow (KXHandle h, bool hasArrow) override;
    void ModuleLine_SetArrowWidth (KXHandle h, float width) override;
    void ModuleLine_SetArrowLength (KXHandle h, float length) override;

private:
    KXCore* const owner;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXHostLine)
};
