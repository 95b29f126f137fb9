/*
 * Wraps one renderer and hands it each call with the arguments unchanged, returning its answers as
 * they are. The wrapper keeps no drawing state: clip, transform, fill, font and the stack of saved
 * states all live in the target. What differs is the object's type, so a `dynamic_cast` to the
 * target's concrete class fails on it.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

/** A graphics context that passes every call on to another one. Code that takes a faster road through a particular
    renderer does not recognise it, so painting through it draws the way any other renderer would be served. */
class ForwardingContext : public juce::LowLevelGraphicsContext
{
public:
    /* Keeps a reference, not a copy, so the target must outlive this object. */
    explicit ForwardingContext (juce::LowLevelGraphicsContext& target) : to (target) {}

    bool isVectorDevice() const override { return to.isVectorDevice(); }
    void setOrigin (juce::Point<int> o) override { to.setOrigin (o); }
    void addTransform (const juce::AffineTransform& t) override { to.addTransform (t); }
    float getPhysicalPixelScaleFactor() override { return to.getPhysicalPixelScaleFactor(); }
    /* The result tells the caller whether any clip region is left, so it has to come from the
       target, which holds the clip. */
    bool clipToRectangle (const juce::Rectangle<int>& r) override { return to.clipToRectangle (r); }
    bool clipToRectangleList (const juce::RectangleList<int>& r) override { return to.clipToRectangleList (r); }
    void excludeClipRectangle (const juce::Rectangle<int>& r) override { to.excludeClipRectangle (r); }
    void clipToPath (const juce::Path& p, const juce::AffineTransform& t) override { to.clipToPath (p, t); }
    void clipToImageAlpha (const juce::Image& i, const juce::AffineTransform& t) override { to.clipToImageAlpha (i, t); }
    bool clipRegionIntersects (const juce::Rectangle<int>& r) override { return to.clipRegionIntersects (r); }
    juce::Rectangle<int> getClipBounds() const override { return to.getClipBounds(); }
    bool isClipEmpty() const override { return to.isClipEmpty(); }
    /* Saves and restores act on the target's own stack, so calls made through the wrapper must
       balance or the target is left with a changed state. */
    void saveState() override { to.saveState(); }
    void restoreState() override { to.restoreState(); }
    void beginTransparencyLayer (float opacity) override { to.beginTransparencyLayer (opacity); }
    void endTransparencyLayer() override { to.endTransparencyLayer(); }
    void setFill (const juce::FillType& f) override { to.setFill (f); }
    void setOpacity (float opacity) override { to.setOpacity (opacity); }
    void setInterpolationQuality (juce::Graphics::ResamplingQuality q) override { to.setInterpolationQuality (q); }
    /* `replace` asks for the pixels to be overwritten instead of blended, which matters with a
       translucent fill, so it has to be passed on. */
    void fillRect (const juce::Rectangle<int>& r, bool replace) override { to.fillRect (r, replace); }
    void fillRect (const juce::Rectangle<float>& r) override { to.fillRect (r); }
    /* The list goes over whole, leaving it to the target how its rectangles are filled. */
    void fillRectList (const juce::RectangleList<float>& list) override { to.fillRectList (list); }
    void fillPath (const juce::Path& p, const juce::AffineTransform& t) override { to.fillPath (p, t); }
    void drawImage (const juce::Image& i, const juce::AffineTransform& t) override { to.drawImage (i, t); }
    void drawLine (const juce::Line<float>& line) override { to.drawLine (line); }
    void setFont (const juce::Font& f) override { to.setFont (f); }
    /* The reference comes straight from the target, so it is good only as long as the target keeps
       that font. */
    const juce::Font& getFont() override { return to.getFont(); }
    void drawGlyph (int glyph, const juce::AffineTransform& t) override { to.drawGlyph (glyph, t); }

private:
    juce::LowLevelGraphicsContext& to;
};
