#pragma once

#include "displays/KXDisplayComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A straight line, optionally ending in an arrowhead, between two points given in the parent's coordinates. The
    line is a component of its own whose bounds just hold the line with its thickness or arrowhead; after each
    layout it writes them into the module record (`ModuleLine::GetBounds`). No clicks are taken until the module
    asks for mouse notifications. Message thread. */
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

    virtual juce::Colour GetLineColor() const { return lineColour; }
    virtual float GetLineThickness() const { return lineThickness; }
    virtual int GetStartXPosition() const { return startX; }
    virtual int GetStartYPosition() const { return startY; }
    virtual int GetEndXPosition() const { return endX; }
    virtual int GetEndYPosition() const { return endY; }
    virtual bool HasArrow() const { return hasArrow; }
    virtual float GetArrowWidth() const { return arrowWidth; }
    virtual float GetArrowLength() const { return arrowLength; }
    /** Room kept around the points at the least, in pixels. */
    virtual float MarginExtra() const { return 1.0f; }

    /** Room around the points: half the thickness, or half the arrow width with an arrowhead, at least
        `MarginExtra`. */
    virtual void UpdateMargin();
    /** Sizes the component to the points plus the margin on both sides, keeping its position. */
    virtual void UpdateWidthAndHeight (juce::UndoManager* undoManager);
    /** Moves the component to the points' top left less the margin, keeping its size. */
    virtual void UpdateComponentPosition (juce::UndoManager* undoManager);
    /** The whole layout: margin, position, size, the record's bounds and a repaint. */
    virtual void UpdateSizeAndPosition (juce::UndoManager* undoManager);

    float GetMargin() const { return lineMargin; }

    void Destroy() override;
    void GetResourcesUsed (juce::Array<CorvResource*>&) override {}
    void OnLoadSkin (SkinObj&) override {}
    juce::String WantsSkinType() override { return {}; }
    void paint (juce::Graphics& g) override;

private:
    juce::Colour lineColour { DEFAULT_COLOUR };
    float lineThickness = 0.0f;
    int startX = 0, startY = 0;
    int endX = 0, endY = 0;
    bool hasArrow = false;
    float arrowWidth = 0.0f;
    float arrowLength = 0.0f;
    float lineMargin = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KXLine)
};
