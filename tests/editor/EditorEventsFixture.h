#pragma once

#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "editor/GuiManager.h"
#include "gui/SafeDialog.h"
#include "gui/SafeMsgDialog.h"
#include "presets/PresetManager.h"
#include "support/CapturingLogger.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <memory>

/** A real instance with the project's module package installed in a temporary home, its live GUI manager, and a
    current category of real preset files written by the preset manager. */
class EditorEvents : public TempHome
{
protected:
    void SetUp() override;
    void TearDown() override;
    /** Runs in the fresh home before the instance is made. */
    virtual void PrepareHome() {}

    GuiManager& Gui() { return *core->GetGuiManager(); }
    PresetManager& Presets() { return *Gui().GetPresetManager(); }
    SafeMsgDialog& Box() { return *Gui().GetMessageDialog(); }

    /** Writes `count` preset files "Preset 0".. and makes them the current category, as a rebuild would. */
    void MakePresetCategory (int count);

    /** Clicks the shown button of the message box whose result is `result`, as the user would. */
    void Answer (int result);
    /** The id of the message box on screen, empty when none shows. */
    juce::String ShownBoxId();
    static bool IsOpen (juce::Component* dialog);
    /** Whether the save window's frame is on screen. */
    bool SaveWindowShows();

    /** Performs one undo step and delivers the history's change message. */
    void PerformUndoStep();
    /** Delivers the undo history's and the preset manager's waiting change messages now, as the message loop
        would. */
    void DeliverChangeMessages();

    std::unique_ptr<KxpluginAudioProcessor> processor;
    KXCore* core = nullptr;
    CapturingLogger log;
    juce::Array<TPresetStruct> presets;
};
