#pragma once

#include "presets/PresetInstance.h"

class GuiManager;
class KXCore;

/** The preset manager's view of one instance: the panel container, the MPE, mapping and cable managers, and the
    editor's undo, dirty and tooltip state. Owned by the GUI manager, attached to the preset manager while both
    exist. Message thread. */
class PresetInstanceLink : public PresetInstance
{
public:
    PresetInstanceLink (KXCore& core, GuiManager& gui);

    void SavePanel (juce::ValueTree& panel) override;
    void LoadPanel (const juce::ValueTree& panel) override;
    void LoadDefaultPanel() override;
    void SaveMPE (juce::ValueTree& mpe) override;
    void ResetMPE() override;
    void LoadMPE (const juce::ValueTree& mpe) override;
    bool HasCables() const override;
    void SaveCables (juce::ValueTree& cables) override;
    void DeleteCables() override;
    void LoadCables (const juce::ValueTree& cables) override;
    void SaveMappings (juce::ValueTree& mappings, bool all) override;
    void ClearPresetMappings() override;
    void LoadMappings (const juce::ValueTree& mappings) override;

    void ClearUndoHistory() override;
    void SetIgnoreNextUndoChange (bool ignore) override;
    void ClearModified() override;
    void MuteValueTips (bool mute) override;
    void RepaintEditor() override;
    bool AskToSaveBeforeLoad (int index) override;
    double GetStandaloneTempo() const override;
    void SetStandaloneTempo (double bpm) override;

    void AnnounceSaved() override;
    void ReportSaveFailure (const juce::String& message) override;

private:
    KXCore& core;
    GuiManager& gui;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetInstanceLink)
};
