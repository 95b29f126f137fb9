#include "core/InstancePresetModel.h"

#include "core/AutomationParam.h"
#include "core/HostStateMappings.h"
#include "core/KXCableOverlay.h"
#include "core/KXCore.h"
#include "core/KXMidiModels.h"
#include "gui/KXContainer.h"

namespace
{
KXCableOverlay* CablesOf (KXCore& core)
{
    auto* container = core.GetPanel();
    return container != nullptr ? container->GetCableOverlay() : nullptr;
}

/** The instance whose host state loads as a preset now; message thread only. */
const KXCore* hostStateLoadingOf = nullptr;
} // namespace

HostStateMappingsScope::HostStateMappingsScope (const KXCore& core) : previous (hostStateLoadingOf)
{
    hostStateLoadingOf = &core;
}

HostStateMappingsScope::~HostStateMappingsScope() { hostStateLoadingOf = previous; }

bool HostStateMappingsScope::IsActiveFor (const KXCore& core) { return hostStateLoadingOf == &core; }

void InstancePresetModel::SavePanel (juce::ValueTree& panel)
{
    if (auto* container = core.GetPanel())
        container->SaveToPresetTree (panel);
}

void InstancePresetModel::LoadPanel (const juce::ValueTree& panel)
{
    if (auto* container = core.GetPanel())
        container->LoadFromPresetTree (panel);
}

void InstancePresetModel::LoadDefaultPanel()
{
    if (auto* container = core.GetPanel())
        container->LoadFromPresetTree (container->GetDefaultStateTree());
}

void InstancePresetModel::SaveMPE (juce::ValueTree& mpe)
{
    if (auto* assignments = core.GetMPEAssignments())
        assignments->SaveToPresetTree (mpe);
}

void InstancePresetModel::ResetMPE()
{
    if (auto* assignments = core.GetMPEAssignments())
        assignments->ResetForPreset();
}

void InstancePresetModel::LoadMPE (const juce::ValueTree& mpe)
{
    if (auto* assignments = core.GetMPEAssignments())
        assignments->LoadFromPresetTree (mpe);
}

bool InstancePresetModel::HasCables() const
{
    return CablesOf (core) != nullptr;
}

void InstancePresetModel::SaveCables (juce::ValueTree& cables)
{
    if (auto* overlay = CablesOf (core))
        overlay->SaveCables (cables);
}

void InstancePresetModel::DeleteCables()
{
    if (auto* overlay = CablesOf (core))
        overlay->DeleteAll();
}

void InstancePresetModel::LoadCables (const juce::ValueTree& cables)
{
    auto* overlay = CablesOf (core);
    if (overlay != nullptr && core.GetPanel() != nullptr)
        overlay->LoadCables (cables, *core.GetPanel());
}

void InstancePresetModel::SaveMappings (juce::ValueTree& mappings, bool all)
{
    if (auto* controlMappings = core.GetControlMappings())
        controlMappings->SavePacked (mappings, all ? SAVE_ALL : SAVE_NON_GLOBAL);
}

void InstancePresetModel::ClearPresetMappings()
{
    if (auto* controlMappings = core.GetControlMappings())
        controlMappings->ClearMappings (true);
}

void InstancePresetModel::LoadMappings (const juce::ValueTree& mappings)
{
    auto* controlMappings = core.GetControlMappings();
    if (controlMappings == nullptr)
        return;
    // The preset's own mappings give way to the read ones in one swap; a host state's take the global ones' place too.
    if (HostStateMappingsScope::IsActiveFor (core))
        controlMappings->Restore (mappings);
    else
        controlMappings->Load (mappings, true);
}

//==============================================================================
void InstancePresetModel::ClearUndoHistory()
{
    // Clearing an empty history would still send a change message, which the editor takes for an edit.
    auto& undo = core.GetUndoManager();
    if (undo.canUndo() || undo.canRedo())
        undo.clearUndoHistory();
}

void InstancePresetModel::SetIgnoreNextUndoChange (bool ignore)
{
    core.mSkipNextUndoChange = ignore;
    // The flag is for one change message of the history. Clearing an empty history sends none, and the flag would
    // then swallow the user's next real edit: a change message is made sure of, and coalesces with one on its way.
    if (ignore)
        core.GetUndoManager().sendChangeMessage();
}

void InstancePresetModel::ClearModified()
{
    if (! core.mPresetModified)
        return;
    core.mPresetModified = false;
    if (auto* view = core.GetView())
        view->UpdateToolbar();
}

double InstancePresetModel::GetStandaloneTempo() const
{
    return core.mStandaloneTempo;
}

void InstancePresetModel::SetStandaloneTempo (double bpm)
{
    core.mStandaloneTempo = bpm;
}

std::uint64_t InstancePresetModel::ValueOrderNow() { return AutoParameter::CaptureNow(); }

void InstancePresetModel::ApplyValuesSetSince (std::uint64_t point)
{
    // The parameters follow: a value given again silently reports nothing, and the host would read the preset's.
    if (auto* panel = core.GetPanel(); panel != nullptr && panel->ApplyValuesSetSince (point))
        panel->SyncParametersToControls();
}

void InstancePresetModel::TellHostWhatControlsHold()
{
    auto* panel = core.GetPanel();
    if (panel == nullptr || core.GetHostReports() != KXCore::HostReports::direct)
        return;
    for (auto* parameter : panel->mPlaceholderParameters)
        if (auto* control = parameter != nullptr ? parameter->GetComponent() : nullptr;
            control != nullptr && ! control->valueModel.HasPosted())
        {
            auto value = (float) control->GetComponentNormalizedValue();
            if (parameter->IsButton())
                value = value >= 0.5f ? 1.0f : 0.0f;
            if (value == parameter->getValue())
                continue;
            parameter->StoreValue (value);
            parameter->TellHost (value, AutoParameter::MarkNow());
        }
}

void InstancePresetModel::SupersedePostedValues()
{
    if (auto* panel = core.GetPanel(); panel != nullptr && ! core.IsRestoringState())
        panel->SupersedePostedValues();
}

void InstancePresetModel::NoteWholesaleWord (std::uint64_t point) { core.NoteWholesaleWord (point); }
void InstancePresetModel::SetReportsStandAt (std::uint64_t point) { core.SetReportsStandAt (point); }
std::uint64_t InstancePresetModel::GetReportsStandAt() const { return core.GetReportsStandAt(); }

void InstancePresetModel::BeginWholesaleChange() { core.BeginWholesaleChange(); }
void InstancePresetModel::EndWholesaleChange() { core.EndWholesaleChange(); }
void InstancePresetModel::RecordChanged() { core.NoteStateEdited(); }
