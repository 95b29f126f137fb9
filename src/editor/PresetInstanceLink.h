#pragma once

#include "core/base/SafeDialogListener.h"
#include "presets/PresetInstance.h"

#include <memory>

class GuiManager;
class KXCore;
class SafeMsgDialog;

/** The preset manager's view of one instance's editor: its value tooltips and repaints, the save window, the news
    of a save, and the preset manager's own message box, whose answers it hands to the preset manager. Owned by the
    GUI manager, attached to the preset manager while both exist. Message thread. */
class PresetInstanceLink : public PresetInstance,
                           private SafeDialogListener
{
public:
    PresetInstanceLink (KXCore& core, GuiManager& gui);
    ~PresetInstanceLink() override;

    void MuteValueTips (bool mute) override;
    void RepaintEditor() override;
    bool AskToSaveBeforeLoad (int index) override;
    void AskPresetQuestion (const juce::String& id, int icon, const juce::String& title, const juce::String& message,
                            bool withCancel, const juce::var& payload) override;
    void OpenSaveWindow() override;
    /** The preset manager's box, made on first use; null before. */
    SafeMsgDialog* GetQuestionBox() const { return box.get(); }

    void AnnounceSaved() override;
    void ReportSaveFailure (const juce::String& message) override;

private:
    bool OnSafeMsgButtonClicked (juce::String id, int button, juce::var payload) override;
    bool OnDialogClose (juce::String id) override;

    KXCore& core;
    GuiManager& gui;
    std::unique_ptr<SafeMsgDialog> box;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetInstanceLink)
};
