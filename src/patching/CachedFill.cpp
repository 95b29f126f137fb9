#include "patching/CachedFill.h"

#include <algorithm>
#include <limits>

namespace
{
using SoftwareState = juce::RenderingHelpers::SoftwareRendererSavedState;

/** The software renderer keeps its current clip, transform, fill and target image in a protected stack of saved
    states; a member pointer taken through a derived class reaches it without changing the renderer. Never made. */
struct SoftwareRendererAccess : juce::LowLevelGraphicsSoftwareRenderer
{
    static SoftwareState& CurrentState (juce::LowLevelGraphicsSoftwareRenderer& renderer)
    {
        return *(renderer.*&SoftwareRendererAccess::stack);
    }
};

constexpr int MAX_SPAN_WIDTH = std::numeric_limits<juce::uint16>::max();
constexpr int FULL_LEVEL = 255;
} // namespace

/** Takes down the calls `juce::EdgeTable::iterate` makes, row by row. */
class CachedFill::Recorder
{
public:
    explicit Recorder (CachedFill& target) : fill (target) {}

    void setEdgeTableYPos (int y)
    {
        // Rows without pixels are not announced: they start (and end) where the next row starts.
        while ((int) fill.rowStarts.size() <= y - fill.area.getY())
            fill.rowStarts.push_back ((int) fill.spans.size());
    }
    void handleEdgeTablePixel (int x, int level) { fill.spans.push_back ({ x, 1, (juce::uint8) level, true }); }
    void handleEdgeTablePixelFull (int x) { fill.spans.push_back ({ x, 1, (juce::uint8) FULL_LEVEL, true }); }
    void handleEdgeTableLine (int x, int width, int level)
    {
        // A run split in two gives the same pixels.
        for (; width > MAX_SPAN_WIDTH; x += MAX_SPAN_WIDTH, width -= MAX_SPAN_WIDTH)
            fill.spans.push_back ({ x, (juce::uint16) MAX_SPAN_WIDTH, (juce::uint8) level, false });
        fill.spans.push_back ({ x, (juce::uint16) width, (juce::uint8) level, false });
    }
    void handleEdgeTableLineFull (int x, int width) { handleEdgeTableLine (x, width, FULL_LEVEL); }

private:
    CachedFill& fill;
};

/** Plays the recorded calls back to a filler, inside one clip rectangle. */
class CachedFill::Replay
{
public:
    Replay (const CachedFill& source, juce::Rectangle<int> clipRectangle) : fill (source), clip (clipRectangle) {}

    template <class Filler>
    void iterate (Filler& filler) const noexcept
    {
        const int top = std::max (clip.getY(), fill.area.getY());
        const int bottom = std::min (clip.getBottom(), fill.area.getY() + (int) fill.rowStarts.size() - 1);
        const int left = clip.getX(), right = clip.getRight();
        for (int y = top; y < bottom; ++y)
        {
            const auto row = (size_t) (y - fill.area.getY());
            const auto* span = fill.spans.data() + fill.rowStarts[row];
            const auto* end = fill.spans.data() + fill.rowStarts[row + 1];
            if (span == end)
                continue;
            filler.setEdgeTableYPos (y);
            for (; span != end; ++span)
            {
                if (span->isPixel)
                {
                    if (span->x < left || span->x >= right)
                        continue;
                    if (span->level == FULL_LEVEL)
                        filler.handleEdgeTablePixelFull (span->x);
                    else
                        filler.handleEdgeTablePixel (span->x, span->level);
                    continue;
                }
                const int x = std::max (span->x, left);
                const int width = std::min (span->x + (int) span->width, right) - x;
                if (width > 0)
                    filler.handleEdgeTableLine (x, width, span->level);
            }
        }
    }

private:
    const CachedFill& fill;
    const juce::Rectangle<int> clip;
};

CachedFill::CachedFill (juce::Path outline)
    : path (std::move (outline))
{
}

juce::Rectangle<int> CachedFill::ScanArea (const juce::AffineTransform& deviceTransform) const
{
    // One pixel more on each side: no edge is clamped at the border, so a clip applied afterwards only removes pixels.
    return path.getBoundsTransformed (deviceTransform).getSmallestIntegerContainer().expanded (1);
}

void CachedFill::FillScanned (SoftwareState& state) const
{
    if (state.clip->clipRegionIntersects (area))
        state.fillShape (*new SoftwareState::EdgeTableRegionType (area, path, transform), false);
}

void CachedFill::Scan()
{
    spans.clear();
    rowStarts.clear();
    const juce::EdgeTable table (area, path, transform);
    Recorder recorder (*this);
    table.iterate (recorder);
    recorder.setEdgeTableYPos (area.getBottom());
    spans.shrink_to_fit();
    rowStarts.shrink_to_fit();
    isScanned = true;
}

void CachedFill::Prepare (const juce::AffineTransform& deviceTransform)
{
    if (path.isEmpty() || ! NeedsPreparing (deviceTransform))
        return;
    hasFilled = true;
    transform = deviceTransform;
    area = ScanArea (deviceTransform);
    Scan();
}

bool CachedFill::NeedsPreparing (const juce::AffineTransform& deviceTransform) const
{
    return ! path.isEmpty() && (! hasFilled || ! isScanned || deviceTransform != transform);
}

bool CachedFill::DeviceTransformOf (juce::Graphics& g, juce::AffineTransform& deviceTransform)
{
    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
    if (renderer == nullptr)
        return false;
    deviceTransform = SoftwareRendererAccess::CurrentState (*renderer).transform.getTransform();
    return true;
}

void CachedFill::Fill (juce::Graphics& g)
{
    if (path.isEmpty())
        return;
    auto* renderer = dynamic_cast<juce::LowLevelGraphicsSoftwareRenderer*> (&g.getInternalContext());
    if (renderer == nullptr)
    {
        g.fillPath (path);
        return;
    }
    auto& state = SoftwareRendererAccess::CurrentState (*renderer);
    if (state.clip == nullptr)
        return;

    const auto now = state.transform.getTransform();
    if (! hasFilled || now != transform)
    {
        // A shape filled once is often never filled again unchanged (a cable on the move): its scan lines are kept
        // from its second fill on.
        hasFilled = true;
        isScanned = false;
        transform = now;
        area = ScanArea (now);
        FillScanned (state);
        return;
    }
    auto* rectangles = dynamic_cast<SoftwareState::RectangleListRegionType*> (state.clip.get());
    if (rectangles == nullptr || ! state.fillType.isColour())
    {
        FillScanned (state);
        return;
    }
    if (! isScanned)
        Scan();
    if (! rectangles->clip.intersectsRectangle (area))
        return;

    // As the renderer fills a colour; the rectangles of a clip do not overlap.
    const juce::Image::BitmapData pixels (state.image, juce::Image::BitmapData::readWrite);
    const auto colour = state.fillType.colour.getPixelARGB();
    namespace fillers = juce::RenderingHelpers::EdgeTableFillers;
    for (const auto& rectangle : rectangles->clip)
    {
        if (! rectangle.intersects (area))
            continue;
        Replay replay (*this, rectangle);
        switch (pixels.pixelFormat)
        {
            case juce::Image::ARGB:
                fillers::renderSolidFill (replay, pixels, colour, false, (juce::PixelARGB*) nullptr);
                break;
            case juce::Image::RGB:
                fillers::renderSolidFill (replay, pixels, colour, false, (juce::PixelRGB*) nullptr);
                break;
            case juce::Image::SingleChannel:
            case juce::Image::UnknownFormat:
            default:
                fillers::renderSolidFill (replay, pixels, colour, false, (juce::PixelAlpha*) nullptr);
                break;
        }
    }
}
