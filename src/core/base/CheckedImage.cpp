#include "core/base/CheckedImage.h"

#include "core/base/OutsideText.h"
#include "displays/GifDecoder.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <jpeglib.h>
#include <jerror.h>

#include <vector>

namespace
{
const unsigned char PNG_SIGNATURE[] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
const unsigned char JPEG_SIGNATURE[] = { 0xff, 0xd8, 0xff };
const char GIF_SIGNATURE[] = { 'G', 'I', 'F', '8' };
/** Far above any icon's vector art. */
constexpr size_t MAX_SVG_BYTES = 4 * 1024 * 1024;

template <size_t N, typename Byte>
bool StartsWith (const void* data, size_t size, const Byte (&signature)[N])
{
    return size >= N && std::memcmp (data, signature, N) == 0;
}

/** Whether the chunks lie within the data up to an IEND chunk. libpng's simplified reader stops after the image
    data and does not look for it, so a file cut in its last chunk would otherwise pass. */
bool ChunksEndWithIend (const unsigned char* bytes, size_t size)
{
    constexpr size_t CHUNK_OVERHEAD = 12; // length, type, CRC
    for (size_t at = sizeof (PNG_SIGNATURE); size - at >= CHUNK_OVERHEAD;)
    {
        const size_t length = ((size_t) bytes[at] << 24) | ((size_t) bytes[at + 1] << 16) | ((size_t) bytes[at + 2] << 8)
                              | (size_t) bytes[at + 3];
        if (length > size - at - CHUNK_OVERHEAD)
            return false;
        if (std::memcmp (bytes + at + 4, "IEND", 4) == 0)
            return true;
        at += CHUNK_OVERHEAD + length;
    }
    return false;
}

/** The PNG decoded whole by libpng's simplified reader, which keeps its error handling inside, into an image as
    JUCE's loader makes it (ARGB, premultiplied, when the file has alpha; RGB otherwise). JUCE's own loader is never
    used: its error handler does not survive a libpng error with the system's libpng. */
juce::Image DecodePng (const void* data, size_t size)
{
    if (! ChunksEndWithIend (static_cast<const unsigned char*> (data), size))
        return {};
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_memory (&png, data, size) == 0)
        return {};
    if (png.width == 0 || png.height == 0 || (juce::int64) png.width * (juce::int64) png.height > CHECKED_IMAGE_MAX_PIXELS)
    {
        png_image_free (&png);
        return {};
    }
    const bool hasAlpha = (png.format & PNG_FORMAT_FLAG_ALPHA) != 0;
    // A 16-bit file is read as it stands (libpng would take it for linear light and convert it to sRGB) and cut
    // to its high bytes, as JUCE's loader does; the reader gives such pixels premultiplied, so they are divided
    // back first.
    const bool sixteenBits = (png.format & PNG_FORMAT_FLAG_LINEAR) != 0;
    png.format = sixteenBits ? PNG_FORMAT_LINEAR_RGB_ALPHA : PNG_FORMAT_RGBA;
    std::vector<png_byte> pixels (PNG_IMAGE_SIZE (png));
    const bool read = png_image_finish_read (&png, nullptr, pixels.data(), 0, nullptr) != 0;
    const int width = (int) png.width, height = (int) png.height;
    png_image_free (&png);
    if (! read)
        return {};
    if (sixteenBits)
    {
        const auto* wide = reinterpret_cast<const png_uint_16*> (pixels.data());
        std::vector<png_byte> narrow ((size_t) width * (size_t) height * 4);
        for (size_t i = 0; i < narrow.size(); i += 4)
        {
            const juce::uint32 alpha = wide[i + 3];
            for (size_t k = 0; k < 3; ++k)
                narrow[i + k] = (png_byte) (alpha == 0 ? 0 : juce::jmin ((juce::uint32) 65535, (juce::uint32) wide[i + k] * 65535u / alpha) >> 8);
            narrow[i + 3] = (png_byte) (alpha >> 8);
        }
        pixels.swap (narrow);
    }

    juce::Image image (hasAlpha ? juce::Image::ARGB : juce::Image::RGB, width, height, false);
    image.getProperties()->set ("originalImageHadAlpha", hasAlpha);
    const juce::Image::BitmapData bitmap (image, juce::Image::BitmapData::writeOnly);
    const bool writesAlpha = bitmap.pixelFormat == juce::Image::ARGB;
    for (int y = 0; y < height; ++y)
    {
        const auto* source = pixels.data() + (size_t) y * (size_t) width * 4;
        auto* line = bitmap.getLinePointer (y);
        for (int x = 0; x < width; ++x, source += 4, line += bitmap.pixelStride)
        {
            if (writesAlpha)
            {
                auto* pixel = reinterpret_cast<juce::PixelARGB*> (line);
                pixel->setARGB (source[3], source[0], source[1], source[2]);
                pixel->premultiply();
            }
            else
            {
                reinterpret_cast<juce::PixelRGB*> (line)->setARGB (0xff, source[0], source[1], source[2]);
            }
        }
    }
    return image;
}

/** libjpeg's error manager, extended by the place its fatal handler jumps back to (libjpeg requires that handler
    not to return) and by whether the data ended early, which libjpeg only warns of. */
struct JpegErrors
{
    jpeg_error_mgr manager;
    std::jmp_buf leave;
    bool endedEarly;
};

[[noreturn]] void LeaveJpeg (j_common_ptr info)
{
    std::longjmp (reinterpret_cast<JpegErrors*> (info->err)->leave, 1);
}

void NoteJpegWarning (j_common_ptr info, int level)
{
    auto* errors = reinterpret_cast<JpegErrors*> (info->err);
    if (level < 0 && errors->manager.msg_code == JWRN_JPEG_EOF)
        errors->endedEarly = true;
}

/** Reads the whole JPEG as RGB rows into memory of libjpeg's permanent pool (freed with the decompressor); nullptr for data libjpeg refuses, a cut
    file or one over the pixel cap. Plain C calls only: libjpeg's errors leave it by a jump, past any destructor. */
JSAMPLE* ReadJpegRows (const void* data, size_t size, jpeg_decompress_struct& info)
{
    jpeg_mem_src (&info, static_cast<const unsigned char*> (data), (unsigned long) size);
    if (jpeg_read_header (&info, TRUE) != JPEG_HEADER_OK)
        return nullptr;
    info.out_color_space = JCS_RGB;
    jpeg_calc_output_dimensions (&info);
    if (info.output_width == 0 || info.output_height == 0
        || (juce::int64) info.output_width * (juce::int64) info.output_height > CHECKED_IMAGE_MAX_PIXELS)
        return nullptr;
    if (! jpeg_start_decompress (&info) || info.output_components != 3)
        return nullptr;

    const size_t rowBytes = (size_t) info.output_width * 3;
    // The permanent pool: finishing the decompression frees the image pool, and the rows are read after it.
    auto* pixels = static_cast<JSAMPLE*> ((*info.mem->alloc_large) ((j_common_ptr) &info, JPOOL_PERMANENT,
                                                                     rowBytes * info.output_height));
    while (info.output_scanline < info.output_height)
    {
        JSAMPROW row = pixels + rowBytes * info.output_scanline;
        if (jpeg_read_scanlines (&info, &row, 1) != 1)
            return nullptr;
    }
    jpeg_finish_decompress (&info);
    return reinterpret_cast<JpegErrors*> (info.err)->endedEarly ? nullptr : pixels;
}

/** The JPEG's pixels as an RGB image, as JUCE's loader makes them; invalid for data libjpeg cannot read whole. */
juce::Image DecodeJpeg (const void* data, size_t size)
{
    jpeg_decompress_struct info {};
    JpegErrors errors {};
    info.err = jpeg_std_error (&errors.manager);
    errors.manager.error_exit = LeaveJpeg;
    errors.manager.emit_message = NoteJpegWarning;

    jpeg_create_decompress (&info);
    JSAMPLE* volatile rows = nullptr;
    if (setjmp (errors.leave) == 0)
        rows = ReadJpegRows (data, size, info);

    juce::Image image;
    if (rows != nullptr)
    {
        const int width = (int) info.output_width, height = (int) info.output_height;
        image = juce::Image (juce::Image::RGB, width, height, false);
        image.getProperties()->set ("originalImageHadAlpha", false);
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        const bool hasAlpha = pixels.pixelFormat == juce::Image::ARGB;
        for (int y = 0; y < height; ++y)
        {
            const auto* source = rows + (size_t) y * (size_t) width * 3;
            auto* line = pixels.getLinePointer (y);
            for (int x = 0; x < width; ++x, source += 3, line += pixels.pixelStride)
            {
                if (hasAlpha)
                    reinterpret_cast<juce::PixelARGB*> (line)->setARGB (0xff, source[0], source[1], source[2]);
                else
                    reinterpret_cast<juce::PixelRGB*> (line)->setARGB (0xff, source[0], source[1], source[2]);
            }
        }
    }
    jpeg_destroy_decompress (&info);
    return image;
}

juce::Image DecodeGif (const void* data, size_t size)
{
    GifDecoder::Limits limits;
    limits.maxFramePixels = CHECKED_IMAGE_MAX_PIXELS;
    juce::MemoryInputStream in (data, size, false);
    GifDecoder decoder (in, limits);
    juce::Array<juce::Image> frames;
    if (! decoder.Decode (frames) || frames.isEmpty())
        return {};
    return frames.getFirst();
}

/** Whether the text's first byte after white space (and a byte-order mark) opens markup. */
bool LooksLikeSvg (const void* data, size_t size)
{
    const auto* bytes = static_cast<const unsigned char*> (data);
    size_t at = size >= 3 && bytes[0] == 0xef && bytes[1] == 0xbb && bytes[2] == 0xbf ? 3 : 0;
    while (at < size && (bytes[at] == ' ' || bytes[at] == '\t' || bytes[at] == '\r' || bytes[at] == '\n'))
        ++at;
    return at < size && bytes[at] == '<';
}
} // namespace

juce::Image DecodeCheckedImage (const void* data, size_t size)
{
    if (data == nullptr || size == 0)
        return {};
    if (StartsWith (data, size, PNG_SIGNATURE))
        return DecodePng (data, size);
    if (StartsWith (data, size, JPEG_SIGNATURE))
        return DecodeJpeg (data, size);
    if (StartsWith (data, size, GIF_SIGNATURE))
        return DecodeGif (data, size);
    // No other format reaches JUCE's decoders: they were never given checked bytes.
    return {};
}

juce::Image DecodeCheckedImage (const void* data, size_t size, const juce::String& what)
{
    auto image = DecodeCheckedImage (data, size);
    if (! image.isValid())
        juce::Logger::writeToLog ("Image " + OutsideText::QuoteForLog (what) + " is not decoded: "
                                  + juce::String ((juce::int64) size) + " bytes that are no whole PNG, JPEG or GIF");
    return image;
}

std::unique_ptr<juce::Drawable> CheckedDrawable (const void* data, size_t size, const juce::String& what)
{
    if (data == nullptr || size == 0)
        return {};
    if (! StartsWith (data, size, PNG_SIGNATURE) && ! StartsWith (data, size, JPEG_SIGNATURE)
        && ! StartsWith (data, size, GIF_SIGNATURE))
    {
        // SVG text: checked as UTF-8 before it becomes a string for JUCE's XML reader.
        if (size <= MAX_SVG_BYTES && OutsideText::IsValidUtf8 (data, size) && LooksLikeSvg (data, size))
            if (auto xml = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (data), (int) size)))
                if (auto drawable = juce::Drawable::createFromSVG (*xml))
                    return drawable;
        juce::Logger::writeToLog ("Image " + OutsideText::QuoteForLog (what) + " is not decoded: "
                                  + juce::String ((juce::int64) size) + " bytes that are no SVG, PNG, JPEG or GIF");
        return {};
    }

    auto image = DecodeCheckedImage (data, size, what);
    if (! image.isValid())
        return {};
    auto drawable = std::make_unique<juce::DrawableImage>();
    drawable->setImage (image);
    return drawable;
}
