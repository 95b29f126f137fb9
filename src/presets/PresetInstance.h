#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** What the preset manager needs of the plug-in instance it serves: the panel, MPE, cables and mappings shares of a
    preset tree, and the editor's undo, dirty and tooltip state. Implemented by the editor side, which sees every
    subsystem; the manager reaches the instance only through this. Message thread (the host state save and restore
    arrive there too). */
class PresetInstance
{
public:
    virtual ~PresetInstance() = default;

    //==============================================================================
    /** Fills "pd": every state-saving control and the module's state block. */
    virtual void SavePanel (juce::ValueTree& panel) = 0;
    /** Applies "pd"; a control the tree lacks gets its default. */
    virtual void LoadPanel (const juce::ValueTree& panel) = 0;
    /** Every state-saving control back to its default. */
    virtual void LoadDefaultPanel() = 0;

    /** Fills "mpe" with the pitch-bend settings and the assignments. */
    virtual void SaveMPE (juce::ValueTree& mpe) = 0;
    /** Removes every assignment and returns to range 48 with pitch bend on, telling the module. */
    virtual void ResetMPE() = 0;
    /** Applies "mpe" (after a reset); assignments naming no control are skipped. */
    virtual void LoadMPE (const juce::ValueTree& mpe) = 0;

    /** Whether the panel has a cable manager. */
    virtual bool HasCables() const = 0;
    /** Fills "cables" with the cables between two multijacks. */
    virtual void SaveCables (juce::ValueTree& cables) = 0;
    virtual void DeleteCables() = 0;
    /** Rebuilds the cables of "cables"; unresolvable ones are skipped with a log line. */
    virtual void LoadCables (const juce::ValueTree& cables) = 0;

    /** Fills "mappings": every mapping when `all`, else the preset's own. */
    virtual void SaveMappings (juce::ValueTree& mappings, bool all) = 0;
    /** Removes the preset's own mappings; global ones stay. */
    virtual void ClearPresetMappings() = 0;
    virtual void LoadMappings (const juce::ValueTree& mappings) = 0;

    //==============================================================================
    virtual void ClearUndoHistory() = 0;
    /** The next undo-history change is the load's, not an edit. */
    virtual void SetIgnoreNextUndoChange (bool ignore) = 0;
    /** Clears the editor's dirty flag, refreshing the toolbar when it was set. */
    virtual void ClearModified() = 0;
    /** Mutes (no new value bubbles, no periodic check) or unmutes the value tooltips. */
    virtual void MuteValueTips (bool mute) = 0;
    virtual void RepaintEditor() = 0;
    /** When the preset has unsaved changes and the settings ask for it, shows the save question for loading the
        listed preset at `index` and returns true; the answer loads it later. */
    virtual bool AskToSaveBeforeLoad (int index) = 0;
    /** Shows one of the preset manager's questions on its own box over the editor: Yes and No, and Cancel with
        `withCancel`. The answer comes back to `PresetManager::OnSafeMsgButtonClicked` with `payload`; a close without
        a button to `PresetManager::OnDialogClose`. */
    virtual void AskPresetQuestion (const juce::String& id, int icon, const juce::String& title,
                                    const juce::String& message, bool withCancel, const juce::var& payload) = 0;
    /** Opens the save window over the editor. */
    virtual void OpenSaveWindow() = 0;
    virtual double GetStandaloneTempo() const = 0;
    virtual void SetStandaloneTempo (double bpm) = 0;

    //==============================================================================
    /** Sends "saved_preset" through the store client's broadcaster (its banner shows "Saved"). */
    virtual void AnnounceSaved() = 0;
    /** Shows the user that a save did not complete. */
    virtual void ReportSaveFailure (const juce::String& message) = 0;
};
