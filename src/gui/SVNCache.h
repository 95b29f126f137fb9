#pragma once

#include "core/base/CountedSingleton.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <vector>

/** Process-wide cache of vector drawables parsed from SVG bytes, shared with use counts by every state image that
    shows the same art. Entries are keyed by the bytes' content (a copy of them, compared whole with the bytes of an
    equal length), so equal art parsed from two places is shared and bytes freed and reused at the same address never
    find a stale drawable. Made on first use;
    every core counts itself in and the core that lowers the count to 0 deletes every drawable with the cache.
    Message thread. */
class SVNCache : public CountedSingleton<SVNCache>
{
public:
    /** The shared drawable for these bytes with its use count raised by one, or null when they are no SVG drawing.
        The caller gives the use back with `ReleaseUse`. */
    juce::DrawableComposite* getFromMemory (const void* bytes, size_t numBytes);

    /** Raises the use count of the entry holding `drawable` and returns it; null when no entry holds it. */
    juce::DrawableComposite* IncrementUse (juce::DrawableComposite* drawable);

    /** Gives one use back; the last use deletes the drawable and its entry. */
    void ReleaseUse (juce::DrawableComposite* drawable);

    /** The use count of the entry holding `drawable`, 0 when none holds it. */
    int UseCount (const juce::DrawableComposite* drawable) const;

    int NumCached() const { return (int) entries.size(); }

private:
    friend class CountedSingleton<SVNCache>;
    SVNCache() = default;

    struct Entry
    {
        std::unique_ptr<juce::DrawableComposite> drawable;
        juce::MemoryBlock bytes;
        int useCount = 0;
    };

    int IndexOf (const juce::DrawableComposite* drawable) const;

    std::vector<Entry> entries;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SVNCache)
};
