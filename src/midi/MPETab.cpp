/*
 * Builds the MPE page and keeps its widgets in step with the MPE manager. User changes go from the
 * slider and buttons to the manager; Refresh brings the manager's state back with notifications
 * off, so the two directions do not feed each other. The outline switch has two parts: the
 * manager's highlightControls is what is drawn now, while wantHighlight is what the user last
 * chose and outlives hiding the page. Every path checks for a null core or manager before using
 * it.
 */
#include "midi/MPETab.h"

#include "core/KXCore.h"
#include "gui/KXContainer.h"
#include "midi/CellContainer.h"
#include "midi/MPEManager.h"
#include "midi/MPETable.h"
#include "prefs/KXPrefs.h"

namespace
{
constexpr juce::uint32 PAGE_COLOUR = 0xff24192f;
constexpr int INITIAL_WIDTH = 600, INITIAL_HEIGHT = 400;
constexpr int TABLE_WIDTH_MARGIN = 8, TABLE_HEIGHT_MARGIN = 48;
constexpr int RANGE_TEXT_WIDTH = 25, RANGE_TEXT_HEIGHT = 20;
constexpr int COLUMN_MIN_WIDTH = 30;
// One width per column, in the order of MPT_COL_NAMES and of the column ids counting up from
// MPT_COL_NAME; the three must change together.
constexpr int COLUMN_WIDTHS[] = { 105, 75, 35, 50, 71, 40 };

const juce::Rectangle<int> TOGGLE_BOUNDS { 5, 5, 187, 24 };
const juce::Rectangle<int> SLIDER_BOUNDS { 192, 6, 72, 24 };
const juce::Rectangle<int> SHOW_BOUNDS { 280, 6, 65, 24 };
const juce::Rectangle<int> TABLE_BOUNDS { 5, 35, 348, 376 };
} // namespace

MPETab::MPETab (KXCore* owner) : core (owner)
{
    setName ("MPETab");
    // This already calls resized(), before the table exists, which is why resized() tests for
    // null.
    setSize (INITIAL_WIDTH, INITIAL_HEIGHT);

    usePitchToggle.setName ("Pitch Bend Range");
    usePitchToggle.setButtonText (juce::translate ("Pitch Bend Range (+/-):"));
    usePitchToggle.setBounds (TOGGLE_BOUNDS);
    usePitchToggle.addListener (this);
    addAndMakeVisible (usePitchToggle);

    rangeSlider.setName ("bendRange");
    rangeSlider.setSliderStyle (juce::Slider::IncDecButtons);
    // Steps of 1 keep the value whole, so the cast to int in sliderValueChanged loses nothing.
    rangeSlider.setRange (MPEManager::MIN_PITCH_BEND_RANGE, MPEManager::MAX_PITCH_BEND_RANGE, 1.0);
    rangeSlider.setTextBoxStyle (juce::Slider::TextBoxLeft, false, RANGE_TEXT_WIDTH, RANGE_TEXT_HEIGHT);
    rangeSlider.setBounds (SLIDER_BOUNDS);
    rangeSlider.addListener (this);
    addAndMakeVisible (rangeSlider);

    showButton.setName ("Show MPE Controls");
    showButton.setButtonText (juce::translate ("Show"));
    showButton.setBounds (SHOW_BOUNDS);
    showButton.addListener (this);
    addAndMakeVisible (showButton);

    tableModel = std::make_unique<MPETableModel> (core);
    // The timer keeps running while the page is hidden; its callbacks come through the message
    // loop, so none arrives during this constructor.
    tableModel->startTimer (MPETableModel::LEVEL_TIMER_MS);
    // The model is attached further down, once the header has its columns, so that cells are not
    // requested for a table without any.
    table = std::make_unique<MPETableListBox> ("mpeTable", nullptr);
    table->setBounds (TABLE_BOUNDS);
    auto& header = table->getHeader();
    for (int i = 0; i < (int) std::size (COLUMN_WIDTHS); ++i)
        header.addColumn (MPT_COL_NAMES[i], i + MPT_COL_NAME, COLUMN_WIDTHS[i], COLUMN_MIN_WIDTH, -1,
                          juce::TableHeaderComponent::defaultFlags);
    header.setPopupMenuActive (true);
    TableCells::SetUpTable (*table, ROW_HEIGHT, juce::Colour (PAGE_COLOUR));
    table->setInterceptsMouseClicks (true, true);
    table->setModel (tableModel.get());
    // The model needs the table to repaint rows when levels change and to update it after a sort.
    tableModel->SetTable (table.get());
    addAndMakeVisible (*table);

    ShowPitchSettings();
    // This just records the wish; the outlines appear when OnShow runs.
    wantHighlight = KXPrefs::get()->mSettings.bShowMPEHighlitedControls;
}

MPETab::~MPETab()
{
    // The table goes first because it holds a plain pointer to the model, and its cell editors
    // have the model as their listener.
    table.reset();
    tableModel.reset();
}

void MPETab::ShowPitchSettings()
{
    auto* manager = core != nullptr ? core->GetMPEManager() : nullptr;
    if (manager == nullptr)
        return;
    // With pitch bend off the slider is disabled but still shows the stored range.
    rangeSlider.setEnabled (manager->usesPitchBend);
    usePitchToggle.setToggleState (manager->usesPitchBend, juce::dontSendNotification);
    rangeSlider.setValue (manager->GetPitchBendRange(), juce::dontSendNotification);
}

void MPETab::Refresh()
{
    // updateContent brings the row count and cell editors up to date; the repaint is for the
    // names, which are painted and not components.
    table->updateContent();
    table->repaint();
    ShowPitchSettings();
    if (auto* manager = core != nullptr ? core->GetMPEManager() : nullptr)
        UpdateShowButton (manager->highlightControls, showButton);
}

void MPETab::UpdateShowButton (bool on, juce::Button& button)
{
    const juce::String text (on ? "Hide" : "Show");
    if (button.getButtonText() == text)
        return;
    button.setButtonText (text);
    button.repaint();
}

//==============================================================================
void MPETab::OnShow()
{
    auto* manager = core != nullptr ? core->GetMPEManager() : nullptr;
    if (manager == nullptr)
        return;
    if (wantHighlight && ! manager->highlightControls)
    {
        // Set before the repaint, so that the controls see the new state when they draw.
        manager->highlightControls = true;
        if (auto* container = core->GetContainer())
            container->RepaintAll();
    }
    UpdateShowButton (manager->highlightControls, showButton);
}

void MPETab::OnHide()
{
    auto* manager = core != nullptr ? core->GetMPEManager() : nullptr;
    if (manager == nullptr)
        return;
    // wantHighlight is left alone here, which lets the next OnShow bring the outlines back.
    if (manager->highlightControls)
    {
        manager->highlightControls = false;
        if (auto* container = core->GetContainer())
            container->RepaintAll();
    }
    UpdateShowButton (manager->highlightControls, showButton);
}

void MPETab::sliderValueChanged (juce::Slider* slider)
{
    if (slider != &rangeSlider)
        return;
    if (auto* manager = core != nullptr ? core->GetMPEManager() : nullptr)
        manager->SetPitchBendRange ((int) rangeSlider.getValue(), true, true);
}

void MPETab::buttonClicked (juce::Button* button)
{
    auto* manager = core != nullptr ? core->GetMPEManager() : nullptr;
    if (manager == nullptr)
        return;

    if (button == &usePitchToggle)
    {
        manager->SetPitchUsePitchBend (usePitchToggle.getToggleState(), true, true);
        // A click reaches the listener after the toggle has flipped, so this is the new state.
        rangeSlider.setEnabled (usePitchToggle.getToggleState());
    }
    else if (button == &showButton)
    {
        manager->highlightControls = ! manager->highlightControls;
        if (auto* container = core->GetContainer())
            container->RepaintAll();
        // An explicit click is the one place where the user's wish changes, so the preference is
        // written here and not in OnShow or OnHide.
        wantHighlight = manager->highlightControls;
        KXPrefs::get()->mSettings.bShowMPEHighlitedControls = wantHighlight;
        UpdateShowButton (manager->highlightControls, showButton);
    }
}

//==============================================================================
void MPETab::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (PAGE_COLOUR));
}

void MPETab::resized()
{
    // A page of 600 by 400 gives a table of 592 by 352; its position stays as the constructor set
    // it.
    if (table != nullptr)
        table->setSize (getWidth() - TABLE_WIDTH_MARGIN, getHeight() - TABLE_HEIGHT_MARGIN);
}
