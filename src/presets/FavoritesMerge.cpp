/*
 * Combines two versions of the favourites and recents XML with the keys both started from, so that
 * additions and removals made on either side survive. Items are compared by key only; the lists
 * pass through as pointers into the two input trees, and copies are made only when the result is
 * built. Merge first settles which items stay, then for recents picks the later use, sorts and
 * cuts, and finally returns either a plain copy of this side's tree or a newly numbered one.
 */
#include "presets/FavoritesMerge.h"

#include <algorithm>
#include <map>
#include <vector>

namespace FavoritesMerge
{
namespace
{
std::vector<const juce::XmlElement*> Items (const juce::XmlElement* root, const char* listName)
{
    // The pointers belong to `root`'s tree and are valid only as long as it is. A null root or a
    // missing list gives an empty vector.
    std::vector<const juce::XmlElement*> items;
    if (root != nullptr)
        if (const auto* list = root->getChildByName (listName))
            for (const auto* item : list->getChildIterator())
                items.push_back (item);
    return items;
}

/** A list element holding copies of `items`, tagged `prefix` and their position; null when there are none. */
juce::XmlElement* ListOf (const char* listName, const char* prefix, const std::vector<const juce::XmlElement*>& items)
{
    if (items.empty())
        return nullptr;
    // The caller owns the returned element; Merge passes it to addChildElement, which takes it
    // over.
    auto* list = new juce::XmlElement (listName);
    // Built from the end, each put first: appending walks the list each time.
    for (size_t i = items.size(); i-- > 0;)
    {
        // For three items with prefix "r", r2, r1 and r0 are put in front in turn, so the list
        // reads r0, r1, r2.
        auto* copy = new juce::XmlElement (*items[i]);
        copy->setTagName (prefix + juce::String ((int) i));
        list->prependChildElement (copy);
    }
    return list;
}
} // namespace

juce::String KeyOf (const juce::String& location, const juce::String& id)
{
    // The "id:" prefix keeps an id from matching a location with the same text: an empty location
    // with id 42 gives "id:42".
    return location.isNotEmpty() ? location : "id:" + id;
}

juce::String KeyOf (const juce::XmlElement& item)
{
    return KeyOf (item.getStringAttribute ("location"),
                  item.hasAttribute ("id") ? item.getStringAttribute ("id") : item.getStringAttribute ("presetID"));
}

std::set<juce::String> Keys (const juce::XmlElement* root, const char* listName)
{
    std::set<juce::String> keys;
    for (const auto* item : Items (root, listName))
        keys.insert (KeyOf (*item));
    return keys;
}

std::unique_ptr<juce::XmlElement> Merge (const juce::XmlElement& ours, const juce::XmlElement* theirs,
                                         const std::set<juce::String>& baseFavorites,
                                         const std::set<juce::String>& baseRecents, int maxRecents)
{
    // With no file to compare against, the base is not consulted; otherwise every item in it would
    // look removed by the other side.
    if (theirs == nullptr)
        return std::make_unique<juce::XmlElement> (ours);

    // Example: with base {A, B}, mine {A, C} and other {B, D}, A goes because the other side
    // removed it, B goes because this side did, and the additions C and D stay.
    const auto merge = [] (const std::vector<const juce::XmlElement*>& mine, const std::vector<const juce::XmlElement*>& other,
                           const std::set<juce::String>& base) {
        std::set<juce::String> mineKeys, otherKeys, taken;
        for (const auto* item : mine)
            mineKeys.insert (KeyOf (*item));
        for (const auto* item : other)
            otherKeys.insert (KeyOf (*item));
        // This side's items as they are (a file may repeat one); the other side's only where it added them.
        std::vector<const juce::XmlElement*> kept;
        for (const auto* item : mine)
            if (const auto key = KeyOf (*item); otherKeys.count (key) != 0 || base.count (key) == 0)
                kept.push_back (item);
        for (const auto* item : other)
            if (const auto key = KeyOf (*item);
                mineKeys.count (key) == 0 && base.count (key) == 0 && taken.insert (key).second)
                kept.push_back (item);
        return kept;
    };

    const auto favorites = merge (Items (&ours, "Favorites"), Items (theirs, "Favorites"), baseFavorites);

    // Recents: an item both hold is taken from the side that used it last.
    const auto ourRecents = Items (&ours, "RecentPresets");
    auto recentItems = merge (ourRecents, Items (theirs, "RecentPresets"), baseRecents);
    const auto timeOf = [] (const juce::XmlElement* item) {
        return juce::Time::fromISO8601 (item->getStringAttribute ("timeUsed")).toMilliseconds();
    };
    std::map<juce::String, const juce::XmlElement*> newest;
    for (const auto* item : Items (theirs, "RecentPresets"))
        newest[KeyOf (*item)] = item;
    // Only a strictly later time replaces this side's item, so a tie keeps ours. This has to
    // precede the sort, which orders by the times chosen here.
    for (auto& item : recentItems)
        if (const auto found = newest.find (KeyOf (*item)); found != newest.end() && timeOf (found->second) > timeOf (item))
            item = found->second;
    // Stable, so items with equal times keep the merge order, this side's first. Sorting before
    // the cut makes the oldest items the ones dropped.
    std::stable_sort (recentItems.begin(), recentItems.end(),
                      [&timeOf] (const auto* a, const auto* b) { return timeOf (a) > timeOf (b); });
    // With maxRecents 10 and 12 recents on this side the limit is 12, so merging never shortens
    // the list below this side's own length.
    const auto limit = (size_t) std::max (maxRecents, (int) ourRecents.size());
    if (recentItems.size() > limit)
        recentItems.resize (limit);

    // Nothing another process did shows: what this process would write, as it would write it.
    const auto keysOf = [] (const std::vector<const juce::XmlElement*>& items) {
        std::set<juce::String> keys;
        for (const auto* item : items)
            keys.insert (KeyOf (*item));
        return keys;
    };
    // Recents are compared as pointers in order, so an item replaced by the other side's newer
    // copy, or moved by the sort, counts as a difference even when the keys match.
    if (keysOf (favorites) == Keys (&ours, "Favorites") && keysOf (recentItems) == Keys (&ours, "RecentPresets")
        && std::equal (recentItems.begin(), recentItems.end(), ourRecents.begin(), ourRecents.end()))
        return std::make_unique<juce::XmlElement> (ours);

    auto merged = std::make_unique<juce::XmlElement> (ours.getTagName());
    // An empty list comes back as null and its element is left out; Items reads a missing list as
    // empty.
    if (auto* list = ListOf ("Favorites", "f", favorites))
        merged->addChildElement (list);
    if (auto* list = ListOf ("RecentPresets", "r", recentItems))
        merged->addChildElement (list);
    return merged;
}
} // namespace FavoritesMerge
