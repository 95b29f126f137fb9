#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <map>
#include <memory>

/** Process-wide cache of vector drawables parsed from memory blocks. Made on first use; every core counts itself
    in and the core that lowers the count to 0 releases every drawable and deletes the cache. Message thread. */
class SVNCache
{
public:
    static SVNCache* get();
    static SVNCache* getWithoutCreating();
    static void AddInstance();
    static void ReleaseInstance();
    static int InstanceCount();

    /** The drawable parsed from `svgBytes`, cached under `key`; null when the bytes are no SVG drawing. */
    const juce::Drawable* GetDrawable (const juce::String& key, const juce::MemoryBlock& svgBytes);

    int NumCached() const { return (int) drawables.size(); }

private:
    SVNCache() = default;

    static std::atomic<SVNCache*> instance;
    static std::atomic<int> instanceCount;

    std::map<juce::String, std::unique_ptr<juce::Drawable>> drawables;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SVNCache)
};
