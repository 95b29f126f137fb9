#pragma once

#include <juce_core/juce_core.h>

#include <set>

/** Merging the favourites and recents file as another process left it with this process's changes, so that two
    processes on one home (a host's plug-in beside the Standalone) keep each other's favourites. An item is known by
    its preset's location (else by its id), as both processes name the same file by the same path. Any thread. */
namespace FavoritesMerge
{
/** The key of an item of the file ("location", else "id:" and its "id" or "presetID"). */
juce::String KeyOf (const juce::XmlElement& item);
/** The key of a preset of this process, as KeyOf gives it for its item. */
juce::String KeyOf (const juce::String& location, const juce::String& id);

/** The keys of the items of `root`'s list `listName` ("Favorites" or "RecentPresets"); none for a null root. */
std::set<juce::String> Keys (const juce::XmlElement* root, const char* listName);

/** The "Stuff" to write, merged three ways: `base` is what the file held when this process last read or wrote it
    (`baseFavorites`, `baseRecents`: their keys), `ours` what this process would write now, `theirs` the file as it
    is now (null when there is none). An item both hold stays; one only one side holds stays when that side added
    it (it was not in the base), and goes when the other side took it away (it was). Recents come newest first, at
    most `maxRecents` of them (or as many as `ours` holds, when more). When the other side changed nothing that shows,
    the answer is `ours` as it is (its numbering with its gaps); otherwise items are numbered anew ("f0", "r0"). */
std::unique_ptr<juce::XmlElement> Merge (const juce::XmlElement& ours, const juce::XmlElement* theirs,
                                         const std::set<juce::String>& baseFavorites,
                                         const std::set<juce::String>& baseRecents, int maxRecents);
} // namespace FavoritesMerge
