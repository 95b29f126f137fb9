/*
 * Supplies the drawing and mouse handling of an envelope's lines, nodes and playback marker. Nodes
 * and marker share one artwork lookup, which accepts vector drawables only. A node does not move
 * itself: it turns presses and drags into listener calls, and placing it is left to others.
 */
#include "controls/EnvelopeParts.h"

namespace
{
/** The vector drawable shown for a state: the full set's, else the low-quality set's; null without one. */
juce::DrawableComposite* ArtFor (const StateImage& image, ImageState state)
{
    for (const bool full : { true, false })
    {
        const auto& entry = image.Entry (state, full);
        // A raster entry in the full set does not end the search; the low-quality set may still
        // hold a vector drawable.
        if (entry.loaded && ! entry.raster && entry.drawable != nullptr)
            return entry.drawable;
    }
    return nullptr;
}
} // namespace

void PaintEnvelopeArt (juce::Graphics& g, const StateImage& image, ImageState state)
{
    if (auto* drawable = ArtFor (image, state))
        drawable->draw (g, 1.0f);
}

juce::Rectangle<int> EnvelopeArtSize (const StateImage& image, ImageState state)
{
    if (auto* drawable = ArtFor (image, state))
    {
        const auto area = drawable->getContentArea();
        return { 0, 0, juce::roundToInt (area.getWidth()), juce::roundToInt (area.getHeight()) };
    }
    return {};
}

//==============================================================================
void LineSegment::paint (juce::Graphics& g, TSegmentColorStates state)
{
    // Clamped so that an out-of-range state cannot index past the arrays: 7 would use entry 4, -1
    // entry 0.
    const auto index = (size_t) juce::jlimit (0, NUM_SEGMENT_STATES - 1, (int) state);
    g.setColour (colours[index]);
    g.drawLine ({ startPoint, endPoint }, thicknesses[index]);
}

//==============================================================================
SegmentNode::SegmentNode()
{
    setOpaque (false);
}

void SegmentNode::AddListener (Listener* listener)
{
    listeners.addIfNotAlreadyThere (listener);
}

void SegmentNode::mouseEnter (const juce::MouseEvent&)
{
    hover = true;
    repaint();
}

void SegmentNode::mouseExit (const juce::MouseEvent&)
{
    hover = false;
    repaint();
}

void SegmentNode::mouseDown (const juce::MouseEvent&)
{
    // Last first, so a listener that removes itself does not disturb the walk.
    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked (i)->OnNodeMouseDown (this);
    pressed = true;
    repaint();
}

juce::Point<int> SegmentNode::Common (juce::Point<float> local) const
{
    const auto* top = getTopLevelComponent();
    return (top != nullptr ? top->getLocalPoint (this, local) : local).roundToInt();
}

void SegmentNode::TellDragged (const juce::MouseEvent& e, bool finished)
{
    // Both positions are converted before any listener runs, so a listener that moves the node
    // does not alter what the next one receives.
    const auto pressPosition = Common (e.mouseDownPosition);
    const auto position = Common (e.position);
    for (int i = listeners.size(); --i >= 0;)
        listeners.getUnchecked (i)->OnSegmentNodeDragged (this, pressPosition, position, finished);
}

void SegmentNode::mouseDrag (const juce::MouseEvent& e)
{
    TellDragged (e, false);
}

void SegmentNode::mouseUp (const juce::MouseEvent& e)
{
    // Listeners get the final call while `pressed` is still true; the flag drops afterwards.
    TellDragged (e, true);
    pressed = false;
    repaint();
}

void SegmentNode::paint (juce::Graphics& g)
{
    // Pressed outranks hover, so a node keeps its pushed look when the mouse leaves it during a
    // drag.
    PaintEnvelopeArt (g, image, pressed ? IMAGE_STATE_PUSHED : (hover ? IMAGE_STATE_HOVER : IMAGE_STATE_NORMAL));
}

//==============================================================================
AnimationProgressMarker::AnimationProgressMarker()
{
    setOpaque (false);
    // Neither the marker nor its children take clicks, so the mouse reaches whatever lies
    // underneath.
    setInterceptsMouseClicks (false, false);
    setVisible (false);
    setSize (0, 0);
}

void AnimationProgressMarker::paint (juce::Graphics& g)
{
    PaintEnvelopeArt (g, image, IMAGE_STATE_NORMAL);
}
