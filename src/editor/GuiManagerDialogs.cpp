/*
 * Opens the shared message box and acts on the answers; it also starts and stops the module's
 * property watch and passes tooltip requests on. A box is opened with an id and an optional
 * context; both come back with the button pressed, and the id selects the reaction. What the user
 * typed or ticked is not passed along but read from the dialog object when the answer arrives.
 */
#include "editor/GuiManager.h"

#include "core/interface/KXModule.h"
#include "core/KXCore.h"
#include "editor/ModuleDialogs.h"
#include "gui/KXContainer.h"
#include "gui/KXTooltip.h"
#include "gui/SafeMsgDialog.h"
#include "midi/ControlMappingManager.h"
#include "prefs/KXPrefs.h"
#include "presets/PresetManager.h"
#include "presets/SavePresetWindow.h"

void GuiManager::DoMsgBox (juce::String id, juce::String title, juce::String message, int icon, bool question,
                           juce::String context, bool showToggle, bool toggleOn, juce::String toggleText)
{
    auto* dialog = GetMessageDialog();
    if (dialog == nullptr)
        return;

    // Text and tick are set on each call, even for a hidden check box, so those of an earlier box
    // do not carry over. Setting the tick sends no notification, as the user did not click it.
    dialog->checkBox.setButtonText (toggleText);
    dialog->checkBox.setToggleState (toggleOn, juce::dontSendNotification);
    // Only the one-button box offers the check box.
    dialog->checkBox.setVisible (showToggle && ! question);

    if (question)
        dialog->showYesNoBox (id, SafeMsgDialog::IconOfType (icon), title, message, {}, {}, context);
    else
        dialog->showMessageBox (id, SafeMsgDialog::IconOfType (icon), title, message, {}, context);
}

// The strings must match the ids used where the boxes are opened. An id without a branch, such as
// "wrongZipFile", causes no reaction and just returns true.
bool GuiManager::OnSafeMsgButtonClicked (juce::String id, int button, juce::var context)
{
    auto* module = mCore != nullptr ? mCore->mModule.load() : nullptr;

    if (id == ModuleDialogs::QUESTION_ID)
    {
        if (module != nullptr)
        {
            const auto key = context.toString();
            // Yes is sent as 1.0, any other button as 0.0. The local key string owns the UTF-8
            // bytes, so the pointer is good for the length of this call.
            module->Notify (nullptr, NOTIFY_QUESTION_ANSWERED, 0, 0, 0,
                            button == SafeMsgDialog::RESULT_YES ? 1.0 : 0.0, (void*) key.toRawUTF8());
        }
    }
    else if (id == ModuleDialogs::TEXT_ID)
    {
        // Unlike a question, a text box closed without OK sends the module nothing.
        if (button == SafeMsgDialog::RESULT_OK && module != nullptr)
        {
            const auto key = context.toString();
            const auto entered = mTextDialog != nullptr ? mTextDialog->GetTextResult() : juce::String();
            // Key first, entered text second; both point into local strings that end with this
            // block.
            const char* texts[2] = { key.toRawUTF8(), entered.toRawUTF8() };
            module->Notify (nullptr, NOTIFY_TEXT_ENTERED, 0, 0, 0, 0.0, texts);
        }
    }
    else if (id == "mpeWarning")
    {
        // The value is inverted: a ticked box turns the warning off.
        if (mMessageDialog != nullptr)
            KXPrefs::get()->mSettings.bDisplayMPEWarning = ! mMessageDialog->checkBox.getToggleState();
    }
    else if (id == "newDoc")
    {
        if (button == SafeMsgDialog::RESULT_NO)
        {
            mCore->mSkipNextUndoChange = true;
            StartBlankPreset();
        }
        else if (button == SafeMsgDialog::RESULT_YES)
        {
            OpenSaveWindow();
        }
    }
    else if (id == "droppedPresetFile" || id == "programChangeSwitchDirty")
    {
        // The context depends on the id: a file path for a dropped preset, a number for a program
        // change. The cast to int below picks the matching LoadPreset overload.
        if (button == SafeMsgDialog::RESULT_NO && mPresetManager != nullptr)
        {
            mPresetManager->ClearPreset();
            mCore->mSkipNextUndoChange = false;
            SetPresetModified (false);
            if (id == "droppedPresetFile")
                mPresetManager->LoadPreset (context.toString(), true);
            else
                mPresetManager->LoadPreset ((int) context);
        }
        else if (button == SafeMsgDialog::RESULT_YES)
        {
            OpenSaveWindow();
        }
    }
    else if (id == "importPresetName")
    {
        // The archive was stored in mKeptArchive when it was dropped, so just the name is passed;
        // an empty one is replaced by a generated one.
        if (button == SafeMsgDialog::RESULT_OK && mMessageDialog != nullptr)
            ImportKeptArchive (mMessageDialog->GetTextResult());
    }
    else if (id == SavePresetWindow::OVERWRITE_ID)
    {
        if (mPresetManager != nullptr)
            return mPresetManager->GetSaveWindow().OnSafeMsgButtonClicked (id, button, context);
    }
    else if (id == "askToUpdate")
    {
        OnUpdateQuestionAnswered (button);
    }
    else if (id == "unlearnall")
    {
        if (button == SafeMsgDialog::RESULT_YES && mCore != nullptr)
            if (auto* mappings = mCore->GetControlMappingManager())
            {
                // A new transaction keeps what UnlearnAll records in this undo manager apart from
                // the edit before it.
                GetUndoManager().beginNewTransaction (juce::translate ("Unlearn MIDI"));
                mappings->UnlearnAll();
            }
    }
    return true;
}

void GuiManager::StartModuleServices()
{
    if (mContainer == nullptr)
        return;
    mContainer->mProperties.LoadProperties();
    mContainer->startTimer (ModuleProperties::WATCH_TIMER_ID, ModuleProperties::WATCH_INTERVAL_MS);
}

void GuiManager::StopModuleServices()
{
    if (mContainer != nullptr)
        mContainer->stopTimer (ModuleProperties::WATCH_TIMER_ID);
    // This and the reset below run even without a container, which is needed just for the timer.
    ZoomToComponent (0, 1.0);
    mAboutBox.reset();
}

//==============================================================================
void GuiManager::ShowPopupTip (KXComponent* component, bool pressed, bool stayUntilMoved)
{
    // The setting tested depends on pressed: mouse-down when true, adjusting a control when false.
    // Without a preferences object the tip goes ahead.
    if (auto* prefs = KXPrefs::getWithoutCreating())
        if (! (pressed ? prefs->mSettings.bShowTooltipsOnMouseDown : prefs->mSettings.bShowTooltipsWhenAdjustingAControl))
            return;
    if (auto* manager = GetToolTipManager())
        manager->DoTipFor (component, pressed, stayUntilMoved);
}

void GuiManager::EditPopupTip (KXComponent* component)
{
    // Does not consult the settings that ShowPopupTip checks.
    if (auto* manager = GetToolTipManager())
        manager->EditTipFor (component);
}
