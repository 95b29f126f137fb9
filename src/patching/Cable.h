#pragma once

#include "gui/KXComponent.h"
#include "patching/CachedFill.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class CableMgr;
class KXJack;
class ModuleCable;

/** Kind of a cable: derived from a jack's type with its lowest bit cleared (2 MIDI, 4 polyphonic, else signal). */
enum TCableType : int
{
    CABLE_SIGNAL = 0,
    CABLE_MIDI = 1,
    CABLE_POLYPHONIC = 2
};

/** One patch cable between two jacks, known by their ids (0: a loose end). It tells the jacks (and through them the
    module) when it is plugged in or pulled out, owns its module-side cable object, and keeps the geometry it is
    drawn with: a quadratic curve sagging between its ends, a darker under-stroke, a shadow and the signal dots. It
    has no window: the cable layer and the drag layer draw it, each jack draws the plug on it. Owned by the cable
    manager. Message thread. */
class Cable : public KXComponent
{
public:
    /** A signal dot: its distance along the curve and its position. */
    struct TAntOnALog
    {
        float distance = 0.0f;
        float x = 0.0f;
        float y = 0.0f;
    };

    Cable (CableMgr& owner, KXCore* core);
    /** Gives the module its cable object back when a module is loaded. */
    ~Cable() override;

    /** Deletes the cable. */
    void Destroy() override;

    //==============================================================================
    /** The jack at each end, from the manager's registry; the last found is kept unless `refresh` is set or it has
        gone. None for a loose end or a jack that is not registered. */
    KXJack* getJack1 (bool refresh);
    KXJack* getJack2 (bool refresh);

    /** Plugs the cable into the jacks with these ids (0: a loose end). False, with both ends pulled out and both ids
        cleared, when both jacks exist and have the same type. */
    bool setJacks (juce::int64 id1, juce::int64 id2, bool undoable);

    /** Follows the jacks: end points at their centres; with `force` or a moved end the curve is rebuilt. */
    void Update (bool animate, bool force);
    /** Rebuilds the rest curve and the shown curve. */
    void UpdatePath (bool force);
    /** One animation tick: the shown control point eases toward its target. */
    void UpdateAnimation (bool force);
    /** While dragged: the loose end follows `position` (overlay coordinates). */
    void StretchCableDuringDragTo (juce::Point<float> position);

    /** Repaints the areas the cable occupies, its plug squares and dot squares. */
    void Invalidate();
    /** The area the cable draws in, shadow and plugs included. */
    juce::Rectangle<int> getBounds (bool unused = false) const;

    void SetColor (juce::Colour colour);

    /** Strokes shadow, under-stroke and cable at `opacity`. */
    void mypaint (juce::Graphics& g, float opacity);
    /** Whether the outlines must be stroked or scanned again before a software-rendered paint under
        `deviceTransform`. */
    bool NeedsPreparing (const juce::AffineTransform& deviceTransform) const;
    /** Strokes and scans the outlines for a software-rendered paint under `deviceTransform`. Touches only this
        cable's outlines (reads the settings): cables may be prepared on several threads while the message thread
        waits. */
    void PrepareOutlines (const juce::AffineTransform& deviceTransform);
    /** Draws the plugs of the chosen ends; `inJackSpace` draws in the jack's own coordinates. */
    void paintPlugEnds (juce::Graphics& g, bool end1, bool end2, bool inJackSpace);

    /** Moves the dots one dot period along the curve (only with `advance`). */
    void UpdateSignalAnimation (bool advance);
    /** Removes every dot. */
    void ClearAnyAnts();
    /** Adds a dot at the start of the curve for the dot direction. */
    void SpawnAnt();

    /** The point at `distance` along the main curve; the last point beyond the end. */
    juce::Point<float> PointAlongMain (float distance) const;

    //==============================================================================
    CableMgr& owner;
    /** The module's object for this cable (signal and polyphonic cables while a module makes them). */
    ModuleCable* moduleCable = nullptr;
    juce::int64 jackId1 = 0, jackId2 = 0;
    juce::int64 lastConnectedId1 = 0, lastConnectedId2 = 0;
    TCableType type = CABLE_SIGNAL;
    float thickness = 8.0f;
    juce::Rectangle<int> bounds { 0, 0, 10000000, 10000000 };
    juce::Point<float> endPoint1, endPoint2;
    bool beingDragged = false;
    bool pathsBuilt = false;
    juce::Colour colour;
    float dotDirection = 1.0f;
    std::vector<TAntOnALog> dots;
    juce::Path mainCurve, underStrokeCurve, restCurve, shadowCurve;
    float length = 0.0f;
    bool movedAside = false;
    bool pushedRight = false;
    int moveDelay = 0;
    juce::Point<float> shownControl, targetControl, restControl, nearestRestPoint;
    float sag = 1.0f;

    static constexpr float SHADOW_OFFSET = 7.0f;
    static constexpr float UNDER_STROKE_INSET = 3.0f;
    static constexpr float MIN_THICKNESS = 1.0f, MAX_THICKNESS = 16.0f;

private:
    /** The jack's centre in overlay coordinates; `floatHalves` adds half the size as floats, else integer halves. */
    juce::Point<float> JackCentre (KXJack& jack, bool floatHalves) const;
    /** The main curve through the shown control point, its length, the under-stroke and the shadow. */
    void BuildShownCurves();
    /** Passes an area to the drag layer when this cable is dragged, else to the cable layer. */
    void InvalidateArea (juce::Rectangle<int> area);
    void RepaintDots();
    void RepaintMultiJackOf (KXJack* jack);
    float ThicknessFor (KXJack& jack) const;

    /** The stroked outlines of the three curves with their scan lines, made again only when a curve, the thickness
        or the look changed: stroking and scan conversion are most of the cost of drawing a cable. */
    struct Outlines
    {
        CachedFill shadow, underStroke, main;
        /** The pixels the three outlines touch. */
        juce::Rectangle<int> area;
        int curvesVersion = -1;
        float thickness = 0.0f;
        bool threeD = false, shadows = false;
    };
    Outlines& OutlinesNow();

    juce::WeakReference<KXComponent> cachedJack1, cachedJack2;
    Outlines outlines;
    int curvesVersion = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Cable)
};
