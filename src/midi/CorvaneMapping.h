#pragma once

#include "core/MappingSources.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <memory>

class AutoParameter;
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

    /** What the audio thread keeps of a mapping between messages, and where the mapping's control is: shared by the
        mapping and by every published list of routes that holds it (see ControlMappingManager), so that a list made
        afresh goes on with the controller state its mappings had. Atomics only: the message thread resolves the
        target while the audio thread reads it. */
    struct Live
    {
        std::atomic<int> lastCCValue { -1 };
        /** The control found under the mapping's name, 0 when the panel has none, and the parameter bound last to a
            control of that name (a module exchange has it unbound), both as the panel stood at version
            `resolvedFor` (PanelModel::Version); 0 for never resolved. Written before `resolvedFor`. */
        std::atomic<juce::int64> handle { 0 };
        std::atomic<AutoParameter*> kept { nullptr };
        std::atomic<std::uint64_t> resolvedFor { 0 };
        /** The handle of the control last driven, and whether that control takes the toggle rule: the audio thread
            looks at a control's kind once, not for every message. Handles are never reused. */
        std::atomic<juce::int64> ruleCheckedFor { 0 };
        std::atomic<bool> takesToggleRule { false };
    };

    KXCore* core;
    MapData data;
    /** Made with the mapping, never on the audio thread; a copy of a mapping has a state of its own. */
    std::shared_ptr<Live> live = std::make_shared<Live>();
    /** Where the mapping stands in the one order of the values set (AutoParameter::MarkNow) when it was learnt; 0
        for a mapping read or edited. */
    std::uint64_t learntAt = 0;
    /** The source's key (`MappingSources::SourceKey`), so that the audio thread passes over mappings of other
        sources with one comparison; -1 for mappings that match no MIDI. */
    int sourceKey = -1;

private:
    JUCE_LEAK_DETECTOR (CorvaneMapping)
};

/** The order of the mapping table's stable sort. */
struct CorvaneMappingComparitor
{
    static int compareElements (const CorvaneMapping* a, const CorvaneMapping* b) { return a->CompareAgainst (*b); }
};
