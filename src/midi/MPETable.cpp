/*
 * Supplies the rows, cell editors, sorting and level bars of the assignment table. The manager
 * owns the assignments; the model asks it for a copy of a row and builds or reuses an editor that
 * carries the control's name as a property. When an editor changes, its listener method finds the
 * control again by that name, copies its current record, alters one field and hands the record
 * back through AddOrUpdateMapping. Drags send silent updates while they last and one recorded step
 * at the end. A timer turns module levels into pixel heights, which paintCell draws beside the
 * names.
 */
#include "midi/MPETable.h"

#include "core/interface/ModuleComponent.h"
#include "core/KXCore.h"
#include "gui/KXComponent.h"
#include "gui/KXContainer.h"
#include "midi/CellContainer.h"
#include "midi/ControllerTab_Min_Max_Knobs.h"
#include "midi/MyComboBox.h"
#include "midi/MyCurveControl.h"

#include <algorithm>

namespace
{
constexpr juce::uint32 ROW_FILL = 0xff5a5a5a;
constexpr juce::uint32 ROW_OUTLINE_SELECTED = 0xffa188b9;
constexpr juce::uint32 ROW_OUTLINE = 0xff555555;
constexpr juce::uint32 LEVEL_BAR = 0xff7fffd4;
constexpr juce::uint32 LEVEL_BAR_FOOT = 0xff808080;
constexpr int LEVEL_BAR_WIDTH = 2;
constexpr float NAME_FONT_HEIGHT = 13.0f;
constexpr int NAME_INSET = 4;
constexpr int COMBO_WIDTH = 40, COMBO_HEIGHT = 16, COMBO_MIN_WIDTH = 20;
constexpr int TOGGLE_WIDTH = 20, TOGGLE_HEIGHT = 16;
constexpr int CELL_WIDTH = 40, CELL_HEIGHT = 36;
// Ids must not be 0, which a JUCE popup menu returns when it is dismissed without a choice.
constexpr int MENU_REMOVE = 1, MENU_REMOVE_ALL = 3;

// Editors hold the control's name under this key, and FindEdited depends on it.
constexpr char NAME_PROPERTY[] = "name";
// Tells the mode toggle from the polarity toggle, since both report to the same buttonClicked.
constexpr char TYPE_PROPERTY[] = "type";
constexpr char TYPE_MODE[] = "mode";
constexpr char TYPE_POLARITY[] = "polarity";
// Knob names also decide which field a value is read from and stored in, and form part of the flag
// key.
constexpr char KNOB_MIN[] = "Min";
constexpr char KNOB_MAX[] = "Max";
constexpr char KNOB_AMOUNT[] = "Amount";

// Relative rows come first when forwards and last otherwise. The polarity and amount columns use
// this as their first criterion.
int CompareModes (const TMPEMapping& a, const TMPEMapping& b, bool forwards)
{
    if (a.relativeMode == b.relativeMode)
        return 0;
    if (forwards)
        return a.relativeMode == MPE_RELATIVE ? -1 : 1;
    return b.relativeMode == MPE_RELATIVE ? -1 : 1;
}

/** The larger first when forwards, the smaller first otherwise. */
template <typename T>
int CompareValues (T a, T b, bool largerFirst)
{
    if (a == b)
        return 0;
    // With largerFirst, 0.8 against 0.3 gives true == true and so -1, which puts 0.8 first;
    // without it the result is 1.
    return (a > b) == largerFirst ? -1 : 1;
}

// Exact comparison of the doubles is intended to work on copies: a field nobody changed is bit for
// bit the same.
bool SameRecord (const TMPEMapping& a, const TMPEMapping& b)
{
    return a.controlID == b.controlID && a.controlName == b.controlName && a.component == b.component
           && a.paramType == b.paramType && a.polarity == b.polarity && a.relativeMode == b.relativeMode
           && a.min == b.min && a.max == b.max && a.amount == b.amount && a.curve == b.curve;
}
} // namespace

// These sort settings are shared by all models, so sortOrderChanged sets them immediately before
// it sorts.
KXCore* MPETableComparitor::core = nullptr;
int MPETableComparitor::sortCol = 0;
bool MPETableComparitor::bForward = true;

//==============================================================================
int MPETableComparitor::Compare (const TMPEMapping& a, const TMPEMapping& b, int column, bool forwards)
{
    // A negative result places a before b, and 0 leaves the two in their present order because the
    // sort is stable.
    switch (column)
    {
        case MPT_COL_NAME:
        {
            if (a.component == nullptr || b.component == nullptr)
                return 0;
            const auto& nameA = a.component->displayName;
            const auto& nameB = b.component->displayName;
            // Forwards means descending here: "Cutoff" as a and "Attack" as b compare as "Attack"
            // to "Cutoff", which is negative, so "Cutoff" comes first.
            return forwards ? nameB.compareIgnoreCase (nameA) : nameA.compareIgnoreCase (nameB);
        }
        case MPT_COL_PARAM:
        {
            // Sorted by the text for the parameter type, not by its number, and descending when
            // forwards.
            const auto letterA = MPEManager::GetParamString (a.paramType, false);
            const auto letterB = MPEManager::GetParamString (b.paramType, false);
            return forwards ? letterB.compareIgnoreCase (letterA) : letterA.compareIgnoreCase (letterB);
        }
        case MPT_COL_ABS:
            return CompareModes (a, b, forwards);
        case MPT_COL_BIPOLAR:
            // Polarity is compared just between rows of the same mode, so absolute rows, which
            // show no polarity toggle, stay together.
            if (a.relativeMode != b.relativeMode)
                return CompareModes (a, b, forwards);
            if (a.polarity == b.polarity)
                return 0;
            // Forwards puts unipolar rows before bipolar ones.
            if (forwards)
                return a.polarity == MPE_BIPOLAR ? 1 : -1;
            return b.polarity == MPE_BIPOLAR ? 1 : -1;
        case MPT_COL_AMOUNT:
            if (a.relativeMode != b.relativeMode)
                return CompareModes (a, b, forwards);
            // Each mode is ordered by a value its cell shows: absolute rows by min, relative rows
            // by amount.
            return a.relativeMode == MPE_ABSOLUTE ? CompareValues (a.min, b.min, forwards)
                                                  : CompareValues (a.amount, b.amount, forwards);
        case MPT_COL_CURVE:
            // The flag is inverted, so forwards puts the smaller curve first, unlike the amount
            // column.
            return CompareValues (a.curve, b.curve, ! forwards);
        default:
            return 0;
    }
}

//==============================================================================
MPETableListBox::MPETableListBox (const juce::String& componentName, juce::TableListBoxModel* model)
    : juce::TableListBox (componentName, model)
{
}

//==============================================================================
MPETableModel::MPETableModel (KXCore* owner) : core (owner) {}

MPETableModel::~MPETableModel()
{
    // A tick after destruction would use members that are gone.
    stopTimer();
}

MPEManager* MPETableModel::Manager() const
{
    return core != nullptr ? core->GetMPEManager() : nullptr;
}

KXComponent* MPETableModel::FindControl (const juce::String& controlName) const
{
    auto* container = core != nullptr ? core->GetContainer() : nullptr;
    // The pointer is looked up anew for each use and not kept, so a control removed in between is
    // simply not found.
    return container != nullptr ? container->GetKXComponentByName (controlName).get() : nullptr;
}

// Fills record with a copy of the control's current assignment, so a listener changes one field
// and keeps the rest. Returns null, with record untouched, if the control or its assignment has
// gone since the editor was filled.
KXComponent* MPETableModel::FindEdited (juce::Component& editor, TMPEMapping& record) const
{
    auto* control = FindControl (editor.getProperties()[NAME_PROPERTY].toString());
    if (control == nullptr || control->GetMPEMapping() == nullptr)
        return nullptr;
    record = *control->GetMPEMapping();
    return control;
}

juce::String MPETableModel::FlagKey (const juce::String& knobName, juce::int64 handle)
{
    // Knob "Min" of the control with id 42 gives "Min42", so the Min and Max knobs of one control
    // have separate flags.
    return knobName + juce::String (handle);
}

//==============================================================================
int MPETableModel::getNumRows()
{
    auto* manager = Manager();
    return manager != nullptr ? manager->NumMappings() : 0;
}

void MPETableModel::paintRowBackground (juce::Graphics& g, int, int width, int height, bool selected)
{
    g.setColour (juce::Colour (ROW_FILL));
    g.fillRect (0, 0, width, height);
    g.setColour (juce::Colour (selected ? ROW_OUTLINE_SELECTED : ROW_OUTLINE));
    g.drawRect (0, 0, width, height, 1);
}

void MPETableModel::paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool)
{
    TMPEMapping mapping;
    auto* manager = Manager();
    // The other columns consist of editor components; just the name column is painted.
    if (manager == nullptr || columnId != MPT_COL_NAME || ! manager->GetItem (row, mapping))
        return;

    auto* control = FindControl (mapping.controlName);
    const auto text = control != nullptr ? control->displayName : juce::String();

    // The levels are resized by the timer, so a newly added row has none until the next tick.
    if (row < rowLevels.size())
    {
        const int e = rowLevels[row];
        g.setColour (juce::Colour (LEVEL_BAR));
        if (mapping.polarity == MPE_BIPOLAR)
        {
            // Bipolar levels grow from the middle. At height 36 the middle is 35 / 2 = 17: a level
            // of 5 fills pixels 12 to 16, and -5 fills 17 to 21.
            const int middle = (height - 1) / 2;
            if (e >= 0)
                g.fillRect (0, middle - e, LEVEL_BAR_WIDTH, e);
            else
                g.fillRect (0, middle, LEVEL_BAR_WIDTH, -e);
        }
        else
        {
            g.fillRect (0, (height - 1) - e, LEVEL_BAR_WIDTH, height);
        }
        g.setColour (juce::Colour (LEVEL_BAR_FOOT));
        g.fillRect (0, height - 2, LEVEL_BAR_WIDTH, height - 1);
    }

    if (text.isNotEmpty())
    {
        g.setColour (juce::Colours::white);
        g.setFont (NAME_FONT_HEIGHT);
        g.drawText (text, NAME_INSET, 0, width - NAME_INSET, height, juce::Justification::centredLeft, true);
    }
}

// JUCE hands over ownership of existing, so each path must either return it or delete it. Editors
// are reused where the type fits, and their name and value are set again on every call because a
// row may now show another assignment.
juce::Component* MPETableModel::refreshComponentForCell (int row, int columnId, bool, juce::Component* existing)
{
    TMPEMapping mapping;
    auto* manager = Manager();
    // The table can ask for a row that has just been removed.
    if (manager == nullptr || ! manager->GetItem (row, mapping))
    {
        delete existing;
        return nullptr;
    }

    switch (columnId)
    {
        case MPT_COL_PARAM:
        {
            auto* box = TableCells::EditorIn<MyComboBox> (existing);
            if (box == nullptr)
            {
                delete existing;
                box = new MyComboBox ("param", core != nullptr ? core->GetEditorComponent() : nullptr, 1);
                box->setSize (COMBO_WIDTH, COMBO_HEIGHT);
                box->addListener (this);
                // Combo box ids start at 1 because JUCE uses 0 for no selection, so an id is the
                // type plus one here and in comboBoxChanged.
                for (int type = MPE_PARAM_X; type <= MPE_PARAM_Z; ++type)
                    box->addItem (MPEManager::GetParamString (type, true), type + 1);
                existing = new CellContainer (box, true, COMBO_MIN_WIDTH);
            }
            box->getProperties().set (NAME_PROPERTY, mapping.controlName);
            // Without dontSendNotification, filling the cell would come back through
            // comboBoxChanged as if the user had chosen.
            box->setSelectedId (mapping.paramType + 1, juce::dontSendNotification);
            return existing;
        }
        case MPT_COL_ABS:
        case MPT_COL_BIPOLAR:
        {
            const bool isMode = columnId == MPT_COL_ABS;
            // Polarity is offered for relative rows alone, so the toggle goes when a row turns
            // absolute.
            if (! isMode && mapping.relativeMode == MPE_ABSOLUTE)
            {
                delete existing;
                return nullptr;
            }
            auto* toggle = TableCells::EditorIn<juce::ToggleButton> (existing);
            if (toggle == nullptr)
            {
                delete existing;
                toggle = new juce::ToggleButton();
                toggle->setSize (TOGGLE_WIDTH, TOGGLE_HEIGHT);
                toggle->addListener (this);
                toggle->getProperties().set (TYPE_PROPERTY, isMode ? TYPE_MODE : TYPE_POLARITY);
                existing = new CellContainer (toggle, false, 0);
                existing->setSize (CELL_WIDTH, CELL_HEIGHT);
            }
            toggle->getProperties().set (NAME_PROPERTY, mapping.controlName);
            // A lit toggle means absolute in the mode column and bipolar in the polarity column;
            // buttonClicked applies the same reading in reverse.
            toggle->setToggleState (isMode ? mapping.relativeMode == MPE_ABSOLUTE : mapping.polarity == MPE_BIPOLAR,
                                    juce::dontSendNotification);
            return existing;
        }
        case MPT_COL_AMOUNT:
            return MakeKnobCell (mapping, existing);
        case MPT_COL_CURVE:
        {
            auto* curve = TableCells::EditorIn<MyCurveControl> (existing);
            if (curve == nullptr)
            {
                delete existing;
                curve = MyCurveControl::MakeTableCell (core, this, mapping.curve);
                existing = new CellContainer (curve, false, 0);
                existing->setSize (CELL_WIDTH, CELL_HEIGHT);
            }
            curve->getProperties().set (NAME_PROPERTY, mapping.controlName);
            curve->ShowCurve (mapping.curve);
            return existing;
        }
        default:
            // The name column ends up here and gets no component, which leaves it to paintCell.
            delete existing;
            return nullptr;
    }
}

// Absolute rows have a Min and a Max knob, relative rows a single Amount knob. Setting the knobs
// triggers their listener, so each programmatic change is announced in ignoreNextChange first.
juce::Component* MPETableModel::MakeKnobCell (const TMPEMapping& mapping, juce::Component* existing)
{
    const bool absolute = mapping.relativeMode == MPE_ABSOLUTE;
    const int needed = absolute ? 2 : 1;
    auto* cell = dynamic_cast<MPEKnobContainer*> (existing);
    // The number of knobs shows which mode the cell was built for: a switch from absolute to
    // relative needs 1 where there are 2, so the cell is rebuilt.
    if (cell == nullptr || cell->knobs.size() != needed)
    {
        delete existing;
        cell = new MPEKnobContainer();
        for (int i = 0; i < needed; ++i)
        {
            auto* knob = new ControllerMinMaxKnob (core, true);
            knob->addListener (this);
            if (absolute)
            {
                knob->setName (i == 0 ? KNOB_MIN : KNOB_MAX);
                knob->SetRange (0.0, 0.5, false);
                knob->defaultValue = 0.5;
            }
            else
            {
                knob->setName (KNOB_AMOUNT);
                knob->SetRange (-1.0, 0.0, true);
                knob->defaultValue = 0.0;
            }
            cell->AddKnob (knob);
        }
    }

    for (auto* knob : cell->knobs)
    {
        knob->getProperties().set (NAME_PROPERTY, mapping.controlName);
        const auto knobName = knob->getName();
        // A name other than Min or Max falls through to amount, as it does in StoreKnobValue.
        const double value = knobName == KNOB_MIN ? mapping.min : knobName == KNOB_MAX ? mapping.max : mapping.amount;
        // A knob the mouse holds keeps its value; a knob that would not move would never consume its flag, and the
        // next user change would then be dropped.
        if (knob->isMouseButtonDown() || juce::jlimit (knob->getMinimum(), knob->getMaximum(), value) == knob->getValue())
            continue;
        // Must be set before the value, since the change notification is what clears it. The id
        // here has to equal the control->id used in sliderValueChanged, or the flag would not be
        // found.
        ignoreNextChange.set (FlagKey (knobName, mapping.controlID), true);
        knob->SetComponentValue (value, true, false, true);
    }
    return cell;
}

//==============================================================================
void MPETableModel::cellClicked (int row, int, const juce::MouseEvent& e)
{
    TMPEMapping mapping;
    auto* manager = Manager();
    if (manager == nullptr || ! manager->GetItem (row, mapping))
        return;

    // A context click opens the menu and goes no further; other clicks flash the control's widget.
    if (TableCells::IsContextClick (e))
    {
        juce::PopupMenu menu;
        menu.addItem (MENU_REMOVE, juce::translate ("Remove"));
        menu.addSeparator();
        menu.addItem (MENU_REMOVE_ALL, juce::translate ("Remove All"));
        auto* gui = core != nullptr ? core->GetEditorComponent() : nullptr;
        const auto at = e.getScreenPosition();
        // The answer comes later: the control is looked up again by name then.
        auto* owner = core;
        // Copied by value, as mapping is a local that is gone when the menu answers.
        const auto controlName = mapping.controlName;
        menu.showMenuAsync (juce::PopupMenu::Options().withParentComponent (gui).withTargetScreenArea ({ at.x, at.y, 1, 1 }),
                            [this, owner, controlName, safeTable = juce::Component::SafePointer<juce::Component> (table)] (int chosen) {
                                // The tab (and this model) may have gone with the window meanwhile.
                                if (safeTable == nullptr || owner == nullptr || owner->GetMPEManager() == nullptr)
                                    return;
                                // Dismissing the menu gives 0, which matches neither branch.
                                // FindControl needs this model, and a live table implies one
                                // because the tab destroys the table first.
                                if (chosen == MENU_REMOVE)
                                    owner->GetMPEManager()->RemoveMapping (FindControl (controlName), true);
                                else if (chosen == MENU_REMOVE_ALL)
                                    owner->GetMPEManager()->Clear (true);
                            });
        return;
    }

    if (auto* control = FindControl (mapping.controlName))
        if (auto* widget = control->GetWidget())
            TableCells::Flash (*widget);
}

// Reorders the manager's own array, not a view of it, so row numbers change for every user of
// GetItem, and a preset saved afterwards keeps the new order.
void MPETableModel::sortOrderChanged (int columnId, bool forwards)
{
    auto* manager = Manager();
    if (manager == nullptr)
        return;
    {
        // Others that take this lock do not see the array half sorted; it is released before the
        // table is updated.
        const juce::ScopedLock sl (manager->mLock);
        MPETableComparitor::core = core;
        MPETableComparitor::sortCol = columnId;
        MPETableComparitor::bForward = forwards;
        if (manager->mappings.size() > 1)
            std::stable_sort (manager->mappings.begin(), manager->mappings.end(),
                              [] (const TMPEMapping& a, const TMPEMapping& b) {
                                  return MPETableComparitor::compareElements (a, b) < 0;
                              });
    }
    if (table != nullptr)
    {
        table->updateContent();
        table->repaint();
    }
}

//==============================================================================
void MPETableModel::buttonClicked (juce::Button* button)
{
    auto* toggle = dynamic_cast<juce::ToggleButton*> (button);
    TMPEMapping record;
    auto* control = toggle != nullptr ? FindEdited (*toggle, record) : nullptr;
    if (control == nullptr)
        return;

    // The toggle has already flipped when this runs, so its state is the new value.
    const bool on = toggle->getToggleState();
    if (toggle->getProperties()[TYPE_PROPERTY].toString() == TYPE_MODE)
        record.relativeMode = on ? MPE_ABSOLUTE : MPE_RELATIVE;
    else
        record.polarity = on ? MPE_BIPOLAR : MPE_UNIPOLAR;
    Manager()->AddOrUpdateMapping (control, record, true);
}

void MPETableModel::comboBoxChanged (juce::ComboBox* box)
{
    auto* combo = dynamic_cast<MyComboBox*> (box);
    TMPEMapping record;
    auto* control = combo != nullptr ? FindEdited (*combo, record) : nullptr;
    // Choosing the current type again would add a step that changes nothing: type 1 has id 2, so
    // id 2 is ignored. An id of 0 means nothing is selected.
    if (control == nullptr || combo->getSelectedId() == record.paramType + 1 || combo->getSelectedId() == 0)
        return;
    record.paramType = combo->getSelectedId() - 1;
    Manager()->AddOrUpdateMapping (control, record, true);
}

void MPETableModel::sliderDragStarted (juce::Slider* slider)
{
    auto* knob = dynamic_cast<ControllerMinMaxKnob*> (slider);
    TMPEMapping record;
    // Keeps the whole record from before the drag, for sliderDragEnded to compare with and return
    // to.
    if (knob != nullptr && FindEdited (*knob, record) != nullptr)
        dragStartMapping = record;
}

namespace
{
void StoreKnobValue (TMPEMapping& record, const juce::Slider& knob)
{
    if (knob.getName() == KNOB_MIN)
        record.min = knob.getValue();
    else if (knob.getName() == KNOB_MAX)
        record.max = knob.getValue();
    else
        record.amount = knob.getValue();
}
} // namespace

// Handles each knob movement. A change made by MakeKnobCell uses up its flag and stops here; a
// change by the user is stored at once so that it takes effect during the drag.
void MPETableModel::sliderValueChanged (juce::Slider* slider)
{
    auto* knob = dynamic_cast<ControllerMinMaxKnob*> (slider);
    TMPEMapping record;
    auto* control = knob != nullptr ? FindEdited (*knob, record) : nullptr;
    if (control == nullptr)
        return;

    const auto key = FlagKey (knob->getName(), control->id);
    if ((bool) ignoreNextChange[juce::Identifier (key)])
    {
        // The flag covers one change, so it is cleared as soon as it is used.
        ignoreNextChange.set (key, false);
        return;
    }
    StoreKnobValue (record, *knob);
    // Passing false keeps the many small changes of a drag from being recorded one by one.
    Manager()->AddOrUpdateMapping (control, record, false);
}

void MPETableModel::sliderDragEnded (juce::Slider* slider)
{
    auto* knob = dynamic_cast<ControllerMinMaxKnob*> (slider);
    TMPEMapping record;
    auto* control = knob != nullptr ? FindEdited (*knob, record) : nullptr;
    if (control == nullptr)
        return;

    StoreKnobValue (record, *knob);
    // When the knob is back where it started, the silent updates have already restored the value
    // and no step is needed.
    if (SameRecord (record, dragStartMapping))
        return;
    // Back to the value before the drag silently, then the whole drag as one step.
    Manager()->AddOrUpdateMapping (control, dragStartMapping, false);
    // If min went from 0.1 to 0.4, the previous call put 0.1 back, so this one records a single
    // step from 0.1 to 0.4.
    Manager()->AddOrUpdateMapping (control, record, true);
}

// The curve editor reports through change messages, and the mouse state tells a drag in progress
// from its end.
void MPETableModel::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto* curve = dynamic_cast<MyCurveControl*> (source);
    TMPEMapping record;
    auto* control = curve != nullptr ? FindEdited (*curve, record) : nullptr;
    if (control == nullptr)
        return;

    const double value = curve->GetComponentValue();
    // While the mouse is held the curve is updated silently, as sliderValueChanged does for the
    // knobs.
    if (curve->mouseState == CURVE_DOWN)
    {
        record.curve = (float) MyCurveControl::CurveOfValue (value);
        Manager()->AddOrUpdateMapping (control, record, false);
        return;
    }
    // The start of the drag is put back silently first, so that the last call records the whole
    // drag and not just its final movement.
    record.curve = (float) MyCurveControl::CurveOfValue (curve->dragStartPoint.y);
    Manager()->AddOrUpdateMapping (control, record, false);
    record.curve = (float) MyCurveControl::CurveOfValue (value);
    Manager()->AddOrUpdateMapping (control, record, true);
}

// Samples the level of each assigned control and stores it as a signed pixel height for paintCell.
void MPETableModel::timerCallback()
{
    auto* manager = Manager();
    const int count = manager != nullptr ? manager->NumMappings() : 0;
    // Levels belong to row positions, not to controls; after a sort they are right again on the
    // next tick. New entries start at 0.
    rowLevels.resize (count);

    for (int i = 0; i < count; ++i)
    {
        TMPEMapping mapping;
        if (! manager->GetItem (i, mapping))
            continue;
        double x = 0.0;
        if (auto* control = FindControl (mapping.controlName); control != nullptr && control->moduleComponent != nullptr)
            x = control->moduleComponent->GetMPELevel();
        const double pixels = mapping.polarity == MPE_BIPOLAR ? BIPOLAR_LEVEL_PIXELS : UNIPOLAR_LEVEL_PIXELS;
        // Casting a value that is not finite to int is undefined, so it becomes 0. Otherwise 0.5
        // gives half the pixels, cut towards zero, and 1.5 is held at the full height.
        const int level = std::isfinite (x) ? (int) juce::jlimit (-pixels, pixels, x * pixels) : 0;
        // A row is repainted when its height in pixels changes, so steady or barely moving levels
        // cost no drawing.
        if (level != rowLevels[i])
        {
            rowLevels.set (i, level);
            if (table != nullptr)
                table->repaintRow (i);
        }
    }
}
