/*
 * Publishes the editor's keyboard commands to JUCE and carries them out. One constant table holds
 * the ids, texts and default keys; the listing and the description of commands are both read from
 * it, while the enabled state is worked out from live state each time JUCE asks. Execution is a
 * separate switch on the same ids, which hands the work to the preset manager, the undo manager,
 * the windows or the module. A new command therefore needs both a table row and a case in that
 * switch.
 */
#include "editor/GuiManager.h"

#include "core/KXCore.h"
#include "core/interface/KXModule.h"
#include "midi/TabbedPanel.h"
#include "prefs/KXPrefs.h"
#include "presets/PresetManager.h"

namespace
{
using KP = juce::KeyPress;
constexpr int COMMAND = juce::ModifierKeys::commandModifier;
constexpr int COMMAND_SHIFT = juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier;

/** One row of the command table. */
struct CommandRow
{
    int id;
    // English source text, passed through juce::translate when the command is described, not when
    // the table is built.
    const char* name;
    const char* description;
    const char* category;
    int keyCode;
    int modifiers;
    // Text character for the default key press; 0 means none, and the key press then stays as
    // addDefaultKeypress made it.
    juce::juce_wchar character;
};

// Redo is Command+Shift+Z on macOS and Command+Y elsewhere; the command key is Ctrl here.
constexpr int REDO_KEY = 'Y';

// Ids must stay unique: the lookup stops at the first match, so a second row with the same id
// would be listed but never described.
const CommandRow COMMANDS[] = {
    { GuiManager::CMD_NEW_PRESET, "New Preset", "Create a blank preset", "Presets", 'N', COMMAND, 0 },
    { GuiManager::CMD_NEW_PRESET_NO_QUESTION, "New Preset", "Create a blank preset", "Presets", 'N', COMMAND_SHIFT, 0 },
    { GuiManager::CMD_SAVE_PRESET, "Save Preset", "Save the current preset", "Presets", 'S', COMMAND, 0 },
    { GuiManager::CMD_SAVE_PRESET_WITH_ID, "Save Preset", "Save the current preset", "Presets", 'S', COMMAND_SHIFT, 0 },
    { GuiManager::CMD_UNDO, "Undo", "Undo the last operation", "Application", 'Z', COMMAND, 0 },
    { GuiManager::CMD_REDO, "Redo", "Redo the last undone operation", "Application", REDO_KEY, COMMAND, 0 },
    { GuiManager::CMD_SHOW_MIDI_MAPPING, "Show/Hide MIDI Mapping", "Show/Hide MIDI Mapping.", "Application", '2',
      COMMAND, 0 },
    { GuiManager::CMD_SHOW_MPE_MAPPING, "Show/Hide MPE Mapping", "Show/Hide MPE Mapping", "Application", '1', COMMAND,
      0 },
    { GuiManager::CMD_ZOOM_100, "Zoom to 100%", "Zoom To default of 100%.", "Application", '0', 0, 0 },
    { GuiManager::CMD_ZOOM_IN, "Zoom In", "Zoom in.", "Application", '=', COMMAND, 0 },
    { GuiManager::CMD_ZOOM_OUT, "Zoom Out", "Zoom out.", "Application", '-', COMMAND, 0 },
    { GuiManager::CMD_NEXT_PRESET, "Next Preset", "Move to next preset.", "Presets", KP::rightKey, COMMAND, 0 },
    { GuiManager::CMD_PREVIOUS_PRESET, "Previous Preset", "Move to the previous preset.", "Presets", KP::leftKey,
      COMMAND, 0 },
    { GuiManager::CMD_SHOW_QWERTY, "Show/Hide QWERTY Keyboard", "Show/Hide QWERTY Keyboard.", "Application", 'K',
      COMMAND, 'k' },
    { GuiManager::CMD_SHOW_CABLES, "Show/Hide Cables", "Show/Hide all cables.", "Application", 'D', COMMAND, 0 },
    { GuiManager::CMD_MIDI_PANIC, "MIDI Panic!", "MIDI Panic!", "Application", 'M', COMMAND, 'm' },
};

// Scans the table in order. The result points into static data, so it stays valid; it is null for
// an id without a row.
const CommandRow* FindCommand (juce::CommandID id)
{
    for (const auto& row : COMMANDS)
        if (row.id == id)
            return &row;
    return nullptr;
}
} // namespace

juce::ApplicationCommandTarget* GuiManager::getNextCommandTarget()
{
    return nullptr;
}

void GuiManager::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    for (const auto& row : COMMANDS)
        commands.add (row.id);
}

void GuiManager::getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result)
{
    const auto* row = FindCommand (commandID);
    if (row == nullptr)
        return;

    const bool isUndoCommand = commandID == CMD_UNDO || commandID == CMD_REDO;
    // With undo switched off in the preferences, result keeps what the caller put in it: no name
    // and no key are filled in for either command.
    if (isUndoCommand && ! KXPrefs::get()->mHasUndoItems)
        return;

    // setInfo overwrites the flags, so it has to come before setActive at the end, which changes
    // the disabled flag among them.
    result.setInfo (juce::translate (row->name), juce::translate (row->description), juce::translate (row->category),
                    0);
    result.addDefaultKeypress (row->keyCode, juce::ModifierKeys (row->modifiers));
    // addDefaultKeypress takes no text character, so the entry just added is replaced by one that
    // has it, e.g. 'K' with 'k'. Index 0 is that entry as long as the array was empty on entry.
    if (row->character != 0)
        result.defaultKeypresses.getReference (0) = KP (row->keyCode, juce::ModifierKeys (row->modifiers),
                                                        row->character);

    bool disabled = false;
    switch (commandID)
    {
        case CMD_SAVE_PRESET:
            disabled = ! IsPresetModified();
            break;
        // Needs an id on the current record as well as unsaved changes; the null test has to stand
        // before the record is read.
        case CMD_SAVE_PRESET_WITH_ID:
            disabled = ! IsPresetModified() || mPresetManager == nullptr
                       || mPresetManager->mCurrentPresetRecord.id.isEmpty();
            break;
        case CMD_UNDO:
            disabled = ! GetUndoManager().canUndo();
            break;
        case CMD_REDO:
            disabled = ! GetUndoManager().canRedo();
            break;
        default:
            break;
    }
    result.setActive (! disabled);
}

// True reports the command as handled, even where a missing object or switched-off undo meant that
// nothing was done. False is for unknown ids, and for cables the result of ToggleCables() is
// passed on.
bool GuiManager::perform (const InvocationInfo& info)
{
    JUCE_ASSERT_MESSAGE_THREAD
    const bool hasUndo = KXPrefs::get()->mHasUndoItems;
    constexpr int PERCENT = 100;

    switch (info.commandID)
    {
        case CMD_NEW_PRESET:
            OnNewPresetClicked (false);
            return true;
        case CMD_NEW_PRESET_NO_QUESTION:
            StartBlankPreset();
            return true;
        // Both ids save the same way; they differ in when getCommandInfo enables them. A record
        // with a location is saved straight away, one without goes through the save window.
        case CMD_SAVE_PRESET:
        case CMD_SAVE_PRESET_WITH_ID:
            if (mPresetManager != nullptr && mPresetManager->mCurrentPresetRecord.location.isNotEmpty())
            {
                auto record = mPresetManager->mCurrentPresetRecord;
                mPresetManager->SavePreset (record, true);
            }
            else
            {
                OpenSaveWindow();
            }
            return true;
        case CMD_UNDO:
            if (hasUndo)
                GetUndoManager().undo();
            return true;
        case CMD_REDO:
            if (hasUndo)
                GetUndoManager().redo();
            return true;
        // Passes true when there is no tab panel, or when a tabbed window is on another page.
        // HasTabPanel() is tested first because mTabWindow is dereferenced right after it.
        case CMD_SHOW_MIDI_MAPPING:
            // A window without tabs shows only the mapping page: the key closes it.
            ShowTabWindow (! HasTabPanel() || (! mTabWindow->IsMappingOnly() && GetCurrentTab() != TAB_MIDI), TAB_MIDI,
                           true);
            return true;
        // Unlike the MIDI key, this passes true for a mapping-only window; false needs a tabbed
        // window already on the MPE page.
        case CMD_SHOW_MPE_MAPPING:
            ShowTabWindow (! (HasTabPanel() && ! mTabWindow->IsMappingOnly() && GetCurrentTab() == TAB_MPE), TAB_MPE,
                           true);
            return true;
        case CMD_ZOOM_100:
            SetZoom (1.0, true);
            return true;
        // SetZoom takes a factor, not a percentage: a step to 125 gives 125 / 100.0 = 1.25.
        // Dividing by a double keeps the fraction.
        case CMD_ZOOM_IN:
            SetZoom (ZoomInPercent (GetCurrentZoomPercent()) / double (PERCENT), true);
            return true;
        case CMD_ZOOM_OUT:
            SetZoom (ZoomOutPercent (GetCurrentZoomPercent()) / double (PERCENT), true);
            return true;
        case CMD_NEXT_PRESET:
        case CMD_PREVIOUS_PRESET:
            if (mPresetManager != nullptr)
                mPresetManager->GoToNextPreset (info.commandID == CMD_NEXT_PRESET ? 1 : -1);
            return true;
        case CMD_SHOW_QWERTY:
            ShowMTK (! IsMTKShown());
            return true;
        case CMD_SHOW_CABLES:
            return ToggleCables();
        case CMD_MIDI_PANIC:
            // The pointer is loaded once, so the null test and the call use the same value.
            if (auto* module = mCore->mModule.load())
                module->Notify (nullptr, NOTIFY_RESET, 0, 0, 0, 0.0, nullptr);
            return true;
        default:
            return false;
    }
}
