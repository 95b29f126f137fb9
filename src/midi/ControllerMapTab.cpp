/*
 * Lays out the page around the mapping table: a learn button, a choice of global or preset for new
 * mappings, and the table itself, whose rows and cells come from ControlMappingManager. The
 * constructor lends the table to the manager and listens for its changes, and the destructor
 * undoes both before the table goes. Showing the page starts the manager's level timer; hiding it
 * stops the timer and ends learn mode. Without a core there is no manager, and the page shows an
 * empty table.
 */
#include "midi/ControllerMapTab.h"

#include "core/KXCore.h"
#include "midi/CellContainer.h"
#include "midi/ControlMappingManager.h"
#include "prefs/KXPrefs.h"

namespace
{
constexpr juce::uint32 PAGE_COLOUR = 0xff24192f;
constexpr juce::uint32 LABEL_TEXT = 0xffd0d0d0;
constexpr float LABEL_FONT_HEIGHT = 15.0f;
constexpr int INITIAL_WIDTH = 600, INITIAL_HEIGHT = 400;
constexpr int TABLE_WIDTH_MARGIN = 6, TABLE_HEIGHT_MARGIN = 48;
constexpr int COLUMN_MIN_WIDTH = 30;
// Ids start at 1 because a ComboBox uses 0 for no selection.
constexpr int GLOBAL_ID = 1, PRESET_ID = 2;

const juce::Rectangle<int> LEARN_BOUNDS { 5, 5, 104, 24 };
const juce::Rectangle<int> LABEL_BOUNDS { 147, 5, 144, 24 };
const juce::Rectangle<int> COMBO_BOUNDS { 296, 7, 89, 22 };
// The position lasts, but the size is just a starting value that resized() replaces.
const juce::Rectangle<int> TABLE_BOUNDS { 5, 35, 432, 600 };

struct Column
{
    const char* title;
    int width;
};
// The order matters: the constructor numbers the columns one after another from COLUMN_NAME, and
// the manager chooses each cell's editor by that number.
constexpr Column COLUMNS[] = { { "Name", 130 }, { "Type", 44 }, { "Value", 45 }, { "Preset", 49 },
                               { "Min", 35 },   { "Max", 35 },  { "Curve", 44 } };
} // namespace

ControllerMapTab::ControllerMapTab (KXCore* owner)
    : manager (owner != nullptr ? owner->GetControlMappingManager() : nullptr), core (owner)
{
    setName ("ControllerMapTab");
    // Calls resized() at once, before the table exists, which is why resized() checks for null.
    setSize (INITIAL_WIDTH, INITIAL_HEIGHT);

    learnButton.setName ("learnButton");
    learnButton.setBounds (LEARN_BOUNDS);
    learnButton.setColour (juce::TextButton::buttonColourId, juce::Colours::grey);
    learnButton.setWantsKeyboardFocus (false);
    learnButton.addListener (this);
    addAndMakeVisible (learnButton);

    typeLabel.setName ("mapping_type");
    typeLabel.setText (juce::translate ("New Mapping Type:"), juce::dontSendNotification);
    typeLabel.setBounds (LABEL_BOUNDS);
    typeLabel.setFont (juce::Font (LABEL_FONT_HEIGHT).withTypefaceStyle ("Regular"));
    typeLabel.setJustificationType (juce::Justification::centredRight);
    typeLabel.setEditable (false, false, false);
    typeLabel.setColour (juce::Label::textColourId, juce::Colour (LABEL_TEXT));
    addAndMakeVisible (typeLabel);

    typeCombo.setName ("newPresetType");
    typeCombo.setBounds (COMBO_BOUNDS);
    typeCombo.addItem ("Global", GLOBAL_ID);
    typeCombo.addItem ("Preset", PRESET_ID);
    typeCombo.setEditableText (false);
    typeCombo.addListener (this);
    addAndMakeVisible (typeCombo);

    // Created without a model, which is attached below once the columns are in place.
    table = std::make_unique<juce::TableListBox> ("controllerTable", nullptr);
    table->setBounds (TABLE_BOUNDS);
    auto& header = table->getHeader();
    for (int i = 0; i < (int) std::size (COLUMNS); ++i)
        header.addColumn (juce::translate (COLUMNS[i].title), i + ControlMappingManager::COLUMN_NAME, COLUMNS[i].width,
                          COLUMN_MIN_WIDTH, -1, juce::TableHeaderComponent::defaultFlags);
    TableCells::SetUpTable (*table, ROW_HEIGHT, juce::Colour (PAGE_COLOUR));
    if (manager != nullptr)
    {
        table->setModel (manager);
        // Lets the manager repaint the table after a sort or a level change; the destructor must
        // clear it.
        manager->table = table.get();
        manager->addChangeListener (this);
    }
    addAndMakeVisible (*table);

    const bool global = KXPrefs::get()->mSettings.bNewMappingsAreGlobal;
    // The notification arrives later through comboBoxChanged, which writes the same choice back to
    // the settings.
    typeCombo.setSelectedId (global ? GLOBAL_ID : PRESET_ID, juce::sendNotificationAsync);
    // Learning may already be on when the page is built, so the button takes its text from the
    // manager.
    OnLearnModeChanged (manager != nullptr && manager->IsLearning(), learnButton);
}

ControllerMapTab::~ControllerMapTab()
{
    if (manager != nullptr)
    {
        // Clears the pointer only if it is still this page's table, so one registered since by
        // another page is kept.
        if (manager->table == table.get())
            manager->table = nullptr;
        manager->removeChangeListener (this);
    }
    // Destroyed after the manager has let go of it, so the manager's timer or sort can't reach a
    // deleted table.
    table.reset();
}

//==============================================================================
void ControllerMapTab::OnShow()
{
    // The level pass visits the whole list on each tick, so this page runs it just while it is
    // shown.
    if (manager != nullptr)
        manager->startTimer (LEVEL_TIMER_MS);
}

void ControllerMapTab::OnHide()
{
    if (manager == nullptr)
        return;
    manager->stopTimer();
    // Without this, learning would go on with the page's button out of sight.
    manager->SetLearnMode (false);
}

void ControllerMapTab::OnLearnModeChanged (bool learning, juce::Button& button)
{
    const auto text = juce::translate (learning ? "Stop Learning" : "MIDI Learn");
    // The button's own text serves as the record of the state shown, so repeated notices cause no
    // repaint.
    if (button.getButtonText() == text)
        return;
    button.setButtonText (text);
    button.repaint();
}

void ControllerMapTab::buttonClicked (juce::Button* button)
{
    if (button != &learnButton || manager == nullptr)
        return;
    if (! manager->IsLearning())
    {
        // Opened before learning starts, so undoable actions that follow don't join the previous
        // step.
        if (core != nullptr)
            core->GetUndoManager().beginNewTransaction (juce::translate ("MIDI Learn"));
        manager->SetLearnMode (true);
    }
    else
    {
        manager->SetLearnMode (false);
    }
    // Reads the state back from the manager instead of assuming that the switch took effect.
    OnLearnModeChanged (manager->IsLearning(), learnButton);
}

void ControllerMapTab::comboBoxChanged (juce::ComboBox* combo)
{
    if (combo == &typeCombo)
        KXPrefs::get()->mSettings.bNewMappingsAreGlobal = typeCombo.getSelectedId() == GLOBAL_ID;
}

void ControllerMapTab::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    // Learn mode can also change without a click here, and this keeps the button's text in step.
    if (manager != nullptr && source == manager)
        OnLearnModeChanged (manager->IsLearning(), learnButton);
}

//==============================================================================
void ControllerMapTab::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (PAGE_COLOUR));
}

void ControllerMapTab::resized()
{
    // Keeps the table's corner at 5, 35 and fits its size to the page: 600 by 400 gives 594 by
    // 352, leaving 1 pixel on the right and 13 below.
    if (table != nullptr)
        table->setSize (getWidth() - TABLE_WIDTH_MARGIN, getHeight() - TABLE_HEIGHT_MARGIN);
}
