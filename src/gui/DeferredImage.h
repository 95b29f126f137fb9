#pragma once

#include <juce_graphics/juce_graphics.h>

/** Raster art whose pixels are decoded when they are first read (drawn, copied, uploaded as a texture). A module's
    panel holds the art of every state of every element, and decoding a large image, with the fresh memory its
    pixels fill, costs more than the rest of the panel's loading; an instance that plays without showing its panel
    never reads most of it. */
namespace DeferredImage
{
/** An image of the PNG file's size and pixel format (the format JUCE's decoder gives it) that decodes the bytes,
    copied here, on first use. Invalid when the bytes are no whole PNG file with intact chunks, or the image is
    interlaced or very large; the caller then decodes them as before. Image data that does not inflate to whole
    rows is never handed to the decoder (which does not survive it): the image then reads as transparent. */
juce::Image FromPng (const void* bytes, size_t numBytes);
} // namespace DeferredImage
