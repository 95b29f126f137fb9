/*
 * Applies the module's knob skin through the host, skipping absent knobs.
 */
#include "PanelArtwork.h"

void PanelArtwork::SkinKnob (KXHost& host, KXHandle knob)
{
    if (knob != 0)
        host.ModuleComponent_SetSkin (knob, KNOB_SKIN);
}
