#pragma once

#include "midi/CorvaneMapping.h"

#include <juce_core/juce_core.h>

#include <limits>
#include <memory>
#include <vector>

/** The ordered list of controller mappings, owned, with two keys of each mapping in arrays of their own beside it: its
    source key (CorvaneMapping::sourceKey) and the hash of its control's name. A pass for a message reads the source
    keys and a search for a control's first mapping reads the name keys, each one array, and only a matching key
    leads to the record, wherever a sort or a restore left the records in memory.

    Not thread-safe: the mapping manager guards it with its lock. The changes made under that lock on the audio thread
    (AppendInRoom, MoveToEnd, RefreshKeysAt) move pointers within the room made beforehand and allocate nothing. A new
    order is planned off to the side (Plan), where everything is allocated, and then swapped in (SwapIn), which only
    moves pointers. Each mapping has one owner at every moment: the present list, a plan, or the caller. */
class KeyedMappingList
{
public:
    using Owned = std::vector<std::unique_ptr<CorvaneMapping>>;

    /** `needed` and an eighth more, so that a list growing one by one is not copied again at every step. */
    static constexpr size_t RoomFor (size_t needed) noexcept { return needed + needed / 8; }

    /** In an order given to Plan: the next of the added mappings. */
    static constexpr size_t ADDED = std::numeric_limits<size_t>::max();

    //==============================================================================
    size_t size() const noexcept { return mappings.size(); }
    bool empty() const noexcept { return mappings.empty(); }
    const std::unique_ptr<CorvaneMapping>& operator[] (size_t index) const noexcept { return mappings[index]; }
    Owned::const_iterator begin() const noexcept { return mappings.begin(); }
    Owned::const_iterator end() const noexcept { return mappings.end(); }
    int SourceKeyAt (size_t index) const noexcept { return sourceKeys[index]; }

    /** How many mappings the list holds before adding one allocates. */
    size_t Capacity() const noexcept;

    /** The index of the first mapping of the named control, or -1: the name keys are compared first, the names only
        where they match. Allocates nothing. */
    int FirstOf (const juce::String& controlName) const noexcept;

    //==============================================================================
    /** Appends `mapping` when the room allows, taking it; false, leaving it, when the list is full. Allocates nothing. */
    bool AppendInRoom (std::unique_ptr<CorvaneMapping>& mapping) noexcept;

    /** Appends `mapping`, growing the room first when it is full (all three arrays, before anything is added). */
    void Append (std::unique_ptr<CorvaneMapping> mapping);

    /** Moves the mapping at `index` to the end, the others keeping their order. Allocates nothing. */
    void MoveToEnd (size_t index) noexcept;

    /** Reads the keys of the mapping at `index` again, after its record changed (call RefreshSourceKey first). */
    void RefreshKeysAt (size_t index) noexcept;

    /** Frees every mapping and the room. */
    void Clear() noexcept;

    //==============================================================================
    /** A new order of a list, made off to the side: the added mappings in their places with their keys, and the keys
        of the present mappings the order keeps, whose places stay empty until SwapIn moves them over. Owns the added
        mappings until then; after SwapIn it owns what the order left out. */
    class Planned
    {
    public:
        /** After SwapIn: the mappings the new order left out, in their old order, for the caller to free outside the
            lock. Before SwapIn: the added mappings the order did not use. Allocates nothing. */
        Owned TakeLeftOut() noexcept;

    private:
        friend class KeyedMappingList;
        std::vector<std::unique_ptr<CorvaneMapping>> mappings;
        std::vector<int> sourceKeys;
        std::vector<juce::int64> nameKeys;
        /** Per place: the index in the present list of the mapping it takes, or ADDED for a place already filled. */
        std::vector<size_t> takenFrom;
        /** Added mappings the order had no place for. */
        Owned unused;
        bool swappedIn = false;
    };

    /** Plans the list `order` gives: present mappings by index (each at most once, in the order given) and, where the
        order says ADDED, the next of `added`. The plan has room for at least `room` mappings. Allocates; reads this
        list but changes nothing, so the caller holds it still meanwhile (no other thread may change it). */
    Planned Plan (const std::vector<size_t>& order, Owned added, size_t room) const;

    /** Makes the planned list this list: the kept mappings move over and the arrays swap, pointers only. Allocates
        nothing. The list must be what it was when the plan was made. */
    void SwapIn (Planned& plan) noexcept;

    //==============================================================================
    /** An empty list with room for `room` mappings. Allocates. */
    static KeyedMappingList WithRoom (size_t room);

    /** Moves every mapping, in order, into `roomy` (empty, made by WithRoom) and swaps with it, so that this list has
        its room and `roomy` the old storage, for the caller to free outside the lock. False, changing nothing, when
        `roomy` is too small for the list as it is now. Allocates nothing. */
    bool TakeRoomOf (KeyedMappingList& roomy) noexcept;

private:
    static juce::int64 NameKey (const CorvaneMapping& mapping) noexcept;

    Owned mappings;
    std::vector<int> sourceKeys;
    std::vector<juce::int64> nameKeys;
};
