/*
 * Checks that the MIDI mapping table and the MPE table keep showing what their managers hold while
 * a user learns, sorts, drags, types and undoes. The fixture starts a processor with the installed
 * module, opens its editor on the desktop and takes both down in reverse order. The tests send
 * input, pump the message loop until the expected state appears, then compare manager, table
 * cells, undo history and the preset's modified mark. A forwarding module can be swapped into the
 * core to record the notifications that reach the real one.
 */
#include "dialogs/DeliveredInput.h"

#include "core/interface/KXModule.h"
#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "editor/GuiManager.h"
#include "gui/KXComponent.h"
#include "gui/KXContainer.h"
#include "gui/KXTooltip.h"
#include "midi/CellContainer.h"
#include "midi/ControllerMapTab.h"
#include "midi/ControllerTab_Min_Max_Knobs.h"
#include "midi/ControlMappingManager.h"
#include "midi/MPEManager.h"
#include "midi/MPETab.h"
#include "midi/MPETable.h"
#include "midi/MyComboBox.h"
#include "midi/MyCurveControl.h"
#include "midi/TabbedPanel.h"
#include "prefs/KXPrefs.h"
#include "presets/PresetManager.h"
#include "support/CapturingLogger.h"
#include "support/Snapshot.h"
#include "support/TempHome.h"

#include <memory>
#include <vector>

// The factory that a JUCE plug-in defines. It returns the base type, so SetUp casts the result to
// the concrete processor.
juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter();

namespace
{
/** Stands between the host and the loaded module, writing down the notifications the module hears. */
class RecordingModule final : public KXModule
{
public:
    // Keeps a reference and owns nothing: the wrapped module has to outlive this object, or at
    // least outlive the calls made through it.
    explicit RecordingModule (KXModule& real) : inner (real) {}

    bool Notify (ModuleComponent* target, int code, int x, int y, int z, double d, void* p) override
    {
        // Written down before the call is passed on, so a notification that the module sends back
        // through this object while handling one would be listed after it. Target, coordinates and
        // pointer are forwarded but not kept.
        heard.push_back ({ code, d });
        return inner.Notify (target, code, x, y, z, d, p);
    }
    // From here on the calls go straight to the module with their arguments and results unchanged,
    // because the core uses this object wherever it would use the module itself. An operation
    // added to the interface needs a forwarder here too.
    void Start() override { inner.Start(); }
    void Stop() override { inner.Stop(); }
    const char* GetValueText (ModuleComponent* record) override { return inner.GetValueText (record); }
    const void* GetState (int& size) override { return inner.GetState (size); }
    void SetState (const void* bytes, int size) override { inner.SetState (bytes, size); }
    void OnUndo (const char* id, const void* data, double value) override { inner.OnUndo (id, data, value); }
    void SetTypedValue (ModuleComponent* r, const char* text, double value) override { inner.SetTypedValue (r, text, value); }
    void Process (int n, juce::MidiBuffer* midi, int factor) override { inner.Process (n, midi, factor); }
    ModuleCable* CreateCable (int type) override { return inner.CreateCable (type); }
    void CableDeleted (ModuleCable* cable) override { inner.CableDeleted (cable); }
    void Prepare (int blockSize, double rate) override { inner.Prepare (blockSize, rate); }
    void Connect (ModuleJack* jack, ModuleCable* cable) override { inner.Connect (jack, cable); }
    void Disconnect (ModuleJack* jack) override { inner.Disconnect (jack); }
    void OnTimer (int id) override { inner.OnTimer (id); }
    void BeforeStart (int value) override { inner.BeforeStart (value); }

    /** The values of the notifications with `code`, in order. */
    std::vector<double> Values (int code) const
    {
        // Stays empty when the code was never heard, so comparing with a full list checks the
        // number of notifications as well as their values.
        std::vector<double> values;
        for (const auto& [c, d] : heard)
            if (c == code)
                values.push_back (d);
        return values;
    }

    // TearDown reads this to put the real module back into the core.
    KXModule& inner;
    // Pairs of notification code and its double argument, oldest first. There is no lock, so
    // notifications have to arrive on one thread.
    std::vector<std::pair<int, double>> heard;
};
} // namespace

/** The real editor of an instance with the built module, its side tab window shown as the toolbar shows it, driven
    with real X input on the display named by DISPLAY. Skipped without a display or the X test extension. */
class SideTabsOnScreen : public TempHome
{
protected:
    static constexpr double RATE = 48000.0;
    // Used both for prepareToPlay and for the buffer in Render, so a rendered block has exactly
    // the length the processor was prepared for.
    static constexpr int BLOCK = 256;

    // The order matters: the package must be installed before the processor is made, because the
    // module is expected to be loaded once the factory returns, and the editor must be on the
    // desktop before X input can hit it.
    void SetUp() override
    {
        TempHome::SetUp();
        // GTEST_SKIP returns from SetUp at this point and the test body is not run, but TearDown
        // is. Processor, editor and mouse are then still null.
        if (! input.IsAvailable())
            GTEST_SKIP() << "needs an X display with the test extension (run under Xvfb)";
        ASSERT_TRUE (InstallBuiltPackage());
        processor.reset (static_cast<KxpluginAudioProcessor*> (createPluginFilter()));
        WaitForPresetScan();
        ASSERT_NE (Core().mModule, nullptr) << "the built module loads";
        processor->prepareToPlay (RATE, BLOCK);

        editor.reset (processor->createEditor());
        ASSERT_NE (editor, nullptr);
        ASSERT_TRUE (ShowOnDesktop (*editor, { 20, 20 }));
        // Made last because it refers to the editor, and for the same reason released first in
        // TearDown.
        mouse = std::make_unique<DeliveredInput> (input, *editor);
    }

    // Runs after a skipped or failed SetUp as well, so the pointers may be null. The recorder is
    // taken out of the core before the processor goes, so shutdown calls reach the real module
    // directly, and it is freed only after the processor that used it.
    void TearDown() override
    {
        mouse.reset();
        if (recording != nullptr && processor != nullptr)
            Core().mModule = &recording->inner;
        // JUCE requires an editor to be deleted before the processor it belongs to.
        editor.reset();
        processor.reset();
        recording.reset();
        TempHome::TearDown();
    }

    // The accessors from here on dereference without a check, so they may be used only once SetUp
    // has made the processor.
    KXCore& Core() { return *processor->GetCore(); }
    GuiManager& Gui() { return *Core().GetGuiManager(); }
    ControlMappingManager& Mappings() { return *Core().GetControlMappingManager(); }
    MPEManager& MPE() { return *Core().GetMPEManager(); }
    KXComponent* Control (const char* name) { return Gui().GetContainer()->GetKXComponentByName (name).get(); }

    // Opens the tab window on `page` and returns when it can be clicked. Positions on screen are
    // settled only after the window has a size and the editor has grown around it, so both are
    // waited for in turn.
    void ShowTabs (KXTabPages page)
    {
        Gui().ShowTabWindow (true, page, true);
        ASSERT_NE (Gui().mTabWindow, nullptr);
        ASSERT_TRUE (PumpMessagesUntil ([&] { return Gui().mTabWindow->isShowing() && Gui().mTabWindow->getWidth() > 0; }));
        // The editor widens to hold the tab window, then paints.
        ASSERT_TRUE (PumpMessagesUntil ([&] {
            return editor->getScreenBounds().contains (Gui().mTabWindow->getScreenBounds());
        }));
        ASSERT_TRUE (PumpPendingMessages());
        PaintNow (*editor);
    }

    // Turns a point inside the component into the screen position that X input needs. The click is
    // only sent here; the caller has to pump messages until its effect shows.
    void ClickOn (juce::Component& c, juce::Point<int> local)
    {
        const auto at = c.localPointToGlobal (local);
        input.Click (at.x, at.y);
    }
    void ClickOn (juce::Component& c) { ClickOn (c, c.getLocalBounds().getCentre()); }

    /** A vertical drag with the left button, from the component's centre, `dy` pixels down (negative: up). */
    void DragUp (juce::Component& c, int pixels)
    {
        const auto from = c.localPointToGlobal (c.getLocalBounds().getCentre());
        // Screen y grows downwards, so a positive `pixels` is subtracted: a drag of 40 that starts
        // at y = 300 ends at y = 260.
        EXPECT_TRUE (mouse->Drag (from, from - juce::Point<int> (0, pixels), 4));
        // What the drag posted is delivered before the test goes on.
        EXPECT_TRUE (PumpPendingMessages());
    }

    /** Renders one block with `midi` on this thread. */
    void Render (const juce::MidiMessage& message)
    {
        // The audio is thrown away; the block exists to carry the message to the processor, at its
        // first sample.
        juce::AudioBuffer<float> buffer (2, BLOCK);
        juce::MidiBuffer midi;
        midi.addEvent (message, 0);
        processor->processBlock (buffer, midi);
    }

    // Finds the editing component of a cell, whether it sits in the cell directly or inside a
    // CellContainer. Gives null when the cell holds another type, and also when there is no cell
    // component, as JUCE may report for a row scrolled out of view. Callers therefore check the
    // result.
    template <typename Editor>
    static Editor* CellEditor (juce::TableListBox& table, int column, int row)
    {
        auto* cell = table.getCellComponent (column, row);
        if (auto* container = dynamic_cast<CellContainer*> (cell))
            return dynamic_cast<Editor*> (container->GetChild());
        return dynamic_cast<Editor*> (cell);
    }

    /** Every row of the mapping table shows the mapping at the same index of the manager's list. */
    void ExpectMappingTableAgrees (juce::TableListBox& table)
    {
        // Makes the table read its row count and cells again before they are compared. The ASSERT
        // lines below end only this helper when they fail, not the test that called it.
        table.updateContent();
        ASSERT_EQ (table.getNumRows(), Mappings().NumMappings());
        for (int row = 0; row < table.getNumRows(); ++row)
        {
            SCOPED_TRACE ("row " + juce::String (row));
            CorvaneMapping::MapData data;
            ASSERT_TRUE (Mappings().GetMapping (row, data));
            auto* type = CellEditor<MyComboBox> (table, ControlMappingManager::COLUMN_TYPE, row);
            ASSERT_NE (type, nullptr);
            // JUCE reuses cell components for other rows, so after a sort the control name stored
            // on the box shows whether it was bound again to the mapping now in this row.
            EXPECT_EQ (type->getProperties()["name"].toString(), data.controlName);
            EXPECT_EQ (type->getSelectedId(), ControlMappingManager::SourceKindOf (data));
            auto* value = CellEditor<MyComboBox> (table, ControlMappingManager::COLUMN_VALUE, row);
            ASSERT_NE (value, nullptr);
            ASSERT_NE (data.message, nullptr);
            // In a JUCE combo box, id 0 means that nothing is selected, so controller numbers are
            // shifted by one: controller 20 has id 21 and controller 0 has id 1.
            EXPECT_EQ (value->getSelectedId(), data.message->getControllerNumber() + 1);
            // The casts turn the column constants into plain ints, so both pairs have one type and
            // the column can be passed on as a number.
            for (auto [column, expected] : { std::pair { (int) ControlMappingManager::COLUMN_MIN, data.min },
                                             std::pair { (int) ControlMappingManager::COLUMN_MAX, data.max } })
            {
                auto* knobs = dynamic_cast<ControlKnobContainer*> (table.getCellComponent (column, row));
                ASSERT_NE (knobs, nullptr);
                EXPECT_EQ (knobs->GetKnob().getProperties()["controlname"].toString(), data.controlName);
                EXPECT_DOUBLE_EQ (knobs->GetKnob().getValue(), expected);
            }
            auto* curve = CellEditor<MyCurveControl> (table, ControlMappingManager::COLUMN_CURVE, row);
            ASSERT_NE (curve, nullptr);
            // The curve control holds its own value, which CurveOfValue converts to the mapping's
            // scale. The small tolerance allows for rounding in that conversion.
            EXPECT_NEAR (MyCurveControl::CurveOfValue (curve->GetComponentValue()), data.curve, 1e-6);
        }
    }

    /** Every row of the MPE table shows the assignment at the same index of the manager's list. */
    void ExpectMPETableAgrees (MPETableListBox& table)
    {
        table.updateContent();
        ASSERT_EQ (table.getNumRows(), MPE().NumMappings());
        for (int row = 0; row < table.getNumRows(); ++row)
        {
            TMPEMapping mapping;
            ASSERT_TRUE (MPE().GetItem (row, mapping));
            auto* param = CellEditor<MyComboBox> (table, MPT_COL_PARAM, row);
            ASSERT_NE (param, nullptr);
            // Shifted by one for the same reason as the controller numbers: a paramType of 0 is
            // shown by id 1.
            EXPECT_EQ (param->getSelectedId(), mapping.paramType + 1);
            auto* curve = CellEditor<MyCurveControl> (table, MPT_COL_CURVE, row);
            ASSERT_NE (curve, nullptr);
            EXPECT_NEAR (MyCurveControl::CurveOfValue (curve->GetComponentValue()), mapping.curve, 1e-6);
            ASSERT_NE (mapping.component, nullptr);
            ASSERT_NE (mapping.component->GetMPEMapping(), nullptr);
            // Compared exactly, unlike the cell above, because no conversion lies between the two
            // values.
            EXPECT_EQ (mapping.component->GetMPEMapping()->curve, mapping.curve) << "the control's own copy agrees";
        }
    }

    XTestInput input;
    CapturingLogger log;
    std::unique_ptr<KxpluginAudioProcessor> processor;
    // Must be gone before the processor. TearDown sees to it, and being declared later it would
    // also be destroyed first.
    std::unique_ptr<juce::AudioProcessorEditor> editor;
    /** Mouse steps that wait until the editor has them. */
    std::unique_ptr<DeliveredInput> mouse;
    // Null except in a test that wants to hear notifications. While set, the core's module pointer
    // refers to this object, which the core does not own.
    std::unique_ptr<RecordingModule> recording;
};

// One long session in which each stage builds on the one before: two controls are learnt, sorted,
// edited by a drag, undone and edited by typing. The description on top of the undo history tells
// after each edit whether a step was added.
TEST_F (SideTabsOnScreen, LearnSortEditAndUndoKeepTheMappingTableInStep)
{
    // Set before the window is shown, since the mode decides whether the MIDI page stands alone or
    // among tabs.
    KXPrefs::get()->mSettings.bMPEMode = false;
    ShowTabs (TAB_MIDI);
    auto* page = Gui().mTabWindow->GetMappingTab();
    ASSERT_NE (page, nullptr) << "without MPE mode the MIDI page stands alone";
    auto& table = page->GetTable();

    ClickOn (page->GetLearnButton());
    ASSERT_TRUE (PumpMessagesUntil ([&] { return Mappings().IsLearning(); }));
    EXPECT_TRUE (PumpMessagesUntil ([&] { return page->GetLearnButton().getButtonText() == "Stop Learning"; }));

    // Each control learns the controller that arrives while it is the target.
    const std::pair<const char*, int> learnt[] = { { "gain", 20 }, { "tone", 21 } };
    for (const auto& [name, controller] : learnt)
    {
        auto* control = Control (name);
        ASSERT_NE (control, nullptr);
        ClickOn (*control->GetWidget());
        ASSERT_TRUE (PumpMessagesUntil ([&] { return Mappings().GetLearnTargetID() == control->id; })) << name;
        // Taken for each control, so the wait below is for exactly one new row. Rendering may
        // start only after the learn target has changed, or the controller would go to the
        // previous target.
        const int before = Mappings().NumMappings();
        Render (juce::MidiMessage::controllerEvent (1, controller, 64));
        // Waits on the table instead of the manager, which proves that the new mapping has also
        // reached the screen.
        ASSERT_TRUE (PumpMessagesUntil ([&] { return table.getNumRows() == before + 1; })) << name;
    }
    ClickOn (page->GetLearnButton());
    ASSERT_TRUE (PumpMessagesUntil ([&] { return ! Mappings().IsLearning(); }));
    EXPECT_EQ (Core().GetUndoManager().getUndoDescription(), "MIDI Learn") << "both learnt in one transaction";
    ASSERT_EQ (Mappings().NumMappings(), 2);
    ExpectMappingTableAgrees (table);
    ASSERT_TRUE (PumpPendingMessages());
    SaveSnapshot (*editor, "sidetabs-midi-learnt");

    // Sort by every column through the header, twice each (both directions).
    auto& header = table.getHeader();
    // Relies on the column ids running without a gap from COLUMN_NAME to COLUMN_CURVE.
    for (int column = ControlMappingManager::COLUMN_NAME; column <= ControlMappingManager::COLUMN_CURVE; ++column)
    {
        for (int click = 0; click < 2; ++click)
        {
            SCOPED_TRACE ("column " + juce::String (column) + " click " + juce::String (click));
            // The header finds a column's area by its position among the visible columns, not by
            // its id, so the id is translated first.
            const auto area = header.getColumnPosition (header.getIndexOfColumnId (column, true));
            ClickOn (header, area.getCentre());
            // The first click on a column sorts forwards, the next one backwards.
            const bool forwards = click == 0;
            ASSERT_TRUE (PumpMessagesUntil ([&] {
                return Mappings().sortColumnId == column && Mappings().sortForwards == forwards;
            }));
            ASSERT_TRUE (PumpPendingMessages()) << "the table's refresh";
            ExpectMappingTableAgrees (table);
        }
    }
    // Sorted by name forwards: Z to A.
    const auto nameArea = header.getColumnPosition (header.getIndexOfColumnId (ControlMappingManager::COLUMN_NAME, true));
    // The loop ended on the curve column, so this is again a first click on the name column and
    // sorts forwards.
    ClickOn (header, nameArea.getCentre());
    ASSERT_TRUE (PumpMessagesUntil ([&] { return Mappings().sortColumnId == ControlMappingManager::COLUMN_NAME; }));
    CorvaneMapping::MapData first;
    ASSERT_TRUE (Mappings().GetMapping (0, first));
    EXPECT_TRUE (Mappings().sortForwards);
    // This fixes which mapping is in row 0, the row that the edits below work on.
    EXPECT_EQ (first.controlName, "tone") << "forwards runs Z to A";

    // Drag the first row's Min knob up: live while dragged, one undo step at the release.
    auto* minCell = dynamic_cast<ControlKnobContainer*> (table.getCellComponent (ControlMappingManager::COLUMN_MIN, 0));
    ASSERT_NE (minCell, nullptr);
    DragUp (minCell->GetKnob(), 40);
    CorvaneMapping::MapData edited;
    ASSERT_TRUE (Mappings().GetMapping (0, edited));
    // The minimum was 0 before the drag, as the undo below shows, so anything above 0.05 comes
    // from the drag.
    EXPECT_GT (edited.min, 0.05) << "the drag raised the minimum";
    EXPECT_EQ (Core().GetUndoManager().getUndoDescription(), "Mapped MIDI Control Changed");
    ExpectMappingTableAgrees (table);
    EXPECT_TRUE (Gui().IsPresetModified()) << "a table edit changes the preset";
    ASSERT_TRUE (PumpPendingMessages());
    SaveSnapshot (*editor, "sidetabs-midi-edited");

    ASSERT_TRUE (Core().GetUndoManager().undo());
    // Reads the knob fetched before the drag, so the same cell component has to show the restored
    // value.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return minCell->GetKnob().getValue() == 0.0; }))
        << "the table follows the undone mapping";
    ASSERT_TRUE (PumpPendingMessages()) << "the table's refresh";
    ExpectMappingTableAgrees (table);
    // The drag's step is off the history again, which leaves the learn transaction on top. A drag
    // that had recorded several steps would still show its own description here.
    EXPECT_EQ (Core().GetUndoManager().getUndoDescription(), "MIDI Learn") << "one step undid the whole drag";

    // A value typed into a Max knob's bubble: the mapping follows; no drag ended, so no step is recorded.
    auto* maxCell = dynamic_cast<ControlKnobContainer*> (table.getCellComponent (ControlMappingManager::COLUMN_MAX, 0));
    ASSERT_NE (maxCell, nullptr);
    auto& maxKnob = maxCell->GetKnob();
    // Opens the value bubble for typing directly, without mouse input, so what follows tests only
    // how a typed value is taken over.
    Gui().EditPopupTip (&maxKnob);
    auto* tip = Gui().GetToolTipManager()->FindTipFor (&maxKnob);
    ASSERT_NE (tip, nullptr);
    auto* label = tip->GetEditLabel();
    ASSERT_NE (label, nullptr);
    // A JUCE label has a text editor only while it is being edited, so this also confirms that the
    // bubble is open for input.
    ASSERT_NE (label->getCurrentTextEditor(), nullptr);
    // `false` keeps the text change silent, so the value is taken over by the Return key handler
    // called next.
    label->getCurrentTextEditor()->setText ("50", false);
    label->textEditorReturnKeyPressed (*label->getCurrentTextEditor());
    CorvaneMapping::MapData typed;
    ASSERT_TRUE (Mappings().GetMapping (0, typed));
    // The typed text is read as a percentage of a range from 0 to 1: "50" becomes 0.5.
    EXPECT_DOUBLE_EQ (typed.max, 0.5);
    EXPECT_EQ (Core().GetUndoManager().getUndoDescription(), "MIDI Learn") << "no step that could not find its control";
}

// Follows a pitch range change and a curve drag from the page to the manager, the undo history
// and, for the range, the module, and then undoes them in reverse order.
TEST_F (SideTabsOnScreen, PitchRangeAndCurveEditsOnTheMPEPageReachTheManagerAndTheModule)
{
    // The product has no MPE: switched on after start-up, as a product with MPE would.
    KXPrefs::get()->mSupportsMPE = true;
    KXPrefs::get()->mSettings.bMPEMode = true;
    KXPrefs::get()->mSettings.bShowMPEHighlitedControls = true;
    // The preferences above are written directly, so the interface has to be told of the mode
    // separately.
    Gui().OnEnableMPEMode (true);
    // Wrapped before anything changes the range, so the recorded list is complete from the first
    // notification on.
    recording = std::make_unique<RecordingModule> (*Core().mModule.load());
    Core().mModule = recording.get();

    auto* gain = Control ("gain");
    ASSERT_NE (gain, nullptr);
    // Added before the page is shown; it is the single assignment and therefore row 0 in all that
    // follows.
    MPE().AddOrUpdateMapping (gain, MPE_PARAM_Z, MPE_UNIPOLAR, MPE_ABSOLUTE);
    ShowTabs (TAB_MPE);
    auto* tabs = Gui().mTabWindow->GetTabs();
    ASSERT_NE (tabs, nullptr);
    // The page constant serves as the tab's index as well, here and in the look-up below.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return tabs->getCurrentTabIndex() == TAB_MPE; }));
    auto* page = dynamic_cast<MPETab*> (tabs->getTabContentComponent (TAB_MPE));
    ASSERT_NE (page, nullptr);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return MPE().highlightControls; })) << "the wish outlines the controls";
    EXPECT_EQ (page->GetShowButton().getButtonText(), "Hide");
    ExpectMPETableAgrees (page->GetTable());
    ASSERT_TRUE (PumpPendingMessages());
    SaveSnapshot (*editor, "sidetabs-mpe");

    // The range slider's "+" button.
    juce::Button* increase = nullptr;
    // The slider's buttons are child components that it does not hand out by name, so the button
    // is found by its text.
    for (auto* child : page->GetRangeSlider().getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->getButtonText() == "+")
            increase = button;
    ASSERT_NE (increase, nullptr);
    ASSERT_EQ (MPE().GetPitchBendRange(), MPEManager::DEFAULT_PITCH_BEND_RANGE);
    ClickOn (*increase);
    // One click adds one to the default of 48, giving 49.
    ASSERT_TRUE (PumpMessagesUntil ([&] { return MPE().GetPitchBendRange() == 49; }));
    // Comparing the whole list shows that the click sent a single notification and not a repeated
    // one.
    EXPECT_EQ (recording->Values (MPEManager::NOTIFY_PITCH_RANGE), std::vector<double> { 49.0 });
    EXPECT_EQ (Core().GetUndoManager().getUndoDescription(), "Set MPE Pitch Range");
    EXPECT_EQ (page->GetRangeSlider().getValue(), 49.0);

    // Drag the assignment's curve up in its cell: one "Change MPE" step at the release.
    auto& table = page->GetTable();
    auto* curve = CellEditor<MyCurveControl> (table, MPT_COL_CURVE, 0);
    ASSERT_NE (curve, nullptr);
    DragUp (*curve, 30);
    TMPEMapping assigned;
    ASSERT_TRUE (MPE().GetItem (0, assigned));
    // The curve starts at 0, the value that the undo below brings back.
    EXPECT_GT (assigned.curve, 0.1f) << "the drag bent the curve";
    EXPECT_EQ (Core().GetUndoManager().getUndoDescription(), "Change MPE");
    ExpectMPETableAgrees (table);
    ASSERT_TRUE (PumpPendingMessages());
    SaveSnapshot (*editor, "sidetabs-mpe-edited");

    // Undo the curve, then the range.
    ASSERT_TRUE (Core().GetUndoManager().undo());
    // `assigned` is a local copy from before the undo, so it has to be filled again.
    ASSERT_TRUE (MPE().GetItem (0, assigned));
    EXPECT_EQ (assigned.curve, 0.0f);
    ExpectMPETableAgrees (table);
    EXPECT_EQ (Core().GetUndoManager().getUndoDescription(), "Set MPE Pitch Range") << "the whole drag was one step";

    ASSERT_TRUE (Core().GetUndoManager().undo());
    EXPECT_EQ (MPE().GetPitchBendRange(), MPEManager::DEFAULT_PITCH_BEND_RANGE);
    EXPECT_EQ (page->GetRangeSlider().getValue(), (double) MPEManager::DEFAULT_PITCH_BEND_RANGE);
    // Undoing is announced to the module like an edit: first 49 from the click, then 48 from the
    // undo. The curve drag and its undo added nothing under this code.
    EXPECT_EQ (recording->Values (MPEManager::NOTIFY_PITCH_RANGE), (std::vector<double> { 49.0, 48.0 }));

    // Leaving the page removes the outlines but keeps the wish.
    tabs->setCurrentTabIndex (TAB_MIDI);
    ASSERT_TRUE (PumpMessagesUntil ([&] { return ! MPE().highlightControls; }));
    EXPECT_TRUE (KXPrefs::get()->mSettings.bShowMPEHighlitedControls);
}

// Clearing has to take the assignments and the pitch range together, and a single undo has to
// restore both.
TEST_F (SideTabsOnScreen, RemoveAllFromARowsMenuClearsTheAssignmentsInOneStep)
{
    KXPrefs::get()->mSupportsMPE = true;
    KXPrefs::get()->mSettings.bMPEMode = true;
    Gui().OnEnableMPEMode (true);
    // A range other than the default of 48 makes the reset visible, and 60 is what the undo must
    // bring back.
    MPE().SetPitchBendRange (60, false, false);
    for (auto* name : { "gain", "tone" })
        MPE().AddOrUpdateMapping (Control (name), MPE_PARAM_Y, MPE_BIPOLAR, MPE_RELATIVE);
    ShowTabs (TAB_MPE);
    auto* tabs = Gui().mTabWindow->GetTabs();
    ASSERT_TRUE (PumpMessagesUntil ([&] { return tabs->getCurrentTabIndex() == TAB_MPE; }));
    auto* page = dynamic_cast<MPETab*> (tabs->getTabContentComponent (TAB_MPE));
    ASSERT_NE (page, nullptr);
    auto& table = page->GetTable();
    ASSERT_EQ (table.getNumRows(), 2);

    // A control-click on the first row's name opens the row menu; the keys choose "Remove All".
    const auto nameCell = table.getCellPosition (MPT_COL_NAME, 0, true);
    // The cell's position is relative to the table, so it is converted to a screen position for
    // the click.
    const auto at = table.localPointToGlobal (nameCell.getCentre());
    input.ClickWithKey (at.x, at.y, "Control_L");
    // The menu is modal while it is open, and the editor's window hands it the keys, which X delivers in order.
    ASSERT_TRUE (PumpMessagesUntil ([] { return juce::Component::getCurrentlyModalComponent() != nullptr; }));
    ASSERT_TRUE (PumpPendingMessages());
    SaveSnapshot (*editor, "sidetabs-mpe-row-menu");
    // Two steps down land on "Remove All" and Return picks it. A change in the order of the menu's
    // items changes the number of steps needed.
    input.PressKey ("Down");
    input.PressKey ("Down");
    input.PressKey ("Return");
    ASSERT_TRUE (PumpMessagesUntil ([&] { return MPE().NumMappings() == 0; }));
    EXPECT_EQ (MPE().GetPitchBendRange(), MPEManager::DEFAULT_PITCH_BEND_RANGE);
    EXPECT_EQ (table.getNumRows(), 0);
    EXPECT_EQ (Core().GetUndoManager().getUndoDescription(), "Clear MPE");

    ASSERT_TRUE (Core().GetUndoManager().undo());
    EXPECT_EQ (MPE().NumMappings(), 2) << "one step brings every assignment back";
    EXPECT_EQ (MPE().GetPitchBendRange(), 60);
    ExpectMPETableAgrees (table);
}

// Makes the same kind of drag twice, first during a preset load and then outside one, and expects
// only the second to mark the preset as modified.
TEST_F (SideTabsOnScreen, TableKnobEditsWhileAPresetIsAppliedLeaveThePresetUnmodified)
{
    KXPrefs::get()->mSettings.bMPEMode = false;
    ShowTabs (TAB_MIDI);
    auto* page = Gui().mTabWindow->GetMappingTab();
    ASSERT_NE (page, nullptr);
    auto& table = page->GetTable();
    ClickOn (page->GetLearnButton());
    ASSERT_TRUE (PumpMessagesUntil ([&] { return Mappings().IsLearning(); }));
    auto* control = Control ("gain");
    ASSERT_NE (control, nullptr);
    ClickOn (*control->GetWidget());
    ASSERT_TRUE (PumpMessagesUntil ([&] { return Mappings().GetLearnTargetID() == control->id; }));
    Render (juce::MidiMessage::controllerEvent (1, 20, 64));
    ASSERT_TRUE (PumpMessagesUntil ([&] { return table.getNumRows() == 1; }));
    ClickOn (page->GetLearnButton());
    ASSERT_TRUE (PumpMessagesUntil ([&] { return ! Mappings().IsLearning(); }));
    ASSERT_TRUE (PumpPendingMessages()) << "the table's refresh";

    auto* minCell = dynamic_cast<ControlKnobContainer*> (table.getCellComponent (ControlMappingManager::COLUMN_MIN, 0));
    ASSERT_NE (minCell, nullptr);
    auto& presets = *Core().GetPresetManager();
    // Clears whatever mark the learning above left, so that a mark found later can only come from
    // the drags.
    Gui().SetPresetModified (false);

    // A host thread restoring a state holds the preset manager in its load while the user drags; the load has asked
    // for its own undo-history change to be ignored.
    presets.bLoadingPreset = true;
    Core().mSkipNextUndoChange = true;
    DragUp (minCell->GetKnob(), 40);
    presets.bLoadingPreset = false;
    CorvaneMapping::MapData edited;
    ASSERT_TRUE (Mappings().GetMapping (0, edited));
    // Without this check, a drag that missed the knob would pass the test for an unmodified
    // preset.
    EXPECT_GT (edited.min, 0.05) << "the drag still reached the mapping";
    // The drag is delivered whole (DragUp): a mark it caused would be set by now.
    EXPECT_FALSE (Gui().IsPresetModified()) << "values a preset brings are no edit of it";

    // The counterpart to the check above: the same knob does set the mark once the load is over,
    // so the mark was held back by the load and not by a broken drag.
    DragUp (minCell->GetKnob(), 20);
    EXPECT_TRUE (PumpMessagesUntil ([&] { return Gui().IsPresetModified(); })) << "outside a load the drag is an edit";
}
