/*
 * Shows pixels owned by the module and keeps the canvas's coordinates in step with its density.
 * Painting fetches a pixel record, checks it with Usable, wraps it in a BorrowedPixels image and
 * draws that at the origin. The density flag is atomic: a switch off the message thread only
 * stores it and marks a hand-over, and ApplyHandOvers sets the transform later. SetSize and
 * SetPosition read the same flag to convert screen units into canvas units.
 */
#include "displays/KXCanvas.h"

#include "core/base/ThreadRules.h"
#include "core/interface/ModuleComponent.h"

#include <cstring>

namespace
{
constexpr float HIGH_DENSITY_SCALE = 0.5f;
constexpr int HIGH_DENSITY_FACTOR = 2;
constexpr int BYTES_PER_PIXEL = 4;

/** The module's pixels as an image, without copying them: valid only while the module keeps them, which is the
    paint that asked for them. */
class BorrowedPixels : public juce::ImagePixelData
{
public:
    BorrowedPixels (uint32_t* pixels, int width, int height, int lineStrideWords)
        : juce::ImagePixelData (juce::Image::ARGB, width, height),
          data (reinterpret_cast<juce::uint8*> (pixels)),
          lineStride (lineStrideWords * BYTES_PER_PIXEL)
    {
    }

    std::unique_ptr<juce::LowLevelGraphicsContext> createLowLevelContext() override
    {
        return std::make_unique<juce::LowLevelGraphicsSoftwareRenderer> (juce::Image (*this));
    }

    void initialiseBitmapData (juce::Image::BitmapData& bitmap, int x, int y,
                               juce::Image::BitmapData::ReadWriteMode mode) override
    {
        // A byte offset: with a stride of 100 pixels (400 bytes), x = 3 and y = 2 give 12 + 800 =
        // 812.
        const auto offset = (size_t) x * BYTES_PER_PIXEL + (size_t) y * (size_t) lineStride;
        bitmap.data = data + offset;
        bitmap.size = (size_t) height * (size_t) lineStride - offset;
        bitmap.pixelFormat = pixelFormat;
        bitmap.lineStride = lineStride;
        bitmap.pixelStride = BYTES_PER_PIXEL;
        if (mode != juce::Image::BitmapData::readOnly)
            sendDataChangeMessage();
    }

    // Copies into memory of its own, so the result stays valid after the module's pixels are gone.
    // It goes row by row because the two strides can differ.
    juce::ImagePixelData::Ptr clone() override
    {
        juce::Image copy (juce::Image::ARGB, width, height, false, juce::SoftwareImageType());
        const juce::Image::BitmapData target (copy, juce::Image::BitmapData::writeOnly);
        for (int row = 0; row < height; ++row)
            std::memcpy (target.getLinePointer (row), data + (size_t) row * (size_t) lineStride,
                         (size_t) width * BYTES_PER_PIXEL);
        return copy.getPixelData();
    }

    std::unique_ptr<juce::ImageType> createType() const override { return std::make_unique<juce::SoftwareImageType>(); }

private:
    juce::uint8* data;
    int lineStride;
};

// A stride, counted in pixels, below the width would make rows overlap. The upper limits keep the
// arithmetic in range: 16384 pixels are a stride of 65536 bytes.
bool Usable (const KXCanvasPixels* pixels)
{
    return pixels != nullptr && pixels->pixels != nullptr && pixels->width > 0 && pixels->height > 0
           && pixels->width <= KXCanvas::MAX_IMAGE_SIZE && pixels->height <= KXCanvas::MAX_IMAGE_SIZE
           && pixels->lineStride >= pixels->width && pixels->lineStride <= KXCanvas::MAX_IMAGE_SIZE;
}
} // namespace

KXCanvas::KXCanvas (KXCore* c, int width, int height)
    : KXDisplayComponent (c)
{
    setSize (juce::jlimit (0, MAX_IMAGE_SIZE, width), juce::jlimit (0, MAX_IMAGE_SIZE, height));
    setTransform (juce::AffineTransform());
    wantsMouseNotifications = true;
}

KXCanvas::~KXCanvas() = default;

//==============================================================================
void KXCanvas::SetHighDensity (bool shouldBeHighDensity)
{
    highDensity.store (shouldBeHighDensity);
    if (! ThreadRules::IsMessageThread())
    {
        // Set before the hand-over is marked, so that the message thread finds it when it gets to
        // ApplyHandOvers.
        transformPending.store (true);
        MarkHandOver();
        return;
    }
    setTransform (highDensity ? juce::AffineTransform::scale (HIGH_DENSITY_SCALE) : juce::AffineTransform());
}

void KXCanvas::ApplyHandOvers()
{
    // On the message thread SetHighDensity takes its direct branch, so this sets the transform and
    // does not mark another hand-over.
    if (transformPending.exchange (false))
        SetHighDensity (highDensity.load());
}

void KXCanvas::SetSize (int width, int height)
{
    width = juce::jlimit (0, MAX_IMAGE_SIZE, width);
    height = juce::jlimit (0, MAX_IMAGE_SIZE, height);
    setSize (width, height);
    setTransform (highDensity ? juce::AffineTransform::scale (HIGH_DENSITY_SCALE) : juce::AffineTransform());
    // Bounds are measured before the transform: 300 x 200 becomes 600 x 400, which the half scale
    // shows as 300 x 200 again.
    if (highDensity)
        setSize (width * HIGH_DENSITY_FACTOR, height * HIGH_DENSITY_FACTOR);
}

void KXCanvas::SetPosition (int x, int y)
{
    if (! ThreadRules::IsMessageThread())
    {
        KXComponent::SetPosition (x, y);
        return;
    }
    // The half scale works from the parent's origin and so halves the position as well: (50, 20)
    // is set as (100, 40) and appears at (50, 20).
    const int factor = highDensity ? HIGH_DENSITY_FACTOR : 1;
    setTopLeftPosition (x * factor, y * factor);
}

// The object deletes itself, so it must have been created with new and must not be used after this
// call.
void KXCanvas::Destroy()
{
    skin.UnloadSkin();
    delete this;
}

//==============================================================================
void KXCanvas::paint (juce::Graphics& g)
{
    auto* record = static_cast<ModuleCanvas*> (moduleComponent);
    if (record == nullptr)
        return;

    // The request starts at the origin, not at the clip: a clip at (40, 10) of 100 x 50 asks for
    // 140 x 60 pixels. The image can therefore be drawn at (0, 0), and the clip cuts off the rest.
    const auto clip = g.getClipBounds();
    const auto* pixels = record->GetImage (0, 0, clip.getRight(), clip.getBottom());
    if (! Usable (pixels) || clip.isEmpty())
        return;

    // The image's reference count frees the wrapper when painting ends; the pixels themselves stay
    // the module's.
    const juce::Image image (juce::ImagePixelData::Ptr (
        new BorrowedPixels (pixels->pixels, pixels->width, pixels->height, pixels->lineStride)));
    g.setOpacity (1.0f);
    g.drawImageAt (image, 0, 0);
}
