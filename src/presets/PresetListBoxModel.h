#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class MultiColumnListBox;
class PresetManager;

/** The row model behind the browser's preset columns: the selected category's presets, each painted with its
    favourite star; a click or the return key loads the row's preset, a right click, Ctrl-click or long touch opens
    the preset context menu instead. Reads the manager afresh; keeps only the row chosen last. Message thread. */
class PresetListBoxModel : public juce::ListBoxModel
{
public:
    static constexpr int STAR_SIZE = 9;

    explicit PresetListBoxModel (PresetManager& manager);
    ~PresetListBoxModel() override;

    /** The columns it serves (their hover row); may stay null. */
    void SetColumns (MultiColumnListBox* list) { columns = list; }

    int getNumRows() override;
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool rowIsSelected) override;
    void listBoxItemClicked (int row, const juce::MouseEvent& e) override;
    void returnKeyPressed (int row) override;
    void deleteKeyPressed (int) override {}

    /** The text of a row: the display name, with "*" for an edited factory preset. */
    juce::String RowText (int row) const;
    /** The star's box in a row of `height`. */
    static juce::Rectangle<int> StarBounds (int height);
    /** The text's box in a row of `width` by `height`. */
    static juce::Rectangle<int> TextBounds (int width, int height);

    /** Row chosen last by click or return key, -1 initially. */
    int selectedRow = -1;

private:
    PresetManager& manager;
    MultiColumnListBox* columns = nullptr;
    /** The star on a plain or on a lit row, made at the first call. */
    const juce::Drawable* Star (bool onLight);
    std::unique_ptr<juce::Drawable> favouriteStar, favouriteStarOnLight;
    bool starsMade = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PresetListBoxModel)
};
