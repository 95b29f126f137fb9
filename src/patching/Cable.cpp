/*
 * Shapes, animates and paints one patch cable, a sagging quadratic curve between two jacks.
 * setJacks, Update and StretchCableDuringDragTo move the end points and call UpdatePath, which
 * sets the control point to aim for; BuildShownCurves then rebuilds the visible curves, at once or
 * from UpdateAnimation as the shown control point eases over. A rebuild raises curvesVersion,
 * which tells OutlinesNow that its cached strokes are stale when mypaint asks for them. Invalidate
 * is called before and after a change, so that both the old and the new place are repainted. The
 * signal dots run along the same main curve.
 */
#include "patching/Cable.h"

#include "core/KXCore.h"
#include "core/interface/KXModule.h"
#include "patching/CableMgr.h"
#include "patching/KXJack.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr float JACK_WIDTH_TO_THICKNESS = 0.25f;
constexpr float REST_SAG_DIVISOR = 5.0f;
constexpr float DRAGGED_SAG = 0.1f;
constexpr float EASE_FRACTION = 0.15f;
// Easing covers a fraction of what remains and so would never arrive; within this distance the
// curve jumps to its target and the repainting ends.
constexpr float SNAP_DISTANCE = 2.0f;
constexpr float THREE_D_NARROWING = 5.0f;
constexpr float DARKER_UNDER_STROKE = 0.4f;
constexpr float SHADOW_OPACITY = 0.15f;
constexpr float PLUG_MARGIN = 3.0f;
constexpr float PLUG_CENTRE_FRACTION = 0.3f;

// The ends of the range are handled first, since a value outside 0 to 255 would wrap in the cast.
// An opacity of 0.15 gives 38.
juce::uint8 AlphaFor (float opacity)
{
    if (opacity <= 0.0f)
        return 0;
    if (opacity >= 1.0f)
        return 255;
    return (juce::uint8) juce::roundToInt (opacity * 255.0f);
}

/** Integer bounds of a curve grown by the truncated thickness: left and top to the nearest integer. */
juce::Rectangle<int> GrownBounds (const juce::Path& path, float thickness)
{
    // A thickness of 4.7 grows the box by 4 on each side. A stroke reaches only half its width
    // from the curve, so the rest leaves room for rounding.
    const auto b = path.getBounds();
    const int t = (int) thickness;
    return { juce::roundToInt (b.getX()) - t, juce::roundToInt (b.getY()) - t,
             std::max (0, juce::roundToInt (b.getWidth()) + 2 * t), std::max (0, juce::roundToInt (b.getHeight()) + 2 * t) };
}

juce::PathStrokeType CableStroke (float width)
{
    return { width, juce::PathStrokeType::mitered, juce::PathStrokeType::butt };
}

/** Longest straight piece a stroked curve is cut into, in pixels; the pieces stay well within a tenth of a pixel of
    the curve at the cables' bends. */
constexpr float STROKE_PIECE_LENGTH = 6.0f;
constexpr int MAX_STROKE_PIECES = 256;

/** The start, control and end point of a path that is exactly one quadratic curve; false for any other path. */
bool QuadraticOf (const juce::Path& path, juce::Point<float>& start, juce::Point<float>& control, juce::Point<float>& end)
{
    juce::Path::Iterator it (path);
    if (! it.next() || it.elementType != juce::Path::Iterator::startNewSubPath)
        return false;
    start = { it.x1, it.y1 };
    if (! it.next() || it.elementType != juce::Path::Iterator::quadraticTo)
        return false;
    control = { it.x1, it.y1 };
    end = { it.x2, it.y2 };
    // Anything after the curve, such as a closing line or a second piece, makes the path unfit.
    // The points may be written by then, so a caller uses them only on true.
    return ! it.next();
}

/** The butt-ended outline of a stroke of `width` along `curve`. A cable's curve is one quadratic: it is cut into
    straight pieces and each side offset by half the width along the curve's normal, a small polygon whose scan
    conversion is cheap. That is the general stroker's mitred outline without its cost, which is most of the cost of
    a moving cable. Any other path takes the general stroker. */
juce::Path StrokeOutline (const juce::Path& curve, float width)
{
    juce::Point<float> s, c, e;
    // The length of the two control legs is never less than the curve's own length and needs no
    // walk along it.
    const float reach = QuadraticOf (curve, s, c, e) ? s.getDistanceFrom (c) + c.getDistanceFrom (e) : 0.0f;
    juce::Path outline;
    // Written as a negated comparison so that NaN also takes the general stroker, as do curves of
    // a pixel or less and paths that are not one quadratic.
    if (! (reach > 1.0f) || ! std::isfinite (reach))
    {
        CableStroke (width).createStrokedPath (outline, curve);
        return outline;
    }

    // A reach of 100 pixels gives ceil (16.7) = 17 pieces. The lower limit of 2 keeps a bend in
    // short curves, and the upper one bounds the work for very long ones.
    const int pieces = juce::jlimit (2, MAX_STROKE_PIECES, (int) std::ceil (reach / STROKE_PIECE_LENGTH));
    const float half = width * 0.5f;
    // Along the chord where the curve's direction vanishes (a control point on an end).
    const auto chord = e - s;
    // One side goes straight into the outline; the other is kept here and appended backwards, so
    // that the two join into a single closed polygon.
    std::vector<juce::Point<float>> right ((size_t) pieces + 1);
    // Three floats per point, with a little to spare: 17 pieces make 36 points, or 108 floats, and
    // 114 are reserved.
    outline.preallocateSpace (3 * (2 * pieces + 4));
    for (int i = 0; i <= pieces; ++i)
    {
        const float t = (float) i / (float) pieces, u = 1.0f - t;
        const auto p = s * (u * u) + c * (2.0f * u * t) + e * (t * t);
        // Half the curve's derivative at t. Its length is divided out below, so only the direction
        // counts.
        auto d = (c - s) * u + (e - c) * t;
        float size = d.getDistanceFromOrigin();
        if (size < 1.0e-4f)
        {
            d = chord;
            size = d.getDistanceFromOrigin();
        }
        // When both ends coincide the chord is zero as well. A zero normal then pinches the
        // outline to the curve's point instead of dividing by zero.
        const auto normal = size > 0.0f ? juce::Point<float> (-d.y, d.x) * (half / size) : juce::Point<float>();
        if (i == 0)
            outline.startNewSubPath (p + normal);
        else
            outline.lineTo (p + normal);
        right[(size_t) i] = p - normal;
    }
    for (int i = pieces; i >= 0; --i)
        outline.lineTo (right[(size_t) i]);
    outline.closeSubPath();
    return outline;
}
} // namespace

Cable::Cable (CableMgr& manager, KXCore* c)
    : KXComponent (c, nullptr),
      owner (manager),
      colour (manager.CableColor())
{
}

Cable::~Cable()
{
    // The module is loaded once into a local, so the pointer tested is the one called. It is told
    // before the cable is gone, because it is handed the cable's moduleCable.
    if (auto* module = core != nullptr ? core->mModule.load() : nullptr; module != nullptr && moduleCable != nullptr)
        module->CableDeleted (moduleCable);
    moduleCable = nullptr;
}

// The cable must have been made with new, and the caller must not touch it after this call.
void Cable::Destroy()
{
    delete this;
}

//==============================================================================
KXJack* Cable::getJack1 (bool refresh)
{
    // The cache is not tied to jackId1: after the id changes, the old jack is returned until a
    // call with `refresh` looks it up again. That is why setJacks refreshes both before and after
    // it sets the ids.
    auto* cached = dynamic_cast<KXJack*> (cachedJack1.get());
    if (cached == nullptr || refresh)
    {
        cached = owner.FindJack (jackId1);
        cachedJack1 = cached;
    }
    return cached;
}

KXJack* Cable::getJack2 (bool refresh)
{
    auto* cached = dynamic_cast<KXJack*> (cachedJack2.get());
    if (cached == nullptr || refresh)
    {
        cached = owner.FindJack (jackId2);
        cachedJack2 = cached;
    }
    return cached;
}

// Gives the centre in the owner's coordinates. A jack 15 pixels wide has its centre at 7.5 with
// `floatHalves` and at 7 without.
juce::Point<float> Cable::JackCentre (KXJack& jack, bool floatHalves) const
{
    const auto topLeft = owner.getLocalPoint (&jack, juce::Point<int>());
    if (floatHalves)
        return topLeft.toFloat() + juce::Point<float> ((float) jack.getWidth() * 0.5f, (float) jack.getHeight() * 0.5f);
    return (topLeft + juce::Point<int> (jack.getWidth() / 2, jack.getHeight() / 2)).toFloat();
}

// A jack 24 pixels wide with a preference of 1 gives 6. The value is not limited here; callers
// clamp it to MIN_THICKNESS and MAX_THICKNESS.
float Cable::ThicknessFor (KXJack& jack) const
{
    return (float) jack.getWidth() * JACK_WIDTH_TO_THICKNESS * (float) owner.Prefs().CableThickness;
}

// Binds both ends by jack id, 0 meaning a free end. It returns false only when both jacks exist
// and have the same jackType, and the cable then ends with both ids 0.
bool Cable::setJacks (juce::int64 id1, juce::int64 id2, bool undoable)
{
    // The old jacks have to be found before the ids are overwritten, or there would be no way left
    // to pull their plugs.
    auto* old1 = getJack1 (true);
    auto* old2 = getJack2 (true);
    if (id1 == 0 || id2 == 0)
    {
        if (old1 != nullptr)
            old1->SetCable (0, undoable);
        if (old2 != nullptr)
            old2->SetCable (0, undoable);
    }

    jackId1 = id1;
    jackId2 = id2;
    auto* j1 = getJack1 (true);
    auto* j2 = getJack2 (true);

    if (j1 != nullptr && j2 != nullptr && j1->jackType == j2->jackType)
    {
        // Only this cable's own plugs are pulled: a jack holding another cable keeps it.
        if (j1->cableId == id)
            j1->SetCable (0, undoable);
        if (j2->cableId == id)
            j2->SetCable (0, undoable);
        jackId1 = jackId2 = 0;
        owner.CablesChanged();
        return false;
    }

    // An end without a jack keeps its present place.
    auto new1 = endPoint1, new2 = endPoint2;
    float newThickness = thickness;
    if (j1 != nullptr)
    {
        new1 = JackCentre (*j1, true);
        j1->SetCable (id, undoable);
        type = CableMgr::CableTypeFor (j1->jackType);
        newThickness = ThicknessFor (*j1);
    }
    if (j2 != nullptr)
    {
        new2 = JackCentre (*j2, true);
        j2->SetCable (id, undoable);
        type = CableMgr::CableTypeFor (j2->jackType);
        // The thinner jack decides: 6 and 4 give 4. With no first jack, the cable's present
        // thickness takes part in the minimum instead.
        newThickness = std::min (newThickness, ThicknessFor (*j2));
    }
    thickness = juce::jlimit (MIN_THICKNESS, MAX_THICKNESS, newThickness);

    if (j1 != nullptr && j2 != nullptr)
    {
        lastConnectedId1 = j1->id;
        lastConnectedId2 = j2->id;
        // Dots of an earlier connection go before the direction is set, since they would otherwise
        // run on under the new one.
        ClearAnyAnts();
        // An odd jackType at the first jack sends the dots from end 1 to end 2, an even one the
        // other way.
        dotDirection = (j1->jackType & 1) != 0 ? 1.0f : -1.0f;
        if (new1 != endPoint1 || new2 != endPoint2)
        {
            Invalidate();
            endPoint1 = new1;
            endPoint2 = new2;
            // Back to the full sag, which a drag had lowered to DRAGGED_SAG.
            sag = 1.0f;
            UpdatePath (true);
            Invalidate();
            // With animated cables, UpdatePath (true) sets only the target once curves exist. This
            // forced step begins the movement at once, without waiting for moveDelay.
            UpdateAnimation (true);
        }
        beingDragged = false;
    }
    owner.CablesChanged();
    return true;
}

// Follows the jacks after they have moved. Equal end points end the call early, so `force` is
// needed when something else that shapes the curve has changed. `animate` lets the curve ease to
// its new rest instead of being rebuilt here.
void Cable::Update (bool animate, bool force)
{
    auto* j1 = getJack1 (false);
    auto* j2 = getJack2 (false);
    const auto new1 = j1 != nullptr ? JackCentre (*j1, false) : endPoint1;
    const auto new2 = j2 != nullptr ? JackCentre (*j2, false) : endPoint2;
    if (! force && new1 == endPoint1 && new2 == endPoint2)
        return;
    // Must come before the end points change: it marks the area of the curve as last drawn.
    Invalidate();
    endPoint1 = new1;
    endPoint2 = new2;
    UpdatePath (animate);
    Invalidate();
}

void Cable::UpdatePath (bool force)
{
    auto& prefs = owner.Prefs();
    restCurve.clear();

    // Measured again on each call, as a jack's size or the preference may have changed. With a
    // free end the thickness from setJacks stays.
    if (jackId1 != 0 && jackId2 != 0)
    {
        float t = thickness;
        if (auto* j1 = getJack1 (false))
            t = ThicknessFor (*j1);
        if (auto* j2 = getJack2 (false))
            t = std::min (t, ThicknessFor (*j2));
        thickness = juce::jlimit (MIN_THICKNESS, MAX_THICKNESS, t);
    }

    const float distance = endPoint1.getDistanceFrom (endPoint2);
    // The y axis points down, so the larger y is the lower end. Ends at (0, 100) and (300, 100)
    // with a sag of 1 put the control point at (150, 160), and the curve's lowest point at 130;
    // the drag's sag of 0.1 puts the control point at 106.
    restControl = { endPoint1.x + (endPoint2.x - endPoint1.x) * 0.5f,
                    (float) (int) std::max (endPoint1.y, endPoint2.y) + (float) (int) distance * sag / REST_SAG_DIVISOR };
    restCurve.startNewSubPath (endPoint1);
    restCurve.quadraticTo (restControl, endPoint2);
    targetControl = restControl;

    if (! prefs.AnimateCables)
        shownControl = targetControl;
    else if (pathsBuilt && force)
    {
        // The animation timer eases the curve toward its new target.
        if (prefs.CableShadows)
        {
            shadowCurve = mainCurve;
            shadowCurve.applyTransform (juce::AffineTransform::translation (SHADOW_OFFSET, SHADOW_OFFSET));
        }
        // The version rises although mainCurve is unchanged, because the shadow may have been
        // replaced and its cached outline must be stroked anew.
        ++curvesVersion;
        // Leaves mainCurve and length as they were; the next UpdateAnimation step that moves the
        // control point rebuilds them with the new ends.
        return;
    }
    else if (shownControl == juce::Point<float>())
        shownControl = targetControl;

    BuildShownCurves();
    pathsBuilt = true;
}

void Cable::BuildShownCurves()
{
    auto& prefs = owner.Prefs();
    mainCurve.clear();
    mainCurve.startNewSubPath (endPoint1);
    mainCurve.quadraticTo (shownControl, endPoint2);
    // Measured before the under-stroke is built, which needs it to find its far end. The dots also
    // use it as the end of their way.
    length = mainCurve.getLength();

    underStrokeCurve.clear();
    if (prefs.b3DCables)
    {
        underStrokeCurve.startNewSubPath (PointAlongMain (UNDER_STROKE_INSET));
        // The limit of 0 keeps the distance from going negative on a cable shorter than the inset.
        underStrokeCurve.quadraticTo (shownControl, PointAlongMain (std::max (length - UNDER_STROKE_INSET, 0.0f)));
    }

    shadowCurve.clear();
    if (prefs.CableShadows)
    {
        shadowCurve = mainCurve;
        shadowCurve.applyTransform (juce::AffineTransform::translation (SHADOW_OFFSET, SHADOW_OFFSET));
    }
    ++curvesVersion;
}

juce::Point<float> Cable::PointAlongMain (float distance) const
{
    return mainCurve.getPointAlongPath (distance);
}

// One animation step per call. `force` skips the waiting time but leaves the counter as it is.
void Cable::UpdateAnimation (bool force)
{
    auto& prefs = owner.Prefs();
    if (! prefs.AnimateCables && ! prefs.CablesMoveAway)
    {
        moveDelay = 0;
        return;
    }
    if (shownControl == targetControl)
        return;
    if (moveDelay > 0 && ! force)
    {
        // The delay counts calls, not milliseconds, and runs only while the curve is away from its
        // target.
        --moveDelay;
        return;
    }

    Invalidate();
    const float d = shownControl.getDistanceFrom (targetControl);
    if (! prefs.AnimateCables || d <= SNAP_DISTANCE)
        shownControl = targetControl;
    else
        shownControl += (targetControl - shownControl) * EASE_FRACTION;
    BuildShownCurves();
    Invalidate();
}

// `position` is the loose end in the owner's coordinates, as it is compared and joined with
// JackCentre. The first jack, when there is one, is the fixed end, otherwise the second; with
// neither, nothing moves.
void Cable::StretchCableDuringDragTo (juce::Point<float> position)
{
    moveDelay = 0;
    juce::Point<float> new1, new2;
    if (auto* j1 = getJack1 (true))
    {
        new1 = JackCentre (*j1, false);
        new2 = position;
    }
    else if (auto* j2 = getJack2 (false))
    {
        new1 = position;
        new2 = JackCentre (*j2, false);
    }
    else
        return;

    if (new1 == endPoint1 && new2 == endPoint2)
        return;
    beingDragged = true;
    Invalidate();
    sag = DRAGGED_SAG;
    endPoint1 = new1;
    endPoint2 = new2;
    // Without `force` the curves are rebuilt at once, so the loose end keeps up with the drag
    // while an animated control point trails behind.
    UpdatePath (false);
    Invalidate();
}

//==============================================================================
void Cable::InvalidateArea (juce::Rectangle<int> area)
{
    // A cable being dragged is repainted on the drag layer, any other on the cable layer. The same
    // rectangle is used for both, so the two layers must share their coordinates.
    auto& dragLayer = owner.GetDragLayer();
    if (owner.draggedCable.get() == this || (! dragLayer.cables.isEmpty() && dragLayer.cables.contains (this)))
    {
        const auto clipped = area.getIntersection (dragLayer.getLocalBounds());
        if (! clipped.isEmpty())
            dragLayer.repaint (clipped);
    }
    else
        owner.GetCableLayer().InvalidateRect (area);
}

void Cable::Invalidate()
{
    auto area = GrownBounds (mainCurve, thickness);
    if (! shadowCurve.isEmpty())
        area = area.expanded ((int) SHADOW_OFFSET);
    InvalidateArea (area);
    // mypaint skips a cable whose `bounds` miss the clip, so a changed curve needs a call here
    // afterwards or it may not be drawn at its new place.
    bounds = area;

    if (owner.PlugImageFor (type) != nullptr)
    {
        const int w = CableMgr::PlugSize (type), h = w;
        // The curve's two ends; its end is where the path stops, without walking along it.
        for (const auto p : { PointAlongMain (0.0f), mainCurve.getCurrentPosition() })
        {
            // A pixel is added on each side: a plug size of 20 gives a square of 22 that starts 11
            // left of and above the end.
            InvalidateArea ({ (int) (p.x - (float) (w / 2) - 1.0f), (int) (p.y - (float) (h / 2) - 1.0f), w + 2, h + 2 });
        }
    }

    if (owner.Prefs().bSignalAnimationOn && jackId1 != 0 && jackId2 != 0)
        RepaintDots();
}

juce::Rectangle<int> Cable::getBounds (bool) const
{
    auto area = GrownBounds (mainCurve, thickness);
    if (! shadowCurve.isEmpty())
        area = area.getUnion (shadowCurve.getBounds().getSmallestIntegerContainer());
    // Half a plug sticks out beyond a curve's end, so the box grows by that much. The `bounds`
    // member leaves the plugs out.
    if (owner.PlugImageFor (type) != nullptr)
        area = area.expanded (CableMgr::PlugSize (type) / 2, CableMgr::PlugSize (type) / 2);
    return area;
}

void Cable::RepaintDots()
{
    // A thickness of 8 gives a radius of 2 and a square of 6 around the dot, with a pixel to spare
    // on each side. The dots' stored x and y are used, so a call before moving them clears the old
    // places.
    const int r = std::max (1, (int) (thickness * 0.25f));
    auto& layer = owner.GetSignalLayer();
    for (const auto& dot : dots)
        layer.repaint ((int) dot.x - r - 1, (int) dot.y - r - 1, 2 * r + 2, 2 * r + 2);
}

void Cable::RepaintMultiJackOf (KXJack* jack)
{
    // A plain jack draws the plug on itself; a multi-jack's platter shows its plugs too.
    if (jack == nullptr)
        return;
    jack->repaint();
    if (auto* parent = jack->getParentComponent(); parent != nullptr && parent != owner.getParentComponent())
        parent->repaint();
}

void Cable::SetColor (juce::Colour newColour)
{
    colour = newColour;
    // The cached outlines stay valid, since they hold shapes only and the colour is applied while
    // painting.
    Invalidate();
    RepaintMultiJackOf (getJack1 (false));
    RepaintMultiJackOf (getJack2 (false));
    owner.CablesChanged();
}

//==============================================================================
Cable::Outlines& Cable::OutlinesNow()
{
    const auto& prefs = owner.Prefs();
    // These four values decide the shape of the strokes. Anything new that affects it has to be
    // compared here and in NeedsPreparing, and stored below. Thickness stands apart from the
    // version because setJacks can change it without rebuilding the curves.
    if (outlines.curvesVersion == curvesVersion && outlines.thickness == thickness && outlines.threeD == prefs.b3DCables
        && outlines.shadows == prefs.CableShadows)
        return outlines;

    auto stroke = [] (float width, const juce::Path& curve) { return CachedFill (StrokeOutline (curve, width)); };
    // Starts from nothing, so a stroke that is now switched off stays empty and adds nothing to
    // the area.
    outlines = {};
    if (prefs.CableShadows && ! shadowCurve.isEmpty())
        outlines.shadow = stroke (thickness, shadowCurve);
    float width = thickness;
    if (prefs.b3DCables)
    {
        outlines.underStroke = stroke (width, underStrokeCurve);
        // A thickness of 8 leaves a main stroke of 3 over an under-stroke of 8, so 2.5 pixels of
        // the darker colour show on either side.
        width -= THREE_D_NARROWING;
    }
    if (width > 0.0f)
        outlines.main = stroke (width, mainCurve);
    for (const auto* outline : { &outlines.shadow, &outlines.underStroke, &outlines.main })
        if (! outline->IsEmpty())
            outlines.area = outlines.area.getUnion (outline->GetPath().getBounds().getSmallestIntegerContainer());
    outlines.curvesVersion = curvesVersion;
    outlines.thickness = thickness;
    outlines.threeD = prefs.b3DCables;
    outlines.shadows = prefs.CableShadows;
    return outlines;
}

// Makes the same comparison as OutlinesNow but rebuilds nothing, then asks whether a fill still
// lacks its preparation for this transform.
bool Cable::NeedsPreparing (const juce::AffineTransform& deviceTransform) const
{
    const auto& prefs = owner.Prefs();
    if (mainCurve.isEmpty())
        return false;
    if (outlines.curvesVersion != curvesVersion || outlines.thickness != thickness || outlines.threeD != prefs.b3DCables
        || outlines.shadows != prefs.CableShadows)
        return true;
    for (const auto* fill : { &outlines.shadow, &outlines.underStroke, &outlines.main })
        if (fill->NeedsPreparing (deviceTransform))
            return true;
    return false;
}

// Strokes stale outlines and prepares the fills for the transform ahead of painting, so that
// mypaint finds them done.
void Cable::PrepareOutlines (const juce::AffineTransform& deviceTransform)
{
    if (mainCurve.isEmpty())
        return;
    auto& strokes = OutlinesNow();
    for (auto* fill : { &strokes.shadow, &strokes.underStroke, &strokes.main })
        fill->Prepare (deviceTransform);
}

void Cable::mypaint (juce::Graphics& g, float opacity)
{
    const auto clip = g.getClipBounds();
    if (clip.isEmpty() || ! clip.intersects (bounds) || mainCurve.isEmpty())
        return;

    // Strokes of width 0 or less draw nothing: with the 3D look a thin cable shows its darker under-stroke alone.
    auto& strokes = OutlinesNow();
    // A second, closer test: `bounds` are grown roughly around the curve, while this area comes
    // from the stroked outlines themselves.
    if (! clip.intersects (strokes.area))
        return;
    const auto alpha = AlphaFor (opacity);
    // The order matters: the shadow lies lowest, the darker under-stroke over it and the main
    // colour on top.
    if (! strokes.shadow.IsEmpty())
    {
        g.setColour (juce::Colours::black.withAlpha (AlphaFor (SHADOW_OPACITY * opacity)));
        strokes.shadow.Fill (g);
    }
    if (! strokes.underStroke.IsEmpty())
    {
        g.setColour (colour.darker (DARKER_UNDER_STROKE).withAlpha (alpha));
        strokes.underStroke.Fill (g);
    }
    if (! strokes.main.IsEmpty())
    {
        g.setColour (colour.withAlpha (alpha));
        strokes.main.Fill (g);
    }
}

void Cable::paintPlugEnds (juce::Graphics& g, bool end1, bool end2, bool inJackSpace)
{
    auto* plug = owner.PlugImageFor (type);
    if (g.getClipBounds().isEmpty() || mainCurve.isEmpty() || plug == nullptr)
        return;

    struct End
    {
        bool drawn = false;
        KXJack* jack = nullptr;
        juce::Point<float> point;
        float outer = 0.0f, inner = 0.0f;
    };
    const float defaultOuter = (float) CableMgr::PlugSize (type) * 0.5f - PLUG_MARGIN;
    End ends[2] { { end1, getJack1 (false), endPoint1 }, { end2, getJack2 (false), endPoint2 } };

    for (auto& end : ends)
        if (end.jack != nullptr)
        {
            end.outer = (float) end.jack->getWidth();
            end.inner = (float) end.jack->plugCentreSize;
        }
    for (int i = 0; i < 2; ++i)
    {
        auto& end = ends[i];
        const auto& other = ends[1 - i];
        if (end.jack != nullptr)
            continue;
        // A free end takes the sizes of the plug at the other end, so both look alike during a
        // drag, but only if that plug is drawn in this call. Otherwise the image size decides: a
        // plug size of 30 gives 12 outside and 3.6 inside.
        if (other.drawn && other.jack != nullptr)
        {
            end.outer = other.outer;
            end.inner = other.inner;
        }
        else
        {
            end.outer = defaultOuter;
            end.inner = PLUG_CENTRE_FRACTION * defaultOuter;
        }
    }
    // Each point moves into its own jack's coordinates, so a caller painting on a jack should ask
    // for that jack's end alone. A free end stays in the owner's coordinates.
    if (inJackSpace)
    {
        if (ends[0].jack != nullptr)
            ends[0].point = ends[0].jack->getLocalPoint (&owner, ends[0].point + juce::Point<float> (0.5f, 0.5f));
        if (ends[1].jack != nullptr)
            ends[1].point = ends[1].jack->getLocalPoint (&owner, ends[1].point);
    }

    for (const auto& end : ends)
        if (end.drawn)
            plug->drawWithin (g, juce::Rectangle<float> (end.outer, end.outer).withCentre (end.point),
                              juce::RectanglePlacement::centred | juce::RectanglePlacement::onlyReduceInSize, 1.0f);

    // The rim has five sixths of each colour part, so 240 becomes 200. The product is computed as
    // int and cannot overflow the byte.
    const auto outline = juce::Colour::fromRGBA ((juce::uint8) (colour.getRed() * 5 / 6),
                                                 (juce::uint8) (colour.getGreen() * 5 / 6),
                                                 (juce::uint8) (colour.getBlue() * 5 / 6), colour.getAlpha());
    for (const auto& end : ends)
        if (end.drawn)
        {
            const auto circle = juce::Rectangle<float> (end.inner, end.inner).withCentre (end.point);
            g.setColour (colour);
            g.fillEllipse (circle);
            g.setColour (outline);
            g.drawEllipse (circle, owner.Prefs().b3DCables ? 0.25f * end.inner : 1.0f);
        }
}

//==============================================================================
void Cable::UpdateSignalAnimation (bool advance)
{
    if (! advance || ! owner.Prefs().bSignalAnimationOn || jackId1 == 0 || jackId2 == 0)
        return;

    RepaintDots();
    // The speed is in pixels per second: 200 with a period of 20 ms moves a dot by 4 pixels.
    const float step = owner.Prefs().SignalDotSpeed / 1000.0f * (float) owner.dotPeriodMs;
    // Runs backwards so that erasing a dot does not shift one that is still to be visited.
    for (int i = (int) dots.size(); --i >= 0;)
    {
        auto& dot = dots[(size_t) i];
        if (dotDirection > 0.0f)
        {
            dot.distance += step;
            if (dot.distance > length)
            {
                dots.erase (dots.begin() + i);
                continue;
            }
        }
        else
        {
            dot.distance -= step;
            if (dot.distance < 0.0f)
            {
                dots.erase (dots.begin() + i);
                continue;
            }
        }
        // The place is stored with the dot, so that RepaintDots can find it again without walking
        // the curve.
        const auto p = PointAlongMain (dot.distance);
        dot.x = p.x;
        dot.y = p.y;
    }
    RepaintDots();
}

void Cable::ClearAnyAnts()
{
    if (dots.empty())
        return;
    // The repaint must come before the dots are cleared, since it takes their places from the
    // list.
    if (owner.Prefs().bSignalAnimationOn && jackId1 != 0 && jackId2 != 0)
        RepaintDots();
    dots.clear();
}

// A dot starts at the end it travels away from. Nothing is repainted here; the next
// UpdateSignalAnimation step does that.
void Cable::SpawnAnt()
{
    const float distance = dotDirection > 0.0f ? 0.0f : length;
    const auto p = PointAlongMain (distance);
    dots.push_back ({ distance, p.x, p.y });
}
