#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** What the preset manager needs of the editor of the instance it serves: its value tooltips and repaints, the
    questions and the save window over it, and the news of a save. The instance's model (the panel, MPE, cables and
    mappings of a preset, the undo history and the modified mark) the manager reaches through the core's
    `InstancePresetModel`; the editor is told afterwards. Implemented by the editor side. Message thread. */
class PresetInstance
{
public:
    virtual ~PresetInstance() = default;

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

    //==============================================================================
    /** Sends "saved_preset" through the store client's broadcaster (its banner shows "Saved"). */
    virtual void AnnounceSaved() = 0;
    /** Shows the user that a save did not complete. */
    virtual void ReportSaveFailure (const juce::String& message) = 0;
};
