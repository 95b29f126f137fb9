#pragma once

#include "core/CountedSingleton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <map>
#include <memory>

/** Process-wide cache of vector drawables parsed from memory blocks. Made on first use; every core counts itself
    in and the core that lowers the count to 0 releases every drawable and deletes the cache. Message thread. */
class SVNCache : public CountedSingleton<SVNCache>
{
public:
    /** The drawable parsed from `svgBytes`, cached under `key`; null when the bytes are no SVG drawing. */
    const juce::Drawable* GetDrawable (const juce::String& key, const juce::MemoryBlock& svgBytes);

    int NumCached() const { return (int) drawables.size(); }

private:
    friend class CountedSingleton<SVNCache>;
    SVNCache() = default;

    std::map<juce::String, std::unique_ptr<juce::Drawable>> drawables;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SVNCache)
};
