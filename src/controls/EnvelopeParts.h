#pragma once

#include "gui/StateImage.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

/** Indexes a segment's five colour-and-thickness entries; the envelope draws with entry 0. */
enum TSegmentColorStates : int
{
    SEGMENT_NORMAL = 0,
    NUM_SEGMENT_STATES = 5
};

/** Draws a piece of envelope artwork for one state at the component's origin: the full set's vector art of that
    state, else the low-quality set's; raster art is not drawn. */
void PaintEnvelopeArt (juce::Graphics& g, const StateImage& image, ImageState state);

/** The width and height of an artwork's drawable for one state (full set first); 0 × 0 without one. */
juce::Rectangle<int> EnvelopeArtSize (const StateImage& image, ImageState state);

/** One piece of an envelope. */
class SegmentBase
{
public:
    virtual ~SegmentBase() = default;
    virtual void paint (juce::Graphics& g, TSegmentColorStates state) = 0;
};

/** A straight piece of the envelope. Its end point lies within its share of the width by `xValue` and at the
    height of `yValue` (or of its start, with `hold`); the envelope's geometry update places it. */
class LineSegment : public SegmentBase
{
public:
    explicit LineSegment (const juce::Uuid& id) : identifier (id) {}

    /** A line from start to end in the state's colour and thickness. */
    void paint (juce::Graphics& g, TSegmentColorStates state) override;

    juce::Point<float> startPoint, endPoint;
    std::array<juce::Colour, NUM_SEGMENT_STATES> colours {};
    std::array<float, NUM_SEGMENT_STATES> thicknesses { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    double xMinimum = 0.0, xMaximum = 1.0;
    double yMinimum = 0.0, yMaximum = 1.0;
    double xValue = 0.0, yValue = 0.0;
    bool hold = false;
    /** Share of the usable width, in percent. */
    int widthPercent = 0;
    /** Pixel limits of the end point: horizontal, then vertical. */
    float xStart = 0.0f, xEnd = 0.0f;
    float yTop = 0.0f, yBottom = 0.0f;
    /** Exponents of the value-to-pixel mapping; 1.0 (or 0 and below) is linear. */
    double xSkew = 1.0, ySkew = 1.0;
    juce::Uuid identifier;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LineSegment)
};

/** A draggable knob on a segment's end (or start) point. It tells its listeners of presses and drags, with
    positions in one common coordinate space (its top-level component's), rounded to whole pixels. */
class SegmentNode : public juce::Component
{
public:
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void OnSegmentNodeDragged (SegmentNode* node, juce::Point<int> pressPosition,
                                           juce::Point<int> position, bool finished) = 0;
        virtual void OnNodeMouseDown (SegmentNode* node) = 0;
    };

    SegmentNode();

    /** Adds a listener once. */
    void AddListener (Listener* listener);

    void mouseEnter (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    int segmentIndex = -1;
    bool atStart = false;
    bool movesX = true;
    bool movesY = false;
    juce::Point<float> xLimits, yLimits;
    StateImage image;
    bool hover = false;
    bool pressed = false;
    juce::Array<Listener*> listeners;

private:
    /** A position of this node's coordinates in the common space. */
    juce::Point<int> Common (juce::Point<float> local) const;
    void TellDragged (const juce::MouseEvent& e, bool finished);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SegmentNode)
};

/** The playback marker: artwork that the envelope places along a segment. It takes no clicks. */
class AnimationProgressMarker : public juce::Component
{
public:
    AnimationProgressMarker();
    void paint (juce::Graphics& g) override;

    StateImage image;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnimationProgressMarker)
};
