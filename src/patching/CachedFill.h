#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** A filled outline that keeps the runs of pixels the software renderer's scan conversion gives it: filled again under
    the same transform with a colour inside rectangles, it replays them and skips the conversion, which is most of the
    cost of filling a long thin shape. The pixels are those of `juce::Graphics::fillPath`. Other renderers take
    `fillPath`; other clips and fills are scanned again on each fill. Message thread (it is painted). */
class CachedFill
{
public:
    CachedFill() = default;
    explicit CachedFill (juce::Path outline);
    CachedFill (CachedFill&&) = default;
    CachedFill& operator= (CachedFill&&) = default;

    bool IsEmpty() const { return path.isEmpty(); }
    const juce::Path& GetPath() const { return path; }

    /** Fills the outline with the context's current fill. */
    void Fill (juce::Graphics& g);

    /** Keeps the scan lines of the outline under `deviceTransform` now, so that the next fill under it replays them.
        Touches nothing but this object: fills of different objects may be prepared on different threads. */
    void Prepare (const juce::AffineTransform& deviceTransform);
    /** Whether `Prepare` would scan the outline again for `deviceTransform`. */
    bool NeedsPreparing (const juce::AffineTransform& deviceTransform) const;

    /** The device transform of a software renderer's context; false for any other context. */
    static bool DeviceTransformOf (juce::Graphics& g, juce::AffineTransform& deviceTransform);

private:
    /** One call of the scan converter to its filler: a pixel or a run of pixels at one coverage level. */
    struct Span
    {
        int x = 0;
        juce::uint16 width = 0;
        juce::uint8 level = 0;
        bool isPixel = false;
    };
    class Recorder;
    class Replay;

    using SoftwareState = juce::RenderingHelpers::SoftwareRendererSavedState;

    juce::Rectangle<int> ScanArea (const juce::AffineTransform& deviceTransform) const;
    /** Scans the outline within `area` for this fill alone and fills it through the renderer, whatever the clip and
        the fill. */
    void FillScanned (SoftwareState& state) const;
    /** Keeps the spans of the outline under `transform`. */
    void Scan();

    juce::Path path;
    /** The spans of each row of `area`, in device pixels under `transform`; row y starts at rowStarts[y - top]. */
    std::vector<Span> spans;
    std::vector<int> rowStarts;
    juce::Rectangle<int> area;
    juce::AffineTransform transform;
    /** hasFilled: filled under `transform` at least once; isScanned: `spans` hold its scan lines. */
    bool hasFilled = false, isScanned = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CachedFill)
};
