#pragma once

#include "KXHost.h"

/** The skinned artwork of the module's panel controls, taken from the module's resource tree. */
namespace PanelArtwork
{
/** The knob skin (resource category "knob"): a body and a pointer cap in the four states, full and low-quality. */
constexpr const char* KNOB_SKIN = "plinkett-knob";

/** Gives a knob the module's knob skin; nothing for handle 0. Message thread. */
void SkinKnob (KXHost& host, KXHandle knob);
} // namespace PanelArtwork
