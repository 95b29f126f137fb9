/*
 * Carries the preset manager's requests to one editor and the answers of its question box back.
 * AskToSaveBeforeLoad composes a question and passes it to AskPresetQuestion, which makes the box
 * on first use and shows it with this object as listener. The answer comes in through
 * OnSafeMsgButtonClicked or OnDialogClose, which look up the preset manager afresh and forward to
 * it.
 */
#include "editor/PresetInstanceLink.h"

#include "core/KXCore.h"
#include "core/base/MessageConstants.h"
#include "editor/GuiManager.h"
#include "gui/KXTooltip.h"
#include "gui/SafeMsgDialog.h"
#include "online/KXInternet.h"
#include "prefs/KXPrefs.h"
#include "presets/PresetManager.h"

namespace
{
constexpr int TOOLTIP_CHECK_PERIOD_MS = 5000;
constexpr int ICON_WARNING = 2;
} // namespace

PresetInstanceLink::PresetInstanceLink (KXCore& c, GuiManager& g) : core (c), gui (g) {}

// Defined here, where SafeMsgDialog is a complete type: the header only forward-declares it, and
// unique_ptr needs the full type to delete the box.
PresetInstanceLink::~PresetInstanceLink() = default;

void PresetInstanceLink::MuteValueTips (bool mute)
{
    auto* tips = gui.GetToolTipManager();
    if (tips == nullptr)
        return;
    tips->SetRefuseTips (mute);
    // Starting a running timer again would reset its countdown, so repeated unmuting could keep
    // pushing the check back; hence the test before startTimer.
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
    // The index rides along as the payload, and true tells the caller that a question was put up.
    AskPresetQuestion ("load", SafeMsgDialog::QuestionIcon, juce::translate ("Save Changes?"),
                       juce::translate ("Would you like to save your work before proceeding?"), true, index);
    return true;
}

void PresetInstanceLink::AskPresetQuestion (const juce::String& id, int icon, const juce::String& title,
                                            const juce::String& message, bool withCancel, const juce::var& payload)
{
    // SafeDialogListener is a private base, so the conversion has to happen here; make_unique
    // could not do it itself.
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

//==============================================================================
void PresetInstanceLink::AnnounceSaved()
{
    KXInternet::get()->Broadcast (CM_SAVED_PRESET);
}

void PresetInstanceLink::ReportSaveFailure (const juce::String& message)
{
    gui.DoMsgBox ("presetSaveFailed", juce::translate ("Preset not saved"), message, ICON_WARNING, false, {});
}
