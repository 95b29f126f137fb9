#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>

class KXCore;
class KXComponent;

/** Source kinds of a controller mapping. */
enum TMapControlType : int
{
    MAP_TYPE_NONE = 0,
    MAP_TYPE_MIDI = 1,
    MAP_TYPE_KEYBOARD = 2,
    MAP_TYPE_PERFORM = 3,
    MAP_TYPE_PARAM = 4
};

/** One learned source driving one control of the panel. Owned by the manager's lists. */
class CorvaneMapping
{
public:
    /** The record of a mapping; copies hold their own copy of the message. */
    struct MapData
    {
        MapData() = default;
        MapData (const MapData& other);
        MapData& operator= (const MapData& other);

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
    CorvaneMapping (const CorvaneMapping& other);
    virtual ~CorvaneMapping() = default;

    /** Replaces the message by a copy, or removes it with null. */
    void SetMessage (const juce::MidiMessage* newMessage);

    /** Whether `incoming` is this mapping's source: same note, controller number or machine-control command, or
        any channel pressure; the channel and the data values are never compared. */
    bool HasMapping (const juce::MidiMessage& incoming) const;

    /** The source kind for display: "MIDI CC", "MIDI Note", "Keyboard" ... */
    juce::String GetTypeString() const;

    /** The source for display: note name, controller number (with its name unless `shortForm`), key ... */
    juce::String GetDataDisplayString (bool shortForm) const;

    /** Name of a machine-control command; empty for unknown commands. */
    static juce::String GetMMCString (int command);

    juce::StringArray typeNames;
    KXCore* core;
    MapData data;
    int lastCCValue = -1;

private:
    JUCE_LEAK_DETECTOR (CorvaneMapping)
};

/** MIDI learn: the instance's learned controller mappings, the learn state, and their undo steps. The lock guards
    the mapping list and the learn fields; the audio thread takes it for each MIDI event. Edits run on the message
    thread. Also the editor window's key listener and the model of the mapping table. */
class ControlMappingManager : public juce::TableListBoxModel,
                              public juce::KeyListener,
                              public juce::AsyncUpdater,
                              public juce::ChangeBroadcaster
{
public:
    explicit ControlMappingManager (KXCore* core);
    ~ControlMappingManager() override;

    //==============================================================================
    /** Switches learning on or off; clears the learn target, repaints the panel and the editor, and broadcasts a
        change. Nothing when unchanged. */
    void SetLearnMode (bool on);

    /** Makes a learnable control with an automation index the learn target; `oneShot` turns learning on for one
        source. False, with nothing changed, for any other control. */
    bool SetLearnControl (KXComponent* control, bool oneShot);

    bool IsLearning() const;
    juce::int64 GetLearnTargetID() const;

    /** Removes the control's first mapping with an undo step on the editor's undo manager. */
    void UnlearnControl (KXComponent* control, bool unusedFlag = false);

    /** Removes every mapping, one undo step per mapping. */
    void UnlearnAll();

    /** Removes mappings without undo: every one, or only the non-global ones of a known type. */
    void ClearMappings (bool nonGlobalOnly);

    /** Appends a mapping built from `record`. */
    void AddMapping (const CorvaneMapping::MapData& record);

    /** Overwrites the last mapping of the record's control. */
    void UpdateMapping (const CorvaneMapping::MapData& record);

    /** Removes the last mapping whose source agrees with the record's. */
    void RemoveMapping (const CorvaneMapping::MapData& record);

    int NumMappings() const;

    /** A copy of the mapping at `index`; false outside the list. */
    bool GetMapping (int index, CorvaneMapping::MapData& out) const;

    /** The newest mapping of the control's handle, copied; false when it has none. */
    bool FindNewestMappingOf (juce::int64 controlId, CorvaneMapping& out) const;

    /** Learns or applies one MIDI message; true when it is consumed and must not reach the module. Audio thread:
        only notes, controllers, machine control, channel pressure and start/continue/stop take the lock. */
    bool OnMIDIMessage (const juce::MidiMessage& message);

    /** Draws the learn overlay over a control: a wash, the target's outline and the first mapping's badge. */
    void PaintLearnModeOnControl (juce::Graphics& g, KXComponent* control);

    //==============================================================================
    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int row, int column, int width, int height, bool selected) override;
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    /** Message thread: deletes retired mappings and hands queued learn steps to the editor's undo manager. */
    void handleAsyncUpdate() override;

    /** The texts of the mapping types, translated. */
    static juce::StringArray MappingTypeNames();

    /** Guards the mapping list, the learn fields and the learn hand-over below. Taken by the audio thread under the
        host lock; the container lock may be taken under it, never the other way (order in KXContainer.h). */
    juce::CriticalSection mLock;

    juce::String learnTargetName;
    juce::int64 learnTargetID = 0;
    bool learnMode = false;
    bool learnOneShot = false;

private:
    static bool IsLearnable (const KXComponent* control);
    KXComponent* FindControlByName (const juce::String& controlName) const;
    KXComponent* FindControlById (juce::int64 controlId) const;
    void RepaintEditorDeferred();
    void RecordRemoveStep (const CorvaneMapping::MapData& record);
    /** Queues an already-performed learn step for the message thread, in a preallocated slot while one is free.
        Caller holds the lock. */
    void QueueLearnStep (int kind, const CorvaneMapping::MapData& record);

    /** Makes the spare mapping and the list room a learn takes, so that learning on the audio thread allocates
        nothing. Message thread; takes the lock. */
    void PrepareForLearning();
    bool LearnMIDIMessage (const juce::MidiMessage& message);
    bool ApplyMIDIMessage (const juce::MidiMessage& message);
    void ApplyToControl (CorvaneMapping& mapping, KXComponent& control, const juce::MidiMessage& message);

    KXCore* mCore;
    juce::OwnedArray<CorvaneMapping> mappingList;
    /** Mappings replaced on the audio thread; deleted on the message thread. */
    juce::OwnedArray<CorvaneMapping> retiredMappings;
    /** A learn step made on the audio thread, waiting for the undo manager; its message is made in advance. */
    struct LearnStep
    {
        int kind = 0;
        CorvaneMapping::MapData record;
    };
    static constexpr int MAX_LEARN_STEPS = 8;

    // Guarded by mLock.
    std::array<LearnStep, MAX_LEARN_STEPS> learnSteps;
    int numLearnSteps = 0;
    /** Learn steps past the slots, in order after them. */
    juce::OwnedArray<juce::UndoableAction> pendingLearnSteps;
    /** The next learnt mapping, made on the message thread. */
    std::unique_ptr<CorvaneMapping> spareMapping;
    /** A one-shot learn ended learn mode; the message thread repaints and broadcasts. */
    bool learnModeEndedHere = false;
    /** The control a learn just mapped, repainted from the message thread; 0 for none. */
    juce::int64 learnedControlToRepaint = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ControlMappingManager)
};

/** One undoable change of the mapping list, recorded after the change was made. */
class ControllerMappingUndo : public juce::UndoableAction
{
public:
    enum Kind
    {
        MAPPING_UNDO_ADD = 0,
        MAPPING_UNDO_REMOVE = 1,
        MAPPING_UNDO_UPDATE = 2
    };

    static constexpr int SIZE_IN_UNITS = 104;

    ControllerMappingUndo (KXCore* core, Kind kind, const CorvaneMapping::MapData& record);
    ControllerMappingUndo (KXCore* core, const CorvaneMapping::MapData& oldRecord,
                           const CorvaneMapping::MapData& newRecord);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return SIZE_IN_UNITS; }

private:
    KXCore* core;
    std::unique_ptr<CorvaneMapping::MapData> oldData;
    std::unique_ptr<CorvaneMapping::MapData> newData;
    Kind kind;
    bool skipFirstPerform = true;
};
