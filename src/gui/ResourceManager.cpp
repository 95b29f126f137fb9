/*
 * Serves binary records and fonts from one process-wide store, reached through `get()`. Operations
 * on its lists hold the store's lock for their whole body, so no other thread can come between a
 * search and the count change that follows it. Records stay sorted by identifier because the
 * binary search depends on it; inserting and searching therefore share one comparison. A record
 * lives by its reference count: listing gives the first reference, lookups may add more, and the
 * unload that finds just one left takes the record out.
 */
#include "gui/ResourceManager.h"

#include <cstring>

namespace
{
constexpr size_t ID_BYTES = 16;
}

//==============================================================================
CorvResource::CorvResource (const juce::Uuid& resourceId, int resourceType, juce::MemoryBlock bytes, juce::String text)
    : id (resourceId), type (resourceType), data (std::move (bytes)), name (std::move (text))
{
}

CorvResource::~CorvResource()
{
    // Turns the weak references to this record null before its members are destroyed.
    masterReference.clear();
}

int CorvResourceIDSorter::Compare (const juce::Uuid& a, const juce::Uuid& b)
{
    // `memcmp` promises only the sign of its result, hence the mapping to -1, 0 or 1. Bytes
    // compare as unsigned, so 7f sorts before 80.
    const auto order = std::memcmp (a.getRawData(), b.getRawData(), ID_BYTES);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

int CorvResourceIDSorter::compareElements (const CorvResource* a, const CorvResource* b)
{
    return Compare (a->id, b->id);
}

//==============================================================================
ResourceManager::~ResourceManager()
{
    const juce::ScopedLock sl (storeLock);
    records.clear();
    fonts.clear();
    fontResourcesRead.clear();
}

//==============================================================================
int ResourceManager::IndexOf (const juce::Uuid& id) const
{
    // The range is half open, `end` itself being outside it. With five records and the match at
    // index 3, the middles are 2 (go right), 4 (go left), then 3.
    int start = 0, end = records.size();
    while (start < end)
    {
        const int middle = (start + end) / 2;
        const int order = CorvResourceIDSorter::Compare (id, records.getObjectPointerUnchecked (middle)->id);
        if (order == 0)
            return middle;
        if (order < 0)
            end = middle;
        else
            start = middle + 1;
    }
    return -1;
}

CorvResource* ResourceManager::FindResource (const juce::Uuid& id, bool addReference)
{
    auto* store = get();
    const juce::ScopedLock sl (store->storeLock);
    const int index = store->IndexOf (id);
    if (index < 0)
        return nullptr;

    auto* resource = store->records.getObjectPointerUnchecked (index);
    if (addReference)
        resource->incReferenceCount();
    return resource;
}

void ResourceManager::UnloadResource (const juce::Uuid& id)
{
    auto* store = get();
    const juce::ScopedLock sl (store->storeLock);
    const int index = store->IndexOf (id);
    if (index < 0)
        return;

    auto* resource = store->records.getObjectPointerUnchecked (index);
    // The last reference is the list's own, so the record must go through `remove`; lowering the
    // count directly would destroy it while the list still pointed to it. Added (1), found with
    // the flag (2), unloaded (1), unloaded again: gone.
    if (resource->getReferenceCount() <= 1)
        store->records.remove (index);
    else
        resource->decReferenceCount();
}

void ResourceManager::AddResource (CorvResource* resource)
{
    if (resource == nullptr)
        return;
    auto* store = get();
    const juce::ScopedLock sl (store->storeLock);
    CorvResourceIDSorter sorter;
    store->records.addSorted (sorter, resource);
}

int ResourceManager::NumResources()
{
    auto* store = get();
    const juce::ScopedLock sl (store->storeLock);
    return store->records.size();
}

CorvResource* ResourceManager::GetResource (int index)
{
    auto* store = get();
    const juce::ScopedLock sl (store->storeLock);
    return store->records[index].get();
}

//==============================================================================
void ResourceManager::AddFont (const juce::Font& font, const juce::String& name)
{
    auto* store = get();
    const juce::ScopedLock sl (store->storeLock);
    // Each entry has its own heap block, so a pointer from `FindFont` stays valid while the list
    // grows.
    store->fonts.add (new FontEntry { font, name });
}

bool ResourceManager::MarkFontResourceRead (const juce::Uuid& id)
{
    auto* store = get();
    const juce::ScopedLock sl (store->storeLock);
    if (store->fontResourcesRead.contains (id))
        return true;
    store->fontResourcesRead.add (id);
    return false;
}

const juce::Font* ResourceManager::FindFont (const juce::String& name)
{
    auto* store = get();
    const juce::ScopedLock sl (store->storeLock);
    for (auto* entry : store->fonts)
        if (entry->name.equalsIgnoreCase (name))
            return &entry->font;
    return nullptr;
}

int ResourceManager::NumFonts()
{
    auto* store = get();
    const juce::ScopedLock sl (store->storeLock);
    return store->fonts.size();
}

//==============================================================================
juce::Uuid ResourceManager::IdFromText (const juce::String& text)
{
    juce::MemoryBlock bytes;
    bytes.loadFromHexString (text);
    juce::uint8 raw[ID_BYTES] = {};
    // Text without digits leaves the null identifier; "0a-ff" gives 0a, ff and fourteen zero
    // bytes.
    if (! bytes.isEmpty())
        std::memcpy (raw, bytes.getData(), juce::jmin (bytes.getSize(), ID_BYTES));
    return juce::Uuid (raw);
}

juce::String ResourceManager::IdToText (const juce::Uuid& id)
{
    return juce::String::toHexString (id.getRawData(), (int) ID_BYTES, 0);
}
