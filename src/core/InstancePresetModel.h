#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <cstdint>

class KXCore;

/** The instance's share of a preset: the panel's controls with the module's state block, the MPE assignments, the
    cables and the mappings, and the undo history and modified mark that a load or a save resets. The preset manager
    reads and writes the instance's model through this, for a preset and for a host state alike; the editor is told
    afterwards and keeps the questions and prompts. Message thread. */
class InstancePresetModel
{
public:
    explicit InstancePresetModel (KXCore& core) : core (core) {}

    /** Fills "pd": every state-saving control and the module's state block. */
    void SavePanel (juce::ValueTree& panel);
    /** Applies "pd"; a control the tree lacks gets its default. */
    void LoadPanel (const juce::ValueTree& panel);
    /** Every state-saving control back to its default. */
    void LoadDefaultPanel();

    /** Fills "mpe" with the pitch-bend settings and the assignments. */
    void SaveMPE (juce::ValueTree& mpe);
    /** Removes every assignment and returns to range 48 with pitch bend on, telling the module. */
    void ResetMPE();
    /** Applies "mpe" (after a reset); assignments naming no control are skipped. */
    void LoadMPE (const juce::ValueTree& mpe);

    /** Whether the panel has a cable layer. */
    bool HasCables() const;
    /** Fills "cables" with the cables between two multijacks. */
    void SaveCables (juce::ValueTree& cables);
    void DeleteCables();
    /** Rebuilds the cables of "cables"; unresolvable ones are skipped with a log line. */
    void LoadCables (const juce::ValueTree& cables);

    /** Fills "mappings": every mapping when `all`, else the preset's own. */
    void SaveMappings (juce::ValueTree& mappings, bool all);
    /** Removes the preset's own mappings; global ones stay. */
    void ClearPresetMappings();
    void LoadMappings (const juce::ValueTree& mappings);

    /** The present point in the order of the values the host and learnt controllers set. Any thread. */
    static std::uint64_t ValueOrderNow();
    /** The values set after `point` go to their controls again, over what a load gave them. */
    void ApplyValuesSetSince (std::uint64_t point);
    /** Tells the host the value of every control whose parameter holds another one (a value dropped before it
        reached its control). Message thread, outside any host call. */
    void TellHostWhatControlsHold();
    /** Drops the values posted to the controls and not yet shown: a preset load asked for after them is newer. A
        host state being applied keeps the rule of its own (it may keep them), and nothing is dropped then. */
    void SupersedePostedValues();

    /** The preset chosen (in the browser, by a program change, New Preset) took its place at `point` in the one
        order: a program change captured before it and served after it gives way. */
    void NoteWholesaleWord (std::uint64_t point);
    /** While the change applies its own values, the instance's reports of them stand at `point` (0: as made). */
    void SetReportsStandAt (std::uint64_t point);
    std::uint64_t GetReportsStandAt() const;

    void ClearUndoHistory();
    /** The next undo-history change is the load's, not an edit. */
    void SetIgnoreNextUndoChange (bool ignore);
    /** Clears the modified mark, refreshing the toolbar when it was set. */
    void ClearModified();

    /** Between the two the instance changes wholesale (a preset load): saves on other threads meanwhile read the
        state published before, which is published again at the end. Nests; message thread. */
    void BeginWholesaleChange();
    void EndWholesaleChange();
    /** The current preset's record changed: other threads' saves hold it from now on. Message thread. */
    void RecordChanged();

    double GetStandaloneTempo() const;
    void SetStandaloneTempo (double bpm);

private:
    KXCore& core;

    JUCE_DECLARE_NON_COPYABLE (InstancePresetModel)
};
