#pragma once

#include <juce_graphics/juce_graphics.h>

#include <atomic>
#include <mutex>

/** A font the module ships, handed to the platform's font engine only when text in it is first measured or drawn.
    The engine's first typeface makes it list every font installed on the system, which costs more than the rest of
    an instance's start; an instance that plays without showing its panel never needs it. Until then the typeface
    answers with the family and style read from the font's own tables. Any thread. */
class ModuleTypeface : public juce::Typeface
{
public:
    /** A typeface for the font file's bytes (copied); null when they are no font, or a font without outlines for
        the letters "A" and "g". */
    static juce::Typeface::Ptr Create (const void* data, size_t numBytes);

    //==============================================================================
    bool isSuitableForFont (const juce::Font& font) const override { return Face().isSuitableForFont (font); }
    float getAscent() const override { return Face().getAscent(); }
    float getDescent() const override { return Face().getDescent(); }
    float getHeightToPointsFactor() const override { return Face().getHeightToPointsFactor(); }
    float getStringWidth (const juce::String& text) override { return Face().getStringWidth (text); }
    void getGlyphPositions (const juce::String& text, juce::Array<int>& glyphs, juce::Array<float>& xOffsets) override
    {
        Face().getGlyphPositions (text, glyphs, xOffsets);
    }
    bool getOutlineForGlyph (int glyphNumber, juce::Path& path) override
    {
        return Face().getOutlineForGlyph (glyphNumber, path);
    }
    juce::EdgeTable* getEdgeTableForGlyph (int glyphNumber, const juce::AffineTransform& transform,
                                           float fontHeight) override
    {
        return Face().getEdgeTableForGlyph (glyphNumber, transform, fontHeight);
    }
    bool isHinted() const override { return Face().isHinted(); }

    /** Whether the platform's typeface has been made (tests). */
    bool IsMade() const;

private:
    ModuleTypeface (const juce::String& family, const juce::String& style, juce::MemoryBlock bytes);

    /** The platform's typeface, made on the first call. */
    juce::Typeface& Face() const;

    mutable juce::MemoryBlock fontBytes;
    mutable std::once_flag made;
    mutable juce::Typeface::Ptr face;
    mutable std::atomic<bool> isMade { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModuleTypeface)
};
