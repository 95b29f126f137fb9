#pragma once

#include "core/interface/KXInterfaceTypes.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_graphics/juce_graphics.h>

class KXComponent;
class KXCore;

enum TMPEPolarity : int
{
    MPE_UNIPOLAR = 0,
    MPE_BIPOLAR = 1
};

enum TMPERelativeMode : int
{
    MPE_RELATIVE = 0,
    MPE_ABSOLUTE = 1
};

/** One MPE assignment of a control; a plain value record. */
struct TMPEMapping
{
    juce::int64 controlID = 0;
    juce::String controlName;
    KXComponent* component = nullptr;
    int paramType = MPE_PARAM_X;
    int polarity = MPE_UNIPOLAR;
    int relativeMode = MPE_RELATIVE;
    double min = 0.0;
    double max = 1.0;
    double amount = 1.0;
    float curve = 0.0f;
};

/** The instance's MPE assignments (at most one per control) and pitch-bend settings. Edits run on the message
    thread; `mLock` also guards the list against the module's MPE reports. */
class MPEManager
{
public:
    static constexpr int DEFAULT_PITCH_BEND_RANGE = 48;

    /** Module notify codes: MPE mode, pitch-bend range, assignments changed. */
    static constexpr int NOTIFY_MPE_MODE = 44;
    static constexpr int NOTIFY_PITCH_RANGE = 45;
    static constexpr int NOTIFY_ASSIGNMENTS = 46;

    MPEManager (KXCore* core, int pitchBendRange);
    ~MPEManager();

    //==============================================================================
    /** Copies the control's assignment into `out`; false (and `out` untouched) when it has none. */
    bool GetItem (const KXComponent* control, TMPEMapping& out) const;

    /** The assignment at `index`; false outside the list. */
    bool GetItem (int index, TMPEMapping& out) const;

    int NumMappings() const;

    /** Adds or replaces the control's assignment with `record`, with an "Add MPE" or "Change MPE" undo step when
        asked; hands the control its new assignment and notifies the module of an addition. */
    void AddOrUpdateMapping (KXComponent* control, const TMPEMapping& record, bool addUndo);

    /** Assigns a dimension with default range, amount and curve; always undoable. */
    void AddOrUpdateMapping (KXComponent* control, int paramType, int polarity, int relativeMode,
                             bool unusedFlag = false);

    /** Removes the control's assignment ("Remove MPE" undo step when asked) and notifies the module, also when
        there was none. */
    void RemoveMapping (KXComponent* control, bool addUndo, bool unusedFlag = false);

    /** "X", "Y" or "Z", with " (Pitch)", " (Timbre)" or " (Pressure)" when asked; empty for other types. */
    static juce::String GetParamString (int paramType, bool withName);

    /** Washes an MPE-capable control blue while highlighting is on, with a badge naming its dimension. */
    void PaintMPEHighlight (juce::Graphics& g, KXComponent* control);

    int GetPitchBendRange() const { return pitchBendRange; }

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
    int IndexOf (const KXComponent* control) const;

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
