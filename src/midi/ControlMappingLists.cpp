#include "midi/ControlMappingManager.h"

#include "gui/KXComponent.h"

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

// The list side of the mapping manager: edits of the list and its records, made off to the side while the list is read
// aside and swapped in, and the searches and copies of the list for other threads.

namespace
{
/** A hash of what MapData::HasSameSourceAndControl compares: equal for every pair it calls the same. */
size_t SourceAndControlHash (const CorvaneMapping::MapData& data)
{
    auto hash = (size_t) data.controlName.hashCode64() * 31 + (size_t) data.controlType;
    switch (data.controlType)
    {
        case MAP_TYPE_MIDI:
            if (data.message != nullptr)
                for (int i = 0; i < data.message->getRawDataSize(); ++i)
                    hash = hash * 131 + data.message->getRawData()[i];
            break;
        case MAP_TYPE_KEYBOARD: hash = hash * 131 + (size_t) data.keycode; break;
        case MAP_TYPE_PERFORM:  hash = hash * 131 + (size_t) data.perfControllerName.hashCode64(); break;
        default:                break;
    }
    return hash;
}

/** Mappings by the hash of their source and control, for the check of a large restore: a table of places, so that
    adding a mapping allocates nothing but the table's growth. */
class SourceIndex
{
public:
    explicit SourceIndex (size_t expected)
    {
        size_t capacity = 16;
        while (capacity < expected * 2)
            capacity *= 2;
        places.assign (capacity, 0);
        entries.reserve (expected);
    }

    bool Contains (size_t hash, const CorvaneMapping::MapData& data) const
    {
        for (auto i = Home (hash); places[i] != 0; i = (i + 1) & (places.size() - 1))
        {
            const auto& entry = entries[places[i] - 1];
            if (entry.first == hash && entry.second->HasSameSourceAndControl (data))
                return true;
        }
        return false;
    }

    void Add (size_t hash, const CorvaneMapping::MapData* data)
    {
        if ((entries.size() + 1) * 2 > places.size())
        {
            places.assign (places.size() * 2, 0);
            for (size_t e = 0; e < entries.size(); ++e)
                Place (entries[e].first, e + 1);
        }
        entries.emplace_back (hash, data);
        Place (hash, entries.size());
    }

private:
    size_t Home (size_t hash) const
    {
        // The high bits of a multiplicative mix: the low bits of the hash alone follow the last message byte.
        return (size_t) (((juce::uint64) hash * 0x9e3779b97f4a7c15ull) >> 32) & (places.size() - 1);
    }

    void Place (size_t hash, size_t number)
    {
        auto i = Home (hash);
        while (places[i] != 0)
            i = (i + 1) & (places.size() - 1);
        places[i] = number;
    }

    std::vector<size_t> places; // 0 for free, else the entry's number plus one
    std::vector<std::pair<size_t, const CorvaneMapping::MapData*>> entries;
};
} // namespace

//==============================================================================
void ControlMappingManager::UnlearnControl (KXComponent* control, bool)
{
    if (control == nullptr)
        return;
    MappingList removed;
    {
        const ReadAside aside (*this);
        const int index = mappingList.FirstOf (control->name);
        if (index < 0)
            return;
        removed = SwapInAside (AllBut (mappingList.size(), (size_t) index), {});
    }
    if (removed.empty())
        return;
    juce::OwnedArray<juce::UndoableAction> steps;
    steps.add (new ControllerMappingUndo (mCore, ControllerMappingUndo::MAPPING_UNDO_REMOVE, removed.front()->data));
    RecordGlobalEdit (&removed.front()->data, nullptr);
    PerformSteps (steps);
    control->thread_safe_repaint ({}, true);
    triggerAsyncUpdate();
    sendChangeMessage();
}

void ControlMappingManager::UnlearnAll()
{
    const auto removed = ReplaceMappings (Keep::none, {});
    juce::OwnedArray<juce::UndoableAction> steps;
    for (const auto& mapping : removed)
        if (mapping != nullptr)
        {
            steps.add (new ControllerMappingUndo (mCore, ControllerMappingUndo::MAPPING_UNDO_REMOVE, mapping->data));
            RecordGlobalEdit (&mapping->data, nullptr);
        }
    PerformSteps (steps);
    sendChangeMessage();
}

void ControlMappingManager::ClearMappings (bool nonGlobalOnly)
{
    // The removed mappings are freed when the returned list goes, with no lock held.
    ReplaceMappings (nonGlobalOnly ? Keep::globalAndUnknown : Keep::none, {});
}

ControlMappingManager::MappingList ControlMappingManager::ReplaceMappings (Keep keep, MappingList read)
{
    MappingList previous, skipped;
    {
        const ReadAside aside (*this);
        // The list and its records are read without mLock: no other thread changes them while this one reads.
        std::vector<size_t> kept;
        if (keep != Keep::none)
        {
            kept.reserve (mappingList.size());
            for (size_t i = 0; i < mappingList.size(); ++i)
            {
                const auto& data = mappingList[i]->data;
                if (keep == Keep::all || data.controlType == MAP_TYPE_NONE || data.isGlobal)
                    kept.push_back (i);
            }
        }

        // The kept mappings first, in their order, then the read ones.
        MappingList added;
        added.reserve (read.size());
        const bool readsGlobal = std::any_of (read.begin(), read.end(), [] (const auto& m) { return m->data.isGlobal; });
        if (readsGlobal)
        {
            // Every mapping by the hash of its source and control, so each check compares only the few of the
            // same hash, not the whole list.
            SourceIndex present (kept.size() + read.size());
            for (const auto index : kept)
            {
                const auto& data = mappingList[index]->data;
                present.Add (SourceAndControlHash (data), &data);
            }
            for (auto& mapping : read)
            {
                const auto hash = SourceAndControlHash (mapping->data);
                // A restore or preset load never doubles a global mapping that is already there.
                if (mapping->data.isGlobal && present.Contains (hash, mapping->data))
                {
                    skipped.push_back (std::move (mapping));
                }
                else
                {
                    present.Add (hash, &mapping->data);
                    added.push_back (std::move (mapping));
                }
            }
        }
        else
        {
            std::move (read.begin(), read.end(), std::back_inserter (added));
        }

        // A read mapping that is one learnt here and taken out now (a reload's captured state brings back what
        // was learnt before it) stays learnt when it was: a change captured before that learn still gives it again.
        std::vector<std::pair<size_t, const CorvaneMapping*>> learntOut;
        for (size_t i = 0, k = 0; i < mappingList.size(); ++i)
        {
            if (k < kept.size() && kept[k] == i)
            {
                ++k;
                continue;
            }
            if (mappingList[i]->learntAt != 0)
                learntOut.emplace_back (SourceAndControlHash (mappingList[i]->data), mappingList[i].get());
        }
        if (! learntOut.empty())
            for (auto& mapping : added)
            {
                const auto hash = SourceAndControlHash (mapping->data);
                for (const auto& [outHash, out] : learntOut)
                    if (mapping->learntAt == 0 && outHash == hash && out->data.HasSameSourceAndControl (mapping->data))
                        mapping->learntAt = out->learntAt;
            }

        auto order = std::move (kept);
        order.insert (order.end(), added.size(), ADDED);
        previous = SwapInAside (order, std::move (added));

        // A learnt mapping the change takes out is kept for GiveLearntSince: learnt after the change captured the
        // mappings, it is given again once the change is applied.
        learntAndReplaced.clear();
        for (const auto& mapping : previous)
            if (mapping != nullptr && mapping->learntAt != 0)
            {
                learntAndReplaced.push_back (std::make_unique<CorvaneMapping> (*mapping));
                learntAndReplaced.back()->learntAt = mapping->learntAt;
            }
    }
    skipped.clear();
    PrepareForLearning();
    LearnWaitingSource();
    triggerAsyncUpdate();
    return previous;
}

ControlMappingManager::ReadAside::ReadAside (ControlMappingManager& owner) : manager (owner), edit (owner.editLock)
{
    const juce::ScopedLock sl (manager.mLock);
    ++manager.readersAside;
}

ControlMappingManager::ReadAside::~ReadAside()
{
    bool sourceWaits = false;
    {
        const juce::ScopedLock sl (manager.mLock);
        sourceWaits = --manager.readersAside == 0 && manager.hasWaitingSource;
    }
    // Learnt by the next MIDI event, or else on the message thread.
    if (sourceWaits)
        manager.triggerAsyncUpdate();
}

void ControlMappingManager::AddMapping (const CorvaneMapping::MapData& record)
{
    auto mapping = std::make_unique<CorvaneMapping> (mCore);
    mapping->data = record;
    mapping->RefreshSourceKey();
    RecordGlobalEdit (nullptr, &record);
    {
        const juce::ScopedLock edit (editLock);
        // The room is made first: the lock is held only to append.
        PrepareForLearning();
        const juce::ScopedLock sl (mLock);
        mappingList.Append (std::move (mapping));
        listChanged = true;
        // Played under the lock until the update makes the routes again: a list built one mapping at a time is not
        // copied whole at every step.
        listVersion.fetch_add (1, std::memory_order_acq_rel);
    }
    PrepareForLearning();
    triggerAsyncUpdate();
}

void ControlMappingManager::UpdateMapping (const CorvaneMapping::MapData& record)
{
    StoreNewest (record, false);
    triggerAsyncUpdate();
}

bool ControlMappingManager::StoreNewest (const CorvaneMapping::MapData& record, bool forgetControllerValue)
{
    // The copy is made and the old record freed outside the lock, which is held only to swap them.
    CorvaneMapping::MapData copy (record);
    const ReadAside aside (*this);
    for (auto i = mappingList.size(); i-- > 0;)
    {
        auto& mapping = *mappingList[i];
        if (mapping.data.controlID != record.controlID)
            continue;
        {
            const juce::ScopedLock sl (mLock);
            std::swap (mapping.data, copy);
            if (forgetControllerValue)
                mapping.live->lastCCValue.store (-1);
            mapping.RefreshSourceKey();
            mappingList.RefreshKeysAt (i);
            // A new source or control shows in the badges; any change shows in the table.
            if (! copy.HasSameSourceAndControl (mapping.data))
                listChanged = true;
            recordsChanged = true;
            listVersion.fetch_add (1, std::memory_order_acq_rel);
        }
        if (mapping.data.controlName != copy.controlName)
            mapping.live->resolvedFor.store (0);
        PublishRoutes();
        // The record now holds what it held before the edit.
        RecordGlobalEdit (&copy, &mapping.data);
        return true;
    }
    return false;
}

std::vector<size_t> ControlMappingManager::AllBut (size_t size, size_t left)
{
    std::vector<size_t> order;
    order.reserve (size);
    for (size_t i = 0; i < size; ++i)
        if (i != left)
            order.push_back (i);
    return order;
}

ControlMappingManager::MappingList ControlMappingManager::SwapInAside (const std::vector<size_t>& order,
                                                                       MappingList added)
{
    // Planned aside, where everything is allocated: each mapping stays owned by the present list until the swap
    // moves it over, and the added ones by the plan.
    auto plan = mappingList.Plan (order, std::move (added), KeyedMappingList::RoomFor (order.size() + 2));
    {
        // Only pointers move under the lock: the audio thread goes from the old list to the new one at once.
        const juce::ScopedLock sl (mLock);
        mappingList.SwapIn (plan);
        listChanged = true;
        listVersion.fetch_add (1, std::memory_order_acq_rel);
    }
    // The caller reads the list aside, so the routes are made of the list just swapped in.
    PublishRoutes();
    return plan.TakeLeftOut();
}

void ControlMappingManager::RemoveMapping (const CorvaneMapping::MapData& record)
{
    MappingList removed;
    {
        const ReadAside aside (*this);
        for (auto i = mappingList.size(); i-- > 0;)
        {
            const auto& mapping = *mappingList[i];
            // Another control's mapping of the same source is never taken.
            if (mapping.data.controlType != record.controlType || mapping.data.controlName != record.controlName)
                continue;
            bool agrees = false;
            switch (record.controlType)
            {
                case MAP_TYPE_MIDI:     agrees = record.message != nullptr && mapping.HasMapping (*record.message); break;
                case MAP_TYPE_KEYBOARD: agrees = mapping.data.keycode == record.keycode; break;
                case MAP_TYPE_PERFORM:  agrees = mapping.data.perfControllerName == record.perfControllerName; break;
                default: break;
            }
            if (agrees)
            {
                removed = SwapInAside (AllBut (mappingList.size(), i), {});
                if (! removed.empty())
                    RecordGlobalEdit (&removed.front()->data, nullptr);
                break;
            }
        }
    }
    triggerAsyncUpdate();
}

int ControlMappingManager::NumMappings() const
{
    const juce::ScopedLock sl (mLock);
    return (int) mappingList.size();
}

bool ControlMappingManager::GetMapping (int index, CorvaneMapping::MapData& out) const
{
    const juce::ScopedLock sl (mLock);
    if (! juce::isPositiveAndBelow (index, (int) mappingList.size()))
        return false;
    out = mappingList[(size_t) index]->data;
    return true;
}

bool ControlMappingManager::FindNewestMappingOf (juce::int64 controlId, CorvaneMapping& out) const
{
    // Searched and copied aside: the search may pass over the whole list.
    const ReadAside aside (const_cast<ControlMappingManager&> (*this));
    for (auto i = mappingList.size(); i-- > 0;)
    {
        if (mappingList[i]->data.controlID == controlId)
        {
            out.data = mappingList[i]->data;
            return true;
        }
    }
    return false;
}

juce::String ControlMappingManager::DescribeNewestMappingOf (juce::int64 controlId) const
{
    CorvaneMapping found (mCore);
    if (! FindNewestMappingOf (controlId, found))
        return {};
    auto description = found.GetTypeString();
    // A channel pressure mapping has no number worth showing.
    const auto* message = found.data.message.get();
    if (message == nullptr || message->getRawDataSize() < 1 || (message->getRawData()[0] & 0xF0) != 0xD0)
        description << " " << found.GetDataDisplayString (true);
    return description;
}
