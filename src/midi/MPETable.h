#pragma once

#include "midi/MPEManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

class KXComponent;
class KXCore;

/** Column ids of the MPE assignments table. */
enum TMPEColType : int
{
    MPT_COL_NAME = 1,
    MPT_COL_PARAM = 2,
    MPT_COL_ABS = 3,
    MPT_COL_BIPOLAR = 4,
    MPT_COL_AMOUNT = 5,
    MPT_COL_CURVE = 6
};

/** The column titles, in column order. */
inline constexpr const char* MPT_COL_NAMES[] = { "Name", "Param", "Abs.", "Bipolar", "Amt/Range", "Curve" };

/** The MPE assignments table: a plain table list box whose model is an `MPETableModel`. */
class MPETableListBox : public juce::TableListBox
{
public:
    MPETableListBox (const juce::String& componentName, juce::TableListBoxModel* model);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MPETableListBox)
};

/** The model of the MPE tab's table: one row per assignment of the MPE manager, in the list's order. Gives every
    editable cell its editor, turns edits into assignment changes with undo steps, offers "Remove" and "Remove All"
    on a context click, flashes the assigned control on a plain click, sorts the manager's list, and shows each
    assignment's live MPE level as a bar (20 ms timer). Editors find their assignment by the control name they
    carry, never by a kept pointer. Message thread. */
class MPETableModel : public juce::TableListBoxModel,
                      public juce::Button::Listener,
                      public juce::Slider::Listener,
                      public juce::Timer,
                      public juce::ComboBox::Listener,
                      public juce::ChangeListener
{
public:
    static constexpr int LEVEL_TIMER_MS = 20;
    /** Bar pixels of a full level: each side of the centre (bipolar), or the whole bar (unipolar); for 36-pixel
        rows. */
    static constexpr double BIPOLAR_LEVEL_PIXELS = 17.0;
    static constexpr double UNIPOLAR_LEVEL_PIXELS = 35.0;

    explicit MPETableModel (KXCore* core);
    ~MPETableModel() override;

    /** The table whose rows the model repaints; set by the MPE tab. */
    void SetTable (juce::TableListBox* newTable) { table = newTable; }

    //==============================================================================
    int getNumRows() override;
    void paintRowBackground (juce::Graphics& g, int row, int width, int height, bool selected) override;
    void paintCell (juce::Graphics& g, int row, int columnId, int width, int height, bool selected) override;
    juce::Component* refreshComponentForCell (int row, int columnId, bool selected,
                                              juce::Component* existing) override;
    void cellClicked (int row, int columnId, const juce::MouseEvent& e) override;
    /** Sorts the manager's list (stably) by the column, which also changes the order presets store. */
    void sortOrderChanged (int columnId, bool forwards) override;

    void buttonClicked (juce::Button* button) override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void sliderDragStarted (juce::Slider* slider) override;
    /** Applies a knob's value at once, without an undo step. */
    void sliderValueChanged (juce::Slider* slider) override;
    /** Records the whole drag as one "Change MPE" step; nothing when it ended where it began. */
    void sliderDragEnded (juce::Slider* slider) override;
    /** A curve cell changed: live while dragged, one undo step when the drag ends or a value is typed. */
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    /** Follows the assigned controls' MPE levels, repainting the rows that changed. */
    void timerCallback() override;

    /** The level drawn in each row, in pixels. */
    const juce::Array<int>& GetRowLevels() const { return rowLevels; }

private:
    MPEManager* Manager() const;
    KXComponent* FindControl (const juce::String& controlName) const;
    /** The control an editor names and a copy of its assignment; null when either is missing. */
    KXComponent* FindEdited (juce::Component& editor, TMPEMapping& record) const;
    static juce::String FlagKey (const juce::String& knobName, juce::int64 handle);
    juce::Component* MakeKnobCell (const TMPEMapping& mapping, juce::Component* existing);

    KXCore* core;
    juce::Array<int> rowLevels;
    juce::TableListBox* table = nullptr;
    TMPEMapping dragStartMapping;
    /** Set while the model itself moves a knob, keyed by the knob's name and the control's handle ("Min57"). */
    juce::NamedValueSet ignoreNextChange;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MPETableModel)
};

/** The MPE table's sort order, kept in static fields while the manager's list is sorted. */
struct MPETableComparitor
{
    static KXCore* core;
    static int sortCol;
    static bool bForward;

    /** Negative when `a` sorts before `b` by table column `column` in the header's direction `forwards`, positive
        when after, 0 when equal. The name column compares display names. */
    static int Compare (const TMPEMapping& a, const TMPEMapping& b, int column, bool forwards);

    static int compareElements (const TMPEMapping& a, const TMPEMapping& b)
    {
        return Compare (a, b, sortCol, bForward);
    }
};
