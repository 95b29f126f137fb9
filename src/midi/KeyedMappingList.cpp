/*
 * Keeps the controller mappings in three arrays of equal length, where one index gives the owned
 * record, its source key and the hash of its control's name. Whatever adds, moves or reorders
 * entries treats all three arrays alike, because a search relies on a key standing for the record
 * at its index. A reorder goes in steps: Plan builds the new arrays without touching the list,
 * SwapIn exchanges them, and TakeLeftOut hands back what dropped out.
 */
#include "midi/KeyedMappingList.h"

#include <algorithm>

juce::int64 KeyedMappingList::NameKey (const CorvaneMapping& mapping) noexcept
{
    return mapping.data.controlName.hashCode64();
}

size_t KeyedMappingList::Capacity() const noexcept
{
    // Each array may end up with a different capacity, so the smallest tells how far all three can
    // grow without allocating.
    return std::min ({ mappings.capacity(), sourceKeys.capacity(), nameKeys.capacity() });
}

int KeyedMappingList::FirstOf (const juce::String& controlName) const noexcept
{
    // Must hash as NameKey does, or no stored key would match. Different names can share a hash,
    // so the name itself decides once the keys agree.
    const auto key = controlName.hashCode64();
    for (size_t i = 0; i < nameKeys.size(); ++i)
        if (nameKeys[i] == key && mappings[i]->data.controlName == controlName)
            return (int) i;
    return -1;
}

bool KeyedMappingList::AppendInRoom (std::unique_ptr<CorvaneMapping>& mapping) noexcept
{
    if (mapping == nullptr || size() >= Capacity())
        return false;
    // Both keys are read while `mapping` still points at the record; the move in the last push
    // leaves it null.
    sourceKeys.push_back (mapping->sourceKey);
    nameKeys.push_back (NameKey (*mapping));
    mappings.push_back (std::move (mapping));
    return true;
}

void KeyedMappingList::Append (std::unique_ptr<CorvaneMapping> mapping)
{
    if (size() >= Capacity())
    {
        // Every array grows before any is added to, so that a failed growth leaves them in step.
        const auto room = RoomFor (size() + 1);
        // With 16 held, RoomFor (17) gives 17 + 2 = 19. A need under 8 gets no extra, since the
        // eighth rounds down to 0.
        mappings.reserve (room);
        sourceKeys.reserve (room);
        nameKeys.reserve (room);
    }
    AppendInRoom (mapping);
}

void KeyedMappingList::MoveToEnd (size_t index) noexcept
{
    if (index + 1 >= size())
        return;
    const auto at = (std::ptrdiff_t) index;
    // With A B C D and index 1, the rotation gives A C D B. The key arrays turn by the same step
    // to stay matched.
    std::rotate (mappings.begin() + at, mappings.begin() + at + 1, mappings.end());
    std::rotate (sourceKeys.begin() + at, sourceKeys.begin() + at + 1, sourceKeys.end());
    std::rotate (nameKeys.begin() + at, nameKeys.begin() + at + 1, nameKeys.end());
}

void KeyedMappingList::RefreshKeysAt (size_t index) noexcept
{
    sourceKeys[index] = mappings[index]->sourceKey;
    nameKeys[index] = NameKey (*mappings[index]);
}

void KeyedMappingList::Clear() noexcept
{
    // Swapping with an empty temporary releases the storage too, which clear() would keep.
    Owned().swap (mappings);
    std::vector<int>().swap (sourceKeys);
    std::vector<juce::int64>().swap (nameKeys);
}

//==============================================================================
KeyedMappingList::Planned KeyedMappingList::Plan (const std::vector<size_t>& order, Owned added, size_t room) const
{
    Planned plan;
    room = std::max (room, order.size());
    plan.mappings.reserve (room);
    plan.sourceKeys.reserve (room);
    plan.nameKeys.reserve (room);
    plan.takenFrom.reserve (order.size());

    std::vector<bool> taken (size(), false);
    size_t nextAdded = 0;
    // For a list A B C, the order {2, ADDED, 0} and one added X, the plan holds {empty, X, empty}
    // with the keys of C, X and A. SwapIn then makes the list C X A, and B is left out.
    for (const auto index : order)
    {
        if (index == ADDED)
        {
            if (nextAdded == added.size() || added[nextAdded] == nullptr)
            {
                ++nextAdded;
                continue;
            }
            auto& mapping = added[nextAdded++];
            plan.sourceKeys.push_back (mapping->sourceKey);
            plan.nameKeys.push_back (NameKey (*mapping));
            plan.mappings.push_back (std::move (mapping));
            plan.takenFrom.push_back (ADDED);
        }
        else if (index < taken.size() && ! taken[index])
        {
            // The place stays empty: its mapping is still the present list's until SwapIn moves it.
            taken[index] = true;
            // An index past the end or already taken does not get here, so no record is promised
            // to two places.
            plan.sourceKeys.push_back (sourceKeys[index]);
            plan.nameKeys.push_back (nameKeys[index]);
            plan.mappings.emplace_back();
            plan.takenFrom.push_back (index);
        }
    }
    for (; nextAdded < added.size(); ++nextAdded)
        if (added[nextAdded] != nullptr)
            plan.unused.push_back (std::move (added[nextAdded]));
    return plan;
}

void KeyedMappingList::SwapIn (Planned& plan) noexcept
{
    jassert (! plan.swappedIn);
    for (size_t place = 0; place < plan.takenFrom.size(); ++place)
        if (const auto from = plan.takenFrom[place]; from != ADDED)
        {
            jassert (from < mappings.size() && mappings[from] != nullptr);
            // Leaves a null in the present array, by which TakeLeftOut later tells moved mappings
            // from those left out.
            plan.mappings[place] = std::move (mappings[from]);
        }
    mappings.swap (plan.mappings);
    sourceKeys.swap (plan.sourceKeys);
    nameKeys.swap (plan.nameKeys);
    plan.swappedIn = true;
}

KeyedMappingList::Owned KeyedMappingList::Planned::TakeLeftOut() noexcept
{
    if (! swappedIn)
        return std::move (unused);
    // The old list: the places whose mappings moved over are empty, the rest were left out.
    mappings.erase (std::remove (mappings.begin(), mappings.end(), nullptr), mappings.end());
    return std::move (mappings);
}

//==============================================================================
KeyedMappingList KeyedMappingList::WithRoom (size_t room)
{
    KeyedMappingList roomy;
    roomy.mappings.reserve (room);
    roomy.sourceKeys.reserve (room);
    roomy.nameKeys.reserve (room);
    return roomy;
}

bool KeyedMappingList::TakeRoomOf (KeyedMappingList& roomy) noexcept
{
    if (! roomy.empty() || roomy.Capacity() < size())
        return false;
    for (size_t i = 0; i < size(); ++i)
    {
        roomy.mappings.push_back (std::move (mappings[i]));
        roomy.sourceKeys.push_back (sourceKeys[i]);
        roomy.nameKeys.push_back (nameKeys[i]);
    }
    // After the swaps `roomy` holds the old arrays, whose pointers are all null but still counted
    // by size(), so it is fit only to be freed.
    mappings.swap (roomy.mappings);
    sourceKeys.swap (roomy.sourceKeys);
    nameKeys.swap (roomy.nameKeys);
    return true;
}
