/*
 * Paints the rows of the preset columns and turns clicks and the return key into preset loads. A
 * row number is an index into the manager's current category, so row count, text and loading all
 * refer to one list, and the record is fetched anew for each paint. Two rows can be lit: the one
 * chosen last, which is kept here, and the one under the pointer, which is asked of the columns
 * when there are any.
 */
#include "presets/PresetListBoxModel.h"

#include "presets/CategoryListBox.h"
#include "presets/MultiColumnListBox.h"
#include "presets/PresetBrowserCalls.h"
#include "presets/PresetDB.h"
#include "presets/PresetManager.h"

namespace
{
constexpr juce::uint32 HOVER_FILL = 0xFFE4D3FF;
constexpr int STAR_X = 2;
constexpr int STAR_HALF = 4;
constexpr int TEXT_MARGIN = 10;
constexpr int TEXT_GAP = 4;

/** A filled five-pointed star in a 15 x 15 view box. */
std::unique_ptr<juce::Drawable> MakeStar (const char* fill)
{
    const auto xml = juce::parseXML (
        juce::String ("<svg xmlns='http://www.w3.org/2000/svg' viewBox='0 0 15 15' width='15' height='15'>"
                      "<polygon fill='")
        + fill
        + "' points='7.5 0 9.82 4.7 15 5.45 11.25 9.1 12.13 14.27 7.5 11.83 2.87 14.27 3.75 9.1 0 5.45 5.18 4.7'/>"
          "</svg>");
    // parseXML gives null for text it cannot parse; the row is then painted without a star.
    return xml != nullptr ? juce::Drawable::createFromSVG (*xml) : nullptr;
}
/** An edited factory preset is marked with "*". */
juce::String TextOf (const TPresetStruct& record)
{
    return record.bIsEditedFactoryPreset ? record.displayName + "*" : record.displayName;
}
} // namespace

PresetListBoxModel::PresetListBoxModel (PresetManager& presetManager)
    : manager (presetManager)
{
}

const juce::Drawable* PresetListBoxModel::Star (bool onLight)
{
    // Parsed when a favourite is first painted: an instance whose browser never opens never needs them.
    if (! starsMade)
    {
        // Set before the parsing, so a star that could not be made is not tried again at each
        // paint.
        starsMade = true;
        favouriteStar = MakeStar ("#ffde17");
        favouriteStarOnLight = MakeStar ("#191121");
    }
    return (onLight ? favouriteStarOnLight : favouriteStar).get();
}

PresetListBoxModel::~PresetListBoxModel() = default;

int PresetListBoxModel::getNumRows()
{
    return manager.NumPresetsInCurrentCategory();
}

juce::String PresetListBoxModel::RowText (int row) const
{
    TPresetStruct record;
    manager.GetPresetInfo (row, record);
    return TextOf (record);
}

juce::Rectangle<int> PresetListBoxModel::StarBounds (int height)
{
    // A row 20 high gives 10 - 4 = 6, less 1 is y = 5, so the 9 px star covers 5 to 13.
    return { STAR_X, juce::jmax (0, (int) (height * 0.5 - STAR_HALF)) - 1, STAR_SIZE, STAR_SIZE };
}

juce::Rectangle<int> PresetListBoxModel::TextBounds (int width, int height)
{
    // At width 200 the text starts at x = 14, clear of the star that ends at 11, and is 182 wide,
    // which leaves 4 px at the right. In a very narrow row the width stops at 0.
    const int margin = juce::jmin (width, TEXT_MARGIN);
    return { margin + TEXT_GAP, 0, juce::jmax (0, width - margin - 2 * TEXT_GAP), height };
}

void PresetListBoxModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool)
{
    TPresetStruct record;
    manager.GetPresetInfo (row, record);
    const auto text = TextOf (record);

    const auto& laf = juce::LookAndFeel::getDefaultLookAndFeel();
    const int hover = columns != nullptr ? columns->GetHoverRow() : -1;
    const bool lit = row == selectedRow || row == hover;
    juce::Colour background = laf.findColour (juce::ListBox::backgroundColourId);
    juce::Colour textColour = laf.findColour (juce::ListBox::textColourId);
    // The chosen row wins over the hovered one. Its fill is the list's text colour, which is why
    // lit rows need a text colour of their own.
    if (row == selectedRow)
        background = laf.findColour (juce::ListBox::textColourId);
    else if (row == hover)
        background = juce::Colour (HOVER_FILL);
    if (lit)
        textColour = juce::Colours::black;
    g.setColour (background);
    g.fillRect (0, 0, width, height);

    if (auto* database = PresetManager::presetDB; database != nullptr && record.id.isNotEmpty()
                                                  && database->IsFavorite (record.id))
        if (auto* star = Star (lit))
            star->drawWithin (g, StarBounds (height).toFloat(), juce::RectanglePlacement::centred, 1.0f);

    g.setColour (textColour);
    g.drawText (text, TextBounds (width, height), juce::Justification::centredLeft, true);
}

void PresetListBoxModel::listBoxItemClicked (int row, const juce::MouseEvent& e)
{
    if (IsContextMenuClick (e))
    {
        if (columns != nullptr)
        {
            // The row stays lit as hovered to show which preset the menu is for; nothing is loaded
            // and the chosen row does not change.
            columns->SetHoverRow (row);
            columns->repaint();
        }
        TPresetStruct record;
        manager.GetPresetInfo (row, record);
        OpenPresetContextMenu (manager, e.getScreenPosition(), record);
        return;
    }
    // Marked before the load, because a load that succeeds selects the listed preset again and
    // must have the last word.
    selectedRow = row;
    manager.LoadPreset (row);
}

void PresetListBoxModel::returnKeyPressed (int row)
{
    selectedRow = row;
    manager.LoadPreset (row);
}
