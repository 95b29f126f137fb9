#include "editor/PresetInstanceLink.h"

#include "core/KXContainer.h"
#include "core/KXCore.h"
#include "core/base/MessageConstants.h"
#include "editor/GuiManager.h"
#include "gui/KXTooltip.h"
#include "gui/SafeMsgDialog.h"
#include "midi/ControlMappingManager.h"
#include "midi/MPEManager.h"
#include "online/KXInternet.h"
#include "patching/CableMgr.h"
#include "patching/CablePresetTree.h"
#include "prefs/KXPrefs.h"
#include "presets/PresetManager.h"

namespace
{
constexpr int TOOLTIP_CHECK_PERIOD_MS = 5000;
constexpr int ICON_WARNING = 2;

CableMgr* CablesOf (KXCore& core)
{
    auto* container = core.GetContainer();
    return container != nullptr ? dynamic_cast<CableMgr*> (container->GetCableOverlay()) : nullptr;
}
} // namespace

PresetInstanceLink::PresetInstanceLink (KXCore& c, GuiManager& g) : core (c), gui (g) {}

PresetInstanceLink::~PresetInstanceLink() = default;

void PresetInstanceLink::SavePanel (juce::ValueTree& panel)
{
    if (auto* container = core.GetContainer())
        container->SaveToPresetTree (panel);
}

void PresetInstanceLink::LoadPanel (const juce::ValueTree& panel)
{
    if (auto* container = core.GetContainer())
        container->LoadFromPresetTree (panel);
}

void PresetInstanceLink::LoadDefaultPanel()
{
    if (auto* container = core.GetContainer())
        container->LoadFromPresetTree (container->GetDefaultStateTree());
}

void PresetInstanceLink::SaveMPE (juce::ValueTree& mpe)
{
    if (auto* manager = core.GetMPEManager())
        manager->SaveToPresetTree (mpe);
}

void PresetInstanceLink::ResetMPE()
{
    if (auto* manager = core.GetMPEManager())
        manager->ResetForPreset();
}

void PresetInstanceLink::LoadMPE (const juce::ValueTree& mpe)
{
    if (auto* manager = core.GetMPEManager())
        manager->LoadFromPresetTree (mpe);
}

bool PresetInstanceLink::HasCables() const
{
    return CablesOf (core) != nullptr;
}

void PresetInstanceLink::SaveCables (juce::ValueTree& cables)
{
    if (auto* manager = CablesOf (core))
        CablePresetTree::Save (*manager, cables);
}

void PresetInstanceLink::DeleteCables()
{
    if (auto* manager = CablesOf (core))
        manager->DeleteAll();
}

void PresetInstanceLink::LoadCables (const juce::ValueTree& cables)
{
    auto* manager = CablesOf (core);
    if (manager != nullptr && core.GetContainer() != nullptr)
        CablePresetTree::Load (*manager, *core.GetContainer(), cables);
}

void PresetInstanceLink::SaveMappings (juce::ValueTree& mappings, bool all)
{
    if (auto* manager = core.GetControlMappingManager())
        manager->Save (mappings, all ? SAVE_ALL : SAVE_NON_GLOBAL);
}

void PresetInstanceLink::ClearPresetMappings()
{
    if (auto* manager = core.GetControlMappingManager())
        manager->ClearMappings (true);
}

void PresetInstanceLink::LoadMappings (const juce::ValueTree& mappings)
{
    if (auto* manager = core.GetControlMappingManager())
        manager->Load (mappings, true);
}

//==============================================================================
void PresetInstanceLink::ClearUndoHistory()
{
    // Clearing an empty history would still send a change message, which the editor takes for an edit.
    auto& undo = core.GetUndoManager();
    if (undo.canUndo() || undo.canRedo())
        undo.clearUndoHistory();
}

void PresetInstanceLink::SetIgnoreNextUndoChange (bool ignore)
{
    core.mSkipNextUndoChange = ignore;
    // The flag is for one change message of the history. Clearing an empty history sends none, and the flag would
    // then swallow the user's next real edit: a change message is made sure of, and coalesces with one on its way.
    if (ignore)
        core.GetUndoManager().sendChangeMessage();
}

void PresetInstanceLink::ClearModified()
{
    if (! core.mPresetModified)
        return;
    core.mPresetModified = false;
    if (auto* view = core.GetView())
        view->UpdateToolbar();
}

void PresetInstanceLink::MuteValueTips (bool mute)
{
    auto* tips = gui.GetToolTipManager();
    if (tips == nullptr)
        return;
    tips->SetRefuseTips (mute);
    if (mute)
        tips->stopTimer (KXToolTipManager::HOUSEKEEPING_TIMER);
    else if (! tips->isTimerRunning (KXToolTipManager::HOUSEKEEPING_TIMER))
        tips->startTimer (KXToolTipManager::HOUSEKEEPING_TIMER, TOOLTIP_CHECK_PERIOD_MS);
}

void PresetInstanceLink::RepaintEditor()
{
    gui.repaint();
}

bool PresetInstanceLink::AskToSaveBeforeLoad (int index)
{
    if (! core.mPresetModified || ! KXPrefs::get()->mSettings.bAskToSave)
        return false;
    AskPresetQuestion ("load", SafeMsgDialog::QuestionIcon, juce::translate ("Save Changes?"),
                       juce::translate ("Would you like to save your work before proceeding?"), true, index);
    return true;
}

void PresetInstanceLink::AskPresetQuestion (const juce::String& id, int icon, const juce::String& title,
                                            const juce::String& message, bool withCancel, const juce::var& payload)
{
    if (box == nullptr)
        box = std::make_unique<SafeMsgDialog> (static_cast<SafeDialogListener*> (this), &gui);
    const auto iconType = SafeMsgDialog::IconOfType (icon);
    if (withCancel)
        box->showYesNoCancelBox (id, iconType, title, message, {}, {}, {}, payload);
    else
        box->showYesNoBox (id, iconType, title, message, {}, {}, payload);
}

void PresetInstanceLink::OpenSaveWindow()
{
    gui.OpenSaveWindow();
}

bool PresetInstanceLink::OnSafeMsgButtonClicked (juce::String id, int button, juce::var payload)
{
    auto* presets = core.GetPresetManager();
    return presets == nullptr || presets->OnSafeMsgButtonClicked (id, button, payload);
}

bool PresetInstanceLink::OnDialogClose (juce::String id)
{
    auto* presets = core.GetPresetManager();
    return presets == nullptr || presets->OnDialogClose (id);
}

double PresetInstanceLink::GetStandaloneTempo() const
{
    return core.mStandaloneTempo;
}

void PresetInstanceLink::SetStandaloneTempo (double bpm)
{
    core.mStandaloneTempo = bpm;
}

//==============================================================================
void PresetInstanceLink::AnnounceSaved()
{
    KXInternet::get()->Broadcast (CM_SAVED_PRESET);
}

void PresetInstanceLink::ReportSaveFailure (const juce::String& message)
{
    gui.DoMsgBox ("presetSaveFailed", juce::translate ("Preset not saved"), message, ICON_WARNING, false, {});
}
