#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>

namespace juce
{
class Drawable;
}

/** Decodes image bytes from outside (PNG, JPEG, GIF) into an image; an invalid image for anything that does not
    decode whole. PNG data is decoded by libpng's own checked reader and must end in its IEND chunk: JUCE's PNG
    loader does not survive a libpng error with the system's libpng. JPEG data is decoded here with an error handler that leaves the decoder
    (JUCE's returns into libjpeg, which then divides by zero on a cut file), GIF data by the bounded GIF decoder (its
    first image). Images larger than CHECKED_IMAGE_MAX_PIXELS are refused before they allocate. Any thread. */
juce::Image DecodeCheckedImage (const void* data, size_t size);

/** DecodeCheckedImage, and a log line naming `what` (the image's origin, quoted for the log) and the byte count
    when the bytes do not decode. */
juce::Image DecodeCheckedImage (const void* data, size_t size, const juce::String& what);

/** A drawable from outside bytes: SVG text (valid UTF-8, parsed by JUCE's XML reader) or an image decoded by
    DecodeCheckedImage; nullptr, with a log line naming `what`, for anything else. Message thread. */
std::unique_ptr<juce::Drawable> CheckedDrawable (const void* data, size_t size, const juce::String& what);

/** Pixels of the largest image DecodeCheckedImage takes. */
inline constexpr juce::int64 CHECKED_IMAGE_MAX_PIXELS = 4096 * 4096;
