#pragma once

#include "core/MappingSources.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <memory>

class KXCore;

/** Source kinds of a controller mapping; stored as an integer in saved trees. */
enum TMapControlType : int
{
    MAP_TYPE_NONE = 0,
    MAP_TYPE_MIDI = 1,
    MAP_TYPE_KEYBOARD = 2,
    MAP_TYPE_PERFORM = 3,
    MAP_TYPE_PARAM = 4
};


/** One learned source driving one control of the panel. Owned by the manager's list. */
class CorvaneMapping
{
public:
    /** The record of a mapping; copies hold their own copy of the message. Copying a record whose message fits
        inside the message object allocates nothing when the target already holds a message. */
    struct MapData
    {
        MapData() = default;
        MapData (const MapData& other);
        MapData& operator= (const MapData& other);
        /** Moves hand the message object over; they never allocate. */
        MapData (MapData&&) noexcept = default;
        MapData& operator= (MapData&&) noexcept = default;

        /** Copies every field but the message object; allocates nothing beyond the names' shared texts. */
        void CopyAllButMessage (const MapData& other);

        /** Same source kind and source (message bytes, key code or perform name), same control name. */
        bool HasSameSourceAndControl (const MapData& other) const;

        int controlType = MAP_TYPE_NONE;
        std::unique_ptr<juce::MidiMessage> message;
        int keycode = 0;
        juce::String perfControllerName;
        bool isGlobal = true;
        juce::String controlName;
        juce::int64 controlID = 0;
        double min = 0.0;
        double max = 1.0;
        double curve = 0.0;
    };

    explicit CorvaneMapping (KXCore* core);
    /** Copies the core and the record; the copy has seen no controller value yet. */
    CorvaneMapping (const CorvaneMapping& other);
    virtual ~CorvaneMapping() = default;

    /** Replaces the message by a copy, or removes it with null. */
    void SetMessage (const juce::MidiMessage* newMessage);

    /** Brings `sourceKey` up to date; called after every change of `data`. */
    void RefreshSourceKey();

    /** Whether `incoming` is this mapping's source: same note, controller number or machine-control command, any
        channel pressure, or the same start, continue or stop byte; the channel and the data values are never
        compared. */
    bool HasMapping (const juce::MidiMessage& incoming) const;

    /** The source kind for display: "MIDI CC", "MIDI Note", "Keyboard" ... */
    juce::String GetTypeString() const;

    /** The source for display: note name, controller number (with its name unless `shortForm`), key ... */
    juce::String GetDataDisplayString (bool shortForm) const;

    /** Name of a machine-control command; empty for unknown commands. */
    static juce::String GetMMCString (int command);

    /** The display name of the mapped control, found by name on the panel; empty when it is not there. Message
        thread, or under the manager's lock. */
    juce::String DisplayName() const;

    /** Negative when this mapping sorts before `other` in the mapping table's current column and direction,
        positive when after, 0 when equal. */
    int CompareAgainst (const CorvaneMapping& other) const;

    KXCore* core;
    MapData data;
    int lastCCValue = -1;
    /** The source's key (`MappingSources::SourceKey`), so that the audio thread passes over mappings of other
        sources with one comparison; -1 for mappings that match no MIDI. */
    int sourceKey = -1;
    /** The handle of the control last driven, and whether that control takes the toggle rule: the audio thread
        looks at a control's kind once, not for every message. Handles are never reused. */
    juce::int64 ruleCheckedFor = 0;
    bool takesToggleRule = false;

private:
    JUCE_LEAK_DETECTOR (CorvaneMapping)
};

/** The order of the mapping table's stable sort. */
struct CorvaneMappingComparitor
{
    static int compareElements (const CorvaneMapping* a, const CorvaneMapping* b) { return a->CompareAgainst (*b); }
};
