/*
 * Tests the editing widgets used in table cells, then the MPE and control mapping tables of a
 * running plugin instance. The widget tests build single cells with null owners. The table tests
 * add assignments through the managers, ask the table models for cell components, operate those
 * with synchronous notifications, and read the result back from the managers and the shared undo
 * history. Timer, drag and painting callbacks are called by hand, so nothing depends on a message
 * loop or a mouse. Several tests run their cases on one shared list, so the order of the cases
 * matters.
 */
#include "core/KXCore.h"
#include "core/PluginProcessor.h"
#include "editor/GuiManager.h"
#include "gui/KXComponent.h"
#include "gui/KXContainer.h"
#include "midi/CellContainer.h"
#include "midi/ControllerTab_Min_Max_Knobs.h"
#include "midi/ControlMappingManager.h"
#include "midi/MPEManager.h"
#include "midi/MPETable.h"
#include "midi/MyComboBox.h"
#include "midi/MyCurveControl.h"
#include "prefs/KXPrefs.h"
#include "support/CapturingLogger.h"
#include "support/InstanceFixture.h"

#include <memory>

namespace
{
// Counts deliveries, not sends: JUCE merges change messages that are still pending into one
// callback, so a test must dispatch after each edit to count them one by one.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// Gives null both when the cell is no CellContainer (or is null) and when its child is of another
// type, so one null check in the test covers every mismatch.
template <typename Editor>
Editor* ChildOf (juce::Component* cell)
{
    auto* container = dynamic_cast<CellContainer*> (cell);
    return container != nullptr ? dynamic_cast<Editor*> (container->GetChild()) : nullptr;
}
} // namespace

/** Cell widgets alone, in a temporary home (the knobs read the preferences). */
class TableCellWidgets : public TempHome
{
};

TEST_F (TableCellWidgets, CurveCellsReadTypedValuesAndNameTheirBend)
{
    struct Case
    {
        double typed;
        const char* text;
        double value;
        const char* tooltip;
    };
    // The value is 0.5 - bend / 200, with Exp positive and Log negative: "20 log" is a bend of
    // -20, so 0.5 + 0.1 = 0.6. The word in the text sets the sign in any letter case, and "linear"
    // overrides the typed number 25. Bends are limited to 100, so 300 gives 0.0. The last two
    // cases both give 0.5, which shows that a typed value is announced even when it changes
    // nothing.
    const Case cases[] = {
        { 20.0, "20 log", 0.6, "-20.0% (Log)" }, { 300.0, "300", 0.0, "+100.0% (Exp)" },
        { 40.0, "40 EXP", 0.3, "+40.0% (Exp)" }, { -30.0, "-30", 0.65, "-30.0% (Log)" },
        { 25.0, "linear", 0.5, "Linear" },       { 0.0, "0", 0.5, "Linear" },
    };
    MyCurveControl curve (nullptr);
    ChangeCounter listener;
    curve.addChangeListener (&listener);
    // The expected values below hold for this edit type, so it is set before the first typed
    // value.
    curve.controlPoint1EditType = CURVE_EDIT_ANTIDIAGONAL_Y;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        const int before = listener.count;
        curve.UserEditComponentValue (c.typed, c.text);
        // JUCE change messages normally wait for the message loop; this delivers them at once, so
        // the count below is up to date.
        curve.dispatchPendingMessages();
        EXPECT_NEAR (curve.GetComponentValue(), c.value, 1e-6);
        EXPECT_EQ (curve.GetTooltipText(), c.tooltip);
        EXPECT_EQ (listener.count, before + 1) << "the table hears every typed value";
    }
    EXPECT_FALSE (curve.AllowKXComponentPopupMenuForThisControl());
    // The listener is declared after the curve and is destroyed first, so it must be removed or
    // the curve would keep a dangling pointer.
    curve.removeChangeListener (&listener);
}

TEST_F (TableCellWidgets, KnobsShowPercentTakeTypedPercentAndSitInTheirCells)
{
    // The flag decides whether the tooltip starts with the knob's name; compare the plain knob
    // below.
    ControllerMinMaxKnob named (nullptr, true);
    named.setName ("min");
    named.setValue (0.375, juce::dontSendNotification);
    EXPECT_EQ (named.GetTooltipText(), "min: 37.5%");
    ControllerMinMaxKnob plain (nullptr, false);
    plain.setValue (1.0, juce::dontSendNotification);
    EXPECT_EQ (plain.GetTooltipText(), "100.0%");
    // Typed numbers are percentages while the knob stores 0 to 1, so 50 becomes 0.5.
    plain.UserEditComponentValue (50.0, "50");
    EXPECT_DOUBLE_EQ (plain.getValue(), 0.5);
    EXPECT_FALSE (plain.isValueControl) << "never a learn target";
    EXPECT_FALSE (plain.AllowKXComponentPopupMenuForThisControl());

    ControlKnobContainer cell (nullptr);
    cell.setSize (40, 36);
    // The knob is a square 9 pixels lower than the cell, with its top at 5 and centred across: 36
    // - 9 = 27 and (40 - 27) / 2 = 6.5, rounded up to 7. At height 20 the side is 11 and x is
    // 14.5, rounded up to 15.
    EXPECT_EQ (cell.GetKnob().getBounds(), juce::Rectangle<int> (7, 5, 27, 27));
    cell.setSize (40, 20);
    EXPECT_EQ (cell.GetKnob().getBounds(), juce::Rectangle<int> (15, 5, 11, 11));

    MPEKnobContainer pair;
    pair.AddKnob (new ControllerMinMaxKnob (nullptr, true));
    pair.AddKnob (new ControllerMinMaxKnob (nullptr, true));
    pair.setSize (71, 36);
    // Two 27 pixel knobs with a gap of 2 take 56 pixels, so the pair starts at (71 - 56) / 2 =
    // 7.5, rounded up to 8, and the second knob at 8 + 27 + 2 = 37.
    EXPECT_EQ (pair.knobs[0]->getBounds(), juce::Rectangle<int> (8, 5, 27, 27));
    EXPECT_EQ (pair.knobs[1]->getBounds(), juce::Rectangle<int> (37, 5, 27, 27));

    // A stretched child takes the holder's width less 4, but no less than the minimum of 20 passed
    // to the constructor: 75 gives 71, while 22 would give 18 and so gives 20.
    const std::pair<int, int> stretched[] = { { 75, 71 }, { 22, 20 } };
    for (auto [width, expected] : stretched)
    {
        CellContainer holder (new juce::Component(), true, 20);
        holder.GetChild()->setSize (10, 16);
        holder.setSize (width, 36);
        EXPECT_EQ (holder.GetChild()->getWidth(), expected);
        EXPECT_EQ (holder.GetChild()->getBounds().getCentre(), holder.getLocalBounds().getCentre());
    }
}

TEST_F (TableCellWidgets, ComboBoxShowsOnlyItsTextUntilHovered)
{
    MyComboBox box ("type", nullptr, 1);
    box.addItem ("Note", 2);
    box.setSize (40, 16);
    juce::Image picture (juce::Image::ARGB, 40, 16, true);
    {
        juce::Graphics g (picture);
        // Called directly with no mouse over the box. The picture starts fully transparent, so an
        // outline would leave some alpha in the top row.
        box.drawComboBox (g, 40, 16, false, 0, 0, 0, 0, box);
    }
    for (int x = 0; x < 40; ++x)
        ASSERT_EQ (picture.getPixelAt (x, 0).getAlpha(), 0) << "no outline without the mouse";
}

//==============================================================================
/** The built module in a temporary home; its gain knob, tone slider and octave switch take assignments. */
class SideTabTables : public InstanceFixture
{
protected:
    void SetUp() override
    {
        InstanceFixture::SetUp();
        // A fatal failure inside a called function only leaves that function; the wrapper makes
        // SetUp stop as well, before the lines below use an instance that did not start.
        ASSERT_NO_FATAL_FAILURE (StartPackagedInstance());
        // Tests dereference these controls without checking, so a missing one has to fail here.
        for (auto* name : { "gain", "tone", "octave" })
            ASSERT_NE (Control (name), nullptr) << name;
    }

    MPEManager& MPE() { return *Core().GetMPEManager(); }
    ControlMappingManager& Mappings() { return *Core().GetControlMappingManager(); }
    juce::UndoManager& Undo() { return Core().GetUndoManager(); }
    // The raw pointer keeps nothing alive, so use it only while the instance exists, and expect
    // null when no component is found.
    KXComponent* Control (const char* name)
    {
        return Core().GetGuiManager()->GetContainer()->GetKXComponentByName (name).get();
    }

    // Writes straight to the manager, without going through a table cell. Fields not set here keep
    // the defaults of TMPEMapping. The control must exist, since it is dereferenced at once.
    void Assign (const char* name, int mode, int polarity, float curve, double min = 0.0)
    {
        auto* control = Control (name);
        TMPEMapping record;
        record.controlName = control->name;
        record.paramType = MPE_PARAM_Y;
        record.relativeMode = mode;
        record.polarity = polarity;
        record.curve = curve;
        record.min = min;
        MPE().AddOrUpdateMapping (control, record, false);
    }

    // Reads the manager's own list, because sorting a column reorders that list and not a private
    // index of the table.
    juce::StringArray Order()
    {
        juce::StringArray names;
        for (int i = 0; i < MPE().NumMappings(); ++i)
        {
            TMPEMapping mapping;
            MPE().GetItem (i, mapping);
            names.add (mapping.controlName);
        }
        return names;
    }

    CapturingLogger log;
};

TEST_F (SideTabTables, MPETableSortsTheManagersListStablyByEachColumn)
{
    Assign ("gain", MPE_ABSOLUTE, MPE_UNIPOLAR, 0.0f, 0.2);
    Assign ("tone", MPE_RELATIVE, MPE_BIPOLAR, -0.5f);
    Assign ("octave", MPE_RELATIVE, MPE_UNIPOLAR, 0.0f);
    MPETableModel model (&Core());

    struct Case
    {
        int column;
        bool forwards;
        juce::StringArray expected;
    };
    // Each case sorts the order left by the one before, so they cannot be moved freely. In the
    // curve case gain and octave both have 0.0, and gain comes first only because the case before
    // put it there; straight after the first case the result would be tone, octave, gain.
    // Backwards swaps the key groups but leaves equal rows as they were: tone stays ahead of
    // octave.
    const Case cases[] = {
        { MPT_COL_ABS, true, { "tone", "octave", "gain" } },      // relative first, equal keys keep their order
        { MPT_COL_ABS, false, { "gain", "tone", "octave" } },     // absolute first
        { MPT_COL_CURVE, true, { "tone", "gain", "octave" } },    // most negative first
        { MPT_COL_NAME, true, { "tone", "octave", "gain" } },     // Z to A
        { MPT_COL_BIPOLAR, true, { "octave", "tone", "gain" } },  // relative unipolar, then bipolar, then absolute
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.column) + (c.forwards ? " forwards" : " backwards"));
        model.sortOrderChanged (c.column, c.forwards);
        EXPECT_EQ (Order(), c.expected);
    }
}

TEST_F (SideTabTables, MPEKnobDragsAreOneUndoStepAndTheModeTogglesRebuildTheCells)
{
    Assign ("gain", MPE_ABSOLUTE, MPE_UNIPOLAR, 0.0f);
    auto* gain = Control ("gain");
    MPETableModel model (&Core());
    MPETableListBox table ("mpeTable", &model);
    model.SetTable (&table);
    table.setSize (348, 376);
    table.updateContent();

    EXPECT_EQ (model.refreshComponentForCell (0, MPT_COL_BIPOLAR, false, nullptr), nullptr)
        << "an absolute assignment has no Bipolar cell";
    // By JUCE's contract the caller owns the returned component, and a component passed in is
    // either returned again or deleted by the model. Hence the unique_ptr here and the release()
    // calls in later refreshes.
    std::unique_ptr<juce::Component> cell (model.refreshComponentForCell (0, MPT_COL_AMOUNT, false, nullptr));
    auto* knobs = dynamic_cast<MPEKnobContainer*> (cell.get());
    ASSERT_NE (knobs, nullptr);
    ASSERT_EQ (knobs->knobs.size(), 2);
    auto& minKnob = *knobs->knobs[0];
    EXPECT_EQ (minKnob.getName(), "Min");
    EXPECT_DOUBLE_EQ (minKnob.getValue(), 0.0);

    // Starts from an empty history, so the checks below see only what the drag records.
    Undo().clearUndoHistory();
    // The drag callbacks are called by hand around a synchronous setValue. While the drag lasts
    // the mapping changes at once but nothing is recorded; the end records a single step that goes
    // back to the value at the start.
    model.sliderDragStarted (&minKnob);
    minKnob.setValue (0.3, juce::sendNotificationSync);
    EXPECT_DOUBLE_EQ (gain->GetMPEMapping()->min, 0.3) << "live while dragged";
    EXPECT_FALSE (Undo().canUndo());
    model.sliderDragEnded (&minKnob);
    EXPECT_EQ (Undo().getUndoDescription(), "Change MPE");
    ASSERT_TRUE (Undo().undo());
    EXPECT_DOUBLE_EQ (gain->GetMPEMapping()->min, 0.0) << "the step restores the value before the drag";
    EXPECT_FALSE (Undo().canUndo()) << "one step for the whole drag";

    // The refresh moves the knob back without the model taking that as an edit.
    cell.reset (model.refreshComponentForCell (0, MPT_COL_AMOUNT, false, cell.release()));
    // This also keeps minKnob valid: it refers to a knob inside this container, so it may be used
    // below only if the container was reused.
    ASSERT_EQ (dynamic_cast<MPEKnobContainer*> (cell.get()), knobs) << "the cell is reused";
    EXPECT_DOUBLE_EQ (minKnob.getValue(), 0.0);
    EXPECT_TRUE (Undo().canRedo()) << "the refresh recorded nothing and cleared no redo";

    // A drag that ends where it began records nothing.
    model.sliderDragStarted (&minKnob);
    // No value change came between start and end, so the model must not add an empty step, which
    // would also clear the redo checked above.
    model.sliderDragEnded (&minKnob);
    EXPECT_FALSE (Undo().canUndo());

    // "Abs." off: one "Amount" knob and a Bipolar toggle.
    std::unique_ptr<juce::Component> modeCell (model.refreshComponentForCell (0, MPT_COL_ABS, false, nullptr));
    auto* absolute = ChildOf<juce::ToggleButton> (modeCell.get());
    ASSERT_NE (absolute, nullptr);
    EXPECT_TRUE (absolute->getToggleState());
    // The synchronous notification makes the model handle the click before the next line reads the
    // mapping.
    absolute->setToggleState (false, juce::sendNotificationSync);
    EXPECT_EQ (gain->GetMPEMapping()->relativeMode, MPE_RELATIVE);
    EXPECT_EQ (Undo().getUndoDescription(), "Change MPE");
    cell.reset (model.refreshComponentForCell (0, MPT_COL_AMOUNT, false, cell.release()));
    // Fetched again because switching the mode changes the set of knobs from Min and Max to one
    // Amount. Pointers and references to the earlier knobs must not be used from here on.
    knobs = dynamic_cast<MPEKnobContainer*> (cell.get());
    ASSERT_NE (knobs, nullptr);
    ASSERT_EQ (knobs->knobs.size(), 1);
    EXPECT_EQ (knobs->knobs[0]->getName(), "Amount");
    std::unique_ptr<juce::Component> polarity (model.refreshComponentForCell (0, MPT_COL_BIPOLAR, false, nullptr));
    EXPECT_NE (ChildOf<juce::ToggleButton> (polarity.get()), nullptr);

    // The Param box keeps range, amount and curve.
    std::unique_ptr<juce::Component> paramCell (model.refreshComponentForCell (0, MPT_COL_PARAM, false, nullptr));
    auto* param = ChildOf<MyComboBox> (paramCell.get());
    ASSERT_NE (param, nullptr);
    // Item ids are the parameter plus one, because JUCE combo boxes reserve id 0 for no selection.
    EXPECT_EQ (param->getSelectedId(), MPE_PARAM_Y + 1);
    param->setSelectedId (MPE_PARAM_X + 1, juce::sendNotificationSync);
    EXPECT_EQ (gain->GetMPEMapping()->paramType, MPE_PARAM_X);
    EXPECT_EQ (gain->GetMPEMapping()->amount, 1.0);
}

TEST_F (SideTabTables, MappingCellsFollowTheSourceKindAndTypeChangesUndo)
{
    auto* gain = Control ("gain");
    CorvaneMapping::MapData record;
    record.controlType = MAP_TYPE_MIDI;
    record.message = std::make_unique<juce::MidiMessage> (juce::MidiMessage::controllerEvent (1, 7, 100));
    record.controlName = gain->name;
    record.controlID = gain->id;
    record.max = 0.8;
    Mappings().AddMapping (record);
    auto& model = Mappings();

    // The manager is itself the table model, so editing a cell acts on the same list that
    // GetMapping reads. Each call passes no old component and so builds a fresh cell for row 0,
    // which is deleted with its unique_ptr; null means the row has no such cell.
    const auto cellOf = [&] (int column) {
        return std::unique_ptr<juce::Component> (model.refreshComponentForCell (0, column, false, nullptr));
    };
    EXPECT_NE (cellOf (ControlMappingManager::COLUMN_CURVE), nullptr) << "a controller has a curve";

    auto typeCell = cellOf (ControlMappingManager::COLUMN_TYPE);
    auto* type = ChildOf<MyComboBox> (typeCell.get());
    ASSERT_NE (type, nullptr);
    EXPECT_EQ (type->getSelectedId(), ControlMappingManager::KIND_CC);
    Undo().clearUndoHistory();
    // Changing the kind replaces the source with a default one, here the key A, and keeps the rest
    // of the mapping. It is a single undo step, and undoing it must restore the whole MIDI
    // message, controller number included.
    type->setSelectedId (ControlMappingManager::KIND_KEY, juce::sendNotificationSync);
    CorvaneMapping::MapData now;
    ASSERT_TRUE (Mappings().GetMapping (0, now));
    EXPECT_EQ (now.controlType, MAP_TYPE_KEYBOARD);
    EXPECT_EQ (now.keycode, 'A');
    EXPECT_DOUBLE_EQ (now.max, 0.8) << "the range stays";
    EXPECT_EQ (Undo().getUndoDescription(), "Mapped MIDI Control Type Changed");
    EXPECT_EQ (cellOf (ControlMappingManager::COLUMN_CURVE), nullptr) << "a key has no curve";
    EXPECT_NE (cellOf (ControlMappingManager::COLUMN_MIN), nullptr);

    ASSERT_TRUE (Undo().undo());
    ASSERT_TRUE (Mappings().GetMapping (0, now));
    ASSERT_NE (now.message, nullptr);
    EXPECT_EQ (now.message->getControllerNumber(), 7) << "undo brings the controller back";

    // Kinds without a Value cell or a range.
    struct Case
    {
        juce::MidiMessage source;
        // Tells which cells the source has. The range is checked through the Max cell alone.
        bool value, range, curve;
    };
    const juce::uint8 play[] = { 0xF0, 0x7F, 0x00, 0x06, 0x02, 0xF7 };
    const Case cases[] = { { juce::MidiMessage::channelPressureChange (1, 10), false, true, true },
                           { juce::MidiMessage (play, 6), true, false, false },
                           { juce::MidiMessage::noteOn (1, 50, (juce::uint8) 100), true, true, false } };
    // The undo above made the row a MIDI mapping again, so only its message is swapped here. The
    // last case leaves a note-on in the row, and the Value cell checks after the loop depend on
    // that, so it has to stay last.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.source.getDescription());
        ASSERT_TRUE (Mappings().GetMapping (0, now));
        now.message = std::make_unique<juce::MidiMessage> (c.source);
        // GetMapping filled a record local to the test, so the new message reaches the table only
        // through this call.
        Mappings().UpdateMapping (now);
        EXPECT_EQ (cellOf (ControlMappingManager::COLUMN_VALUE) != nullptr, c.value);
        EXPECT_EQ (cellOf (ControlMappingManager::COLUMN_MAX) != nullptr, c.range);
        EXPECT_EQ (cellOf (ControlMappingManager::COLUMN_CURVE) != nullptr, c.curve);
    }

    // The note's Value cell: 128 names in 11 columns; "C4" is note 60.
    auto valueCell = cellOf (ControlMappingManager::COLUMN_VALUE);
    auto* value = ChildOf<MyComboBox> (valueCell.get());
    ASSERT_NE (value, nullptr);
    // 128 notes are ten full octaves and eight more, 10 * 12 + 8, so 11 columns have room for one
    // octave each.
    EXPECT_EQ (value->getNumItems(), 128);
    EXPECT_EQ (value->getItemText (0), "C-1");
    EXPECT_EQ (value->getItemText (127), "G9");
    EXPECT_EQ (value->GetMinimumPopupColumns(), 11);
    // Ids are the note number plus one, so 61 selects note 60. Only the number may change: the
    // message must still be a note-on.
    value->setSelectedId (61, juce::sendNotificationSync);
    ASSERT_TRUE (Mappings().GetMapping (0, now));
    EXPECT_EQ (now.message->getNoteNumber(), 60);
    EXPECT_TRUE (now.message->isNoteOn());

    // "Preset" on: the row takes the preset colour; undo turns it back.
    auto presetCell = cellOf (ControlMappingManager::COLUMN_PRESET);
    auto* preset = ChildOf<juce::ToggleButton> (presetCell.get());
    ASSERT_NE (preset, nullptr);
    // Paints the unselected row 0 into a new picture on each call and reads a pixel in the middle,
    // away from any edge lines, so the result follows the mapping's present state.
    const auto rowColour = [&] {
        juce::Image picture (juce::Image::ARGB, 20, 36, true);
        juce::Graphics g (picture);
        model.paintRowBackground (g, 0, 20, 36, false);
        return picture.getPixelAt (10, 18);
    };
    EXPECT_EQ (rowColour(), juce::Colour (0xff5a5a5a));
    preset->setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ (rowColour(), juce::Colour (0xff7e7389));
    ASSERT_TRUE (Undo().undo());
    EXPECT_EQ (rowColour(), juce::Colour (0xff5a5a5a));
}

TEST_F (SideTabTables, LevelBarsFollowTheModulesMPELevelAndTheMappedValues)
{
    KXPrefs::get()->mSupportsMPE = true;
    KXPrefs::get()->mSettings.bMPEMode = true;
    // Called after the preferences are changed, so that the manager takes over the MPE mode before
    // the assignment is made.
    MPE().NotifyPluginMPESettings();
    auto* gain = Control ("gain");
    MPE().AddOrUpdateMapping (gain, MPE_PARAM_Z, MPE_UNIPOLAR, MPE_RELATIVE);
    MPETableModel model (&Core());
    // Levels are worked out in the timer callback, so each check calls it first. With no audio
    // processed yet the only row reads 0.
    model.timerCallback();
    ASSERT_EQ (model.GetRowLevels(), juce::Array<int> (0));

    processor->prepareToPlay (48000.0, 256);
    juce::AudioBuffer<float> buffer (2, 256);
    for (int block = 0; block < 2; ++block)
    {
        juce::MidiBuffer midi;
        // Channel 2 is a member channel of the lower MPE zone, whose master is channel 1. The note
        // starts one sample before the pressure, so the pressure applies to a sounding note;
        // channel pressure is MPE's Z dimension, the one assigned above, and 127 is its maximum.
        midi.addEvent (juce::MidiMessage::noteOn (2, 60, 1.0f), 0);
        midi.addEvent (juce::MidiMessage::channelPressureChange (2, 127), 1);
        processor->processBlock (buffer, midi);
    }
    model.timerCallback();
    EXPECT_EQ (model.GetRowLevels(), juce::Array<int> ((int) MPETableModel::UNIPOLAR_LEVEL_PIXELS))
        << "full pressure fills the bar";

    CorvaneMapping::MapData record;
    record.controlType = MAP_TYPE_MIDI;
    record.message = std::make_unique<juce::MidiMessage> (juce::MidiMessage::controllerEvent (1, 7, 100));
    record.controlName = gain->name;
    record.controlID = gain->id;
    Mappings().AddMapping (record);
    gain->SetComponentNormalized (0.5, true, false, true);
    Mappings().timerCallback();
    // The bar is the knob's normalized value times 35, cut to whole pixels: exactly 0.5 gives 17.5
    // and so 17. The value is read back from the knob, so the check still holds if the knob
    // settles on a slightly different one.
    EXPECT_EQ (Mappings().levels, juce::Array<int> ((int) (gain->GetComponentNormalizedValue() * 35.0)));
    MPE().Clear (false);
}
