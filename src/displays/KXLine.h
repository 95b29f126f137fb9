#pragma once

#include "displays/KXDisplayComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

/** A straight line, optionally ending in an arrowhead, between two points given in the parent's coordinates. The
    line is a component of its own whose bounds just hold the line with its thickness or arrowhead; after each
    layout it writes them into the module record (`ModuleLine::GetBounds`). No clicks are taken until the module
    asks for mouse notifications.

    The fields are atomics and the setters work from any thread, the module's audio thread among them, without
    allocating: the record's bounds are written at once, and the component follows on the message thread (the
    display hand-over). Painting and mouse handling run on the message thread. */
class KXLine : public KXDisplayComponent
{
public:
    static constexpr juce::uint32 DEFAULT_COLOUR = 0xFFA5A5A5;
    /** Coordinates from the module are limited to this magnitude, and thickness and arrow sizes to
        MAX_LINE_PIXELS, so the bounds always fit an int. */
    static constexpr int MAX_COORDINATE = 1000000;
    static constexpr float MAX_LINE_PIXELS = 10000.0f;

    explicit KXLine (KXCore* core);
    ~KXLine() override;

    //==============================================================================
    void SetLineColour (juce::Colour colour);
    /** Each of these lays the line out again; the arrow length only repaints. */
    void SetLineThickness (float thickness);
    void SetStartPosition (int x, int y);
    void SetEndPosition (int x, int y);
    /** Repaints the line where it is, then moves both points. */
    void SetPoints (int startX, int startY, int endX, int endY);
    void SetHasArrow (bool arrow);
    void SetArrowWidth (float width);
    void SetArrowLength (float length);

    virtual juce::Colour GetLineColor() const { return lineColour.load(); }
    virtual float GetLineThickness() const { return lineThickness.load(); }
    virtual int GetStartXPosition() const { return startX.load(); }
    virtual int GetStartYPosition() const { return startY.load(); }
    virtual int GetEndXPosition() const { return endX.load(); }
    virtual int GetEndYPosition() const { return endY.load(); }
    virtual bool HasArrow() const { return hasArrow.load(); }
    virtual float GetArrowWidth() const { return arrowWidth.load(); }
    virtual float GetArrowLength() const { return arrowLength.load(); }
    /** Room kept around the points at the least, in pixels. */
    virtual float MarginExtra() const { return 1.0f; }

    /** Room around the points: half the thickness, or half the arrow width with an arrowhead, at least
        `MarginExtra`. */
    virtual void UpdateMargin();
    /** Sizes the component to the points plus the margin on both sides, keeping its position. Message thread. */
    virtual void UpdateWidthAndHeight (juce::UndoManager* undoManager);
    /** Moves the component to the points' top left less the margin, keeping its size. Message thread. */
    virtual void UpdateComponentPosition (juce::UndoManager* undoManager);
    /** The whole layout: margin, position, size, the record's bounds and a repaint. Any thread: elsewhere than on
        the message thread the record takes the new bounds at once and the component follows at the hand-over. */
    virtual void UpdateSizeAndPosition (juce::UndoManager* undoManager);

    /** The bounds the layout gives the component, in the parent's coordinates. Any thread. */
    juce::Rectangle<int> LayoutBounds() const;

    float GetMargin() const { return lineMargin.load(); }

    void Destroy() override;
    void GetResourcesUsed (juce::Array<CorvResource*>&) override {}
    void OnLoadSkin (SkinObj&) override {}
    juce::String WantsSkinType() override { return {}; }
    void paint (juce::Graphics& g) override;

protected:
    /** Lays the component out when a layout was made on another thread. Message thread. */
    void ApplyHandOvers() override;

private:
    std::atomic<juce::Colour> lineColour { juce::Colour (DEFAULT_COLOUR) };
    std::atomic<float> lineThickness { 0.0f };
    std::atomic<int> startX { 0 }, startY { 0 };
    std::atomic<int> endX { 0 }, endY { 0 };
    std::atomic<bool> hasArrow { false };
    std::atomic<float> arrowWidth { 0.0f };
    std::atomic<float> arrowLength { 0.0f };
    std::atomic<float> lineMargin { 0.0f };
    std::atomic<bool> layoutPending { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXLine)
};
