#pragma once

#include "core/KXMidiModels.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

class KXComponent;
class KXCore;

/** The instance's MPE assignments (at most one per control) and pitch-bend settings. Edits run on the message
    thread; `mLock` also guards the list against the module's MPE reports. No operation calls into the module (its
    notify operation, a record's callback) while holding `mLock`, which the module's audio thread takes. */
class MPEManager : public KXMPEAssignments
{
public:
    static constexpr int DEFAULT_PITCH_BEND_RANGE = 48;
    static constexpr int MIN_PITCH_BEND_RANGE = 2;
    static constexpr int MAX_PITCH_BEND_RANGE = 96;

    /** Module notify codes: MPE mode, pitch-bend range, assignments changed. */
    static constexpr int NOTIFY_MPE_MODE = 44;
    static constexpr int NOTIFY_PITCH_RANGE = 45;
    static constexpr int NOTIFY_ASSIGNMENTS = 46;

    MPEManager (KXCore* core, int pitchBendRange);
    ~MPEManager() override;

    //==============================================================================
    /** Copies the control's assignment into `out`; false (and `out` untouched) when it has none. */
    bool GetItem (const KXComponent* control, TMPEMapping& out) const override;

    /** The assignment at `index`; false outside the list. */
    bool GetItem (int index, TMPEMapping& out) const;

    int NumMappings() const;

    /** Adds or replaces the control's assignment with `record`, with an "Add MPE" or "Change MPE" undo step when
        asked; hands the control its new assignment and notifies the module of an addition. */
    void AddOrUpdateMapping (KXComponent* control, const TMPEMapping& record, bool addUndo);

    /** Assigns a dimension with default range, amount and curve; always undoable. */
    void AddOrUpdateMapping (KXComponent* control, int paramType, int polarity, int relativeMode,
                             bool unusedFlag = false) override;

    /** Removes the control's assignment ("Remove MPE" undo step when asked) and notifies the module, also when
        there was none. */
    void RemoveMapping (KXComponent* control, bool addUndo, bool unusedFlag = false) override;

    /** Removes the assignment at `index`; its undo step joins the caller's transaction. Notifies the module for
        any index. */
    void RemoveMapping (int index, bool addUndo, bool unusedFlag = false);

    /** Removes every assignment and returns to range 48 with pitch bend on; with undo as one "Clear MPE" step. */
    void Clear (bool addUndo);

    /** Drops a control that is going away from the list, without undo or notification; any thread. */
    void ForgetControl (const KXComponent* control) override;

    //==============================================================================
    /** Turns MPE pitch bend on or off; notifies the module (code 45) of the range in use, 0 while off. */
    void SetPitchUsePitchBend (bool on, bool addUndo, bool newTransaction);

    /** Sets the range (limited to 2..96, anything below 3 giving 2) and turns pitch bend on. */
    void SetPitchBendRange (int range, bool addUndo, bool newTransaction);

    /** Applies one pitch undo value: 0 turns pitch bend off, any other value sets that range. */
    void ApplyPitchValue (int value);

    //==============================================================================
    // Preset trees (MPEPresetTree.cpp). Message thread.
    /** Writes "pitchBendRange", "usesPitchBend" and a "controls" child with one "c<i>" child per assignment. */
    void SaveToPresetTree (juce::ValueTree& mpe) override;
    /** Removes every assignment (last first, no undo) and returns to range 48 with pitch bend on. */
    void ResetForPreset() override;
    /** Resets, then applies a preset's "mpe": the pitch settings as stored, and each assignment whose control is
        found by name (or, without a name, by its id); then tells the module. */
    void LoadFromPresetTree (const juce::ValueTree& mpe) override;

    /** Tells the module MPE mode, the pitch-bend range in use and that the assignments changed (codes 44-46). */
    void NotifyPluginMPESettings();

    int GetPitchBendRange() const { return pitchBendRange; }

    /** The range `SetPitchBendRange` stores for a requested one. */
    static int LimitPitchBendRange (int range);

    //==============================================================================
    /** One MPE value the module reports for a channel (0..15): shaped by each matching assignment's curve and
        written into the assigned controls' records with an arrival flag; a note end zeroes the channel in every
        assigned record. Called on the module's thread, normally the audio thread: allocates nothing, calls nothing
        of the module or the GUI. */
    void OnMPEMessage (TMPEParamType type, int channel, double unipolarValue, double bipolarValue, bool force);

    /** An assignment's response curve (-1..1, 0 linear) applied to a value; the sign is kept. */
    static double ShapeValue (double value, float curve);

    /** Washes an MPE-capable control blue while highlighting is on, with a badge naming its dimension. */
    void PaintMPEHighlight (juce::Graphics& g, KXComponent* control) override;

    //==============================================================================
    /** Guards `mappings` and the pitch fields. */
    juce::CriticalSection mLock;
    juce::Array<TMPEMapping> mappings;
    int pitchBendRange;
    bool usesPitchBend = true;
    bool highlightControls = false;

private:
    juce::UndoManager* GetUndoManager() const;
    void NotifyModule (int code, double value) const;
    void UpdateTab() const;
    int IndexOf (const KXComponent* control) const;
    /** Stores the pitch fields under the lock and tells the module the range in use. */
    void StorePitch (bool on, int range);

    KXCore* core;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MPEManager)
};

/** One undoable assignment edit. Recorded after the edit was made, so its first perform does nothing. */
class MPEUndo : public juce::UndoableAction
{
public:
    enum MPEUndoType
    {
        MPE_UNDO_ADD = 0,
        MPE_UNDO_REMOVE = 1,
        MPE_UNDO_CHANGE = 2
    };

    static constexpr int SIZE_IN_UNITS = 152;

    MPEUndo (KXCore* core, MPEUndoType type, const TMPEMapping& record);
    MPEUndo (KXCore* core, const TMPEMapping& oldRecord, const TMPEMapping& newRecord);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return SIZE_IN_UNITS; }

private:
    /** The control the record names: found again by name, so a control made anew under the same name is found. */
    KXComponent* Resolve (const TMPEMapping& record) const;

    KXCore* core;
    MPEUndoType type;
    TMPEMapping oldMapping, newMapping;
    bool skipFirstPerform = true;
};

/** One undoable pitch-bend step: 0 means pitch bend off, any other value a range that turns it on. Recorded after
    the edit was made, so its first perform does nothing. */
class MPEPitchUndo : public juce::UndoableAction
{
public:
    static constexpr int SIZE_IN_UNITS = 16;

    MPEPitchUndo (KXCore* core, int oldValue, int newValue);

    bool perform() override;
    bool undo() override;
    int getSizeInUnits() override { return SIZE_IN_UNITS; }

private:
    KXCore* core;
    int oldValue, newValue;
    bool skipFirstPerform = true;
};
