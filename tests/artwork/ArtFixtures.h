#pragma once

#include "gui/ResourceManager.h"
#include "gui/SVNCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <utility>

/** PNG bytes of a `width` by `height` image: `left` on the left half, `right` on the right half. */
juce::MemoryBlock PngBytes (int width, int height, juce::Colour left, juce::Colour right);
inline juce::MemoryBlock PngBytes (int width, int height, juce::Colour colour) { return PngBytes (width, height, colour, colour); }

/** SVG bytes of a square drawing of `size` filled with `colour`. */
juce::MemoryBlock SvgBytes (int size, juce::Colour colour);

/** The binary value-tree bytes of `tree`. */
juce::MemoryBlock TreeBytes (const juce::ValueTree& tree);

/** The identifier of a short hexadecimal text. */
juce::Uuid Id (const juce::String& hex);

/** One skin item: state name and the identifier text of its art. */
using SkinItem = std::pair<const char*, const char*>;

/** A skin tree with one section per entry, each holding image items. */
juce::ValueTree SkinTree (const juce::String& skinId,
                          std::initializer_list<std::pair<const char*, std::initializer_list<SkinItem>>> sections);

/** Each test has the resource store and the drawable cache to itself and leaves none behind. */
class ArtStore : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    static void AddRecord (const juce::String& id, int type, const juce::MemoryBlock& data);
    static int References (const juce::String& id);

    /** Paints into an image of `width` by `height` and returns it. */
    static juce::Image Render (int width, int height, const std::function<void (juce::Graphics&)>& paint);
};
