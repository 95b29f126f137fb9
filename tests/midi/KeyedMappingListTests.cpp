#include "midi/KeyedMappingList.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::unique_ptr<CorvaneMapping> Mapping (const juce::String& control, int controller)
{
    auto mapping = std::make_unique<CorvaneMapping> (nullptr);
    mapping->data.controlType = MAP_TYPE_MIDI;
    mapping->data.controlName = control;
    const auto source = juce::MidiMessage::controllerEvent (1, controller, 0);
    mapping->SetMessage (&source);
    return mapping;
}

/** "name:controller" per mapping, in order; checks that each place's keys are its mapping's. */
std::vector<juce::String> Listing (const KeyedMappingList& list)
{
    std::vector<juce::String> lines;
    for (size_t i = 0; i < list.size(); ++i)
    {
        const auto& mapping = *list[i];
        EXPECT_EQ (list.SourceKeyAt (i), mapping.sourceKey) << "the source key of place " << i;
        const int first = list.FirstOf (mapping.data.controlName);
        EXPECT_TRUE (first >= 0 && first <= (int) i) << "the name key of place " << i;
        lines.push_back (mapping.data.controlName + ":" + juce::String (mapping.data.message->getControllerNumber()));
    }
    return lines;
}

/** Five mappings: a:0, b:1, a:2, c:3, d:4. */
KeyedMappingList FiveMappings()
{
    KeyedMappingList list;
    const char* names[] = { "a", "b", "a", "c", "d" };
    for (int i = 0; i < 5; ++i)
        list.Append (Mapping (names[i], i));
    return list;
}
} // namespace

TEST (KeyedMappingList, ASwapMovesEachKeptMappingOverOnceAndHandsBackTheLeftOutInTheirOrder)
{
    auto list = FiveMappings();
    std::vector<const CorvaneMapping*> before;
    for (const auto& mapping : list)
        before.push_back (mapping.get());

    KeyedMappingList::Owned added;
    added.push_back (Mapping ("e", 5));
    added.push_back (Mapping ("f", 6));
    const auto* addedFirst = added[0].get();
    // The same index twice and one past the end are not taken; the second added mapping has no place.
    auto plan = list.Plan ({ 3, 0, KeyedMappingList::ADDED, 1, 3, 9 }, std::move (added), 16);
    EXPECT_EQ (Listing (list), (std::vector<juce::String> { "a:0", "b:1", "a:2", "c:3", "d:4" }))
        << "planning changes nothing of the list";

    list.SwapIn (plan);
    EXPECT_EQ (Listing (list), (std::vector<juce::String> { "c:3", "a:0", "e:5", "b:1" }));
    EXPECT_EQ (list[0].get(), before[3]) << "a kept mapping moves over, it is not copied";
    EXPECT_EQ (list[2].get(), addedFirst);
    EXPECT_GE (list.Capacity(), 16u);

    const auto leftOut = plan.TakeLeftOut();
    ASSERT_EQ (leftOut.size(), 2u);
    EXPECT_EQ (leftOut[0].get(), before[2]);
    EXPECT_EQ (leftOut[1].get(), before[4]);
    EXPECT_EQ (list.FirstOf ("a"), 1);
    EXPECT_EQ (list.FirstOf ("d"), -1);
}

TEST (KeyedMappingList, APlanDroppedBeforeItsSwapLeavesEveryMappingToTheListAlone)
{
    // As when an allocation fails between planning and swapping: the plan owns only what was added, so dropping it
    // frees nothing the list still holds.
    auto list = FiveMappings();
    {
        KeyedMappingList::Owned added;
        added.push_back (Mapping ("e", 5));
        auto plan = list.Plan ({ 4, 3, 2, 1, 0, KeyedMappingList::ADDED }, std::move (added), 8);
    }
    EXPECT_EQ (Listing (list), (std::vector<juce::String> { "a:0", "b:1", "a:2", "c:3", "d:4" }));
    list.Clear();
    EXPECT_TRUE (list.empty());
}

TEST (KeyedMappingList, InPlaceChangesKeepTheKeysBesideTheirMappingsWithinTheRoom)
{
    auto list = FiveMappings();
    auto roomy = KeyedMappingList::WithRoom (7);
    ASSERT_TRUE (list.TakeRoomOf (roomy));
    EXPECT_GE (list.Capacity(), 7u);

    // The first "a" moves to the end: the other one is the first now.
    list.MoveToEnd (0);
    EXPECT_EQ (Listing (list), (std::vector<juce::String> { "b:1", "a:2", "c:3", "d:4", "a:0" }));
    EXPECT_EQ (list.FirstOf ("a"), 1);

    // A record changed in place is found under its new name and source once its keys are read again.
    auto& edited = *list[1];
    edited.data.controlName = "z";
    const auto source = juce::MidiMessage::controllerEvent (1, 9, 0);
    edited.SetMessage (&source);
    list.RefreshKeysAt (1);
    EXPECT_EQ (Listing (list), (std::vector<juce::String> { "b:1", "z:9", "c:3", "d:4", "a:0" }));
    EXPECT_EQ (list.FirstOf ("a"), 4);

    while (list.size() < list.Capacity())
    {
        auto more = Mapping ("m", 10);
        ASSERT_TRUE (list.AppendInRoom (more));
    }
    auto spare = Mapping ("s", 11);
    EXPECT_FALSE (list.AppendInRoom (spare)) << "a full list takes nothing without allocating";
    EXPECT_NE (spare, nullptr) << "what it does not take stays the caller's";

    auto small = KeyedMappingList::WithRoom (2);
    EXPECT_FALSE (list.TakeRoomOf (small)) << "too little room changes nothing";
    EXPECT_EQ (list.FirstOf ("z"), 1);
}
