/*
 * Sends a live plugin instance the events its GUI manager reacts to and checks what follows:
 * action messages, undo and preset changes, key presses, commands, message box answers, module
 * reloads and the tab window's share of the width. Several tests walk a table of cases on one
 * instance, so a row starts from what the row before it left behind. Messages arrive
 * asynchronously, so a test either pumps the message loop until a condition holds or has the
 * fixture deliver the waiting change messages at once. Effects are read from the core's flags, the
 * preset manager, the preferences and the log.
 */
#include "EditorEventsFixture.h"

#include "controls/KXKnob.h"
#include "core/base/KXTabPages.h"
#include "core/base/MessageConstants.h"
#include "core/interface/KXHost.h"
#include "editor/Toolbar.h"
#include "editor/ToolbarFactory.h"
#include "gui/KXComponent.h"
#include "gui/KXContainer.h"
#include "gui/SafeDialogManager.h"
#include "online/KXInternet.h"
#include "prefs/KXPrefs.h"
#include "store/Catalog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <iostream>

namespace
{
/** Keeps every action message it hears. */
struct MessageRecorder : juce::ActionListener
{
    void actionListenerCallback (const juce::String& message) override { messages.add (message); }
    juce::StringArray messages;
};

/** Keeps the id of every command the command manager invokes. */
struct CommandRecorder : juce::ApplicationCommandManagerListener
{
    // JUCE tells its listeners before the target acts, so an id is kept even when the target then
    // declines the command. A disabled command's key never gets this far.
    void applicationCommandInvoked (const juce::ApplicationCommandTarget::InvocationInfo& info) override
    {
        invoked.add (info.commandID);
    }
    void applicationCommandListChanged() override {}
    juce::Array<juce::CommandID> invoked;
};

// Searches the container's components in index order and gives null when none is a knob, so
// callers must check the result.
KXKnob* FirstKnob (KXContainer& container)
{
    for (int i = 0; i < container.GetNumKXComponents(); ++i)
        if (auto* knob = dynamic_cast<KXKnob*> (container.GetKXComponentAt (i).get()))
            return knob;
    return nullptr;
}
} // namespace

//==============================================================================
TEST_F (EditorEvents, MessagesActAsTheirTableSays)
{
    // Listens to the GUI manager itself, so it hears just what the manager passes on. It lives on
    // the stack and must be removed before the test returns.
    MessageRecorder relayed;
    Gui().addActionListener (&relayed);
    auto* internet = KXInternet::get();
    auto& catalog = internet->mCatalog;
    auto* prefs = KXPrefs::get();

    using Send = std::function<void (const juce::String&)>;
    // Each sender posts through a different broadcaster. JUCE delivers action messages later, from
    // the message loop and in the order they were posted, and the sentinel below relies on that
    // order.
    const Send viaCatalog = [&] (const juce::String& m) { catalog.sendActionMessage (m); };
    const Send viaStatus = [&] (const juce::String& m) { internet->mStatusBroadcaster.sendActionMessage (m); };
    const Send viaResults = [&] (const juce::String& m) { internet->mResultBroadcaster.sendActionMessage (m); };
    const Send viaDialogs = [&] (const juce::String& m) { SafeDialogManager::get()->sendActionMessage (m); };
    const Send viaPrefs = [&] (const juce::String& m) { prefs->sendActionMessage (m); };

    // A row names the message and its sender, whether the manager passes it on to its own
    // listeners, whether the toolbar's update item survives it, and the line it must log. A null
    // line means that no reload may be logged.
    struct Case
    {
        const char* message;
        Send send;
        bool relayed;
        bool updateItemStays;
        const char* logLine;
    };
    const Case cases[] = {
        { SDM_SHOWING_MODAL, viaDialogs, true, true, nullptr },
        { SDM_CLOSING_MODAL, viaDialogs, true, true, nullptr },
        { CATALOG_PLUGIN_UPDATED, viaCatalog, false, true, "GuiManager::ReloadPlugin(true)" },
        // The package is installed and its module runs: the download reloads it; nothing is left to download.
        { CATALOG_PLUGIN_DOWNLOADED, viaCatalog, false, false, "GuiManager::ReloadPlugin(true)" },
        { CW_ALL_PRODUCTS_DOWNLOADED, viaStatus, false, false, nullptr },
        { CW_DOWNLOADING_PRODUCT, viaStatus, false, true, nullptr },
        { CATALOG_INSTALLER_DOWNLOADED, viaCatalog, false, true, nullptr },
        // Update mode 0 with nothing waiting removes the update item.
        { FULL_USER_CATALOG_RECEIVED, viaCatalog, false, false, nullptr },
        { "no_such_message", viaResults, false, true, nullptr },
        { PREFS_CHANGED_MESSAGE, viaPrefs, false, true, nullptr },
    };

    // A sentinel sent after each case is relayed once that case's message has been handled.
    const auto sendAndSettle = [&] (const Case& c) {
        relayed.messages.clear();
        c.send (c.message);
        viaDialogs (SDM_CLOSING_MODAL);
        // A relayed message and the sentinel make two, the sentinel alone makes one. The assertion
        // leaves just this lambda when it fails, so the row's own checks still run and report
        // under its trace.
        ASSERT_TRUE (PumpMessagesUntil ([&] { return relayed.messages.size() >= (c.relayed ? 2 : 1); }));
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.message);
        // The item is switched on again for every row, because an earlier row may have removed it.
        // The log is emptied for the same reason: a reload line found below must belong to this
        // row.
        Gui().GetToolbar()->ShowUpdateItem (true);
        log.Clear();
        sendAndSettle (c);
        // The wait is content with more messages than expected; the exact count rejects a surplus
        // one that has arrived by now.
        EXPECT_EQ (relayed.messages.size(), c.relayed ? 2 : 1);
        if (c.relayed)
        {
            EXPECT_EQ (relayed.messages[0], c.message);
        }
        EXPECT_EQ (Gui().GetToolbar()->IsShowingUpdateItem(), c.updateItemStays);
        if (c.logLine != nullptr)
        {
            EXPECT_GE (log.IndexOf (c.logLine), 0);
        }
        else
        {
            EXPECT_LT (log.IndexOfPrefix ("GuiManager::ReloadPlugin"), 0);
        }
    }

    // The preferences' message reaches the panel: its knobs take the new knob style.
    auto* knob = FirstKnob (*Gui().GetContainer());
    ASSERT_NE (knob, nullptr);
    const int style = juce::Slider::RotaryHorizontalDrag;
    // The setting is written straight into the preferences, then announced. The sentinel has come
    // back by the time sendAndSettle returns, so the knob has had its chance to follow.
    prefs->mSettings.KnobStyle = style;
    sendAndSettle ({ PREFS_CHANGED_MESSAGE, viaPrefs, false, true, nullptr });
    EXPECT_EQ (knob->getSliderStyle(), style);

    Gui().removeActionListener (&relayed);
}

// An undo change sets the modified flag unless mSkipNextUndoChange is set, and a sound change
// clears it unless mKeepModifiedOnce is set. Both exceptions work once: the message that honours
// one also resets it, so the next message counts as usual.
TEST_F (EditorEvents, ModifiedFlagFollowsUndoStepsAndPresetChanges)
{
    MakePresetCategory (2);
    PerformUndoStep();
    EXPECT_TRUE (Gui().IsPresetModified());

    // A load marks the history's next change as its own: the step after it is the user's again.
    ASSERT_TRUE (Presets().LoadPreset (0));
    EXPECT_TRUE (core->mSkipNextUndoChange);
    DeliverChangeMessages();
    EXPECT_FALSE (Gui().IsPresetModified());
    EXPECT_FALSE (core->mSkipNextUndoChange);
    PerformUndoStep();
    EXPECT_TRUE (Gui().IsPresetModified());

    // The same exception set by hand, without a load: the first step is swallowed and uses the
    // flag up, the second one marks the preset again.
    core->mPresetModified = false;
    core->mSkipNextUndoChange = true;
    PerformUndoStep();
    EXPECT_FALSE (Gui().IsPresetModified());
    EXPECT_FALSE (core->mSkipNextUndoChange);
    PerformUndoStep();
    EXPECT_TRUE (Gui().IsPresetModified());

    // The preset is marked modified at this point, so the kept mark shows that the announcement
    // was let through once without clearing it.
    core->mKeepModifiedOnce = true;
    Presets().AnnounceSoundChanged();
    DeliverChangeMessages();
    EXPECT_TRUE (Gui().IsPresetModified());
    EXPECT_FALSE (core->mKeepModifiedOnce);

    // A change message of the lists alone (a rebuild) leaves the mark; one of the sound clears it.
    Presets().RebuildAll (COLLECTION_ALL);
    DeliverChangeMessages();
    EXPECT_TRUE (Gui().IsPresetModified());
    Presets().AnnounceSoundChanged();
    DeliverChangeMessages();
    EXPECT_FALSE (Gui().IsPresetModified());
}

// Sets up a delayed zoom, a tab to show, a program change and a kept state, then triggers one
// update that must serve them all. The log gives the order: zoom, tab, program, kept state.
TEST_F (EditorEvents, AsynchronousUpdateServesItsFlagsInTheirFixedOrder)
{
    MakePresetCategory (3);
    auto* prefs = KXPrefs::get();
    // A value other than the delayed 1.5, so that a zoom wrongly remembered would show at the end.
    prefs->mSettings.lastPluginZoom = 1.0;

    core->mShowTab = true;
    core->mLastTab = 1;
    juce::ValueTree kept ("savedState");
    Gui().SavePluginStateToValueTree (kept);
    core->mKeptPluginState = kept;
    core->mZoom = 1.5;
    core->mDelayedZoomPending = true;
    // Program numbers wrap round the category: with three presets, program 4 gives 4 % 3 = 1,
    // which is the position checked below.
    core->OnProgramChange (4);
    core->mGlobalMappingsPending = false;
    log.Clear();
    core->TriggerStateUpdate();

    // The kept state is served last, so once its line is in the log the earlier ones must be there
    // too.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return log.IndexOf ("Loading Failed Plugin State") >= 0; }));
    const int zoom = log.IndexOf ("Doing delayed zoom of 1.5");
    const int tab = log.IndexOf ("Showing Tab Window + tab =1");
    const int program = log.IndexOfPrefix ("Plinkett module: state follows (host restore: 0)");
    const int keptState = log.IndexOf ("Loading Failed Plugin State");
    // A line that was not logged has a negative index, so this chain fails for a missing step as
    // well as for a wrong order.
    EXPECT_GE (zoom, 0);
    EXPECT_GT (tab, zoom);
    EXPECT_GT (program, tab);
    EXPECT_GT (keptState, program);
    EXPECT_EQ (Presets().mCurrentPreset, 1) << "program 4 in a category of 3";
    EXPECT_EQ (Gui().GetTabPage(), 1);
    EXPECT_EQ (prefs->mSettings.lastPluginZoom, 1.0) << "a delayed zoom is not remembered";
    EXPECT_FALSE (core->mKeptPluginState.isValid());
}

//==============================================================================
TEST_F (EditorEvents, EachDefaultKeyInvokesItsCommand)
{
    MakePresetCategory (2);
    ASSERT_TRUE (Presets().LoadPreset (0));
    DeliverChangeMessages();
    CommandRecorder recorder;
    auto& commands = Gui().GetCommandManager();
    commands.addListener (&recorder);

    constexpr int CMD = juce::ModifierKeys::commandModifier;
    constexpr int SHIFT = juce::ModifierKeys::shiftModifier;
    struct Case
    {
        int id;
        juce::KeyPress key;
    };
    // A text character of 0 matches whatever character the mapping holds, as JUCE compares the
    // characters just when both keys have one. Zoom to 100 % is the one key here without a
    // modifier.
    const Case cases[] = {
        { GuiManager::CMD_NEW_PRESET, { 'N', CMD, 0 } },
        { GuiManager::CMD_NEW_PRESET_NO_QUESTION, { 'N', CMD | SHIFT, 0 } },
        { GuiManager::CMD_SAVE_PRESET, { 'S', CMD, 0 } },
        { GuiManager::CMD_SAVE_PRESET_WITH_ID, { 'S', CMD | SHIFT, 0 } },
        { GuiManager::CMD_UNDO, { 'Z', CMD, 0 } },
        { GuiManager::CMD_REDO, { 'Y', CMD, 0 } },
        { GuiManager::CMD_SHOW_MIDI_MAPPING, { '2', CMD, 0 } },
        { GuiManager::CMD_SHOW_MPE_MAPPING, { '1', CMD, 0 } },
        { GuiManager::CMD_ZOOM_100, { '0', 0, 0 } },
        { GuiManager::CMD_ZOOM_IN, { '=', CMD, 0 } },
        { GuiManager::CMD_ZOOM_OUT, { '-', CMD, 0 } },
        { GuiManager::CMD_NEXT_PRESET, { juce::KeyPress::rightKey, CMD, 0 } },
        { GuiManager::CMD_PREVIOUS_PRESET, { juce::KeyPress::leftKey, CMD, 0 } },
        { GuiManager::CMD_SHOW_QWERTY, { 'K', CMD, 'k' } },
        { GuiManager::CMD_SHOW_CABLES, { 'D', CMD, 0 } },
        { GuiManager::CMD_MIDI_PANIC, { 'M', CMD, 'm' } },
    };

    juce::Array<juce::CommandID> all;
    Gui().getAllCommands (all);
    // The ids are consecutive from CMD_NEW_PRESET, and the table above has a row for each of the
    // 16. A new command needs a new row and a higher count here.
    ASSERT_EQ (all.size(), 16);
    for (int i = 0; i < all.size(); ++i)
        EXPECT_EQ (all[i], GuiManager::CMD_NEW_PRESET + i);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString (c.id));
        // Every state-dependent command enabled: a modified preset with an id, and a step to undo and to redo.
        PerformUndoStep();
        // Two steps and one undo leave a step on either side, so that both the undo and the redo
        // key find their command enabled.
        PerformUndoStep();
        Gui().GetUndoManager().undo();
        DeliverChangeMessages();
        // Set after the delivery, because the delivered change messages act on the same flag.
        core->mPresetModified = true;
        Presets().mCurrentPresetRecord.id = "id-0";

        recorder.invoked.clear();
        EXPECT_TRUE (commands.getKeyMappings()->keyPressed (c.key, &Gui()));
        // Comparing the whole list shows that the key invoked its own command and no second one.
        // The cables key passes too, although performing that command answers false in the command
        // table further down.
        EXPECT_EQ (recorder.invoked, juce::Array<juce::CommandID> { c.id });
        // New and save commands can leave a message box or the save window open; both are closed
        // so that the next key starts without a dialog.
        if (auto* dialog = Box().GetDialog())
            dialog->CloseDialog();
        if (auto* dialog = dynamic_cast<SafeDialog*> (Gui().GetSaveWindowDialog()))
            dialog->CloseDialog();
    }
    commands.removeListener (&recorder);
}

TEST_F (EditorEvents, SaveAndUndoCommandsAreDisabledByTheirState)
{
    CommandRecorder recorder;
    auto& commands = Gui().GetCommandManager();
    commands.addListener (&recorder);
    // Gives the number of commands the key invoked: 1 when its command is enabled, 0 when it is
    // disabled, since JUCE's key mappings pass over a disabled command.
    const auto press = [&] (juce::KeyPress key) {
        recorder.invoked.clear();
        commands.getKeyMappings()->keyPressed (key, &Gui());
        return recorder.invoked.size();
    };
    constexpr int CMD = juce::ModifierKeys::commandModifier;
    const juce::KeyPress save ('S', CMD, 0), saveWithId ('S', CMD | juce::ModifierKeys::shiftModifier, 0),
        undo ('Z', CMD, 0);

    // A cleared history is a change like any other (nothing waits to ignore it): the flag is cleared after it.
    Gui().GetUndoManager().clearUndoHistory();
    DeliverChangeMessages();
    core->mPresetModified = false;
    EXPECT_EQ (press (save), 0);
    EXPECT_EQ (press (saveWithId), 0);
    EXPECT_EQ (press (undo), 0);

    // A control edit: the step sets the modified flag.
    PerformUndoStep();
    EXPECT_EQ (press (save), 1);
    // Takes away just the id while the undo step stays in the history: saving with the id is now
    // refused, yet undo still answers its key.
    Presets().mCurrentPresetRecord.id = {};
    EXPECT_EQ (press (saveWithId), 0) << "a preset without an id";
    EXPECT_EQ (press (undo), 1);
    commands.removeListener (&recorder);
}

TEST_F (EditorEvents, CommandsActAsTheirTableSays)
{
    MakePresetCategory (3);
    auto* prefs = KXPrefs::get();
    using Check = std::function<void()>;
    struct Case
    {
        const char* what;
        int id;
        Check before;
        bool handled;
        Check after;
    };
    // Goes straight to the manager's perform, past the command manager, so a disabled state does
    // not stop the command and the handled answer can be checked.
    const auto invoke = [&] (int id) {
        juce::ApplicationCommandTarget::InvocationInfo info (id);
        return Gui().perform (info);
    };
    const Check nothing = [] {};
    // The rows run in this order and build on each other. The mapping rows open, switch, close and
    // reopen the same window, where page -1 means closed. No editor window is open, so the zoom
    // commands change the setting and not the zoom itself: zoom in gives 100 + 10 = 110 %, and
    // zoom out after it still starts from 100 and gives 90 %. The preset rows go from no preset to
    // position 0, and from there back round to position 2 of 3.
    const Case cases[] = {
        { "new preset asks about a modified preset", GuiManager::CMD_NEW_PRESET,
          [&] { prefs->mSettings.bAskToSave = true; core->mPresetModified = true; }, true,
          [&] { EXPECT_EQ (ShownBoxId(), "newDoc"); } },
        { "new preset without asking", GuiManager::CMD_NEW_PRESET_NO_QUESTION,
          [&] { prefs->mSettings.bAskToSave = true; core->mPresetModified = true; Presets().mCurrentPresetRecord.name = "x"; },
          true,
          [&] {
              // An empty id means that no box is on screen: the modified preset was dropped
              // unasked, although asking is switched on.
              EXPECT_EQ (ShownBoxId(), "");
              EXPECT_EQ (Presets().mCurrentPresetRecord.name, "");
              EXPECT_FALSE (Gui().IsPresetModified());
              // Still set here because the loop delivers the change messages after this check.
              EXPECT_TRUE (core->mSkipNextUndoChange);
          } },
        { "save of a never saved preset opens the save window", GuiManager::CMD_SAVE_PRESET,
          [&] { Presets().mCurrentPresetRecord = {}; }, true, [&] { EXPECT_TRUE (SaveWindowShows()); } },
        { "save of a preset with a file writes it", GuiManager::CMD_SAVE_PRESET,
          [&] {
              Presets().mCurrentPresetRecord = presets[1];
              // The file is removed first, so that finding it afterwards proves that the save
              // wrote it.
              juce::File (presets[1].location).deleteFile();
          },
          true, [&] { EXPECT_TRUE (juce::File (presets[1].location).existsAsFile()); } },
        { "MIDI mapping opens on page 0", GuiManager::CMD_SHOW_MIDI_MAPPING, nothing, true,
          [&] { EXPECT_EQ (Gui().GetTabPage(), 0); } },
        // Without MPE mode the window has no tabs: the MPE key leaves it open, the MIDI key closes it.
        { "MPE mapping on a window without tabs asks for page 1", GuiManager::CMD_SHOW_MPE_MAPPING, nothing, true,
          [&] { EXPECT_EQ (Gui().GetTabPage(), 1); } },
        { "MIDI mapping on a window without tabs closes it", GuiManager::CMD_SHOW_MIDI_MAPPING, nothing, true,
          [&] { EXPECT_EQ (Gui().GetTabPage(), -1); } },
        { "MIDI mapping opens it again", GuiManager::CMD_SHOW_MIDI_MAPPING, nothing, true,
          [&] { EXPECT_EQ (Gui().GetTabPage(), 0); } },
        { "MIDI mapping on its own page closes", GuiManager::CMD_SHOW_MIDI_MAPPING, nothing, true,
          [&] { EXPECT_EQ (Gui().GetTabPage(), -1); } },
        { "zoom in remembers 110 %", GuiManager::CMD_ZOOM_IN, nothing, true,
          [&] { EXPECT_DOUBLE_EQ (prefs->mSettings.lastPluginZoom, 1.1); } },
        { "zoom out remembers 90 %", GuiManager::CMD_ZOOM_OUT, nothing, true,
          [&] { EXPECT_DOUBLE_EQ (prefs->mSettings.lastPluginZoom, 0.9); } },
        { "zoom to 100 %", GuiManager::CMD_ZOOM_100, nothing, true,
          [&] { EXPECT_DOUBLE_EQ (prefs->mSettings.lastPluginZoom, 1.0); } },
        { "next preset from none loads the first", GuiManager::CMD_NEXT_PRESET,
          [&] { prefs->mSettings.bAskToSave = false; Presets().mCurrentPreset = -1; }, true,
          [&] { EXPECT_EQ (Presets().mCurrentPresetRecord.name, "Preset 0"); } },
        { "previous preset wraps round", GuiManager::CMD_PREVIOUS_PRESET, nothing, true,
          [&] { EXPECT_EQ (Presets().mCurrentPresetRecord.name, "Preset 2"); } },
        { "QWERTY panel shows", GuiManager::CMD_SHOW_QWERTY, nothing, true, [&] { EXPECT_TRUE (Gui().IsMTKShown()); } },
        { "QWERTY panel hides", GuiManager::CMD_SHOW_QWERTY, nothing, true, [&] { EXPECT_FALSE (Gui().IsMTKShown()); } },
        { "cables without a cable manager", GuiManager::CMD_SHOW_CABLES, nothing, false, nothing },
        { "unknown command", 0x7010, nothing, false, nothing },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The order within a row is fixed: prepare, perform, check, then close the dialogs and
        // deliver the messages. A check therefore sees the state before any waiting change message
        // is handled, and the next row starts with none waiting.
        c.before();
        EXPECT_EQ (invoke (c.id), c.handled);
        c.after();
        if (auto* dialog = Box().GetDialog())
            dialog->CloseDialog();
        if (auto* dialog = dynamic_cast<SafeDialog*> (Gui().GetSaveWindowDialog()))
            dialog->CloseDialog();
        DeliverChangeMessages();
    }

    // Undo and redo follow the history.
    PerformUndoStep();
    // The one step just made is undone, which makes it available to redo, and redoing it uses that
    // up again.
    EXPECT_TRUE (invoke (GuiManager::CMD_UNDO));
    EXPECT_TRUE (Gui().GetUndoManager().canRedo());
    EXPECT_TRUE (invoke (GuiManager::CMD_REDO));
    EXPECT_FALSE (Gui().GetUndoManager().canRedo());
}

TEST_F (EditorEvents, MidiPanicSilencesTheModuleAndIsHandledWithoutOne)
{
    processor->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    // Renders eight blocks and returns the peak of the first channel over the last four. The first
    // four, 2048 samples or about 43 ms at 48 kHz, are left out so that the note can build up, or
    // die away after the panic.
    const auto render = [&] (bool noteOn) {
        float peak = 0.0f;
        for (int block = 0; block < 8; ++block)
        {
            juce::MidiBuffer midi;
            // The note starts on the first sample of the first block and no note-off follows, so
            // it is still held when the panic command comes.
            if (noteOn && block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 69, 0.8f), 0);
            processor->processBlock (buffer, midi);
            if (block >= 4)
                peak = std::max (peak, buffer.getMagnitude (0, 0, 512));
        }
        return peak;
    };
    ASSERT_GT (render (true), 0.01f) << "the held note sounds";
    juce::ApplicationCommandTarget::InvocationInfo panic (GuiManager::CMD_MIDI_PANIC);
    EXPECT_TRUE (Gui().perform (panic));
    EXPECT_LT (render (false), 1.0e-4f) << "all notes off";

    // The module is unhooked just for this one call and put back, so that the instance is later
    // taken apart with its module in place.
    auto* module = core->mModule.load();
    core->mModule = nullptr;
    EXPECT_TRUE (Gui().perform (panic));
    core->mModule = module;
}

//==============================================================================
TEST_F (EditorEvents, BoxAnswersActByTheirId)
{
    MakePresetCategory (3);
    auto* prefs = KXPrefs::get();
    prefs->mSettings.bAskToSave = true;
    using Step = std::function<void()>;
    // A row raises a box, names the id it must show, presses one button and checks the outcome.
    // The id is what tells the manager which question was answered.
    struct Case
    {
        const char* what;
        Step raise;
        const char* id;
        int button;
        Step check;
    };
    // Starts from the first preset's record but under a name no file has. A check can then tell
    // the outcomes apart: "changed" means untouched, an empty name means cleared, and "Preset n"
    // means loaded.
    const auto modified = [&] {
        Presets().mCurrentPresetRecord = presets[0];
        Presets().mCurrentPresetRecord.name = "changed";
        core->mPresetModified = true;
    };
    const Case cases[] = {
        { "new preset, No: cleared without the save window", [&] { modified(); Gui().OnNewPresetClicked (false); },
          "newDoc", SafeMsgDialog::RESULT_NO,
          [&] {
              EXPECT_EQ (Presets().mCurrentPresetRecord.name, "");
              EXPECT_FALSE (Gui().IsPresetModified());
              EXPECT_FALSE (SaveWindowShows());
          } },
        { "new preset, Cancel: nothing", [&] { modified(); Gui().OnNewPresetClicked (false); }, "newDoc",
          SafeMsgDialog::RESULT_CANCEL,
          [&] {
              EXPECT_EQ (Presets().mCurrentPresetRecord.name, "changed");
              EXPECT_TRUE (Gui().IsPresetModified());
          } },
        { "new preset, Yes: the save window", [&] { modified(); Gui().OnNewPresetClicked (false); }, "newDoc",
          SafeMsgDialog::RESULT_YES, [&] { EXPECT_TRUE (SaveWindowShows()); } },
        { "program change, No: loads the asked position", [&] { modified(); Gui().OnProgramChange (5, false); },
          "programChangeSwitchDirty", SafeMsgDialog::RESULT_NO,
          [&] {
              // Program 5 in a category of three lands on 5 % 3 = 2.
              EXPECT_EQ (Presets().mCurrentPresetRecord.name, "Preset 2");
              EXPECT_EQ (Presets().mCurrentPreset, 2);
          } },
        { "program change, Yes: the save window and no load",
          [&] { modified(); Gui().OnProgramChange (1, false); }, "programChangeSwitchDirty",
          SafeMsgDialog::RESULT_YES,
          [&] {
              EXPECT_TRUE (SaveWindowShows());
              EXPECT_EQ (Presets().mCurrentPresetRecord.name, "changed");
          } },
        { "dropped preset, No: loads the dropped file",
          [&] { modified(); Gui().GetMessageDialog()->showYesNoCancelBox ("droppedPresetFile", SafeMsgDialog::QuestionIcon, "t", "m", {}, {}, {}, presets[1].location); },
          "droppedPresetFile", SafeMsgDialog::RESULT_NO,
          [&] { EXPECT_EQ (Presets().mCurrentPresetRecord.name, "Preset 1"); } },
        { "MPE warning ticked: the warning is off whatever the button",
          [&] {
              prefs->mSettings.bDisplayMPEWarning = true;
              Gui().DoMsgBox ("mpeWarning", "MPE Controller Required!", "notice", 2, false, {}, true, false,
                              "Do Not Show This Again");
              // Ticked without a notification, so that the setting can change through the answer
              // alone and not through the tick.
              Box().checkBox.setToggleState (true, juce::dontSendNotification);
          },
          "mpeWarning", SafeMsgDialog::RESULT_OK, [&] { EXPECT_FALSE (prefs->mSettings.bDisplayMPEWarning); } },
        { "update question, No: the builds are recorded",
          [&] {
              // Put to -1 beforehand, so that the build number compared below has to come from the
              // answer.
              prefs->mSettings.lastPluginBuildNumWeAskedAbout = -1;
              Gui().DoMsgBox ("askToUpdate", "Install updates?", "m", 1, true, {});
          },
          "askToUpdate", SafeMsgDialog::RESULT_NO,
          [&] {
              EXPECT_EQ (prefs->mSettings.lastPluginBuildNumWeAskedAbout,
                         KXInternet::get()->mCatalog.GetPluginModuleInfo().compatibleBuild);
          } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        c.raise();
        // Stops the test when the wrong box is up, because pressing a button there would answer
        // another question.
        ASSERT_EQ (ShownBoxId(), c.id);
        // All rows use the same box object, so this also shows that the check box of the warning
        // does not linger into the next row.
        EXPECT_EQ (Box().checkBox.isVisible(), juce::String (c.id) == "mpeWarning");
        Answer (c.button);
        DeliverChangeMessages();
        c.check();
        if (auto* dialog = dynamic_cast<SafeDialog*> (Gui().GetSaveWindowDialog()))
            dialog->CloseDialog();
    }
}

TEST_F (EditorEvents, ModuleItemsLeaveTheToolbarWhenAReloadStarts)
{
    auto& panel = *Gui().GetContainer();
    auto& toolbar = *Gui().GetToolbar();
    // Counts the items a module has put on the toolbar, which are told from the built-in ones by
    // ids from FIRST_GENERIC_ID upwards.
    const auto genericItems = [&] {
        int count = 0;
        for (int i = 0; i < toolbar.getNumItems(); ++i)
            count += toolbar.getItemId (i) >= KXToolbarItemFactory::FIRST_GENERIC_ID ? 1 : 0;
        return count;
    };

    juce::Array<KXHandle> moved;
    // Takes the first two components that have a widget; those without one are passed over.
    for (int i = 0; i < panel.GetNumKXComponents() && moved.size() < 2; ++i)
        if (auto component = panel.GetKXComponentAt (i); component != nullptr && component->widget != nullptr)
            moved.add (component->GetID());
    ASSERT_EQ (moved.size(), 2);
    for (auto handle : moved)
        core->GetHost()->KXModule_MoveToToolbar (handle, true);
    ASSERT_EQ (genericItems(), 2);

    Gui().ReloadPlugin (true);
    // Checked directly after the call, with no messages pumped in between: the items must go as
    // the reload starts, not when it is done. The id counter starts over as well, so the next
    // module's items get the same ids again.
    EXPECT_EQ (genericItems(), 0);
    EXPECT_EQ (Gui().GetToolbarFactory().PeekNextGenericId(), KXToolbarItemFactory::FIRST_GENERIC_ID);
    for (auto handle : moved)
        EXPECT_NE (panel.GetKXComponent (handle), nullptr) << "the components stay the container's";
}

TEST_F (EditorEvents, AReloadAfterAnInstalledUpdateRefreshesTheUpdateItem)
{
    // Shown while the update waited; once it is installed and loaded, nothing else waits.
    Gui().GetToolbar()->ShowUpdateItem (true);
    log.Clear();
    KXInternet::get()->mCatalog.sendActionMessage (CATALOG_PLUGIN_UPDATED);
    // The reload runs on from the message loop, so the test waits for its closing log line, for up
    // to 15 seconds, before it looks at the module and the toolbar.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return log.IndexOfPrefix ("GuiManager::ReloadPlugin() done") >= 0; }, 15000));
    ASSERT_NE (core->mModule, nullptr);
    EXPECT_FALSE (Gui().HasUpdatesAvailable());
    EXPECT_FALSE (Gui().GetToolbar()->IsShowingUpdateItem()) << "no \"Update Available!\" after the update";
}

TEST_F (EditorEvents, DefaultWidthWithTheTabWindowIsToldOnStandardError)
{
    /** Standard error, caught in a file while it lives. */
    struct CaughtStandardError
    {
        // Text already buffered is flushed to the old target first. The old descriptor is then
        // duplicated so that it can be restored, and the file takes its place; the file's own
        // descriptor is no longer needed after dup2.
        CaughtStandardError()
        {
            std::fflush (stderr);
            saved = dup (STDERR_FILENO);
            const int fd = open (file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            dup2 (fd, STDERR_FILENO);
            close (fd);
        }
        // Puts standard error back even when the scope is left without a call to Release.
        ~CaughtStandardError() { Release(); }
        // The restore happens once, as saved becomes -1 afterwards; a later call, such as the
        // destructor's, just reads the file. Flushing comes before the switch, or buffered text
        // would end up on the restored target.
        juce::String Release()
        {
            if (saved >= 0)
            {
                std::cerr.flush();
                std::fflush (stderr);
                dup2 (saved, STDERR_FILENO);
                close (saved);
                saved = -1;
            }
            return file.loadFileAsString();
        }
        // Declared before file, which is initialised from it; it deletes the file when it is
        // destroyed.
        juce::TemporaryFile temp;
        juce::File file { temp.getFile() };
        int saved = -1;
    };

    const int without = Gui().GetDefaultWidth();
    Gui().ShowTabWindow (true, TAB_MIDI, false);
    juce::String caught;
    int with = 0;
    {
        // Just the one call is caught, so nothing else the test does can get into the compared
        // text.
        CaughtStandardError error;
        with = Gui().GetDefaultWidth();
        caught = error.Release();
    }
    EXPECT_EQ (with, without + 390);
    // The whole text is compared, so the line must appear once, with its line end and nothing
    // around it.
    EXPECT_EQ (caught, "GuiManager::GetDefaultWidth() has control tab so adding CONTROLLER_WINDOW_WIDTH\n");
    Gui().ShowTabWindow (false, TAB_MIDI, false);
}
