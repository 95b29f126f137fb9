#include "core/base/CheckedImage.h"

#include <png.h>

#include <vector>

namespace
{
const unsigned char PNG_SIGNATURE[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };

/** Whether libpng reads the whole PNG without an error. Its simplified reader keeps its error handling inside. */
bool PngDecodes (const void* data, size_t size)
{
    png_image image {};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory (&image, data, size) == 0)
        return false;
    if ((juce::int64) image.width * (juce::int64) image.height > CHECKED_IMAGE_MAX_PIXELS)
    {
        png_image_free (&image);
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    std::vector<png_byte> pixels (PNG_IMAGE_SIZE (image));
    const bool read = png_image_finish_read (&image, nullptr, pixels.data(), 0, nullptr) != 0;
    png_image_free (&image);
    return read;
}
} // namespace

juce::Image DecodeCheckedImage (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};
    const bool isPng = size >= sizeof (PNG_SIGNATURE) && std::memcmp (data, PNG_SIGNATURE, sizeof (PNG_SIGNATURE)) == 0;
    if (isPng && ! PngDecodes (data, size))
        return {};

    juce::MemoryInputStream in (data, size, false);
    auto* format = juce::ImageFileFormat::findImageFormatForStream (in);
    if (format == nullptr)
        return {};
    // A PNG passed the checked reader above; JUCE's reader is not handed one that did not.
    if (! isPng && dynamic_cast<juce::PNGImageFormat*> (format) != nullptr)
        return {};
    return format->decodeImage (in);
}
