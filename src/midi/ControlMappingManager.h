#pragma once

#include "core/KXMidiModels.h"
#include "core/base/PackedChildren.h"

#include <array>
#include "midi/CorvaneMapping.h"
#include "midi/GlobalMappingEdits.h"
#include "midi/KeyedMappingList.h"

#include <atomic>
#include <functional>
#include <limits>

#include <juce_data_structures/juce_data_structures.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

class KXCore;
class KXComponent;
class KXContainer;

/** MIDI learn: the instance's learned controller mappings, the learn state, their undo steps, and their saving in
    "mappings" trees and the global mappings file. The lock guards the mapping list and the learn fields. While
    nothing is learnt, the audio thread takes no lock: it plays a published list of routes (each mapping's source,
    range and where its control is, worked out when the mappings or the panel change), made off to the side by the
    thread that changed the mappings and swapped in. While learning, it takes the lock for each admitted MIDI
    event, never allocates under it and posts no message (it raises a flag that a message-thread tick serves). Edits run on the message thread and keep file, undo and table work
    outside the lock. A changed list (a restore, a preset, the global file, a learnt or unlearnt key or control, a
    source learnt while another thread read the list, a sort) is built off to the side and swapped in at once, and
    saves, key presses, the badges and the level bars read the list aside: the audio thread never waits for any of
    them. Also the editor window's key listener and the model of the mapping table. */
class ControlMappingManager : public KXControlMappings,
                              public juce::TableListBoxModel,
                              public juce::KeyListener,
                              public juce::AsyncUpdater,
                              public juce::ChangeBroadcaster,
                              public juce::Timer,
                              public juce::ComboBox::Listener,
                              public juce::Button::Listener,
                              public juce::Slider::Listener,
                              public juce::ChangeListener
{
public:
    /** Column ids of the mapping table. */
    enum Column
    {
        COLUMN_NAME = 1,
        COLUMN_TYPE = 2,
        COLUMN_VALUE = 3,
        COLUMN_PRESET = 4,
        COLUMN_MIN = 5,
        COLUMN_MAX = 6,
        COLUMN_CURVE = 7
    };

    explicit ControlMappingManager (KXCore* core);
    ~ControlMappingManager() override;

    //==============================================================================
    /** Switches learning on or off; clears the learn target, repaints the panel and the editor, and broadcasts a
        change. Nothing when unchanged. Message thread. */
    void SetLearnMode (bool on) override;

    /** Makes a learnable control with an automation index the learn target; `oneShot` turns learning on for one
        source. False, with nothing changed, for any other control. Message thread. */
    bool SetLearnControl (KXComponent* control, bool oneShot) override;

    bool IsLearning() const override;
    juce::int64 GetLearnTargetID() const;

    /** Removes the control's first mapping with an undo step on the editor's undo manager. */
    void UnlearnControl (KXComponent* control, bool unusedFlag = false) override;

    /** Removes every mapping, one undo step per mapping. */
    void UnlearnAll();

    /** Removes mappings without undo: every one, or only the non-global ones of a known type. The list left is
        swapped in at once; the removed mappings are freed on the calling thread. Not the audio thread. */
    void ClearMappings (bool nonGlobalOnly) override;

    /** Appends a mapping built from `record`. */
    void AddMapping (const CorvaneMapping::MapData& record);

    /** Overwrites the last mapping of the record's control. */
    void UpdateMapping (const CorvaneMapping::MapData& record);

    /** Removes the last mapping of the record's control whose source agrees with the record's. */
    void RemoveMapping (const CorvaneMapping::MapData& record);

    int NumMappings() const;

    /** A copy of the mapping at `index`; false outside the list. */
    bool GetMapping (int index, CorvaneMapping::MapData& out) const;

    /** The newest mapping of the control's handle, copied; false when it has none. */
    bool FindNewestMappingOf (juce::int64 controlId, CorvaneMapping& out) const;

    juce::String DescribeNewestMappingOf (juce::int64 controlId) const override;

    void GiveLearntSince (std::uint64_t point) override;
    void RebindToPanel() override;

    /** Runs the update a learn on the audio thread asked for by raising its flag. Message thread, at each tick of
        the flag timer (every FLAG_TICK_MS). */
    void ServeRaisedFlags();
    /** The period of the flag timer: that of the deferred queue, which brings the learnt control's values over. */
    static constexpr int FLAG_TICK_MS = 50;

    //==============================================================================
    /** Appends the mappings the mode chooses to `tree` as children "c_<index>"; type-0 mappings are never written.
        Any thread that may save the plug-in state; reads the records aside (see ReadAside). */
    void Save (juce::ValueTree tree, int mode) const override;

    /** Writes the same mappings as `Save`, as packed children of `tree` (PackedChildren): no tree is made per
        mapping, and PackedChildren::WriteTree gives the same bytes as `Save`'s trees would. While the chosen
        mappings are what the last save of the mode wrote, to the bit, its packed children are shared. The
        comparison with that save and the copy of what differs read the records aside, without the lock. */
    void SavePacked (juce::ValueTree tree, int mode) const override;
    /** Called by every save while it reads the list aside; for tests of what arrives meanwhile. */
    static std::function<void()> whileSaveReadsAsideForTests;

    /** Appends one mapping per child of `tree`, its packed children after its own, after removing the preset's own
        mappings when `clearPresetMappings` is set. A child whose control is not on the panel becomes a type-0 entry;
        a global mapping already present is not read twice. The new list is read, checked and allocated without the
        lock and swapped in at once, the removal included; the mappings it replaces are freed on the calling thread.
        Any thread but the audio thread. */
    void Load (const juce::ValueTree& tree, bool clearPresetMappings) override;

    /** Replaces every mapping, the global ones too, with the children of `tree`, as a state restore does, in one
        swap: the audio thread plays the old list or the new one, never none. Any thread but the audio thread. */
    void Restore (const juce::ValueTree& tree) override;

    /** Brings the musician's changes of global mappings made here since the last write into "controllers-new-plugins",
        while "bRememberLastPluginControllerInfo" is on: the file is read again and the changes merged into it (see
        GlobalMappingEdits), and it is written whole. Without such changes nothing is read or written: a restore, a
        preset load or a host save never touches the file. A file that cannot be read is never written over: the
        changes stay for the next write, and the musician is told once. Message thread. */
    void SaveGlobalMappings();

    /** Appends the mappings of "controllers-new-plugins" while "bRememberLastPluginControllerInfo" is on; a missing,
        unreadable or invalid file is skipped. Message thread. */
    void LoadGlobalMappings() override;

    /** The global mappings file in the product's "Settings" folder. */
    static juce::File GlobalMappingsFile();

    //==============================================================================
    /** Learns or applies one MIDI message; true when it is consumed and must not reach the module. Audio thread:
        only notes, controllers, machine control, channel pressure and start/continue/stop take the lock; nothing is
        allocated, learning included. */
    bool OnMIDIMessage (const juce::MidiMessage& message) override;

    /** Learns or applies a computer key going down or up; true when it is consumed. Message thread. */
    bool OnKeyboardMessage (int keyCode, bool isKeyDown);

    /** Draws the learn overlay over a control: a wash, the target's outline and the first mapping's badge. */
    void PaintLearnModeOnControl (juce::Graphics& g, KXComponent* control) override;

    //==============================================================================
    /** The mapping table's text of a mapping's column: name, type or source; empty for other columns. */
    static juce::String getCellText (const CorvaneMapping& mapping, int column);

    // The mapping table (ControlMappingTable.cpp). Message thread. Editors find their mapping again through the
    // control name they carry and the control's handle, never through a kept pointer.
    /** How the table classifies a mapping's source: 1 other, 2 note, 3 controller, 4 machine control, 5 channel
        pressure, 6 computer key. */
    enum SourceKind
    {
        KIND_OTHER = 1,
        KIND_NOTE = 2,
        KIND_CC = 3,
        KIND_MMC = 4,
        KIND_PRESSURE = 5,
        KIND_KEY = 6
    };
    static int SourceKindOf (const CorvaneMapping::MapData& data);

    /** Level bars: a full bar's height in pixels, and the refresh interval while the MIDI learn page shows. */
    static constexpr double LEVEL_PIXELS = 35.0;
    static constexpr int LEVEL_TIMER_MS = 20;

    int getNumRows() override;
    void paintRowBackground (juce::Graphics&, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics&, int row, int column, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell (int row, int column, bool selected, juce::Component* existing) override;
    /** A context click opens the mapped control's own menu; any other click flashes the control. */
    void cellClicked (int row, int column, const juce::MouseEvent& e) override;
    /** Stores the column and direction and sorts the list stably in that order; saves keep the new order. */
    void sortOrderChanged (int newSortColumnId, bool isForwards) override;
    /** The Type cell changes the source's kind, the Value cell the source; each with an undo step. */
    void comboBoxChanged (juce::ComboBox* combo) override;
    /** The Preset cell: the mapping belongs to the preset (on) or is global, with an undo step. */
    void buttonClicked (juce::Button* button) override;
    /** A curve cell: the curve follows at once; one undo step when the change is not part of a drag. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    /** A Min or Max knob: the mapping follows at once, without undo step. Nothing while learning. */
    void sliderValueChanged (juce::Slider* slider) override;
    /** The end of a Min or Max drag: one undo step from the value at the drag's start. Nothing while learning. */
    void sliderDragEnded (juce::Slider* slider) override;
    /** Follows the mapped controls' values in the level bars, repainting only rows that changed. */
    void timerCallback() override;

    /** The mapping table while the MIDI learn page exists; set and cleared by the page. */
    juce::TableListBox* table = nullptr;
    /** The Type cell's items: "Note", "CC", "MMC", "Pressure", "Key", translated. */
    juce::StringArray sourceKindNames;
    /** Per row, the height last drawn in its level bar (0..35). */
    juce::Array<int> levels;
    /** A mapped key drives its controls; any other key goes to the module (notify code 37). */
    bool keyPressed (const juce::KeyPress& key, juce::Component* origin) override;
    /** Reports the release of held mapped keys. */
    bool keyStateChanged (bool isKeyDown, juce::Component* origin) override;
    /** Message thread: hands queued learn steps to the editor's undo manager, repaints, and rewrites the global
        mappings file. Asked for by edits off the audio thread; a learn on the audio thread raises a flag instead
        (ServeRaisedFlags). */
    void handleAsyncUpdate() override;

    /** The texts of the mapping types, translated. */
    static juce::StringArray MappingTypeNames();

    /** Guards the mapping list, the learn fields and the learn hand-over below. Taken by the audio thread under the
        host lock; the container lock may be taken under it, never the other way (order in PanelModel.h). Held only
        for short work: never while a list is built, sorted, searched or read for a save, while a mapping is made or
        freed, or while a module is called. */
    juce::CriticalSection mLock;

    /** Serialises every change of the list and of its records made off the audio thread, so that its holder may
        read them without mLock while the audio thread learns nothing (ReadAside). Lock order: the save cache's lock
        -> editLock -> mLock. Never taken by the audio thread or under mLock; nothing but mLock is taken under it. */
    juce::CriticalSection editLock;

    juce::String learnTargetName;
    juce::int64 learnTargetID = 0;
    bool learnMode = false;
    bool learnOneShot = false;

    /** The mapping table's sort column (0: none yet) and direction; read by `CompareAgainst`. */
    int sortColumnId = 0;
    bool sortForwards = true;

private:
    using MappingList = KeyedMappingList::Owned;

    static bool IsLearnable (const KXComponent* control);
    KXContainer* Container() const;
    KXComponent* FindControlByName (const juce::String& controlName) const;
    /** The handle of the panel's first control named `controlName`, or 0. Any thread. */
    juce::int64 HandleOfControlNamed (const juce::String& controlName) const;
    /** One mapping per child of `tree`, its packed children after its own. Any thread. */
    MappingList ReadMappings (const juce::ValueTree& tree) const;
    KXComponent* FindControlById (juce::int64 controlId) const;
    void RepaintEditorDeferred();
    /** Hands already-performed steps to the editor's undo manager, in order. Message thread, without the lock. */
    void PerformSteps (juce::OwnedArray<juce::UndoableAction>& steps);
    /** Queues an already-performed learn step for the message thread. A removal of a mapping whose addition is
        still queued cancels that addition instead, so each mapping has at most a removal and an addition queued and
        the slots made by `PrepareForLearning` always suffice. Allocates nothing; drops the step, with a log line,
        should every slot be taken. Caller holds the lock. */
    void QueueLearnStep (int kind, const CorvaneMapping& subject);

    /** A one-shot learn has its source: learn mode ends, and the message thread's tick repaints and broadcasts.
        Allocates nothing. Caller holds the lock. */
    void EndOneShotLearn();

    /** Makes the spare mapping, the list room and the step slots learning takes, so that learning on the audio
        thread allocates nothing, with room for one more mapping added under editLock. Everything is made without
        mLock, which is held only to hand the pointers over. Not the audio thread; takes editLock. */
    void PrepareForLearning();
    /** Learns one source for the learn target. `endedOneShot` is set when a one-shot learn ended with it: the
        caller then applies the source once. Caller holds mLock; allocates nothing. */
    bool LearnMIDIMessage (const juce::MidiMessage& message, bool& endedOneShot);

    /** What one mapping does to its control for a message: decided under the lock, done after it is let go, so the
        module hears the value under no lock of the mappings or the panel. */
    struct MappedValue
    {
        juce::int64 controlId = 0;
        juce::String controlName;
        /** The parameter bound last to a control of the name (see Locate): a move of a control being exchanged is
            numbered there. */
        AutoParameter* kept = nullptr;
        /** 0..1 before the curve; unused for a flip. */
        double value = 0.0;
        /** The toggle rule: the control's settled value flipped, read when the value is done. */
        bool flip = false;
        double min = 0.0, max = 1.0, curve = 0.0;
    };
    /** The control's value, normalised, that `job` gives it when it stands at `current`. Any thread. */
    static double MappedOutput (const MappedValue& job, double current);
    /** The control of a mapping's name, and the parameter bound last to a control of that name, for the panel as it
        is: the answers worked out when the mappings or the panel changed, or, when the panel changed since, worked
        out here once for the mapping's next messages. Any thread; allocates nothing. */
    static void Locate (CorvaneMapping::Live& live, const juce::String& controlName, KXContainer& container,
                        juce::int64& handle, AutoParameter*& kept);
    /** What one mapping does for `message`: false when it does nothing (its control is nowhere, or the toggle rule
        leaves it); a matched note sets `consumed` even so. Updates the mapping's controller state. Any thread;
        allocates nothing. */
    static bool Decide (const juce::MidiMessage& message, CorvaneMapping::Live& live, const juce::String& controlName,
                        double min, double max, double curve, KXContainer* container, MappedValue& out,
                        bool& consumed);
    static constexpr size_t MAX_MAPPED_VALUES = 16;
    struct MappedValues
    {
        std::array<MappedValue, MAX_MAPPED_VALUES> values;
        size_t count = 0;
        /** The values were full before the pass over the list ended: it goes on with `rest` at the mapping `restAt`
            (found again by address should the list have changed meanwhile). The source form of `rest` lives inside
            the message object. */
        bool more = false;
        juce::MidiMessage rest;
        size_t restIndex = 0;
        const CorvaneMapping* restAt = nullptr;
    };
    /** Decides what the mappings of `message` from the list's index `from` on do and updates their controller
        state; when `out` is full it stops, with `out.more` set. True when the message is consumed. Caller holds the
        lock; allocates nothing. */
    bool CollectMIDIMessage (const juce::MidiMessage& message, MappedValues& out, size_t from = 0);
    /** Goes on with a pass that stopped for room; nothing when its mapping left the list. Caller holds the lock. */
    bool ResumeCollecting (MappedValues& out);
    /** Does the collected values without the lock, and takes it again for the rest of a pass that stopped for room,
        as often as it takes: the module hears no value under the lock. Caller holds no lock; allocates nothing. */
    void ApplyCollected (MappedValues& mapped, bool& consumed);
    /** Does one decided value to its control, found by handle while its name still matches. Any thread; allocates
        nothing. */
    void ApplyMappedValue (const MappedValue& mapped);
    /** Learns or collects one source form, as learning is on or off; a source learnt while the list is read aside
        waits in `waitingSource`. True when consumed. Caller holds mLock; allocates nothing. */
    bool HandleSource (const juce::MidiMessage& source, MappedValues& out);
    /** Learns the waiting source, once no list is read aside. Caller holds mLock; allocates nothing. */
    void LearnWaitingSource (MappedValues& out);
    /** The same from a thread other than the audio thread, the list read aside: the search and the new list are made
        without mLock, which is taken only to swap the new list in and queue the steps; values are done after it.
        Not the audio thread. */
    void LearnWaitingSource();

    /** Asks for the update from the audio thread: raises a flag for the flag timer's tick, since posting a
        message may allocate and lock. Lock-free. */
    void RaiseUpdate() { updateRaised.store (true, std::memory_order_release); }
    std::atomic<bool> updateRaised { false };
    class FlagTimer : public juce::Timer
    {
    public:
        explicit FlagTimer (ControlMappingManager& ownerToUse) : owner (ownerToUse) {}
        void timerCallback() override { owner.ServeRaisedFlags(); }

    private:
        ControlMappingManager& owner;
    };
    FlagTimer flagTimer { *this };

    /** Reads the list and its records without mLock while it lives: it holds editLock, so no other thread changes
        them but the audio thread, and the audio thread then keeps a learnt source in `waitingSource` instead of
        changing the list. The source is learnt when the last reader goes (the next MIDI event or the asynchronous
        update). Not on the audio thread. */
    class ReadAside
    {
    public:
        explicit ReadAside (ControlMappingManager& manager);
        ~ReadAside();

    private:
        ControlMappingManager& manager;
        const juce::ScopedLock edit;
        JUCE_DECLARE_NON_COPYABLE (ReadAside)
    };

    /** What a replacement of the list keeps of the mappings present. */
    enum class Keep
    {
        none,
        globalAndUnknown,
        all
    };
    /** Replaces the list by the present mappings `keep` chooses, in their order, followed by `read` (a global
        mapping of a source and control already there is not read twice): built off to the side with the list read
        aside, then swapped in at once under mLock. Returns the mappings taken out, in their old order, for the
        caller to free without the lock. Not the audio thread. */
    MappingList ReplaceMappings (Keep keep, MappingList read);

    /** In `SwapInAside`'s order: the next of the added mappings. */
    static constexpr size_t ADDED = KeyedMappingList::ADDED;
    /** Swaps in a list made of the present mappings, by their index in the order given, with `added` ones where the
        order says ADDED, in turn. The caller reads the list aside (ReadAside) while it works out the order and
        until this returns, so the indices hold; the new list is planned with room for learning, and under mLock
        only pointers move (KeyedMappingList::SwapIn). Returns the mappings the order leaves out, for the caller to
        free without the lock. */
    MappingList SwapInAside (const std::vector<size_t>& order, MappingList added);
    /** The order of every index below `size` but `left`. */
    static std::vector<size_t> AllBut (size_t size, size_t left);
    /** Overwrites the newest mapping of the record's control with a copy of `record`, found aside; with
        `forgetControllerValue` its last controller value is forgotten too. False when the control has none. */
    bool StoreNewest (const CorvaneMapping::MapData& record, bool forgetControllerValue);
    /** Learns a key for the learn target, the list read aside; the steps and the control to repaint are returned. */
    bool LearnKey (int keyCode, juce::OwnedArray<juce::UndoableAction>& steps, juce::int64& repaintId);

    /** The mapping a "mappings" child describes, its control looked up by name. Without the lock. */
    std::unique_ptr<CorvaneMapping> ReadMapping (const juce::ValueTree& child) const;
    struct PackedNames;
    /** The same, read from the properties of a packed child. */
    std::unique_ptr<CorvaneMapping> ReadMapping (const PackedChildren::Value* properties, int numProperties,
                                                 PackedNames& names) const;

    struct SaveCache;
    /** What the last packed save of each mode wrote; see SavePacked. */
    std::unique_ptr<SaveCache> saveCache;
    /** Guards the musician's changes of global mappings not yet in the global file, and serialises the writes of
        that file in this process. Never taken under mLock: its holder may read and write the file. */
    juce::CriticalSection globalFileLock;
    GlobalMappingEdits globalEdits;
    /** Writes the global file's changes: on the message thread, never waiting for another process's lock (a busy
        write is tried again by `busyRetry`); with `last`, the instance's last write, it waits a bounded time and
        then writes without the lock. */
    void WriteGlobalMappings (bool last);
    /** Tries the global file again every FileLayer::BUSY_RETRY_MS while another process held its lock at the last
        write. Message thread. */
    class BusyRetry : public juce::Timer
    {
    public:
        explicit BusyRetry (ControlMappingManager& ownerToUse) : owner (ownerToUse) {}
        void timerCallback() override
        {
            stopTimer();
            owner.WriteGlobalMappings (false);
        }

    private:
        ControlMappingManager& owner;
    };
    BusyRetry busyRetry { *this };
    /** Records a change of a mapping made by the musician (learnt, edited, unlearnt, undone) for the global file. */
    void RecordGlobalEdit (const CorvaneMapping::MapData* before, const CorvaneMapping::MapData* after);

    KXCore* mCore;
    /** The control an editor's property names and a copy of its newest mapping; null when either is missing. */
    KXComponent* FindEdited (juce::Component& editor, const juce::Identifier& property,
                             CorvaneMapping::MapData& record) const;
    /** Overwrites the control's newest mapping with `record`; false when it has none. */
    bool StoreEdited (const CorvaneMapping::MapData& record);
    /** Opens a transaction `name` and records an already-made change from `oldRecord` to `newRecord`. */
    void RecordTableStep (const juce::String& name, const CorvaneMapping::MapData& oldRecord,
                          const CorvaneMapping::MapData& newRecord);
    juce::Component* MakeValueCell (const CorvaneMapping::MapData& data, int kind, juce::Component* existing);

    /** One mapping as the audio thread plays it without the lock. */
    struct Route
    {
        juce::String controlName;
        double min = 0.0, max = 1.0, curve = 0.0;
        CorvaneMapping::Live* live = nullptr;
    };
    /** The mappings that MIDI can drive, in list order, as of `listVersion`: the source keys side by side, each
        route beside. Never changed once published but for the atomics of the mappings' live states, which it shares. */
    struct Routes
    {
        std::uint64_t listVersion = 0;
        std::vector<int> keys;
        std::vector<Route> routes;
        std::vector<std::shared_ptr<CorvaneMapping::Live>> lives;
        /** Beside each route, whether the panel of version `presentFor` has its control (or a parameter keeps its
            move): a route to a control the panel lacks is passed over like one of another source. */
        std::unique_ptr<std::atomic<bool>[]> present;
        std::atomic<std::uint64_t> presentFor { 0 };
    };
    /** Plays `source` through the published routes: no lock, no allocation. Audio thread. */
    bool ApplyRoutes (const Routes& routes, const juce::MidiMessage& source);
    /** Makes the routes of the list as it is, with every target worked out, and publishes them; the routes before
        are freed once no reader holds them. Not the audio thread; reads the list aside. */
    void PublishRoutes();
    /** Works the targets of `routes` out again when the panel changed since they were. Not the audio thread. */
    void ResolveRoutes (Routes& routes);
    /** Frees the routes no reader holds any more. Caller holds routesLock. */
    void ReclaimRoutes();
    /** Counts a reader of the published routes from before it reads the pointer until it is done with them. */
    class RoutesReader
    {
    public:
        explicit RoutesReader (ControlMappingManager& m) : manager (m) { manager.routesReaders.fetch_add (1); }
        ~RoutesReader() { manager.routesReaders.fetch_sub (1); }

    private:
        ControlMappingManager& manager;
        JUCE_DECLARE_NON_COPYABLE (RoutesReader)
    };
    /** Counts the changes of the list and of its records, under mLock: routes of another count are not played. */
    std::atomic<std::uint64_t> listVersion { 1 };
    /** Whether the audio thread may play the routes: learning is off and no learnt source waits. Written under mLock. */
    std::atomic<bool> playsRoutes { true };
    void UpdatePlaysRoutes() { playsRoutes.store (! learnMode && ! hasWaitingSource, std::memory_order_release); }
    std::atomic<const Routes*> publishedRoutes { nullptr };
    std::atomic<int> routesReaders { 0 };
    /** Guards the routes below; never taken by the audio thread. Lock order: editLock -> routesLock; mLock is never
        taken under it. */
    std::mutex routesLock;
    std::unique_ptr<Routes> ownedRoutes;
    std::vector<std::unique_ptr<Routes>> retiredRoutes;
    /** The panel version the owned routes were worked out for. Under routesLock. */
    std::uint64_t routesResolvedFor = 0;

    /** Mappings a wholesale change of the list took out that were learnt (`CorvaneMapping::learntAt`), kept for
        GiveLearntSince. Under editLock. */
    MappingList learntAndReplaced;

    /** The mappings, owned, with their source and name keys side by side, so that the audio thread's pass for a
        message and a learn's search for the target's first mapping each read one array; room is never given back
        on the audio thread. */
    KeyedMappingList mappingList;

    /** A learn step made on the audio thread, waiting for the undo manager. The record holds no message object;
        the message is copied into the slot's own, in place, so that neither a slot nor a step allocates. */
    struct LearnStep
    {
        int kind = 0;
        const CorvaneMapping* subject = nullptr;
        bool hasMessage = true;
        CorvaneMapping::MapData record;
        juce::MidiMessage message;
    };
    static constexpr size_t MIN_LEARN_STEP_SLOTS = 8;
    /** The record of a queued learn step, its message copied in. */
    static CorvaneMapping::MapData LearntRecord (const LearnStep& step);
    /** Records the learn steps taken from the queue (kind and record) for the global file. */
    void RecordLearnt (const std::vector<std::pair<int, CorvaneMapping::MapData>>& learnt);

    // Guarded by mLock.
    /** Two slots per mapping and for the spare; grown under editLock only. */
    std::vector<LearnStep> learnSteps;
    size_t numLearnSteps = 0;
    /** The next learnt mapping, made on the message thread. */
    std::unique_ptr<CorvaneMapping> spareMapping;
    /** A one-shot learn ended learn mode; the message thread repaints and broadcasts. */
    bool learnModeEndedHere = false;
    /** The control a learn just mapped, repainted from the message thread; 0 for none. */
    juce::int64 learnedControlToRepaint = 0;
    /** The list or a mapping's source changed since the last update: the badges and the table follow. */
    bool listChanged = false;
    /** A mapping's range, curve or scope changed since the last update: the table follows. */
    bool recordsChanged = false;
    /** Readers of the list aside (ReadAside); while there are any, the audio thread changes no list or record. */
    int readersAside = 0;
    /** The last source learnt on the audio thread while the list was read aside, learnt once the reading ends; the
        source form lives inside the message object, so keeping it allocates nothing. A change of the learn state
        drops it. */
    juce::MidiMessage waitingSource;
    bool hasWaitingSource = false;
    /** Mapped computer keys held down, in the order they went down. */
    juce::Array<int> heldKeys;

    /** What the learn overlay draws, copied whenever it changes so that a paint never takes the lock: the learn
        state, and the badge text of each mapped control (its first mapping's short source) by control name.
        Message thread only. */
    struct LearnOverlay
    {
        bool learning = false;
        bool oneShot = false;
        juce::String targetName;
        std::unordered_map<juce::String, juce::String> badges;
        /** The mappings may have changed since the badges were made; they are made only while learning. */
        bool badgesStale = true;
    };
    LearnOverlay overlay;
    /** Copies the learn fields for the overlay; takes the lock. */
    void PublishLearnState();
    /** While learning, makes the overlay's badges again from a copy of the mappings taken under the lock; otherwise
        marks them stale for the next switch to learning. True when the badges changed. */
    bool PublishBadges();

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
