#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** The QWERTY panel's artwork, drawn in code at twice the size it is shown at. Each button has three states in the
    order normal, mouse over, pressed. Message thread (the drawing uses the typeface cache). */
namespace MTKArtwork
{
using ButtonStates = std::array<juce::Image, 3>;

/** The grey plate behind the control strip, 268 x 230. */
juce::Image StripPlate();
/** An end cap of the keyboard frame, 38 x 170, its triangle pointing left or right. */
juce::Image EndCap (bool pointsLeft);
/** The upright "CONTROL" tab: the expand tab (30 x 168, arrows pointing right) or the collapse tab (31 x 169, arrows
    pointing left). */
ButtonStates Tab (bool expands);
/** The sustain button, 94 x 34, lit or unlit. */
ButtonStates Sustain (bool lit);
/** The reset button, 86 x 34. */
ButtonStates Reset();
/** The octave and step buttons, 34 x 74: "OCT" or "STEP" over "-" or "+". */
ButtonStates OctaveOrStep (bool octave, bool up);
} // namespace MTKArtwork
