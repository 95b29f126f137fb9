#pragma once

#include <juce_core/juce_core.h>

// The colour and point types that some host operations take by value, from their own headers only: the module
// links no graphics code, and these need none (their inline parts build them; see ColourFrom). The whole graphics
// module header would also bring its named colour constants, whose constructors live in the graphics code.
#include <juce_graphics/colour/juce_PixelFormats.h>
#include <juce_graphics/colour/juce_Colour.h>
#include <juce_graphics/geometry/juce_AffineTransform.h>
#include <juce_graphics/geometry/juce_Point.h>

#include <cstdint>
#include <cstring>
#include <type_traits>

/** A colour for the host's colour operations from 0xAARRGGBB. The colour type is one trivially copyable 32-bit
    pixel; its bits are copied in, since its constructors from numbers are not inline. */
inline juce::Colour ColourFrom (uint32_t argb)
{
    static_assert (sizeof (juce::Colour) == sizeof (uint32_t) && std::is_trivially_copyable_v<juce::Colour>,
                   "the colour type is one ARGB pixel");
    juce::Colour colour;
    std::memcpy (static_cast<void*> (&colour), &argb, sizeof (argb));
    return colour;
}
