/*
 * Acts as the table's model and as the listener of the editors inside its cells. A row number is
 * an index into mappingList, while an editor keeps the name of its control in a property, so an
 * edit still finds its mapping after the rows have moved. Edit callbacks follow one path:
 * FindEdited copies the record out, the copy is changed, RecordTableStep takes the old and new
 * records for undo, and StoreEdited puts the copy back. Short reads hold mLock just long enough to
 * copy a value; the search, the sort and the level pass run under ReadAside instead.
 */
#include "midi/ControlMappingManager.h"

#include "core/KXCore.h"
#include "gui/KXComponent.h"
#include "gui/KXContainer.h"
#include "midi/CellContainer.h"
#include "midi/ControllerTab_Min_Max_Knobs.h"
#include "midi/MyComboBox.h"
#include "midi/MyCurveControl.h"

#include <algorithm>
#include <numeric>
#include <vector>

// The mapping table side of ControlMappingManager: its rows, cell editors, edits with undo steps, level bars and
// sorting. Message thread.

namespace
{
constexpr juce::uint32 GLOBAL_ROW = 0xff5a5a5a;
constexpr juce::uint32 PRESET_ROW = 0xff7e7389;
constexpr juce::uint32 ROW_OUTLINE_SELECTED = 0xffa188b9;
constexpr int LEVEL_BAR_WIDTH = 2;
constexpr float NAME_FONT_HEIGHT = 13.0f;
constexpr int NAME_INSET = 4, NAME_RIGHT_MARGIN = 2;
constexpr int COMBO_WIDTH = 40, COMBO_HEIGHT = 16, COMBO_MIN_WIDTH = 20;
constexpr int TOGGLE_WIDTH = 31, TOGGLE_HEIGHT = 17;
constexpr int CELL_WIDTH = 40, CELL_HEIGHT = 36;
/** Popup columns of the Value cell: notes need many, machine control one. */
constexpr int NOTE_COLUMNS = 11, MMC_COLUMNS = 1, OTHER_COLUMNS = 7;
// Octave number given to note 60, so the Value cell lists it as C4 and note 48 as C3.
constexpr int MIDDLE_C_OCTAVE = 4;
// Source given to a mapping whose type has just been changed: note or controller 48 at 100. Both
// must stay within 0 to 127 to be valid MIDI data bytes.
constexpr juce::uint8 NEW_SOURCE_DATA = 48, NEW_SOURCE_VALUE = 100;
constexpr juce::uint8 MMC_PLAY = 2;

// Keys of the component properties that tie an editor to its control. Knobs use
// CONTROL_NAME_PROPERTY, the other editors NAME_PROPERTY, and FindEdited must be given the
// matching one.
constexpr char NAME_PROPERTY[] = "name";
constexpr char CONTROL_NAME_PROPERTY[] = "controlname";
constexpr char TYPE_PROPERTY[] = "type";
constexpr char KNOB_MAX[] = "max";
constexpr char KNOB_MIN[] = "min";
// The Type and Value cells are the same class with the same listener and component name, so
// comboBoxChanged tells them apart by this number, kept under TYPE_PROPERTY.
constexpr int TYPE_CELL = 2, VALUE_CELL = 3;
constexpr char TYPE_CHANGED_STEP[] = "Mapped MIDI Control Type Changed";
constexpr char CHANGED_STEP[] = "Mapped MIDI Control Changed";

// Builds the six-byte system exclusive form of a machine control command. Command 2 gives F0 7F 00
// 06 02 F7; the command sits at index 4, where MakeValueCell reads it back.
juce::MidiMessage MachineControl (int command)
{
    const juce::uint8 bytes[] = { 0xF0, 0x7F, 0x00, 0x06, (juce::uint8) command, 0xF7 };
    return juce::MidiMessage (bytes, (int) sizeof (bytes));
}

/** The record with `message` as its source, or none. */
void SetSource (CorvaneMapping::MapData& record, int controlType, const juce::MidiMessage* message)
{
    record.controlType = controlType;
    // The record owns its own copy, so the caller's message may be a local. Without a message the
    // old one is dropped, leaving no MIDI source behind on a keyboard mapping.
    if (message != nullptr)
        record.message = std::make_unique<juce::MidiMessage> (*message);
    else
        record.message.reset();
}

// Decides whether an edit changed anything worth an undo step. The numbers are compared exactly,
// so even the smallest move of a knob or curve counts as a change.
bool SameRecord (const CorvaneMapping::MapData& a, const CorvaneMapping::MapData& b)
{
    return a.HasSameSourceAndControl (b) && a.controlID == b.controlID && a.isGlobal == b.isGlobal && a.min == b.min
           && a.max == b.max && a.curve == b.curve;
}
} // namespace

//==============================================================================
int ControlMappingManager::SourceKindOf (const CorvaneMapping::MapData& data)
{
    // The kinds double as item ids of the Type box, so the result can be selected there directly.
    if (data.controlType == MAP_TYPE_KEYBOARD)
        return KIND_KEY;
    // A MIDI mapping without a message ends here as KIND_OTHER. That is why code handling the
    // note, controller and machine control kinds may use the message without a null check.
    if (data.controlType != MAP_TYPE_MIDI || data.message == nullptr)
        return KIND_OTHER;
    const auto& m = *data.message;
    if (MappingSources::IsNote (m))
        return KIND_NOTE;
    if (MappingSources::IsController (m))
        return KIND_CC;
    if (MappingSources::IsMachineControl (m))
        return KIND_MMC;
    if (MappingSources::IsPressure (m))
        return KIND_PRESSURE;
    return KIND_OTHER;
}

// Finds the control named in the editor's property, then a mapping with that control's id. Returns
// null, with `record` untouched, when either is gone, and callers then drop the edit. On success
// `record` is a copy, so changes to it have no effect until StoreEdited.
KXComponent* ControlMappingManager::FindEdited (juce::Component& editor, const juce::Identifier& property,
                                                CorvaneMapping::MapData& record) const
{
    auto* control = FindControlByName (editor.getProperties()[property].toString());
    if (control == nullptr)
        return nullptr;
    // Searched and copied aside: the search may pass over the whole list.
    const ReadAside aside (const_cast<ControlMappingManager&> (*this));
    // Walks from the end of the list, so the match nearest the end wins. The test comes before the
    // decrement, which keeps the unsigned index from wrapping in the body, even for an empty list.
    for (auto i = mappingList.size(); i-- > 0;)
    {
        if (mappingList[i]->data.controlID == control->id)
        {
            record = mappingList[i]->data;
            return control;
        }
    }
    return nullptr;
}

bool ControlMappingManager::StoreEdited (const CorvaneMapping::MapData& record)
{
    return StoreNewest (record, true);
}

// Opens a named transaction for each edit, so one undo takes back one edit. Without a core or a
// view nothing is recorded, yet the caller still stores its record.
void ControlMappingManager::RecordTableStep (const juce::String& name, const CorvaneMapping::MapData& oldRecord,
                                             const CorvaneMapping::MapData& newRecord)
{
    if (mCore == nullptr || mCore->GetView() == nullptr)
        return;
    auto& undo = mCore->GetUndoManager();
    undo.beginNewTransaction (name);
    // The undo manager takes ownership of the action and also performs it at once, so both records
    // must be complete before this call.
    undo.perform (new ControllerMappingUndo (mCore, oldRecord, newRecord));
}

//==============================================================================
int ControlMappingManager::getNumRows()
{
    return NumMappings();
}

void ControlMappingManager::paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected)
{
    // Stays false for a row past the end, which the table may still ask for after the list has
    // shrunk; such a row gets the global colour.
    bool isPresetMapping = false;
    {
        // The range check and the read share one lock, as the list could change between them.
        // Drawing happens after the lock is released.
        const juce::ScopedLock sl (mLock);
        if (juce::isPositiveAndBelow (row, (int) mappingList.size()))
            isPresetMapping = ! mappingList[(size_t) row]->data.isGlobal;
    }
    g.setColour (juce::Colour (isPresetMapping ? PRESET_ROW : GLOBAL_ROW));
    g.fillRect (0, 0, width, height);
    g.setColour (selected ? juce::Colour (ROW_OUTLINE_SELECTED) : juce::Colours::darkgrey);
    g.drawRect (0, 0, width, height, 1);
}

void ControlMappingManager::paintCell (juce::Graphics& g, int row, int column, int width, int height, bool)
{
    // The other columns hold components made by refreshComponentForCell, so there is nothing to
    // paint for them.
    if (column != COLUMN_NAME)
        return;
    juce::String text;
    {
        const juce::ScopedLock sl (mLock);
        if (! juce::isPositiveAndBelow (row, (int) mappingList.size()))
            return;
        text = mappingList[(size_t) row]->DisplayName();
    }

    // The timer fills `levels`, so it may be shorter than the list until the next tick. The
    // stand-by value -1 puts the bar's top at `height`, outside the cell.
    const int level = row < levels.size() ? levels[row] : -1;
    g.setColour (juce::Colours::hotpink);
    // Both rectangles are taller than needed and rely on clipping at the cell's bottom edge. With
    // height 36 and level 10 the pink starts at 25, then the grey base covers 34 and 35, leaving
    // nine pink rows. Level 0 starts at 35 and is hidden by the base.
    g.fillRect (0, height - 1 - level, LEVEL_BAR_WIDTH, height);
    g.setColour (juce::Colours::darkgrey);
    g.fillRect (0, height - 2, LEVEL_BAR_WIDTH, height);

    if (text.isNotEmpty())
    {
        g.setColour (juce::Colours::white);
        g.setFont (NAME_FONT_HEIGHT);
        g.drawText (text, NAME_INSET, 0, width - NAME_RIGHT_MARGIN, height, juce::Justification::centredLeft, true);
    }
}

// The table hands over ownership of `existing`: it must come back refreshed, or be deleted here
// and replaced by a new component or null. The same component can be asked to show another mapping
// after a sort, so names and values are set on each refresh, not just at creation. Values are set
// without notification, or a refresh would come back as an edit.
juce::Component* ControlMappingManager::refreshComponentForCell (int row, int column, bool, juce::Component* existing)
{
    CorvaneMapping::MapData data;
    if (! GetMapping (row, data))
    {
        delete existing;
        return nullptr;
    }
    const int kind = SourceKindOf (data);
    auto* gui = mCore != nullptr ? mCore->GetEditorComponent() : nullptr;

    switch (column)
    {
        case COLUMN_TYPE:
        {
            auto* box = TableCells::EditorIn<MyComboBox> (existing);
            if (box == nullptr)
            {
                delete existing;
                box = new MyComboBox ("type", gui, 1);
                box->setSize (COMBO_WIDTH, COMBO_HEIGHT);
                box->addListener (this);
                box->setOpaque (false);
                // Ids run on from KIND_NOTE, so sourceKindNames must list the kinds in the order
                // of their numbers.
                for (int i = 0; i < sourceKindNames.size(); ++i)
                    box->addItem (sourceKindNames[i], i + KIND_NOTE);
                existing = new CellContainer (box, true, COMBO_MIN_WIDTH);
            }
            box->getProperties().set (NAME_PROPERTY, data.controlName);
            box->getProperties().set (TYPE_PROPERTY, TYPE_CELL);
            // Id 0 means no selection in a ComboBox, so a source of unknown kind shows an empty
            // box.
            const int selected = kind == KIND_OTHER ? 0 : kind;
            if (box->getSelectedId() != selected)
                box->setSelectedId (selected, juce::dontSendNotification);
            return existing;
        }
        case COLUMN_VALUE:
            return MakeValueCell (data, kind, existing);
        case COLUMN_PRESET:
        {
            auto* toggle = TableCells::EditorIn<juce::ToggleButton> (existing);
            if (toggle == nullptr)
            {
                delete existing;
                toggle = new juce::ToggleButton();
                toggle->getProperties().set ("style", "custom_checkbox_slider");
                toggle->setSize (TOGGLE_WIDTH, TOGGLE_HEIGHT);
                toggle->addListener (this);
                existing = new CellContainer (toggle, false, CELL_WIDTH);
                existing->setSize (CELL_WIDTH, CELL_HEIGHT);
            }
            // Refreshed even on a reused toggle, since buttonClicked finds the mapping by this
            // name alone.
            toggle->getProperties().set (NAME_PROPERTY, data.controlName);
            // The switch is on for a preset mapping, the reverse of isGlobal; buttonClicked
            // inverts it again.
            toggle->setToggleState (! data.isGlobal, juce::dontSendNotification);
            return existing;
        }
        case COLUMN_MIN:
        case COLUMN_MAX:
        {
            // Machine control commands and unknown sources get no range knobs; keyboard mappings
            // do.
            if (kind == KIND_OTHER || kind == KIND_MMC)
            {
                delete existing;
                return nullptr;
            }
            auto* cell = dynamic_cast<ControlKnobContainer*> (existing);
            if (cell == nullptr)
            {
                delete existing;
                cell = new ControlKnobContainer (mCore);
                // The knob's name is what later tells sliderValueChanged and sliderDragEnded which
                // end of the range to write.
                cell->GetKnob().setName (column == COLUMN_MIN ? KNOB_MIN : KNOB_MAX);
                cell->GetKnob().defaultValue = 0.0;
                cell->GetKnob().addListener (this);
            }
            auto& knob = cell->GetKnob();
            knob.getProperties().set (CONTROL_NAME_PROPERTY, data.controlName);
            // A knob the mouse holds keeps following the mouse.
            if (! knob.isMouseButtonDown())
                knob.setValue (column == COLUMN_MIN ? data.min : data.max, juce::dontSendNotification);
            return cell;
        }
        case COLUMN_CURVE:
        {
            // Curves are offered just for controllers and pressure. When a mapping changes to
            // another kind, the old editor is removed here.
            if (kind != KIND_CC && kind != KIND_PRESSURE)
            {
                delete existing;
                return nullptr;
            }
            auto* curve = TableCells::EditorIn<MyCurveControl> (existing);
            if (curve == nullptr)
            {
                delete existing;
                curve = MyCurveControl::MakeTableCell (mCore, this, data.curve);
                existing = new CellContainer (curve, false, CELL_WIDTH);
                existing->setSize (CELL_WIDTH, CELL_HEIGHT);
            }
            curve->getProperties().set (NAME_PROPERTY, data.controlName);
            // While the mouse is down the curve on screen is the user's, and a refresh from the
            // stored record would pull it back mid-drag.
            if (curve->mouseState != CURVE_DOWN)
                curve->ShowCurve (data.curve);
            return existing;
        }
        default:
            delete existing;
            return nullptr;
    }
}

// Builds the box that picks the note, controller, command or key. Item ids are the value plus one,
// because id 0 stands for no selection and value 0 must remain selectable; comboBoxChanged takes
// the one off again. Ownership of `existing` follows the same rule as in refreshComponentForCell.
juce::Component* ControlMappingManager::MakeValueCell (const CorvaneMapping::MapData& data, int kind,
                                                      juce::Component* existing)
{
    if (kind == KIND_PRESSURE)
    {
        delete existing;
        return nullptr;
    }
    auto* box = TableCells::EditorIn<MyComboBox> (existing);
    if (box == nullptr)
    {
        delete existing;
        box = new MyComboBox ("type", mCore != nullptr ? mCore->GetEditorComponent() : nullptr, 1);
        box->setSize (COMBO_WIDTH, COMBO_HEIGHT);
        box->addListener (this);
        existing = new CellContainer (box, true, COMBO_MIN_WIDTH);
    }
    box->SetMinimumPopupColumns (kind == KIND_NOTE ? NOTE_COLUMNS : kind == KIND_MMC ? MMC_COLUMNS : OTHER_COLUMNS);
    box->getProperties().set (NAME_PROPERTY, data.controlName);
    box->getProperties().set (TYPE_PROPERTY, VALUE_CELL);
    // The items depend on the kind, and a reused box may have listed another kind before, so the
    // list is rebuilt on each refresh.
    box->clear (juce::dontSendNotification);

    // Null for a keyboard mapping; the cases that read it are the ones for which SourceKindOf has
    // already found a message.
    const auto* message = data.message.get();
    int selected = 0;
    switch (kind)
    {
        case KIND_NOTE:
            for (int n = 0; n < 128; ++n)
                box->addItem (juce::MidiMessage::getMidiNoteName (n, true, true, MIDDLE_C_OCTAVE), n + 1);
            // Note 60 selects id 61, the item shown as C4.
            selected = message->getNoteNumber() + 1;
            break;
        case KIND_CC:
            for (int n = 0; n < 128; ++n)
            {
                // Controllers without a standard name give a null pointer, which becomes an empty
                // string, and the item then shows the number alone.
                const juce::String name (juce::MidiMessage::getControllerName (n));
                box->addItem (juce::String (n) + (name.isNotEmpty() ? " (" + name + ")" : juce::String()), n + 1);
            }
            selected = message->getControllerNumber() + 1;
            break;
        case KIND_MMC:
            // Commands for which GetMMCString has no text are left out, so the ids can have gaps;
            // the selection goes by id, not by position.
            for (int command : { 1, 2, 3, 4, 5, 6, 7, 9 })
                if (const auto text = CorvaneMapping::GetMMCString (command); text.isNotEmpty())
                    box->addItem (text, command + 1);
            // Index 4 holds the command, as laid out in MachineControl: Play, command 2, selects
            // id 3.
            selected = message->getRawData()[4] + 1;
            break;
        case KIND_KEY:
        {
            // Letters and digits are the keys on offer, with the key code plus one as id: 'A' is
            // 65 and gets id 66. A mapping on another key matches no item.
            juce::Array<int> codes;
            for (int code = 'A'; code <= 'Z'; ++code)
                codes.add (code);
            for (int code = '0'; code <= '9'; ++code)
                codes.add (code);
            for (int code : codes)
                box->addItem (juce::KeyPress (code).getTextDescription(), code + 1);
            selected = data.keycode + 1;
            break;
        }
        default:
            break;
    }
    if (box->getSelectedId() != selected)
        box->setSelectedId (selected, juce::dontSendNotification);
    return existing;
}

//==============================================================================
void ControlMappingManager::cellClicked (int row, int, const juce::MouseEvent& e)
{
    // The name is copied out under the lock and the control looked up afterwards, so neither the
    // popup menu nor the flash runs while mLock is held.
    juce::String controlName;
    {
        const juce::ScopedLock sl (mLock);
        if (! juce::isPositiveAndBelow (row, (int) mappingList.size()))
            return;
        controlName = mappingList[(size_t) row]->data.controlName;
    }
    auto* control = FindControlByName (controlName);
    if (control == nullptr)
        return;

    if (TableCells::IsContextClick (e))
        control->DoContextPopupMenu (false, nullptr);
    else if (auto* widget = control->GetWidget(); widget != nullptr && widget->isVisible())
        TableCells::Flash (*widget);
}

void ControlMappingManager::sortOrderChanged (int newSortColumnId, bool isForwards)
{
    {
        // Sorted aside and swapped in: the audio thread never waits for the sort.
        const ReadAside aside (*this);
        {
            // The sort settings change under mLock although the list itself is only being read
            // here.
            const juce::ScopedLock sl (mLock);
            sortColumnId = newSortColumnId;
            sortForwards = isForwards;
        }
        if (mappingList.size() >= 2)
        {
            // Sorts indices instead of mappings, leaving mappingList as it is until SwapInAside.
            // An order of 2, 0, 1 means that the mapping now third comes first.
            std::vector<size_t> order (mappingList.size());
            std::iota (order.begin(), order.end(), size_t { 0 });
            // These columns go through the comparator; the remaining ones are sorted by the text
            // of their cells.
            const bool byNumber = newSortColumnId == COLUMN_PRESET || newSortColumnId == COLUMN_MIN
                                  || newSortColumnId == COLUMN_MAX || newSortColumnId == COLUMN_CURVE;
            if (byNumber)
            {
                // A stable sort keeps equal rows in their previous order, so sorting by one column
                // and then another leaves the first order intact within ties.
                std::stable_sort (order.begin(), order.end(), [this] (size_t a, size_t b) {
                    return CorvaneMappingComparitor::compareElements (mappingList[a].get(), mappingList[b].get()) < 0;
                });
            }
            else
            {
                // The order CorvaneMapping::CompareAgainst gives, with each mapping's text made once, not at every
                // comparison.
                std::vector<juce::String> texts;
                texts.reserve (mappingList.size());
                for (const auto& mapping : mappingList)
                    texts.push_back (getCellText (*mapping, newSortColumnId));
                std::stable_sort (order.begin(), order.end(), [&texts, isForwards] (size_t a, size_t b) {
                    // Upper and lower case count as equal. Strict comparisons are required in both
                    // directions: a test that held for equal texts would break the sort's ordering
                    // rule.
                    const int compared = texts[a].compareIgnoreCase (texts[b]);
                    // Forwards puts the later text first.
                    return isForwards ? compared > 0 : compared < 0;
                });
            }
            SwapInAside (order, {});
        }
    }
    // The first mapping of a control, whose source its learn badge shows, may be another now.
    if (PublishBadges())
        if (auto* container = Container())
            container->RepaintAll();
    // Null while no page has registered its table; the list is sorted all the same.
    if (table != nullptr)
    {
        table->updateContent();
        table->repaint();
    }
}

//==============================================================================
void ControlMappingManager::comboBoxChanged (juce::ComboBox* combo)
{
    // Serves both the Type and the Value cell. A box whose control or mapping no longer exists is
    // ignored.
    auto* box = dynamic_cast<MyComboBox*> (combo);
    CorvaneMapping::MapData record;
    auto* control = box != nullptr ? FindEdited (*box, NAME_PROPERTY, record) : nullptr;
    if (control == nullptr)
        return;

    const int id = box->getSelectedId();
    const int kind = SourceKindOf (record);
    // Kept as the old side of the undo step, so it must be copied before `record` is changed.
    const CorvaneMapping::MapData before (record);
    const bool isTypeCell = (int) box->getProperties()[TYPE_PROPERTY] == TYPE_CELL;

    if (isTypeCell)
    {
        // Picking the current kind again must not reset the source: a mapping on note 60 keeps it
        // instead of falling back to 48. Ids outside the known kinds, such as 0 for no selection,
        // are ignored too.
        if (id == kind || id < KIND_NOTE || id > KIND_KEY)
            return;
        juce::MidiMessage source;
        switch (id)
        {
            case KIND_NOTE:     source = juce::MidiMessage::noteOn (1, NEW_SOURCE_DATA, NEW_SOURCE_VALUE); break;
            case KIND_CC:       source = juce::MidiMessage::controllerEvent (1, NEW_SOURCE_DATA, NEW_SOURCE_VALUE); break;
            case KIND_MMC:      source = MachineControl (MMC_PLAY); break;
            case KIND_PRESSURE: source = juce::MidiMessage::channelPressureChange (1, NEW_SOURCE_VALUE); break;
            default: break;
        }
        if (id == KIND_KEY)
        {
            // A key mapping carries no message; it starts on 'A' until the Value cell picks
            // another key.
            SetSource (record, MAP_TYPE_KEYBOARD, nullptr);
            record.keycode = 'A';
        }
        else
        {
            SetSource (record, MAP_TYPE_MIDI, &source);
        }
        RecordTableStep (TYPE_CHANGED_STEP, before, record);
        StoreEdited (record);
        control->thread_safe_repaint ({}, false);
        // The update runs after this callback has returned, and repeated triggers before then are
        // merged into one.
        triggerAsyncUpdate();
        return;
    }

    if (id <= 0)
        return;
    // Takes off the one added in MakeValueCell and keeps the result within seven bits, as a data
    // byte needs: id 61 gives note 60.
    const int value = (id - 1) & 0x7F;
    juce::MidiMessage source;
    switch (kind)
    {
        // The new source is built from scratch, so its channel becomes 1 and its velocity or value
        // 100, whatever the old message held.
        case KIND_NOTE: source = juce::MidiMessage::noteOn (1, value, NEW_SOURCE_VALUE); break;
        case KIND_CC:   source = juce::MidiMessage::controllerEvent (1, value, NEW_SOURCE_VALUE); break;
        case KIND_MMC:  source = MachineControl (id - 1); break;
        case KIND_KEY:  record.keycode = id - 1; break;
        default:        return;
    }
    // A key changes just the key code, so there is no message to set.
    if (kind != KIND_KEY)
        SetSource (record, MAP_TYPE_MIDI, &source);
    // Choosing the value already mapped leaves no undo step and writes no file.
    if (SameRecord (before, record))
        return;
    RecordTableStep (CHANGED_STEP, before, record);
    StoreEdited (record);
    PublishBadges();
    control->thread_safe_repaint ({}, false);
    SaveGlobalMappings();
}

void ControlMappingManager::buttonClicked (juce::Button* button)
{
    CorvaneMapping::MapData record;
    auto* control = button != nullptr ? FindEdited (*button, NAME_PROPERTY, record) : nullptr;
    if (control == nullptr)
        return;
    // The control stays the same; the edit moves its mapping between the global and the preset set
    // by flipping isGlobal.
    const CorvaneMapping::MapData before (record);
    record.isGlobal = ! button->getToggleState();
    RecordTableStep (CHANGED_STEP, before, record);
    StoreEdited (record);
    control->thread_safe_repaint ({}, false);
    triggerAsyncUpdate();
}

// Handles curve edits, both during a drag and at its end. Each change is stored so the mapping
// follows the mouse, but the undo step waits until the button is up.
void ControlMappingManager::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* curve = dynamic_cast<MyCurveControl*> (source);
    CorvaneMapping::MapData record;
    auto* control = curve != nullptr ? FindEdited (*curve, NAME_PROPERTY, record) : nullptr;
    if (control == nullptr)
        return;

    CorvaneMapping::MapData before (record);
    record.curve = MyCurveControl::CurveOfValue (curve->GetComponentValue());
    StoreEdited (record);
    if (curve->mouseState != CURVE_DOWN)
    {
        // The stored record already holds the earlier steps of the drag, so the old curve is taken
        // from the point where the drag began. One undo then reverts the whole drag.
        before.curve = MyCurveControl::CurveOfValue (curve->dragStartPoint.y);
        if (! SameRecord (before, record))
            RecordTableStep (CHANGED_STEP, before, record);
    }
    SaveGlobalMappings();
}

// Stores each step of a knob's movement without an undo step, which sliderDragEnded adds once.
// Changes arriving in learn mode are dropped.
void ControlMappingManager::sliderValueChanged (juce::Slider* slider)
{
    auto* knob = dynamic_cast<ControllerMinMaxKnob*> (slider);
    CorvaneMapping::MapData record;
    if (knob == nullptr || IsLearning() || FindEdited (*knob, CONTROL_NAME_PROPERTY, record) == nullptr)
        return;
    (knob->getName() == KNOB_MAX ? record.max : record.min) = knob->getValue();
    StoreEdited (record);
    // The global file follows once the messages of the drag are served, not at every step.
    triggerAsyncUpdate();
}

void ControlMappingManager::sliderDragEnded (juce::Slider* slider)
{
    auto* knob = dynamic_cast<ControllerMinMaxKnob*> (slider);
    CorvaneMapping::MapData after;
    if (knob == nullptr || IsLearning() || FindEdited (*knob, CONTROL_NAME_PROPERTY, after) == nullptr)
        return;
    CorvaneMapping::MapData before (after);
    const bool isMax = knob->getName() == KNOB_MAX;
    (isMax ? before.max : before.min) = knob->dragStartValue;
    (isMax ? after.max : after.min) = knob->getValue();
    if (! SameRecord (before, after))
        RecordTableStep (CHANGED_STEP, before, after);
}

//==============================================================================
void ControlMappingManager::timerCallback()
{
    // Rows are gathered first and repainted once the list is released, which keeps table calls out
    // of the pass.
    juce::Array<int> changedRows;
    {
        // Read aside: a pass over a long list with a look-up per row must not hold up the audio thread.
        const ReadAside aside (*this);
        // Follows the list's length: added rows start at level 0 and surplus entries are cut off,
        // so the indices below are in range.
        levels.resize ((int) mappingList.size());
        for (int row = 0; row < (int) mappingList.size(); ++row)
        {
            auto* control = FindControlByName (mappingList[(size_t) row]->data.controlName);
            // A mapping whose control can't be found keeps its last level.
            if (control == nullptr)
                continue;
            const double value = control->GetComponentNormalizedValue();
            // Converting NaN or infinity to an int is undefined, so such values count as 0. Others
            // are clamped: 0.5 gives half of LEVEL_PIXELS with the fraction cut off, and 1.2 the
            // full bar.
            const int level = std::isfinite (value) ? (int) juce::jlimit (0.0, LEVEL_PIXELS, value * LEVEL_PIXELS) : 0;
            // Levels are compared in whole pixels, so changes too small to see cause no repaint.
            if (level != levels[row])
            {
                levels.set (row, level);
                changedRows.add (row);
            }
        }
    }
    if (table != nullptr)
        for (int row : changedRows)
            table->repaintRow (row);
}
