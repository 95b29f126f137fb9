#pragma once

#include <juce_graphics/juce_graphics.h>

/** Decodes image bytes from outside (PNG, JPEG, GIF) into an image; an invalid image for anything that does not
    decode. PNG data is first decoded whole by libpng's own checked reader: JUCE's PNG loader does not survive a
    libpng error with the system's libpng. Images larger than MAX_PIXELS are refused before they allocate.
    Any thread. */
juce::Image DecodeCheckedImage (const void* data, size_t size);

/** Pixels of the largest image DecodeCheckedImage takes. */
inline constexpr juce::int64 CHECKED_IMAGE_MAX_PIXELS = 4096 * 4096;
